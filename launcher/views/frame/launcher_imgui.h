// The launcher window's run: a front end opens the window, builds the model
// and the theme, and calls launcher_backend_run on the thread that owns the
// window until the user plays, quits or a rebuild asks for a restart.
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherPlatform;
struct LauncherTheme;

extern "C" {
// "Dear ImGui".
const char* launcher_backend_name(void);
// 1 play (the PSX pad assignments are written first), 2 quit, 3 restart.
// One run at a time; all three records stay the caller's.
int32_t launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);
}
