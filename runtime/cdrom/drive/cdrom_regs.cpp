// The four guest ports, interrupt flags and their presentation, the lid.
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/diag/hooks.h"

namespace Kelvane {

// Defines the drive's shared state and turns guest port accesses into commands, parameters, data
// bytes and interrupt acknowledges. A command written while no interrupt flag is set runs at once;
// otherwise it waits in a one-entry queue until an acknowledge clears the flag. Interrupts go out
// in two steps: set_irq stores the flag with a due time, and present_cdrom_irq raises it once that
// time has come and the enable mask lets it through. Opening the lid stops all streams and sends
// its own interrupt through the same path.
CdromState g_cdrom;
CdromStats g_cdrom_stats;
CdromHost g_cdrom_host = {nullptr, {'S', 'C', 'E', 'E'}, nullptr, 0};

// An open lid hides the disc even though the image stays mounted.
bool cdrom_disc_present() { return g_cdrom_host.image != nullptr && !g_cdrom.lid.open; }

// Replaces the whole response, dropping bytes the guest has not read; anything past 16 is cut.
void cdrom_set_response(const uint8_t* bytes, int n) {
    if (n > 16) n = 16;
    std::memcpy(g_cdrom.response_fifo, bytes, size_t(n));
    g_cdrom.response_count = n;
    g_cdrom.response_read = 0;
}

// Overwrites whatever flag is set, so present_lid_open_irq_if_ready checks for 0 before calling
// it. Clearing the latch lets the new flag be raised even when its type equals the last one.
void set_irq(uint8_t type) {
    ++g_cdrom.irq_generation;
    g_cdrom.irq_flag = type;
    g_cdrom.intc_request_latched = 0;
    g_cdrom.irq_present_due = cdrom_now() + k_present_delay;
    trace_cdrom('I', type, 0, 0);
    event_ring_record_aux(EVENT_DEQ, EVENT_SRC_CDROM_IRQ, type);
}

// Can be called repeatedly: it does nothing before the due time, without a flag, or once the
// current flag has been raised.
void present_cdrom_irq() {
    if (g_cdrom.irq_present_due != 0 && cdrom_now() < g_cdrom.irq_present_due) return;
    if (g_cdrom.irq_flag == 0) return;
    // The flag is a number but is masked bit by bit: flag 5 with enable 2 gives 0 and is held,
    // with enable 1 it passes. A held flag stays unlatched, so a later call can raise it after the
    // mask changes.
    if ((g_cdrom.irq_flag & g_cdrom.irq_enable & 7) == 0) {
        trace_cdrom('f', g_cdrom.irq_flag, g_cdrom.irq_enable, 0);
        return;
    }
    if (g_cdrom.intc_request_latched) return;
    psx_irq_raise(2, g_cdrom.irq_flag);
    g_cdrom.intc_request_latched = 1;
    g_cdrom.intc_latched_generation = uint64_t(g_cdrom.irq_generation);
    event_ring_record(EVENT_ISTAT_RAISE, 2);
    trace_cdrom('F', g_cdrom.irq_flag, 0, 0);
    // The timing record belongs to one INT1, so it is marked and then forgotten.
    if (g_cdrom.irq_flag == 1 && g_cdrom_stats.exposed_timing_seq) {
        cd_timing_mark_exposed(g_cdrom_stats.exposed_timing_seq);
        g_cdrom_stats.exposed_timing_seq = 0;
    }
}

// Runs when the lid opens and again when an acknowledge clears the flag, so the INT5 waits behind
// an earlier interrupt instead of overwriting it.
void present_lid_open_irq_if_ready() {
    if (!g_cdrom.lid_irq_pending || g_cdrom.irq_flag != 0) return;
    g_cdrom.stat_reg = 0x11;
    const uint8_t r[2] = {0x11, 0x08};
    cdrom_set_response(r, 2);
    set_irq(5);
    g_cdrom.lid_irq_pending = 0;
}

// The lid stays open past its deadline while its INT5 is still waiting, so the guest gets the open
// event before the close. A deadline of 0 means no automatic close.
void cdrom_lid_close_test() {
    if (g_cdrom.lid_irq_pending || !g_cdrom.lid.open || g_cdrom.lid.close_due == 0 ||
        cdrom_now() < g_cdrom.lid.close_due)
        return;
    g_cdrom.lid.open = 0;
    g_cdrom.lid.close_due = 0;
    // Bit 4 stays set after closing. From the 0x11 set on opening, this gives 0x12 with a disc
    // mounted and 0x10 without.
    g_cdrom.stat_reg = uint8_t((g_cdrom.stat_reg & 0x0E) | 0x10 | (g_cdrom_host.image ? 0x02 : 0));
    trace_cdrom('w', 0, 0, 0);
}

void cdrom_open_lid() {
    g_cdrom.reading = 0;
    g_cdrom.read_cmd = 0;
    g_cdrom.read_delay = 0;
    g_cdrom.timing_next_due = 0;
    g_cdrom.pending_dataready = 0;
    g_cdrom.pending_present_due = 0;
    g_cdrom.cdda_playing = g_cdrom.cdda_track = g_cdrom.cdda_delay = g_cdrom.cdda_data_end_pending = 0;
    g_cdrom.stat_reg &= uint8_t(~0x80);
    cdrom_stop_xa_and_cd_ring();
    g_cdrom.stat_reg = 0x11;
    // Calling this with the lid already open starts the two seconds again.
    g_cdrom.lid.close_due = cdrom_now() + k_lid_open_cycles;
    g_cdrom.lid.open = 1;
    g_cdrom.lid.shell_opened = 1;
    g_cdrom.lid_irq_pending = 1;
    present_lid_open_irq_if_ready();
    trace_cdrom('O', int32_t(k_lid_open_cycles), 0, 0);
    // The host opens the shell outside any register access: its INT5 must not
    // wait for the guest's next catch-up.
    psx_devices_rescheduled();
}

void cdrom_run_queued_if_idle() {
    if (!g_cdrom.queued_cmd.valid || g_cdrom.irq_flag != 0) return;
    std::memcpy(g_cdrom.param_fifo, g_cdrom.queued_cmd.params, 16);
    g_cdrom.param_count = g_cdrom.queued_cmd.count;
    // Freed before the command runs, so the entry is available again by then; the command byte
    // itself is still intact.
    g_cdrom.queued_cmd.valid = 0;
    exec_command(g_cdrom.queued_cmd.command);
}

void cdrom_stop_xa_and_cd_ring() {
    g_cdrom.xa_stream_active = 0;
    // 255 is the same "no stream" value CdromState starts with.
    g_cdrom.xa_stream_file = g_cdrom.xa_stream_channel = g_cdrom.xa_stream_coding = 255;
    g_cdrom.xa_hist_l[0] = g_cdrom.xa_hist_l[1] = g_cdrom.xa_hist_r[0] = g_cdrom.xa_hist_r[1] = 0;
    spu_cd_audio_reset();
}

static bool fifo_has_data() { return g_cdrom.fifo.position < g_cdrom.fifo.size; }

// Counts polls that find the data FIFO empty while the ring still holds sectors.
static void note_starvation() {
    if (!fifo_has_data() && g_cdrom.ring_read != g_cdrom.ring_write) ++g_cdrom_stats.ring_starved;
}

}  // namespace Kelvane

using namespace Kelvane;

// g_cdrom_host is left alone, so the disc, the ID bytes and the audio sink survive. The status
// byte comes last because cdrom_disc_present reads lid.open, which the reset has just cleared.
extern "C" void cdrom_power_on_reset(void) {
    g_cdrom = {};
    g_cdrom_stats = {};
    cdrom_diag_reset();
    cdrom_disc_power_on_reset();
    g_disc_speed_divisor = 1;
    g_game_divisor = 1;
    g_instant_max_per_frame = 32;
    g_cdrom.stat_reg = cdrom_disc_present() ? 0x02 : 0x10;
}

// A null path keeps the image already mounted. The roster and its selected index are not updated
// here, and registered warm routes are dropped by the reset.
extern "C" void cdrom_init(const char* image_path) {
    // Bringing the drive up again keeps what the mixer and the front end set:
    // the volume matrices, the game's divisor and the fast-read rate.
    uint8_t pending_vol[4], decode_vol[4];
    std::memcpy(pending_vol, g_cdrom.cd_pending_vol, 4);
    std::memcpy(decode_vol, g_cdrom.cd_decode_vol, 4);
    const int32_t game_divisor = g_game_divisor;
    const int32_t rate = g_instant_max_per_frame;
    cdrom_power_on_reset();
    std::memcpy(g_cdrom.cd_pending_vol, pending_vol, 4);
    std::memcpy(g_cdrom.cd_decode_vol, decode_vol, 4);
    g_game_divisor = game_divisor;
    g_instant_max_per_frame = rate;
    spu_cd_audio_reset();
    if (image_path) {
        if (g_cdrom_host.image) iso_close(g_cdrom_host.image);
        g_cdrom_host.image = iso_open(image_path);
    }
    // Worked out again because the image may have changed since the reset set it.
    g_cdrom.stat_reg = cdrom_disc_present() ? 0x02 : 0x10;
    trace_cdrom('N', g_cdrom_host.image ? 1 : 0, 0, 0);
}

extern "C" void debug_force_cd_reinsert(void) { cdrom_open_lid(); }

extern "C" void cdrom_hold_lid_open(void) {
    cdrom_open_lid();
    g_cdrom.lid.close_due = 0;  // the close test never fires without a deadline
}

extern "C" void cdrom_set_unresponsive(int on) { g_cdrom_host.unresponsive = on ? 1 : 0; }

extern "C" int cdrom_has_disc(void) { return cdrom_disc_present() ? 1 : 0; }

extern "C" void cdrom_set_id_bytes(const uint8_t id[4]) {
    if (id) std::memcpy(g_cdrom_host.id_bytes, id, 4);
}

extern "C" uint32_t cdrom_read(uint32_t address) {
    uint8_t v = 0;
    switch (address & 3) {
    case 0:
        // With index 0, no parameters, no response and no data, the result is 0x18: parameter FIFO
        // empty and not full.
        v = g_cdrom.index_reg & 3;
        if (g_cdrom.param_count == 0) v |= 0x08;
        if (g_cdrom.param_count < 16) v |= 0x10;
        if (g_cdrom.response_read < g_cdrom.response_count) v |= 0x20;
        if (fifo_has_data() && (g_cdrom.request_reg & 0x80)) v |= 0x40;
        if (g_cdrom.queued_cmd.valid) v |= 0x80;
        if (g_cdrom.request_reg & 0x80) note_starvation();
        break;
    case 1:
        // Reads past the end of the response return 0.
        if (g_cdrom.response_read < g_cdrom.response_count) v = g_cdrom.response_fifo[g_cdrom.response_read++];
        break;
    case 2:
        // Without the request bit the port returns 0 and the position does not move.
        if ((g_cdrom.request_reg & 0x80) && fifo_has_data()) v = g_cdrom.fifo.data[g_cdrom.fifo.position++];
        else note_starvation();
        break;
    case 3:
        // Odd index values return the flag with the top three bits set, so flag 5 reads as 0xE5;
        // even ones return the enable mask.
        v = (g_cdrom.index_reg & 1) ? uint8_t(g_cdrom.irq_flag | 0xE0) : g_cdrom.irq_enable;
        break;
    }
    trace_cdrom('R', int32_t(address & 3), v, g_cdrom.index_reg);
    return v;
}

// The status and flag ports answer from state their reads leave alone: only
// the trace's records and, while data is requested, a status read's look
// for a starved ring tell one read from another.
extern "C" void cdrom_reads_repeated(uint32_t address, uint32_t reads) {
    if (!g_cdrom_diag_reader && ((address & 3) == 3 || !(g_cdrom.request_reg & 0x80))) return;
    for (uint32_t i = 0; i < reads; ++i) cdrom_read(address);
}

static void acknowledge(uint8_t value) {
    const uint8_t old = g_cdrom.irq_flag;
    // Bits written as 1 are cleared: writing 0x07 to flag 3 leaves 0, writing 0x01 leaves 2.
    g_cdrom.irq_flag = uint8_t(g_cdrom.irq_flag & (uint8_t(~value) | 0xE0));
    if ((old & 0x1F) && (g_cdrom.irq_flag & 0x1F) == 0) {
        g_cdrom.intc_request_latched = 0;
        // The lid interrupt goes ahead of queued work. If it sets the flag again,
        // cdrom_run_queued_if_idle below holds the queued command until the next acknowledge.
        present_lid_open_irq_if_ready();
    }
    if (value & 0x40) g_cdrom.param_count = 0;
    // A held INT1 with no due time yet gets one 500 cycles from now, and an existing one is not
    // pushed back.
    if (g_cdrom.pending_dataready && g_cdrom.pending_present_due == 0)
        g_cdrom.pending_present_due = cdrom_now() + k_min_delay;
    process_pending();
    cdrom_run_queued_if_idle();
}

extern "C" void cdrom_write_index(uint32_t value) {
    trace_cdrom('W', 0, uint8_t(value), g_cdrom.index_reg);
    g_cdrom.index_reg = value & 3;
}

extern "C" void cdrom_write(uint32_t address, uint32_t value_in) {
    const uint8_t v = uint8_t(value_in);
    const uint32_t port = address & 3;
    if (port == 0) return cdrom_write_index(v);
    trace_cdrom('W', int32_t(port), v, g_cdrom.index_reg);
    switch (port) {
    case 1:
        if (g_cdrom.index_reg == 0 && g_cdrom_host.unresponsive) {
            g_cdrom.param_count = 0;
            trace_cdrom('X', v, 0, 0);
        } else if (g_cdrom.index_reg == 0) {
            if (g_cdrom.irq_flag == 0) {
                exec_command(v);
            } else {
                g_cdrom.queued_cmd.command = v;
                std::memcpy(g_cdrom.queued_cmd.params, g_cdrom.param_fifo, 16);
                g_cdrom.queued_cmd.count = g_cdrom.param_count;
                g_cdrom.queued_cmd.valid = 1;
                g_cdrom.param_count = 0;
                trace_cdrom('Q', v, g_cdrom.queued_cmd.count, 0);
                record_command_history('Q', v, g_cdrom.queued_cmd.params, g_cdrom.queued_cmd.count);
                cd_bisect_cmd_log("QUEUE", v, g_cdrom.queued_cmd.params, g_cdrom.queued_cmd.count);
            }
        } else if (g_cdrom.index_reg == 3) {
            g_cdrom.cd_pending_vol[3] = v;
        }
        break;
    case 2:
        if (g_cdrom.index_reg == 0) {
            if (g_cdrom.param_count < 16) g_cdrom.param_fifo[g_cdrom.param_count++] = v;
        } else if (g_cdrom.index_reg == 1) {
            g_cdrom.irq_enable = v & 0x1F;
        } else if (g_cdrom.index_reg == 2) {
            g_cdrom.cd_pending_vol[0] = v;
        } else {
            g_cdrom.cd_pending_vol[2] = v;
        }
        break;
    case 3:
        if (g_cdrom.index_reg == 0) {
            g_cdrom.request_reg = v;
            if (v & 0x80) {
                load_data_fifo(true);
            } else {
                g_cdrom.fifo.size = 0;
                g_cdrom.fifo.position = 0;
            }
        } else if (g_cdrom.index_reg == 1) {
            acknowledge(v);
        } else if (g_cdrom.index_reg == 2) {
            g_cdrom.cd_pending_vol[1] = v;
        } else if (v & 0x20) {
            std::memcpy(g_cdrom.cd_decode_vol, g_cdrom.cd_pending_vol, 4);
        }
        break;
    }
}
