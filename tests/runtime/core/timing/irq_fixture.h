// Shared set-up for the interrupt, exception and trap tests: one CPU record on
// the real bus, a fresh controller, and a probe standing in for the guest handler.
#pragma once
#include "runtime/core/cpu/cpu_record.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"

namespace irq_test {

struct HandlerCall {
    uint32_t pc, sr, cause, epc, k0, depth;
    int in_exc;
};

struct Probe {
    int calls = 0;
    HandlerCall first{};
    HandlerCall last{};
    void (*action)(CPUState*) = nullptr;
};
inline Probe g_probe;

inline void probe_dispatch(CPUState* cpu, uint32_t pc) {
    HandlerCall c{pc, cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE], cpu->cop0[PSX_COP0_EPC], cpu->gpr[26],
                  exception_nest_depth, psx_get_in_exception()};
    if (g_probe.calls == 0) g_probe.first = c;
    g_probe.last = c;
    g_probe.calls++;
    if (g_probe.action) g_probe.action(cpu);
}

// What a handler ending in RFE does: pop SR, mark, return to EPC.
inline void guest_rfe(CPUState* cpu) {
    uint32_t sr = cpu->cop0[PSX_COP0_SR];
    cpu->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu);
    psx_rfe_mark_escape();
    cpu->pc = cpu->cop0[PSX_COP0_EPC];
    psx_rfe_escape_check(cpu);
}

inline void put_word(uint32_t address, uint32_t value) { psx_write_word(address, value); }
inline uint32_t get_word(uint32_t address) { return psx_read_word(address); }

class IrqTest : public ::testing::Test {
protected:
    CPUState cpu{};

    void SetUp() override {
        for (const char* v : {"PSX_SAME_THREAD_RESTORE", "PSX_DEFER_SWITCH", "PSX_EXC_CLEAR_RESUME_LATCH",
                              "PSX_SPU_SAMPLE_EVENTS", "PSX_FAIL_FAST_UNKNOWN_DISPATCH"})
            unsetenv(v);
        env_reset_for_test();
        psx_cycles_set_device_ops(nullptr);
        traps_power_on_reset();
        memory_power_on_reset();
        psx_cycles_power_on_reset();
        video_timing_power_on_reset();
        psx_cpu_state_construct(&cpu);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        interrupts_init();
        g_probe = Probe{};
        psx_irq_set_handler_dispatch(probe_dispatch);
        psx_set_midframe_audio_pump(nullptr);
        g_psx_dispatch_depth = 0;
        g_mixed_depth = 0;
        // Handler vector: LUI k0,0x8000 / ADDIU k0,k0,0x1234 -> 0x80001234.
        put_word(0x80000080, 0x3C1A8000);
        put_word(0x80000084, 0x275A1234);
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        psx_irq_set_handler_dispatch(nullptr);
        psx_set_midframe_audio_pump(nullptr);
        psx_cycles_set_device_ops(nullptr);
        traps_set_crash_path(nullptr);
    }

    // Guest thread tables: process block at 0x1000, two blocks A and B.
    static constexpr uint32_t kTcbA = 0x2000, kTcbB = 0x20C0;
    void make_threads() {
        put_word(0x108, 0x1000);
        put_word(0x1000, kTcbA);
        put_word(0x110, 0x2000);
        put_word(0x114, 192 * 4);
        put_word(kTcbA, 0x4000);
        put_word(kTcbB, 0x4000);
    }
    uint32_t current_tcb() { return get_word(get_word(0x108)); }
};

}  // namespace irq_test
