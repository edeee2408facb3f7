// DMA controller, linked-list walker and root counters: per-word and per-call costs.
#include <benchmark/benchmark.h>

#include "runtime/core/memory/memory.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/dma/gpu_ll.h"
#include "runtime/devices/timers/timers.h"

namespace {

// Drives the GPU list walker, the root counters and an MDEC input transfer without the real
// devices behind them. The walker fetches the list from guest RAM through ram_read and passes
// packet words to count_emit, which adds them to s_sink so the work has a result. For the MDEC,
// stub operations report ready and accept whatever they are offered.
uint64_t s_sink = 0;

uint32_t ram_read(void*, uint32_t a) { return psx_read_word(a); }
void count_emit(void*, uint32_t, uint32_t w) { s_sink += w; }
const gpu_ll_ops k_ops = {nullptr, ram_read, nullptr, nullptr, count_emit, nullptr};

// A 1,024-slot ordering table with a four-word packet in every eighth slot.
void build_table() {
    const uint32_t base = 0x10000, packets = 0x20000;
    // Every slot links to the one below it and slot 0 holds the end marker, so a walk has to start
    // at slot 1023.
    for (uint32_t i = 0; i < 1024; ++i) psx_write_word(base + 4 * i, i ? base + 4 * (i - 1) : 0x00FFFFFFu);
    for (uint32_t i = 0; i < 1024; i += 8) {
        const uint32_t p = packets + 32 * i;
        // The packet takes over the slot's link before the slot is pointed at the packet; the
        // other way round it would link to itself. Slot 8 then leads to 0x20100, whose header
        // 0x0401001C gives four words and a link to slot 7.
        psx_write_word(p, 0x04000000u | psx_read_word(base + 4 * i));
        for (uint32_t k = 1; k <= 4; ++k) psx_write_word(p + 4 * k, k);
        psx_write_word(base + 4 * i, p);
    }
}

void BM_GpuLinkedListWalk(benchmark::State& state) {
    build_table();
    uint64_t steps = 0;
    for (auto _ : state) {
        DmaGpuLinkedList w;
        dma_gpu_ll_start(&w, 0x10000 + 4 * 1023, GPU_LL_NODE_LIMIT);
        while (w.active) dma_gpu_ll_advance(&w, 64, &k_ops, nullptr);
        steps += w.steps;
    }
    benchmark::DoNotOptimize(s_sink);
    state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GpuLinkedListWalk);

void BM_TimersAdvance(benchmark::State& state) {
    timers_init();
    timers_write(TIMERS_BASE + 0x08, 2000);
    timers_write(TIMERS_BASE + 0x04, 0x58);
    timers_write(TIMERS_BASE + 0x14, 0x150);
    timers_write(TIMERS_BASE + 0x24, 0x270);
    for (auto _ : state) timers_advance(uint32_t(state.range(0)));
    // Drops interrupt requests the counters may have raised, so they do not stay pending for a
    // later benchmark.
    i_stat = 0;
}
BENCHMARK(BM_TimersAdvance)->Arg(16)->Arg(4096);

uint32_t s_mdec_taken = 0;
int mdec_ready() { return 1; }
uint32_t mdec_take(const uint32_t* w, uint32_t n) {
    // Reads w[0] without checking n, so it needs at least one word. The rest are not touched,
    // which keeps the stub's own cost flat.
    s_mdec_taken += w[0] + n;
    return n;
}

// MDEC input moved in bulk from host RAM within its cycle budget.
void BM_MdecInBulk(benchmark::State& state) {
    DmaDeviceOps ops{};
    ops.mdec_dma_write_ready = mdec_ready;
    ops.mdec_dma_write_words = mdec_take;
    dma_set_device_ops(&ops);
    dma_init();
    dma_write(0x1F8010F0, 0x08888888u);
    uint64_t words = 0;
    for (auto _ : state) {
        dma_write(0x1F801080, 0x40000);
        dma_write(0x1F801084, 0x00400100u);  // 64 blocks of 256 words
        // Written last because this sets the start bit, 0x01000000, which the loop below polls
        // until the transfer ends.
        dma_write(0x1F801088, 0x01000201u);
        while (dma_read(0x1F801088) & 0x01000000u) dma_advance(1024);
        words += 0x4000;
    }
    dma_set_device_ops(nullptr);
    benchmark::DoNotOptimize(s_mdec_taken);
    state.counters["words/s"] = benchmark::Counter(double(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MdecInBulk);

}  // namespace
