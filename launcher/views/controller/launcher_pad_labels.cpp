// Gamepad buttons, axes and chords as the Controller view names them.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/views/controller/controller_view.h"
#include "launcher/views/frame/views_internal.h"

// Takes the button counted from 0. The text belongs to SDL or to the table below, so callers must
// not free it.
const char* settings_pad_button_label(int button) {
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return "button";
    const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    if (!name || !name[0]) return "button";
    static const struct {
        const char* from;
        const char* to;
    } kRenames[] = {
        {"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};
    for (const auto& r : kRenames)
        if (std::strcmp(name, r.from) == 0) return r.to;
    return name;
}

// Codes 1 to 99 are a button plus one, 100 to 999 an axis with its direction in the lowest bit,
// and above 1000 a mask of buttons. So 1 is "a", 103 is axis 1 with "+", "lefty+", and 1017 has
// mask 17, bits 0 and 4, "a + select". Codes that fit no range, such as 0, 1000 or negative ones,
// leave the scratch text empty and become "(unbound)".
int settings_pad_label(int32_t code, char* buffer, size_t size) {
    char scratch[96];
    scratch[0] = '\0';
    if (code >= 1 && code <= 99) {
        std::snprintf(scratch, sizeof scratch, "%s", settings_pad_button_label(code - 1));
    } else if (code >= 100 && code <= 999) {
        const int axis = (code - 100) / 2;
        const char* name =
            axis < SDL_CONTROLLER_AXIS_MAX ? SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis)) : nullptr;
        std::snprintf(scratch, sizeof scratch, "%s%c", name && name[0] ? name : "axis", (code & 1) ? '+' : '-');
    } else if (code > 1000) {
        const uint32_t mask = uint32_t(code - 1000);
        size_t used = 0;
        for (int bit = 0; bit < 32; ++bit) {
            if (!(mask & (1u << bit))) continue;
            const int n = std::snprintf(scratch + used, sizeof scratch - used, "%s%s", used ? " + " : "",
                                        settings_pad_button_label(bit));
            if (n < 0 || size_t(n) >= sizeof scratch - used) {
                used = sizeof scratch - 1;  // cut at 95 characters
                break;
            }
            used += size_t(n);
        }
    }
    if (!scratch[0]) std::snprintf(scratch, sizeof scratch, "%s", "(unbound)");
    // Returns the full length of the label even when the buffer was too small, so a result of size
    // or more means it was cut.
    return std::snprintf(buffer, size, "%s", scratch);
}
