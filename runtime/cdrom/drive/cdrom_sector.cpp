// Reading and routing one sector: data into the ring and the data FIFO,
// XA-ADPCM audio decoded and resampled into the SPU's CD ring.
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/spu/spu.h"

namespace Kelvane {

// Turns one disc sector into what the drive state calls for. Data goes into the eight-slot ring
// and from there into the FIFO that DMA drains a word at a time, while XA audio is decoded,
// resampled to 44100 Hz and sent out as stereo frames. read_sector_at_with_raw picks the path and
// fills the last_sector fields either way. It moves ring_write only; its callers move ring_read,
// and load_data_fifo copies the slot ring_read names. Decoder history lives in g_cdrom, so the
// sectors of one stream must be decoded in order.
static const int32_t k_xa_k0[4] = {0, 60, 115, 98};
static const int32_t k_xa_k1[4] = {0, 0, -52, -55};
// Worst case of the resampler: 18 * 224 = 4032 mono frames at 18900 Hz become 4032 * 44100 / 18900
// = 9408 frames.
static constexpr int k_xa_max_out = 9408;
static constexpr int k_xa_max_in = 18 * 224;  // 18 groups of 8 units of 28 samples

// Working buffers of one XA sector's decode; nothing in them outlives a call.
static struct {
    // Mono fills all 4032 entries of both arrays; stereo splits the units and fills 2016 in each.
    int16_t in_l[k_xa_max_in], in_r[k_xa_max_in];
    int16_t in_frames[k_xa_max_in * 2];
    int16_t out[k_xa_max_out * 2];
} s_xa_work;

// n counts stereo frames, so 2 * n samples are read. A sink that is set takes the audio in place
// of the SPU ring.
void cdrom_audio_out(const int16_t* frames, int n) {
    if (g_cdrom_host.audio_sink) g_cdrom_host.audio_sink(frames, n);
    else spu_cd_audio_push(frames, n);
}

int16_t cdrom_clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Decodes one 128-byte sound group: 8 units of 28 samples (4-bit), or 4 (8-bit; not used here).
static void xa_decode_group(const uint8_t* g, bool stereo, int16_t* left, int16_t* right, int* nl, int* nr) {
    for (int unit = 0; unit < 8; ++unit) {
        const uint8_t param = g[4 + unit];
        const int range = param & 0x0F;
        const int filter = (param >> 4) & 3;
        int shift = 12 - range;
        // A range of 13 to 15 would make the shift negative, so it is held at 0.
        if (shift < 0) shift = 0;
        const bool to_right = stereo && (unit & 1);
        // Each channel predicts from its own last two samples; mono uses the left history alone.
        int32_t* hist = to_right ? g_cdrom.xa_hist_r : g_cdrom.xa_hist_l;
        for (int i = 0; i < 28; ++i) {
            // The units are interleaved: two share each byte, the odd one in the high nibble.
            // Sample 2 of unit 3 is at 16 + 8 + 1 = 25, upper half.
            const uint8_t byte = g[16 + i * 4 + unit / 2];
            int32_t nib = (unit & 1) ? (byte >> 4) : (byte & 0x0F);
            if (nib & 8) nib -= 16;
            // The prediction is in 64ths and the 32 rounds it. With filter 1 and a last sample of
            // 1000 it gives (60000 + 32) >> 6 = 938; nibble 1 at range 4 adds 1 << 8, making 1194.
            int32_t sample = (nib << shift) + ((hist[0] * k_xa_k0[filter] + hist[1] * k_xa_k1[filter] + 32) >> 6);
            const int16_t out = cdrom_clamp16(sample);
            hist[1] = hist[0];
            // The clamped value is kept, so an overshoot does not feed into later predictions.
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
    // Runs one step past the last frame, so that a run reaching the end of the buffer is closed
    // and reported too.
    for (int i = 0; i <= n; ++i) {
        const bool zero = i < n && frames[2 * i] == 0 && frames[2 * i + 1] == 0;
        if (zero && start < 0) start = i;
        if (!zero && start >= 0) {
            const int len = i - start;
            if (len > 63) {
                // Length in bits 0-13, start frame in bits 14-27, and bit 28 set for the resampled
                // buffer. A run of 64 from frame 100 packs to 0x190040.
                const uint32_t word = (uint32_t(len > 0x3FFF ? 0x3FFF : len)) | (uint32_t(start & 0x3FFF) << 14) |
                                      extra_bit;
                audio_trace_event(AUDIO_EV_XA_ZERO, uint32_t(lba), word);
            }
            start = -1;
        }
    }
}

static void xa_decode_sector(const uint8_t* raw, int32_t lba, uint8_t file, uint8_t channel, uint8_t coding) {
    // A new file, channel or coding is another stream, whose first samples must not be predicted
    // from the old one's history.
    if (!g_cdrom.xa_stream_active || g_cdrom.xa_stream_file != file || g_cdrom.xa_stream_channel != channel ||
        g_cdrom.xa_stream_coding != coding) {
        g_cdrom.xa_hist_l[0] = g_cdrom.xa_hist_l[1] = g_cdrom.xa_hist_r[0] = g_cdrom.xa_hist_r[1] = 0;
        g_cdrom.xa_stream_file = file;
        g_cdrom.xa_stream_channel = channel;
        g_cdrom.xa_stream_coding = coding;
        g_cdrom.xa_stream_active = 1;
    }
    const bool stereo = coding & 1;
    const uint32_t rate = ((coding >> 2) & 3) == 1 ? 18900 : 37800;
    int16_t* in_l = s_xa_work.in_l;
    int16_t* in_r = s_xa_work.in_r;
    int nl = 0, nr = 0;
    // The sound groups start after 12 sync, 4 header and 8 subheader bytes, and 18 of them end at
    // byte 2328 of 2352.
    for (int gi = 0; gi < 18; ++gi) xa_decode_group(raw + 24 + gi * 128, stereo, in_l, in_r, &nl, &nr);
    const int n_in = nl < nr ? nl : nr;
    int16_t* in_frames = s_xa_work.in_frames;
    for (int i = 0; i < n_in; ++i) {
        in_frames[2 * i] = in_l[i];
        in_frames[2 * i + 1] = in_r[i];
    }
    report_zero_runs(in_frames, n_in, lba, 0);

    int16_t* out = s_xa_work.out;
    int n_out = 0;
    uint32_t p = 0;
    int i = 0;
    while (i < n_in && n_out < k_xa_max_out) {
        // The last frame has no successor and interpolates against itself.
        const int j = i + 1 < n_in ? i + 1 : i;
        for (int ch = 0; ch < 2; ++ch) {
            const int32_t a = in_frames[2 * i + ch], b = in_frames[2 * j + ch];
            out[2 * n_out + ch] = int16_t(a + (b - a) * int32_t(p) / 44100);
        }
        ++n_out;
        // p is the position between input frames i and j in 44100ths. At 18900 it runs 0, 18900,
        // 37800, then 56700 wraps to 12600 and i moves on.
        p += rate;
        while (p >= 44100) {
            p -= 44100;
            ++i;
        }
    }
    // Volume comes before the second zero-run report, so that one also shows silence caused by the
    // volume settings.
    cdrom_apply_volume(out, n_out);
    report_zero_runs(out, n_out, lba, 1u << 28);
    cdrom_audio_out(out, n_out);
    trace_cdrom('A', channel, file, uint8_t(n_out / 32 > 255 ? 255 : n_out / 32));
}

// Copies the slot at ring_read into the FIFO and marks it fully loaded, so an unforced call takes
// a slot once. force reloads it from the start, even when it is used up or empty.
void load_data_fifo(bool force) {
    CdromRingSlot& slot = g_cdrom.ring[g_cdrom.ring_read & 7];
    if (!force && !(slot.size > 0 && slot.loaded < slot.size)) return;
    std::memcpy(g_cdrom.fifo.data, slot.data, sizeof g_cdrom.fifo.data);
    g_cdrom.fifo.size = slot.size;
    g_cdrom.fifo.position = 0;
    slot.loaded = slot.size;
}

// Returns 1 when the sector went into the ring as data, 0 when it was decoded or held back.
// raw_in, if given, replaces the image read and must hold 2352 bytes. Moving the read position and
// raising interrupts are left to the caller.
int read_sector_at_with_raw(int32_t minute, int32_t second, int32_t sector, const uint8_t* raw_in) {
    // 75 sectors to a second, with LBA 0 at 00:02:00: position 00:02:16 gives 150 + 16 - 150 = 16.
    const int32_t lba = minute * 4500 + second * 75 + sector - 150;
    uint8_t raw[2352];
    uint8_t user[2048];
    bool have_raw = false;
    if (raw_in) {
        std::memcpy(raw, raw_in, 2352);
        have_raw = true;
    } else if (g_cdrom_host.image && lba >= 0 &&
               iso_read_raw_sector(g_cdrom_host.image, uint32_t(lba), raw, sizeof raw)) {
        have_raw = true;
    } else if (!(g_cdrom_host.image && lba >= 0 &&
                 iso_read_sector(g_cdrom_host.image, uint32_t(lba), user, sizeof user))) {
        // With no image, a negative position or a failed read, the sector becomes zeros and is
        // still delivered like any other.
        std::memset(user, 0, sizeof user);
    }
    if (have_raw) std::memcpy(user, raw + 24, 2048);
    // Without raw bytes the mode and subheader stay 0, so such a sector cannot count as XA audio
    // or as an end of file.
    const uint8_t header_mode = have_raw ? raw[15] : 0;
    uint8_t sub[4] = {0, 0, 0, 0};
    if (have_raw && header_mode == 2) std::memcpy(sub, raw + 16, 4);
    const uint8_t file = sub[0], channel = sub[1], submode = sub[2], coding = sub[3];
    const bool xa_audio = header_mode == 2 && (submode & 0x04) && (submode & 0x40);
    const bool filter_on = g_cdrom.mode_reg & 0x08;
    const bool filter_match = file == g_cdrom.filter_file && channel == g_cdrom.filter_channel;

    bool decoded = false, filtered = false;
    if (xa_audio && (g_cdrom.mode_reg & 0x40) && !g_cdrom.cd_muted) {
        if (filter_on && !filter_match) {
            trace_cdrom('a', lba, channel, file);
            filtered = true;
        } else if ((coding & 0x0C) > 0x04 || (coding & 0x30) != 0) {
            trace_cdrom('X', lba, coding, 0);
        } else {
            xa_decode_sector(raw, lba, file, channel, coding);
            decoded = true;
        }
    }
    // With the filter on, XA audio stays out of the ring even if it was not decoded. With it off,
    // undecoded audio is delivered as data.
    const bool delivered = !((xa_audio && filter_on) || decoded);

    // End of file on an audio sector. The INT4 itself is raised by the callers from
    // xa_data_end_pending; with mode bit 0x02 the stream also stops here, so they must look at
    // reading again.
    if ((submode & 0x80) && (submode & 0x04) && (!filter_on || filter_match)) {
        g_cdrom.xa_data_end_pending = 1;
        if (g_cdrom.mode_reg & 0x02) {
            g_cdrom.reading = 0;
            g_cdrom.read_cmd = 0;
            g_cdrom.read_delay = 0;
            g_cdrom.timing_next_due = 0;
            g_cdrom.pending_dataready = 0;
            g_cdrom.pending_present_due = 0;
        }
    }

    int32_t size = 0;
    if (delivered) {
        // The index moves before the store, so ring_write names the newest sector; after slot 7
        // comes slot 0.
        const int32_t slot_index = (g_cdrom.ring_write + 1) & 7;
        CdromRingSlot& slot = g_cdrom.ring[slot_index];
        // The newest sector wins: an unread slot is overwritten and only counted.
        if (slot.size > 0 && slot.loaded < slot.size) ++g_cdrom_stats.ring_dropped;
        std::memset(slot.data, 0, sizeof slot.data);
        if (!(g_cdrom.mode_reg & 0x20)) {
            std::memcpy(slot.data, user, 2048);
            size = 2048;
        } else if (have_raw) {
            // Mode bit 0x20 asks for the whole sector after its 12 sync bytes: 2352 - 12 = 2340.
            std::memcpy(slot.data, raw + 12, 2340);
            size = 2340;
        } else {
            // Without raw bytes a header is made up: BCD position, mode 2 and eight zero subheader
            // bytes, then the data at 12, so 12 + 2048 = 2060.
            slot.data[0] = cdrom_bcd(uint32_t(minute));
            slot.data[1] = cdrom_bcd(uint32_t(second));
            slot.data[2] = cdrom_bcd(uint32_t(sector));
            slot.data[3] = 0x02;
            std::memcpy(slot.data + 12, user, 2048);
            size = 2060;
        }
        slot.size = size;
        slot.loaded = 0;
        g_cdrom.ring_write = slot_index;
        std::memcpy(g_cdrom.last_sector_buffer, slot.data, sizeof g_cdrom.last_sector_buffer);
        cdrom_burst_note_sector();
        if (cdrom_warm_route_active()) cdrom_warm_route_count_sector();
    } else {
        std::memset(g_cdrom.last_sector_buffer, 0, sizeof g_cdrom.last_sector_buffer);
        std::memcpy(g_cdrom.last_sector_buffer, user, 2048);
        size = 2048;
    }
    g_cdrom.last_sector_lba = lba;
    cdrom_sector_history_note(lba, delivered ? g_cdrom.last_sector_buffer : user, size, header_mode, sub, have_raw,
                              delivered, decoded, filtered);
    g_cdrom.last_sector_size = size;
    g_cdrom.last_sector_frame = cdrom_frame_now();
    g_cdrom.last_sector_mode = g_cdrom.mode_reg;
    g_cdrom.last_sector_have_raw = have_raw ? 1 : 0;
    g_cdrom.last_sector_raw_mode = header_mode;
    g_cdrom.last_sector_xa_file = file;
    g_cdrom.last_sector_xa_channel = channel;
    g_cdrom.last_sector_xa_submode = submode;
    g_cdrom.last_sector_xa_coding = coding;
    trace_cdrom('S', lba, size, delivered ? 1 : 0);
    if (!delivered) trace_cdrom('s', lba, 0, decoded ? 1 : 0);
    return delivered ? 1 : 0;
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" void cdrom_set_audio_sink(CdromAudioSink sink) { g_cdrom_host.audio_sink = sink; }

extern "C" int cdrom_dma_ready(void) {
    if (!(g_cdrom.request_reg & 0x80)) return 0;
    // A drained FIFO is refilled here only while a DMA transfer runs, which lets one transfer
    // continue into the next slot.
    if (dma_cdrom_transfer_active() && g_cdrom.fifo.position >= g_cdrom.fifo.size) load_data_fifo(false);
    if (g_cdrom.fifo.size - g_cdrom.fifo.position >= 4) return 1;
    if (g_cdrom.fifo.position >= g_cdrom.fifo.size && g_cdrom.ring_read != g_cdrom.ring_write)
        ++g_cdrom_stats.ring_starved;
    return 0;
}

// Takes four bytes, lowest first: 01 02 03 04 reads as 0x04030201. With the request bit clear or
// fewer than four bytes left it returns 0 and consumes nothing.
extern "C" uint32_t cdrom_dma_read(void) {
    if (!(g_cdrom.request_reg & 0x80) || g_cdrom.fifo.size - g_cdrom.fifo.position < 4) return 0;
    const uint8_t* p = g_cdrom.fifo.data + g_cdrom.fifo.position;
    const uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (cdrom_env_dma_trace()) trace_cdrom('D', int32_t(w), g_cdrom.fifo.position, 0);
    g_cdrom.fifo.position += 4;
    return w;
}

extern "C" uint32_t cdrom_dma_sector_word_count(void) {
    // Counts the whole loaded sector, not what is left of it. An empty FIFO falls back to the size
    // the mode selects: 2340 bytes are 585 words, 2048 are 512.
    const int32_t size = g_cdrom.fifo.size > 0 ? g_cdrom.fifo.size : ((g_cdrom.mode_reg & 0x20) ? 2340 : 2048);
    return uint32_t(size + 3) / 4;
}
