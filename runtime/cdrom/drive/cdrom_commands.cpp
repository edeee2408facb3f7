// Command execution and second responses.
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/diag/hooks.h"
#include "runtime/devices/spu/spu.h"

namespace Kelvane {

// Each nibble is one decimal digit, so 0x59 gives 5 * 10 + 9 = 59. The digits are not checked
// here; Setloc runs bcd_valid first.
static int from_bcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }
static bool bcd_valid(uint8_t b) { return (b & 15) <= 9 && (b >> 4) <= 9; }

// Fills the response before raising the interrupt type. The types used are 1 for a data sector, 2
// for completion, 3 for the first acknowledgement and 5 for an error. Bytes past the sixteenth are
// dropped.
static void reply(std::initializer_list<uint8_t> bytes, uint8_t type) {
    uint8_t buf[16];
    int n = 0;
    for (uint8_t b : bytes)
        if (n < 16) buf[n++] = b;
    cdrom_set_response(buf, n);
    set_irq(type);
}

// Sends stat_reg as it stands at the call, so a case must change the status before the ack if the
// guest is to see the change in this reply.
static void ack() { reply({g_cdrom.stat_reg}, 3); }

// There is one pending slot, so arming replaces what it held. The due time is absolute, and
// process_pending sends the second response once it has passed.
static void arm_pending(uint8_t command, uint64_t delay) {
    g_cdrom.pending.command = command;
    g_cdrom.pending.active = 1;
    g_cdrom.pending.companion = 1;
    g_cdrom.pending.due = cdrom_now() + delay;
    // The latency probes: how long each slow command keeps the guest waiting.
    uint64_t* probe = nullptr;
    switch (command) {
    case 0x07: probe = g_cdrom_stats.probe_motor; break;
    case 0x08: probe = g_cdrom_stats.probe_stop; break;
    case 0x09: probe = g_cdrom_stats.probe_pause; break;
    case 0x15:
    case 0x16: probe = g_cdrom_stats.probe_seek; break;
    default: break;
    }
    // Element 1 sums the delay cycles; element 0 is the count, which exec_command raises itself.
    if (probe) probe[1] += delay;
}

// A positive divisor shortens the base: 30000 with divisor 2 gives 15000. Otherwise the base is
// ignored and a frame is split by the per-frame limit, or by 32 if that is not positive. Neither
// result goes below k_min_delay.
uint32_t cdrom_divided_delay(uint32_t base) {
    uint32_t d;
    if (g_disc_speed_divisor > 0) d = base / uint32_t(g_disc_speed_divisor);
    else d = k_frame_cycles / uint32_t(g_instant_max_per_frame > 0 ? g_instant_max_per_frame : 32);
    return d <= k_min_delay ? k_min_delay : d;
}

uint32_t cdrom_motor_delay() {
    if (g_cdrom.xa_stream_active) return 30000;
    return cdrom_divided_delay(30000);
}

void cdrom_stop_reading() {
    g_cdrom.reading = 0;
    g_cdrom.read_cmd = 0;
    g_cdrom.pending_dataready = 0;
    g_cdrom.pending_present_due = 0;
}

static void stop_cdda() {
    g_cdrom.cdda_playing = 0;
    g_cdrom.stat_reg &= uint8_t(~0x80);
}

// Splits a sector count at 75 per second and 4500 per minute into BCD. For a disc address the
// caller adds the two-second lead-in: LBA 16 becomes 166, or 00:02:16. Negative counts give all
// zeros.
static void msf_of(int32_t lba_plus_150, uint8_t* m, uint8_t* sec, uint8_t* f) {
    if (lba_plus_150 < 0) {
        *m = *sec = *f = 0;
        return;
    }
    *m = cdrom_bcd(uint32_t(lba_plus_150) / 4500);
    *sec = cdrom_bcd((uint32_t(lba_plus_150) / 75) % 60);
    *f = cdrom_bcd(uint32_t(lba_plus_150) % 75);
}

static void cmd_play(const uint8_t* p, int n) {
    if (!cdrom_disc_present()) {
        reply({uint8_t(g_cdrom.stat_reg | 1)}, 5);
        return;
    }
    int32_t start;
    int32_t track;
    bool audio;
    const int32_t count = int32_t(iso_cdda_track_count(g_cdrom_host.image));
    if (n == 0 || p[0] == 0) {
        start = g_cdrom.setloc_lba;
        // With a negative Setloc address the start is rebuilt from the seek fields and held at 0
        // or above, so 00:00:00 gives -150 and then 0.
        if (start < 0) {
            start = (g_cdrom.seek_min * 4500 + g_cdrom.seek_sec * 75 + g_cdrom.seek_sect) - 150;
            if (start < 0) start = 0;
        }
        track = 0;
        // The scan runs on after a match, so the highest-numbered track whose pregap begins at or
        // before start wins. Track 0 means none matched.
        for (int32_t t = 1; t <= count; ++t)
            if (iso_cdda_track_pregap_lba(g_cdrom_host.image, t) <= start) track = t;
        audio = track > 0 && iso_cdda_track_is_audio(g_cdrom_host.image, track);
        if (!audio) {
            cdrom_stop_reading();
            g_cdrom.cdda_data_end_pending = 0;
            g_cdrom.stat_reg = uint8_t((g_cdrom.stat_reg & 0x1D) | 0x82);
            ack();
            return;
        }
    } else {
        track = from_bcd(p[0]);
        if (track > count || !iso_cdda_track_is_audio(g_cdrom_host.image, track)) {
            reply({uint8_t(g_cdrom.stat_reg | 1), 0x10}, 5);
            return;
        }
        start = iso_cdda_track_start_lba(g_cdrom_host.image, track);
    }
    cdrom_stop_reading();
    spu_cd_audio_reset();
    g_cdrom.cdda_data_end_pending = 0;
    g_cdrom.cdda_playing = 1;
    g_cdrom.cdda_track = track;
    g_cdrom.cdda_lba = start;
    g_cdrom.cdda_delay = int32_t(k_single_speed_sector);
    // Mask 0x1D drops motor, reading, seeking and playing, then 0x82 sets motor and playing again:
    // 0x22 becomes 0x82.
    g_cdrom.stat_reg = uint8_t((g_cdrom.stat_reg & 0x1D) | 0x82);
    ack();
}

void exec_command(uint8_t cmd) {
    trace_cdrom('C', cmd, g_cdrom.param_count, 0);
    event_ring_record_aux(EVENT_ENQ, EVENT_SRC_CDROM_COMMAND, cmd);
    // A new command cancels the second response still owed to the previous one; the guest never
    // gets it.
    if (g_cdrom.pending.active) {
        g_cdrom.pending.active = 0;
        g_cdrom.pending.companion = 0;
        trace_cdrom('X', g_cdrom.pending.command, 0, 0);
    }
    uint8_t p[16];
    // The copy takes all 16 bytes, but only the first n belong to this command. Cases therefore
    // test n before they read p.
    const int n = g_cdrom.param_count > 16 ? 16 : g_cdrom.param_count;
    std::memcpy(p, g_cdrom.param_fifo, 16);
    g_cdrom.response_count = g_cdrom.response_read = 0;

    switch (cmd) {
    case 0x01: {  // Getstat
        g_cdrom.stat_reg = uint8_t(g_cdrom.stat_reg | (cdrom_disc_present() ? 0x02 : 0x10));
        ack();
        // The reply above still carries shell bit 0x10. Only after that, and with the lid closed,
        // is the latch cleared, so the guest gets to see the opening: 0x12 now, 0x02 next time
        // with a disc in.
        if (!g_cdrom.lid.open && g_cdrom.lid.shell_opened) {
            g_cdrom.lid.shell_opened = 0;
            g_cdrom.stat_reg &= uint8_t(~0x10);
        }
        break;
    }
    case 0x02: {  // Setloc
        if (n >= 3) {
            // Once both nibbles are valid digits, BCD bytes compare in numeric order, so the
            // limits can be written as 0x59 and 0x74. A bad value is refused before any seek field
            // changes.
            if (!bcd_valid(p[0]) || !bcd_valid(p[1]) || !bcd_valid(p[2]) || p[0] > 0x99 || p[1] > 0x59 ||
                p[2] > 0x74) {
                reply({uint8_t(g_cdrom.stat_reg | 1), 0x10}, 5);
                break;
            }
            const int32_t prev = g_cdrom.setloc_lba;
            g_cdrom.seek_min = uint8_t(from_bcd(p[0]));
            g_cdrom.seek_sec = uint8_t(from_bcd(p[1]));
            g_cdrom.seek_sect = uint8_t(from_bcd(p[2]));
            g_cdrom.setloc_lba = g_cdrom.seek_min * 4500 + g_cdrom.seek_sec * 75 + g_cdrom.seek_sect - 150;
            g_cdrom.setloc_pending = 1;
            // Distance is measured from the last sector read, or from the former Setloc target if
            // there is none. 16 sectors still count as near, 17 as far, and SeekL and SeekP choose
            // their delay by this.
            const int32_t ref = g_cdrom.last_sector_lba >= 0 ? g_cdrom.last_sector_lba : prev;
            const int32_t dist = g_cdrom.setloc_lba > ref ? g_cdrom.setloc_lba - ref : ref - g_cdrom.setloc_lba;
            g_cdrom.setloc_seek_far = dist > 16 ? 1 : 0;
            cdrom_warm_route_note_setloc(g_cdrom.setloc_lba);
        }
        ack();
        break;
    }
    case 0x03:
        cmd_play(p, n);
        break;
    case 0x06:
    case 0x1B:  // ReadN / ReadS
        if (!cdrom_disc_present()) {
            reply({uint8_t(g_cdrom.stat_reg | 1)}, 5);
        } else if (g_cdrom.reading && !g_cdrom.setloc_pending) {
            ack();
        } else if (g_cdrom.reading && g_cdrom.setloc_lba == cdrom_read_position_lba()) {
            // The new target is where the stream stands anyway, so the request is dropped and the
            // stream is not restarted.
            g_cdrom.setloc_pending = 0;
            ack();
        } else {
            start_read_stream(cmd);
            ack();
        }
        break;
    case 0x07:  // MotorOn
        if (g_cdrom.stat_reg & 0x02) {
            reply({uint8_t(g_cdrom.stat_reg | 1), 0x20}, 5);
        } else {
            ack();
            arm_pending(cmd, cdrom_motor_delay());
            ++g_cdrom_stats.probe_motor[0];
        }
        break;
    case 0x08:  // Stop
        cdrom_stop_reading();
        stop_cdda();
        cdrom_stop_xa_and_cd_ring();
        // Reading, seeking and playing go at once while motor bit 0x02 stays until the second
        // response: 0x22 becomes 0x02 here and 0x00 there.
        g_cdrom.stat_reg &= 0x1F;
        ack();
        arm_pending(cmd, cdrom_motor_delay());
        ++g_cdrom_stats.probe_stop[0];
        break;
    case 0x09: {  // Pause
        uint64_t delay;
        // The delay must be worked out before the stop calls below, because they clear the reading
        // flag and the playing bit it depends on.
        if (g_cdrom.reading || (g_cdrom.stat_reg & 0xA0)) {
            int32_t pos = g_cdrom.reading ? cdrom_read_position_lba() : g_cdrom.last_sector_lba;
            if (pos < 0) pos = 0;
            // The delay grows with the position: LBA 0 gives 1124584 cycles and LBA 4500 gives
            // 1167180. Without double-speed bit 0x80 the latter doubles to 2334360.
            delay = uint64_t(pos) * 42596 / 4500 + 1124584;
            if (!(g_cdrom.mode_reg & 0x80)) delay *= 2;
        } else {
            delay = 5000;
        }
        cdrom_stop_reading();
        stop_cdda();
        cdrom_stop_xa_and_cd_ring();
        g_cdrom.stat_reg &= 0x5F;
        ack();
        arm_pending(cmd, delay);
        ++g_cdrom_stats.probe_pause[0];
        break;
    }
    case 0x0A:  // Init
        cdrom_stop_reading();
        stop_cdda();
        cdrom_stop_xa_and_cd_ring();
        g_cdrom.stat_reg = cdrom_disc_present() ? 0x02 : 0x10;
        ack();
        arm_pending(cmd, 131072);
        break;
    case 0x0B:
        g_cdrom.cd_muted = 1;
        ack();
        break;
    case 0x0C:
        g_cdrom.cd_muted = 0;
        ack();
        break;
    case 0x0D:  // Setfilter
        if (n >= 2) {
            g_cdrom.filter_file = p[0];
            g_cdrom.filter_channel = p[1];
            g_cdrom.xa_stream_active = 0;
        }
        ack();
        break;
    case 0x0E:  // Setmode
        if (n >= 1) {
            g_cdrom.mode_reg = p[0];
            if (!(g_cdrom.mode_reg & 0x40)) cdrom_stop_xa_and_cd_ring();
        }
        ack();
        break;
    case 0x0F:
        reply({g_cdrom.stat_reg, g_cdrom.mode_reg, 0x00, g_cdrom.filter_file, g_cdrom.filter_channel}, 3);
        break;
    case 0x10: {  // GetlocL
        const int32_t q = g_cdrom.last_sector_lba >= 0 ? g_cdrom.last_sector_lba : cdrom_read_position_lba();
        uint8_t m, sec, f;
        msf_of(q + 150, &m, &sec, &f);
        const uint8_t mode = g_cdrom.last_sector_have_raw ? g_cdrom.last_sector_raw_mode : 2;
        reply({m, sec, f, mode, g_cdrom.last_sector_xa_file, g_cdrom.last_sector_xa_channel,
               g_cdrom.last_sector_xa_submode, g_cdrom.last_sector_xa_coding},
              3);
        break;
    }
    case 0x11: {  // GetlocP
        int32_t q, track, start;
        if (g_cdrom.cdda_playing) {
            q = g_cdrom.cdda_lba;
            track = g_cdrom.cdda_track;
            start = g_cdrom_host.image ? iso_cdda_track_start_lba(g_cdrom_host.image, track) : 0;
        } else {
            q = cdrom_read_position_lba();
            track = 1;
            start = 0;
        }
        // Inside a pregap the relative time stays at zero. With a track start of 1000, sector 1160
        // gives relative 00:02:10 and absolute 00:17:35.
        const int32_t rel = q - start > 0 ? q - start : 0;
        uint8_t rm, rs, rf, am, as, af;
        msf_of(rel, &rm, &rs, &rf);
        msf_of(q + 150, &am, &as, &af);
        reply({cdrom_bcd(uint32_t(track)), 0x01, rm, rs, rf, am, as, af}, 3);
        break;
    }
    case 0x13: {  // GetTN
        if (!g_cdrom_host.image) {
            reply({g_cdrom.stat_reg, 0x01, 0x01}, 3);
        } else {
            uint32_t count = iso_cdda_track_count(g_cdrom_host.image);
            if (count < 1) count = 1;
            reply({g_cdrom.stat_reg, 0x01, cdrom_bcd(count)}, 3);
        }
        break;
    }
    case 0x14: {  // GetTD
        if (!cdrom_disc_present()) {
            reply({uint8_t(g_cdrom.stat_reg | 1), 0x80}, 5);
            break;
        }
        int32_t lba;
        // Track 0 and 0xAA ask for the end of the disc. The reply carries only minute and second,
        // so LBA 1000 is sent as 00:15.
        if (n == 0 || p[0] == 0 || p[0] == 0xAA) lba = int32_t(iso_cdda_sector_count(g_cdrom_host.image));
        else lba = iso_cdda_track_start_lba(g_cdrom_host.image, from_bcd(p[0]));
        uint8_t m, sec, f;
        msf_of(lba + 150, &m, &sec, &f);
        reply({g_cdrom.stat_reg, m, sec}, 3);
        break;
    }
    case 0x15:
    case 0x16: {  // SeekL / SeekP
        if (!cdrom_disc_present()) {
            reply({uint8_t(g_cdrom.stat_reg | 0x05)}, 5);
            break;
        }
        cdrom_stop_reading();
        cdrom_stop_xa_and_cd_ring();
        stop_cdda();
        g_cdrom.read_min = g_cdrom.seek_min;
        g_cdrom.read_sec = g_cdrom.seek_sec;
        g_cdrom.read_sect = g_cdrom.seek_sect;
        g_cdrom.stat_reg = uint8_t((g_cdrom.stat_reg & 0x3F) | 0x40);
        ack();
        // A far seek with divisor 4 takes 451584 cycles. When the divisor is not positive, near
        // and far take the same time, since the base is ignored.
        arm_pending(cmd, cdrom_divided_delay(g_cdrom.setloc_seek_far ? 1806336 : 2048));
        ++g_cdrom_stats.probe_seek[0];
        break;
    }
    case 0x19:  // Test
        if (n >= 1 && p[0] == 0x20) reply({0x94, 0x09, 0x19, 0xC0}, 3);
        else ack();
        break;
    case 0x1A:  // GetID
        ack();
        arm_pending(cmd, 33868);
        break;
    case 0x1E:  // ReadTOC
        ack();
        arm_pending(cmd, 30000000);
        break;
    default:
        reply({uint8_t(g_cdrom.stat_reg | 1)}, 5);
        break;
    }
    // The parameters are used up, but p keeps the copy that both logs need. Cases leave the switch
    // by break, not return, so these steps always run.
    g_cdrom.param_count = 0;
    record_command_history('C', cmd, p, n);
    cd_bisect_cmd_log("ISSUE", cmd, p, n);
    present_cdrom_irq();
}

// Waits for the due time and for irq_flag to be clear, so a second response cannot overwrite one
// whose interrupt is still outstanding.
void process_pending() {
    if (!g_cdrom.pending.active || cdrom_now() < g_cdrom.pending.due || g_cdrom.irq_flag != 0) return;
    const uint8_t cmd = g_cdrom.pending.command;
    g_cdrom.pending.active = 0;
    g_cdrom.pending.companion = 0;
    g_cdrom.response_count = g_cdrom.response_read = 0;
    switch (cmd) {
    case 0x06:
    case 0x1B:
        if (g_cdrom.reading) {
            const int delivered =
                read_sector_at_with_raw(g_cdrom.read_min, g_cdrom.read_sec, g_cdrom.read_sect, nullptr);
            // The position moves on even if nothing was delivered; such a sector raises no
            // interrupt here.
            cdrom_advance_read_position();
            if (delivered) {
                reply({g_cdrom.stat_reg}, 1);
                g_cdrom.ring_read = g_cdrom.ring_write;
                if ((g_cdrom.request_reg & 0x80) && g_cdrom.fifo.position >= g_cdrom.fifo.size) load_data_fifo(false);
                trace_cdrom('I', 1, 0, 0);
                event_ring_record_aux(EVENT_DEQ, EVENT_SRC_CDROM_IRQ, 1);
            }
        }
        break;
    case 0x07:
        g_cdrom.stat_reg |= 0x02;
        reply({g_cdrom.stat_reg}, 2);
        break;
    case 0x08:
        g_cdrom.stat_reg &= 0x1D;
        reply({g_cdrom.stat_reg}, 2);
        break;
    case 0x09:
        g_cdrom.stat_reg &= 0xDF;
        reply({g_cdrom.stat_reg}, 2);
        break;
    case 0x0A:
    case 0x1E:
        reply({g_cdrom.stat_reg}, 2);
        break;
    case 0x15:
    case 0x16:
        g_cdrom.stat_reg = uint8_t((g_cdrom.stat_reg & 0x9F) | 0x20);
        g_cdrom.setloc_seek_far = 0;
        g_cdrom.setloc_pending = 0;
        reply({g_cdrom.stat_reg}, 2);
        break;
    case 0x1A:
        // With no disc the reply is an error with ID bit 0x08; otherwise the last four bytes come
        // from the host's id_bytes.
        if (!cdrom_disc_present()) reply({uint8_t(g_cdrom.stat_reg | 0x08), 0x80}, 5);
        else
            reply({g_cdrom.stat_reg, 0x00, 0x20, 0x00, g_cdrom_host.id_bytes[0], g_cdrom_host.id_bytes[1],
                   g_cdrom_host.id_bytes[2], g_cdrom_host.id_bytes[3]},
                  2);
        break;
    default:
        break;
    }
    cd_bisect_cmd_log("DONE", cmd, nullptr, 0);
}

}  // namespace Kelvane
