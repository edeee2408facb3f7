// SIO0 registers, byte pacing and routing of each byte to the pad or a card.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/sio_internal.h"
#include "runtime/host/env.h"

namespace Kelvane {

// Models the serial port the console uses for pads and memory cards. A data write enters tx_write,
// which either handles a pad byte at once or starts a timed shift. sio_advance and sio_tick feed
// cycles to pace_walk, which finishes the shift, passes the byte to process_byte and later
// delivers the acknowledge and interrupt 7. The protocols answer through sio_reply, leaving the
// received byte and status bits in g_sio.port. Control writes can cancel any of this, and
// deselecting ends open exchanges. g_sio is plain data for the emulation side; another thread may
// read only the atomic copies.
SioState g_sio;
SioStats g_sio_stats;

// The freeze watchdog reads these from its own thread.
static std::atomic<uint64_t> s_tx_writes{0}, s_tx_gated{0}, s_advance_called{0}, s_advance_with_work{0};
static std::atomic<uint32_t> s_last_ctrl_on_tx{0};
// Copies, because g_sio itself is not atomic. Each value is whole, but a reader may see values
// from two different updates.
static std::atomic<uint32_t> s_mirror_stat{0}, s_mirror_ctrl{0}, s_mirror_legacy_pending{0},
    s_mirror_legacy_countdown{0}, s_mirror_card_active{0};

// A separate load and store is enough only while a single thread writes the counter; a second
// writer would lose counts.
static void bump(std::atomic<uint64_t>& c) { c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

[[gnu::always_inline]] static inline void publish_freeze_mirror() {
    s_mirror_stat.store(g_sio.port.stat, std::memory_order_relaxed);
    s_mirror_ctrl.store(g_sio.port.ctrl, std::memory_order_relaxed);
    s_mirror_legacy_pending.store(g_sio.port.legacy_pending, std::memory_order_relaxed);
    s_mirror_legacy_countdown.store(uint32_t(g_sio.port.legacy_countdown), std::memory_order_relaxed);
    const bool card_active = g_sio.card.state != 0 || g_sio.mc_slots[0].state != 0 || g_sio.mc_slots[1].state != 0;
    s_mirror_card_active.store(uint32_t(card_active), std::memory_order_relaxed);
}

void sio_reply(uint8_t rx, bool ack) {
    g_sio.port.rx_data = rx;
    g_sio.port.stat |= 0x07;
    // Bit 0x80 also serves as a message: shift_complete and tx_write test it right after
    // process_byte to decide whether an acknowledge must be scheduled.
    if (ack) g_sio.port.stat |= 0x80;
}

static const EnvFlag s_sync_rx_switch{"PSX_SIO_PAD_SYNC_RX", ENV_FIRST_1, 0};

static int sync_rx_env() { return s_sync_rx_switch.get(); }

static void note_access() {
    // Polls the debug server on every 1024th register access, so a guest loop that only spins on
    // these registers still lets it run.
    if ((++g_sio_stats.access_count & 1023) == 0) debug_server_poll();
}

// Drops the shift, the buffered byte and the pending acknowledge, so no interrupt follows from
// them. Bus owner and byte index are left for the caller to decide.
static void clear_pacing() {
    g_sio.port.timing_active = 0;
    g_sio.port.shift_active = 0;
    g_sio.port.shift_remaining = 0;
    g_sio.port.tx_buffered = 0;
    g_sio.port.ack_pending = 0;
    g_sio.port.ack_remaining = 0;
}

// One byte to whichever device the exchange belongs to.
static void process_byte(uint8_t b) {
    // Taken before routing, which may change both, so the trace shows the step from before to
    // after.
    const uint8_t card_before = uint8_t(g_sio.card.state);
    const uint8_t dev_before = uint8_t(g_sio.port.active_device);
    bool aborted = false;
    // Control bit 13 selects the slot.
    const uint32_t ctrl_slot = (g_sio.port.ctrl >> 13) & 1;
    switch (g_sio.port.active_device) {
    case SIO_DEV_CARD:
        if (sio_mc_in_exchange(g_sio.card)) {
            sio_mc_process_byte(b);
        } else if (b == 0x81 && ctrl_slot == g_sio.mc_slot) {
            sio_mc_note_probe();
            sio_mc_txn_open();
            sio_mc_process_byte(b);
        } else {
            g_sio.port.active_device = SIO_DEV_NONE;
            g_sio.port.selected_slot = ctrl_slot;
            if (b == 0x01) {
                g_sio.port.active_device = SIO_DEV_PAD;
                sio_pad_process_byte(b);
            } else {
                g_sio.port.rx_data = 0xFF;
                g_sio.port.stat |= 0x05;
            }
        }
        break;
    case SIO_DEV_PAD:
        // Counts pad traffic while a card exchange sits parked in either slot.
        if (sio_mc_in_exchange(g_sio.mc_slots[0]) || sio_mc_in_exchange(g_sio.mc_slots[1])) ++g_sio_stats.pad_bytes_in_card_data;
        sio_pad_process_byte(b);
        break;
    default: {
        g_sio.port.selected_slot = ctrl_slot;
        if (b == 0x81) {
            // g_sio.card is the working copy and mc_slots holds the parked state, so the slot's
            // state is loaded before it is examined.
            g_sio.card = g_sio.mc_slots[ctrl_slot];
            // A new card address in the middle of a parked exchange restarts it. The old one is
            // counted as aborted while its state is still known, then cleared.
            if (sio_mc_in_exchange(g_sio.card)) {
                sio_mc_count_abort(g_sio.card.state, g_sio.port.ctrl);
                sio_mc_txn_close(2);
                aborted = true;
                g_sio.card.state = 0;
            }
            g_sio.port.active_device = SIO_DEV_CARD;
            g_sio.mc_slot = ctrl_slot;
            sio_mc_note_probe();
            sio_mc_txn_open();
            sio_mc_process_byte(b);
        } else if (b == 0x01) {
            if (sio_mc_in_exchange(g_sio.card)) {
                // The card exchange is parked in its own slot before the pad takes the port. A
                // later byte that is not an address can pick it up again.
                g_sio.mc_slots[g_sio.mc_slot] = g_sio.card;
                g_sio.card.state = 0;
            }
            g_sio.port.active_device = SIO_DEV_PAD;
            sio_pad_process_byte(b);
        } else {
            g_sio.card = g_sio.mc_slots[ctrl_slot];
            // Neither address byte, so this can only continue a parked exchange, and only on the
            // slot that was addressed last.
            if (sio_mc_in_exchange(g_sio.card) && ctrl_slot == g_sio.mc_slot) {
                g_sio.port.active_device = SIO_DEV_CARD;
                sio_mc_txn_open();
                sio_mc_process_byte(b);
            } else {
                if (sio_mc_in_exchange(g_sio.card)) sio_mc_txn_close(4);
                g_sio.card.state = 0;
                g_sio.port.rx_data = 0xFF;
                g_sio.port.stat |= 0x05;
            }
        }
        break;
    }
    }
    // Must come before the increment so that the record carries this byte's own number.
    // shift_complete subtracts 1 to name the same byte.
    sio_trace_byte(b, g_sio.port.rx_data, card_before, dev_before, aborted);
    ++g_sio.byte_seq;
}

// Interrupt sources as the interrupt ring records them.
constexpr uint8_t k_irq_src_card = 1, k_irq_src_pad = 2;

static void raise_ack_irq(uint8_t detail, uint8_t source) {
    // Read before the raise, since the ring stores the value from both sides of it.
    const uint32_t before = i_stat;
    g_sio.port.stat |= 0x0200;
    psx_irq_raise(7, detail);
    event_ring_record_aux(EVENT_DEQ, EVENT_SRC_SIO, detail);
    sio_irq_ring_record(before, source);
    if (source == k_irq_src_card) sio_mc_handoff_record(5, 0);
}

static void start_shift(uint8_t b, uint32_t irq_latch) {
    g_sio.port.shift_active = 1;
    g_sio.port.shift_byte = b;
    // The duration is fixed; the baud register is stored and read back but does not change it.
    g_sio.port.shift_remaining = k_sio_shift_cycles;
    // Keeps the interrupt enable as it was when the byte was written, since the control register
    // may change before the shift ends.
    g_sio.port.shift_irq_latch = irq_latch;
    g_sio.port.timing_active = 1;
    sio_starvation(STARV_SIO_SHIFT_START, b);
}

static void shift_complete() {
    // Cleared first because a buffered byte may start the next shift further down.
    g_sio.port.shift_active = 0;
    // The device sees the byte only now, at the end of the shift, so its reply cannot be read
    // early.
    process_byte(g_sio.port.shift_byte);
    // Noted after routing, so an address byte is credited to the device it selected.
    g_sio.port.pend_source = uint8_t(g_sio.port.active_device == SIO_DEV_CARD  ? k_irq_src_card
                                     : g_sio.port.active_device == SIO_DEV_PAD ? k_irq_src_pad
                                                                               : 0);
    g_sio.port.pend_slot = uint8_t(g_sio.port.selected_slot);
    g_sio.port.pend_delay = uint8_t(k_sio_ack_cycles);
    g_sio.port.pend_card_state = uint8_t(g_sio.card.state);
    g_sio.port.pend_byte_seq = g_sio.byte_seq - 1;
    // Turns the device's immediate acknowledge into a delayed one. A byte written at cycle 0 is
    // done at 1088 and acknowledged at 1258, and the status bit stays clear in between.
    if (g_sio.port.stat & 0x80) {
        g_sio.port.stat &= uint16_t(~0x80);
        g_sio.port.ack_pending = 1;
        g_sio.port.ack_remaining = k_sio_ack_cycles;
        g_sio.port.ack_irq_latch = g_sio.port.shift_irq_latch;
    }
    if (g_sio.port.tx_buffered) {
        g_sio.port.tx_buffered = 0;
        ++g_sio_stats.buffers_promoted;
        if (g_sio.port.bus_owner == 1) ++g_sio_stats.promoted_card_owned;
        // The buffered byte follows without a gap and brings the interrupt enable saved when it
        // was written.
        start_shift(g_sio.port.tx_buffer, g_sio.port.buffer_irq_latch);
        ++g_sio.port.byte_index;
        g_sio.port.stat = uint16_t((g_sio.port.stat & ~0x01) | 0x06);
    } else {
        g_sio.port.stat |= 0x07;
    }
    sio_starvation(STARV_SIO_SHIFT_DONE, g_sio.port.rx_data);
}

static void ack_expire() {
    g_sio.port.ack_pending = 0;
    g_sio.port.stat |= 0x80;
    // The acknowledge bit is shown to two status reads and then dropped by sio_read.
    g_sio.port.ack_visible_reads = 2;
    sio_starvation(STARV_SIO_ACK, 0);
    // Enough that the interrupt was enabled either when the byte was written or now.
    if (g_sio.port.ack_irq_latch || (g_sio.port.ctrl & 0x1000))
        raise_ack_irq(0, g_sio.port.active_device == SIO_DEV_CARD  ? k_irq_src_card
                         : g_sio.port.active_device == SIO_DEV_PAD ? k_irq_src_pad
                                                                   : 0);
}

static void pace_walk(int64_t n) {
    // The usual catch-up between events: no countdown ends within n.
    const bool shift0 = g_sio.port.shift_active, ack0 = g_sio.port.ack_pending;
    if ((shift0 || ack0) && (!shift0 || g_sio.port.shift_remaining > n) && (!ack0 || g_sio.port.ack_remaining > n)) {
        if (shift0) g_sio.port.shift_remaining -= int32_t(n);
        if (ack0) g_sio.port.ack_remaining -= int32_t(n);
        return;
    }
    for (;;) {
        const bool shift = g_sio.port.shift_active;
        const bool ack = g_sio.port.ack_pending;
        if (!shift && !ack) break;
        int64_t ds = shift ? (g_sio.port.shift_remaining <= 0 ? 0 : g_sio.port.shift_remaining) : INT64_MAX;
        int64_t da = ack ? (g_sio.port.ack_remaining <= 0 ? 0 : g_sio.port.ack_remaining) : INT64_MAX;
        const int64_t d = ds < da ? ds : da;
        if (d > n) {
            if (shift) g_sio.port.shift_remaining -= int32_t(n);
            if (ack) g_sio.port.ack_remaining -= int32_t(n);
            break;
        }
        if (shift) g_sio.port.shift_remaining -= int32_t(d);
        if (ack) g_sio.port.ack_remaining -= int32_t(d);
        n -= d;
        if (shift && ds <= da) shift_complete();
        else ack_expire();
    }
    if (!g_sio.port.shift_active && !g_sio.port.ack_pending) g_sio.port.timing_active = 0;
}

static void tx_write(uint8_t b) {
    g_sio.port.tx_data = b;
    bump(s_tx_writes);
    s_last_ctrl_on_tx.store(g_sio.port.ctrl, std::memory_order_relaxed);
    sio_starvation(STARV_SIO_TX_WRITE, b);
    if (b == 0x81 && (g_sio.port.ctrl & 0x02)) sio_mc_handoff_arm();
    if (sio_mc_handoff_is_armed() && (b == 0x81 || b == 0x52 || b == 0x53 || b == 0x57)) sio_mc_handoff_record(4, b);
    // With transmission disabled the byte goes no further: it is counted as gated and no device
    // sees it.
    if (!(g_sio.port.ctrl & 0x01)) {
        bump(s_tx_gated);
        return;
    }
    // With this switch on, pad bytes skip the timed shift and the reply is readable straight after
    // the write. Card traffic always takes the paced route.
    if (sync_rx_env() && g_sio.port.active_device != SIO_DEV_CARD &&
        (b == 0x01 || g_sio.port.active_device == SIO_DEV_PAD || g_sio.port.bus_owner == 2)) {
        clear_pacing();
        g_sio.port.bus_owner = 2;
        const uint32_t stat_before = g_sio.port.stat;
        // Read before routing. On an address byte it is still none, so the audit call below falls
        // back to the device chosen by process_byte.
        const uint32_t device = g_sio.port.active_device;
        process_byte(b);
        const bool armed = (g_sio.port.stat & 0x80) && (g_sio.port.ctrl & 0x1000);
        if (armed) {
            g_sio.port.stat &= uint16_t(~0x85);
            g_sio.port.ack_pending = 1;
            // The reply is immediate but the interrupt is not: 1088 plus 170 gives 1258 cycles,
            // the same moment as on the paced route. The event record below holds that sum as a
            // literal, so the two must change together.
            g_sio.port.ack_remaining = k_sio_shift_cycles + k_sio_ack_cycles;
            g_sio.port.ack_irq_latch = 1;
            g_sio.port.timing_active = 1;
            event_ring_record_aux(EVENT_ENQ, EVENT_SRC_SIO, 1258);
        } else {
            g_sio.port.stat |= 0x05;
        }
        sio_card_arm_audit_record(device == SIO_DEV_NONE ? g_sio.port.active_device : device, armed, (g_sio.port.ctrl >> 12) & 1,
                                  stat_before, g_sio.port.stat);
        return;
    }
    // The first byte after a select settles the owner: 1 for a card, 2 for the pad, 3 for anything
    // else.
    if (g_sio.port.byte_index == 0) g_sio.port.bus_owner = b == 0x81 ? 1 : b == 0x01 ? 2 : 3;
    ++g_sio.port.byte_index;
    const uint32_t latch = (g_sio.port.ctrl >> 12) & 1;
    // One byte can shift and one can wait. A third is lost, and only the counter and the
    // starvation record show it.
    if (g_sio.port.shift_active && g_sio.port.tx_buffered) {
        ++g_sio_stats.writes_dropped;
        sio_starvation(STARV_SIO_TX_DROPPED, b);
        return;
    }
    if (g_sio.port.shift_active) {
        g_sio.port.tx_buffered = 1;
        g_sio.port.tx_buffer = b;
        // The waiting byte keeps its own interrupt enable, apart from that of the byte still
        // shifting.
        g_sio.port.buffer_irq_latch = latch;
        g_sio.port.stat &= uint16_t(~0x04);
        ++g_sio_stats.writes_buffered;
        sio_starvation(STARV_SIO_TX_BUFFERED, b);
        return;
    }
    start_shift(b, latch);
    g_sio.port.stat &= uint16_t(~0x05);
}

static void ctrl_write(uint16_t v) {
    const uint16_t old = g_sio.port.ctrl;
    g_sio.port.ctrl = v;
    sio_starvation(STARV_SIO_CTRL_WRITE, uint8_t(v));
    // Bit 0x10 acknowledges: it clears the interrupt flag and the acknowledge level, along with
    // the reads still owed to it.
    if (v & 0x10) {
        g_sio.port.stat &= uint16_t(~0x0280);
        g_sio.port.ack_visible_reads = 0;
    }
    if (v & 0x40) {
        // The exchange must be counted and closed before the resets below wipe the state it is
        // judged by.
        if (sio_mc_in_exchange(g_sio.card)) {
            sio_mc_count_abort(g_sio.card.state, v);
            sio_mc_txn_close(3);
        }
        g_sio.port.stat = 0x0005;
        // The control register ends up 0, so the value just written is not kept. The edge checks
        // below still use that value.
        g_sio.port.mode = g_sio.port.ctrl = g_sio.port.baud = 0;
        sio_pad_reset();
        sio_mc_reset_all();
        g_sio.port.active_device = SIO_DEV_NONE;
        g_sio.port.selected_slot = 0;
        g_sio.port.legacy_pending = 0;
        g_sio.port.legacy_countdown = 0;
        g_sio.port.ack_visible_reads = 0;
        clear_pacing();
        g_sio.port.bus_owner = 0;
        g_sio.port.byte_index = 0;
        sio_starvation(STARV_SIO_PORT_RESET, 0);
    }
    // Only the change from deselected to selected counts; writing the bit again during an exchange
    // keeps owner and index.
    if (!(old & 0x02) && (v & 0x02)) {
        g_sio.port.bus_owner = 0;
        g_sio.port.byte_index = 0;
        sio_starvation(STARV_SIO_SELECT, 0);
    }
    // Switching transmission off cancels work in flight. While the port stays selected, the owner
    // is kept so the exchange can go on.
    if ((old & 0x01) && !(v & 0x01) && (g_sio.port.shift_active || g_sio.port.tx_buffered || g_sio.port.ack_pending)) {
        clear_pacing();
        if (!(v & 0x02)) {
            g_sio.port.bus_owner = 0;
            g_sio.port.byte_index = 0;
        }
        g_sio.port.stat |= 0x05;
    }
    if ((old & 0x02) && !(v & 0x02)) {
        // Evaluated before the states are cleared below. Reason 6 means an exchange was still
        // open, in the working copy or either slot; 0 means none was.
        sio_mc_txn_close(sio_mc_in_exchange(g_sio.card) || sio_mc_in_exchange(g_sio.mc_slots[0]) || sio_mc_in_exchange(g_sio.mc_slots[1]) ? 6 : 0);
        // The working copy is about to be dropped, and the flag byte must outlive the exchange, so
        // it goes back to its slot first.
        if (g_sio.port.active_device == SIO_DEV_CARD) g_sio.mc_slots[g_sio.mc_slot].flag = g_sio.card.flag;
        g_sio.card.state = 0;
        g_sio.mc_slots[0].state = 0;
        g_sio.mc_slots[1].state = 0;
        g_sio.pad.state = 0;
        g_sio.port.active_device = SIO_DEV_NONE;
        // An acknowledge still waiting is cancelled too, so no interrupt arrives after the
        // deselect.
        clear_pacing();
        g_sio.port.stat |= 0x05;
        sio_starvation(STARV_SIO_DESELECT, 0);
    }
}

static void mirror_reset() {
    s_tx_writes.store(0, std::memory_order_relaxed);
    s_tx_gated.store(0, std::memory_order_relaxed);
    s_advance_called.store(0, std::memory_order_relaxed);
    s_advance_with_work.store(0, std::memory_order_relaxed);
    s_last_ctrl_on_tx.store(0, std::memory_order_relaxed);
    // Copies the current state, so the reset must have rebuilt g_sio before calling this.
    publish_freeze_mirror();
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" void sio_power_on_reset(void) {
    // This also sets the byte counter back to 0, so trace numbering starts again.
    g_sio = {};
    g_sio.port.rx_data = 0xFF;
    g_sio.port.stat = 0x0005;
    sio_pad_reset();
    sio_mc_reset_all();
    g_sio_stats = {};
    mirror_reset();
}

extern "C" void sio_init(void) { sio_power_on_reset(); }

static inline bool tick_idle() { return !(g_sio.port.legacy_pending && g_sio.port.legacy_countdown > 0); }

static inline bool reads_untimed() { return tick_idle() && g_sio.port.ack_visible_reads == 0; }

// sio_tick(0): the mirror and the legacy countdown.
static inline void tick_now() {
    publish_freeze_mirror();
    if (!tick_idle()) [[unlikely]] {
        if (--g_sio.port.legacy_countdown == 0) {
            g_sio.port.stat |= 0x0285;
            g_sio.port.legacy_pending = 0;
            g_sio.port.ack_visible_reads = 2;
            raise_ack_irq(1, g_sio.port.pend_source);
        }
    }
}

extern "C" void sio_tick(int cycles) {
    if (cycles > 0 && g_sio.port.timing_active) pace_walk(cycles);
    tick_now();
}

extern "C" int sio_tick_idle(void) { return tick_idle(); }

extern "C" int sio_reads_untimed(void) { return reads_untimed(); }

// The number of accesses that can be added before the next one would poll the debug server. At a
// count of 1000 the result is 23, and the 24th access polls.
extern "C" uint32_t sio_reads_room(void) { return 1023u - (g_sio_stats.access_count & 1023u); }

extern "C" uint32_t sio_repeat_room(void) { return reads_untimed() ? sio_reads_room() : 0u; }

// Adds reads in bulk without polling. The number must stay within sio_reads_room, or a poll is
// skipped.
extern "C" void sio_reads_counted(uint32_t reads) { g_sio_stats.access_count += reads; }

extern "C" void sio_tick_quantum(void) { sio_tick(64); }

// Unlike sio_tick this leaves the legacy countdown alone, and it returns early when nothing is
// being paced.
extern "C" void sio_advance(uint32_t cycles) {
    bump(s_advance_called);
    if (!g_sio.port.timing_active) return;
    bump(s_advance_with_work);
    pace_walk(int64_t(cycles));
    publish_freeze_mirror();
}

// The status (its acknowledge bit settled), mode, control and baud registers
// by offset; 0 for the rest but the receive data.
static inline uint32_t settled_register(uint32_t off) {
    switch (off) {
    case 0x4:
        return g_sio.port.stat;
    case 0x8:
        return g_sio.port.mode;
    case 0xA:
        return g_sio.port.ctrl;
    case 0xE:
        return g_sio.port.baud;
    default:
        return 0;
    }
}

static inline uint32_t read_port(uint32_t address) {
    note_access();
    tick_now();
    const uint32_t off = address & 0xF;
    if ((address & 0x1F) >= 0x10) return 0;  // the second port reads 0
    if (off == 0x0) {
        const uint8_t v = g_sio.port.rx_data;
        g_sio.port.stat &= uint16_t(~0x02);
        if (g_sio.port.active_device == SIO_DEV_CARD && g_sio.card.state >= 10 && g_sio.card.state <= 12)
            card_data_writes_arm(v, g_sio.card.state, g_sio.card.index, g_sio.mc_slot);
        sio_starvation(STARV_SIO_RX_READ, v);
        return v;
    }
    const uint32_t v = settled_register(off);
    if (off == 0x4 && g_sio.port.ack_visible_reads > 0 && --g_sio.port.ack_visible_reads == 0)
        g_sio.port.stat &= uint16_t(~0x80);
    return v;
}

static inline uint32_t sized(uint32_t v, uint32_t size) { return size == 4 ? v : size == 2 ? v & 0xFFFFu : v & 0xFFu; }

extern "C" uint32_t sio_read(uint32_t address) { return read_port(address); }

[[gnu::noinline]] static uint32_t read_quiet_timed(uint32_t address, uint32_t size) {
    if (tick_idle()) psx_devices_catch_up_one(PSX_LEAD_SIO);
    return sized(read_port(size == 1 ? address & 0x1F803FFCu : address), size);
}

// An untimed register's read moves nothing but the access count and the
// mirror (the countdowns it would step are idle).
extern "C" uint32_t sio_read_quiet(uint32_t address, uint32_t size) {
    if (address < 0x1F801044u || !reads_untimed()) return read_quiet_timed(address, size);
    note_access();
    publish_freeze_mirror();
    return sized(settled_register(address & (size == 1 ? 0xCu : 0xFu)), size);
}

extern "C" void sio_write(uint32_t address, uint32_t value) {
    note_access();
    debug_server_log_sio_write(address, value, 4);
    if ((address & 0x1F) >= 0x10) return;  // the second port ignores writes
    switch (address & 0xF) {
    case 0x0:
        tx_write(uint8_t(value));
        break;
    case 0x8:
        g_sio.port.mode = uint16_t(value);
        sio_starvation(STARV_SIO_MODE_WRITE, uint8_t(value));
        break;
    case 0xA:
        ctrl_write(uint16_t(value));
        break;
    case 0xE:
        g_sio.port.baud = uint16_t(value);
        sio_starvation(STARV_SIO_BAUD_WRITE, uint8_t(value));
        break;
    default:
        break;
    }
    // Steps the legacy countdown and refreshes the watchdog's copies after the write has taken
    // effect.
    sio_tick(0);
}

extern "C" uint32_t sio_cycles_to_irq(uint32_t i_mask) {
    // Interrupt 7 is masked, so nothing here could interrupt the CPU; all ones means no event.
    if (!(i_mask & 0x80)) return 0xFFFFFFFFu;
    int64_t best = INT64_MAX;
    if (g_sio.port.legacy_pending && g_sio.port.legacy_countdown > 0) best = g_sio.port.legacy_countdown;
    if (g_sio.port.timing_active) {
        if (g_sio.port.ack_pending && g_sio.port.ack_remaining > 0 && g_sio.port.ack_remaining < best) best = g_sio.port.ack_remaining;
        // A finished shift raises nothing itself but may start the acknowledge timer, so the
        // caller must stop there as well. With 500 cycles left on the shift and 170 on the
        // acknowledge, the result is 170.
        if (g_sio.port.shift_active && g_sio.port.shift_remaining > 0 && g_sio.port.shift_remaining < best) best = g_sio.port.shift_remaining;
    }
    return best == INT64_MAX ? 0xFFFFFFFFu : uint32_t(best);
}

// The peek functions return the fields without a tick, an access count or any flag change, so
// inspecting them does not disturb the guest.
extern "C" uint32_t sio_peek_stat(void) { return g_sio.port.stat; }
extern "C" uint32_t sio_peek_ctrl(void) { return g_sio.port.ctrl; }
extern "C" uint32_t sio_peek_rx_data(void) { return g_sio.port.rx_data; }
extern "C" uint32_t sio_peek_ack_visible_reads(void) { return g_sio.port.ack_visible_reads; }
extern "C" uint32_t sio_get_seq(void) { return g_sio.byte_seq; }
extern "C" uint64_t sio_get_advance_called(void) { return s_advance_called.load(std::memory_order_relaxed); }
extern "C" uint64_t sio_get_advance_with_work(void) { return s_advance_with_work.load(std::memory_order_relaxed); }
extern "C" uint64_t sio_get_tx_writes(void) { return s_tx_writes.load(std::memory_order_relaxed); }
extern "C" uint64_t sio_get_tx_gated(void) { return s_tx_gated.load(std::memory_order_relaxed); }
extern "C" uint32_t sio_get_last_ctrl_on_tx(void) { return s_last_ctrl_on_tx.load(std::memory_order_relaxed); }

extern "C" void sio_get_pace_state(SioPaceState* o) {
    if (!o) return;
    std::memset(o, 0, sizeof *o);
    o->mode = 1;
    o->quantum = 64;
    o->shift_active = g_sio.port.shift_active;
    o->shift_remaining = uint32_t(g_sio.port.shift_remaining);
    o->buffered = g_sio.port.tx_buffered;
    o->ack_pending = g_sio.port.ack_pending;
    o->ack_remaining = uint32_t(g_sio.port.ack_remaining);
    o->bus_owner = g_sio.port.bus_owner;
    o->byte_index = g_sio.port.byte_index;
    // The 64-bit counters are cut to their low 32 bits here.
    o->writes_buffered = uint32_t(g_sio_stats.writes_buffered);
    o->writes_dropped = uint32_t(g_sio_stats.writes_dropped);
    o->buffers_promoted = uint32_t(g_sio_stats.buffers_promoted);
    o->promoted_card_owned = uint32_t(g_sio_stats.promoted_card_owned);
    o->pad_bytes_in_card_data = uint32_t(g_sio_stats.pad_bytes_in_card_data);
}

// Reads only the atomic copies, so the watchdog thread can call it. The values date from the last
// tick, working advance or reset.
extern "C" void sio_get_freeze_diag(SioFreezeDiag* o) {
    if (!o) return;
    o->legacy_pending = s_mirror_legacy_pending.load(std::memory_order_relaxed);
    o->legacy_countdown = s_mirror_legacy_countdown.load(std::memory_order_relaxed);
    o->stat = s_mirror_stat.load(std::memory_order_relaxed);
    o->ctrl = s_mirror_ctrl.load(std::memory_order_relaxed);
    o->card_exchange_active = s_mirror_card_active.load(std::memory_order_relaxed);
}

extern "C" void sio_get_burst_stats(SioBurstStats* o) {
    if (o) std::memset(o, 0, sizeof *o);
}
