// Guest video timing (NTSC/PAL frame and line lengths).
#pragma once
#include <cstdint>

extern "C" {
// Sets the video standard; returns 1 when it changed.
int psx_video_timing_set_pal(int pal);
}
