// The save-state browser's host state until the browser host is built:
// closed, slot 0.
#include "render/gl/present_input.h"
#include "runtime/host/host_osd.h"

extern "C" {
int savestate_menu_open = 0, savestate_menu_slot = 0;
int savestate_menu_ignore_toggle_release = 0;
int32_t savestate_menu_open_key = 0;
}
