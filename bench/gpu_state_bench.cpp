// GPU state section write plus read (save states, rewind), and a render-pass
// checkpoint save plus restore.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"

// Times two round trips of GPU state: a snapshot through a caller's buffer, and a checkpoint held
// by the GPU core itself. Both start from setup and save before restoring, so each iteration puts
// back the state it has just taken.
static void setup() {
    gr_set_backend(0);
    gpu_init();
    // The last three words open a 16 x 16 upload without sending its 128 data words, so the saved
    // state includes a transfer in progress.
    for (uint32_t w : {0xE3000000u, 0xE4000000u | 319u | (239u << 10), 0xE5000000u, 0xA0000000u, 0u, 0x00100010u})
        gpu_write_gp0(w);
}

static void BM_GpuSectionWriteRead(benchmark::State& state) {
    setup();
    std::vector<uint8_t> buf(gpu_snapshot_bytes());
    for (auto _ : state) {
        gpu_snapshot_write(buf.data());
        benchmark::DoNotOptimize(gpu_snapshot_read(buf.data(), uint32_t(buf.size())));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GpuSectionWriteRead);

static void BM_GpuPassCheckpointSaveRestore(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gpu_pass_checkpoint_save();
        benchmark::DoNotOptimize(gpu_pass_checkpoint_restore());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GpuPassCheckpointSaveRestore);
