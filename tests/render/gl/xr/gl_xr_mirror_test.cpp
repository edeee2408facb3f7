// The XR eye draw and mirror: the mirror switch, the colour draw's output and
// the GL state it gives back, and the native-surface copy, on textures the
// test makes (Xvfb, llvmpipe).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/xr/gl_xr_mirror.h"
#include "runtime/host/env.h"
#include "tests/support/gl_fixture.h"

namespace {

// Checks that the mirror mode follows its environment variable, then that the eye draw and the
// window copy give right pixels and return GL as they found it. The first test needs no GL. The
// others run on a fixture holding a 16 x 16 colour target with its framebuffer: a test makes a
// source, draws or copies it into the target, and compares either two state snapshots or pixels
// read back. The environment, the GL state and the native surface rectangle outlive a test, so
// each test settles or restores what it changed.
TEST(XrMirror, TheSwitchPicksTheModeAndNoSessionKeepsTheMirrorInactive) {
    // A leading 0 is enough to switch the mirror off, so "0junk" is off. The other words must
    // match whole: "2" is both, but "2x" falls back to left, as do unset and empty.
    struct Case {
        const char* value;  // null: unset
        int mode;
    } cases[] = {{nullptr, XR_MIRROR_LEFT}, {"", XR_MIRROR_LEFT},     {"0", XR_MIRROR_OFF},
                 {"0junk", XR_MIRROR_OFF},  {"both", XR_MIRROR_BOTH}, {"sbs", XR_MIRROR_BOTH},
                 {"2", XR_MIRROR_BOTH},     {"2x", XR_MIRROR_LEFT},   {"right", XR_MIRROR_RIGHT},
                 {"3", XR_MIRROR_RIGHT},    {"r", XR_MIRROR_RIGHT},   {"rx", XR_MIRROR_LEFT},
                 {"left", XR_MIRROR_LEFT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("PSX_VR_DESKTOP_MIRROR", c.value, 1);
        else
            unsetenv("PSX_VR_DESKTOP_MIRROR");
        // The mode is remembered after its first read, so without this reset a later row would
        // still see the value of an earlier one.
        env_reset_for_test();
        EXPECT_EQ(xr_mirror_mode(), c.mode);
        EXPECT_EQ(xr_mirror_active(), 0);
    }
    // Read once: a later change is not seen until the reset.
    setenv("PSX_VR_DESKTOP_MIRROR", "0", 1);
    // The last row left the mode at left. Getting off here would mean the variable had been read
    // again without a reset.
    EXPECT_EQ(xr_mirror_mode(), XR_MIRROR_LEFT);
    // The variable and the remembered value both belong to the process, so both are cleared for
    // the tests that run next.
    unsetenv("PSX_VR_DESKTOP_MIRROR");
    env_reset_for_test();
}

// Everything the eye draw saves and gives back.
struct Snapshot {
    GLint program, vao, viewport[4], unit, tex0, min_f, mag_f, draw_fb;
    GLboolean mask[4], blend, depth, stencil, cull;
    // A field added to the struct has to be filled in snapshot() and compared here, or a draw that
    // changes it will still pass.
    bool operator==(const Snapshot& o) const {
        for (int i = 0; i < 4; ++i)
            if (viewport[i] != o.viewport[i] || mask[i] != o.mask[i]) return false;
        return program == o.program && vao == o.vao && unit == o.unit && tex0 == o.tex0 && min_f == o.min_f &&
               mag_f == o.mag_f && draw_fb == o.draw_fb && blend == o.blend && depth == o.depth &&
               stencil == o.stencil && cull == o.cull;
    }
};

Snapshot snapshot() {
    Snapshot s{};
    g_glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    g_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    g_glGetIntegerv(GL_VIEWPORT, s.viewport);
    // The unit must be read before the switch to unit 0 below, as it is the value that puts the
    // caller's unit back.
    g_glGetIntegerv(GL_ACTIVE_TEXTURE, &s.unit);
    g_glGetBooleanv(GL_COLOR_WRITEMASK, s.mask);
    g_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.draw_fb);
    // A 2D binding belongs to a unit and the filters belong to the bound texture, so both are read
    // through unit 0. With no texture bound, the filters are those of GL's default texture 0.
    g_glActiveTexture(GL_TEXTURE0);
    g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.tex0);
    g_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &s.min_f);
    g_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &s.mag_f);
    // Taking a snapshot must not change what it measures: the second one would otherwise find unit
    // 0 active whatever the draw had done.
    g_glActiveTexture(GLenum(s.unit));
    s.blend = g_glIsEnabled(GL_BLEND);
    s.depth = g_glIsEnabled(GL_DEPTH_TEST);
    s.stencil = g_glIsEnabled(GL_STENCIL_TEST);
    s.cull = g_glIsEnabled(GL_CULL_FACE);
    return s;
}

void set_enabled(GLenum cap, bool on) { on ? g_glEnable(cap) : g_glDisable(cap); }

// Makes an opaque texture of one colour, which the caller must delete. It works on the active unit
// and leaves that unit's 2D binding at 0, so sources are made before a starting state is set.
GLuint solid_tex(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    GLuint t = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    g_glBindTexture(GL_TEXTURE_2D, t);
    g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    g_glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// Gives each test a 16 x 16 RGBA8 target and its framebuffer, reached only after GL and the
// renderer have started.
class XrDraw : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A skip or a fatal failure in the base SetUp only leaves that function, so control comes
        // back here and has to be stopped before the first GL call.
        if (IsSkipped() || HasFailure()) return;
        ASSERT_TRUE(init());
        // Set before the target is made, so that TearDown still frees the texture when the
        // framebuffer cannot be built.
        ready_ = true;
        target_ = make_tex(GL_RGBA8, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE);
        ASSERT_EQ(make_fbo(&fbo_, target_, 0), 1);
    }
    void TearDown() override {
        // Without a display no context was made: nothing of GL may be called.
        if (ready_) {
            if (fbo_) g_glDeleteFramebuffers(1, &fbo_);
            if (target_) g_glDeleteTextures(1, &target_);
            gl_state_settle();
        }
        GlTest::TearDown();
    }
    // Returns 1024 bytes with the bottom row first: pixel (x, y) starts at (y * 16 + x) * 4. The
    // read framebuffer is left at 0, not at what it was before.
    std::vector<uint8_t> read_target() {
        std::vector<uint8_t> px(16 * 16 * 4);
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        g_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        g_glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        g_glPixelStorei(GL_PACK_ALIGNMENT, 4);
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
    GLuint target_ = 0, fbo_ = 0;
    bool ready_ = false;
};

TEST_F(XrDraw, TheEyeDrawGivesBackEveryStateItFoundFromATableOfStartingStates) {
    const GLuint src = solid_tex(4, 4, 128, 64, 255);
    const GLuint other = solid_tex(2, 2, 0, 0, 0);
    GLuint vao = 0;
    g_glGenVertexArrays(1, &vao);
    // The second row differs from the settled one in every field. The third already has the drawn
    // texture on unit 0, so filters changed for the draw show up in the snapshot itself.
    struct Start {
        const char* name;
        GLuint program, vao;
        GLint viewport[4];
        GLenum unit;
        GLboolean mask[4];
        GLuint tex0;
        // The first row's pair is what GL gives a new texture; with tex0 at 0 it is set on the
        // default texture.
        GLint min_f, mag_f;
        bool blend, depth, stencil, cull;
    } starts[] = {
        {"settled",
         0,
         0,
         {0, 0, 16, 16},
         GL_TEXTURE0,
         {1, 1, 1, 1},
         0,
         GL_NEAREST_MIPMAP_LINEAR,
         GL_LINEAR,
         false,
         false,
         false,
         false},
        {"present program, unit 3, mask",
         g_gl_programs.present,
         vao,
         {2, 3, 5, 7},
         GL_TEXTURE3,
         {1, 0, 1, 0},
         other,
         GL_NEAREST,
         GL_NEAREST,
         true,
         true,
         true,
         true},
        {"drawn texture bound",
         g_gl_programs.interp,
         g_gl_arrays.present,
         {0, 0, 8, 8},
         GL_TEXTURE1,
         {0, 0, 0, 1},
         src,
         GL_NEAREST,
         GL_NEAREST,
         false,
         true,
         false,
         true},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        g_glUseProgram(s.program);
        g_glBindVertexArray(s.vao);
        g_glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
        g_glColorMask(s.mask[0], s.mask[1], s.mask[2], s.mask[3]);
        // Binding and filters act on the active unit, so they are set on unit 0 first and the
        // row's own unit is selected afterwards.
        g_glActiveTexture(GL_TEXTURE0);
        g_glBindTexture(GL_TEXTURE_2D, s.tex0);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s.min_f);
        g_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.mag_f);
        g_glActiveTexture(s.unit);
        set_enabled(GL_BLEND, s.blend);
        set_enabled(GL_DEPTH_TEST, s.depth);
        set_enabled(GL_STENCIL_TEST, s.stencil);
        set_enabled(GL_CULL_FACE, s.cull);
        const Snapshot before = snapshot();
        ASSERT_EQ(openxr_color_draw(src, 16, 16, 0, 1.0f, 0), 1);
        EXPECT_TRUE(snapshot() == before);
        // The drawn texture's filters are its own again too.
        if (s.tex0 != src) {
            GLint f = 0;
            g_glActiveTexture(GL_TEXTURE0);
            g_glBindTexture(GL_TEXTURE_2D, src);
            g_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f);
            g_glBindTexture(GL_TEXTURE_2D, s.tex0);
            EXPECT_NE(f, GL_LINEAR) << "left as made";
        }
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    }
    gl_state_settle();
    // The last row ends with depth test and culling on, so they are switched off here for the next
    // test.
    g_glDisable(GL_DEPTH_TEST);
    g_glDisable(GL_CULL_FACE);
    g_glDeleteVertexArrays(1, &vao);
    GLuint t[2] = {src, other};
    g_glDeleteTextures(2, t);
}

// Gamma comes first and the linear step second. For 128, gamma 2.2 alone gives about 186, linear
// alone about 55, and both about 126. The blue 255 stays 255 in all four cases.
TEST_F(XrDraw, TheEyeDrawAppliesGammaAndTurnsSrgbIntoLinearLight) {
    const GLuint src = solid_tex(4, 4, 128, 64, 255);
    auto srgb_to_linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    struct Case {
        float gamma;
        int linear;
    } cases[] = {{1.0f, 0}, {1.0f, 1}, {2.2f, 0}, {2.2f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gamma) + " linear " + std::to_string(c.linear));
        g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        ASSERT_EQ(openxr_color_draw(src, 16, 16, 0, c.gamma, c.linear), 1);
        const std::vector<uint8_t> px = read_target();
        const int in[3] = {128, 64, 255};
        for (int k = 0; k < 3; ++k) {
            double v = in[k] / 255.0;
            if (c.gamma != 1.0f) v = std::pow(v, 1.0 / c.gamma);
            if (c.linear) v = srgb_to_linear(v);
            // Reads the pixel at (8, 8), well away from the edges, and allows one step for
            // rounding to 8 bits. Alpha is not compared.
            EXPECT_NEAR(px[size_t(8 * 16 + 8) * 4 + k], v * 255.0, 1.0) << k;
        }
    }
    gl_state_settle();
    g_glDeleteTextures(1, &src);
}

// The copy fills the runtime's image from the last present's rectangle of the
// window; a target that cannot be drawn to is refused.
TEST_F(XrDraw, TheNativeCopyFillsTheTargetFromTheLastPresentedRectangle) {
    // The back buffer's lower-left 8 x 8 holds sRGB grey 128; the rest black.
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_glViewport(0, 0, 64, 64);
    g_glClearColor(0, 0, 0, 1);
    g_glClear(GL_COLOR_BUFFER_BIT);
    // A clear ignores the viewport but obeys the scissor, so the second clear reaches only the 8 x
    // 8 corner.
    g_glEnable(GL_SCISSOR_TEST);
    g_glScissor(0, 0, 8, 8);
    g_glClearColor(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
    g_glClear(GL_COLOR_BUFFER_BIT);
    // The rectangle is a global that presenting shares, so it is kept here and put back at the
    // end.
    const int saved[4] = {g_native_surface_rect[0], g_native_surface_rect[1], g_native_surface_rect[2],
                          g_native_surface_rect[3]};
    g_native_surface_rect[0] = 0;
    g_native_surface_rect[1] = 0;
    g_native_surface_rect[2] = 8;
    g_native_surface_rect[3] = 8;
    // The scissor test is still on at this call, which lets the next line check that the copy
    // hands it back enabled.
    ASSERT_EQ(openxr_copy_native(nullptr, target_, 16, 16), 1);
    EXPECT_TRUE(g_glIsEnabled(GL_SCISSOR_TEST)) << "the scissor comes back";
    g_glDisable(GL_SCISSOR_TEST);
    // Starts at -1 so that a query that writes nothing cannot pass for framebuffer 0.
    GLint draw = -1;
    g_glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(draw, 0);
    const std::vector<uint8_t> px = read_target();
    // The copy turns sRGB into linear light: 128 / 255 is about 0.502, which becomes 0.216, or
    // about 55 of 255. The 8 x 8 corner is stretched twofold, so pixel (5, 5) lies inside the
    // grey.
    const double want = std::pow((128 / 255.0 + 0.055) / 1.055, 2.4) * 255.0;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[size_t(5 * 16 + 5) * 4 + k], want, 1.5) << k;
    // A depth texture cannot be a colour target.
    const GLuint depth = make_tex(GL_DEPTH_COMPONENT24, 16, 16, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
    // The refusal is a plain 0, and the error check below shows that it leaves no GL error behind.
    EXPECT_EQ(openxr_copy_native(nullptr, depth, 16, 16), 0);
    g_glDeleteTextures(1, &depth);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    for (int i = 0; i < 4; ++i) g_native_surface_rect[i] = saved[i];
    gl_state_settle();
}

}  // namespace
