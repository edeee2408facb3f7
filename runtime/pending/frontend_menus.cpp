// The runtime menu and the save-state browser are not built yet: the menu
// never opens and the browser says so on screen when asked to open.
#include "render/gl/present_input.h"
#include "runtime/host/host_osd.h"

extern "C" {
int savestate_menu_open = 0, savestate_menu_slot = 0;
int savestate_menu_ignore_toggle_release = 0;
int32_t savestate_menu_open_key = 0;

void psx_savestate_menu_set_state(int open, int) {
    if (open) host_osd_push("Save states not available", 1.5f);
}

int psx_runtime_menu_open(void) {
    host_osd_push("Game menu not available", 1.5f);
    return 0;
}
}
