// GP0 stream throughput: command decode through the active backend, and
// CPU-to-VRAM upload words.
#include <benchmark/benchmark.h>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/patches/widescreen.h"

// Feeds fixed GP0 packets word by word into the GPU core and times decoding plus drawing on
// backend 0, with one case that reads the display back as ARGB instead. Each benchmark calls setup
// first, so it starts from an initialised GPU with a known drawing area. The wide cases add
// display and widescreen settings on top through setup_native_wide, and must end with
// teardown_native_wide because those settings outlive the benchmark.
static void setup() {
    gr_set_backend(0);
    gpu_init();
    // Drawing area from (0, 0) to (319, 239) inclusive, with Y shifted by 10 bits, then a zero
    // drawing offset.
    for (uint32_t w : {0xE3000000u, 0xE4000000u | 319u | (239u << 10), 0xE5000000u}) gpu_write_gp0(w);
}

static void BM_Gp0FlatTriangles(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        // 0x20 is a flat triangle in red; the vertex words hold Y in the high half and X in the
        // low half, giving (0, 0), (8, 0) and (0, 8).
        gpu_write_gp0(0x200000FFu);
        gpu_write_gp0(0x00000000u);
        gpu_write_gp0(0x00000008u);
        gpu_write_gp0(0x00080000u);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Gp0FlatTriangles);

static void BM_Gp0ShadedTexturedQuads(benchmark::State& state) {
    setup();
    // Each vertex takes a colour, a position and a texture coordinate, so four vertices make 12
    // words. The quad spans 16 x 16 pixels, and 0x808080 leaves the texels at their own
    // brightness.
    const uint32_t words[12] = {0x3C808080u, 0x00000000u, 0x00000000u, 0x00808080u, 0x00000010u, 0x00000010u,
                                0x00808080u, 0x00100000u, 0x00001000u, 0x00808080u, 0x00100010u, 0x00001010u};
    for (auto _ : state)
        for (uint32_t w : words) gpu_write_gp0(w);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Gp0ShadedTexturedQuads);

static void BM_Gp0UploadWords(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gpu_write_gp0(0xA0000000u);
        gpu_write_gp0(0x00000000u);
        gpu_write_gp0(0x00100100u);  // 256 x 16
        // Each word carries two pixels, so the rectangle needs exactly 2048 words. With fewer, the
        // next iteration's command word would be taken as pixel data.
        for (int i = 0; i < 256 * 16 / 2; i++) gpu_write_gp0(0x7FFF0000u | (uint32_t)i);
    }
    state.SetBytesProcessed(state.iterations() * 256 * 16 * 2);
}
BENCHMARK(BM_Gp0UploadWords);

static void BM_DisplayPixelArgb(benchmark::State& state) {
    setup();
    // Selects the 320-pixel wide 15-bit display mode, matching the loop bounds below; the display
    // info is read after it.
    gpu_write_gp1(0x08000001u);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    for (auto _ : state) {
        uint32_t acc = 0;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) acc += gpu_display_pixel_argb(&d, x, y);
        // Without a use of the sum the compiler could drop the pixel reads.
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_DisplayPixelArgb);

// The same streams with native wide 16:9 shown: every primitive also asks the
// widescreen layer and draws into the wide surface.
static void setup_native_wide() {
    setup();
    gpu_write_gp1(0x03000000u);
    gpu_write_gp1(0x08000001u);
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
}

// Returns the widescreen layer to 4:3, since setup does not touch it and later benchmarks would
// otherwise inherit the wide settings.
static void teardown_native_wide() {
    gpu_ws_settings_reset_for_test();
    gpu_ws_configure(4, 3, 0, 0, 0);
}

static void BM_Gp0FlatTrianglesNativeWide(benchmark::State& state) {
    setup_native_wide();
    for (auto _ : state) {
        gpu_write_gp0(0x200000FFu);
        gpu_write_gp0(0x00000000u);
        gpu_write_gp0(0x00000008u);
        gpu_write_gp0(0x00080000u);
    }
    state.SetItemsProcessed(state.iterations());
    teardown_native_wide();
}
BENCHMARK(BM_Gp0FlatTrianglesNativeWide);

static void BM_Gp0ShadedTexturedQuadsNativeWide(benchmark::State& state) {
    setup_native_wide();
    const uint32_t words[12] = {0x3C808080u, 0x00000000u, 0x00000000u, 0x00808080u, 0x00000010u, 0x00000010u,
                                0x00808080u, 0x00100000u, 0x00001000u, 0x00808080u, 0x00100010u, 0x00001010u};
    for (auto _ : state)
        for (uint32_t w : words) gpu_write_gp0(w);
    state.SetItemsProcessed(state.iterations());
    teardown_native_wide();
}
BENCHMARK(BM_Gp0ShadedTexturedQuadsNativeWide);
