// Frame generation's executor steps until they are built: nothing is captured
// and no present is taken over by the real-frame planning.
#include <cstdint>

#include "render/gl/rt_ring.h"

void fg_capture_record(const RtRecordHeader*, const uint8_t*) {}
int fg_plan_present(const RtRecordHeader*, const uint8_t*) { return 0; }
