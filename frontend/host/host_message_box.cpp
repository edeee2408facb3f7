// Message boxes through SDL's simple box, which needs no initialised video.
#include "frontend/host/host_message_box.h"

#include <SDL.h>

int host_show_message_box(HostBoxKind kind, const char* title, const char* message) {
    const Uint32 flags = kind == HOST_BOX_WARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(flags, title, message, nullptr) == 0 ? 1 : 0;
}
