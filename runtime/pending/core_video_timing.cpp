// Video timing until the timing generator is built: changes are accepted and
// remembered only.
#include "runtime/core/video_timing.h"

static int s_pal = 0;

extern "C" int psx_video_timing_set_pal(int pal) {
    int p = pal != 0;
    if (p == s_pal) return 0;
    s_pal = p;
    return 1;
}
