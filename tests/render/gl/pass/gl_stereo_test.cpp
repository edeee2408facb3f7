// Stereo eye pairs on the GL side under Xvfb and llvmpipe: eyes captured out
// of their transactions, the capture pair's read-back, publishing with the
// side-by-side present, a whole pair run by the pair driver, the dumps, and
// the XR eye copy of the published pair into a texture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/gl_pass.h"
#include "render/gl/pass/pass_diag.h"
#include "render/gl/pass/render_stereo.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/xr/openxr_bridge.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/pass/render_pass.h"
#include "tests/runtime/core/memory/bus_fixture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/guest_exe.h"
#include "tests/support/png_stored_reader.h"

namespace {

// Each constant fills one five-bit channel of a 15-bit pixel, red in the lowest bits: 0x03E0 is
// 0x1F shifted up by 5 and 0x7C00 is 0x1F shifted up by 10. With a single channel lit, dominant()
// can tell which fill a pixel came from.
constexpr uint16_t k_red = 0x001F, k_green = 0x03E0, k_blue = 0x7C00;

// The dominant channel of an RGBA pixel: 0 red, 1 green, 2 blue.
int dominant(const uint8_t* px) {
    int best = 0;
    // The comparison is strict, so a tie keeps the lower channel: {0, 200, 10} gives 1, while {0,
    // 0, 0} gives 0, the same answer as red.
    for (int c = 1; c < 3; ++c)
        if (px[c] > px[best]) best = c;
    return best;
}

class GlStereoTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns only from that function, so it has
        // to be checked here before the renderer is touched.
        if (IsSkipped() || HasFailure()) return;
        gl_pass_power_on_reset();
        gl_renderer_stereo_reset();
    }
    void TearDown() override {
        // The resets run in the reverse order of SetUp and ahead of the base TearDown, so no
        // published pair or presentation mode reaches the next test.
        gl_renderer_stereo_reset();
        gl_pass_power_on_reset();
        GlTest::TearDown();
    }
    // A published pair, red left and green right, and a 64 x 32 swapchain
    // stand-in texture with a framebuffer to read it through.
    void published_pair_and_target(GLuint* tex, GLuint* fbo) {
        // A failed ASSERT leaves only this helper, not the test that called it. That is why the
        // results come back through pointers from a void function and why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(init_sized(640, 240, 1));
        ASSERT_EQ(eye(0, k_red), 1);
        ASSERT_EQ(eye(1, k_green), 1);
        const int32_t views[2][3] = {};
        ASSERT_EQ(gl_renderer_stereo_publish(1, 0, views), 1);
        *tex = make_tex(GL_RGBA8, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE);
        ASSERT_EQ(make_fbo(fbo, *tex, 0), 1);
        gl_state_settle();
    }
    // One eye drawn as a fill of `colour` over the pass rectangle.
    static int eye(int e, uint16_t colour) {
        // Each eye is a transaction of its own: begin, draw, end. A refused begin returns 0 before
        // anything is drawn, so the caller's comparison with 1 fails at that point.
        if (!gl_renderer_stereo_begin(0, 0, 320, 240, 0)) return 0;
        GL_BACKEND.fill_rect(0, 0, 320, 240, colour);
        // The 1 commits the eye to the staged pair; passing 0 closes the transaction without
        // staging anything.
        return gl_renderer_stereo_end(e, 1);
    }
};

TEST_F(GlStereoTest, EyesReadBackLeftThenRightAndPublishShowsThemSideBySide) {
    ASSERT_TRUE(init_sized(640, 240, 1));
    ASSERT_EQ(gl_renderer_stereo_unavailable(), 0);
    // The blue background goes down before the eyes. If their red or green fills stayed in VRAM,
    // the plain picture presented at the end of this test would not be blue.
    GL_BACKEND.fill_rect(0, 0, 320, 240, k_blue);
    ASSERT_EQ(eye(0, k_red), 1);
    ASSERT_EQ(eye(1, k_green), 1);
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    // One bit for each staged eye: 1 for the left plus 2 for the right makes 3. Staging alone
    // publishes nothing, so valid is still 0.
    EXPECT_EQ(d.staged_mask, 3u);
    EXPECT_EQ(d.valid, 0u);

    // Room for two eyes of 8 x 4 pixels at 4 bytes each: 128 bytes for the left, then 128 for the
    // right, 256 in all.
    std::vector<uint8_t> out(8 * 4 * 8, 0);
    // A zero width and a null destination are both refused with 0, and the staged pair survives
    // them for the real read that follows.
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(0, 4, out.data()), 0);
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(8, 4, nullptr), 0);
    ASSERT_EQ(gl_renderer_stereo_stage_readback_pair(8, 4, out.data()), 1);
    EXPECT_EQ(dominant(&out[0]), 0) << "the first w x h x 4 bytes are the left eye";
    // Byte 124 starts the last pixel of the left eye and byte 128 the first of the right, so these
    // two checks pin the exact boundary.
    EXPECT_EQ(dominant(&out[8 * 4 * 4 - 4]), 0);
    EXPECT_EQ(dominant(&out[8 * 4 * 4]), 1) << "then the right eye";
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));

    const int32_t views[2][3] = {{-5, 0, 0}, {5, 0, 0}};
    ASSERT_EQ(gl_renderer_stereo_publish(7, psx_get_cycle_count(), views), 1);
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.valid, 1u);
    EXPECT_EQ(d.pair_id, 7u);
    EXPECT_EQ(d.width, 320u);
    EXPECT_EQ(d.height, 240u);
    EXPECT_EQ(d.staged_mask, 0u) << "the other pair stages next";
    EXPECT_EQ(gl_renderer_stereo_publish(8, 0, views), 0) << "nothing staged";

    // Only an unknown mode is refused here; 1 selects side by side and 0 goes back to the plain
    // picture.
    EXPECT_EQ(gl_renderer_stereo_set_presentation(2), 0);
    ASSERT_EQ(gl_renderer_stereo_set_presentation(1), 1);
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.presents, 1u);
    std::vector<uint8_t> row(640 * 4);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, g_hold_fbo);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Row 120 is halfway down the 240 lines. Each eye takes 320 of the 640 columns, so columns 40
    // and 600 lie well inside the left and right halves.
    g_glReadPixels(0, 120, 640, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    gl_state_settle();
    EXPECT_EQ(dominant(&row[40 * 4]), 0) << "left eye on the left";
    EXPECT_EQ(dominant(&row[600 * 4]), 1) << "right eye on the right";

    // Mode off: the plain picture; the eyes left VRAM as it was.
    gl_renderer_stereo_set_presentation(0);
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, g_hold_fbo);
    g_glReadPixels(0, 120, 640, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    gl_state_settle();
    // Column 320 is where the right eye began in the side-by-side picture, so green here would
    // mean the mode was still on.
    EXPECT_EQ(dominant(&row[320 * 4]), 2);

    gl_renderer_stereo_reset();
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.valid, 0u);
    EXPECT_EQ(d.mode, 0u);
}

TEST_F(GlStereoTest, AnUncommittedOrFailedEyeStagesNothing) {
    ASSERT_TRUE(init_sized(640, 240, 1));
    EXPECT_EQ(gl_renderer_stereo_end(0, 1), 0) << "no transaction";
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 320, 240, 0), 1);
    // Ending without a commit still returns 1, because the transaction closed properly; the empty
    // mask checked below shows that the eye was not kept.
    EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
    ASSERT_EQ(gl_renderer_stereo_begin(0, 0, 320, 240, 0), 1);
    // The refused index must not leave the transaction in the way: eye(0, k_red) below has to
    // begin a new one and succeed.
    EXPECT_EQ(gl_renderer_stereo_end(2, 1), 0) << "no third eye";
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.staged_mask, 0u);
    ASSERT_EQ(eye(0, k_red), 1);
    // Drops an eye that was committed but never published, so a half-finished pair cannot be
    // completed by a later eye.
    gl_renderer_stereo_stage_reset();
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.staged_mask, 0u);
}

// Travels through the pair driver as the opaque user pointer, so the test can check that the
// callback ran exactly once for each eye.
struct ViewEyes {
    int calls = 0;
};
// The colour follows the eye's view offset, as a mod's view would.
int view_eye(CPUState*, void* user, int e) {
    ++static_cast<ViewEyes*>(user)->calls;
    const int32_t dx = e == 0 ? -4 : 4;
    // The fill takes no account of the offset, so the colour is chosen from it by hand. The
    // driver's record of the offset is checked separately through eye_view, which must read -4 and
    // 4.
    psx_mod_render_view_offset(dx, 0, 0);
    GL_BACKEND.fill_rect(0, 0, 320, 240, dx < 0 ? k_red : k_green);
    return 1;
}

TEST_F(GlStereoTest, APairWithTwoViewOffsetsPublishesTwoDifferentEyes) {
    ASSERT_TRUE(init_sized(640, 240, 1));
    const std::string dir = kelvane_test::test_out_dir();
    const std::string bios = kelvane_test::write_file(dir, "stereo_bios.bin", kelvane_test::bios_bytes(PSX_BIOS_BYTES));
    // The pair driver takes a CPU state and runs above the GL layer, so guest memory, the pass
    // state and the stereo state are all set up here first, beyond what the fixture resets.
    memory_power_on_reset();
    memory_init(bios.c_str());
    render_pass_power_on_reset();
    render_stereo_power_on_reset();
    render_pass_reset_session();
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    GL_BACKEND.fill_rect(0, 0, 320, 240, k_blue);

    ViewEyes eyes;
    RenderPassRequest r{sizeof(RenderPassRequest), 2, 0, 0, 320, 240};
    // The lambda is called on the spot, but GoogleTest evaluates a streamed message only when the
    // assertion fails. It then reads the driver's failure reason, with an empty string in place of
    // a null one.
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, view_eye, &eyes), 1) << [] {
        RenderStereoStats s{};
        render_stereo_get_stats(&s);
        return s.last_failure ? s.last_failure : "";
    }();
    EXPECT_EQ(eyes.calls, 2);
    StereoPairStats st{};
    render_stereo_pair_stats(&st);
    EXPECT_EQ(st.pairs, 1u);
    RenderStereoStats es{};
    render_stereo_get_stats(&es);
    EXPECT_EQ(es.eye_view[0][0], -4);
    EXPECT_EQ(es.eye_view[1][0], 4);

    ASSERT_EQ(psx_mod_set_stereo_presentation(1), 1);
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    std::vector<uint8_t> row(640 * 4);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, g_hold_fbo);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_glReadPixels(0, 120, 640, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    gl_state_settle();
    EXPECT_EQ(dominant(&row[100 * 4]), 0);
    EXPECT_EQ(dominant(&row[500 * 4]), 1);

    // The capture pair reads both eyes back without publishing them.
    std::vector<uint8_t> out(16 * 8 * 8);
    // The lambda captures nothing; the colour reaches it through the user pointer, with one
    // pointer for each eye in the capture call below.
    auto draw = [](CPUState*, void* user, uint32_t) {
        GL_BACKEND.fill_rect(0, 0, 320, 240, *static_cast<uint16_t*>(user));
        return 1;
    };
    // The colours are swapped against the published pair, so a read-back that returned the
    // published eyes would fail the checks.
    uint16_t left = k_green, right = k_red;
    // A 16 x 8 request takes 512 bytes for each eye, which fills the 1024-byte buffer exactly and
    // starts the right eye at byte 512.
    RenderPassRequest cr{sizeof(RenderPassRequest), 0, 0, 0, 16, 8};
    ASSERT_EQ(psx_mod_render_capture_rgba_pair(&cpu, &cr, draw, &left, &right, out.data(), out.size()), 1);
    EXPECT_EQ(dominant(&out[0]), 1);
    EXPECT_EQ(dominant(&out[16 * 8 * 4]), 0);
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.pair_id, 1u) << "the published pair stays";
    // The fixture's TearDown override resets only the GL pass and GL stereo state, so the driver
    // state this test used is reset here.
    render_pass_power_on_reset();
    render_stereo_power_on_reset();
}

TEST_F(GlStereoTest, DumpsAreCappedAndTheFolderIsABareExistingName) {
    ASSERT_TRUE(init_sized(640, 240, 1));
    testing::internal::CaptureStderr();
    EXPECT_EQ(gl_renderer_stereo_dump_arm("../x", 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvane: stereo pair dump refused: \"../x\" is not a bare folder name\n");
    // The result is ignored on purpose: the folder may remain from an earlier run, and arming only
    // needs it to exist.
    mkdir("stereo_dump_x", 0755);
    // The return value is the number of dumps armed. A request for 500 is cut to 100, 0 arms none,
    // and the last call counts, which leaves one dump for this test.
    EXPECT_EQ(gl_renderer_stereo_dump_arm("stereo_dump_x", 500), 100);
    EXPECT_EQ(gl_renderer_stereo_dump_arm("stereo_dump_x", 0), 0);
    EXPECT_EQ(gl_renderer_stereo_dump_arm("stereo_dump_x", 1), 1);
    // Files from an earlier run would satisfy the reads below even if nothing were written now.
    // The names carry the pair id padded to six digits, so publishing pair 3 writes p000003.
    for (const char* f : {"p000003_left.png", "p000003_right.png", "p000003_sbs.png"})
        std::remove((std::string("stereo_dump_x/") + f).c_str());
    GL_BACKEND.fill_rect(0, 0, 320, 240, k_blue);
    ASSERT_EQ(eye(0, k_red), 1);
    ASSERT_EQ(eye(1, k_green), 1);
    const int32_t views[2][3] = {{-1, 2, 3}, {1, 2, 3}};
    ASSERT_EQ(gl_renderer_stereo_publish(3, 99, views), 1);
    kelvane_test::StoredPng l, rr, sbs;
    // The reader returns its error text, so an empty string means the file was read.
    EXPECT_EQ(kelvane_test::read_stored_png("stereo_dump_x/p000003_left.png", &l), "");
    EXPECT_EQ(kelvane_test::read_stored_png("stereo_dump_x/p000003_right.png", &rr), "");
    EXPECT_EQ(kelvane_test::read_stored_png("stereo_dump_x/p000003_sbs.png", &sbs), "");
    EXPECT_EQ(l.width, 320);
    EXPECT_EQ(sbs.width, 640);
    EXPECT_GT(l.rgb[0], 200);
    EXPECT_GT(rr.rgb[1], 200);
    EXPECT_GT(sbs.rgb[0], 200);
    // The rows hold 3 bytes a pixel, so byte 961 is the green channel of column 320, the first
    // column of the right eye.
    EXPECT_GT(sbs.rgb[320 * 3 + 1], 200) << "each row: left, then right";
    GlStereoCapture c[4]{};
    // The array has room for four records but only the dumped pair is reported, along with the
    // cycle and view offsets given to publish.
    ASSERT_EQ(gl_renderer_stereo_capture_records(c, 4), 1);
    EXPECT_EQ(c[0].pair_id, 3u);
    EXPECT_EQ(c[0].guest_cycle, 99u);
    EXPECT_EQ(c[0].view_offset[0][0], -1);
    EXPECT_EQ(c[0].view_offset[1][2], 3);

    // The one dump is used up.
    ASSERT_EQ(eye(0, k_red), 1);
    ASSERT_EQ(eye(1, k_green), 1);
    ASSERT_EQ(gl_renderer_stereo_publish(4, 100, views), 1);
    struct stat s;
    // stat returns nonzero for a file that is not there: pair 4 was published normally but wrote
    // no dump.
    EXPECT_NE(stat("stereo_dump_x/p000004_left.png", &s), 0);
}

// Callers compare whole snapshots, and one restores the read framebuffer from entry 1, so the
// order of the queries below matters.
std::vector<int> state_now() {
    std::vector<int> v;
    for (GLenum e : {GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_CURRENT_PROGRAM,
                     GL_VERTEX_ARRAY_BINDING, GL_ACTIVE_TEXTURE, GL_TEXTURE_BINDING_2D, GL_VIEWPORT}) {
        GLint x = -1;
        g_glGetIntegerv(e, &x);
        v.push_back(x);
    }
    for (GLenum e : {GL_BLEND, GL_SCISSOR_TEST, GL_FRAMEBUFFER_SRGB}) v.push_back(g_glIsEnabled(e) ? 1 : 0);
    return v;
}

TEST_F(GlStereoTest, TheXrEyeCopyFillsATextureWithEachPublishedEye) {
    GLuint tex = 0, fbo = 0;
    ASSERT_NO_FATAL_FAILURE(published_pair_and_target(&tex, &fbo));
    // Turned on before the snapshot, so the copy has to bring back an enabled scissor test rather
    // than merely leave it off.
    g_glEnable(GL_SCISSOR_TEST);
    const std::vector<int> before = state_now();
    for (int e = 0; e < 2; ++e) {
        ASSERT_EQ(openxr_copy_eye(e, tex, 64, 32), 1) << e;
        EXPECT_EQ(state_now(), before) << "the copy restores what it touched";
        uint8_t px[4] = {};
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_glReadPixels(32, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        // Puts back the binding that this read changed; otherwise the second pass would fail its
        // comparison with the snapshot through the test's own doing.
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(before[1]));
        // The eye's own channel must be strong and the other eye's weak, which rules out a black
        // target, a mix of the two, and the left eye left over on the second pass.
        EXPECT_GT(px[e == 0 ? 0 : 1], 150) << "eye " << e;
        EXPECT_LT(px[e == 0 ? 1 : 0], 60) << "eye " << e;
    }
    EXPECT_EQ(openxr_copy_eye(2, tex, 64, 32), 0);
    g_glDisable(GL_SCISSOR_TEST);
    g_glDeleteFramebuffers(1, &fbo);
    g_glDeleteTextures(1, &tex);
    gl_state_settle();
}

// The bridge as an XR runtime behind it would leave it mid-frame: tracking,
// a frame open, both eyes at the origin looking down -z with 45-degree sides.
void bridge_mid_frame() {
    OpenXrStats st{};
    st.tracking = 1;
    st.frame_open = 1;
    st.swapchain_format = GL_RGBA8;
    for (OpenXrEyeView& e : st.eyes) {
        // The rest of the pose stays zero, so w = 1 makes the identity rotation.
        e.orientation_xyzw[3] = 1.0f;
        // The angles are in radians, a quarter of pi, in the order left, right, up, down, with
        // left and down negative. Their tangent is 1, so at one metre the view reaches one metre
        // to every side.
        e.fov_lrud[0] = e.fov_lrud[3] = -0.785398f;
        e.fov_lrud[1] = e.fov_lrud[2] = 0.785398f;
    }
    psx_openxr_set_stats_for_test(&st);
}

// The surface stores the caller's pointer, not a copy, so the pixels must stay alive while the
// surface is handed over. They are 2 x 2 RGBA, 16 bytes.
OpenXrSurface blue_surface(uint32_t slot, float z, const uint8_t* pixels) {
    OpenXrSurface s{};
    s.size = sizeof s;
    s.index = slot;
    s.pixel_w = s.pixel_h = 2;
    s.position_m[2] = z;
    s.orientation_xyzw[3] = 1.0f;
    s.width_m = s.height_m = 0.5f;
    s.pixels = pixels;
    return s;
}

TEST_F(GlStereoTest, TheXrEyeCopyDrawsTheHeldOverlaySurfacesOverEachEye) {
    GLuint tex = 0, fbo = 0;
    ASSERT_NO_FATAL_FAILURE(published_pair_and_target(&tex, &fbo));
    // Saves and restores the read binding around each sample, so the state comparison in the loop
    // sees only what the copy changed.
    auto pixel = [&](int x, int y, uint8_t* px) {
        GLint was = 0;
        g_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &was);
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(was));
    };
    const std::vector<uint8_t> blue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    bridge_mid_frame();

    // Behind the viewer: the surface is not drawn, the eye is still copied.
    OpenXrSurface behind = blue_surface(1, 1.0f, blue.data());
    ASSERT_EQ(psx_mod_openxr_surface(&behind), 1);
    ASSERT_EQ(openxr_copy_eye(0, tex, 64, 32), 1);
    uint8_t px[4] = {};
    pixel(32, 16, px);
    EXPECT_EQ(dominant(px), 0) << "the left eye, nothing over it";

    // One metre ahead, half a metre across: the middle quarter of each eye.
    OpenXrSurface ahead = blue_surface(0, -1.0f, blue.data());
    ASSERT_EQ(psx_mod_openxr_surface(&ahead), 1);
    g_glEnable(GL_SCISSOR_TEST);
    const std::vector<int> before = state_now();
    for (int e = 0; e < 2; ++e) {
        ASSERT_EQ(openxr_copy_eye(e, tex, 64, 32), 1) << e;
        EXPECT_EQ(state_now(), before) << "the overlay draw restores what it touched";
        pixel(32, 16, px);
        EXPECT_EQ(dominant(px), 2) << "eye " << e << ": the surface in the middle";
        EXPECT_GT(px[2], 200) << "eye " << e;
        pixel(4, 4, px);
        EXPECT_EQ(dominant(px), e) << "eye " << e << ": its own picture around it";
        pixel(20, 16, px);
        EXPECT_EQ(dominant(px), e) << "eye " << e << ": just left of the quad";
    }
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    g_glDisable(GL_SCISSOR_TEST);
    // The stats and surfaces were given to the bridge by hand, and the TearDown override makes no
    // bridge call, so the test switches it off itself.
    psx_openxr_enable(0);
    g_glDeleteFramebuffers(1, &fbo);
    g_glDeleteTextures(1, &tex);
    gl_state_settle();
}

}  // namespace
