// GPU timeline until the debug server is built: nothing is recorded.
#include "debug/trace.h"

extern "C" void gpu_timeline_note(uint8_t, uint32_t, uint32_t) {}
