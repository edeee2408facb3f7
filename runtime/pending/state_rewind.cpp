// The rewind browser's slide animation is not built yet: nothing advances.
#include "render/gl/present_input.h"

extern "C" void psx_rewind_present_tick(uint64_t) {}
