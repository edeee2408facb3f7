// What the frame takes from the window loop, its assets and the backdrop, not
// built yet: the run's theme, the preparation record, the logo and wordmark
// textures, the listed gamepads and the CRT backdrop.
#pragma once
#include <cstdint>

#include "launcher/model/launcher_pad_info.h"
#include "launcher/platform/launcher_platform.h"
#include "ui/launcher_theme.h"

struct ImVec2;
struct LauncherModPreparation;

extern const LauncherTheme* g_th;
extern LauncherModPreparation* s_launch_commit;
extern LauncherTexture g_brand, g_wordmark;
extern LauncherPadInfo g_pads[8];
extern int g_pad_count;

// True while the loop's commit job is queued or running.
bool views_commit_busy(void);
void draw_crt_background(const ImVec2& position, const ImVec2& size);
