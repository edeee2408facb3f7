// Native-wide surfaces of the OpenGL renderer: a guest scene drawn past both
// screen edges gives the software renderer's wide picture, and the wide
// slots keep their edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/brightmoor_main.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_vblank.h"
#include "frontend/startup_services.h"
#include "render/gl/draw/gl_aspect.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/config/run_settings.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/machine/power_on.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/ws_wide_boot.h"

namespace {

class GlWide : public GlTest {
protected:
    void TearDown() override {
        gl_renderer_render_thread_stop();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 0; });
        g_host_present.gl_active = 0;
        gpu_ws_set_nw_phase_backdrop(0);
        machine_power_on_reset();
        gpu_ws_configure(4, 3, 0, 0, 0);
        // The game's 16:9 would letterbox later presents.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.aspect_num = 4;
            rs.video.aspect_den = 3;
        });
        GlTest::TearDown();
        gr_set_backend(0);
    }

    // The guest's edge-to-edge scene in native wide 16:9 drawn by software or
    // OpenGL at 1x, as the presentation reads it: the displayed rows. Then,
    // in `stretched`, the same with a green backdrop quad over most of the
    // 4:3 part, drawn while the frame's backdrop phase lasts.
    uint64_t quad_records = 0;  // records the backdrop quad made

    void boot_wide(bool opengl, std::vector<uint32_t>* picture, std::vector<uint32_t>* stretched, int* w,
                   void (*after_config)(void) = nullptr) {
        kelvane_test::boot_ws_wide_scene("16:9", 8, opengl ? start_opengl : nullptr, after_config);
        if (HasFatalFailure()) return;
        ASSERT_EQ(2, ws_mode);
        *w = ws_nw_present_width();
        picture->assign(size_t(*w) * 240, 0);
        ASSERT_EQ(*w * 240, gr_render_wide_display(picture->data(), *w * 4, 0, 0, 240));
        gpu_ws_set_nw_phase_backdrop(1);
        // With the render thread the read took the context: given back, the
        // quad is recorded with its backdrop class in the record's tag.
        if (gl_renderer_render_thread_active()) gl_renderer_render_thread_frame_boundary();
        RtStats before{};
        rt_get_stats(&before);
        for (uint32_t word : {0x2800FF00u, 0x003C000Au, 0x003C0136u, 0x0078000Au, 0x00780136u}) gpu_write_gp0(word);
        RtStats after{};
        rt_get_stats(&after);
        quad_records = after.records - before.records;
        stretched->assign(size_t(*w) * 240, 0);
        ASSERT_EQ(*w * 240, gr_render_wide_display(stretched->data(), *w * 4, 0, 0, 240));
    }

    // The software picture, then after a machine reset the OpenGL one.
    void boot_both(std::vector<uint32_t>* sw, std::vector<uint32_t>* sw_bd, int* sw_w, std::vector<uint32_t>* gl,
                   std::vector<uint32_t>* gl_bd, int* gl_w, void (*gl_after_config)(void) = nullptr) {
        boot_wide(false, sw, sw_bd, sw_w);
        if (HasFatalFailure()) return;
        gpu_ws_set_nw_phase_backdrop(0);
        machine_power_on_reset();
        gpu_ws_configure(4, 3, 0, 0, 0);
        boot_wide(true, gl, gl_bd, gl_w, gl_after_config);
    }

    static void start_opengl() {
        uint16_t* vram = gpu_get_vram();
        gl_renderer_bind_vram(vram);
        gl_renderer_request_scale(1);
        ASSERT_EQ(1, gl_renderer_init_context(window()));
        gr_set_backend(1);
        ASSERT_EQ(1, gr_backend());
        gr_init(vram);
    }
};

// 5-bit channels of a picture pixel (both renderers keep them in the top bits).
uint32_t five_bits(uint32_t p) { return (p >> 3) & 0x1F1F1F; }

// Pixels whose 5-bit channels differ, and the first few of them.
int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, std::string* first) {
    int differ = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < w; ++x) {
            if (five_bits(a[size_t(y) * w + x]) == five_bits(b[size_t(y) * w + x])) continue;
            if (++differ <= 8) *first += std::to_string(x) + "," + std::to_string(y) + " ";
        }
    return differ;
}

// The OpenGL wide pictures against the software ones: the plain scene and
// the one with the stretched backdrop quad.
void expect_wide_pictures_match(const std::vector<uint32_t>& sw, const std::vector<uint32_t>& gl,
                                const std::vector<uint32_t>& sw_bd, const std::vector<uint32_t>& gl_bd, int sw_w,
                                int gl_w) {
    std::string first;
    // The margins hold the quad's red, as the software draws them.
    EXPECT_EQ(0x1C0000u, five_bits(gl[size_t(120) * gl_w + 0]));
    EXPECT_EQ(0x1C0000u, five_bits(gl[size_t(120) * gl_w + 425]));
    EXPECT_LE(differing(sw, gl, sw_w, &first), sw_w * 240 * 4 / 1000) << first;

    // Columns 10..310 stretched by 426 / 320 about the 4:3 centre reach
    // surface columns 14..412, in both renderers.
    first.clear();
    for (const auto* p : {&sw_bd, &gl_bd}) {
        const std::vector<uint32_t>& pic = *p;
        const char* who = p == &sw_bd ? "software" : "OpenGL";
        EXPECT_EQ(0x1C0000u, five_bits(pic[size_t(90) * gl_w + 10])) << who;
        EXPECT_EQ(0x001F00u, five_bits(pic[size_t(90) * gl_w + 16])) << who;
        EXPECT_EQ(0x001F00u, five_bits(pic[size_t(90) * gl_w + 410])) << who;
        EXPECT_EQ(0x1C0000u, five_bits(pic[size_t(90) * gl_w + 416])) << who;
        EXPECT_EQ(0x1C0000u, five_bits(pic[size_t(50) * gl_w + 200])) << who << ": rows stay";
    }
    EXPECT_LE(differing(sw_bd, gl_bd, sw_w, &first), sw_w * 240 * 4 / 1000) << first;
}

TEST_F(GlWide, GuestSceneMatchesTheSoftwareWidePicture) {
    std::vector<uint32_t> sw, gl, sw_bd, gl_bd;
    int sw_w = 0, gl_w = 0;
    boot_both(&sw, &sw_bd, &sw_w, &gl, &gl_bd, &gl_w);
    if (HasFatalFailure()) return;
    ASSERT_EQ(426, sw_w);
    ASSERT_EQ(sw_w, gl_w);
    expect_wide_pictures_match(sw, gl, sw_bd, gl_bd, sw_w, gl_w);
}

TEST_F(GlWide, GuestSceneThroughTheRenderThreadMatchesTheSoftwareWidePicture) {
    std::vector<uint32_t> sw, gl, sw_bd, gl_bd;
    int sw_w = 0, gl_w = 0;
    ::testing::internal::CaptureStdout();
    boot_both(&sw, &sw_bd, &sw_w, &gl, &gl_bd, &gl_w, [] {
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 1; });
        g_host_present.gl_active = 1;  // as the window boot leaves it
    });
    const std::string log = ::testing::internal::GetCapturedStdout();
    if (HasFatalFailure()) return;
    EXPECT_NE(log.find("kelvane: render thread on (OpenGL, 2 frame(s) in flight)\n"), std::string::npos)
        << "[" << log << "]";
    ASSERT_EQ(gl_renderer_render_thread_active(), 1);
    RtStats st;
    rt_get_stats(&st);
    EXPECT_GE(st.records, 7u) << "the wide scene was recorded";
    EXPECT_GE(quad_records, 1u) << "the backdrop quad was recorded";
    RtAcquireEvent ev[64];
    const int n = rt_acquire_events(ev, 64);
    // Only the swap interval set at the start and the test's read took the
    // context: every wide operation of the scene was recorded.
    std::string reasons;
    for (int i = 0; i < n; ++i) reasons += std::string(ev[i].reason ? ev[i].reason : "?") + " ";
    EXPECT_EQ(reasons, "render_wide_display render_wide_display set_swap_interval ");
    ASSERT_EQ(426, sw_w);
    ASSERT_EQ(sw_w, gl_w);
    expect_wide_pictures_match(sw, gl, sw_bd, gl_bd, sw_w, gl_w);
    gl_renderer_render_thread_stop();
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(GlWide, SlotsTrackingAndFeedback) {
    gl_renderer_bind_vram(gpu_get_vram());
    ASSERT_TRUE(init());
    glb_wide_configure(426, 53);
    glb_wide_set_target(0);
    const GLuint first = g_wide_cur;
    ASSERT_NE(0u, first);
    // The same width again keeps the surfaces.
    glb_wide_configure(426, 53);
    EXPECT_EQ(first, g_gl_present_surfaces.wide_fbo[0]);
    // Four bases hold the four slots; a fifth gets none and stays 4:3.
    for (int base : {320, 640, 700}) {
        glb_wide_set_target(base);
        EXPECT_NE(0u, g_wide_cur) << base;
    }
    glb_wide_set_target(100);
    EXPECT_EQ(0u, g_wide_cur);
    EXPECT_EQ(0, gl_wide_target_current());

    // Feedback: from the surface of 320 (red) into the current one; the
    // current surface as its own source does nothing.
    glb_wide_set_target(0);
    ASSERT_EQ(1, glb_wide_clear(320, 0, 512, 0x001F));
    EXPECT_EQ(0, glb_wide_feedback_rect(0, 0, 0, 0, 0, 10, 10, 128, 128, 128, 1, -1));
    // Ten columns from 40 left of the 4:3 area, the same columns of the source.
    EXPECT_EQ(1, glb_wide_feedback_rect(320, 280, 0, -40, 0, 10, 10, 128, 128, 128, 1, -1));
    const int slot = wide_slot_of(g_wide_cur);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(13, g_gl_present_surfaces.stale_x0[slot]);
    EXPECT_EQ(23, g_gl_present_surfaces.stale_x1[slot]);
    EXPECT_EQ(10, g_gl_present_surfaces.stale_y1[slot]);
    std::vector<uint32_t> pix(size_t(426) * 512);
    int w = 0, h = 0;
    ASSERT_EQ(426 * 512, glb_wide_dump_full(pix.data(), int(pix.size()), &w, &h, 0));
    EXPECT_EQ(0xF80000u, pix[13] & 0xFFFFFFu);
    EXPECT_EQ(0xF80000u, pix[size_t(9) * 426 + 22] & 0xFFFFFFu);
    EXPECT_EQ(0u, pix[23] & 0xFFFFFFu) << "ten columns";
    EXPECT_EQ(0u, pix[size_t(10) * 426 + 13] & 0xFFFFFFu) << "ten rows";

    // A mirrored backdrop far past both edges stays inside the surface.
    g_gl_present_surfaces.stale_x0[slot] = g_gl_present_surfaces.stale_x1[slot] = g_gl_present_surfaces.stale_y0[slot] =
        g_gl_present_surfaces.stale_y1[slot] = 0;
    const float v[3][6] = {{-5000, -20, 0, 0, 0, 0}, {5000, 100, 0, 0, 0, 0}, {0, 900, 0, 0, 0, 0}};
    wst_note_draw(g_wide_cur, &v[0][0], 3, 6, 53, -1.5f, 160.0f, 0);
    EXPECT_EQ(0, g_gl_present_surfaces.stale_x0[slot]);
    EXPECT_EQ(426, g_gl_present_surfaces.stale_x1[slot]);
    EXPECT_EQ(0, g_gl_present_surfaces.stale_y0[slot]);
    EXPECT_EQ(512, g_gl_present_surfaces.stale_y1[slot]);
    // Margins only: both margins rebuilt, the centre part stays tracked.
    g_gl_present_surfaces.stale_x0[slot] = 10;
    g_gl_present_surfaces.stale_x1[slot] = 400;
    g_gl_present_surfaces.stale_y1[slot] = 100;
    wst_rebuild(slot, 1);
    EXPECT_EQ(53, g_gl_present_surfaces.stale_x0[slot]);
    EXPECT_EQ(373, g_gl_present_surfaces.stale_x1[slot]);
    wst_rebuild(slot, 0);
    EXPECT_GE(g_gl_present_surfaces.stale_x0[slot], g_gl_present_surfaces.stale_x1[slot])
        << "a whole rebuild empties it";

    // A flat rectangle over the whole 4:3 part fills its rows edge to edge;
    // a narrower one stays where it is.
    GL_BACKEND.init(gpu_get_vram());
    gl_renderer_set_wide_fast(0);
    GL_BACKEND.draw_flat_rect(0, 100, 320, 20, 0x03E0);
    GL_BACKEND.draw_flat_rect(10, 130, 100, 20, 0x7C00);
    // The full dump leaves the untextured batch alone.
    ensure_cpu();
    ASSERT_EQ(426 * 512, glb_wide_dump_full(pix.data(), int(pix.size()), &w, &h, 0));
    for (int x : {0, 52, 53, 200, 425}) EXPECT_EQ(0x00F800u, pix[size_t(110) * 426 + x] & 0xFFFFFFu) << x;
    EXPECT_EQ(0x0000F8u, pix[size_t(140) * 426 + 63] & 0xFFFFFFu);
    EXPECT_EQ(0u, pix[size_t(140) * 426 + 0] & 0xFFFFFFu);
    EXPECT_EQ(0u, pix[size_t(140) * 426 + 200] & 0xFFFFFFu);

    glb_wide_configure(0, 53);
    for (int i = 0; i < k_wide_slots; ++i) EXPECT_EQ(0u, g_gl_present_surfaces.wide_fbo[i]) << i;
    EXPECT_EQ(0, g_gl_present_surfaces.wide_w);
    EXPECT_EQ(0u, g_wide_cur);
}

TEST_F(GlWide, LimitNarrowsTheAspectAndRefusesWideSurfacesOnce) {
    setenv("PSX_GL_MAX_DIM", "2048", 1);
    setenv("PSX_GL_HIRES_WINDOW", "1", 1);
    env_reset_for_test();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(4);
    const bool up = init();
    unsetenv("PSX_GL_MAX_DIM");
    unsetenv("PSX_GL_HIRES_WINDOW");
    env_reset_for_test();
    ASSERT_TRUE(up);
    ASSERT_EQ(4, gl_renderer_out_scale());
    int num = 21, den = 9;
    EXPECT_EQ(1, gl_renderer_fit_wide_aspect(320, &num, &den));
    EXPECT_EQ(511, num);
    EXPECT_EQ(240, den);
    num = 16;
    den = 9;
    EXPECT_EQ(0, gl_renderer_fit_wide_aspect(320, &num, &den));
    EXPECT_EQ(16, num);

    // 600 columns at 4x are 2400 texels: refused, said once per width.
    ::testing::internal::CaptureStdout();
    glb_wide_configure(600, 140);
    glb_wide_set_target(0);
    glb_wide_set_target(0);
    EXPECT_EQ(0u, g_wide_cur);
    glb_wide_configure(601, 140);
    glb_wide_set_target(0);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(2, count_of(log, "exceeds the GPU limit 2048; presenting 4:3")) << log;
    EXPECT_EQ(1, count_of(log, "native-wide surface 2400x2048 at 4x")) << log;
    glb_wide_configure(426, 53);
    glb_wide_set_target(0);
    EXPECT_NE(0u, g_wide_cur) << "1704 texels fit";
}

}  // namespace
