// Neutral window-loop state until the loop is built: no theme, no commit, no
// images, no pads, and no backdrop.
#include "launcher/pending/launcher_views_loop.h"

const LauncherTheme* g_th = nullptr;
LauncherModPreparation* s_launch_commit = nullptr;
LauncherTexture g_brand{}, g_wordmark{};
LauncherPadInfo g_pads[8]{};
int g_pad_count = 0;

bool views_commit_busy(void) { return false; }
void draw_crt_background(const ImVec2&, const ImVec2&) {}
