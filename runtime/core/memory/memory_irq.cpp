// Interrupt status acknowledge, interrupt mask writes and their trace.
#include <cstring>

#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/include/psx_contract.h"

// Applies guest writes to the interrupt status and mask registers. Both writers take a value
// already shifted into its lane and a lane mask, so one body serves every store width. Each
// updates its register before it refreshes the cause bit, so the refresh sees the new value; a
// mask write also goes into the ring and on to the serial card code.
uint64_t g_vblank_ack_count = 0;

// Every I_MASK write, in a ring, and the counts of bit 7 (SIO) turning on and off.
struct ImaskTrace {
    PsxImaskTraceRecord ring[PSX_IMASK_TRACE_SIZE];
    int next;
    int total;
    uint32_t bit7_set_count;
    uint32_t bit7_clear_count;
};
static ImaskTrace s_imask_trace = {};

void memory_imask_trace_reset(void) { std::memset(&s_imask_trace, 0, sizeof s_imask_trace); }

// Writing 0 to a bit acknowledges it; bits outside the written lane stay.
void memory_ack_istat(uint32_t lane_value, uint32_t lane_mask) {
    uint32_t old = i_stat;
    // Bits 11 and up are forced to stay as they were. With old 0x005 and a full-width write of
    // 0x004, acked is 0x004: bit 0 drops and the vblank count goes up by one.
    uint32_t acked = old & (lane_value | ~0x7FFu);
    uint32_t now = (old & ~lane_mask) | (acked & lane_mask);
    if ((old & 1u) && !(now & 1u)) ++g_vblank_ack_count;
    i_stat = now;
    psx_irq_refresh_cause_ip2();
}

extern "C" void interrupt_write_mask_masked(uint32_t value, uint32_t lane_mask, uint32_t width_bits) {
    uint32_t old = i_mask;
    // Takes the lane's bits from value and the others from old: old 0x10D, value 0x80 and lane
    // 0xFF give 0x180.
    uint32_t now = (old ^ (lane_mask & (value ^ old))) & 0x7FFu;
    i_mask = now;
    bool bit7_on = (lane_mask & 0x80u) && (value & 0x80u) && !(old & 0x80u);
    bool bit7_off = (old & 0x80u) && !(now & 0x80u);

    PsxImaskTraceRecord& r = s_imask_trace.ring[s_imask_trace.next];
    r.old_mask = old;
    r.new_mask = now;
    r.func_addr = g_debug_current_func_addr;
    r.store_pc = g_debug_last_store_pc;
    r.width = uint8_t(width_bits);
    r.bit7_set = bit7_on ? 1 : 0;
    r.bit7_cleared = bit7_off ? 1 : 0;
    r.in_exception = psx_get_in_exception() ? 1 : 0;
    // Once the ring has filled, next is also the oldest record.
    s_imask_trace.next = (s_imask_trace.next + 1) % int(PSX_IMASK_TRACE_SIZE);
    ++s_imask_trace.total;
    if (bit7_on) ++s_imask_trace.bit7_set_count;
    if (bit7_off) ++s_imask_trace.bit7_clear_count;

    sio_card_handoff_on_imask(old, now);
    psx_irq_refresh_cause_ip2();
}

extern "C" const PsxImaskTraceRecord* memory_get_imask_trace(int* next_index, int* total) {
    // Either pointer may be null; the ring returned is the live one, not a copy.
    if (next_index) *next_index = s_imask_trace.next;
    if (total) *total = s_imask_trace.total;
    return s_imask_trace.ring;
}

extern "C" uint32_t memory_get_imask(void) { return i_mask; }

extern "C" uint32_t memory_get_imask_bit7_set_count(void) { return s_imask_trace.bit7_set_count; }
extern "C" uint32_t memory_get_imask_bit7_clear_count(void) { return s_imask_trace.bit7_clear_count; }
