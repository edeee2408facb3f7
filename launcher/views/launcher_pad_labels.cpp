// Gamepad button names as the Controller view shows them.
#include <SDL.h>

#include <cstring>

#include "launcher/views/views_internal.h"

const char* settings_pad_button_label(int button) {
    // The range check precedes the cast, so -1 and SDL_CONTROLLER_BUTTON_MAX itself both give
    // "button".
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return "button";
    const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    if (!name || !name[0]) return "button";
    static const struct {
        const char* from;
        const char* to;
    } kRenames[] = {
        {"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};
    // Whole names must match: "leftshoulder" returns "l1", while "a" matches no row and keeps
    // SDL's own name.
    for (const auto& r : kRenames)
        if (std::strcmp(name, r.from) == 0) return r.to;
    return name;
}
