// Overlay capture around CD data landing in RAM until the capture store is
// built: nothing captured.
#include "runtime/overlay/overlay.h"

extern "C" void overlay_capture_before_dma(uint32_t, uint32_t) {}
extern "C" void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t*) {}
