// Software wide surfaces: the extra cost of drawing into a wide target beside
// VRAM, and converting a wide picture for display.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/gpu/sw/sw_renderer.h"

namespace {

struct Scene {
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512, 0);
    explicit Scene(bool wide, int scale = 1) {
        sw_power_on_reset();
        SW_BACKEND.init(vram.data());
        SW_BACKEND.set_scale(scale);
        SW_BACKEND.set_draw_area(0, 0, 319, 239);
        if (wide) {
            SW_BACKEND.wide_configure(426, 53);
            SW_BACKEND.wide_set_target(0);
        }
    }
    ~Scene() { sw_power_on_reset(); }
};

// A 200-pixel triangle fan and a few rectangles, about 60k pixels.
void draw(void) {
    for (int i = 0; i < 8; i++)
        SW_BACKEND.draw_gouraud_triangle(160, 120, 0x7FFF, -40 + 50 * i, 0, 0x001F, 10 + 50 * i, 239, 0x03E0);
    SW_BACKEND.draw_flat_rect(-30, 20, 100, 60, 0x1234);
    SW_BACKEND.draw_flat_rect(260, 150, 100, 60, 0x4321);
    SW_BACKEND.draw_line(-53, 10, 372, 230, 0x7FFF);
}

void BM_SwScene43(benchmark::State& st) {
    Scene s(false, (int)st.range(0));
    for (auto _ : st) draw();
}
BENCHMARK(BM_SwScene43)->Arg(1)->Arg(2);

void BM_SwSceneWide(benchmark::State& st) {
    Scene s(true, (int)st.range(0));
    for (auto _ : st) draw();
}
BENCHMARK(BM_SwSceneWide)->Arg(1)->Arg(2);

void BM_SwWideDisplay(benchmark::State& st) {
    Scene s(true, (int)st.range(0));
    const int sc = (int)st.range(0);
    std::vector<uint32_t> out((size_t)426 * sc * 240 * sc);
    for (auto _ : st) benchmark::DoNotOptimize(SW_BACKEND.render_wide_display(out.data(), 426 * sc * 4, 0, 0, 240));
    st.SetItemsProcessed(st.iterations() * (int64_t)out.size());
}
BENCHMARK(BM_SwWideDisplay)->Arg(1)->Arg(2);

}  // namespace
