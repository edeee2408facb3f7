/*
 * Turns a configured button name into its number. SDL2's own lookup comes first and the alias
 * table is searched, ignoring case, only when that finds nothing. A number SDL2 cannot report is
 * still returned, with a single warning per process unless the test reset clears the flag.
 */
#include "frontend/host/host_button_names.h"

#include <SDL.h>
#include <strings.h>

#include <cstdio>

namespace {

// Buttons 0..20 have the same numbers in SDL2 and its successor; only the
// names differ. The last five exist only in the successor.
struct ButtonAlias {
    const char* name;
    int button;
};
constexpr ButtonAlias k_aliases[] = {
    {"south", 0},          {"east", 1},           {"west", 2},          {"north", 3},
    {"left_stick", 7},     {"right_stick", 8},    {"left_shoulder", 9}, {"right_shoulder", 10},
    {"dpad_up", 11},       {"dpad_down", 12},     {"dpad_left", 13},    {"dpad_right", 14},
    {"right_paddle1", 16}, {"left_paddle1", 17},  {"right_paddle2", 18}, {"left_paddle2", 19},
    {"misc2", 21},         {"misc3", 22},         {"misc4", 23},        {"misc5", 24},
    {"misc6", 25},
};
constexpr int k_sdl2_last_button = 20;

bool s_said_never_fires = false;

}  // namespace

extern "C" int host_gamepad_button_from_string(const char* name) {
    if (!name || !*name) return -1;
    int button = SDL_GameControllerGetButtonFromString(name);
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) {
        button = -1;
        for (const ButtonAlias& a : k_aliases)
            if (::strcasecmp(a.name, name) == 0) button = a.button;
    }
    // "misc3" resolves to 22, above the last SDL2 button, so the first such name prints the line;
    // later ones return their number silently.
    if (button > k_sdl2_last_button && !s_said_never_fires) {
        s_said_never_fires = true;
        std::fprintf(stderr, "kelvane: gamepad button '%s' (%d) is not reported by SDL2; a chord using it never fires\n",
                     name, button);
    }
    return button;
}

extern "C" void host_button_names_reset_for_test(void) { s_said_never_fires = false; }
