// Execution markers until the interpreter is built.
#include "runtime/core/interp.h"

int g_exec_phase = 0;
