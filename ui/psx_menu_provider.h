// The table an in-game menu provider hands the host: a version, a name, a user
// pointer and six callbacks, any of which may be null.
#pragma once
#include <cstdint>

struct PsxMenuHost;

extern "C" {

struct PsxMenuProvider {
    uint32_t version;  // 1
    const char* name;  // may be null
    void* user;
    // window is the SDL window, gl_context the current GL context.
    int (*attach)(void* user, void* window, void* gl_context, const PsxMenuHost* host);
    // event is an SDL_Event; nonzero when the menu consumed it.
    int (*event)(void* user, const void* event);
    int (*is_open)(void* user);
    void (*set_open)(void* user, int open);
    void (*draw)(void* user, int width, int height);
    void (*detach)(void* user);
};

// The built-in provider of the menu model.
const PsxMenuProvider* vivova_ui_psx_menu_provider(void);
}
