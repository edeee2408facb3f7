// Frame generation's executor steps until they are built: nothing is captured
// and no present is taken over by the real-frame planning.
#include <cstdint>

#include "render/gl/rt_ring.h"

void fg_capture_record(const RtRecordHeader*, const uint8_t*) {}
int fg_plan_present(const RtRecordHeader*, const uint8_t*) { return 0; }

// No statistics: nothing is written.
#include "render/gl/gl_renderer.h"
extern "C" int gl_renderer_frame_gen_json(char* buf, int size) {
    if (buf && size > 0) buf[0] = '\0';
    return 0;
}
