// Text translation until it is built: no translation is active and no VRAM
// patches exist to re-apply.
#include "runtime/patches/text_xlate.h"

extern "C" void text_xlate_on_dispatch(CPUState*, uint32_t) {}
extern "C" void text_xlate_vram_upload(int, int, int, int) {}
