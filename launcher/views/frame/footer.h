// The action row under the body of the launcher frame: per view, the launcher
// options, Restore Defaults, the lobby browser's or the room's actions, and
// PLAY / RESUME with QUIT GAME or NETPLAY beside it.
#pragma once
#include <cstddef>

#include "launcher/launcher_bridge.h"

struct LauncherModel;
struct LauncherTheme;
struct LobbySnapshot;

// Below this available width the lobby browser's actions fold into a popup.
inline constexpr float kFooterWideMin = 708.0f;

// The footer at the cursor, across the available width.
void draw_footer(LauncherModel* m, const LauncherTheme& th);

// PLAY's press: the BIOS prompt, the ROM patch, the mod commit, the launch.
void footer_play_press(LauncherModel* m);
// Why PLAY is disabled, the first that applies, into `out`; the headline and
// detail case is two lines.
void footer_play_tooltip(const LauncherModel* m, char* out, size_t size);
// The automatch entry's caption (through emoji_display) and its tooltip.
void footer_automatch_label(const VivovaLauncherCNetplayCallbacks* t, char* out, size_t size);
const char* footer_automatch_tooltip(const VivovaLauncherCNetplayCallbacks* t);
// The room's row over this frame's snapshot, with the row's left edge `left`,
// top `top` and right edge `right` (screen points).
void footer_draw_lobby_actions(LauncherModel* m, const LauncherTheme& th, const LobbySnapshot& snap, float left,
                               float top, float right);
