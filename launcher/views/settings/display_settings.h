// The display settings view that the Settings view's video panel draws: the
// full layout when the host offers any advanced video option, else the basic
// one, each a fixed list of rows shown by the host's offers and the model's
// state.
#pragma once
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

// One row of a layout: its caption, when it shows, and how it is drawn (the
// caption is the row routine's own label, kept here so layouts can be listed).
struct DisplayRow {
    const char* caption;
    bool (*shown)(const LauncherModel* model);
    void (*draw)(LauncherModel* model, const LauncherTheme& theme);
    const char* (*caption_of)(const LauncherModel* model);  // null: caption
};

// True when the host offers any of the advanced video options.
bool display_full_layout(const LauncherModel* model);
// The rows of the layout the model gets (terminated by a null draw).
const DisplayRow* display_layout_rows(const LauncherModel* model);
// The captions of the rows this model shows, in order.
std::vector<std::string> display_row_captions(const LauncherModel* model);

// The "DISPLAY" heading and every shown row.
void draw_display_controls(LauncherModel* model, const LauncherTheme& theme);
