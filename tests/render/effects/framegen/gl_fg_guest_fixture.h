// A GL test that runs a guest program with the render thread and frame
// generation: each case ends with the thread stopped and the machine, frame
// generation and renderer back at power-on.
#pragma once
#include "frontend/present/present_vblank.h"
#include "render/effects/framegen/fg_control.h"
#include "render/gl/gl_host.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/config/run_settings.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/machine/power_on.h"
#include "tests/support/gl_fixture.h"

class GlFgGuestTest : public GlTest {
protected:
    void TearDown() override {
        gl_renderer_render_thread_stop();
        fg_power_on_reset();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 0; });
        host_present_state()->gl_active = 0;
        machine_power_on_reset();
        GlTest::TearDown();
        gr_set_backend(0);
    }
};
