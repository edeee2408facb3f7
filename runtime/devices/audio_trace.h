// Audio trace: events noted by the audio producers.
#pragma once
#include <cstdint>

extern "C" {
void audio_trace_event(uint32_t kind, uint32_t value, uint32_t extra);
}
