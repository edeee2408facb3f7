// Diagnostic rings: GPU timeline and event ring.
#pragma once
#include <cstdint>

extern "C" {
void gpu_timeline_note(uint8_t kind, uint32_t a, uint32_t b);
void event_ring_record_aux(uint32_t kind, uint8_t detail, uint32_t aux);
}
