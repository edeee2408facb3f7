// Software rasteriser fill rates at 1x: pixels (or bytes) per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/gpu/sw/sw_renderer.h"

namespace {

constexpr int k_n = 256;                                  // triangle legs
constexpr int64_t k_tri_pixels = (int64_t)k_n * (k_n + 1) / 2;  // rows k_n .. 1

struct Vram {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(1024 * 512);
    Vram() {
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint16_t)(i * 2654435761u >> 9) | 1;
        SW_BACKEND.init(pixels.data());
        SW_BACKEND.set_scale(1);
    }
};

void report_pixels(benchmark::State& st, int64_t per_iter) {
    st.SetItemsProcessed(st.iterations() * per_iter);
    st.counters["pixels/s"] = benchmark::Counter((double)(st.iterations() * per_iter), benchmark::Counter::kIsRate);
}

void BM_FlatTriangle(benchmark::State& st) {
    Vram v;
    for (auto _ : st) SW_BACKEND.draw_flat_triangle(0, 0, k_n, 0, 0, k_n, 0x1234);
    report_pixels(st, k_tri_pixels);
}
BENCHMARK(BM_FlatTriangle);

void BM_FlatTriangleBlended(benchmark::State& st) {
    Vram v;
    SW_BACKEND.set_semi_transparency(1, 0);
    for (auto _ : st) SW_BACKEND.draw_flat_triangle(0, 0, k_n, 0, 0, k_n, 0x1234);
    report_pixels(st, k_tri_pixels);
}
BENCHMARK(BM_FlatTriangleBlended);

void BM_GouraudTriangle(benchmark::State& st) {
    Vram v;
    for (auto _ : st) SW_BACKEND.draw_gouraud_triangle(0, 0, 0x001F, k_n, 0, 0x03E0, 0, k_n, 0x7C00);
    report_pixels(st, k_tri_pixels);
}
BENCHMARK(BM_GouraudTriangle);

// 4-bit CLUT texture at page (512, 0), CLUT at (0, 500), blending mode 0 with
// half the CLUT entries semi-transparent.
void setup_clut4(Vram& v) {
    for (int i = 0; i < 16; i++) v.pixels[500 * 1024 + i] = (uint16_t)((i * 0x0842 + 1) | ((i & 1) ? 0x8000 : 0));
    SW_BACKEND.set_semi_transparency(1, 0);
}
constexpr int k_page4 = 8;

void BM_TexturedTriangle4bitBlended(benchmark::State& st) {
    Vram v;
    setup_clut4(v);
    for (auto _ : st)
        SW_BACKEND.draw_textured_triangle(0, 0, 0, 0, k_n, 0, 255, 0, 0, k_n, 0, 255, 0, 500, k_page4);
    report_pixels(st, k_tri_pixels);
}
BENCHMARK(BM_TexturedTriangle4bitBlended);

void BM_ShadedTexturedTriangle4bitBlended(benchmark::State& st) {
    Vram v;
    setup_clut4(v);
    for (auto _ : st)
        SW_BACKEND.draw_shaded_textured_triangle(0, 0, 0, 0, 0x808080, k_n, 0, 255, 0, 0x40C0FF, 0, k_n, 0, 255,
                                                 0xFF8040, 0, 500, k_page4, 0);
    report_pixels(st, k_tri_pixels);
}
BENCHMARK(BM_ShadedTexturedTriangle4bitBlended);

void BM_Sprite4bit(benchmark::State& st) {
    Vram v;
    setup_clut4(v);
    SW_BACKEND.set_semi_transparency(0, 0);
    for (auto _ : st) SW_BACKEND.draw_textured_rect(0, 0, 256, 256, 0, 0, 0, 500, k_page4);
    report_pixels(st, 256 * 256);
}
BENCHMARK(BM_Sprite4bit);

void BM_FlatRect(benchmark::State& st) {
    Vram v;
    for (auto _ : st) SW_BACKEND.draw_flat_rect(0, 0, 256, 256, 0x1234);
    report_pixels(st, 256 * 256);
}
BENCHMARK(BM_FlatRect);

void BM_FullVramTransferIn(benchmark::State& st) {
    Vram v;
    std::vector<uint16_t> src(1024 * 512, 0x5555);
    for (auto _ : st) SW_BACKEND.vram_transfer_in(0, 0, 1024, 512, src.data());
    st.SetBytesProcessed(st.iterations() * 1024 * 512 * 2);
}
BENCHMARK(BM_FullVramTransferIn);

void BM_RectTransferIn(benchmark::State& st) {
    Vram v;
    std::vector<uint16_t> src(256 * 256, 0x5555);
    for (auto _ : st) SW_BACKEND.vram_transfer_in(100, 100, 256, 256, src.data());
    st.SetBytesProcessed(st.iterations() * 256 * 256 * 2);
}
BENCHMARK(BM_RectTransferIn);

void BM_RenderDisplay(benchmark::State& st) {
    Vram v;
    std::vector<uint32_t> out(640 * 480);
    for (auto _ : st) SW_BACKEND.render_display(out.data(), 640 * 4, 0, 0, 640, 480);
    report_pixels(st, 640 * 480);
}
BENCHMARK(BM_RenderDisplay);

}  // namespace
