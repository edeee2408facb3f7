// Mod runtime services used by the core.
#pragma once
#include <cstdint>

extern "C" {
void mod_runtime_on_vblank(void);
// Bank id of a 9-word textured-triangle packet in mod texture memory, else 0.
uint32_t mod_texture_packet_bank(uint32_t source_addr, const uint32_t* words, uint32_t count);
// Sub-pixel positions (x0, y0, x1, y1, x2, y2) and perspective weights of such a packet.
int mod_texture_packet_precision(uint32_t source_addr, float* out_weights3, float* out_positions6);
}
