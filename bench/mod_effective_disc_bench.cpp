// The mod runtime's per-dispatch hook, and sector reads through the disc image
// interface with no mod installed and with 1,000 guarded disc writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "mods/session/mod_plugin_devices.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/cdrom/image/iso_iface.h"

using namespace Kelvane;

// Arg 0: no mod session; 1: a plan waiting for its entry function.
static void BM_ModOnDispatch(benchmark::State& state) {
    // The mod state is global, so it is reset before and after to keep one benchmark's plan out of
    // the next.
    mod_runtime_reset_for_test();
    RuntimeMods& s = mod_runtime_state();
    if (state.range(0)) {
        s.initialized = true;
        s.plan.ok = true;
        // The loop counts up from 0x80020000, so it does not begin at the entry this plan waits
        // for.
        s.plan_entry = 0x00010000;
    }
    uint32_t pc = 0x80020000;
    for (auto _ : state) {
        mod_runtime_on_dispatch(pc);
        pc += 4;
        benchmark::ClobberMemory();
    }
    mod_runtime_reset_for_test();
}
BENCHMARK(BM_ModOnDispatch)->Arg(0)->Arg(1);

// Arg: disc writes installed (one per sector, all guards matching).
static void BM_ModSectorRead(benchmark::State& state) {
    const uint32_t sectors = 1024;
    char name[] = "/tmp/kelvane_bench_mod_XXXXXX.bin";
    // The 4 is the length of ".bin", which mkstemps leaves alone while it overwrites the six X
    // characters; name must therefore be a writable array.
    const int fd = mkstemps(name, 4);
    if (fd < 0) {
        state.SkipWithError("cannot create image");
        return;
    }
    std::vector<uint8_t> raw(2352, 0x5A);
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(raw.data(), sync, 12);
    // Mode 2, with the data bit set in both submode copies and the form 2 bit clear. User data is
    // thus the 2048 bytes from offset 24, still filled with 0x5A.
    raw[15] = 2;
    raw[18] = raw[22] = 0x08;
    for (uint32_t i = 0; i < sectors; ++i)
        if (write(fd, raw.data(), raw.size()) != ssize_t(raw.size())) state.SkipWithError("short write");
    close(fd);
    mod_runtime_reset_for_test();
    RuntimeMods& s = mod_runtime_state();
    s.initialized = true;
    s.plan.ok = true;
    for (int64_t i = 0; i < state.range(0); ++i) {
        ModResolution::Write w;
        w.target = ModPatchTarget::disc_user;
        // One write per sector, at byte 100 of its user data: i = 3 gives 3 * 2048 + 100 = 6244.
        // The expected bytes match the 0x5A fill, so the guard holds.
        w.address = uint64_t(i) * 2048 + 100;
        w.expected = {0x5A, 0x5A, 0x5A, 0x5A};
        w.replacement = {1, 2, 3, 4};
        s.plan.writes.push_back(w);
    }
    // Has to follow the loop above, since the index is built from the plan's writes.
    build_disc_index();
    mod_runtime_enable_disc_patches();
    IsoHandle* h = iso_open(name);
    if (!h) {
        state.SkipWithError("open failed");
        unlink(name);
        return;
    }
    uint8_t buffer[2352];
    uint32_t lba = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(iso_read_raw_sector(h, lba, buffer, sizeof buffer));
        // Cycles through sectors 0 to 999, exactly those patched with Arg 1000, so each read in
        // that case meets a write.
        lba = (lba + 1) % 1000;
    }
    if (s.disc_overlay_disabled) state.SkipWithError("a guard failed");
    // The buffer still holds the last sector read. User data starts at 24, so byte 124 must be 1,
    // the first replacement byte.
    if (state.range(0) && buffer[24 + 100] != 1) state.SkipWithError("the sectors were not patched");
    iso_close(h);
    unlink(name);
    mod_runtime_reset_for_test();
}
BENCHMARK(BM_ModSectorRead)->Arg(0)->Arg(1000);
