// Vsync-query emulation until it is built: never answers.
#include "runtime/core/dispatch/vsync_hle.h"

extern "C" int psx_vsync_query_hle_try(CPUState*, uint32_t) { return 0; }
