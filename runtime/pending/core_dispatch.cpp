// Registry state until the dispatcher is built: no backend is active.
#include "runtime/core/dispatch.h"

PsxBiosImage psx_bios_image = {};
uint32_t g_debug_current_func_addr = 0;
