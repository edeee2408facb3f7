// The assist or host shortcut rows that the Assist Tools page and the
// Controller view's shortcuts card share (assist_credits_page.cpp).
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// The Controller column shows: always on other consoles; on PSX only while
// player 1 is on a gamepad that is listed.
bool assist_controller_column(const LauncherModel* m);
// SDL's name of the action's key, "(unbound)" when none or nameless.
void assist_key_text(const LauncherModel* m, int action, char* out, size_t size);
// The action's pad code; on PSX a single button or axis reads "select + ...".
void assist_pad_text(const LauncherModel* m, int action, char* out, size_t size);
// How a shortcut table looks: its id and flags, the column sizes (widths or
// stretch weights), the buttons' width (negative: the column's) and their
// captions while capturing.
struct AssistTableLook {
    const char* id;
    int flags;
    int column_flags;
    float columns[3];
    float button_width;
    const char* key_capture;
    const char* pad_capture;
};
// One row per action: its name, the key button and, `with_pad`, the pad
// button; a click starts the action's capture.
void assist_table(LauncherModel* m, const AssistTableLook& look, bool with_pad);
// The dim notes under a shortcut table: the Select rule on PSX (only with the
// column when `single_needs_column`), or why the column is hidden.
void assist_notes(LauncherModel* m, const LauncherTheme& th, bool with_pad, bool single_needs_column = false);
