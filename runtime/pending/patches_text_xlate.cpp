// Text translation until it is built: no patches to re-apply.
#include "runtime/patches/text_xlate/text_xlate.h"

extern "C" void text_xlate_vram_upload(int, int, int, int) {}
