// The Settings view's row layout, shared by the display and audio views: a
// dim label on the left and one control ending at the right edge, sized so
// that every choice's label fits and never narrower than 150 points; fixed
// choice combos, the fullscreen, aspect and vsync rows.
#pragma once
#include <string>

#include "launcher/model/model_options.h"

struct LauncherModel;
struct LauncherTheme;

// The small gap of a LauncherTheme (metric 1; 8 in the PlayStation theme).
enum : int { TH_METRIC_SMALL_GAP = 1 };

struct SettingsChoice {
    int value;
    const char* label;
};
extern const SettingsChoice kScaleChoices[6];
extern const SettingsChoice kRunAheadChoices[5];

// No button or combo of a settings row is narrower than this.
constexpr float kSettingsMinControl = 150.0f;

// A row's control width: `wanted` (the widest label plus the frame padding,
// at least 150) when the room beside the label allows it, else the room, but
// never below 150.
float settings_control_width(float wanted, float room);
// The translated label width and the room a control has beside it.
float settings_row_room(const char* label, const LauncherTheme& theme);

// Draws the translated label in the dim text colour (with its tooltip for the
// labels that have one) and leaves the cursor where a control of
// `control_width` ends at the right edge.
void row_label_right(const char* label, const LauncherTheme& theme, float control_width);
// A labelled combo over `choices`; the chosen value, or `current` when none
// was chosen this frame. The preview is empty when no entry equals `current`.
int settings_combo_row(const char* label, const LauncherTheme& theme, const char* id, const SettingsChoice* choices,
                       int count, int current);
// Label sink for launcher_model_each_cycle_label: widens *(float*)max_width
// to the translated text's width.
void settings_measure_label(const char* text, void* max_width);
// The width of a cycle button over every label `cycle` steps through, for a
// row labelled `row_label`.
float settings_cycle_width(const LauncherModel* m, LauncherCycleFn cycle, LauncherLabelFn label,
                           const char* row_label, const LauncherTheme& theme, float extra = 0.0f);
// A cycle-button row: the label, then a 30-point button showing the current
// (translated) choice; true when pressed. `scope` is an ID scope or null.
bool settings_cycle_row(LauncherModel* m, const char* row_label, const LauncherTheme& theme, const char* scope,
                        LauncherCycleFn cycle, LauncherLabelFn label, bool enabled = true,
                        const char* shown = nullptr);
// A checkbox row placed as if its control were `control_width` wide (0: the
// frame height); true when clicked.
bool settings_check_row(const char* row_label, const LauncherTheme& theme, const char* id, bool checked,
                        float control_width = 0.0f);

// The rest of a folder row: the folder (or "(not set)") in the dim text
// colour, shortened from the left, and "Browse" (78 x 30) at the right edge
// asking for a folder titled `title`; a chosen folder goes to `set`.
void settings_folder_browse(LauncherModel* m, const LauncherTheme& theme, const char* folder, const char* title,
                            void (*set)(LauncherModel*, const char*));

float vsync_combo_w(const LauncherTheme& theme);
void row_fullscreen(LauncherModel* m, const LauncherTheme& theme);
void draw_aspect_row(LauncherModel* m, const LauncherTheme& theme);
bool draw_vsync_overridden_row(LauncherModel* m, const LauncherTheme& theme);

// Tooltips: at once (also over disabled items), or after the normal delay.
void settings_tip_now(const char* text, bool translate = false);
void settings_tip_delayed(const char* text, bool translate = false);
// The last named folder of a path: after the last "/" or "\\" that more text
// follows, without trailing separators ("a/b/" gives "b").
std::string settings_last_component(const char* path);
