// The game launcher window's test hook: called once per frame after drawing
// and before the buffers swap, with the drawable's size, so a test can read
// the frame back and push SDL events for the next one.
#pragma once

typedef void (*BmrLauncherFrameHook)(void* user, int frame, int width, int height);
// Null removes the hook.
void bmr_launcher_set_frame_hook_for_test(BmrLauncherFrameHook hook, void* user);
// While a hook is set: the text the current frame drew through its widgets,
// one line per item (empty outside a hooked run).
const char* bmr_launcher_frame_text_for_test(void);
// The tab (0..3) the next window opens on; -1 leaves the first one.
void bmr_launcher_open_tab_for_test(int tab);

// The launcher's session state back to its first form: no frame hook, the
// desktop's dialog and folder opener, SDL shut down by the launcher library's
// close.
void bmr_launcher_power_on_reset(void);
