// Interpreter services until the interpreter is built: nothing can be
// interpreted, so every instruction reports itself as unsupported.
#include "runtime/core/interp.h"

uint8_t g_unsupported_seen = 0;
int g_mixed_depth = 0;

extern "C" int dirty_ram_dispatch(CPUState*, uint32_t, uint32_t) { return 0; }
extern "C" int exec_one_fetched(CPUState*, uint32_t, uint32_t, uint32_t*) {
    g_unsupported_seen = 1;
    return 0;
}
