// State shared by the interpreter's sources (emulation thread only).
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/include/cpu_state.h"

// Load-delay slot.
extern uint32_t s_ld_pend_armed;
extern uint32_t s_ld_pend_age;
extern uint32_t s_ld_pend_rt;
extern uint32_t s_ld_pend_val;
// Active span, physical [lo, hi); both 0 = none.
extern uint32_t s_span_lo;
extern uint32_t s_span_hi;
// Set while interp_exec_bus runs: calls are plain transfers, never nested host calls.
extern int s_interp_bus_mode;

inline void interp_ld_flush(uint32_t* gpr) {
    if (s_ld_pend_armed) {
        s_ld_pend_armed = 0;
        s_ld_pend_age = 0;
        if (s_ld_pend_rt != 0 && s_ld_pend_rt < 32) gpr[s_ld_pend_rt] = s_ld_pend_val;
        gpr[0] = 0;
    }
}

inline bool interp_in_span(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFF;
    return p >= s_span_lo && p < s_span_hi;
}

// Instruction fetch: main RAM directly (masked); anything else through the bus,
// so a fetch never reads outside guest memory.
// The RAM array never moves once allocated.
inline uint8_t* interp_ram(void) {
    static uint8_t* ram = memory_get_ram_ptr();
    return ram;
}

inline uint32_t interp_fetch(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFF;
    if (p < 0x800000) {
        uint32_t w;
        std::memcpy(&w, interp_ram() + (p & g_psx_ram_mask & ~3u), 4);
        return w;
    }
    return psx_read_word(address & ~3u);
}

// Backdrop site verdict for pc: kind 0 none, 1 add, 2 subtract; magnitude out.
int interp_backdrop_site_kind(uint32_t pc, int16_t* magnitude);
void interp_unsupported(uint32_t pc, uint32_t word, const char* reason);
// Bytes of host stack in use on the calling thread.
uintptr_t interp_host_stack_used(void);
// Counts an overlay dispatch candidate against the debug server's freeze trigger.
void interp_freeze_trigger_note(uint32_t phys);
