// Dispatch services until the dispatcher is built: nothing runs.
#include "runtime/core/dispatch.h"

int g_psx_dispatch_depth = 0;
int g_psx_call_bail = 0;

extern "C" void psx_dispatch(CPUState*, uint32_t) {}
