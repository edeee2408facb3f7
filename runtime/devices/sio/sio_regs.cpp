// SIO0 registers, byte pacing and routing of each byte to the pad or a card.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/sio_internal.h"

namespace sio {

Port port;
uint32_t byte_seq = 0;

// The freeze watchdog reads these from its own thread.
static std::atomic<uint64_t> s_tx_writes{0}, s_tx_gated{0}, s_advance_called{0}, s_advance_with_work{0};
static std::atomic<uint32_t> s_last_ctrl_on_tx{0};
static std::atomic<uint32_t> s_mirror_stat{0}, s_mirror_ctrl{0}, s_mirror_legacy_pending{0},
    s_mirror_legacy_countdown{0}, s_mirror_card_active{0};
static uint64_t s_writes_buffered = 0, s_writes_dropped = 0;
static uint64_t s_buffers_promoted = 0, s_promoted_card_owned = 0, s_pad_bytes_in_card_data = 0;

static void bump(std::atomic<uint64_t>& c) { c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

static void publish_freeze_mirror() {
    s_mirror_stat.store(port.stat, std::memory_order_relaxed);
    s_mirror_ctrl.store(port.ctrl, std::memory_order_relaxed);
    s_mirror_legacy_pending.store(port.legacy_pending, std::memory_order_relaxed);
    s_mirror_legacy_countdown.store(uint32_t(port.legacy_countdown), std::memory_order_relaxed);
    s_mirror_card_active.store(uint32_t(sio_card_protocol_active()), std::memory_order_relaxed);
}
static uint32_t s_access_count = 0;

void reply(uint8_t rx, bool ack) {
    port.rx_data = rx;
    port.stat |= 0x07;
    if (ack) port.stat |= 0x80;
}

static int sync_rx_env() {
    static int cached = -1;
    if (cached < 0) {
        const char* v = std::getenv("PSX_SIO_PAD_SYNC_RX");
        cached = (v && v[0] == '1') ? 1 : 0;
    }
    return cached;
}

static void note_access() {
    if ((++s_access_count & 1023) == 0) debug_server_poll();
}

static void clear_pacing() {
    port.timing_active = 0;
    port.shift_active = 0;
    port.shift_remaining = 0;
    port.tx_buffered = 0;
    port.ack_pending = 0;
    port.ack_remaining = 0;
}

// One byte to whichever device the exchange belongs to.
static void process_byte(uint8_t b) {
    const uint8_t card_before = uint8_t(card.state);
    const uint8_t dev_before = uint8_t(port.active_device);
    bool aborted = false;
    const uint32_t ctrl_slot = (port.ctrl >> 13) & 1;
    switch (port.active_device) {
    case DEV_CARD:
        if (mc_in_exchange(card)) {
            mc_process_byte(b);
        } else if (b == 0x81 && ctrl_slot == mc_slot) {
            mc_note_probe();
            mc_txn_open();
            mc_process_byte(b);
        } else {
            port.active_device = DEV_NONE;
            port.selected_slot = ctrl_slot;
            if (b == 0x01) {
                port.active_device = DEV_PAD;
                pad_process_byte(b);
            } else {
                port.rx_data = 0xFF;
                port.stat |= 0x05;
            }
        }
        break;
    case DEV_PAD:
        if (mc_in_exchange(mc_slots[0]) || mc_in_exchange(mc_slots[1])) ++s_pad_bytes_in_card_data;
        pad_process_byte(b);
        break;
    default: {
        port.selected_slot = ctrl_slot;
        if (b == 0x81) {
            card = mc_slots[ctrl_slot];
            if (mc_in_exchange(card)) {
                mc_count_abort(card.state, port.ctrl);
                mc_txn_close(2);
                aborted = true;
                card.state = 0;
            }
            port.active_device = DEV_CARD;
            mc_slot = ctrl_slot;
            mc_note_probe();
            mc_txn_open();
            mc_process_byte(b);
        } else if (b == 0x01) {
            if (mc_in_exchange(card)) {
                mc_slots[mc_slot] = card;
                card.state = 0;
            }
            port.active_device = DEV_PAD;
            pad_process_byte(b);
        } else {
            card = mc_slots[ctrl_slot];
            if (mc_in_exchange(card) && ctrl_slot == mc_slot) {
                port.active_device = DEV_CARD;
                mc_txn_open();
                mc_process_byte(b);
            } else {
                if (mc_in_exchange(card)) mc_txn_close(4);
                card.state = 0;
                port.rx_data = 0xFF;
                port.stat |= 0x05;
            }
        }
        break;
    }
    }
    trace_byte(b, port.rx_data, card_before, dev_before, aborted);
    ++byte_seq;
}

static void raise_ack_irq(uint8_t detail, uint8_t source) {
    const uint32_t before = i_stat;
    port.stat |= 0x0200;
    psx_irq_raise(7, detail);
    event_ring_record_aux(EVENT_DEQ, EVENT_SRC_SIO, detail);
    irq_ring_record(before, source);
    if (source == DEV_CARD) mc_handoff_record(5, 0);
}

static void start_shift(uint8_t b, uint32_t irq_latch) {
    port.shift_active = 1;
    port.shift_byte = b;
    port.shift_remaining = k_shift_cycles;
    port.shift_irq_latch = irq_latch;
    port.timing_active = 1;
    starvation(7, b);
}

static void shift_complete() {
    port.shift_active = 0;
    process_byte(port.shift_byte);
    port.pend_source = uint8_t(port.active_device == DEV_CARD ? 1 : port.active_device == DEV_PAD ? 2 : 0);
    port.pend_slot = uint8_t(port.selected_slot);
    port.pend_delay = uint8_t(k_ack_cycles);
    port.pend_card_state = uint8_t(card.state);
    port.pend_byte_seq = byte_seq - 1;
    if (port.stat & 0x80) {
        port.stat &= uint16_t(~0x80);
        port.ack_pending = 1;
        port.ack_remaining = k_ack_cycles;
        port.ack_irq_latch = port.shift_irq_latch;
    }
    if (port.tx_buffered) {
        port.tx_buffered = 0;
        ++s_buffers_promoted;
        if (port.bus_owner == 1) ++s_promoted_card_owned;
        start_shift(port.tx_buffer, port.buffer_irq_latch);
        ++port.byte_index;
        port.stat = uint16_t((port.stat & ~0x01) | 0x06);
    } else {
        port.stat |= 0x07;
    }
    starvation(10, port.rx_data);
}

static void ack_expire() {
    port.ack_pending = 0;
    port.stat |= 0x80;
    port.ack_visible_reads = 2;
    starvation(11, 0);
    if (port.ack_irq_latch || (port.ctrl & 0x1000))
        raise_ack_irq(0, port.active_device == DEV_CARD ? 1 : port.active_device == DEV_PAD ? 2 : 0);
}

static void pace_walk(int64_t n) {
    for (;;) {
        const bool shift = port.shift_active;
        const bool ack = port.ack_pending;
        if (!shift && !ack) break;
        int64_t ds = shift ? (port.shift_remaining <= 0 ? 0 : port.shift_remaining) : INT64_MAX;
        int64_t da = ack ? (port.ack_remaining <= 0 ? 0 : port.ack_remaining) : INT64_MAX;
        const int64_t d = ds < da ? ds : da;
        if (d > n) {
            if (shift) port.shift_remaining -= int32_t(n);
            if (ack) port.ack_remaining -= int32_t(n);
            break;
        }
        if (shift) port.shift_remaining -= int32_t(d);
        if (ack) port.ack_remaining -= int32_t(d);
        n -= d;
        if (shift && ds <= da) shift_complete();
        else ack_expire();
    }
    if (!port.shift_active && !port.ack_pending) port.timing_active = 0;
}

static void tx_write(uint8_t b) {
    port.tx_data = b;
    bump(s_tx_writes);
    s_last_ctrl_on_tx.store(port.ctrl, std::memory_order_relaxed);
    starvation(1, b);
    if (b == 0x81 && (port.ctrl & 0x02)) mc_handoff_arm();
    if (mc_handoff_is_armed() && (b == 0x81 || b == 0x52 || b == 0x53 || b == 0x57)) mc_handoff_record(4, b);
    if (!(port.ctrl & 0x01)) {
        bump(s_tx_gated);
        return;
    }
    if (sync_rx_env() && port.active_device != DEV_CARD &&
        (b == 0x01 || port.active_device == DEV_PAD || port.bus_owner == 2)) {
        clear_pacing();
        port.bus_owner = 2;
        const uint32_t stat_before = port.stat;
        const uint32_t device = port.active_device;
        process_byte(b);
        const bool armed = (port.stat & 0x80) && (port.ctrl & 0x1000);
        if (armed) {
            port.stat &= uint16_t(~0x85);
            port.ack_pending = 1;
            port.ack_remaining = k_shift_cycles + k_ack_cycles;
            port.ack_irq_latch = 1;
            port.timing_active = 1;
            event_ring_record_aux(EVENT_ENQ, EVENT_SRC_SIO, 1258);
        } else {
            port.stat |= 0x05;
        }
        sio_card_arm_audit_record(device == DEV_NONE ? port.active_device : device, armed, (port.ctrl >> 12) & 1,
                                  stat_before, port.stat);
        return;
    }
    if (port.byte_index == 0) port.bus_owner = b == 0x81 ? 1 : b == 0x01 ? 2 : 3;
    ++port.byte_index;
    const uint32_t latch = (port.ctrl >> 12) & 1;
    if (port.shift_active && port.tx_buffered) {
        ++s_writes_dropped;
        starvation(9, b);
        return;
    }
    if (port.shift_active) {
        port.tx_buffered = 1;
        port.tx_buffer = b;
        port.buffer_irq_latch = latch;
        port.stat &= uint16_t(~0x04);
        ++s_writes_buffered;
        starvation(8, b);
        return;
    }
    start_shift(b, latch);
    port.stat &= uint16_t(~0x05);
}

static void ctrl_write(uint16_t v) {
    const uint16_t old = port.ctrl;
    port.ctrl = v;
    starvation(4, uint8_t(v));
    if (v & 0x10) {
        port.stat &= uint16_t(~0x0280);
        port.ack_visible_reads = 0;
    }
    if (v & 0x40) {
        if (mc_in_exchange(card)) {
            mc_count_abort(card.state, v);
            mc_txn_close(3);
        }
        port.stat = 0x0005;
        port.mode = port.ctrl = port.baud = 0;
        pad_reset();
        mc_reset_all();
        port.active_device = DEV_NONE;
        port.selected_slot = 0;
        port.legacy_pending = 0;
        port.legacy_countdown = 0;
        port.ack_visible_reads = 0;
        clear_pacing();
        port.bus_owner = 0;
        port.byte_index = 0;
        starvation(14, 0);
    }
    if (!(old & 0x02) && (v & 0x02)) {
        port.bus_owner = 0;
        port.byte_index = 0;
        starvation(12, 0);
    }
    if ((old & 0x01) && !(v & 0x01) && (port.shift_active || port.tx_buffered || port.ack_pending)) {
        clear_pacing();
        if (!(v & 0x02)) {
            port.bus_owner = 0;
            port.byte_index = 0;
        }
        port.stat |= 0x05;
    }
    if ((old & 0x02) && !(v & 0x02)) {
        mc_txn_close(mc_in_exchange(card) || mc_in_exchange(mc_slots[0]) || mc_in_exchange(mc_slots[1]) ? 6 : 0);
        if (port.active_device == DEV_CARD) mc_slots[mc_slot].flag = card.flag;
        card.state = 0;
        mc_slots[0].state = 0;
        mc_slots[1].state = 0;
        pad.state = 0;
        port.active_device = DEV_NONE;
        clear_pacing();
        port.stat |= 0x05;
        starvation(13, 0);
    }
}

void diag_counters_reset() {
    s_tx_writes.store(0, std::memory_order_relaxed);
    s_tx_gated.store(0, std::memory_order_relaxed);
    s_advance_called.store(0, std::memory_order_relaxed);
    s_advance_with_work.store(0, std::memory_order_relaxed);
    s_last_ctrl_on_tx.store(0, std::memory_order_relaxed);
    s_writes_buffered = s_writes_dropped = 0;
    s_buffers_promoted = s_promoted_card_owned = s_pad_bytes_in_card_data = 0;
    publish_freeze_mirror();
}

}  // namespace sio

using namespace sio;

extern "C" void sio_init(void) {
    std::memset(&port, 0, sizeof port);
    port.rx_data = 0xFF;
    port.stat = 0x0005;
    pad_reset();
    mc_reset_all();
    diag_reset();
    diag_counters_reset();
}

extern "C" void sio_tick(int cycles) {
    if (cycles > 0 && port.timing_active) pace_walk(cycles);
    publish_freeze_mirror();
    if (port.legacy_pending && port.legacy_countdown > 0) {
        if (--port.legacy_countdown == 0) {
            port.stat |= 0x0285;
            port.legacy_pending = 0;
            port.ack_visible_reads = 2;
            raise_ack_irq(1, port.pend_source);
        }
    }
}

extern "C" void sio_tick_quantum(void) { sio_tick(64); }

extern "C" void sio_advance(uint32_t cycles) {
    bump(s_advance_called);
    if (!port.timing_active) return;
    bump(s_advance_with_work);
    pace_walk(int64_t(cycles));
    publish_freeze_mirror();
}

extern "C" uint32_t sio_read(uint32_t address) {
    note_access();
    sio_tick(0);
    const uint32_t off = address & 0xF;
    if ((address & 0x1F) >= 0x10) return 0;  // the second port reads 0
    switch (off) {
    case 0x0: {
        const uint8_t v = port.rx_data;
        port.stat &= uint16_t(~0x02);
        if (port.active_device == DEV_CARD && card.state >= 10 && card.state <= 12)
            card_data_writes_arm(v, card.state, card.index, mc_slot);
        starvation(2, v);
        return v;
    }
    case 0x4: {
        const uint32_t v = port.stat;
        if (port.ack_visible_reads > 0 && --port.ack_visible_reads == 0) port.stat &= uint16_t(~0x80);
        return v;
    }
    case 0x8:
        return port.mode;
    case 0xA:
        return port.ctrl;
    case 0xE:
        return port.baud;
    default:
        return 0;
    }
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
        port.mode = uint16_t(value);
        starvation(5, uint8_t(value));
        break;
    case 0xA:
        ctrl_write(uint16_t(value));
        break;
    case 0xE:
        port.baud = uint16_t(value);
        starvation(6, uint8_t(value));
        break;
    default:
        break;
    }
    sio_tick(0);
}

extern "C" uint32_t sio_cycles_to_irq(uint32_t i_mask) {
    if (!(i_mask & 0x80)) return 0xFFFFFFFFu;
    int64_t best = INT64_MAX;
    if (port.legacy_pending && port.legacy_countdown > 0) best = port.legacy_countdown;
    if (port.timing_active) {
        if (port.ack_pending && port.ack_remaining > 0 && port.ack_remaining < best) best = port.ack_remaining;
        if (port.shift_active && port.shift_remaining > 0 && port.shift_remaining < best) best = port.shift_remaining;
    }
    return best == INT64_MAX ? 0xFFFFFFFFu : uint32_t(best);
}

extern "C" uint32_t sio_peek_stat(void) { return port.stat; }
extern "C" uint32_t sio_peek_ctrl(void) { return port.ctrl; }
extern "C" uint32_t sio_peek_rx_data(void) { return port.rx_data; }
extern "C" uint32_t sio_peek_ack_visible_reads(void) { return port.ack_visible_reads; }
extern "C" uint32_t sio_get_seq(void) { return byte_seq; }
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
    o->shift_active = port.shift_active;
    o->shift_remaining = uint32_t(port.shift_remaining);
    o->buffered = port.tx_buffered;
    o->ack_pending = port.ack_pending;
    o->ack_remaining = uint32_t(port.ack_remaining);
    o->bus_owner = port.bus_owner;
    o->byte_index = port.byte_index;
    o->writes_buffered = uint32_t(s_writes_buffered);
    o->writes_dropped = uint32_t(s_writes_dropped);
    o->buffers_promoted = uint32_t(s_buffers_promoted);
    o->promoted_card_owned = uint32_t(s_promoted_card_owned);
    o->pad_bytes_in_card_data = uint32_t(s_pad_bytes_in_card_data);
}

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
