// The drive in time: the read stream's sector clock, held INT1s, CD audio play
// and the distances the device scheduler asks for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/spu/spu.h"
#include "debug/debug_server.h"

int32_t g_disc_speed_divisor = 1;
int32_t g_game_divisor = 1;
int32_t g_instant_max_per_frame = 32;

namespace cdrom {

static uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

static uint32_t base_sector_time() { return (s.mode_reg & 0x80) ? k_double_speed_sector : k_single_speed_sector; }
static bool xa_timing() { return s.xa_stream_active || (s.mode_reg & 0x48); }
static uint32_t clamp_min(uint32_t v) { return v <= k_min_delay ? k_min_delay : v; }
static uint32_t rate_time() {
    return k_frame_cycles / uint32_t(g_instant_max_per_frame > 0 ? g_instant_max_per_frame : 32);
}

uint32_t sector_delay_cycles() {
    const uint32_t base = base_sector_time();
    if (xa_timing()) return clamp_min(base);
    if (warm_route_active()) return clamp_min(k_frame_cycles / uint32_t(warm_route_rate()));
    if (g_disc_speed_divisor > 0) return clamp_min(base / uint32_t(g_disc_speed_divisor));
    return clamp_min(rate_time());
}

int32_t read_position_lba() { return s.read_min * 4500 + s.read_sec * 75 + s.read_sect - 150; }

void advance_read_position() {
    if (++s.read_sect >= 75) {
        s.read_sect = 0;
        if (++s.read_sec >= 60) {
            s.read_sec = 0;
            ++s.read_min;
        }
    }
}

static int bisect_env() {
    static int cached = -1;
    if (cached < 0) {
        const char* v = std::getenv("PSX_RB_CD_BISECT");
        cached = (v && *v && std::strcmp(v, "0") != 0) ? 1 : 0;
    }
    return cached;
}

void start_read_stream(uint8_t command) {
    s.cdda_playing = 0;
    s.stat_reg &= uint8_t(~0x80);
    s.fifo.size = s.fifo.position = 0;
    for (auto& slot : s.ring) {
        slot.size = 0;
        slot.loaded = 0;
    }
    s.ring_write = s.ring_read = 0;
    s.request_reg &= 0x7F;
    s.pending_dataready = 0;
    s.pending_dataready_stat = 0;
    s.pending_present_due = 0;
    s.pending_timing_seq = 0;
    if (s.mode_reg & 0x40) stop_xa_and_cd_ring();
    if (s.setloc_pending) {
        s.read_min = s.seek_min;
        s.read_sec = s.seek_sec;
        s.read_sect = s.seek_sect;
    }
    s.setloc_pending = 0;
    s.read_cmd = command;
    const uint32_t base = base_sector_time();
    uint32_t first;
    if (xa_timing()) first = 2 * base;
    else if (warm_route_active()) first = k_frame_cycles / uint32_t(warm_route_rate());
    else if (g_disc_speed_divisor > 0) first = 2 * base / uint32_t(g_disc_speed_divisor);
    else first = rate_time();
    first = clamp_min(first);
    s.read_delay = int32_t(first);
    s.timing_next_due = now() + first;
    ++s.probe_read_start[0];
    s.reading = 1;
    s.stat_reg |= 0x20;
    event_ring_record_aux(EVENT_ENQ, EVENT_SRC_CDROM_SECTOR, first);
    if (bisect_env()) {
        std::fprintf(stderr,
                     "kelvane: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
                     "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
                     (unsigned long long)now(), 0u, s.read_delay, s.mode_reg, g_disc_speed_divisor, command,
                     read_position_lba(), s.seek_min, s.seek_sec, s.seek_sect, s.irq_flag,
                     s.irq_present_due > now() ? int(s.irq_present_due - now()) : 0);
    }
}

int deliver_read_sector_with_raw(const uint8_t* raw) {
    const int delivered = read_sector_at_with_raw(s.read_min, s.read_sec, s.read_sect, raw);
    advance_read_position();
    if (s.xa_data_end_pending) {
        s.xa_data_end_pending = 0;
        const uint8_t r[1] = {s.stat_reg};
        set_response(r, 1);
        set_irq(4);
        return 1;
    }
    if (!delivered) return 0;
    const uint8_t r[1] = {s.stat_reg};
    set_response(r, 1);
    s.ring_read = s.ring_write;
    if ((s.request_reg & 0x80) && s.fifo.position >= s.fifo.size) load_data_fifo(false);
    set_irq(1);
    ++s.dataready_fires;
    return 1;
}

void deliver_cdda_data_end() {
    if (!s.cdda_data_end_pending || s.irq_flag != 0) return;
    s.cdda_data_end_pending = 0;
    const uint8_t r[1] = {s.stat_reg};
    set_response(r, 1);
    set_irq(4);
}

void apply_volume(int16_t* frames, int n) {
    const uint8_t* v = s.cd_decode_vol;
    if (v[0] == 0x80 && v[1] == 0 && v[2] == 0 && v[3] == 0x80) return;
    for (int i = 0; i < n; ++i) {
        const int32_t L = frames[2 * i], R = frames[2 * i + 1];
        frames[2 * i] = xa_clamp(((L * v[0]) >> 7) + ((R * v[2]) >> 7));
        frames[2 * i + 1] = xa_clamp(((L * v[1]) >> 7) + ((R * v[3]) >> 7));
    }
}

static bool consumer_behind() {
    return s.pending_dataready || (s.irq_flag != 0 && !dma_cdrom_transfer_active());
}

static void produce_sector() {
    const int32_t lba = read_position_lba();
    const uint64_t seq = cd_timing_begin_sector(lba);
    if (s.irq_flag != 0) {
        const int delivered = read_sector_at_with_raw(s.read_min, s.read_sec, s.read_sect, nullptr);
        advance_read_position();
        if (delivered && dma_cdrom_transfer_active()) {
            s.ring_read = s.ring_write;
            if ((s.request_reg & 0x80) && s.fifo.position >= s.fifo.size) load_data_fifo(false);
            cd_timing_flag(seq, 0x03);
        } else if (delivered) {
            if (s.pending_dataready) {
                ++s.int1_lost;
                trace('P', lba, 0, 0);
                if (s.pending_timing_seq) cd_timing_flag(s.pending_timing_seq, 0x08);
            }
            s.pending_dataready = 1;
            s.pending_dataready_stat = s.stat_reg;
            s.pending_dataready_slot = s.ring_write;
            s.pending_timing_seq = seq;
            ++s.int1_pended;
            cd_timing_flag(seq, 0x05);
        }
    } else {
        if (s.fifo.position < s.fifo.size) trace('O', lba, 0, 0);
        if (deliver_read_sector_with_raw(nullptr)) {
            cd_timing_flag(seq, 0x11);
            cd_timing_arm_irq(seq);
            s.exposed_timing_seq = seq;
        }
    }
}

static void advance_reading(uint32_t cycles) {
    if (warm_route_active() && consumer_behind()) {
        warm_route_count_wait(cycles);
        return;
    }
    if (!s.xa_stream_active && (s.mode_reg & 0x68) == 0 && g_disc_speed_divisor != 1 && consumer_behind() &&
        uint32_t(s.accel_block_accum) < base_sector_time()) {
        s.accel_block_accum += int32_t(cycles);
        ++s.accel_consumer_waits;
        s.accel_consumer_wait_cycles += cycles;
        return;
    }
    s.read_delay -= int32_t(cycles);
    if (s.read_delay > 0) return;
    produce_sector();
    if (!s.reading) return;  // an XA end of file with auto-pause stopped the stream
    s.accel_block_accum = 0;
    const int32_t t = int32_t(sector_delay_cycles());
    s.read_delay += t;
    if (s.read_delay <= 0) s.read_delay = t;
    s.timing_next_due = now() + uint64_t(s.read_delay);
}

static void cdda_sector() {
    int16_t frames[588 * 2];
    uint8_t* raw = reinterpret_cast<uint8_t*>(frames);
    if (!iso_handle || !iso_read_cdda_sector(iso_handle, uint32_t(s.cdda_lba), raw, 2352)) std::memset(raw, 0, 2352);
    const uint32_t abs = uint32_t(s.cdda_lba + 150);
    const uint32_t ff = abs % 75;
    if ((s.mode_reg & 0x04) && s.irq_flag == 0 && ff % 10 == 0) {
        const int32_t start = iso_cdda_track_start_lba(iso_handle, s.cdda_track);
        int32_t peak = 0;
        for (int i = 0; i < 588; ++i) {
            int32_t v = frames[2 * i];
            if (v < 0) v = -v;
            if (v > peak) peak = v;
        }
        if (peak > 0x7FFF) peak = 0x7FFF;
        uint8_t r[8];
        r[0] = s.stat_reg;
        r[1] = bcd(uint32_t(s.cdda_track));
        r[2] = s.cdda_lba >= start ? 1 : 0;
        if ((ff / 10) & 1) {
            const uint32_t rel = uint32_t(s.cdda_lba >= start ? s.cdda_lba - start : start - s.cdda_lba);
            r[3] = bcd(rel / 4500);
            r[4] = uint8_t(bcd((rel / 75) % 60) | 0x80);
            r[5] = bcd(rel % 75);
        } else {
            r[3] = bcd(abs / 4500);
            r[4] = bcd((abs / 75) % 60);
            r[5] = bcd(ff);
        }
        r[6] = uint8_t(peak);
        r[7] = uint8_t(peak >> 8);
        set_response(r, 8);
        set_irq(1);
    }
    if (s.cd_muted) std::memset(frames, 0, sizeof frames);
    apply_volume(frames, 588);
    audio_out(frames, 588);
    ++s.cdda_sectors_played;
    trace('d', s.cdda_lba, s.cdda_track, 0);
    s.cdda_delay += int32_t(k_single_speed_sector);
    s.cdda_lba += 1;

    const int32_t count = int32_t(iso_cdda_track_count(iso_handle));
    int32_t end;
    if (s.cdda_track >= 1 && s.cdda_track < count) end = iso_cdda_track_pregap_lba(iso_handle, s.cdda_track + 1);
    else end = int32_t(iso_cdda_sector_count(iso_handle));
    if (end != 0 && s.cdda_lba < end) return;
    const bool last = s.cdda_track >= count;
    if ((s.mode_reg & 0x02) || last || !iso_cdda_track_is_audio(iso_handle, s.cdda_track + 1)) {
        s.cdda_playing = 0;
        s.cdda_track = 0;
        s.cdda_delay = 0;
        s.stat_reg &= uint8_t(~0x80);
        s.cdda_data_end_pending = 1;
        deliver_cdda_data_end();
    } else {
        s.cdda_track += 1;
    }
}

static void advance_cdda(uint32_t cycles) {
    s.cdda_delay -= int32_t(cycles);
    for (int n = 0; s.cdda_playing && s.cdda_delay <= 0 && n < 16; ++n) cdda_sector();
    if (s.cdda_playing && s.cdda_delay <= 0) s.cdda_delay = int32_t(k_single_speed_sector);
}

}  // namespace cdrom

using namespace cdrom;

extern "C" void cdrom_advance(uint32_t cycles) {
    lid_close_test();
    present_lid_open_irq_if_ready();
    present_cdrom_irq();
    process_pending();
    run_queued_if_idle();
    if (s.pending_present_due && now() >= s.pending_present_due) {
        s.pending_present_due = 0;
        if (s.pending_dataready && s.irq_flag == 0) {
            s.pending_dataready = 0;
            const uint8_t r[1] = {s.pending_dataready_stat};
            set_response(r, 1);
            s.ring_read = s.pending_dataready_slot;
            if ((s.request_reg & 0x80) && s.fifo.position >= s.fifo.size) load_data_fifo(false);
            set_irq(1);
            if (s.pending_timing_seq) {
                cd_timing_flag(s.pending_timing_seq, 0x10);
                cd_timing_arm_irq(s.pending_timing_seq);
                s.exposed_timing_seq = s.pending_timing_seq;
                s.pending_timing_seq = 0;
            }
            ++s.dataready_fires;
        }
    }
    if (s.reading) advance_reading(cycles);
    if (s.cdda_playing) advance_cdda(cycles);
    deliver_cdda_data_end();
    if (s.xa_data_end_pending && s.irq_flag == 0) {
        s.xa_data_end_pending = 0;
        const uint8_t r[1] = {s.stat_reg};
        set_response(r, 1);
        set_irq(4);
    }
    lid_close_test();
    present_lid_open_irq_if_ready();
    present_cdrom_irq();
}

extern "C" void cdrom_tick(void) { cdrom_advance(33868); }

extern "C" uint32_t cdrom_cycles_to_irq(uint32_t i_mask) {
    if (!(i_mask & 0x04)) return 0xFFFFFFFFu;
    const uint64_t t = now();
    uint64_t best = 0xFFFFFFFFu;
    auto consider = [&](uint64_t v) {
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
        if (v < best) best = v;
    };
    if (s.irq_flag & s.irq_enable & 0x1F) consider(s.irq_present_due > t ? s.irq_present_due - t : 0);
    if (s.pending.active) consider(s.pending.due > t ? s.pending.due - t : (s.irq_flag == 0 ? 0 : 0x7FFFFFFF));
    if (s.pending_present_due) consider(s.pending_present_due > t ? s.pending_present_due - t : 0);
    if (s.reading && s.read_delay > 0 && !(warm_route_active() && consumer_behind()))
        consider(uint64_t(s.read_delay));
    if (s.cdda_playing && s.cdda_delay > 0) consider(uint64_t(s.cdda_delay));
    return uint32_t(best);
}

extern "C" void cdrom_set_instant_rate(int32_t rate) {
    g_instant_max_per_frame = rate < 1 ? 1 : rate > 4096 ? 4096 : rate;
}
extern "C" int32_t cdrom_get_instant_rate(void) { return g_instant_max_per_frame; }
extern "C" void cdrom_set_speed(int32_t divisor) { g_disc_speed_divisor = divisor; }
extern "C" void cdrom_set_game_speed(int32_t divisor) { g_game_divisor = divisor; }
// The BIOS boot reads at normal speed; the game's own divisor applies once it runs.
extern "C" void cdrom_notify_game_started(void) { g_disc_speed_divisor = g_game_divisor; }
extern "C" int cdrom_data_read_active(void) { return s.reading && !s.xa_stream_active ? 1 : 0; }
extern "C" int cdrom_fmv_stream_pending(void) {
    return s.xa_stream_active || (s.reading && (s.mode_reg & 0x68)) ? 1 : 0;
}
extern "C" uint64_t cdrom_get_dataready_fires(void) { return s.dataready_fires; }
extern "C" int cdrom_xa_stream_active(void) { return s.xa_stream_active; }
extern "C" int32_t cdrom_get_setloc_lba(void) { return s.setloc_lba; }
extern "C" int32_t cdrom_get_delivered_lba(void) { return s.last_sector_lba; }
