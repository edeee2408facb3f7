// One native dispatch decision: a validated hit, a hit after a write elsewhere
// in the function's page (the CRC path), a remembered miss, and an inactive
// loader (the one flag test the interpreter's call sites make).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/cdrom/hash.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/include/cpu_state.h"
#include "runtime/overlay/native_dispatch.h"
#include "runtime/overlay/shard_cache.h"
#include "runtime/overlay/shard_loader.h"

#ifndef KELVANE_SHARD_DIR
#define KELVANE_SHARD_DIR ""  // built without the tests: the figures are skipped
#endif

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kOverlay = 0x80100000u;
constexpr uint32_t kLength = 0x40;

// A shard cache holding the fixture shard for a 64-byte overlay at kOverlay,
// started and loaded by a first dispatch. Answers false when it cannot be set up.
bool start_loader(CPUState* cpu) {
    static std::string root;
    overlay_loader_reset_for_test();
    uint8_t* ram = memory_get_ram_ptr();
    const uint32_t words[2] = {0x03E00008u, 0x24820001u};  // jr ra; addiu v0, a0, 1
    std::memset(ram + 0x100000, 0, kLength);
    std::memcpy(ram + 0x100000, words, sizeof words);
    if (root.empty()) {
        char templ[] = "/tmp/kl-bench-XXXXXX";
        if (!mkdtemp(templ)) return false;
        root = fs::canonical(templ).string();
        const fs::path dir = fs::path(root) / "SLES-12345/gcc/linux-x64/cg18_1bf58ed4_gc00c0ffee_f0";
        fs::create_directories(dir);
        fs::copy_file(std::string(KELVANE_SHARD_DIR) + "/shard_good.so", dir / "00100000_00000000.dll",
                      fs::copy_options::overwrite_existing);
        Kelvane::ShardManifest m;
        ShardManifestEntry e{};
        e.entry = kOverlay;
        e.valid = 1;
        e.range_count = 1;
        e.range_start[0] = kOverlay;
        e.range_length[0] = kLength;
        e.crc = crc32_compute(ram + 0x100000, kLength);
        m.provenance = 1;
        m.entries = {e};
        std::ofstream(dir / "00100000_00000000.ranges", std::ios::binary) << Kelvane::shard_manifest_write(m);
    }
    overlay_loader_init(root.c_str(), "SLES-12345", 0x00C0FFEEu);
    cpu->gpr[31] = 0x80010000u;
    return overlay_loader_dispatch(cpu, kOverlay) == 1;
}

void run_hits(benchmark::State& state, bool write_first) {
    CPUState cpu{};
    if (!start_loader(&cpu)) {
        state.SkipWithError("no shard cache");
        return;
    }
    for (auto _ : state) {
        // Another word of the same page: the page generation moves, the function's bytes do not.
        if (write_first) overlay_watch_note_write(0x100800, 4);
        cpu.pc = 0;
        benchmark::DoNotOptimize(overlay_loader_dispatch(&cpu, kOverlay));
    }
    if (overlay_dispatch_stats()->disp_native < uint64_t(state.iterations())) state.SkipWithError("not native");
    overlay_loader_reset_for_test();
}

void BM_OverlayDispatchValidatedHit(benchmark::State& state) { run_hits(state, false); }
BENCHMARK(BM_OverlayDispatchValidatedHit);

void BM_OverlayDispatchHitAfterPageWrite(benchmark::State& state) { run_hits(state, true); }
BENCHMARK(BM_OverlayDispatchHitAfterPageWrite);

void BM_OverlayDispatchCachedMiss(benchmark::State& state) {
    CPUState cpu{};
    if (!start_loader(&cpu)) {
        state.SkipWithError("no shard cache");
        return;
    }
    overlay_loader_dispatch(&cpu, 0x80180000u);
    for (auto _ : state) benchmark::DoNotOptimize(overlay_loader_dispatch(&cpu, 0x80180000u));
    overlay_loader_reset_for_test();
}
BENCHMARK(BM_OverlayDispatchCachedMiss);

void BM_OverlayDispatchInactiveLoader(benchmark::State& state) {
    overlay_loader_reset_for_test();
    CPUState cpu{};
    uint32_t address = kOverlay;
    for (auto _ : state) {
        benchmark::DoNotOptimize(address);
        benchmark::DoNotOptimize(g_overlay_loader_live && overlay_loader_dispatch(&cpu, address));
    }
}
BENCHMARK(BM_OverlayDispatchInactiveLoader);

}  // namespace
