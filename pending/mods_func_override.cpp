// The function override table until the mod runtime's override layer is built:
// no override is installed.
#include "mods/func_override.h"

extern "C" int func_override_count(void) { return 0; }
extern "C" int func_override_get_ex(int, char*, size_t, uint32_t*, uint64_t*, uint64_t*, int*, int*) { return 0; }
