// Reading and routing one sector: data into the ring and the data FIFO,
// XA-ADPCM audio decoded and resampled into the SPU's CD ring.
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/spu/spu.h"

namespace cdrom {

static const int32_t k_xa_k0[4] = {0, 60, 115, 98};
static const int32_t k_xa_k1[4] = {0, 0, -52, -55};
static constexpr int k_xa_max_out = 9408;

static CdromAudioSink s_audio_sink = nullptr;

void audio_out(const int16_t* frames, int n) {
    if (s_audio_sink) s_audio_sink(frames, n);
    else spu_cd_audio_push(frames, n);
}

int16_t xa_clamp(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

static uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

// Decodes one 128-byte sound group: 8 units of 28 samples (4-bit), or 4 (8-bit; not used here).
static void xa_decode_group(const uint8_t* g, bool stereo, int16_t* left, int16_t* right, int* nl, int* nr) {
    for (int unit = 0; unit < 8; ++unit) {
        const uint8_t param = g[4 + unit];
        const int range = param & 0x0F;
        const int filter = (param >> 4) & 3;
        int shift = 12 - range;
        if (shift < 0) shift = 0;
        const bool to_right = stereo && (unit & 1);
        int32_t* hist = to_right ? s.xa_hist_r : s.xa_hist_l;
        for (int i = 0; i < 28; ++i) {
            const uint8_t byte = g[16 + i * 4 + unit / 2];
            int32_t nib = (unit & 1) ? (byte >> 4) : (byte & 0x0F);
            if (nib & 8) nib -= 16;
            int32_t sample = (nib << shift) + ((hist[0] * k_xa_k0[filter] + hist[1] * k_xa_k1[filter] + 32) >> 6);
            const int16_t out = xa_clamp(sample);
            hist[1] = hist[0];
            hist[0] = out;
            if (!stereo) {
                left[*nl] = out;
                right[*nr] = out;
                ++*nl;
                ++*nr;
            } else if (to_right) {
                right[(*nr)++] = out;
            } else {
                left[(*nl)++] = out;
            }
        }
    }
}

// Reports runs of more than 63 all-zero frames to the audio trace.
static void report_zero_runs(const int16_t* frames, int n, int32_t lba, uint32_t extra_bit) {
    int start = -1;
    for (int i = 0; i <= n; ++i) {
        const bool zero = i < n && frames[2 * i] == 0 && frames[2 * i + 1] == 0;
        if (zero && start < 0) start = i;
        if (!zero && start >= 0) {
            const int len = i - start;
            if (len > 63) {
                const uint32_t word = (uint32_t(len > 0x3FFF ? 0x3FFF : len)) | (uint32_t(start & 0x3FFF) << 14) |
                                      extra_bit;
                audio_trace_event(9, uint32_t(lba), word);
            }
            start = -1;
        }
    }
}

static void xa_decode_sector(const uint8_t* raw, int32_t lba, uint8_t file, uint8_t channel, uint8_t coding) {
    if (!s.xa_stream_active || s.xa_stream_file != file || s.xa_stream_channel != channel ||
        s.xa_stream_coding != coding) {
        s.xa_hist_l[0] = s.xa_hist_l[1] = s.xa_hist_r[0] = s.xa_hist_r[1] = 0;
        s.xa_stream_file = file;
        s.xa_stream_channel = channel;
        s.xa_stream_coding = coding;
        s.xa_stream_active = 1;
    }
    const bool stereo = coding & 1;
    const uint32_t rate = ((coding >> 2) & 3) == 1 ? 18900 : 37800;
    static int16_t in_l[18 * 224], in_r[18 * 224];
    int nl = 0, nr = 0;
    for (int gi = 0; gi < 18; ++gi) xa_decode_group(raw + 24 + gi * 128, stereo, in_l, in_r, &nl, &nr);
    const int n_in = nl < nr ? nl : nr;
    static int16_t in_frames[18 * 224 * 2];
    for (int i = 0; i < n_in; ++i) {
        in_frames[2 * i] = in_l[i];
        in_frames[2 * i + 1] = in_r[i];
    }
    report_zero_runs(in_frames, n_in, lba, 0);

    static int16_t out[k_xa_max_out * 2];
    int n_out = 0;
    uint32_t p = 0;
    int i = 0;
    while (i < n_in && n_out < k_xa_max_out) {
        const int j = i + 1 < n_in ? i + 1 : i;
        for (int ch = 0; ch < 2; ++ch) {
            const int32_t a = in_frames[2 * i + ch], b = in_frames[2 * j + ch];
            out[2 * n_out + ch] = int16_t(a + (b - a) * int32_t(p) / 44100);
        }
        ++n_out;
        p += rate;
        while (p >= 44100) {
            p -= 44100;
            ++i;
        }
    }
    apply_volume(out, n_out);
    report_zero_runs(out, n_out, lba, 1u << 28);
    audio_out(out, n_out);
    trace('A', channel, file, uint8_t(n_out / 32 > 255 ? 255 : n_out / 32));
}

void load_data_fifo(bool force) {
    RingSlot& slot = s.ring[s.ring_read & 7];
    if (!force && !(slot.size > 0 && slot.loaded < slot.size)) return;
    std::memcpy(s.fifo.data, slot.data, sizeof s.fifo.data);
    s.fifo.size = slot.size;
    s.fifo.position = 0;
    slot.loaded = slot.size;
}

int read_sector_at_with_raw(int32_t minute, int32_t second, int32_t sector, const uint8_t* raw_in) {
    const int32_t lba = minute * 4500 + second * 75 + sector - 150;
    uint8_t raw[2352];
    uint8_t user[2048];
    bool have_raw = false;
    if (raw_in) {
        std::memcpy(raw, raw_in, 2352);
        have_raw = true;
    } else if (iso_handle && lba >= 0 && iso_read_raw_sector(iso_handle, uint32_t(lba), raw, sizeof raw)) {
        have_raw = true;
    } else if (!(iso_handle && lba >= 0 && iso_read_sector(iso_handle, uint32_t(lba), user, sizeof user))) {
        std::memset(user, 0, sizeof user);
    }
    if (have_raw) std::memcpy(user, raw + 24, 2048);
    const uint8_t header_mode = have_raw ? raw[15] : 0;
    uint8_t sub[4] = {0, 0, 0, 0};
    if (have_raw && header_mode == 2) std::memcpy(sub, raw + 16, 4);
    const uint8_t file = sub[0], channel = sub[1], submode = sub[2], coding = sub[3];
    const bool xa_audio = header_mode == 2 && (submode & 0x04) && (submode & 0x40);
    const bool filter_on = s.mode_reg & 0x08;
    const bool filter_match = file == s.filter_file && channel == s.filter_channel;

    bool decoded = false, filtered = false;
    if (xa_audio && (s.mode_reg & 0x40) && !s.cd_muted) {
        if (filter_on && !filter_match) {
            trace('a', lba, channel, file);
            filtered = true;
        } else if ((coding & 0x0C) > 0x04 || (coding & 0x30) != 0) {
            trace('X', lba, coding, 0);
        } else {
            xa_decode_sector(raw, lba, file, channel, coding);
            decoded = true;
        }
    }
    const bool delivered = !((xa_audio && filter_on) || decoded);

    if ((submode & 0x80) && (submode & 0x04) && (!filter_on || filter_match)) {
        s.xa_data_end_pending = 1;
        if (s.mode_reg & 0x02) {
            s.reading = 0;
            s.read_cmd = 0;
            s.read_delay = 0;
            s.timing_next_due = 0;
            s.pending_dataready = 0;
            s.pending_present_due = 0;
        }
    }

    int32_t size = 0;
    if (delivered) {
        const int32_t slot_index = (s.ring_write + 1) & 7;
        RingSlot& slot = s.ring[slot_index];
        if (slot.size > 0 && slot.loaded < slot.size) ++s.ring_dropped;
        std::memset(slot.data, 0, sizeof slot.data);
        if (!(s.mode_reg & 0x20)) {
            std::memcpy(slot.data, user, 2048);
            size = 2048;
        } else if (have_raw) {
            std::memcpy(slot.data, raw + 12, 2340);
            size = 2340;
        } else {
            slot.data[0] = bcd(uint32_t(minute));
            slot.data[1] = bcd(uint32_t(second));
            slot.data[2] = bcd(uint32_t(sector));
            slot.data[3] = 0x02;
            std::memcpy(slot.data + 12, user, 2048);
            size = 2060;
        }
        slot.size = size;
        slot.loaded = 0;
        s.ring_write = slot_index;
        std::memcpy(s.last_sector_buffer, slot.data, sizeof s.last_sector_buffer);
        burst_note_sector();
        if (warm_route_active()) warm_route_count_sector();
    } else {
        std::memset(s.last_sector_buffer, 0, sizeof s.last_sector_buffer);
        std::memcpy(s.last_sector_buffer, user, 2048);
        size = 2048;
    }
    s.last_sector_lba = lba;
    sector_history_note(lba, delivered ? s.last_sector_buffer : user, size, header_mode, sub, have_raw, delivered,
                        decoded, filtered);
    s.last_sector_size = size;
    s.last_sector_frame = frame_now();
    s.last_sector_mode = s.mode_reg;
    s.last_sector_have_raw = have_raw ? 1 : 0;
    s.last_sector_raw_mode = header_mode;
    s.last_sector_xa_file = file;
    s.last_sector_xa_channel = channel;
    s.last_sector_xa_submode = submode;
    s.last_sector_xa_coding = coding;
    trace('S', lba, size, delivered ? 1 : 0);
    if (!delivered) trace('s', lba, 0, decoded ? 1 : 0);
    return delivered ? 1 : 0;
}

static int dma_trace_env() {
    static int cached = -1;
    if (cached < 0) {
        const char* v = std::getenv("PSX_CD_DMA_TRACE");
        cached = (v && *v && std::strcmp(v, "0") != 0) ? 1 : 0;
    }
    return cached;
}

}  // namespace cdrom

using namespace cdrom;

extern "C" void cdrom_set_audio_sink(CdromAudioSink sink) { s_audio_sink = sink; }

extern "C" int cdrom_dma_ready(void) {
    if (!(s.request_reg & 0x80)) return 0;
    if (dma_cdrom_transfer_active() && s.fifo.position >= s.fifo.size) load_data_fifo(false);
    if (s.fifo.size - s.fifo.position >= 4) return 1;
    if (s.fifo.position >= s.fifo.size && s.ring_read != s.ring_write) ++s.ring_starved;
    return 0;
}

extern "C" uint32_t cdrom_dma_read(void) {
    if (!(s.request_reg & 0x80) || s.fifo.size - s.fifo.position < 4) return 0;
    const uint8_t* p = s.fifo.data + s.fifo.position;
    const uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (dma_trace_env()) trace('D', int32_t(w), s.fifo.position, 0);
    s.fifo.position += 4;
    return w;
}

extern "C" uint32_t cdrom_dma_sector_word_count(void) {
    const int32_t size = s.fifo.size > 0 ? s.fifo.size : ((s.mode_reg & 0x20) ? 2340 : 2048);
    return uint32_t(size + 3) / 4;
}
