// Provisional declarations of the small widgets and the Settings frame state
// (their owner is not built yet), with the names the owner's headers use.
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

enum : int {
    TH_INSET = 2,
    TH_PANEL = 3,
    TH_BORDER = 6,
    TH_ACCENT_STRONG = 7,
    TH_ACCENT = 10,
    TH_TEXT = 11,
    TH_DIM = 12,
    TH_SUCCESS = 13,
    TH_WARNING = 14,
};
enum : int { TH_METRIC_GAP = 2 };

void eyebrow_tracked(const char* text);
char* elide_left(const char* text, float max_width, char* out, size_t out_size);

extern bool g_settings_two_col;
bool launcher_video_panel_basic(const LauncherModel* model);
bool launcher_audio_panel_basic(const LauncherModel* model);

// The registry's panels this branch draws (the registry declares them).
void panel_video_draw(LauncherModel* m, const LauncherTheme& th);
void panel_audio_draw(LauncherModel* m, const LauncherTheme& th);
void panel_system_draw(LauncherModel* m, const LauncherTheme& th);
void panel_solar_draw(LauncherModel* m, const LauncherTheme& th);
void panel_identity_draw(LauncherModel* m, const LauncherTheme& th);
