// Command execution and second responses.
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "debug/debug_server.h"
#include "runtime/devices/spu/spu.h"

namespace cdrom {

static uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }
static int from_bcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }
static bool bcd_valid(uint8_t b) { return (b & 15) <= 9 && (b >> 4) <= 9; }

static void reply(std::initializer_list<uint8_t> bytes, uint8_t type) {
    uint8_t buf[16];
    int n = 0;
    for (uint8_t b : bytes)
        if (n < 16) buf[n++] = b;
    set_response(buf, n);
    set_irq(type);
}

static void ack() { reply({s.stat_reg}, 3); }

static void arm_pending(uint8_t command, uint64_t delay) {
    s.pending.command = command;
    s.pending.active = 1;
    s.pending.companion = 1;
    s.pending.due = now() + delay;
}

uint32_t divided_delay(uint32_t base) {
    uint32_t d;
    if (g_disc_speed_divisor > 0) d = base / uint32_t(g_disc_speed_divisor);
    else d = k_frame_cycles / uint32_t(g_instant_max_per_frame > 0 ? g_instant_max_per_frame : 32);
    return d <= k_min_delay ? k_min_delay : d;
}

uint32_t motor_delay() {
    if (s.xa_stream_active) return 30000;
    return divided_delay(30000);
}

void stop_reading() {
    s.reading = 0;
    s.read_cmd = 0;
    s.pending_dataready = 0;
    s.pending_present_due = 0;
}

static void stop_cdda() {
    s.cdda_playing = 0;
    s.stat_reg &= uint8_t(~0x80);
}

static void msf_of(int32_t lba_plus_150, uint8_t* m, uint8_t* sec, uint8_t* f) {
    if (lba_plus_150 < 0) {
        *m = *sec = *f = 0;
        return;
    }
    *m = bcd(uint32_t(lba_plus_150) / 4500);
    *sec = bcd((uint32_t(lba_plus_150) / 75) % 60);
    *f = bcd(uint32_t(lba_plus_150) % 75);
}

static void cmd_play(const uint8_t* p, int n) {
    if (!has_disc()) {
        reply({uint8_t(s.stat_reg | 1)}, 5);
        return;
    }
    int32_t start;
    int32_t track;
    bool audio;
    const int32_t count = int32_t(iso_cdda_track_count(iso_handle));
    if (n == 0 || p[0] == 0) {
        start = s.setloc_lba;
        if (start < 0) {
            start = (s.seek_min * 4500 + s.seek_sec * 75 + s.seek_sect) - 150;
            if (start < 0) start = 0;
        }
        track = 0;
        for (int32_t t = 1; t <= count; ++t)
            if (iso_cdda_track_pregap_lba(iso_handle, t) <= start) track = t;
        audio = track > 0 && iso_cdda_track_is_audio(iso_handle, track);
        if (!audio) {
            stop_reading();
            s.cdda_data_end_pending = 0;
            s.stat_reg = uint8_t((s.stat_reg & 0x1D) | 0x82);
            ack();
            return;
        }
    } else {
        track = from_bcd(p[0]);
        if (track > count || !iso_cdda_track_is_audio(iso_handle, track)) {
            reply({uint8_t(s.stat_reg | 1), 0x10}, 5);
            return;
        }
        start = iso_cdda_track_start_lba(iso_handle, track);
    }
    stop_reading();
    spu_cd_audio_reset();
    s.cdda_data_end_pending = 0;
    s.cdda_playing = 1;
    s.cdda_track = track;
    s.cdda_lba = start;
    s.cdda_delay = int32_t(k_single_speed_sector);
    s.stat_reg = uint8_t((s.stat_reg & 0x1D) | 0x82);
    ack();
}

void exec_command(uint8_t cmd) {
    trace('C', cmd, s.param_count, 0);
    event_ring_record_aux(EVENT_ENQ, EVENT_SRC_CDROM_COMMAND, cmd);
    if (s.pending.active) {
        s.pending.active = 0;
        s.pending.companion = 0;
        trace('X', s.pending.command, 0, 0);
    }
    uint8_t p[16];
    const int n = s.param_count > 16 ? 16 : s.param_count;
    std::memcpy(p, s.param_fifo, 16);
    s.response_count = s.response_read = 0;

    switch (cmd) {
    case 0x01: {  // Getstat
        s.stat_reg = uint8_t(s.stat_reg | (has_disc() ? 0x02 : 0x10));
        ack();
        if (!s.lid.open && s.lid.shell_opened) {
            s.lid.shell_opened = 0;
            s.stat_reg &= uint8_t(~0x10);
        }
        break;
    }
    case 0x02: {  // Setloc
        if (n >= 3) {
            if (!bcd_valid(p[0]) || !bcd_valid(p[1]) || !bcd_valid(p[2]) || p[0] > 0x99 || p[1] > 0x59 ||
                p[2] > 0x74) {
                reply({uint8_t(s.stat_reg | 1), 0x10}, 5);
                break;
            }
            const int32_t prev = s.setloc_lba;
            s.seek_min = uint8_t(from_bcd(p[0]));
            s.seek_sec = uint8_t(from_bcd(p[1]));
            s.seek_sect = uint8_t(from_bcd(p[2]));
            s.setloc_lba = s.seek_min * 4500 + s.seek_sec * 75 + s.seek_sect - 150;
            s.setloc_pending = 1;
            const int32_t ref = s.last_sector_lba >= 0 ? s.last_sector_lba : prev;
            const int32_t dist = s.setloc_lba > ref ? s.setloc_lba - ref : ref - s.setloc_lba;
            s.setloc_seek_far = dist > 16 ? 1 : 0;
            warm_route_note_setloc(s.setloc_lba);
        }
        ack();
        break;
    }
    case 0x03:
        cmd_play(p, n);
        break;
    case 0x06:
    case 0x1B:  // ReadN / ReadS
        if (!has_disc()) {
            reply({uint8_t(s.stat_reg | 1)}, 5);
        } else if (s.reading && !s.setloc_pending) {
            ack();
        } else if (s.reading && s.setloc_lba == read_position_lba()) {
            s.setloc_pending = 0;
            ack();
        } else {
            start_read_stream(cmd);
            ack();
        }
        break;
    case 0x07:  // MotorOn
        if (s.stat_reg & 0x02) {
            reply({uint8_t(s.stat_reg | 1), 0x20}, 5);
        } else {
            ack();
            arm_pending(cmd, motor_delay());
            ++s.probe_motor[0];
        }
        break;
    case 0x08:  // Stop
        stop_reading();
        stop_cdda();
        stop_xa_and_cd_ring();
        s.stat_reg &= 0x1F;
        ack();
        arm_pending(cmd, motor_delay());
        ++s.probe_stop[0];
        break;
    case 0x09: {  // Pause
        uint64_t delay;
        if (s.reading || (s.stat_reg & 0xA0)) {
            int32_t pos = s.reading ? read_position_lba() : s.last_sector_lba;
            if (pos < 0) pos = 0;
            delay = uint64_t(pos) * 42596 / 4500 + 1124584;
            if (!(s.mode_reg & 0x80)) delay *= 2;
        } else {
            delay = 5000;
        }
        stop_reading();
        stop_cdda();
        stop_xa_and_cd_ring();
        s.stat_reg &= 0x5F;
        ack();
        arm_pending(cmd, delay);
        ++s.probe_pause[0];
        break;
    }
    case 0x0A:  // Init
        stop_reading();
        stop_cdda();
        stop_xa_and_cd_ring();
        s.stat_reg = has_disc() ? 0x02 : 0x10;
        ack();
        arm_pending(cmd, 131072);
        break;
    case 0x0B:
        s.cd_muted = 1;
        ack();
        break;
    case 0x0C:
        s.cd_muted = 0;
        ack();
        break;
    case 0x0D:  // Setfilter
        if (n >= 2) {
            s.filter_file = p[0];
            s.filter_channel = p[1];
            s.xa_stream_active = 0;
        }
        ack();
        break;
    case 0x0E:  // Setmode
        if (n >= 1) {
            s.mode_reg = p[0];
            if (!(s.mode_reg & 0x40)) stop_xa_and_cd_ring();
        }
        ack();
        break;
    case 0x0F:
        reply({s.stat_reg, s.mode_reg, 0x00, s.filter_file, s.filter_channel}, 3);
        break;
    case 0x10: {  // GetlocL
        const int32_t q = s.last_sector_lba >= 0 ? s.last_sector_lba : read_position_lba();
        uint8_t m, sec, f;
        msf_of(q + 150, &m, &sec, &f);
        const uint8_t mode = s.last_sector_have_raw ? s.last_sector_raw_mode : 2;
        reply({m, sec, f, mode, s.last_sector_xa_file, s.last_sector_xa_channel, s.last_sector_xa_submode,
               s.last_sector_xa_coding},
              3);
        break;
    }
    case 0x11: {  // GetlocP
        int32_t q, track, start;
        if (s.cdda_playing) {
            q = s.cdda_lba;
            track = s.cdda_track;
            start = iso_handle ? iso_cdda_track_start_lba(iso_handle, track) : 0;
        } else {
            q = read_position_lba();
            track = 1;
            start = 0;
        }
        const int32_t rel = q - start > 0 ? q - start : 0;
        uint8_t rm, rs, rf, am, as, af;
        msf_of(rel, &rm, &rs, &rf);
        msf_of(q + 150, &am, &as, &af);
        reply({bcd(uint32_t(track)), 0x01, rm, rs, rf, am, as, af}, 3);
        break;
    }
    case 0x13: {  // GetTN
        if (!iso_handle) {
            reply({s.stat_reg, 0x01, 0x01}, 3);
        } else {
            uint32_t count = iso_cdda_track_count(iso_handle);
            if (count < 1) count = 1;
            reply({s.stat_reg, 0x01, bcd(count)}, 3);
        }
        break;
    }
    case 0x14: {  // GetTD
        if (!has_disc()) {
            reply({uint8_t(s.stat_reg | 1), 0x80}, 5);
            break;
        }
        int32_t lba;
        if (n == 0 || p[0] == 0 || p[0] == 0xAA) lba = int32_t(iso_cdda_sector_count(iso_handle));
        else lba = iso_cdda_track_start_lba(iso_handle, from_bcd(p[0]));
        uint8_t m, sec, f;
        msf_of(lba + 150, &m, &sec, &f);
        reply({s.stat_reg, m, sec}, 3);
        break;
    }
    case 0x15:
    case 0x16: {  // SeekL / SeekP
        if (!has_disc()) {
            reply({uint8_t(s.stat_reg | 0x05)}, 5);
            break;
        }
        stop_reading();
        stop_xa_and_cd_ring();
        stop_cdda();
        s.read_min = s.seek_min;
        s.read_sec = s.seek_sec;
        s.read_sect = s.seek_sect;
        s.stat_reg = uint8_t((s.stat_reg & 0x3F) | 0x40);
        ack();
        arm_pending(cmd, divided_delay(s.setloc_seek_far ? 1806336 : 2048));
        ++s.probe_seek[0];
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
        reply({uint8_t(s.stat_reg | 1)}, 5);
        break;
    }
    s.param_count = 0;
    record_command_history('C', cmd, p, n);
    cd_bisect_cmd_log("ISSUE", cmd, p, n);
    present_cdrom_irq();
}

void process_pending() {
    if (!s.pending.active || now() < s.pending.due || s.irq_flag != 0) return;
    const uint8_t cmd = s.pending.command;
    s.pending.active = 0;
    s.pending.companion = 0;
    s.response_count = s.response_read = 0;
    switch (cmd) {
    case 0x06:
    case 0x1B:
        if (s.reading) {
            const int delivered = read_sector_at_with_raw(s.read_min, s.read_sec, s.read_sect, nullptr);
            advance_read_position();
            if (delivered) {
                reply({s.stat_reg}, 1);
                s.ring_read = s.ring_write;
                if ((s.request_reg & 0x80) && s.fifo.position >= s.fifo.size) load_data_fifo(false);
                trace('I', 1, 0, 0);
                event_ring_record_aux(EVENT_DEQ, EVENT_SRC_CDROM_IRQ, 1);
            }
        }
        break;
    case 0x07:
        s.stat_reg |= 0x02;
        reply({s.stat_reg}, 2);
        ++s.probe_motor[1];
        break;
    case 0x08:
        s.stat_reg &= 0x1D;
        reply({s.stat_reg}, 2);
        ++s.probe_stop[1];
        break;
    case 0x09:
        s.stat_reg &= 0xDF;
        reply({s.stat_reg}, 2);
        ++s.probe_pause[1];
        break;
    case 0x0A:
    case 0x1E:
        reply({s.stat_reg}, 2);
        break;
    case 0x15:
    case 0x16:
        s.stat_reg = uint8_t((s.stat_reg & 0x9F) | 0x20);
        s.setloc_seek_far = 0;
        s.setloc_pending = 0;
        reply({s.stat_reg}, 2);
        ++s.probe_seek[1];
        break;
    case 0x1A:
        if (!has_disc()) reply({uint8_t(s.stat_reg | 0x08), 0x80}, 5);
        else reply({s.stat_reg, 0x00, 0x20, 0x00, id_bytes[0], id_bytes[1], id_bytes[2], id_bytes[3]}, 2);
        break;
    default:
        break;
    }
    cd_bisect_cmd_log("DONE", cmd, nullptr, 0);
}

}  // namespace cdrom
