// The HD texture session's answer for one textured draw, as the GL renderer
// asks it every frame: a single DuckStation part the GL cache already holds,
// and a part covering half the draw, answered by the cached composition.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/host/host_window_gl.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/gl_context.h"
#include "render/hd_textures/duck_texture_key.h"
#include "render/hd_textures/hd_textures.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/png_writer.h"

namespace fs = std::filesystem;

namespace {

// Measures how long the texture session takes to answer a draw once its replacement is ready. A
// Session writes a one-texture pack to a temporary folder and points the global texture session at
// it; run_draws brings up GL, waits for the first answer, then times acquire and release pairs.
// The two benchmarks differ in the UV bounds they ask for and in whether the image is also passed
// to the GL cache.
constexpr int k_page15 = 0x108;  // x 512, 15-bit

SDL_Window* s_acquire_window = nullptr;

bool gl_up() {
    if (gl_renderer_raster_ok()) return true;
    if (!s_acquire_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_acquire_window = SDL_CreateWindow("kelvane hd acquire", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_acquire_window) return false;
    }
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(1);
    return gl_renderer_init_context(s_acquire_window) == 1;
}

// A DuckStation pack with one 32 x 32 replacement for the 16 x 16 words at
// (512, 0) of `vram`, tracked by a session with replacements on.
struct Session {
    fs::path root;
    // Stays false on every early return of the constructor, which is how run_draws learns that the
    // pack could not be made.
    bool ok = false;
    explicit Session(std::vector<uint16_t>& vram) {
        // The process id keeps benchmarks running at the same time out of each other's folder.
        root = fs::temp_directory_path() / ("kelvane-hd-acquire-" + std::to_string(getpid()));
        fs::create_directories(root / "replacements");
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(0x8000 | (i * 2654435761u >> 9));
        DuckTextureKey key{};
        // The hash goes into the file name, so VRAM must be filled before this and left unchanged
        // afterwards, or the name would no longer match its contents.
        key.texture_hash = duck_texture_hash_rect(vram.data(), vram.size(), 512, 0, 16, 16);
        key.source_width = key.source_height = 16;
        key.width = key.height = 16;
        key.kind = DUCK_TEXTURE_TEXUPLOAD;
        key.mode = DUCK_TEXTURE_C16;
        char name[k_duck_texture_name_max];
        if (!duck_texture_format_name(&key, name, sizeof name)) return;
        std::vector<uint8_t> rgba(32 * 32 * 4, 200);
        std::FILE* f = std::fopen((root / "replacements" / (std::string(name) + ".png")).c_str(), "wb");
        if (!f) return;
        png_write_rgba(f, rgba.data(), 32, 32);
        std::fclose(f);
        gpu_hd_textures_set_vram(vram.data());
        char message[256];
        ok = gpu_hd_textures_configure(root.string().c_str(), 1, 0, message, sizeof message) == 1;
        // Reports the rectangle as uploaded only after the VRAM pointer and the pack are in place.
        gpu_hd_textures_track_upload(512, 0, 16, 16);
    }
    // The session is shut down before its folder is removed, and the error code overload keeps a
    // failed removal from throwing out of the destructor.
    ~Session() {
        gpu_hd_textures_shutdown();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void run_draws(benchmark::State& state, const HdUvBounds& bounds, bool through_gl_cache) {
    if (!gl_up()) return state.SkipWithError("no GL context");
    std::vector<uint16_t> vram(1024 * 512);
    // Declared after vram, so it is destroyed first and the session is shut down while the pixels
    // it was given still exist.
    Session s(vram);
    if (!s.ok) return state.SkipWithError("no session");
    GpuHdTextureImage img = {};
    // The first answer decodes (or composes) and lands in the GL cache.
    for (int tries = 0; tries < 100000 && !gpu_hd_textures_acquire_gl_draw(k_page15, 0, 0, &bounds, 0, 0, &img); ++tries)
        SDL_Delay(0);
    // A missing lease means that all the tries ran out without an answer.
    if (!img.lease) return state.SkipWithError("no answer");
    if (through_gl_cache && !hd_gl_texture_for(&img)) return state.SkipWithError("not cached");
    gpu_hd_textures_release_image(&img);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gpu_hd_textures_acquire_gl_draw(k_page15, 0, 0, &bounds, 0, 0, &img));
        // Each successful acquire holds a lease, so it is released within the same iteration.
        gpu_hd_textures_release_image(&img);
    }
    GpuHdTexturesDiag d{};
    gpu_hd_textures_get_diag(&d);
    // Divided by the iteration count, so about 1 means that every timed draw was answered; the
    // builds counter below is a plain total.
    state.counters["ready"] = benchmark::Counter(double(d.ready_draws), benchmark::Counter::kAvgIterations);
    state.counters["builds"] = double(d.composition_builds);
}

// UV bounds are inclusive, so 0 to 15 both ways covers exactly the 16 x 16 replaced texels.
void BM_HdAcquireGlCachedPart(benchmark::State& state) { run_draws(state, HdUvBounds{0, 0, 15, 15}, true); }
BENCHMARK(BM_HdAcquireGlCachedPart);

// Here U runs from 0 to 31, a 32 x 16 draw of which the replacement covers only the left 16
// columns, so the answer has to be composed.
void BM_HdAcquireCachedComposition(benchmark::State& state) { run_draws(state, HdUvBounds{0, 0, 31, 15}, false); }
BENCHMARK(BM_HdAcquireCachedComposition);

}  // namespace
