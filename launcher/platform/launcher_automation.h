// Scripted runs of the launcher: QVL_SCRIPT holds commands separated by ';',
// played back one per frame ("view:settings; wait:2; shot:out.png; quit").
#pragma once

struct LauncherModel;
struct LauncherPlatform;

extern "C" {
// Reads QVL_SCRIPT (at most 2047 characters, 64 commands); active when one
// command remains, with "[dbg] script: N commands" on stderr.
void launcher_debug_init(void);
int launcher_debug_active(void);
// One frame's step with the model; 1 when the script ended, and the model's
// exit_action is then 2 (quit).
int launcher_debug_step(LauncherPlatform* p, LauncherModel* m);
// A step before the model exists: only size, click, key, text, wait, shot and
// quit run; any other command waits, in order, for the model.
int launcher_debug_step_pending(LauncherPlatform* p);
// The current GL framebuffer as an RGB PNG; 1 on success.
int launcher_capture_png(const char* path, int width, int height);
// Inactive with no script. Tests only.
void launcher_debug_reset_for_test(void);
}
