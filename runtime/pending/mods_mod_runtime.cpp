// Mod runtime services until the mod runtime is built: no mods, no banks.
#include "mods/mod_runtime.h"

extern "C" void mod_runtime_on_vblank(void) {}
extern "C" uint32_t mod_texture_packet_bank(uint32_t, const uint32_t*, uint32_t) { return 0; }
extern "C" int mod_texture_packet_precision(uint32_t, float*, float*) { return 0; }
