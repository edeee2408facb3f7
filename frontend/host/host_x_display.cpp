// XOpenDisplay and XSetIOErrorHandler through dlopen: the program links no X
// library of its own.
#include "frontend/host/host_x_display.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using OpenFn = void* (*)(const char*);
using CloseFn = int (*)(void*);
using IoHandler = int (*)(void*);
using SetIoFn = IoHandler (*)(IoHandler);

void (*s_on_lost)(void) = nullptr;
void (*s_on_waiting)(void) = nullptr;
std::atomic<int> s_lost{0};

// Xlib would call exit() when this returns; the exit handlers and static
// destructors would then wait on threads that may be blocked in the window
// system for good (the render thread on Xlib's lock), so the process ends
// here once the orderly work is done. A second lost connection on another
// thread meanwhile tells so and waits for the first to finish.
int on_io_error(void*) {
    if (s_lost.exchange(1) != 0) {
        if (s_on_waiting) s_on_waiting();
        for (;;) pause();
    }
    std::fprintf(stderr, "kelvane: the connection to the display was lost; ending the run\n");
    std::fflush(stderr);
    if (s_on_lost) s_on_lost();
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

int host_x_display_answers(void) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return -1;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return -1;
    const auto open = reinterpret_cast<OpenFn>(dlsym(lib, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseFn>(dlsym(lib, "XCloseDisplay"));
    int answer = -1;
    if (open && close) {
        void* d = open(name);
        answer = d ? 1 : 0;
        if (d) close(d);
    }
    dlclose(lib);
    return answer;
}

void host_x_display_watch(void (*on_lost)(void), void (*on_waiting)(void)) {
    // Only a libX11 SDL already loaded: on Wayland there is nothing to watch.
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!lib) return;
    if (const auto set = reinterpret_cast<SetIoFn>(dlsym(lib, "XSetIOErrorHandler"))) {
        s_on_lost = on_lost;
        s_on_waiting = on_waiting;
        set(on_io_error);
    }
    dlclose(lib);
}
