// The save-state and rewind browsers' presentation until they land: nothing
// to show, nothing to rebuild.
#include "frontend/frontend_services.h"

extern "C" {
void psx_savestate_menu_note_slots_changed(void) {}
int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
}
int psx_rewind_needs_present(void) { return 0; }
int psx_rewind_overlay_image(const uint32_t** pixels, int* width, int* height) {
    return psx_savestate_menu_overlay_image(pixels, width, height);
}
float psx_rewind_slide(void) { return 0.0f; }
}
