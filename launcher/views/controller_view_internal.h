// What the Controller view's two files share: colours, label rows, the
// player's state and the cards' fitted regions.
#pragma once
#include <imgui.h>

#include "launcher/views/widgets.h"

struct LauncherModel;
struct LauncherTheme;

namespace cview {

// The view's colours by role.
constexpr int kMuted = TH_DIM, kAccent = TH_ACCENT, kDetail = TH_ACCENT_STRONG, kWarning = TH_WARNING;

ImVec4 col(const LauncherTheme& th, int index);
void text_in(const LauncherTheme& th, int colour, const char* text);
// Wrapped at the window's edge.
void wrapped_in(const LauncherTheme& th, int colour, const char* text);
// The label muted and aligned to the frame padding, then the control after the
// theme's gap on the same line.
void label_row(const LauncherTheme& th, const char* label);

bool is_system(const LauncherModel* m, const char* id);
// config_player, 0 when outside 0..7.
int player_of(const LauncherModel* m);
bool gamepad_source(LauncherModel* m, int player);
// A gamepad source with a GUID.
bool pad_profile_present(LauncherModel* m, int player);
// The profile's button name, "?" outside its list.
const char* button_name(const LauncherModel* m, int index);
// The binding cards' state back to power-on.
void reset_view_state();

}  // namespace cview
