// The drive in time: the read stream's sector clock, held INT1s, CD audio play
// and the distances the device scheduler asks for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/diag/hooks.h"

// Moves the drive forward by a number of cycles and decides when sectors, interrupts and CD audio
// happen. start_read_stream arms read_delay, advance_reading counts it down, and produce_sector
// reads a sector and raises INT1, or holds it in pending_dataready while another interrupt is
// outstanding. cdrom_advance runs these steps in a fixed order and hands out held interrupts.
// cdrom_cycles_to_irq predicts from the same fields, so a new source of interrupts in the one
// needs a term in the other.
int32_t g_disc_speed_divisor = 1;
int32_t g_game_divisor = 1;
// Sectors per frame, used when the speed divisor is 0 or negative and neither XA timing nor a warm
// route applies.
int32_t g_instant_max_per_frame = 32;

namespace Kelvane {

static uint32_t base_sector_time() { return (g_cdrom.mode_reg & 0x80) ? k_double_speed_sector : k_single_speed_sector; }
// Besides a running XA stream, mode bits 0x40 and 0x08 select this. Such reads keep the disc's
// real speed, since the audio comes out as its sectors are read.
static bool xa_timing() { return g_cdrom.xa_stream_active || (g_cdrom.mode_reg & 0x48); }
static uint32_t clamp_min(uint32_t v) { return v <= k_min_delay ? k_min_delay : v; }
static uint32_t rate_time() {
    // A rate of 0 or less would divide by zero or turn into a huge unsigned value, so 32 stands
    // in.
    return k_frame_cycles / uint32_t(g_instant_max_per_frame > 0 ? g_instant_max_per_frame : 32);
}

// Time from one sector to the next. The first rule that fits wins: XA at real speed, then a warm
// route, then the divisor, then the instant rate. A divisor of 4 gives a quarter of the normal
// time; no result goes below k_min_delay.
uint32_t sector_delay_cycles() {
    const uint32_t base = base_sector_time();
    if (xa_timing()) return clamp_min(base);
    if (cdrom_warm_route_active()) return clamp_min(k_frame_cycles / uint32_t(cdrom_warm_route_rate()));
    if (g_disc_speed_divisor > 0) return clamp_min(base / uint32_t(g_disc_speed_divisor));
    return clamp_min(rate_time());
}

int32_t cdrom_read_position_lba() { return g_cdrom.read_min * 4500 + g_cdrom.read_sec * 75 + g_cdrom.read_sect - 150; }

// Carries at 75 sectors and 60 seconds, so 00:59:74 is followed by 01:00:00. It runs after every
// sector read, delivered or not.
void cdrom_advance_read_position() {
    if (++g_cdrom.read_sect >= 75) {
        g_cdrom.read_sect = 0;
        if (++g_cdrom.read_sec >= 60) {
            g_cdrom.read_sec = 0;
            ++g_cdrom.read_min;
        }
    }
}

// Drops whatever the last stream left behind before arming the new one: CD audio, FIFO, ring, held
// INT1 and its deadline. The position is settled before reading is set.
void start_read_stream(uint8_t command) {
    g_cdrom.cdda_playing = 0;
    g_cdrom.stat_reg &= uint8_t(~0x80);
    g_cdrom.fifo.size = g_cdrom.fifo.position = 0;
    for (auto& slot : g_cdrom.ring) {
        // Zero sizes are enough to empty the slots; their data bytes stay.
        slot.size = 0;
        slot.loaded = 0;
    }
    g_cdrom.ring_write = g_cdrom.ring_read = 0;
    // With the request bit cleared, cdrom_dma_ready answers 0 until the bit is set again.
    g_cdrom.request_reg &= 0x7F;
    g_cdrom.pending_dataready = 0;
    g_cdrom.pending_dataready_stat = 0;
    g_cdrom.pending_present_due = 0;
    g_cdrom_stats.pending_timing_seq = 0;
    if (g_cdrom.mode_reg & 0x40) cdrom_stop_xa_and_cd_ring();
    // A Setloc is used once. Without a new one, reading goes on from where the last stream
    // stopped.
    if (g_cdrom.setloc_pending) {
        g_cdrom.read_min = g_cdrom.seek_min;
        g_cdrom.read_sec = g_cdrom.seek_sec;
        g_cdrom.read_sect = g_cdrom.seek_sect;
    }
    g_cdrom.setloc_pending = 0;
    g_cdrom.read_cmd = command;
    const uint32_t base = base_sector_time();
    uint32_t first;
    // With XA timing or a divisor the first sector takes two sector times, so a divisor of 2 gives
    // exactly one normal sector time. Warm route and instant rate use a single interval.
    if (xa_timing()) first = 2 * base;
    else if (cdrom_warm_route_active()) first = k_frame_cycles / uint32_t(cdrom_warm_route_rate());
    else if (g_disc_speed_divisor > 0) first = 2 * base / uint32_t(g_disc_speed_divisor);
    else first = rate_time();
    first = clamp_min(first);
    g_cdrom.read_delay = int32_t(first);
    // read_delay is what advance_reading counts down; this is the same moment as an absolute time.
    g_cdrom.timing_next_due = cdrom_now() + first;
    ++g_cdrom_stats.probe_read_start[0];
    g_cdrom_stats.probe_read_start[1] += first;
    ++g_cdrom_stats.stream_starts;
    g_cdrom.reading = 1;
    g_cdrom.stat_reg |= 0x20;
    event_ring_record_aux(EVENT_ENQ, EVENT_SRC_CDROM_SECTOR, first);
    if (cdrom_env_bisect()) {
        std::fprintf(stderr,
                     "kelvane: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
                     "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
                     (unsigned long long)cdrom_now(), 0u, g_cdrom.read_delay, g_cdrom.mode_reg, g_disc_speed_divisor,
                     command, cdrom_read_position_lba(), g_cdrom.seek_min, g_cdrom.seek_sec, g_cdrom.seek_sect,
                     g_cdrom.irq_flag,
                     g_cdrom.irq_present_due > cdrom_now() ? int(g_cdrom.irq_present_due - cdrom_now()) : 0);
    }
}

// Reads the sector at the read position, moves on and raises its interrupt. Returns 1 if an
// interrupt was raised. The interrupt flag must be clear on entry, as produce_sector checks.
int deliver_read_sector_with_raw(const uint8_t* raw) {
    const int delivered = read_sector_at_with_raw(g_cdrom.read_min, g_cdrom.read_sec, g_cdrom.read_sect, raw);
    cdrom_advance_read_position();
    // The end of a file answers with INT4 in place of the sector's INT1.
    if (g_cdrom.xa_data_end_pending) {
        g_cdrom.xa_data_end_pending = 0;
        const uint8_t r[1] = {g_cdrom.stat_reg};
        cdrom_set_response(r, 1);
        set_irq(4);
        return 1;
    }
    if (!delivered) return 0;
    const uint8_t r[1] = {g_cdrom.stat_reg};
    cdrom_set_response(r, 1);
    // The reader jumps to the newest slot and skips any older ones not yet read.
    g_cdrom.ring_read = g_cdrom.ring_write;
    // Bytes still in the FIFO are not replaced; the sector then stays in its slot for a later
    // load.
    if ((g_cdrom.request_reg & 0x80) && g_cdrom.fifo.position >= g_cdrom.fifo.size) load_data_fifo(false);
    set_irq(1);
    ++g_cdrom_stats.dataready_fires;
    return 1;
}

void deliver_cdda_data_end() {
    // An outstanding interrupt postpones the INT4. The flag stays set, and cdrom_advance tries
    // again on each call.
    if (!g_cdrom.cdda_data_end_pending || g_cdrom.irq_flag != 0) return;
    g_cdrom.cdda_data_end_pending = 0;
    const uint8_t r[1] = {g_cdrom.stat_reg};
    cdrom_set_response(r, 1);
    set_irq(4);
}

// Mixes in place. v[0] and v[1] send left to left and right, v[2] and v[3] send right to left and
// right, and 0x80 is full volume. With all four at 0x40, left 1000 and right 500 both become 500 +
// 250 = 750.
void cdrom_apply_volume(int16_t* frames, int n) {
    const uint8_t* v = g_cdrom.cd_decode_vol;
    // Straight stereo at full volume would leave the samples as they are.
    if (v[0] == 0x80 && v[1] == 0 && v[2] == 0 && v[3] == 0x80) return;
    for (int i = 0; i < n; ++i) {
        const int32_t L = frames[2 * i], R = frames[2 * i + 1];
        frames[2 * i] = cdrom_clamp16(((L * v[0]) >> 7) + ((R * v[2]) >> 7));
        frames[2 * i + 1] = cdrom_clamp16(((L * v[1]) >> 7) + ((R * v[3]) >> 7));
    }
}

// The program has not caught up while an INT1 is held, or while an interrupt is unacknowledged and
// no CD-ROM DMA is running.
static bool consumer_behind() {
    return g_cdrom.pending_dataready || (g_cdrom.irq_flag != 0 && !dma_cdrom_transfer_active());
}

static void produce_sector() {
    // Taken first, because reading the sector moves the position on.
    const int32_t lba = cdrom_read_position_lba();
    const uint64_t seq = cd_timing_begin_sector(lba);
    // With an interrupt outstanding no INT1 can be raised, yet the disc does not wait: the sector
    // is read and the position moves on.
    if (g_cdrom.irq_flag != 0) {
        const int delivered = read_sector_at_with_raw(g_cdrom.read_min, g_cdrom.read_sec, g_cdrom.read_sect, nullptr);
        cdrom_advance_read_position();
        // A running transfer gets the new sector through the ring, without an INT1 of its own.
        if (delivered && dma_cdrom_transfer_active()) {
            g_cdrom.ring_read = g_cdrom.ring_write;
            if ((g_cdrom.request_reg & 0x80) && g_cdrom.fifo.position >= g_cdrom.fifo.size) load_data_fifo(false);
            cd_timing_flag(seq, 0x03);
        } else if (delivered) {
            // One INT1 can be held at a time. The newer sector takes its place and the older one
            // is counted as lost.
            if (g_cdrom.pending_dataready) {
                ++g_cdrom_stats.int1_lost;
                trace_cdrom('P', lba, 0, 0);
                if (g_cdrom_stats.pending_timing_seq) cd_timing_flag(g_cdrom_stats.pending_timing_seq, 0x08);
            }
            g_cdrom.pending_dataready = 1;
            // Status and slot are saved now, since both may have changed by the time the held INT1
            // goes out.
            g_cdrom.pending_dataready_stat = g_cdrom.stat_reg;
            g_cdrom.pending_dataready_slot = g_cdrom.ring_write;
            g_cdrom_stats.pending_timing_seq = seq;
            ++g_cdrom_stats.int1_pended;
            cd_timing_flag(seq, 0x05);
        }
    } else {
        if (g_cdrom.fifo.position < g_cdrom.fifo.size) trace_cdrom('O', lba, 0, 0);
        if (deliver_read_sector_with_raw(nullptr)) {
            cd_timing_flag(seq, 0x11);
            cd_timing_arm_irq(seq);
            g_cdrom_stats.exposed_timing_seq = seq;
        }
    }
}

static void advance_reading(uint32_t cycles) {
    // A warm route stops its clock while the program is behind, so read_delay keeps its value.
    if (cdrom_warm_route_active() && consumer_behind()) {
        cdrom_warm_route_count_wait(cycles);
        return;
    }
    // Sped-up plain data reads also wait for a slow program, but only until about one normal
    // sector time has been spent waiting. After that the countdown goes on regardless. Mode bits
    // 0x40, 0x20 and 0x08, a running XA stream and a divisor of 1 are exempt.
    if (!g_cdrom.xa_stream_active && (g_cdrom.mode_reg & 0x68) == 0 && g_disc_speed_divisor != 1 && consumer_behind() &&
        uint32_t(g_cdrom.accel_block_accum) < base_sector_time()) {
        g_cdrom.accel_block_accum += int32_t(cycles);
        ++g_cdrom_stats.accel_consumer_waits;
        g_cdrom_stats.accel_consumer_wait_cycles += cycles;
        return;
    }
    g_cdrom.read_delay -= int32_t(cycles);
    if (g_cdrom.read_delay > 0) return;
    produce_sector();
    if (!g_cdrom.reading) return;  // an XA end of file with auto-pause stopped the stream
    // Each sector read gives the next one a fresh waiting allowance.
    g_cdrom.accel_block_accum = 0;
    const int32_t t = int32_t(sector_delay_cycles());
    // Adding keeps the overshoot, so the average rate holds: -300 left and a period of 10000 gives
    // 9700. If the overshoot exceeds a whole period, the next line drops the backlog, since one
    // call reads one sector at most.
    g_cdrom.read_delay += t;
    if (g_cdrom.read_delay <= 0) g_cdrom.read_delay = t;
    g_cdrom.timing_next_due = cdrom_now() + uint64_t(g_cdrom.read_delay);
}

// Plays one audio sector of 2352 bytes, which is 588 stereo frames of 16-bit samples, and handles
// the end of the track.
static void cdda_sector() {
    int16_t frames[588 * 2];
    uint8_t* raw = reinterpret_cast<uint8_t*>(frames);
    // An unreadable sector plays as silence, and the position and clock move on as usual.
    if (!g_cdrom_host.image || !iso_read_cdda_sector(g_cdrom_host.image, uint32_t(g_cdrom.cdda_lba), raw, 2352))
        std::memset(raw, 0, 2352);
    const uint32_t abs = uint32_t(g_cdrom.cdda_lba + 150);
    const uint32_t ff = abs % 75;
    // In report mode every tenth sector of a second sends a position report. If an interrupt is
    // outstanding, that report is skipped and not held.
    if ((g_cdrom.mode_reg & 0x04) && g_cdrom.irq_flag == 0 && ff % 10 == 0) {
        const int32_t start = iso_cdda_track_start_lba(g_cdrom_host.image, g_cdrom.cdda_track);
        int32_t peak = 0;
        // The peak comes from the left channel, before mute and volume. -32768 becomes 32768 and
        // is then cut to 0x7FFF.
        for (int i = 0; i < 588; ++i) {
            int32_t v = frames[2 * i];
            if (v < 0) v = -v;
            if (v > peak) peak = v;
        }
        if (peak > 0x7FFF) peak = 0x7FFF;
        uint8_t r[8];
        r[0] = g_cdrom.stat_reg;
        r[1] = cdrom_bcd(uint32_t(g_cdrom.cdda_track));
        r[2] = g_cdrom.cdda_lba >= start ? 1 : 0;
        // Reports alternate: sector 20 gives the absolute time, sector 30 the time within the
        // track, marked by 0x80 in the seconds.
        if ((ff / 10) & 1) {
            const uint32_t rel =
                uint32_t(g_cdrom.cdda_lba >= start ? g_cdrom.cdda_lba - start : start - g_cdrom.cdda_lba);
            r[3] = cdrom_bcd(rel / 4500);
            r[4] = uint8_t(cdrom_bcd((rel / 75) % 60) | 0x80);
            r[5] = cdrom_bcd(rel % 75);
        } else {
            r[3] = cdrom_bcd(abs / 4500);
            r[4] = cdrom_bcd((abs / 75) % 60);
            r[5] = cdrom_bcd(ff);
        }
        r[6] = uint8_t(peak);
        r[7] = uint8_t(peak >> 8);
        cdrom_set_response(r, 8);
        set_irq(1);
    }
    // Muting clears the samples but still sends them, so the output keeps its pace.
    if (g_cdrom.cd_muted) std::memset(frames, 0, sizeof frames);
    cdrom_apply_volume(frames, 588);
    cdrom_audio_out(frames, 588);
    ++g_cdrom.cdda_sectors_played;
    trace_cdrom('d', g_cdrom.cdda_lba, g_cdrom.cdda_track, 0);
    // Added rather than set, so time overshot in one call shortens the wait for the next sector.
    g_cdrom.cdda_delay += int32_t(k_single_speed_sector);
    g_cdrom.cdda_lba += 1;

    const int32_t count = int32_t(iso_cdda_track_count(g_cdrom_host.image));
    int32_t end;
    if (g_cdrom.cdda_track >= 1 && g_cdrom.cdda_track < count)
        end = iso_cdda_track_pregap_lba(g_cdrom_host.image, g_cdrom.cdda_track + 1);
    else end = int32_t(iso_cdda_sector_count(g_cdrom_host.image));
    // An end of 0 counts as reached, so playback does not run on without a known limit.
    if (end != 0 && g_cdrom.cdda_lba < end) return;
    const bool last = g_cdrom.cdda_track >= count;
    // Playback stops at the track's end with auto-pause (mode bit 0x02), after the last track, or
    // when the next track is not audio.
    if ((g_cdrom.mode_reg & 0x02) || last || !iso_cdda_track_is_audio(g_cdrom_host.image, g_cdrom.cdda_track + 1)) {
        g_cdrom.cdda_playing = 0;
        g_cdrom.cdda_track = 0;
        g_cdrom.cdda_delay = 0;
        g_cdrom.stat_reg &= uint8_t(~0x80);
        g_cdrom.cdda_data_end_pending = 1;
        // Tries at once; if an interrupt is outstanding, the flag just set keeps the INT4 for
        // later.
        deliver_cdda_data_end();
    } else {
        g_cdrom.cdda_track += 1;
    }
}

static void advance_cdda(uint32_t cycles) {
    g_cdrom.cdda_delay -= int32_t(cycles);
    // One call plays at most 16 sectors. What is still overdue after that is dropped, and the
    // clock starts again with one sector time.
    for (int n = 0; g_cdrom.cdda_playing && g_cdrom.cdda_delay <= 0 && n < 16; ++n) cdda_sector();
    if (g_cdrom.cdda_playing && g_cdrom.cdda_delay <= 0) g_cdrom.cdda_delay = int32_t(k_single_speed_sector);
}

// Whether an advance would change nothing at all: no stream or shell, and no
// flag to present, second response, queued command, held INT1 or end of data
// due by now. Pollers catch the drive up at every access while it waits so.
static bool advance_idle(uint64_t now) {
    const CdromState& c = g_cdrom;
    if (c.reading | c.cdda_playing | c.lid_irq_pending | c.lid.open) return false;
    if (c.irq_flag != 0 && (c.irq_present_due == 0 || now >= c.irq_present_due)) return false;
    if (c.irq_flag == 0 && ((c.pending.active && now >= c.pending.due) | c.queued_cmd.valid |
                            c.cdda_data_end_pending | c.xa_data_end_pending))
        return false;
    return !(c.pending_present_due && now >= c.pending_present_due);
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" void cdrom_advance(uint32_t cycles) {
    if (advance_idle(cdrom_now())) return;
    cdrom_lid_close_test();
    present_lid_open_irq_if_ready();
    present_cdrom_irq();
    process_pending();
    cdrom_run_queued_if_idle();
    if (g_cdrom.pending_present_due && cdrom_now() >= g_cdrom.pending_present_due) {
        g_cdrom.pending_present_due = 0;
        if (g_cdrom.pending_dataready && g_cdrom.irq_flag == 0) {
            g_cdrom.pending_dataready = 0;
            const uint8_t r[1] = {g_cdrom.pending_dataready_stat};
            cdrom_set_response(r, 1);
            g_cdrom.ring_read = g_cdrom.pending_dataready_slot;
            if ((g_cdrom.request_reg & 0x80) && g_cdrom.fifo.position >= g_cdrom.fifo.size) load_data_fifo(false);
            set_irq(1);
            if (g_cdrom_stats.pending_timing_seq) {
                cd_timing_flag(g_cdrom_stats.pending_timing_seq, 0x10);
                cd_timing_arm_irq(g_cdrom_stats.pending_timing_seq);
                g_cdrom_stats.exposed_timing_seq = g_cdrom_stats.pending_timing_seq;
                g_cdrom_stats.pending_timing_seq = 0;
            }
            ++g_cdrom_stats.dataready_fires;
        }
    }
    if (g_cdrom.reading) advance_reading(cycles);
    if (g_cdrom.cdda_playing) advance_cdda(cycles);
    deliver_cdda_data_end();
    if (g_cdrom.xa_data_end_pending && g_cdrom.irq_flag == 0) {
        g_cdrom.xa_data_end_pending = 0;
        const uint8_t r[1] = {g_cdrom.stat_reg};
        cdrom_set_response(r, 1);
        set_irq(4);
    }
    cdrom_lid_close_test();
    present_lid_open_irq_if_ready();
    present_cdrom_irq();
}

extern "C" void cdrom_tick(void) { cdrom_advance(33868); }

// Answers 0 while a timed event is due or waiting: a lid interrupt or an open lid with a closing
// time, a read countdown that has run out or is stopped by a warm route, or an audio sector that
// is due.
extern "C" int cdrom_reads_untimed(void) {
    if (g_cdrom.lid_irq_pending || (g_cdrom.lid.open && g_cdrom.lid.close_due != 0)) return 0;
    if (g_cdrom.reading && (g_cdrom.read_delay <= 0 || (cdrom_warm_route_active() && consumer_behind()))) return 0;
    return !(g_cdrom.cdda_playing && g_cdrom.cdda_delay <= 0);
}

extern "C" uint32_t cdrom_cycles_to_irq(uint32_t i_mask) {
    if (!(i_mask & 0x04)) return 0xFFFFFFFFu;
    uint64_t best = 0xFFFFFFFFu;
    auto consider = [&](uint64_t v) {
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
        if (v < best) best = v;
    };
    // The same enable test as the presentation: only bits 0-2 count.
    const bool flagged = (g_cdrom.irq_flag & g_cdrom.irq_enable & 7) != 0;
    // (Asked after every command port store: the count only where a due time needs it.)
    if (flagged || g_cdrom.pending.active || g_cdrom.pending_present_due) {
        const uint64_t t = cdrom_now();
        if (flagged) consider(g_cdrom.irq_present_due > t ? g_cdrom.irq_present_due - t : 0);
        if (g_cdrom.pending.active)
            consider(g_cdrom.pending.due > t ? g_cdrom.pending.due - t : (g_cdrom.irq_flag == 0 ? 0 : 0x7FFFFFFF));
        if (g_cdrom.pending_present_due)
            consider(g_cdrom.pending_present_due > t ? g_cdrom.pending_present_due - t : 0);
    }
    if (g_cdrom.reading && g_cdrom.read_delay > 0 && !(cdrom_warm_route_active() && consumer_behind()))
        consider(uint64_t(g_cdrom.read_delay));
    // A played sector may bring a report INT1 or the end-of-track INT4; without
    // this term an idle skip jumps past them and the backlog cap drops sectors.
    if (g_cdrom.cdda_playing && g_cdrom.cdda_delay > 0) consider(uint64_t(g_cdrom.cdda_delay));
    return uint32_t(best);
}

extern "C" void cdrom_set_instant_rate(int32_t rate) {
    // The lower bound keeps rate_time from dividing by zero.
    g_instant_max_per_frame = rate < 1 ? 1 : rate > 4096 ? 4096 : rate;
}
extern "C" int32_t cdrom_get_instant_rate(void) { return g_instant_max_per_frame; }
// Not clamped: 0 or a negative value selects the instant rate for plain data reads.
extern "C" void cdrom_set_speed(int32_t divisor) { g_disc_speed_divisor = divisor; }
extern "C" void cdrom_set_game_speed(int32_t divisor) { g_game_divisor = divisor; }
// The BIOS boot reads at normal speed; the game's own divisor applies once it runs.
extern "C" void cdrom_notify_game_started(void) { g_disc_speed_divisor = g_game_divisor; }
extern "C" int cdrom_data_read_active(void) { return g_cdrom.reading && !g_cdrom.xa_stream_active ? 1 : 0; }
extern "C" int cdrom_fmv_stream_pending(void) {
    // Also true for a read that has met no audio yet, if mode bit 0x40, 0x20 or 0x08 is set.
    return g_cdrom.xa_stream_active || (g_cdrom.reading && (g_cdrom.mode_reg & 0x68)) ? 1 : 0;
}
extern "C" uint64_t cdrom_get_dataready_fires(void) { return g_cdrom_stats.dataready_fires; }
extern "C" int cdrom_xa_stream_active(void) { return g_cdrom.xa_stream_active; }
extern "C" int32_t cdrom_get_setloc_lba(void) { return g_cdrom.setloc_lba; }
// This is the last sector read, including XA audio that was decoded or filtered and never reached
// the ring.
extern "C" int32_t cdrom_get_delivered_lba(void) { return g_cdrom.last_sector_lba; }
