// Armed traces and rewind: one parity record with six watched words, a store
// through the armed write hook, and one rewind capture (raw snapshot of a
// 2 MiB machine plus its 128 x 96 thumbnail) into a full history.
#include <benchmark/benchmark.h>

#include "debug/recorders/parity_trace.h"
#include "frontend/frontend_power_on.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/machine/power_on.h"
#include "runtime/state/rewind.h"
#include "runtime/state/savestate.h"

namespace {

// Times an armed parity record, a RAM store with the parity trace armed, and a rewind capture on a
// full history. The first two arm the trace through arm_parity and reset it when done; the third
// powers up a whole machine, fills the history and then times one more frame per pass. Trace,
// rewind and machine state are global, so each benchmark sets up what it needs before its loop.
uint32_t s_words[64];
// The mask folds any address into the 64 words: 0x801FEB78 reads word 30. The CPU argument is
// ignored.
uint32_t fake_read(CPUState*, uint32_t address) { return s_words[(address >> 2) & 63]; }

// Resets first so nothing recorded earlier remains, then configures the six watched addresses, and
// arms last.
void arm_parity(void) {
    parity_trace_power_on_reset();
    const uint32_t watch[] = {0x801FEB78, 0x8006D9AC, 0x800CD3F8, 0x800CD3FC, 0x800CD404, 0x800200F4};
    parity_trace_config(0, 0, 136, 0, watch, 6);
    parity_trace_arm(1);
}

void BM_ParityRecordArmed(benchmark::State& state) {
    arm_parity();
    uint32_t pc = 0x80010000;
    for (auto _ : state) {
        parity_trace_record(PARITY_DISPATCH, pc, 0x80010100, 0x801FFF00, pc, fake_read, nullptr);
        // Steps through 64 KiB and wraps: after 0x8001FFFC comes 0x80010000.
        pc = 0x80010000 | ((pc + 4) & 0xFFFC);
    }
    state.SetItemsProcessed(state.iterations());
    // Leaves the trace reset, so later benchmarks do not run with it armed.
    parity_trace_power_on_reset();
}
BENCHMARK(BM_ParityRecordArmed);

void BM_RamWriteWordParityArmed(benchmark::State& state) {
    arm_parity();
    uint32_t address = 0x80000000;
    uint32_t value = 0;
    for (auto _ : state) {
        psx_write_word(address, value++);
        // Walks the 2 MiB of RAM a word at a time and wraps from 0x801FFFFC to 0x80000000, so the
        // watched addresses are each hit once in 524,288 stores.
        address = 0x80000000 | ((address + 4) & 0x1FFFFC);
    }
    state.SetItemsProcessed(state.iterations());
    parity_trace_power_on_reset();
}
BENCHMARK(BM_RamWriteWordParityArmed);

// Brings the machine up in order: power-on reset, GPU backend before gpu_init, the devices, then
// the CPU record.
void machine(CPUState* cpu) {
    frontend_power_on_register();
    machine_power_on_reset();
    gr_set_backend(0);
    gpu_init();
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    sio_init();
    spu_init();
    cdrom_init(nullptr);
    psx_cpu_state_construct(cpu);
    uint8_t* ram = memory_get_ram_ptr();
    // Fills RAM with the top byte of a 32-bit product (byte 1 is 0x9E), so the snapshot does not
    // copy a blank memory.
    for (uint32_t i = 0; i < memory_get_ram_bytes(); ++i) ram[i] = uint8_t(i * 2654435761u >> 24);
    gpu_vram_dirty_set_tracking(1);
    cpu->pc = 0x80010000;
}

void BM_RewindCapture(benchmark::State& state) {
    CPUState cpu;
    machine(&cpu);
    env_reset_for_test();
    psx_rewind_reset_for_test();
    psx_rewind_set_enabled(1);
    // An interval of 1 makes every noted frame due for a capture.
    psx_rewind_set_interval(1);
    psx_rewind_configure(0x5EED5EEDu, 0x80010000u);
    // Fill the history first so every capture also evicts the oldest.
    for (uint32_t i = 0; i < psx_rewind_depth(); ++i) {
        // The frame is noted before the poll, the same pair the timed loop runs.
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, cpu.pc);
    }
    // Read before timing, so the filled counter shows what the warm-up alone left in the history.
    const uint32_t before = psx_rewind_snap_count();
    for (auto _ : state) {
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, cpu.pc);
    }
    state.counters["snaps"] = double(psx_rewind_snap_count());
    state.counters["filled"] = double(before);
    state.SetItemsProcessed(state.iterations());
    psx_rewind_shutdown();
    env_reset_for_test();
    psx_rewind_reset_for_test();
}
BENCHMARK(BM_RewindCapture)->Unit(benchmark::kMicrosecond);

}  // namespace
