// Audio trace until it is built: events are not recorded.
#include "runtime/devices/audio_trace.h"

extern "C" void audio_trace_event(uint32_t, uint32_t, uint32_t) {}
