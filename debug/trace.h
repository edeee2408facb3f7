// GPU timeline ring.
#pragma once
#include <cstdint>

extern "C" {
void gpu_timeline_note(uint8_t kind, uint32_t a, uint32_t b);
}
