#include "tests/support/gl_fixture.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "frontend/host/host_window_gl.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_textured.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"

namespace {
SDL_Window* s_window = nullptr;
std::string s_setup_error;
std::map<std::pair<int, int>, SDL_Window*> s_sized;

// The GL libraries and the driver stay loaded: an unloaded one would leave
// the blocks it still holds to the leak check as leaks of no known module.
int keep_gl_loaded(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && (std::strstr(name, "/dri/") || std::strstr(name, "/libGL") || std::strstr(name, "/libglapi")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// Mesa's driver keeps a pool of threads per display. The leak check that ends
// a sanitized process stops every thread still running, and its tracer now
// and then crashes among that many: once the cases are done the windows and
// the display go, taking the driver's threads with them.
class GlWindowSystem : public ::testing::Environment {
public:
    void TearDown() override {
        if (!s_window) return;
        gl_renderer_shutdown();
        dl_iterate_phdr(keep_gl_loaded, nullptr);
        for (auto& [size, win] : s_sized)
            if (win) SDL_DestroyWindow(win);
        s_sized.clear();
        SDL_DestroyWindow(s_window);
        s_window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};
[[maybe_unused]] ::testing::Environment* const s_window_system =
    ::testing::AddGlobalTestEnvironment(new GlWindowSystem);
}  // namespace

bool GlTest::required() {
    const char* v = std::getenv("KELVANE_GL_REQUIRED");
    return v && v[0] == '1';
}

void* GlTest::window() { return s_window; }

void GlTest::SetUpTestSuite() {
    if (s_window) return;
    // The suite runs every test with the dummy video driver; GL needs X.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        s_setup_error = std::string("SDL video: ") + SDL_GetError();
        return;
    }
    configure_core_gl_context_attributes();
    s_window = SDL_CreateWindow("kelvane gl test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s_window) s_setup_error = std::string("window: ") + SDL_GetError();
}

// The window stays until the run ends: X connections do not like being
// reopened by the same client library many times.
void GlTest::TearDownTestSuite() {}

void GlTest::SetUp() {
    if (!s_window) {
        if (required()) FAIL() << "no GL window under CI: " << s_setup_error;
        GTEST_SKIP() << "no display for GL tests: " << s_setup_error;
    }
    gl_entry_hide_for_test(nullptr);
    gl_renderer_fail_scales_for_test(0);
    gl_renderer_limits_for_test(0, 0, 0);
    gl_renderer_break_program_for_test(-1);
    env_reset_for_test();
    gl_renderer_request_scale(1);
    gl_renderer_hd_source_for_test(0, 0, 0, 0, 0, 0);
    gl_renderer_set_texture_lod(0, 1);
    gl_renderer_set_pgxp_depth(0);
    gl_renderer_set_pgxp_seam(0);
    gl_renderer_set_pgxp_color_perspective(0);
    gl_depth_power_on_reset();
}

void GlTest::TearDown() {
    gl_renderer_shutdown();
    gl_entry_hide_for_test(nullptr);
    gl_renderer_fail_scales_for_test(0);
    gl_renderer_limits_for_test(0, 0, 0);
    gl_renderer_request_scale(1);
}

bool GlTest::init(std::string* log) {
    if (log) ::testing::internal::CaptureStdout();
    const int ok = gl_renderer_init_context(s_window);
    if (log) *log = ::testing::internal::GetCapturedStdout();
    return ok == 1;
}

void* GlTest::window_sized(int w, int h) {
    SDL_Window*& win = s_sized[{w, h}];
    if (!win) win = SDL_CreateWindow("kelvane sized gl test", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    return win;
}

bool GlTest::init_sized(int w, int h, int scale) {
    void* win = window_sized(w, h);
    if (!win) return false;
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    ::testing::internal::CaptureStdout();
    const int ok = gl_renderer_init_context(win);
    ::testing::internal::GetCapturedStdout();
    if (!ok) return false;
    gl_renderer_set_swap_interval(0);
    GL_BACKEND.init(gpu_get_vram());
    return true;
}
