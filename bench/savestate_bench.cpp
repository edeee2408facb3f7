// Machine states of a 2 MiB machine: a raw snapshot (rewind, self-check, the
// load backup), a raw load (with its own backup), a compressed slot save to a
// file, and the full digest set the self-check takes every window frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
#include "runtime/machine/power_on.h"
#include "runtime/state/savestate.h"
#include "runtime/state/state_digest.h"

namespace {

constexpr uint32_t k_bios = 0x5EED5EEDu;
constexpr uint32_t k_entry = 0x80010000u;

// Devices up, RAM half text-like and half noise so compression has work to do.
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
    uint32_t x = 0x12345678u;
    for (uint32_t i = 0; i < memory_get_ram_bytes(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        ram[i] = i & 0x100000 ? uint8_t(x) : uint8_t("kelvane state "[i % 14]);
    }
    gpu_vram_dirty_set_tracking(1);
}

void BM_RawSave(benchmark::State& state) {
    CPUState cpu;
    machine(&cpu);
    for (auto _ : state) {
        uint8_t* buf = nullptr;
        size_t len = 0;
        benchmark::DoNotOptimize(boot_state_save_buffer_raw(&cpu, k_bios, k_entry, &buf, &len));
        std::free(buf);
    }
}
BENCHMARK(BM_RawSave)->Unit(benchmark::kMillisecond);

void BM_RawLoad(benchmark::State& state) {
    CPUState cpu;
    machine(&cpu);
    uint8_t* buf = nullptr;
    size_t len = 0;
    boot_state_save_buffer_raw(&cpu, k_bios, k_entry, &buf, &len);
    // The load's timing line would dominate; it goes to /dev/null here.
    std::fflush(stderr);
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) benchmark::DoNotOptimize(boot_state_load_buffer(buf, len, k_bios, k_entry, &cpu));
    if (quiet) std::fflush(stderr);
    std::free(buf);
}
BENCHMARK(BM_RawLoad)->Unit(benchmark::kMillisecond);

void BM_SlotSave(benchmark::State& state) {
    CPUState cpu;
    machine(&cpu);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvane_bench_" + std::to_string(getpid()) + ".pst";
    for (auto _ : state) benchmark::DoNotOptimize(boot_state_save(&cpu, k_bios, k_entry, path.c_str()));
    std::remove(path.c_str());
}
BENCHMARK(BM_SlotSave)->Unit(benchmark::kMillisecond);

void BM_DigestSet(benchmark::State& state) {
    CPUState cpu;
    machine(&cpu);
    for (auto _ : state) {
        StateDigestSet set;
        state_digest_set(&cpu, &set);
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_DigestSet)->Unit(benchmark::kMillisecond);

}  // namespace
