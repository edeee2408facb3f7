// The palettes and metrics the menu renderers draw with, chosen by a short
// platform name ("psx", "gba", ...). Pure lookups: nothing is kept.
#pragma once
#include <cstdint>

extern "C" {

// Colour roles the renderers use; the others belong to the launcher views.
enum : int {
    LAUNCHER_COLOUR_WINDOW = 0,
    LAUNCHER_COLOUR_PANEL = 2,
    LAUNCHER_COLOUR_HOVERED = 3,
    LAUNCHER_COLOUR_BUTTON = 4,
    LAUNCHER_COLOUR_RAISED = 5,
    LAUNCHER_COLOUR_BORDER = 6,
    LAUNCHER_COLOUR_PRESSED = 8,
    LAUNCHER_COLOUR_HIGHLIGHT = 10,
    LAUNCHER_COLOUR_TEXT = 11,
    LAUNCHER_COLOUR_MUTED = 12,
    LAUNCHER_COLOUR_COUNT = 17,
    LAUNCHER_METRIC_COUNT = 11,
};

struct LauncherTheme {
    float colours[LAUNCHER_COLOUR_COUNT][4];  // RGBA, 0..1
    float metrics[LAUNCHER_METRIC_COUNT];     // pixels
    int32_t scanlines;                        // 1: launcher views draw scanlines in colour 16
};

// Only the first two or three characters count, letters in either case; null,
// empty and unknown names give the default theme.
LauncherTheme launcher_theme_by_name(const char* name);
LauncherTheme launcher_theme_n64(void);
LauncherTheme launcher_theme_nes(void);
LauncherTheme launcher_theme_gbc(void);
LauncherTheme launcher_theme_gb(void);
LauncherTheme launcher_theme_genesis(void);
}
