// What the Controller view's two files share: colours, label rows, the
// player's state and the cards, over the panels' shared helpers.
#pragma once
#include <imgui.h>

#include "launcher/views/dashboard/panel_common.h"
#include "launcher/views/widgets/widgets.h"

struct LauncherModel;
struct LauncherTheme;

namespace cview {

// The view's colours by role.
constexpr int kMuted = TH_DIM, kAccent = TH_ACCENT, kDetail = TH_ACCENT_STRONG, kWarning = TH_WARNING;

using panel::col;
using panel::text_in;
using panel::tr;
// Wrapped at the window's edge.
inline void wrapped_in(const LauncherTheme& th, int colour, const char* text) {
    panel::wrapped_in(th, colour, text, ImGui::GetContentRegionAvail().x);
}
// A bordered card the width of the region whose height follows its content.
inline void begin_card(const char* id) { panel::begin_fit_child(id, 0.0f, true); }
inline void end_card() { panel::end_fit_child(); }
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
