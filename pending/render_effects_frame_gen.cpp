// Frame generation's executor steps until they are built: nothing is captured
// and no present is taken over by the real-frame planning.
#include <cstdint>
#include <initializer_list>

#include "render/gl/rt_ring.h"

void fg_capture_record(const RtRecordHeader*, const uint8_t*) {}
int fg_plan_present(const RtRecordHeader*, const uint8_t*) { return 0; }

// No generated frames: nothing measured, and a hold request has no one to hold.
extern "C" uint64_t gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* measured, uint64_t* cost_ns) {
    for (uint64_t* p : {generated, measured, cost_ns})
        if (p) *p = 0;
    return 0;
}
extern "C" void gl_renderer_frame_gen_hold(int, double) {}
