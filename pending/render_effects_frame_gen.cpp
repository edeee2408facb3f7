// Frame generation's real-frame planning (from the pair of slots on) until it
// is built: no flip is taken over, so no real frame is held.
#include <cstdint>

#include "render/effects/fg_state.h"
#include "render/gl/rt_ring.h"

int fg_plan_present(const RtRecordHeader*, const uint8_t*) { return 0; }
