// Mod host-output scope until the mod runtime is built: no mod output code runs.
#include "runtime/core/timing/cycles_scale.h"

extern "C" int psx_mod_host_output_scope(void) { return 0; }
