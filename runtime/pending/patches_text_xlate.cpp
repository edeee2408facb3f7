// Text translation until it is built: no translation is active.
#include "runtime/patches/text_xlate.h"

extern "C" void text_xlate_on_dispatch(CPUState*, uint32_t) {}
