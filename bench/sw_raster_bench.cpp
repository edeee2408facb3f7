// Software rasteriser fill rates: pixels (or bytes) per second. At scale s the
// count includes the high-resolution surface, so a pixel is an output pixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/gpu/sw/sw_renderer.h"

namespace {

// Times the software renderer's triangles, rectangles, VRAM uploads and display conversion, one
// kind of call per benchmark. Each benchmark builds a Vram, which hands its pixels to the global
// SW_BACKEND, sets blending and palettes where it needs them, then repeats the same calls in the
// timed loop. Backend state is shared, so it has to be set after the Vram is built and before the
// loop. The pixel counts are worked out from the geometry, not measured, so they must change along
// with the coordinates.
constexpr int k_n = 256;                                        // triangle legs
// Rows of 256, 255, ... 1 pixels give 256 * 257 / 2 = 32,896.
constexpr int64_t k_tri_pixels = (int64_t)k_n * (k_n + 1) / 2;  // rows k_n .. 1

// Owns the 1,024 x 512 VRAM and passes the backend a raw pointer to it, so the vector must not be
// resized while the benchmark draws.
struct Vram {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(1024 * 512);
    explicit Vram(int scale = 1) {
        // Bits 9 to 24 of the product give a varied pattern, the same in every run: pixel 1
        // becomes 7100 | 1 = 7101. Setting bit 0 keeps every pixel off 0, which as a 15-bit texel
        // would be transparent and skipped.
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint16_t)(i * 2654435761u >> 9) | 1;
        SW_BACKEND.init(pixels.data());
        SW_BACKEND.set_scale(scale);
    }
    // The scale lives in the shared backend, so a 4x run would otherwise hand it on to the next
    // benchmark.
    ~Vram() { SW_BACKEND.set_scale(1); }
};

// Output pixels of one primitive covering n VRAM pixels at this scale.
int64_t output_pixels(int64_t n, int scale) { return scale > 1 ? n * (1 + (int64_t)scale * scale) : n; }

// Call it after the timed loop, when the iteration count is final; kIsRate divides the total by
// the elapsed time.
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
    // Blending on, mode 0. The triangle is the one BM_FlatTriangle draws, so the gap between the
    // two is the cost of blending.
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

// Texture pages at x 512 (page 8); 4-bit CLUT at (0, 500), 8-bit CLUT at
// (0, 501). Odd CLUT entries are semi-transparent.
constexpr int k_page_x = 8;
// Both rows lie below everything the benchmarks draw (rows 0 to 256 at most), and the page starts
// right of it, so no draw overwrites its own texture or palette.
constexpr int k_clut4_y = 500, k_clut8_y = 501;

// Writes both palettes with no entry equal to 0, which would be transparent: the + 1 does it for
// 4-bit, the final | 1 for 8-bit. 4-bit entry 3 is 3 * 0x0842 + 1 = 0x18C7, and being odd gets bit
// 15: 0x98C7.
void setup_cluts(Vram& v) {
    for (int i = 0; i < 16; i++)
        v.pixels[k_clut4_y * 1024 + i] = (uint16_t)((i * 0x0842 + 1) | ((i & 1) ? 0x8000 : 0));
    for (int i = 0; i < 256; i++)
        v.pixels[k_clut8_y * 1024 + i] = (uint16_t)(((i * 0x1234 + 7) & 0x7FFF) | ((i & 1) ? 0x8000 : 0) | 1);
}

// Puts the depth code (0, 1 or 2) at bit 7 above the page number: 4 bits gives 0x008, 8 bits
// 0x088, 15 bits 0x108.
int texpage_for(int bits) { return k_page_x | ((bits == 4 ? 0 : bits == 8 ? 1 : 2) << 7); }
// 15-bit texels are colours themselves, so the row returned for them has no effect.
int clut_y_for(int bits) { return bits == 8 ? k_clut8_y : k_clut4_y; }

// Also leaves blending on in mode 0; a caller that wants opaque drawing has to turn it off
// afterwards.
void setup_clut4(Vram& v) {
    setup_cluts(v);
    SW_BACKEND.set_semi_transparency(1, 0);
}

// The bare page number leaves the depth bits 0, which selects 4-bit texels. u and v run 0 to 255
// over 256 pixels, about one texel a pixel, and only the odd palette entries blend.
void BM_TexturedTriangle4bitBlended(benchmark::State& st) {
    Vram v;
    setup_clut4(v);
    for (auto _ : st)
        SW_BACKEND.draw_textured_triangle(0, 0, 0, 0, k_n, 0, 255, 0, 0, k_n, 0, 255, 0, 500, k_page_x);
    report_pixels(st, k_tri_pixels);
}
BENCHMARK(BM_TexturedTriangle4bitBlended);

void BM_ShadedTexturedTriangle4bitBlended(benchmark::State& st) {
    Vram v;
    setup_clut4(v);
    for (auto _ : st)
        SW_BACKEND.draw_shaded_textured_triangle(0, 0, 0, 0, 0x808080, k_n, 0, 255, 0, 0x40C0FF, 0, k_n, 0, 255,
                                                 0xFF8040, 0, 500, k_page_x, 0);
    report_pixels(st, k_tri_pixels);
}
BENCHMARK(BM_ShadedTexturedTriangle4bitBlended);

// Textured triangles by depth (4, 8, 15 bits), blending (off, mode 0) and scale.
void BM_TexturedTriangle(benchmark::State& st) {
    const int bits = (int)st.range(0), blend = (int)st.range(1), scale = (int)st.range(2);
    Vram v(scale);
    setup_cluts(v);
    SW_BACKEND.set_semi_transparency(blend, 0);
    const int page = texpage_for(bits), cy = clut_y_for(bits);
    for (auto _ : st)
        SW_BACKEND.draw_textured_triangle(0, 0, 0, 0, k_n, 0, 255, 0, 0, k_n, 0, 255, 0, cy, page);
    // At scale 4 each VRAM pixel counts 1 + 16 times: 32,896 * 17 = 559,232 pixels an iteration.
    report_pixels(st, output_pixels(k_tri_pixels, scale));
}
BENCHMARK(BM_TexturedTriangle)->ArgsProduct({{4, 8, 15}, {0, 1}, {1, 4}})->ArgNames({"bits", "blend", "scale"});

// Same geometry and cases as BM_TexturedTriangle plus a colour per vertex, so matching rows show
// what the shading adds.
void BM_ShadedTexturedTriangle(benchmark::State& st) {
    const int bits = (int)st.range(0), blend = (int)st.range(1), scale = (int)st.range(2);
    Vram v(scale);
    setup_cluts(v);
    SW_BACKEND.set_semi_transparency(blend, 0);
    const int page = texpage_for(bits), cy = clut_y_for(bits);
    for (auto _ : st)
        SW_BACKEND.draw_shaded_textured_triangle(0, 0, 0, 0, 0x808080, k_n, 0, 255, 0, 0x40C0FF, 0, k_n, 0, 255,
                                                 0xFF8040, 0, cy, page, 0);
    report_pixels(st, output_pixels(k_tri_pixels, scale));
}
BENCHMARK(BM_ShadedTexturedTriangle)->ArgsProduct({{4, 8, 15}, {0, 1}, {1, 4}})->ArgNames({"bits", "blend", "scale"});

void BM_Sprite4bit(benchmark::State& st) {
    Vram v;
    setup_clut4(v);
    // Undoes the blending setup_clut4 turned on, so this measures opaque sprites.
    SW_BACKEND.set_semi_transparency(0, 0);
    for (auto _ : st) SW_BACKEND.draw_textured_rect(0, 0, 256, 256, 0, 0, 0, 500, k_page_x);
    report_pixels(st, 256 * 256);
}
BENCHMARK(BM_Sprite4bit);

// A 320 x 240 frame of 16 x 16 sprites, 4- and 8-bit, some blended, some
// modulated, as a 2D scene or a menu draws it: four full layers.
struct Sprite {
    int x, y, u, v, bits, semi, mode;
    int r, g, b;
};

// Builds 4 layers of 15 rows by 20 columns, 1,200 sprites. The fixed seed gives the same list on
// every run, which keeps results comparable.
std::vector<Sprite> sprite_frame() {
    std::vector<Sprite> out;
    uint32_t seed = 12345;
    // Returns the upper 16 bits, since the low bits of such a generator repeat quickly. The result
    // is 0 to 65,535, never negative, so the % below stays in range.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (int)(seed >> 16);
    };
    for (int layer = 0; layer < 4; layer++)
        for (int y = 0; y < 240; y += 16)
            for (int x = 0; x < 320; x += 16) {
                Sprite s;
                s.x = x;
                s.y = y;
                // At most 14 * 16 = 224, so a 16-texel sprite ends inside the 256-texel page.
                s.u = (next() % 15) * 16;
                s.v = (next() % 15) * 16;
                s.bits = (next() & 1) ? 8 : 4;
                // Layers 0 and 1 stop at the first test and draw no random number here. Reordering
                // these conditions or the calls around them changes every later sprite.
                s.semi = layer >= 2 && (next() % 3) == 0;
                s.mode = next() & 3;
                const bool tinted = (next() % 4) == 0;
                // 0x80 in all three channels leaves the texel colour unchanged; about one sprite
                // in four gets a real tint.
                s.r = tinted ? 0x60 : 0x80;
                s.g = tinted ? 0xA0 : 0x80;
                s.b = 0x80;
                out.push_back(s);
            }
    return out;
}

void BM_SpriteFrame(benchmark::State& st) {
    const int scale = (int)st.range(0);
    Vram v(scale);
    setup_cluts(v);
    SW_BACKEND.set_draw_area(0, 0, 319, 239);
    const std::vector<Sprite> frame = sprite_frame();
    for (auto _ : st)
        for (const Sprite& s : frame) {
            // State is set again for every sprite, so its cost is part of the frame time.
            SW_BACKEND.set_semi_transparency(s.semi, s.mode);
            SW_BACKEND.set_color_modulation(s.r, s.g, s.b, 0);
            SW_BACKEND.draw_textured_rect(s.x, s.y, 16, 16, s.u, s.v, 0, clut_y_for(s.bits), texpage_for(s.bits));
        }
    // 1,200 * 256 = 307,200 pixels, four times 320 x 240; 17 times that at scale 4.
    report_pixels(st, output_pixels((int64_t)frame.size() * 256, scale));
}
BENCHMARK(BM_SpriteFrame)->Arg(1)->Arg(4)->ArgName("scale");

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
    // 256 pixels of a 1,024-pixel row, so unlike the full upload the destination rows are not
    // contiguous.
    for (auto _ : st) SW_BACKEND.vram_transfer_in(100, 100, 256, 256, src.data());
    st.SetBytesProcessed(st.iterations() * 256 * 256 * 2);
}
BENCHMARK(BM_RectTransferIn);

void BM_RenderDisplay(benchmark::State& st) {
    Vram v;
    std::vector<uint32_t> out(640 * 480);
    // The size is passed in pixels but the row pitch in bytes, 640 * 4.
    for (auto _ : st) SW_BACKEND.render_display(out.data(), out.size(), 640 * 4, 0, 0, 640, 480);
    report_pixels(st, 640 * 480);
}
BENCHMARK(BM_RenderDisplay);

}  // namespace
