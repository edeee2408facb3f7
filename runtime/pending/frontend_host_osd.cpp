// On-screen toasts until the display layer exists: nothing is shown (callers
// also log their message).
#include "runtime/host/host_osd.h"

extern "C" void host_osd_push(const char*, float) {}

// No volume control yet: full volume leaves the samples untouched.
extern "C" int host_volume_get(void) { return 100; }

// Nothing to draw over a software-presented frame yet.
extern "C" void host_osd_draw_sdl(void*) {}
