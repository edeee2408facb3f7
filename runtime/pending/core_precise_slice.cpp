// Precise slices until they are built: never running.
#include "runtime/core/dispatch/precise_slice.h"

int g_precise_mode = 0;
