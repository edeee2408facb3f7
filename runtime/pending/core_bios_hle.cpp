// BIOS call emulation until it is built: both features stay off.
#include "runtime/core/dispatch/bios_hle.h"

PsxBiosHleHook g_psx_bios_hle_hook = nullptr;

extern "C" void psx_bios_hle_configure(int, int) {}
