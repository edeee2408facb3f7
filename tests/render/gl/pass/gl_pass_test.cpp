// The GL side of render passes under Xvfb and llvmpipe: backups and the
// stray-write journal read back bit-exact, begin refusals, local views,
// availability, generations and their presents, planning, dumps, the
// projected-triangle answer, GL objects over many passes, and passes run by
// render transactions between two guest frames.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_shot.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/gl_pass.h"
#include "render/gl/pass/pass_diag.h"
#include "render/gl/pass/pass_gen.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "tests/runtime/core/memory/bus_fixture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/power_on.h"

namespace {

// Declared early because RateActivationAndTheFallbackOfAWindowOfPasses passes it as a callback
// ahead of its definition.
int draw_square(CPUState*, void* user, uint32_t alpha);

// A clock in microseconds, since the frequency is 1,000,000 ticks a second. Each read moves it on
// by one tick, so a loop that waits for a deadline ends even without sleeping, and a sleep
// advances it by exactly the time asked for. The value carries over from one test to the next.
uint64_t s_now = 1000000;
uint64_t fake_counter() { return ++s_now; }
uint64_t fake_frequency() { return 1000000; }
void fake_sleep(uint32_t us) { s_now += us; }

// Everything a pass must leave as it found it.
struct Surfaces {
    std::vector<uint16_t> raw, cpu;
    std::vector<uint8_t> hr, stencil;
};

// Reads the attachments with plain GL calls and copies the processor's VRAM straight from its
// pointer, so no renderer synchronisation runs that could change what is being compared. The
// target framebuffer is read at scale s, 1024 * s by 512 * s, while raw VRAM stays at 1024 by 512.
// The reads change framebuffer bindings and pack alignment, so gl_state_settle() has to follow
// them.
Surfaces read_surfaces() {
    const int s = g_gl_scale.target;
    Surfaces o;
    o.raw.resize(1024 * 512);
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.vram_raw_fbo);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 2);
    g_glReadPixels(0, 0, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT, o.raw.data());
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    o.hr.resize(size_t(1024 * s) * size_t(512 * s) * 4);
    g_glReadPixels(0, 0, 1024 * s, 512 * s, GL_RGBA, GL_UNSIGNED_BYTE, o.hr.data());
    o.stencil.resize(size_t(1024 * s) * size_t(512 * s));
    g_glReadPixels(0, 0, 1024 * s, 512 * s, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, o.stencil.data());
    o.cpu.assign(g_gl_coherence.bound_vram, g_gl_coherence.bound_vram + 1024 * 512);
    gl_state_settle();
    return o;
}

// Comparing inside EXPECT_TRUE keeps a mismatch to one line naming the surface, where EXPECT_EQ
// would print the contents of the vectors.
void expect_same(const Surfaces& a, const Surfaces& b, const char* what) {
    EXPECT_TRUE(a.raw == b.raw) << what << ": raw VRAM";
    EXPECT_TRUE(a.hr == b.hr) << what << ": high-resolution colour";
    EXPECT_TRUE(a.stencil == b.stencil) << what << ": stencil";
    EXPECT_TRUE(a.cpu == b.cpu) << what << ": processor copy";
}

// Takes VRAM coordinates and returns the first sample of the s by s block that stands for the
// pixel. The four RGBA bytes are kept as one integer, which is enough for comparing two pixels
// with each other.
uint32_t hr_pixel(int x, int y) {
    const int s = g_gl_scale.target;
    uint32_t px = 0;
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_glReadPixels(x * s, y * s, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    gl_state_settle();
    return px;
}

uint8_t hr_stencil(int x, int y) {
    uint8_t v = 0;
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g_glReadPixels(x * g_gl_scale.target, y * g_gl_scale.target, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &v);
    gl_state_settle();
    return v;
}

// The GL state C01 settles on, as glGet reports it.
std::vector<int> gl_state() {
    std::vector<int> v;
    for (GLenum e : {GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_CURRENT_PROGRAM,
                     GL_VERTEX_ARRAY_BINDING, GL_ACTIVE_TEXTURE, GL_TEXTURE_BINDING_2D, GL_RENDERBUFFER_BINDING,
                     GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT, GL_BLEND_EQUATION_RGB}) {
        GLint x = -1;
        g_glGetIntegerv(e, &x);
        v.push_back(x);
    }
    for (GLenum e : {GL_BLEND, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST}) v.push_back(g_glIsEnabled(e) ? 1 : 0);
    v.push_back(int(g_glGetError()));
    return v;
}

// glClear obeys both the scissor box and the stencil write mask, so the box limits the clear to
// the scaled rectangle and the mask must be 0xFF for all eight bits of value to land. Settling
// afterwards turns the scissor test off again.
void stencil_rect(int x, int y, int w, int h, int value) {
    const int s = g_gl_scale.target;
    g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glEnable(GL_SCISSOR_TEST);
    g_glScissor(x * s, y * s, w * s, h * s);
    g_glStencilMask(0xFF);
    g_glClearStencil(value);
    g_glClear(GL_STENCIL_BUFFER_BIT);
    gl_state_settle();
}

// Distinct content in every surface: a pattern uploaded through the backend
// (processor copy, raw VRAM and colour) and stencil values of our own.
void paint_vram() {
    std::vector<uint16_t> px(1024 * 512);
    // The multiplier spreads neighbouring indices over the 16-bit range, so a restore that lands a
    // pixel off doesn't match: word 0 is 0 and word 1 is 7100.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t(((i * 2654435761u) >> 9) & 0xFFFF);
    GL_BACKEND.vram_transfer_in(0, 0, 1024, 512, px.data());
    gl_renderer_flush_cpu_uploads();
    // Stencil values go in after the upload has been flushed, so the upload can't replace them.
    // For a pass at (64, 64) the first rectangle, reaching from 8 to 207 across, lies partly
    // inside and partly outside, and the second, starting at x 500, is wholly outside.
    stencil_rect(8, 8, 200, 100, 0x5A);
    stencil_rect(500, 300, 300, 150, 0x33);
}

// Texture names the driver still knows (the renderer's entry table has no glIsTexture).
int objects_alive(const std::vector<GLuint>& textures) {
    using IsTexture = GLboolean (*)(GLuint);
    const auto is_texture = reinterpret_cast<IsTexture>(SDL_GL_GetProcAddress("glIsTexture"));
    int n = 0;
    for (GLuint t : textures) n += is_texture && is_texture(t) ? 1 : 0;
    return n;
}

class GlPassTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // When the base fixture has skipped or failed, the resets below are left out.
        if (IsSkipped() || HasFailure()) return;
        gl_pass_power_on_reset();
        gl_interp_power_on_reset();
        gl_interp_set_clock_for_test(fake_counter, fake_frequency, fake_sleep);
        host_osd_power_on_reset();
        gl_renderer_set_cpu_auth_dual(0);
    }
    void TearDown() override {
        // Allocation failures, switches and environment variables outlive a test body that returns
        // early from an ASSERT, so they are cleared here. env_reset_for_test() follows the
        // unsetenv calls so that later lookups see the variables gone. The base TearDown comes
        // last, the reverse of SetUp.
        gl_pass_fail_allocations_for_test(0);
        gl_renderer_set_cpu_auth_dual(0);
        unsetenv("PSX_RENDER_PASS_REFUSE");
        unsetenv("PSX_RENDER_PASS_VERIFY");
        unsetenv("PSX_RENDER_PASS_BUDGET");
        env_reset_for_test();
        gl_pass_power_on_reset();
        gl_interp_power_on_reset();
        gl_interp_set_clock_for_test(nullptr, nullptr, nullptr);
        GlTest::TearDown();
    }
    // A window of w x h at `scale` with hold-mode blending on guest flips,
    // 30 guest frames on 120 presents, a capture of cap_w x cap_h (VRAM pixels).
    bool bring_up(int scale, int w = 320, int h = 240, int cap_w = 320, int cap_h = 240) {
        if (!init_sized(w, h, scale)) return false;
        // Output is captured only to keep the settings messages out of the test log.
        testing::internal::CaptureStdout();
        gl_renderer_set_interpolation(1, 120, 120, 30, INTERP_MODE_HOLD);
        gl_renderer_set_interpolation_source(1);
        testing::internal::GetCapturedStdout();
        // The hold state is written directly instead of presenting frames first. With frames_held
        // at 0, begin is refused with gl_status and availability answers RENDER_PASS_BUSY. The
        // capture size is in target pixels, so at scale 2 a 320 by 240 capture is stored as 640 by
        // 480.
        g_gl_interp.frames_held = 2;
        g_gl_interp.capture_w = cap_w * g_gl_scale.target;
        g_gl_interp.capture_h = cap_h * g_gl_scale.target;
        g_gl_interp.capture_path = 0;
        return true;
    }
    // A begin that recorded no reason gives an empty string, since building a std::string from a
    // null pointer is undefined.
    static std::string begin_reason() {
        PassBeginDiag d{};
        gl_renderer_pass_begin_diag(&d);
        return d.reason ? d.reason : "";
    }
};

// The pass covers x 64 to 383 and y 64 to 303. Writes inside it are undone from the backups taken
// at begin, and writes outside it from a journal entry taken before the write. The test touches
// both regions, in GL and in the processor copy, and expects all four surfaces back bit for bit at
// each scale.
TEST_F(GlPassTest, StrayFillIsJournaledAndDrawnThenEverySurfaceReadsBackAsBefore) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(bring_up(scale));
        paint_vram();
        const Surfaces before = read_surfaces();
        const std::vector<int> state = gl_state();
        ASSERT_EQ(gl_renderer_pass_begin(64, 64, 320, 240, 1, 1, 0), 1) << begin_reason();
        EXPECT_EQ(gl_state(), state) << "begin leaves the settled state";
        EXPECT_EQ(g_pass_active, 1);

        GL_BACKEND.fill_rect(0, 0, 16, 16, 0x7C1F);
        GL_BACKEND.fill_rect(100, 100, 16, 16, 0x7C1F);
        // Only the fill at (0, 0) is outside the pass rectangle. The one at (100, 100) is covered
        // by the backup and adds no entry.
        EXPECT_EQ(gl_renderer_pass_journaled(), 1u);
        EXPECT_EQ(gl_renderer_pass_leaks(), 0u);
        EXPECT_EQ(hr_pixel(4, 4), hr_pixel(104, 104)) << "the stray fill was drawn";
        EXPECT_NE(hr_pixel(4, 4), before.hr[0] | (uint32_t(before.hr[1]) << 8));
        EXPECT_EQ(hr_stencil(4, 4), 0) << "a fill clears the stencil";
        // What the software side would write into the processor copy.
        g_gl_coherence.bound_vram[5 * 1024 + 5] ^= 0x1234;
        // (5, 5) belongs to the journaled stray rectangle and (200, 200) to the pass rectangle, so
        // the restore has to repair the processor copy from both sources.
        g_gl_coherence.bound_vram[200 * 1024 + 200] ^= 0x4321;
        // A second fill inside the first stray rectangle needs no entry.
        GL_BACKEND.fill_rect(2, 2, 4, 4, 0x001F);
        EXPECT_EQ(gl_renderer_pass_journaled(), 1u);

        // The first argument is the phase in 65536ths of the guest frame, here one half, and the
        // second commits the image. A committed pass still puts every surface back; only its
        // captured image is kept.
        gl_renderer_pass_end(0x8000, 1);
        EXPECT_EQ(g_pass_active, 0);
        EXPECT_EQ(gl_state(), state) << "the restore leaves the settled state";
        expect_same(read_surfaces(), before, "after the pass");
        // The next scale needs a new renderer and empty pass state, since bring_up() initialises
        // everything again.
        gl_renderer_shutdown();
        gl_pass_power_on_reset();
    }
}

TEST_F(GlPassTest, TheSixtyFourthStrayWriteJournalsAllOfVramAndAFailedEntryRefuses) {
    ASSERT_TRUE(bring_up(1));
    paint_vram();
    const Surfaces before = read_surfaces();
    ASSERT_EQ(gl_renderer_pass_begin(64, 64, 320, 240, 1, 1, 0), 1) << begin_reason();
    // The fills are 4 by 4 on an 8-pixel grid, 16 to a row, so none overlaps another and each
    // needs its own entry. The last, i = 62, lands at 400 + 14 * 8 = 512 and 320 + 3 * 8 = 344.
    // All of them lie right of the pass, which ends at x 383.
    for (int i = 0; i < 63; ++i) GL_BACKEND.fill_rect(400 + (i % 16) * 8, 320 + (i / 16) * 8, 4, 4, uint16_t(i));
    EXPECT_EQ(gl_renderer_pass_journaled(), 63u);
    // Entry 64 saves the whole of VRAM instead of this 4 by 4 rectangle, which is why the fill and
    // the copy that follow add nothing to the count.
    GL_BACKEND.fill_rect(900, 500, 4, 4, 0x7FFF);
    EXPECT_EQ(gl_renderer_pass_journaled(), 64u);
    // Everything is journaled now: later writes anywhere go through without entries.
    GL_BACKEND.fill_rect(1000, 0, 24, 24, 0x03E0);
    GL_BACKEND.copy_rect(64, 64, 700, 20, 32, 32);
    EXPECT_EQ(gl_renderer_pass_journaled(), 64u);
    EXPECT_EQ(gl_renderer_pass_leaks(), 0u);
    gl_renderer_pass_end(0, 0);
    expect_same(read_surfaces(), before, "after 64 entries");

    // An entry that cannot be made refuses the write, with its line.
    ASSERT_EQ(gl_renderer_pass_begin(64, 64, 320, 240, 0, 1, 1), 1) << begin_reason();
    gl_pass_fail_allocations_for_test(1);
    testing::internal::CaptureStderr();
    // The next allocation is set to fail, so no entry can be made and the fill isn't drawn.
    // Drawing it anyway would leave pixels that the end of the pass could not restore.
    GL_BACKEND.fill_rect(0, 0, 16, 16, 0x7C1F);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "kelvane: render pass refused fill 0,0 16x16 outside 64,64 320x240\n");
    EXPECT_EQ(gl_renderer_pass_leaks(), 1u);
    // The journal count runs on across passes: it still shows the 64 entries of the first pass
    // because the refused write added none. The leak counter records the refusal instead.
    EXPECT_EQ(gl_renderer_pass_journaled(), 64u);
    gl_renderer_pass_end(0, 0);
    expect_same(read_surfaces(), before, "after a refused write");
}

TEST_F(GlPassTest, AFillWrappingPastTheEdgesIsJournaledPieceByPiece) {
    ASSERT_TRUE(bring_up(1));
    paint_vram();
    const Surfaces before = read_surfaces();
    ASSERT_EQ(gl_renderer_pass_begin(64, 64, 320, 240, 1, 1, 0), 1) << begin_reason();
    const uint32_t corner = hr_pixel(2, 2);
    // The fill covers x 1020 to 1023 and then 0 to 11, and y 508 to 511 and then 0 to 3, which
    // makes four rectangles with one journal entry each. Pixel (2, 2) is in the piece that wrapped
    // both ways.
    GL_BACKEND.fill_rect(1020, 508, 16, 8, 0x7C1F);
    EXPECT_EQ(gl_renderer_pass_journaled(), 4u) << "four corners of VRAM";
    EXPECT_NE(hr_pixel(2, 2), corner) << "the wrapped piece was drawn";
    EXPECT_EQ(gl_renderer_pass_leaks(), 0u);
    gl_renderer_pass_end(0, 0);
    expect_same(read_surfaces(), before, "after a wrapped fill");
}

// Each row breaks one precondition of begin and expects its name. The range rows overrun an edge
// (1000 + 64 = 1064 and 500 + 32 = 532), start at -1 or have no width. A crop of 320 starting at 8
// ends at 328, past the 320-wide rectangle. A width of 256 differs from the 320 being captured,
// and open = 0 asks to join a generation when none has been opened.
TEST_F(GlPassTest, BeginRefusalsNameTheirReason) {
    ASSERT_TRUE(bring_up(1));
    struct Case {
        const char* reason;
        int x, y, w, h, open;
        void (*arrange)();
    } cases[] = {
        {"rect_range", 1000, 0, 64, 32, 1, nullptr},
        {"rect_range", 0, 500, 64, 32, 1, nullptr},
        {"rect_range", -1, 0, 64, 32, 1, nullptr},
        {"rect_range", 0, 0, 0, 32, 1, nullptr},
        {"present_crop", 0, 0, 320, 240, 1,
         [] {
             g_gl_present.crop_dx = 8;
             g_gl_present.crop_dy = 0;
             g_gl_present.crop_w = 320;
             g_gl_present.crop_h = 240;
         }},
        {"capture_size", 0, 0, 256, 240, 1, nullptr},
        {"generation_state", 0, 0, 320, 240, 0, nullptr},
        {"generation_reserve", 0, 0, 320, 240, 1, [] { gl_pass_fail_allocations_for_test(1); }},
        {"backup_hr", 0, 0, 320, 240, 1, [] { gl_pass_fail_allocations_for_test(0); }},
        {"gl_status", 0, 0, 320, 240, 1, [] { g_gl_interp.frames_held = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Crop, pass state and the held-frame count are put back for each row, so a reason can
        // come only from that row's own arrangement.
        g_gl_present.crop_w = g_gl_present.crop_h = g_gl_present.crop_dx = g_gl_present.crop_dy = 0;
        gl_pass_power_on_reset();
        g_gl_interp.frames_held = 2;
        if (c.arrange) c.arrange();
        if (std::string(c.reason) == "backup_hr") {
            // The generation's texture is made, the backup's target is not.
            ASSERT_EQ(pass_gen_reserve(0, 1, 320, 240), 1);
            // Failures are armed after the generation's texture exists, so the first allocation
            // begin still needs is the backup target. Armed any earlier, the refusal would be
            // generation_reserve, as in the row above it.
            gl_pass_fail_allocations_for_test(1);
        }
        EXPECT_EQ(gl_renderer_pass_begin(c.x, c.y, c.w, c.h, c.open, 1, 0), 0);
        EXPECT_EQ(begin_reason(), c.reason);
        EXPECT_EQ(g_pass_active, 0);
        // A refusal may come before the armed failure is used, so it is disarmed here and can't
        // hit the next row.
        gl_pass_fail_allocations_for_test(0);
    }
    g_gl_present.crop_w = g_gl_present.crop_h = g_gl_present.crop_dx = g_gl_present.crop_dy = 0;
    // A crop inside the rectangle makes the capture region.
    gl_pass_power_on_reset();
    g_gl_interp.frames_held = 2;
    g_gl_interp.capture_w = 256;
    g_gl_interp.capture_h = 224;
    g_gl_present.crop_dx = 32;
    g_gl_present.crop_dy = 8;
    g_gl_present.crop_w = 256;
    g_gl_present.crop_h = 224;
    // The crop ends at 32 + 256 = 288 and 8 + 224 = 232, inside 320 by 240, and its size equals
    // the capture size, so begin accepts it and the slot records the crop as its capture region.
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 1) << begin_reason();
    EXPECT_EQ(g_pass_gen.slots[g_pass_gen.write_slot].cap_x, 32);
    EXPECT_EQ(g_pass_gen.slots[g_pass_gen.write_slot].cap_w, 256);
    // The pass opened above is still running, and begin does not nest.
    EXPECT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 0, 1, 0), 0);
    EXPECT_EQ(begin_reason(), "gl_active");
    gl_renderer_pass_end(0, 0);
    g_gl_present.crop_w = g_gl_present.crop_h = g_gl_present.crop_dx = g_gl_present.crop_dy = 0;
}

// Each condition is changed alone and then put back, so an answer belongs to one cause. 0 means
// available. Dual raster works in opposite directions for the two kinds: ordinary passes are
// refused with it on, and local views are refused with it off.
TEST_F(GlPassTest, AvailabilityAnswersAndTheRefuseSwitchSpeaksOnce) {
    ASSERT_TRUE(bring_up(1));
    EXPECT_EQ(gl_renderer_pass_unavailable(), 0);
    EXPECT_EQ(gl_renderer_pass_ready(), 1);
    g_gl_interp.frames_held = 0;
    EXPECT_EQ(gl_renderer_pass_unavailable(), RENDER_PASS_BUSY);
    g_gl_interp.frames_held = 2;
    g_gl_interp.follow_flips = 0;
    EXPECT_EQ(gl_renderer_pass_unavailable(), RENDER_PASS_NO_PIPELINE);
    g_gl_interp.follow_flips = 1;
    g_gl_interp.suspended = 1;
    EXPECT_EQ(gl_renderer_pass_unavailable(), RENDER_PASS_NO_PIPELINE);
    g_gl_interp.suspended = 0;
    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2) << "dual raster without netplay passes";
    EXPECT_EQ(gl_renderer_local_view_unavailable(), 0);
    gl_renderer_set_cpu_auth_dual(0);
    EXPECT_EQ(gl_renderer_local_view_unavailable(), 2) << "a local view needs dual raster";
    gl_renderer_pass_force_refuse(1);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2);
    gl_renderer_pass_force_refuse(0);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 0);

    setenv("PSX_RENDER_PASS_REFUSE", "1", 1);
    // Needed after each setenv, so that the renderer sees the changed value instead of one it has
    // already looked up.
    env_reset_for_test();
    testing::internal::CaptureStderr();
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 2);
    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_EQ(gl_renderer_local_view_unavailable(), 2);
    gl_renderer_set_cpu_auth_dual(0);
    // Three queries were refused, two for passes and one for a local view, yet the captured text
    // must hold the line only once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvane: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
    setenv("PSX_RENDER_PASS_REFUSE", "0", 1);
    env_reset_for_test();
    EXPECT_EQ(gl_renderer_pass_unavailable(), 0);
    gl_renderer_shutdown();
    EXPECT_EQ(gl_renderer_pass_unavailable(), RENDER_PASS_NO_PIPELINE);
    EXPECT_EQ(gl_renderer_local_view_unavailable(), RENDER_PASS_NO_PIPELINE);
}

// A local view differs from a pass in what survives its end: when committed, the high-resolution
// colour stays, while raw VRAM, stencil and processor copy return to what they were. An
// uncommitted view puts the colour back too.
TEST_F(GlPassTest, CommittedLocalViewKeepsItsColourAndRestoresTheRest) {
    ASSERT_TRUE(bring_up(2));
    paint_vram();
    gl_renderer_set_cpu_auth_dual(1);
    const Surfaces before = read_surfaces();
    ASSERT_EQ(gl_renderer_local_view_begin(32, 32, 128, 64), 1) << begin_reason();
    GL_BACKEND.fill_rect(32, 32, 128, 64, 0x03E0);
    const uint32_t drawn = hr_pixel(40, 40);
    g_gl_coherence.bound_vram[40 * 1024 + 40] ^= 0x5555;
    // Cleared after the drawing, so a bit set later can only come from ending the view.
    std::memset(g_gl_coherence.present_dirty, 0, sizeof g_gl_coherence.present_dirty);
    EXPECT_EQ(gl_renderer_local_view_end(1), 1);
    EXPECT_EQ(gl_renderer_local_view_end(1), 0) << "none active";
    EXPECT_EQ(hr_pixel(40, 40), drawn) << "the colour stays";
    EXPECT_EQ(hr_pixel(159, 95), drawn);
    const Surfaces after = read_surfaces();
    EXPECT_TRUE(after.raw == before.raw);
    EXPECT_TRUE(after.stencil == before.stencil);
    EXPECT_TRUE(after.cpu == before.cpu);
    // One bit stands for a 16 by 16 tile, with rows as array entries and columns as bits. The
    // corner (32, 32) is row 2, bit 2, and the last pixel (159, 95) is row 95 / 16 = 5, bit 159 /
    // 16 = 9.
    EXPECT_NE(g_gl_coherence.present_dirty[2] & (uint64_t(1) << 2), 0u) << "the rectangle is marked for presentation";
    EXPECT_NE(g_gl_coherence.present_dirty[5] & (uint64_t(1) << 9), 0u);
    EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);
    // The backups are stale now: the next begin takes fresh ones even when asked to reuse.
    const uint64_t reused = gl_renderer_pass_backups_reused();
    ASSERT_EQ(gl_renderer_local_view_begin(32, 32, 128, 64), 1);
    // Ending without a commit still returns 1: the result says that a view was active, not that
    // its colour was kept.
    EXPECT_EQ(gl_renderer_local_view_end(0), 1);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), reused);
    EXPECT_EQ(hr_pixel(40, 40), drawn) << "an uncommitted view restores the colour it found";
}

// The last begin argument asks to reuse the backups of the previous pass, which holds the same
// pixels as long as that pass restored everything. The second begin asks and the counter rises to
// 1; the third doesn't ask and the counter stays.
TEST_F(GlPassTest, BackupsAreReusedOnlyForTheSameRectangleAndScale) {
    ASSERT_TRUE(bring_up(1));
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 1);
    gl_renderer_pass_end(0x4000, 1);
    const uint64_t allocs = g_pass_allocs;
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 0, 1, 1), 1) << begin_reason();
    gl_renderer_pass_end(0x8000, 1);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), 1u);
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 0, 1, 0), 1);
    gl_renderer_pass_end(0xC000, 1);
    EXPECT_EQ(gl_renderer_pass_backups_reused(), 1u) << "reuse not asked for";
    // Three images in phase order, made once each; backups kept their targets.
    const PassGeneration& g = g_pass_gen.slots[g_pass_gen.write_slot];
    // Image 0 is the picture before the passes, at phase 0, so three committed passes give four
    // images.
    ASSERT_EQ(g.count, 4);
    EXPECT_EQ(g.phase[1], 0x4000u);
    EXPECT_EQ(g.phase[3], 0xC000u);
    // The first pass paid for image 0, image 1 and the backup targets before allocs was read,
    // which leaves only images 2 and 3. Fresh backups are copied into the targets that already
    // exist.
    EXPECT_EQ(g_pass_allocs - allocs, 2u) << "two more images, no new targets";
}

TEST_F(GlPassTest, ANativeWideStripIsBackedUpCapturedAndRestored) {
    ASSERT_TRUE(bring_up(1));
    gl_renderer_set_wide_fast(0);
    // 426 is the 320-pixel screen with a margin of 53 on each side.
    glb_wide_configure(426, 53);
    glb_wide_set_target(0);
    ASSERT_NE(g_wide_cur, 0u);
    ASSERT_EQ(glb_wide_clear(0, 0, 512, 0x03E0), 1);  // green
    std::vector<uint32_t> before(size_t(426) * 512), after(before.size());
    int w = 0, h = 0;
    ASSERT_EQ(glb_wide_dump_full(before.data(), int(before.size()), &w, &h, 0), 426 * 512);
    // Capture is switched to the wide surface and its size has to match, 426 by 240, although
    // begin is still given the 320 by 240 rectangle.
    g_gl_interp.capture_path = 1;
    g_gl_interp.capture_w = 426;
    g_gl_interp.capture_h = 240;
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 1) << begin_reason();
    PassBeginDiag d{};
    gl_renderer_pass_begin_diag(&d);
    EXPECT_EQ(d.wide, 1);
    EXPECT_EQ(d.requested_w, 426);
    ASSERT_EQ(glb_wide_clear(0, 0, 240, 0x001F), 1);  // the pass draws red across the strip
    gl_renderer_pass_end(0x8000, 1);
    ASSERT_EQ(glb_wide_dump_full(after.data(), int(after.size()), &w, &h, 0), 426 * 512);
    EXPECT_TRUE(after == before) << "the strip is back";
    const int slot = wide_slot_of(pass_wide_fbo_for(0));
    ASSERT_GE(slot, 0);
    // The restored strip is marked stale over its full width and at least rows 0 to 240, so a
    // presentation copy made during the pass isn't taken for current.
    EXPECT_EQ(g_gl_present_surfaces.stale_x0[slot], 0);
    EXPECT_EQ(g_gl_present_surfaces.stale_x1[slot], 426);
    EXPECT_LE(g_gl_present_surfaces.stale_y0[slot], 0);
    EXPECT_GE(g_gl_present_surfaces.stale_y1[slot], 240);
    // The image came from the wide surface: red from edge to edge.
    const PassGeneration& g = g_pass_gen.slots[g_pass_gen.write_slot];
    ASSERT_EQ(g.count, 2);
    EXPECT_EQ(g.wide, 1);
    GLuint fbo = 0;
    g_glGenFramebuffers(1, &fbo);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             g_pass_gen.textures[g_pass_gen.write_slot][1], 0);
    uint8_t edge[4] = {}, real[4] = {};
    // Column 2 lies in the 53-pixel left margin, so red there can only have come from the wide
    // surface. Image 1 belongs to the pass and image 0, attached next, to the strip before it,
    // which was cleared to green.
    g_glReadPixels(2, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, edge);
    g_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             g_pass_gen.textures[g_pass_gen.write_slot][0], 0);
    g_glReadPixels(2, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, real);
    g_glDeleteFramebuffers(1, &fbo);
    gl_state_settle();
    EXPECT_GT(edge[0], 200);
    EXPECT_LT(edge[1], 30);
    EXPECT_GT(real[1], 200) << "image 0 is the strip before the pass";
    glb_wide_configure(0, 53);
}

TEST_F(GlPassTest, VerificationComparesTheRestoredSurfaces) {
    // Set ahead of bring_up() and followed by the environment reset, so verification is already on
    // when the first pass begins.
    setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
    env_reset_for_test();
    ASSERT_TRUE(bring_up(1));
    paint_vram();
    ASSERT_EQ(gl_renderer_pass_begin(64, 64, 320, 240, 1, 1, 0), 1);
    GL_BACKEND.fill_rect(64, 64, 32, 32, 0x1234);
    GL_BACKEND.fill_rect(0, 0, 8, 8, 0x1234);
    gl_renderer_pass_end(0x8000, 1);
    EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);
    // A processor-copy change the journal never saw is found.
    ASSERT_EQ(gl_renderer_pass_begin(64, 64, 320, 240, 0, 1, 1), 1);
    // This word is at (1000, 500), outside the pass, and is changed through the pointer without a
    // backend call. No journal entry exists for it, so the end of the pass can't restore it and
    // verification answers 0.
    g_gl_coherence.bound_vram[500 * 1024 + 1000] ^= 1;
    gl_renderer_pass_end(0, 0);
    EXPECT_EQ(gl_renderer_pass_verify_vram(), 0);
}

// Follows one generation from its passes to its expiry: images are sorted by phase whatever order
// they were drawn in, a matching flip promotes them, and presents then choose by the time elapsed
// since the start. The window begins at 1,000 and lasts 40,000 ticks.
TEST_F(GlPassTest, GenerationImagesSortByPhaseAndPresentAtTheirPhases) {
    ASSERT_TRUE(bring_up(1));
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x0000);
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 1);
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x001F);  // red at 3/4
    gl_renderer_pass_end(0xC000, 1);
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 0, 1, 1), 1);
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x03E0);  // green at 1/4
    gl_renderer_pass_end(0x4000, 1);
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 0, 1, 1), 1);
    gl_renderer_pass_end(0x2000, 0);  // not committed: no image
    const int slot = g_pass_gen.write_slot;
    PassGeneration& g = g_pass_gen.slots[slot];
    ASSERT_EQ(g.count, 3);
    EXPECT_EQ(g.phase[0], 0u);
    EXPECT_EQ(g.phase[1], 0x4000u);
    EXPECT_EQ(g.phase[2], 0xC000u);
    uint64_t bytes = 0;
    EXPECT_EQ(gl_renderer_pass_image_textures(&bytes), 3u);
    // Three RGBA images of 320 by 240 take 3 * 76,800 * 4 = 921,600 bytes.
    EXPECT_EQ(bytes, 3u * 320 * 240 * 4);

    // The flip that shows the rectangle promotes it; presents pick images by phase.
    pass_gen_note_flip(0, 0, 0, 320, 240);
    pass_gen_promote_pending(1000.0, 40000.0);
    EXPECT_EQ(g_pass_gen.current, slot);
    EXPECT_EQ(g.promoted, 1);
    EXPECT_EQ(g.interval, 40000.0);
    g_gl_interp.hold = 0;
    // 20,000 of 40,000 ticks is phase 1/2, between the images at 1/4 and 3/4. With hold off the
    // two are mixed; with hold on, as set below, a single image is shown.
    EXPECT_EQ(pass_gen_present(1000 + 20000), 1);  // halfway from 1/4 to 3/4: a blend
    EXPECT_EQ(g_pass_gen_stats.blends, 1u);
    g_gl_interp.hold = 1;
    EXPECT_EQ(pass_gen_present(1000 + 30000), 1);  // exactly 3/4
    // 50,000 ticks is past the 40,000-tick window but within four of them, so the last image is
    // still shown and the present counts as late.
    EXPECT_EQ(pass_gen_present(1000 + 50000), 1);  // late
    EXPECT_EQ(g_pass_gen_stats.presents, 3u);
    EXPECT_EQ(g_pass_gen_stats.late, 1u);
    // Presents that fell due during a run of passes are made between them.
    g_gl_interp.schedule.frame_start = double(s_now) - 40000.0;
    g_gl_interp.schedule.frame_end = double(s_now);
    g_gl_interp.schedule.present_period = 10000.0;
    // With a period of 10,000, presents were due 15,000 and 5,000 ticks ago. Only the later one is
    // made, a single swap, and the schedule moves on past both, so the second service call finds
    // nothing to do.
    g_gl_interp.schedule.next_present = double(s_now) - 15000.0;
    g.start = double(s_now) - 20000.0;
    const uint64_t swaps = g_gl_interp_stats.swaps;
    gl_renderer_pass_service_presents();
    EXPECT_EQ(g_pass_gen_stats.early, 1u) << "only the newest present that is due";
    EXPECT_EQ(g_gl_interp_stats.swaps - swaps, 1u);
    EXPECT_GT(g_gl_interp.schedule.next_present, double(s_now) - 10000.0) << "the entry was consumed";
    gl_renderer_pass_service_presents();
    EXPECT_EQ(g_pass_gen_stats.early, 1u) << "nothing more is due";
    // The start is put back so that the expiry arithmetic holds: four windows are 160,000 ticks,
    // and 160,400 is beyond them. The refused present also invalidates the generation.
    g.start = 1000.0;
    EXPECT_EQ(pass_gen_present(1000 + 4 * 40000 + 400), 0) << "past four windows";
    EXPECT_EQ(g_pass_gen_stats.expired, 1u);
    EXPECT_EQ(g.valid, 0);
    GlPassDiag d{};
    gl_renderer_pass_diag(&d);
    EXPECT_EQ(d.promotions, 1u);
    EXPECT_EQ(d.pass_presents, 4u);
    EXPECT_EQ(d.early_presents, 1u);
    EXPECT_EQ(d.expired, 1u);
}

// The planner picks phases from the presents falling in the next guest frame, then cuts their
// number to what the idle time pays for. A frame lasts 33,333 ticks and the first present comes
// 4,167 after its start, phase 1/8, followed by 3/8, 5/8 and 7/8. In 65536ths these run from 8192
// to 57344.
TEST_F(GlPassTest, PlanningUsesTheScheduleTheBudgetAndTheLearnedCost) {
    ASSERT_TRUE(bring_up(1));
    // One guest frame ends at 1,000,000; presents every 1/120 s from 1/240 s after it.
    g_gl_interp.schedule.frame_start = 1000000.0 - 1e6 / 30.0;
    g_gl_interp.schedule.frame_end = 1000000.0;
    g_gl_interp.schedule.present_period = 1e6 / 120.0;
    g_gl_interp.schedule.next_present = 1000000.0 + 1e6 / 240.0;
    struct Case {
        const char* name;
        uint64_t idle;
        int samples;
        uint32_t wanted, planned;
        // The counter is cumulative. Only the first row has no budget at all, so the later rows
        // still see its 1.
        uint64_t zero_credit;
    } cases[] = {
        {"zero budget", 0, 0, 4, 0, 1},
        {"no estimate yet: one", 20000, 0, 4, 1, 1},
        {"estimate 1,000 ticks, budget 16,000", 20000, 3, 4, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plan needs at least one presented interval since the previous plan and uses it up, so
        // each row supplies a new one.
        g_gl_interp.intervals_since_plan = 1;
        g_gl_interp.idle_ticks = c.idle;
        g_gl_interp.present_ticks = 0;
        g_gl_interp.present_cost_ema = 0;
        g_pass_gen.cost = PassCostModel{};
        // The cost model belongs to one capture size. Matching 320 by 240 keeps the samples added
        // below from being dropped as measurements of another size.
        g_pass_gen.cost_w = 320;
        g_pass_gen.cost_h = 240;
        for (int i = 0; i < c.samples; ++i) render_pass_cost_add(&g_pass_gen.cost, 1000, 0);
        uint32_t phases[16] = {}, wanted = 0;
        EXPECT_EQ(gl_renderer_pass_plan(1, 0, phases, 16, &wanted), int(c.planned));
        EXPECT_EQ(wanted, c.wanted);
        GlPassPlanDiag d{};
        gl_renderer_pass_plan_diag(&d);
        EXPECT_EQ(d.zero_credit_refusals, c.zero_credit);
        EXPECT_EQ(d.planned, c.planned);
        EXPECT_EQ(g_gl_interp.idle_ticks, 0u) << "the accumulators start again";
        if (c.planned == 4) {
            EXPECT_EQ(phases[0], 8192u);
            EXPECT_EQ(phases[3], 57344u);
            // 20,000 idle ticks give a budget of 16 ms, four fifths of the idle time. At 1 ms a
            // pass all four wanted phases fit. Without an estimate only a single pass is allowed,
            // which is enough to obtain a measurement.
            EXPECT_NEAR(d.budget_ms, 16.0, 1e-9);
            EXPECT_NEAR(d.cost_ms, 1.0, 1e-9);
        }
    }
    uint32_t phases[16];
    EXPECT_EQ(gl_renderer_pass_plan(1, 0, phases, 16, nullptr), 0) << "no interval presented since the last plan";

    // Measured passes: one that made GL objects is skipped; another capture size starts afresh.
    g_pass_gen.cost = PassCostModel{};
    g_pass_allocs_begin = g_pass_allocs;
    gl_renderer_pass_note_cost(500);
    // Pretends that the pass just measured made one GL object. Its 90,000 ticks include the
    // allocation and would inflate the estimate, so the sample is left out and the estimate comes
    // from 500, 700 and 600.
    g_pass_allocs_begin = g_pass_allocs - 1;
    gl_renderer_pass_note_cost(90000);
    g_pass_allocs_begin = g_pass_allocs;
    gl_renderer_pass_note_cost(700);
    gl_renderer_pass_note_cost(600);
    EXPECT_EQ(render_pass_cost_estimate(&g_pass_gen.cost), 600.0);
    EXPECT_EQ(g_pass_gen.cost.skipped, 0u);
    GlPassDiag gd{};
    gl_renderer_pass_diag(&gd);
    EXPECT_EQ(gd.cost_us, 600u);
    g_gl_interp.capture_w = 640;
    gl_renderer_pass_note_cost(800);
    EXPECT_EQ(g_pass_gen.cost_w, 640);
    EXPECT_EQ(g_pass_gen.cost.sample_count, 1u);
    // One sample is not enough for an estimate, and 0 stands for none.
    EXPECT_EQ(render_pass_cost_estimate(&g_pass_gen.cost), 0.0);
}

TEST_F(GlPassTest, DumpFoldersAreBareExistingNamesAndReceiveTheImages) {
    ASSERT_TRUE(bring_up(1));
    struct Case {
        const char* folder;
        const char* line;
    } refused[] = {
        {"../x", "kelvane: GL render pass dump refused: \"../x\" is not a bare folder name\n"},
        {"/tmp", "kelvane: GL render pass dump refused: \"/tmp\" is not a bare folder name\n"},
        {"pass_dump_missing", "kelvane: GL render pass dump refused: folder \"pass_dump_missing\" does not exist\n"},
    };
    std::remove("pass_dump_missing");
    for (const Case& c : refused) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(gl_renderer_pass_dump_arm(c.folder, 2), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    struct stat st;
    EXPECT_NE(stat("pass_dump_missing", &st), 0) << "never created";
    // A count of 0 is refused as well, and the name here is a valid one.
    EXPECT_EQ(gl_renderer_pass_dump_arm("pass_dump_x", 0), 0);

    mkdir("pass_dump_x", 0755);
    // Old pictures are deleted first, so reading them later proves that this run wrote them. A
    // file name carries the generation, the image index and the phase as a decimal number: image 1
    // at 16384 is one quarter.
    std::remove("pass_dump_x/g000_00_a00000.png");
    std::remove("pass_dump_x/g000_01_a16384.png");
    EXPECT_EQ(gl_renderer_pass_dump_arm("pass_dump_x", 1), 1);
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 1);
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x001F);
    gl_renderer_pass_end(16384, 1);
    pass_gen_note_flip(0, 0, 0, 320, 240);
    // The images are written when the generation is promoted, so a flip showing the rectangle and
    // then the promotion have to come before the files are read.
    pass_gen_promote_pending(0.0, 1000.0);
    kelvane_test::StoredPng real, png;
    EXPECT_EQ(kelvane_test::read_stored_png("pass_dump_x/g000_00_a00000.png", &real), "");
    EXPECT_EQ(kelvane_test::read_stored_png("pass_dump_x/g000_01_a16384.png", &png), "");
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 240);
    EXPECT_GT(png.rgb[0], 200) << "the pass's red fill";
    // The one armed dump is used up.
    std::remove("pass_dump_x/g000_00_a00000.png");
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, 0), 1);
    gl_renderer_pass_end(16384, 1);
    pass_gen_note_flip(0, 0, 0, 320, 240);
    pass_gen_promote_pending(0.0, 1000.0);
    // Arming asked for one generation. The second is promoted in the same way but leaves no file.
    EXPECT_NE(stat("pass_dump_x/g001_00_a00000.png", &st), 0);
}

// Inside a pass only the pipeline decides, and the first row answers 1 although HD mode, dual
// raster and the 24-bit skip are all set. Outside a pass a wide surface must be current and none
// of those three may be set.
TEST_F(GlPassTest, ProjectedTrianglesFollowThePassAndTheSurfaceState) {
    ASSERT_TRUE(bring_up(1));
    const GLuint wide_before = g_wide_cur;
    struct Case {
        const char* name;
        int in_pass, raster, wide, hd, dual, skip24, answer;
    } cases[] = {
        {"in a pass with the pipeline", 1, 1, 0, 1, 1, 1, 1},
        {"in a pass without the pipeline", 1, 0, 1, 0, 0, 0, 0},
        {"outside, native-wide current", 0, 1, 1, 0, 0, 0, 1},
        {"outside, no wide surface", 0, 1, 0, 0, 0, 0, 0},
        {"outside, HD texture mode", 0, 1, 1, 1, 0, 0, 0},
        {"outside, dual raster", 0, 1, 1, 0, 1, 0, 0},
        {"outside, 24-bit skip", 0, 1, 1, 0, 0, 1, 0},
        {"outside, no pipeline", 0, 0, 1, 0, 0, 0, 0},
    };
    const uint8_t raster = g_gl_context.pipeline_ready;
    for (const Case& c : cases) {
        g_pass_active = c.in_pass;
        g_gl_context.pipeline_ready = uint8_t(c.raster);
        // The 1 is only a non-zero marker, not a surface made for the test, so the saved name has
        // to be back before anything draws or shuts down. EXPECT in the loop lets a failed row
        // still reach the restoring lines.
        g_wide_cur = c.wide ? 1 : 0;
        g_gl_coherence.hd_native_authority = c.hd;
        g_gl_coherence.cpu_auth_dual = c.dual;
        g_gl_coherence.depth24_skip_up = c.skip24;
        EXPECT_EQ(gl_renderer_projective_supported(), c.answer) << c.name;
    }
    g_pass_active = 0;
    g_gl_context.pipeline_ready = raster;
    g_wide_cur = wide_before;
    g_gl_coherence.hd_native_authority = 0;
    g_gl_coherence.cpu_auth_dual = 0;
    g_gl_coherence.depth24_skip_up = 0;
}

TEST_F(GlPassTest, AThousandPassesLeakNoGlObjectAndShutdownFreesThem) {
    ASSERT_TRUE(bring_up(1));
    std::vector<GLuint> names;
    // A window is two passes, one opening a generation and one joining it. The first window of all
    // has no earlier backups, so it can't ask to reuse them. An ASSERT in here leaves only the
    // lambda, not the test.
    auto one_window = [&](int i) {
        ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 1, 1, i > 0), 1) << begin_reason();
        GL_BACKEND.fill_rect(400, 300, 8, 8, uint16_t(i));  // stray writes each time
        GL_BACKEND.fill_rect(500, 300, 8, 8, uint16_t(i));
        gl_renderer_pass_end(0x8000, 1);
        ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, 0, 1, 1), 1) << begin_reason();
        gl_renderer_pass_end(0x4000, 1);
    };
    for (int i = 0; i < 3; ++i) one_window(i);  // every slot and target made once
    const uint64_t allocs = g_pass_allocs;
    const int held = gl_pass_objects_held();
    // 500 windows of two passes make the thousand, and the three warm-up windows already count
    // among them. The baseline is taken after those, so any later allocation shows up as growth.
    for (int i = 3; i < 500; ++i) one_window(i);
    EXPECT_EQ(g_pass_allocs, allocs) << "1,000 passes allocate nothing more";
    EXPECT_EQ(gl_pass_objects_held(), held);
    for (int s = 0; s < k_pass_gens; ++s)
        for (int i = 0; i < g_pass_gen.alloc_n[s]; ++i) names.push_back(g_pass_gen.textures[s][i]);
    // Checked before the shutdown, so the 0 afterwards means deleted names rather than a query
    // that always fails.
    EXPECT_EQ(objects_alive(names), int(names.size()));
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    // Only the pass objects are freed here. The context stays current, which glIsTexture needs in
    // order to answer.
    gl_pass_shutdown();
    EXPECT_EQ(gl_pass_objects_held(), 0);
    EXPECT_EQ(objects_alive(names), 0) << "shutdown deleted the image textures";
}

TEST_F(GlPassTest, RateActivationAndTheFallbackOfAWindowOfPasses) {
    ASSERT_TRUE(bring_up(1));
    // Activation changes settings that outlive the test, so they are saved here and put back at
    // the end.
    const int blend = run_settings().present.frame_interpolation_blend,
              source = run_settings().present.frame_interpolation_source;
    const int on = run_settings().present.frame_interpolation, fps = run_settings().present.frame_interpolation_fps;
    const int renderer = run_settings().video.renderer, vsync = run_settings().video.vsync;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // No mod runtime here: the option cannot be read, so the display's rate.
    EXPECT_EQ(psx_mod_activate_render_pass_rate("pass-mod", "rate", "frames", 1), 1);
    EXPECT_EQ(run_settings().present.frame_interpolation_source, 1);
    EXPECT_EQ(run_settings().present.frame_interpolation_blend, 2);
    EXPECT_EQ(run_settings().present.frame_interpolation_fps, 0);
    EXPECT_EQ(g_pass_gen.flip_shown, 1);
    EXPECT_EQ(g_gl_interp.hold, 1);
    // The blend setting is moved away from 2 so that it can act as a marker: if the refused
    // activation had set anything, 0 would have been replaced.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.frame_interpolation_blend = 0; });
    EXPECT_EQ(psx_mod_activate_render_pass_rate("pass-mod", "rate", "frames", 2), 0) << "a bad flip rule stops it";
    EXPECT_EQ(run_settings().present.frame_interpolation_blend, 0) << "nothing after the refusal is set";
    EXPECT_EQ(psx_mod_set_render_pass_flip(0), 1);
    EXPECT_EQ(g_pass_gen.flip_shown, 0);

    // A plan's own refusals.
    uint32_t phases[16];
    // Every row changes one argument of {1, 0, 16}: the first to 0 and to 9, the second to 9, and
    // the room for phases to 0.
    const uint32_t refused[][3] = {{0, 0, 16}, {9, 0, 16}, {1, 9, 16}, {1, 0, 0}};
    for (const auto& a : refused)
        EXPECT_EQ(psx_mod_render_pass_plan(a[0], a[1], phases, a[2]), 0u) << a[0] << " " << a[1] << " " << a[2];
    EXPECT_EQ(psx_mod_render_pass_plan(1, 0, nullptr, 16), 0u);

    // While passes are refused the display blends by itself; back to hold once they run.
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    const RenderPassFrameRequest req = {sizeof(RenderPassFrameRequest), 1, 0, 0, 0, 320, 240};
    gl_renderer_pass_force_refuse(1);
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &req, draw_square, nullptr), 0);
    // With passes refused there are no images for the in-between presents, so the blend setting
    // falls from 2, hold, to 1 and the display mixes guest frames itself.
    EXPECT_EQ(run_settings().present.frame_interpolation_blend, 1);
    EXPECT_EQ(g_gl_interp.hold, 0);
    gl_renderer_pass_force_refuse(0);
    RenderPassFrameRequest bad = req;
    // The request is invalid on purpose, and the frame is still refused with 0. What matters is
    // that blending has gone back to 2 by then.
    bad.struct_size = 19;
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &bad, draw_square, nullptr), 0);
    EXPECT_EQ(run_settings().present.frame_interpolation_blend, 2)
        << "the fallback ends before the arguments are looked at";
    bad = req;
    bad.period = 0;
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &bad, draw_square, nullptr), 0);
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, nullptr, draw_square, nullptr), 0);
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu, &req, nullptr, nullptr), 0);
    testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kelvane: mod render pass frames at the display rate\n"), std::string::npos);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.present.frame_interpolation_blend = blend;
        rs.present.frame_interpolation_source = source;
        rs.present.frame_interpolation = on;
        rs.present.frame_interpolation_fps = fps;
        rs.video.renderer = renderer;
        rs.video.vsync = vsync;
    });
}

// ---- passes run by render transactions between two guest frames ----

struct SquareUser {
    int draws;
};

// The moving square: 32 pixels wide, at x = 16 + 256 x phase.
int square_x(uint32_t alpha) { return 16 + int((uint64_t(alpha) * 256) >> 16); }

// Clears the whole rectangle before drawing the square, so a pass picture depends on its phase
// alone and not on the frame left in VRAM. A null user is accepted, which the callers that don't
// count draws rely on.
int draw_square(CPUState*, void* user, uint32_t alpha) {
    if (user) ++static_cast<SquareUser*>(user)->draws;
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x0000);
    GL_BACKEND.fill_rect(square_x(alpha), 100, 32, 32, 0x001F);
    return 1;
}

// Left edge of the red square in row 116 of a window picture, -1 when none.
int red_edge(const std::string& path) {
    kelvane_test::StoredPng png;
    // An unreadable picture gives -2, so it can be told from a readable one without red. Callers
    // treat any negative value as a failure.
    if (kelvane_test::read_stored_png(path, &png) != "") return -2;
    // Row 116 passes through the middle of the square, which covers rows 100 to 131. Row and
    // column are converted between window and 320 by 240 guest units, so the window may have
    // another size. The loose colour limits allow for rounding in the picture.
    const int y = png.height * 116 / 240;
    for (int x = 0; x < png.width; ++x) {
        const uint8_t* p = &png.rgb[(size_t(y) * png.width + x) * 3];
        if (p[0] > 128 && p[1] < 64) return x * 320 / png.width;
    }
    return -1;
}

TEST_F(GlPassTest, RenderedPassesAppearBetweenTwoGuestFramesAtTheirPhases) {
    ASSERT_TRUE(bring_up(1));
    const std::string dir = kelvane_test::test_out_dir();
    const std::string bios = kelvane_test::write_file(dir, "pass_bios.bin", kelvane_test::bios_bytes(PSX_BIOS_BYTES));
    memory_power_on_reset();
    memory_init(bios.c_str());
    render_pass_power_on_reset();
    render_pass_reset_session();
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    // The cost model already knows a pass is cheap, so the budget lets every phase through.
    g_pass_gen.cost_w = 320;
    g_pass_gen.cost_h = 240;
    // Three samples, because a single one yields no estimate, and without an estimate the planner
    // allows only one pass.
    for (int i = 0; i < 3; ++i) render_pass_cost_add(&g_pass_gen.cost, 10, 0);

    // Guest frame 1: the square at the far left, presented (captured, then its interval).
    g_gl_interp.frames_held = 0;
    // The held-frame count that bring_up() wrote has been set back to 0, so the real present below
    // has to build up the state that a pass requires.
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x0000);
    GL_BACKEND.fill_rect(0, 100, 32, 32, 0x001F);
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    // Without a presented interval the planner returns no phases, and the request below would
    // commit nothing.
    ASSERT_GT(g_gl_interp.intervals_since_plan, 0u);

    // The mod renders the next window's in-between frames.
    SquareUser user{};
    const RenderPassFrameRequest req = {sizeof(RenderPassFrameRequest), 1, 0, 0, 0, 320, 240};
    // Asks for a plan, then runs one transaction per planned phase with draw_square as the drawing
    // callback. The result is the number of committed passes, so draws, plan size and pass count
    // all have to agree with it.
    const int committed = psx_mod_render_pass_frame(&cpu, &req, draw_square, &user);
    RenderPassStats st{};
    render_pass_get_stats(&st);
    ASSERT_GE(committed, 2) << "planned " << st.planned << " wanted " << st.wanted << " refused "
                            << (st.last_failure.reason ? st.last_failure.reason : "");
    EXPECT_EQ(user.draws, committed);
    EXPECT_EQ(st.plans, 1u);
    EXPECT_EQ(st.planned, uint64_t(committed));
    EXPECT_EQ(st.passes, uint64_t(committed));
    EXPECT_GE(st.wanted, st.planned);
    const PassGeneration& g = g_pass_gen.slots[g_pass_gen.write_slot];
    // One image more than the passes, since image 0 is the guest frame from before them.
    ASSERT_EQ(g.count, committed + 1);

    // Guest frame 2 shows the same rectangle: the generation is promoted and
    // its images are shown at the presents of the frame's interval.
    std::vector<std::string> shots;
    // 120 presents a second over 30 guest frames make four presents per frame, so four pictures
    // are requested. The requests go in first because the whole interval is presented inside the
    // one gl_renderer_present_vram() call below.
    for (int i = 0; i < 4; ++i) {
        shots.push_back("gl_pass_e2e_" + std::to_string(i) + ".png");
        std::remove(shots.back().c_str());
        ASSERT_EQ(present_shot_request(shots.back().c_str()), 1);
    }
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x0000);
    // Frame 2 puts the square at 288, which no pass can reach: the highest phase, 65535, gives 16
    // + 255 = 271. A picture showing 288 is therefore the real frame.
    GL_BACKEND.fill_rect(288, 100, 32, 32, 0x001F);
    const uint64_t presents0 = g_pass_gen_stats.presents;
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    EXPECT_EQ(g_pass_gen_stats.promotions, 1u);
    EXPECT_GE(g_pass_gen_stats.presents - presents0, uint64_t(committed));

    // Starts at 1 to leave out image 0. A phase of 16384 puts the square at 16 + 64 = 80, and
    // 32768 puts it at 16 + 128 = 144.
    std::vector<int> expected;
    for (int i = 1; i < g.count; ++i) expected.push_back(square_x(g.phase[i]));
    // In hold mode each present shows the newest image whose phase it has
    // reached; the last image stays up to the window's end.
    std::vector<int> seen;
    int last = -1;
    for (const std::string& s : shots) {
        const int x = red_edge(s);
        ASSERT_GE(x, 0) << s;
        const bool pass_frame = std::find(expected.begin(), expected.end(), x) != expected.end();
        const bool real_frame = x == 288;
        EXPECT_TRUE(pass_frame || real_frame) << s << " shows the square at " << x;
        if (pass_frame) {
            EXPECT_GE(x, last) << "phases advance with the presents";
            // An image held over several presents is recorded once, so seen equals expected only
            // if each phase appeared, in rising order, with none skipped.
            if (x != last) seen.push_back(x);
            last = x;
        }
    }
    EXPECT_EQ(seen, expected) << "every rendered phase was shown, in order";
    memory_power_on_reset();
    render_pass_power_on_reset();
}

}  // namespace
