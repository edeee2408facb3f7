// Globals of the generated-code contract that generated code writes and the
// runtime's diagnostics read.
#include "runtime/include/psx_contract.h"

uint32_t g_debug_last_store_pc = 0;
uint32_t g_psx_last_fn_entry = 0;
