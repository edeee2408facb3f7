// Widescreen layer: the services the GTE calls.
#pragma once
#include <cstdint>

extern "C" {
void psx_ws_note_gte_project(uint32_t count);
void gpu_ws_note_gte_sxy(int32_t sx, int32_t sy);
}
