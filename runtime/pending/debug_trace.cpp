// Diagnostic rings until the debug server is built: nothing is recorded.
#include "debug/trace.h"

extern "C" void gpu_timeline_note(uint8_t, uint32_t, uint32_t) {}
extern "C" void event_ring_record_aux(uint32_t, uint8_t, uint32_t) {}
