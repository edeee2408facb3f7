// Message boxes through SDL's simple box, which needs no initialised video.
#include "frontend/host/host_message_box.h"

#include <SDL.h>

#include <cstring>

int host_show_message_box(HostBoxKind kind, const char* title, const char* message) {
    // The dummy video driver means there is no one to click: a box opened on
    // a display anyway would wait for ever. The text is on stderr already.
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "dummy") == 0) return 0;
    const Uint32 flags = kind == HOST_BOX_WARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(flags, title, message, nullptr) == 0 ? 1 : 0;
}
