// GPU services until the GPU is built: no frame work.
#include "runtime/gpu/gpu.h"

extern "C" void gpu_vblank_tick(void) {}
extern "C" void gpu_vblank_clear_deferred_present(void) {}
