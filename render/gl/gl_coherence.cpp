// Coherence between the processor copy of VRAM and the GL copy.
#include "render/gl/gl_state.h"

void gl_coherence_reset(void) {}
void gl_coherence_shutdown(void) {}

extern "C" void gl_rth_acquire(const char*) {}
