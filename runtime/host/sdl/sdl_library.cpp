// SDL on demand. The programs and tests link these definitions of the SDL
// functions they call instead of libSDL2 itself, which would have the loader map
// and relocate some forty libraries (audio servers, codecs, X and Wayland) before
// main in every process, headless runs and tests included. libSDL2 is opened at
// the first call that needs it; SDL's headers stay the declarations, so a
// definition that drifts from SDL's prototype does not compile.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

enum EntryIndex {
#define SDL_ENTRY(ret, name, params, args, answer) kEntry_##name,
#define SDL_VOID_ENTRY(name, params, args) kEntry_##name,
#define SDL_QUIET SDL_ENTRY
#define SDL_VOID_QUIET SDL_VOID_ENTRY
#include "runtime/host/sdl/sdl_entries.h"
#undef SDL_ENTRY
#undef SDL_VOID_ENTRY
#undef SDL_QUIET
#undef SDL_VOID_QUIET
    kEntry_SDL_GetError,
    kEntry_SDL_SetError,
    kEntryCount
};

const char* const kEntryNames[kEntryCount] = {
#define SDL_ENTRY(ret, name, params, args, answer) #name,
#define SDL_VOID_ENTRY(name, params, args) #name,
#define SDL_QUIET SDL_ENTRY
#define SDL_VOID_QUIET SDL_VOID_ENTRY
#include "runtime/host/sdl/sdl_entries.h"
#undef SDL_ENTRY
#undef SDL_VOID_ENTRY
#undef SDL_QUIET
#undef SDL_VOID_QUIET
    "SDL_GetError",
    "SDL_SetError",
};

constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

std::once_flag g_once;
std::atomic<bool> g_loaded{false};
std::atomic<bool> g_failed{false};
void* g_entries[kEntryCount];
char g_error[1024];

void set_missing_error(int index);

void load_library() {
    // Lazy binding and a local scope, as a library linked the ordinary way gets.
    void* lib = dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        std::snprintf(g_error, sizeof g_error, "SDL2 could not be loaded: %s", why ? why : kLibraryName);
        std::fprintf(stderr, "kelvane: %s\n", g_error);
        g_failed.store(true, std::memory_order_release);
        return;
    }
    for (int i = 0; i < kEntryCount; ++i) g_entries[i] = dlsym(lib, kEntryNames[i]);
    g_loaded.store(true, std::memory_order_release);
}

// The function in SDL, opening it at the first call; null when SDL could not be
// loaded or lacks the function (SDL_GetError says which).
void* entry(int index) {
    std::call_once(g_once, load_library);
    void* fn = g_entries[index];
    if (!fn && g_loaded.load(std::memory_order_relaxed)) set_missing_error(index);
    return fn;
}

// The function in SDL when SDL is already loaded; null otherwise.
void* loaded_entry(int index) { return g_loaded.load(std::memory_order_acquire) ? g_entries[index] : nullptr; }

void set_missing_error(int index) {
    using SetError = int (*)(const char*, ...);
    if (auto set = reinterpret_cast<SetError>(g_entries[kEntry_SDL_SetError]))
        set("%s lacks %s", kLibraryName, kEntryNames[index]);
}

}  // namespace

#define SDL_ENTRY(ret, name, params, args, answer)                                           \
    extern "C" ret name params {                                                             \
        if (auto fn = reinterpret_cast<ret(*) params>(entry(kEntry_##name))) return fn args; \
        return answer;                                                                       \
    }
#define SDL_VOID_ENTRY(name, params, args)                                             \
    extern "C" void name params {                                                      \
        if (auto fn = reinterpret_cast<void(*) params>(entry(kEntry_##name))) fn args; \
    }
#define SDL_QUIET(ret, name, params, args, answer)                                                  \
    extern "C" ret name params {                                                                    \
        if (auto fn = reinterpret_cast<ret(*) params>(loaded_entry(kEntry_##name))) return fn args; \
        return answer;                                                                              \
    }
#define SDL_VOID_QUIET(name, params, args)                                                    \
    extern "C" void name params {                                                             \
        if (auto fn = reinterpret_cast<void(*) params>(loaded_entry(kEntry_##name))) fn args; \
    }
#include "runtime/host/sdl/sdl_entries.h"
#undef SDL_ENTRY
#undef SDL_VOID_ENTRY
#undef SDL_QUIET
#undef SDL_VOID_QUIET

// Before SDL is loaded there is no SDL error, unless loading it failed.
extern "C" const char* SDL_GetError(void) {
    using Fn = const char* (*)(void);
    if (auto fn = reinterpret_cast<Fn>(loaded_entry(kEntry_SDL_GetError))) return fn();
    return g_failed.load(std::memory_order_acquire) ? g_error : "";
}

// Formatted here and handed over whole: a variadic call cannot be forwarded.
extern "C" int SDL_SetError(const char* fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    using Fn = int (*)(const char*, ...);
    if (auto fn = reinterpret_cast<Fn>(entry(kEntry_SDL_SetError))) fn("%s", text);
    return -1;
}

// SDL's formatter and the C library's agree on every format this tree uses.
extern "C" int SDL_snprintf(char* text, size_t maxlen, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text, maxlen, fmt, ap);
    va_end(ap);
    return n;
}
