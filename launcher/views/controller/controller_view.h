// The Controller view (view 2) and the pages beside it: the per-player source,
// pak, mouse, motion and camera cards, the binding cards with their captures,
// the Assist Tools and Credits pages and the ROM patch block of the Mods view.
// Captures only start here; the window loop's capture rules end them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;
struct LauncherPadInfo;

// The whole view for the model's config_player, into the current region.
void draw_controller_config_view(LauncherModel* model, const LauncherTheme& theme);

// A pad code as text ("(unbound)", "a", "leftx+", "a + select"): the
// snprintf result of writing it into `buffer`.
int settings_pad_label(int32_t code, char* buffer, size_t size);

// The listed pad of a player on a gamepad source: the entry with the player's
// pad id, else the one with the player's GUID; null when none.
const LauncherPadInfo* controller_player_pad(const LauncherModel* model, int player);

// The motion card's reading of player 1's pad.
struct GyroMeter {
    bool pad;        // a matching pad is listed
    bool has_gyro;   // and it reports gyro data
    float rate;      // radians per second (0 without data)
    float output;    // clamped to -1536..1536
    float fraction;  // output / 1536
};
GyroMeter controller_gyro_meter(const LauncherModel* model);

// The camera card of the first player (drawn when an enabled feature adds
// camera input).
void draw_camera_card(LauncherModel* model, const LauncherTheme& theme);

// The binding, light-gun and shortcut cards (controller_bind_cards.cpp).
void draw_controller_binding_cards(LauncherModel* model, const LauncherTheme& theme, int player);
// The view's own Auto Map All (consoles other than PSX) is running; the window
// loop keeps gamepad navigation off meanwhile.
bool controller_automap_running(void);

// Pages of views 5 and 6, and the ROM patch block on top of view 4
// (assist_credits_page.cpp).
void draw_assist_page(LauncherModel* model, const LauncherTheme& theme);
void draw_credits_page(LauncherModel* model, const LauncherTheme& theme);
void draw_rom_patch(LauncherModel* model, const LauncherTheme& theme);

// Tests: stands in for the file picker of the ROM patch's Browse (null: the
// launcher's own).
using RomPatchPickFn = std::function<void(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                                          const char* filter_label, std::function<void(const char* path)> on_pick)>;
void rom_patch_picker_override_for_test(RomPatchPickFn fn);

// Power-on state of the view: dialogs closed, notes gone, Auto Map All idle.
void controller_view_reset(void);
