// The panels the Dashboard, Settings and Controller views are assembled from:
// one static row per panel with its view, its place in the view, an optional
// availability test and its draw operation. A console's profile lists the ids
// it wants per view; a listed panel shows when the registry knows it and it is
// available for the model.
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

enum : int32_t {
    LAUNCHER_PANEL_LEAD = 0,   // the view's lead panel
    LAUNCHER_PANEL_SIDE = 1,   // a side card the view may stack in its side column
    LAUNCHER_PANEL_CLOSE = 2,  // drawn after the others
};

struct LauncherPanel {
    const char* id;  // matched exactly; null ends the registry
    int32_t view;    // 0 Dashboard, 1 Settings, 2 Controller
    int32_t placement;
    bool (*available)(const LauncherModel* model);  // null: always available
    void (*draw)(LauncherModel* model, const LauncherTheme& theme);
};

extern "C" {
// The first row; rows follow until one whose id is null.
const LauncherPanel* launcher_panels_all(void);
// The row whose id equals `name` byte for byte; null for a null or unknown name.
const LauncherPanel* launcher_panel_find(const char* name);
// False for a null panel; true without a test; else the test's answer.
bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model);
}

// The row of `id` when the profile list (null-terminated, null: empty) holds
// it, the registry knows it and it is available; else null.
const LauncherPanel* launcher_panel_usable(const LauncherModel* model, const char* const* list, const char* id);

// Tests: rows (ending in a null id) that stand in for the registry; null
// restores it.
void launcher_panels_override_for_test(const LauncherPanel* rows);
