// CPU timing section (load credits, delay slot, GTE and MUL/DIV readiness):
// refused leaves the CPU as it was; accepted writes back the same bytes.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/include/cpu_state.h"

static CPUState s_cpu;

static const Kelvane::FuzzSection k_section = {
    "cpu_timing",
    [] {
        psx_cycles_power_on_reset();
        s_cpu = {};
    },
    [] { return size_t(PSX_CPU_TIMING_STATE_BYTES); },
    [](uint8_t* out, size_t size) { return psx_cpu_timing_state_write(&s_cpu, out, size) == 1; },
    [](const uint8_t* in, size_t size) { return psx_cpu_timing_state_read(&s_cpu, in, size); }};

extern "C" int fuzz_cpu_timing(const uint8_t* data, size_t size) {
    return Kelvane::fuzz_section(k_section, data, size);
}
