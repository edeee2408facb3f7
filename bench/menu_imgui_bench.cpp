// One frame of the in-game menu drawn with ImGui and its OpenGL3 backend: a
// page of 11 rows and a toast over a 1280 x 720 window, under whatever GL the
// display offers (Mesa llvmpipe under Xvfb with LIBGL_ALWAYS_SOFTWARE=1).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <imgui.h>

#include "frontend/host/host_window_gl.h"
#include "ui/tessel_ui_host.h"
#include "ui/vivova_runtime_ui.h"

namespace {

using GlFinish = void (*)(void);

// Answers 1 for whichever item is asked, a value inside the 0 to 10 range of the extra items
// below.
int get(void*, const VivovaRuntimeUiItem*, int32_t* out) {
    *out = 1;
    return 1;
}

// Filled from the top down as setup advances, so a null member tells where it stopped. After a
// successful setup the objects stay alive until the process ends, because the library may call the
// benchmark function several times.
struct MenuBench {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* ctx = nullptr;
    VivovaRuntimeUi* ui = nullptr;
    GlFinish finish = nullptr;
};

// Built once for the process; null members when something is missing.
MenuBench& bench() {
    // The static initializer runs on the first call alone. A failed setup is kept as well and is
    // not tried again.
    static MenuBench b = [] {
        MenuBench m;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return m;
        // SDL applies GL attributes when it creates the window and context, so they have to be set
        // before both.
        configure_core_gl_context_attributes();
        m.window = SDL_CreateWindow("kelvane menu bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m.window) return m;
        m.gl = SDL_GL_CreateContext(m.window);
        if (!m.gl) return m;
        SDL_GL_MakeCurrent(m.window, m.gl);
        // Looked up once the context is current; the result may be null, which the benchmark
        // checks before calling it.
        m.finish = reinterpret_cast<GlFinish>(SDL_GL_GetProcAddress("glFinish"));
        m.ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(m.ctx);
        // Without an ini file ImGui neither loads nor saves window layout, so an earlier run
        // cannot change what is drawn.
        ImGui::GetIO().IniFilename = nullptr;
        if (!tui_psx::host_gl_init()) {
            // Clearing ctx is what makes the benchmark skip: the window, context and finish
            // pointer are already set here.
            ImGui::DestroyContext(m.ctx);
            m.ctx = nullptr;
            return m;
        }
        // Every Display and Graphics item: 11 rows on the Graphics page.
        VivovaRuntimeUiStandardDesc d{};
        d.base.title = "Game menu";
        d.base.subtitle = "Mounted: Disc 1";
        d.base.platform = "psx";
        d.base.get = get;
        d.flags = 0x3F0u | (uint64_t(1) << 16);
        // Zeroed first, so the lower bound and the fields not assigned below are zero or null.
        VivovaRuntimeUiItem extra[4] = {};
        const char* const keys[] = {"graphics.a", "graphics.b", "graphics.c", "graphics.d"};
        for (int i = 0; i < 4; ++i) {
            extra[i].key = keys[i];
            extra[i].path = "Graphics";
            extra[i].label = keys[i];
            extra[i].help = "A setting of the bench.";
            extra[i].kind = VIVOVA_UI_RANGE;
            extra[i].max = 10;
        }
        d.extra_items = extra;
        d.extra_item_count = 4;
        m.ui = vivova_runtime_ui_create_standard(&d);
        vivova_runtime_ui_open_section(m.ui, "Graphics");
        vivova_runtime_ui_set_toast(m.ui, "Saved", "State saved to slot 1.");
        return m;
    }();
    return b;
}

void BM_MenuImguiFrame1280x720(benchmark::State& state) {
    MenuBench& b = bench();
    if (!b.ctx || !b.ui || !b.finish) {
        state.SkipWithError("no GL context");
        return;
    }
    // A change to the flags or the extra items would alter the amount drawn, so a different row
    // count stops the run instead of giving a figure that cannot be compared.
    if (vivova_runtime_ui_view_row_count(b.ui) != 11) {
        state.SkipWithError("the page does not hold 11 rows");
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    // Set by hand, as the loop handles no window events that could supply a size or a frame time.
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DeltaTime = 1.0f / 60.0f;
    for (auto _ : state) {
        // The order matters: the backend's new frame, then ImGui's, then the widgets, and Render
        // to build the draw data that the backend submits.
        tui_psx::host_gl_new_frame();
        ImGui::NewFrame();
        vivova_runtime_ui_render_imgui(b.ui);
        ImGui::Render();
        tui_psx::host_gl_render();
        // GL calls may return before the drawing is done. Waiting here charges the whole frame to
        // its own iteration.
        b.finish();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is used because a wait in glFinish, or work on the driver's own threads, does not show
// in this thread's CPU time.
BENCHMARK(BM_MenuImguiFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
