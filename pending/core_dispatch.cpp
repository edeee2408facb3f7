// Dispatch state whose owner is not built yet: no guest call units exist, so
// the host is never inside one.
#include "runtime/core/dispatch/dispatch.h"

int32_t g_call_unit_depth = 0;
