// Automatic-UI pre-pass: one walk of a full ordering table (8,192 nodes, 2,048
// candidates) with its quadratic finish, and the per-primitive item lookup.
#include <benchmark/benchmark.h>

#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_tags.h"

namespace {

constexpr uint32_t k_base = 0x80100000u;

uint32_t xy(int x, int y) { return ((uint32_t)y & 0xFFFF) << 16 | ((uint32_t)x & 0xFFFF); }

// 6,142 empty depth slots, then two ranks of 1,024 8x8 tiles each: 8,192 nodes.
// The tiles of the lower rank sit beside those of the HUD rank, so the rescue
// and grouping passes see every pair.
uint32_t build_table() {
    uint32_t a = k_base;
    auto node = [&a](uint32_t n, const uint32_t* words) {
        const uint32_t next = a + 4 + 4 * n;
        psx_write_word(a, n << 24 | (next & 0xFFFFFF));
        for (uint32_t i = 0; i < n; i++) psx_write_word(a + 4 + 4 * i, words[i]);
        a = next;
    };
    for (int i = 0; i < 6142; i++) node(0, nullptr);
    for (int rank = 0; rank < 2; rank++) {
        node(0, nullptr);
        for (int i = 0; i < 1024; i++) {
            const uint32_t w[2] = {0x70000000u | (uint32_t)(i * 97 + rank), xy((i % 36) * 9, (i / 36) * 8 + rank * 4)};
            node(2, w);
        }
    }
    // End the list at the last node.
    const uint32_t last = a - 12;
    psx_write_word(last, (psx_read_word(last) & 0xFF000000u) | 0xFFFFFFu);
    return k_base;
}

void setup() {
    gr_set_backend(0);
    gpu_init();
    gpu_ws_settings_reset_for_test();
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_auto_ui_squash(1);
    gpu_ws_set_gte_game_mode(1);  // no dense shortcut: group every pair
}

void BM_WsPrepassFullTable(benchmark::State& state) {
    setup();
    const uint32_t list = build_table();
    int kept = 0;
    for (auto _ : state) kept = gpu_ws_prepass_linked_list(list);
    state.counters["nodes"] = g_ws_prepass.node_count;
    state.counters["kept"] = kept;
    state.counters["cap"] = g_ws_prepass.reject[4];
}
BENCHMARK(BM_WsPrepassFullTable)->Unit(benchmark::kMicrosecond);

// The lookup every primitive of the list does: a miss scans all 2,048 records.
void BM_WsAutoUiItemMiss(benchmark::State& state) {
    setup();
    gpu_ws_prepass_linked_list(build_table());
    g_gp0.gp0_cmd_source_addr = 0x80000100u;
    g_gp0.gp0_words_needed = 2;
    for (auto _ : state) benchmark::DoNotOptimize(ws_auto_ui_item());
    state.counters["records"] = g_ws_prepass.count;
}
BENCHMARK(BM_WsAutoUiItemMiss);

}  // namespace
