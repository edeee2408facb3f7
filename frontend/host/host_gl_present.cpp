// Window facts the OpenGL presentation needs: the drawable size, the host
// tick count and the performance counter.
#include "render/gl/gl_host.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>

#include "frontend/host/host_display.h"

namespace {

// GLX's current drawable and the X call that measures it, from the libraries
// SDL loaded; null under EGL or off X.
struct GlxDrawable {
    void* (*display)(void);
    unsigned long (*drawable)(void);
    int (*geometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
};

template <typename Fn>
void look_up(void* lib, const char* name, Fn* fn) {
    if (lib && !*fn) *fn = reinterpret_cast<Fn>(dlsym(lib, name));
}

GlxDrawable find_glx() {
    GlxDrawable g{};
    for (const char* name : {"libGLX.so.0", "libGL.so.1"}) {
        void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        look_up(lib, "glXGetCurrentDisplay", &g.display);
        look_up(lib, "glXGetCurrentDrawable", &g.drawable);
    }
    look_up(dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), "XGetGeometry", &g.geometry);
    return g;
}

// Looked up once a context is current, when SDL has loaded what it uses.
const GlxDrawable* glx() {
    static std::atomic<const GlxDrawable*> s_found{nullptr};
    static const GlxDrawable s_none{};
    const GlxDrawable* g = s_found.load(std::memory_order_acquire);
    if (g || !SDL_GL_GetCurrentContext()) return g ? g : &s_none;
    static const GlxDrawable s_glx = find_glx();
    s_found.store(&s_glx, std::memory_order_release);
    return &s_glx;
}

// The size of the drawable GL draws into on this thread, as the X server has it.
bool current_drawable_size(int* w, int* h) {
    const GlxDrawable* g = glx();
    if (!g->display || !g->drawable || !g->geometry) return false;
    void* display = g->display();
    const unsigned long drawable = g->drawable();
    if (!display || !drawable) return false;
    unsigned long root = 0;
    int x = 0, y = 0;
    unsigned uw = 0, uh = 0, border = 0, depth = 0;
    if (!g->geometry(display, drawable, &root, &x, &y, &uw, &uh, &border, &depth) || !uw || !uh) return false;
    *w = int(uw);
    *h = int(uh);
    return true;
}

// SDL's size as last seen matching the drawable's, per thread.
struct AgreedSize {
    SDL_Window* window;
    int w, h;
};
thread_local AgreedSize t_agreed = {nullptr, 0, 0};

}  // namespace

// SDL takes a size asked for before the X server has made it, and GL draws
// at the server's: a picture laid out for SDL's would not fit the drawable
// it is drawn in. After a change of SDL's size the drawable's counts, until
// the two agree.
extern "C" void host_gl_drawable_size(void* window, int* width, int* height) {
    int w = 0, h = 0;
    SDL_Window* win = static_cast<SDL_Window*>(window);
    if (win) SDL_GL_GetDrawableSize(win, &w, &h);
    if (win && !(t_agreed.window == win && t_agreed.w == w && t_agreed.h == h)) {
        int dw = 0, dh = 0;
        if (SDL_GL_GetCurrentWindow() != win || !current_drawable_size(&dw, &dh) || (dw == w && dh == h)) {
            t_agreed = {win, w, h};
        } else {
            w = dw;
            h = dh;
        }
    }
    if (width) *width = w;
    if (height) *height = h;
}

// The presentation's clocks (frontend/host/host_display.cpp), which need no SDL.
extern "C" uint32_t host_gl_ticks_ms(void) { return uint32_t(host_display_ticks_ms()); }
extern "C" uint64_t host_gl_perf_counter(void) { return host_display_perf_counter(); }
extern "C" uint64_t host_gl_perf_frequency(void) { return host_display_perf_frequency(); }
