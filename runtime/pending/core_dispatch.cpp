// Dispatch services until the dispatcher is built: nothing runs.
#include "runtime/core/dispatch.h"

int g_psx_dispatch_depth = 0;
int g_psx_call_bail = 0;

extern "C" void psx_dispatch(CPUState*, uint32_t) {}
// Registry state until the dispatcher is built: no backend is active.

PsxBiosImage psx_bios_image = {};
uint32_t g_debug_current_func_addr = 0;
