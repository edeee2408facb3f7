// Presentation state until the present path is built: no frame was presented.
#include "render/present.h"

uint64_t s_frame_count = 0;
