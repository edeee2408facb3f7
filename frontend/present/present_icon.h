// The window icon: "kelvane.png" found beside the program, resolved once per
// process and shared with the launcher record.
#pragma once
#include <cstdint>
#include <string>

// Where the icon may be looked for; empty strings are absent sources.
struct WindowIconSources {
    std::string exe;       // the running executable's full path
    std::string appimage;  // the APPIMAGE environment value
    std::string hint;      // a path the caller knows (argv[0])
    std::string sdl_base;  // SDL's base path
};

// The first existing candidate under the first usable base folder, "" when none.
std::string window_icon_resolve(const WindowIconSources& sources);

extern "C" {
// The cached icon path ("" when there is none); the first call decides.
const char* psx_window_icon_path(const char* hint);
// declared with the window set-up: void psx_apply_window_icon(void* window, const char* hint);
}

// Test-only: forget the cached path; `exe` replaces /proc/self/exe (null restores it).
void window_icon_reset_for_test(const char* exe);
// Test-only: receives the decoded icon instead of the window (null restores the window's).
void window_icon_set_sink_for_test(int (*sink)(void* window, const uint8_t* rgba, int width, int height));
