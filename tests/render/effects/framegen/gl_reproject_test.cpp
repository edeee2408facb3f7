// Depth reprojection on the GL context: a source frame's last-scene copy
// warped by synthetic frame records, read back and compared with the picture
// the copy holds, moved as the camera fit predicts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_reproject.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "runtime/host/env.h"
#include "tests/render/effects/framegen/fg_slot.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/gl_target.h"

namespace {

constexpr int k_w = 64, k_h = 48;
constexpr float k_z = 400.0f;

using Pixels = std::vector<uint8_t>;

// Source colour of surface pixel (x, y): red and green tell where it came from.
Pixels pattern(int w, int h, uint8_t blue) {
    Pixels p(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Doubling keeps neighbouring pixels two steps apart, so a rounding error of one
            // cannot pass for a move. The widest picture here is 128 pixels, whose last column
            // gives 254 and still fits a byte. Blue is one value for the whole picture and tells
            // which frame a pixel was taken from.
            uint8_t* q = &p[(size_t(y) * w + x) * 4];
            q[0] = uint8_t(x * 2), q[1] = uint8_t(y * 2), q[2] = blue, q[3] = 255;
        }
    return p;
}

Pixels read(GLuint fbo, int w, int h) {
    Pixels p(size_t(w) * h * 4);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g_glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return p;
}

// The largest difference in a single channel, alpha included. Pictures of different sizes give
// 999, more than two bytes can differ by, so they fail every upper limit the tests set.
int worst(const Pixels& a, const Pixels& b) {
    int d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return a.size() == b.size() ? d : 999;
}

// The whole display a floor of two camera-placed triangles at depth k_z.
void ground(FgSlotBuilder& b, uint32_t key) {
    // The triangles share the diagonal from the top right corner to the bottom left one and
    // together cover the full 64 x 48 display, so the warp has floor under every pixel.
    const float xa[3] = {0, k_w, 0}, ya[3] = {0, 0, k_h}, xb[3] = {k_w, k_w, 0}, yb[3] = {0, k_h, k_h};
    b.triangle(fg_prim_at(xa, ya, k_z, key));
    b.triangle(fg_prim_at(xb, yb, k_z, key + 3));
}

// The source frame goes into slot 0 and the other frame into slot 1, each filled by a builder and
// then handed over by frame(); the warp draws into dst. Some tests call TearDown() and SetUp()
// themselves to repeat their body, so both must leave the fixture ready for another round, and the
// test has to replace the builders it filled.
class GlReproject : public GlTest {
protected:
    FgSlotBuilder src{0, 0, k_w, k_h}, oth{0, 0, k_w, k_h};
    GLuint dst_tex = 0, dst_rb = 0, dst = 0;
    int S = 1;

    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fg_power_on_reset();
        g_fg.ctl.reproject.store(1);
        fg_one_view_fit(k_w, k_h);
    }
    void TearDown() override {
        // GL names can only be deleted while a context exists; a test that was skipped before
        // init() has none.
        if (g_gl_context.handle) {
            rp_free();
            if (dst) g_glDeleteFramebuffers(1, &dst);
            if (dst_tex) g_glDeleteTextures(1, &dst_tex);
            if (dst_rb) g_glDeleteRenderbuffers(1, &dst_rb);
        }
        // A repeated SetUp() makes no new target, so names left here would be deleted a second
        // time by the next TearDown().
        dst = dst_tex = dst_rb = 0;
        // The slots are copies of the builders' records and must not outlive the storage they
        // refer to.
        for (FgFrameSlot& s : g_fg.capture.slot) s = FgFrameSlot{};  // the builders' storage
        // The environment belongs to the process, so a value left set would reach the tests that
        // run later.
        unsetenv("PSX_RP_DEBUG");
        unsetenv("PSX_RP_NOPREV");
        GlTest::TearDown();
        fg_power_on_reset();
    }
    bool start(int scale) {
        if (!init()) return false;
        S = scale;
        dst = gl_test_target(k_w * S, k_h * S, nullptr, &dst_tex, &dst_rb);
        return dst != 0;
    }
    // Slot `li` takes the builder; its last-scene copy holds `picture`.
    void frame(int li, FgSlotBuilder& b, const Pixels& picture) {
        // The record is copied as it is now, so the builder has to be filled first: a primitive
        // added later would not raise the slot's count.
        g_fg.capture.slot[li] = b.s;
        GLuint tex = 0;
        // The copy is handed to g_fg.rp, and rp_free() releases it along with the warp's own
        // objects.
        g_fg.rp.ls_fbo[li] = gl_test_target(k_w * S, k_h * S, picture.data(), &tex, nullptr);
        g_fg.rp.ls_tex[li] = tex;
        // Scale and size must match the request exactly, or fg_reproject refuses the copy and
        // returns 0.
        g_fg.rp.ls_S[li] = S;
        g_fg.rp.ls_w[li] = k_w * S;
        g_fg.rp.ls_h[li] = k_h * S;
        // Tells which copy belongs to the slot; rp_free() puts it back to -1.
        g_fg.tick.rp_ls_li[li] = li;
    }
    // A failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void camera_placed(uint32_t prims) { ASSERT_TRUE(fg_camera_placed(prims)); }
    int reproject(double t) { return fg_reproject(&g_fg.capture.slot[0], &g_fg.capture.slot[1], t, dst, 0, 0, k_w, k_h, 0.0f, S); }
};

// A macro rather than a function because FAIL and GTEST_SKIP return from the function they stand
// in, and here that has to be the test body.
#define START(scale)                                     \
    do {                                                 \
        if (!start(scale)) {                             \
            if (required()) FAIL() << "no GL pipeline";  \
            GTEST_SKIP();                                \
        }                                                \
    } while (0)

// With no camera motion and no other frame, the warp must give back the picture it started from,
// at one and at two pixels per display pixel.
TEST_F(GlReproject, IdentityMotionReproducesTheSource) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        START(scale);
        ground(src, 0x100);
        src.rect(40, 4, 12, 8);  // flat content over the floor
        ASSERT_NO_FATAL_FAILURE(camera_placed(src.s.prims.count));
        const Pixels picture = pattern(k_w * S, k_h * S, 7);
        frame(0, src, picture);
        g_fg.capture.slot[1] = FgFrameSlot{};
        ASSERT_EQ(fg_reproject(&g_fg.capture.slot[0], nullptr, 0.5, dst, 0, 0, k_w, k_h, 0.0f, S), 1);
        // One step of difference per channel is allowed for rounding on the way through the
        // shader.
        EXPECT_LE(worst(read(dst, k_w * S, k_h * S), picture), 1);
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(g_fg_stats.rp_frames.load(), 1u);
        // Six vertices each: two floor triangles, the rectangle's quad and its overlay quad make 6
        // + 6 + 6 = 18.
        EXPECT_EQ(g_fg_stats.rp_zn.load(), 18u) << "the floor, the rectangle's quad and its overlay quad";
        char json[4096];
        ASSERT_GT(gl_renderer_frame_gen_json(json, sizeof json), 0);
        EXPECT_NE(std::string(json).find("\"reprojected\":1,\"reproject_fallback\":0"), std::string::npos) << json;
        // A full reset between the scales: the counters must start from zero for the checks of
        // exactly one frame, and src must be rebuilt because primitives add up in it.
        TearDown();
        SetUp();
        src = FgSlotBuilder(0, 0, k_w, k_h);
    }
}

TEST_F(GlReproject, CameraTranslationMovesTheFloorAsPlacementPredicts) {
    START(1);
    ground(src, 0x100);
    ASSERT_NO_FATAL_FAILURE(camera_placed(src.s.prims.count));
    g_fg.fit.result.view[0].translation[0] = 8.0;
    const double t = 0.5;
    frame(0, src, pattern(k_w, k_h, 7));
    ASSERT_EQ(fg_reproject(&g_fg.capture.slot[0], nullptr, t, dst, 0, 0, k_w, k_h, 0.0f, 1), 1);
    std::vector<float> px(6), py(6);
    // The expected move comes from the same fit, computed on the CPU for the floor's six vertices,
    // so the test holds the shader to the CPU placement rather than to a fixed number.
    fg_cam_place(&src.s.prims, &g_fg.fit.result, g_fg.fit.verts, float(t), px.data(), py.data(), nullptr);
    const float shift = px[0] - src.s.prims.items[0].x[0];  // the same for every vertex of the plane
    // The move must be clearly larger than the tolerance of one pixel below, or an unmoved picture
    // would pass.
    ASSERT_LT(shift, -2.0f);
    const Pixels out = read(dst, k_w, k_h);
    // The samples keep away from the borders, where the moved floor may leave the display
    // uncovered.
    for (int y = 8; y < 40; y += 7)
        for (int x = 8; x < 48; x += 5) {
            // Half of red is the source column. For a shift of -4, pixel 20 must show column 24,
            // which is stored as 48, and 20 - 24 gives the shift back.
            const int from = out[(size_t(y) * k_w + x) * 4] / 2;
            EXPECT_NEAR(float(x - from), shift, 1.0f) << "pixel " << x << "," << y;
            EXPECT_EQ(out[(size_t(y) * k_w + x) * 4 + 1] / 2, y) << "rows stay";
        }
}

TEST_F(GlReproject, BeforeTheFirstThousandthTheOtherFramesCopyIsShownUnwarped) {
    setenv("PSX_RP_DEBUG", "1", 1);  // a warp would paint its grid
    // Comes after setenv so that the new value is the one read.
    env_reset_for_test();
    START(1);
    ground(src, 0x100);
    ground(oth, 0x100);
    ASSERT_NO_FATAL_FAILURE(camera_placed(src.s.prims.count));
    g_fg.fit.result.view[0].translation[0] = 8.0;
    const Pixels other_picture = pattern(k_w, k_h, 200);
    frame(0, src, pattern(k_w, k_h, 7));
    frame(1, oth, other_picture);
    ASSERT_EQ(reproject(0.0005), 1);
    // Blue is 200 in this picture and 7 in the source's, so a difference of 0 proves which copy
    // was shown and that nothing was drawn over it.
    EXPECT_EQ(worst(read(dst, k_w, k_h), other_picture), 0);
    EXPECT_EQ(g_fg_stats.rp_older_frames.load(), 1u);
    ASSERT_EQ(reproject(0.002), 1);
    EXPECT_GT(worst(read(dst, k_w, k_h), other_picture), 50) << "past it the warp draws (its debug grid)";
    // The counter rises for the warped frame too, so it does not count the unwarped ones alone.
    EXPECT_EQ(g_fg_stats.rp_older_frames.load(), 2u);
    EXPECT_EQ(rp_debug_mode(), 1);
}

TEST_F(GlReproject, MovingElementsComeFromTheOtherFrameUnlessNoPrev) {
    for (const char* noprev : {"", "1"}) {
        SCOPED_TRACE(noprev);
        if (*noprev) setenv("PSX_RP_NOPREV", noprev, 1);
        env_reset_for_test();
        START(1);
        ground(src, 0x100);
        ground(oth, 0x100);
        FgPrim hud = fg_prim_box(10, 10, 16, 16, 0, 0);
        // The same hash in both frames lets the two triangles be matched although the second lies
        // four pixels to the right.
        hud.content_hash = 0xABC;
        src.triangle(hud);
        for (float& x : hud.x) x += 4.0f;
        oth.triangle(hud);
        ASSERT_NO_FATAL_FAILURE(camera_placed(src.s.prims.count));
        // The floor's two triangles own vertices 0 to 5, so the element's are 6 to 8. Marked
        // unchanged, they are not moved by the camera and the element counts as one that moves by
        // itself.
        g_fg.fit.verts[6].state = g_fg.fit.verts[7].state = g_fg.fit.verts[8].state = k_fg_vert_unchanged;
        const Pixels mine = pattern(k_w, k_h, 7), theirs = pattern(k_w, k_h, 200);
        frame(0, src, mine);
        frame(1, oth, theirs);
        ASSERT_EQ(reproject(0.7), 1);
        // One entry per primitive: two floor triangles, then the element at index 2.
        ASSERT_EQ(g_fg.rp.moving_n, 3u);
        EXPECT_EQ(g_fg.rp.moving[2], 1) << "the element moved towards the other frame";
        const Pixels out = read(dst, k_w, k_h);
        // Pixel (11, 20): the element's left edge is at 10 in the source but at 14 in the other
        // frame, so this spot is uncovered by its move and has to be filled from one of the two
        // pictures.
        const size_t at = (size_t(20) * k_w + 11) * 4;  // inside the element, outside where it goes
        // Blue names the picture: 200 is the other frame's, 7 the source's own, which is used when
        // the older frame is ruled out.
        EXPECT_EQ(out[at + 2], *noprev ? 7 : 200);
        EXPECT_EQ(rp_no_prev(), *noprev ? 1 : 0);
        TearDown();
        SetUp();
        src = FgSlotBuilder(0, 0, k_w, k_h);
        oth = FgSlotBuilder(0, 0, k_w, k_h);
    }
}

TEST_F(GlReproject, AProgramThatDoesNotBuildSwitchesReprojectionOff) {
    START(1);
    ground(src, 0x100);
    frame(0, src, pattern(k_w, k_h, 7));
    rp_break_program_for_test(1);
    ::testing::internal::CaptureStdout();
    const int ready = rp_resources();
    // Read before fg_reproject runs, so it shows that rp_resources itself turned the switch off.
    const bool off = g_fg.ctl.reproject.load() == 0;
    const int drawn = fg_reproject(&g_fg.capture.slot[0], nullptr, 0.5, dst, 0, 0, k_w, k_h, 0.0f, 1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    rp_break_program_for_test(0);
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(off);
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(g_fg.rp.zprog, 0u) << "nothing half-built is kept";
    EXPECT_EQ(g_fg.rp.vao, 0u);
    EXPECT_NE(log.find("kelvane: GL shader compile failed"), std::string::npos) << log;
    EXPECT_EQ(g_fg_stats.rp_fallback.load(), 0u) << "a failure before the start is not a fallback";
    ::testing::internal::CaptureStdout();
    // The earlier failure does not stick: a direct call builds again even though the reprojection
    // switch is still off.
    EXPECT_EQ(rp_resources(), 1) << "built once the sources compile";
    ::testing::internal::GetCapturedStdout();
}

// The GL state a caller may rely on, taken before and after a call to show that the call changed
// none of it.
struct GlSnapshot {
    GLint viewport[4], scissor_box[4], program, vao, active, tex[3], draw_fb, read_fb, buffer;
    GLboolean scissor, blend, stencil, depth;

    static GlSnapshot take() {
        GlSnapshot s{};
        g_glGetIntegerv(GL_VIEWPORT, s.viewport);
        g_glGetIntegerv(GL_SCISSOR_BOX, s.scissor_box);
        g_glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        g_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
        // Texture bindings belong to the active unit, so reading three of them means switching
        // units; the caller's unit is saved first and put back, which keeps the snapshot itself
        // from changing the state.
        g_glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active);
        for (int u = 0; u < 3; ++u) {
            g_glActiveTexture(GLenum(GL_TEXTURE0 + u));
            g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.tex[u]);
        }
        g_glActiveTexture(GLenum(s.active));
        g_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.draw_fb);
        g_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.read_fb);
        g_glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.buffer);
        s.scissor = g_glIsEnabled(GL_SCISSOR_TEST);
        s.blend = g_glIsEnabled(GL_BLEND);
        s.stencil = g_glIsEnabled(GL_STENCIL_TEST);
        s.depth = g_glIsEnabled(GL_DEPTH_TEST);
        return s;
    }
    // One flat list of 21 numbers lets EXPECT_EQ compare two snapshots and print both when they
    // differ.
    std::vector<GLint> values() const {
        std::vector<GLint> v(viewport, viewport + 4);
        v.insert(v.end(), scissor_box, scissor_box + 4);
        for (GLint x : {program, vao, active, tex[0], tex[1], tex[2], draw_fb, read_fb, buffer}) v.push_back(x);
        for (GLboolean b : {scissor, blend, stencil, depth}) v.push_back(b);
        return v;
    }
};

TEST_F(GlReproject, ACopyOfAnotherSizeFailsBeforeDrawingAndLeavesTheStateAlone) {
    START(1);
    ground(src, 0x100);
    ASSERT_NO_FATAL_FAILURE(camera_placed(src.s.prims.count));
    frame(0, src, pattern(k_w, k_h, 7));
    g_fg.capture.slot[1] = FgFrameSlot{};
    const Pixels before = read(dst, k_w, k_h);
    struct Case {
        const char* what;
        int w, h, scale;
    };
    const Case cases[] = {{"wider", k_w + 1, k_h, 1}, {"shorter", k_w, k_h - 1, 1}, {"another scale", k_w, k_h, 2}};
    for (const Case& c : cases) {
        // Only the recorded size or scale is changed; the texture itself stays 64 x 48, so the
        // refusal has to come from the record.
        g_fg.rp.ls_w[0] = c.w, g_fg.rp.ls_h[0] = c.h, g_fg.rp.ls_S[0] = c.scale;
        // Some state of the caller's own.
        g_glViewport(3, 4, 50, 40);
        g_glEnable(GL_SCISSOR_TEST);
        g_glScissor(1, 2, 30, 20);
        g_glEnable(GL_BLEND);
        g_glActiveTexture(GL_TEXTURE1);
        g_glBindTexture(GL_TEXTURE_2D, dst_tex);
        g_glActiveTexture(GL_TEXTURE0);
        // Taken after values that differ from the defaults were set, so a call that merely reset
        // the state would be noticed.
        const GlSnapshot was = GlSnapshot::take();
        const uint64_t fallbacks = g_fg_stats.rp_fallback.load();
        EXPECT_EQ(fg_reproject(&g_fg.capture.slot[0], nullptr, 0.5, dst, 0, 0, k_w, k_h, 0.0f, 1), 0) << c.what;
        EXPECT_EQ(GlSnapshot::take().values(), was.values()) << c.what;
        EXPECT_EQ(g_fg_stats.rp_fallback.load(), fallbacks + 1) << c.what;
        EXPECT_EQ(g_fg_stats.rp_frames.load(), 0u) << c.what;
        g_glActiveTexture(GL_TEXTURE1);
        g_glBindTexture(GL_TEXTURE_2D, 0);
        g_glActiveTexture(GL_TEXTURE0);
        g_glDisable(GL_SCISSOR_TEST);
        g_glDisable(GL_BLEND);
        EXPECT_EQ(worst(read(dst, k_w, k_h), before), 0) << "nothing drawn: " << c.what;
    }
    // No frame record of its own: no copy, the same failure.
    g_fg.rp.ls_w[0] = k_w, g_fg.rp.ls_h[0] = k_h, g_fg.rp.ls_S[0] = 1, g_fg.tick.rp_ls_li[0] = 3;
    // Slot 0 now points at entry 3, which holds no copy; this is counted as a fallback like the
    // three cases before it.
    EXPECT_EQ(fg_reproject(&g_fg.capture.slot[0], nullptr, 0.5, dst, 0, 0, k_w, k_h, 0.0f, 1), 0);
    EXPECT_EQ(fg_reproject(&g_fg.capture.slot[0], nullptr, 0.5, dst, 0, 0, 0, k_h, 0.0f, 1), 0) << "an empty rectangle";
    // Three size cases and the missing copy make 4.
    EXPECT_EQ(g_fg_stats.rp_fallback.load(), 4u) << "an empty rectangle fails before the start, uncounted";
}

// Names the driver hands out next, one per kind of object.
std::vector<GLuint> next_names() {
    // Names are generated and released at once, so the probe itself leaves nothing behind. The
    // order is texture, framebuffer, renderbuffer, buffer, vertex array, program, and live_between
    // relies on it.
    std::vector<GLuint> n(5);
    g_glGenTextures(1, &n[0]);
    g_glGenFramebuffers(1, &n[1]);
    g_glGenRenderbuffers(1, &n[2]);
    g_glGenBuffers(1, &n[3]);
    g_glGenVertexArrays(1, &n[4]);
    const GLuint prog = g_glCreateProgram();
    n.push_back(prog);
    g_glDeleteTextures(1, &n[0]);
    g_glDeleteFramebuffers(1, &n[1]);
    g_glDeleteRenderbuffers(1, &n[2]);
    g_glDeleteBuffers(1, &n[3]);
    g_glDeleteVertexArrays(1, &n[4]);
    g_glDeleteProgram(prog);
    return n;
}

// Names between two probes that still name a live object of their kind.
std::string live_between(const std::vector<GLuint>& from, const std::vector<GLuint>& to) {
    using IsFn = GLboolean (*)(GLuint);
    const char* fns[6] = {"glIsTexture", "glIsFramebuffer", "glIsRenderbuffer", "glIsBuffer", "glIsVertexArray",
                          "glIsProgram"};
    std::string live;
    for (int k = 0; k < 6; ++k) {
        const IsFn is = reinterpret_cast<IsFn>(host_gl_get_proc_address(fns[k]));
        // A missing query gives a text that is not empty, so the leak check fails instead of
        // passing without having asked.
        if (!is) return std::string("no ") + fns[k];
        // The end is left out because it is the later probe's own name: from 5 to 8 asks about 5,
        // 6 and 7. A name that was released, or generated but never bound, is not reported as an
        // object.
        for (GLuint n = from[k]; n < to[k]; ++n)
            if (is(n)) live += std::string(fns[k]) + "(" + std::to_string(n) + ") ";
    }
    return live;
}

TEST_F(GlReproject, NothingLeaksOverOnOffCyclesAndManyFrames) {
    START(1);
    // Taken after START, so the context's own objects and dst were created before the range that
    // is checked.
    const std::vector<GLuint> first = next_names();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(rp_resources(), 1) << i;
        rp_free();
    }
    const std::vector<GLuint> cycled = next_names();
    EXPECT_EQ(live_between(first, cycled), "") << "20 builds and frees";
    ground(src, 0x100);
    ground(oth, 0x100);
    ASSERT_NO_FATAL_FAILURE(camera_placed(src.s.prims.count));
    frame(0, src, pattern(k_w, k_h, 7));
    frame(1, oth, pattern(k_w, k_h, 9));
    for (int i = 0; i < 100; ++i) {
        ++g_fg.swap.flips;  // every frame a new real frame: both depth images again
        // t runs from 0.25 to 0.745, well past the first thousandth, so no round takes the
        // unwarped path.
        ASSERT_EQ(reproject(0.25 + 0.005 * i), 1) << i;
    }
    // Needed before the last probe: the two copies made by frame() lie in the checked range as
    // well, and this call is what releases them.
    rp_free();
    EXPECT_EQ(g_fg_stats.rp_frames.load(), 100u);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(live_between(cycled, next_names()), "") << "100 frames";
    EXPECT_EQ(g_fg.rp.zprog, 0u);
    EXPECT_EQ(g_fg.tick.rp_ls_li[0], -1);
    EXPECT_EQ(g_fg.rp.v, nullptr);
    EXPECT_EQ(g_fg.rp.moving, nullptr);
}

}  // namespace
