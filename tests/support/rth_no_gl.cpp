// The render thread's ring with the real executor and no GL context.
#include "tests/support/rth_no_gl.h"

#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/host/host_osd.h"

namespace kelvane_test {

namespace {
void no_context(void*, int) {}
}  // namespace

bool rth_no_gl_start(int (*present_sink)(uint16_t, const int*, int), bool (*images)(int, const uint32_t**, int*, int*),
                     int64_t (*frames_ahead)(void)) {
    rth_exec_power_on_reset();
    host_osd_power_on_reset();
    // The source and sinks are set before rt_start, so the executor finds them from its first
    // command on.
    rth_overlay_source_for_test(images);
    rth_present_sink_for_test(present_sink);
    rth_frames_ahead_for_test(frames_ahead);
    const RtConfig c = {k_rt_min_ring_bytes, 2, gl_rth_exec, no_context, nullptr, nullptr};
    if (rt_start(&c) != 1) return false;
    // Set last, once the ring has started, and cleared first on stopping.
    g_rth_on.store(true);
    return true;
}

void rth_no_gl_stop() {
    g_rth_on.store(false);
    // The ring stops before the test hooks and state go, so the executor does not run with them
    // half removed.
    rt_stop();
    rth_overlay_source_for_test(nullptr);
    rth_present_sink_for_test(nullptr);
    rth_frames_ahead_for_test(nullptr);
    rth_exec_power_on_reset();
    host_osd_power_on_reset();
}

}  // namespace kelvane_test
