// SIO byte trace and IRQ ring (allocated on first use), arm audit, and the
// starvation and debug-server hooks.
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/sio_internal.h"

namespace Kelvane {

// Records what the port did, for a reader outside the emulation path. Each byte handled by
// process_byte goes into one ring and each interrupt raised by raise_ack_irq into another, both
// indexed by a running counter modulo the capacity. The getters hand out the raw buffer, the next
// slot to be written and the counter, so a reader works backwards from that slot. The audit part
// keeps totals per device instead of a history. Every value is copied from g_sio or g_sio_stats at
// the moment of the call.
static constexpr uint32_t k_ring_cap = 1u << 20;
static SioTraceRecord* s_trace = nullptr;
static SioIrqRecord* s_irq = nullptr;

template <class T>
static T* ring(T*& p) {
    // A failed allocation leaves the pointer null, so the caller skips its record and the next
    // call tries again.
    if (!p) p = static_cast<T*>(std::calloc(k_ring_cap, sizeof(T)));
    return p;
}

static uint8_t guest_7514() {
    uint8_t* ram = memory_get_ram_ptr();
    return ram ? ram[0x7514] : 0;
}

void sio_trace_byte(uint8_t sent, uint8_t replied, uint8_t card_before, uint8_t dev_before, bool aborted) {
    SioTraceRecord* r = ring(s_trace);
    if (!r) return;
    // The counter is only read here; process_byte raises it after this call. The capacity is a
    // power of two, so slots stay in sequence when the 32-bit counter wraps. Byte 1048577 lands in
    // slot 1.
    SioTraceRecord& t = r[g_sio.byte_seq % k_ring_cap];
    t.seq = g_sio.byte_seq;
    t.sent = sent;
    t.replied = replied;
    t.card_state_before = card_before;
    t.card_state_after = uint8_t(g_sio.card.state);
    t.device_before = dev_before;
    t.device_after = uint8_t(g_sio.port.active_device);
    t.ctrl = g_sio.port.ctrl;
    t.func = g_debug_current_func_addr;
    t.aborted = aborted;
    // Clamped to fit one byte: 300 is stored as 255 and -5 as 0.
    t.legacy_countdown = uint8_t(g_sio.port.legacy_countdown > 255 ? 255 : g_sio.port.legacy_countdown < 0 ? 0 : g_sio.port.legacy_countdown);
    t.in_exception = uint8_t(psx_get_in_exception() ? 1 : 0);
    t.guest_7514 = guest_7514();
    t.sr = memory_get_sr();
    t.slot1_state = uint8_t(g_sio.mc_slots[0].state);
    t.slot2_state = uint8_t(g_sio.mc_slots[1].state);
}

void sio_irq_ring_record(uint32_t i_stat_before, uint8_t source) {
    SioIrqRecord* r = ring(s_irq);
    if (!r) return;
    SioIrqRecord& q = r[g_sio_stats.irq_seq % k_ring_cap];
    q.seq = g_sio_stats.irq_seq++;
    q.byte_seq = g_sio.port.pend_byte_seq;
    q.i_stat_before = i_stat_before;
    // The caller sampled i_stat before raising the interrupt, so the pair shows what the raise
    // changed.
    q.i_stat_after = i_stat;
    q.card_state = g_sio.card.state;
    q.device = g_sio.port.active_device;
    q.ctrl = g_sio.port.ctrl;
    q.func = g_debug_current_func_addr;
    q.guest_7514 = guest_7514();
    q.source = source;
    q.slot = g_sio.port.pend_slot;
    q.delay = g_sio.port.pend_delay;
}

void sio_starvation(uint8_t kind, uint8_t value) { starvation_ring_record(kind, value, 0, nullptr); }

}  // namespace Kelvane

using namespace Kelvane;

extern "C" uint32_t sio_get_trace(const SioTraceRecord** out, uint32_t* index) {
    if (out) *out = s_trace;
    if (index) *index = g_sio.byte_seq % k_ring_cap;
    return g_sio.byte_seq;
}
extern "C" uint32_t sio_get_irq_ring(const SioIrqRecord** out, uint32_t* index) {
    if (out) *out = s_irq;
    if (index) *index = g_sio_stats.irq_seq % k_ring_cap;
    return g_sio_stats.irq_seq;
}
extern "C" void sio_card_arm_audit_record(uint32_t device, uint32_t armed, uint32_t irq_enabled, uint32_t stat_before,
                                          uint32_t stat_after) {
    // Slot 0 is the pad, 1 the card, 2 anything else. sio_get_card_arm_audit must use the same
    // mapping.
    SioCardArmAudit& a = g_sio_stats.audit[device == SIO_DEV_PAD ? 0 : device == SIO_DEV_CARD ? 1 : 2];
    ++a.bytes;
    if (armed) ++a.acks_armed;
    else ++a.no_ack;
    if (armed && !irq_enabled) ++a.ack_without_irq;
    a.last_ctrl = g_sio.port.ctrl;
    a.stat_before = stat_before;
    a.stat_after = stat_after;
    a.countdown = uint32_t(g_sio.port.ack_remaining);
    g_sio_stats.audit_countdown_after = uint32_t(g_sio.port.ack_remaining);
}
extern "C" void sio_get_card_arm_audit(uint32_t device, SioCardArmAudit* out) {
    if (out) *out = g_sio_stats.audit[device == SIO_DEV_PAD ? 0 : device == SIO_DEV_CARD ? 1 : 2];
}
extern "C" uint32_t sio_get_card_arm_countdown_after(void) { return g_sio_stats.audit_countdown_after; }
extern "C" int32_t sio_timing_active(void) { return int32_t(g_sio.port.timing_active); }
