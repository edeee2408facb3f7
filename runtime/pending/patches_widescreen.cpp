// Widescreen services until the patch layers are built: nothing is recorded.
#include "runtime/patches/widescreen.h"

extern "C" void psx_ws_note_gte_project(uint32_t) {}
extern "C" void gpu_ws_note_gte_sxy(int32_t, int32_t) {}
