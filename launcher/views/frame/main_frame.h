// The launcher's frame: the backdrop, the header with its navigation, the body
// of the current view (0 Dashboard ... 9 sign-in), the footer and the dialogs
// in their fixed order. The window loop calls draw_ui once per ImGui frame.
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// One frame; the outcome lands in the model's exit_action. The fourth
// argument is not read.
void draw_ui(LauncherModel* model, const LauncherTheme& theme, int window_width, int);

// State of the frame that the panels read (all false / 0 at start).
extern float g_game_visible_h;       // the body's height this frame
extern bool g_game_fill_h;           // the game panel fills its column's height
extern bool g_save_fill_h;           // the save panel fills the remaining height
extern bool g_settings_two_col;      // Settings is in two columns this frame
extern bool g_lobby_settings_synced; // the room settings dialog copied the room's settings

// Whether the Settings view's video panel has only the common rows, and the
// audio panel only volume and output.
bool launcher_video_panel_basic(const LauncherModel* model);
bool launcher_audio_panel_basic(const LauncherModel* model);

// Called by each dialog before its BeginPopupModal: opens the popup when its
// model flag asks and it is not open, centred on the main viewport whenever
// it appears.
void frame_modal_prepare(const char* name, bool requested);

// The dialogs in the order the frame draws them; `netplay` rows only while
// the host offers netplay.
struct LauncherFrameModal {
    const char* name;
    void (*draw)(LauncherModel* model, const LauncherTheme& theme);
    bool netplay;
};
// The frame's dialogs in order; `count` receives how many.
const LauncherFrameModal* launcher_frame_modals(size_t* count);
// Tests: rows (count of them) that stand in for the frame's dialogs; null
// restores them.
void launcher_frame_modals_override_for_test(const LauncherFrameModal* rows, size_t count);
// Tests: forgets the fitted heights of content-sized regions.
void launcher_frame_reset_for_test();
