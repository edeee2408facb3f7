// The post-effect stages in a real window: bloom only around bright masked
// areas, FXAA on edges and not on flat pictures, small pictures left alone,
// a user preset with history, screen blend, live uniforms and the projection,
// a broken pass, generated frames reusing passes, and no GL object left behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/effects/post/post_effects.h"
#include "render/effects/post/postfx.h"
#include "render/effects/post/postfx_internal.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_postfx_notes.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_hold.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "tests/support/gl_fixture.h"

namespace fs = std::filesystem;

namespace {

// The window and the test pictures share this size, so one picture pixel is one window pixel. The
// projection and triangle positions below are worked out for it.
constexpr int k_w = 256, k_h = 224;

struct Rgb {
    int r, g, b;
};

// Each test draws into the window's own framebuffer, runs postfx_present over it and reads the
// pixels back. Tests that need the mask or depth first build the src_ surface and note it as the
// source; the fixture owns that surface and deletes it while the context still exists.
class PostfxPresent : public GlTest {
protected:
    fs::path dir;
    GLuint src_tex = 0, src_rb = 0, src_fbo = 0;

    void SetUp() override {
        GlTest::SetUp();
        // The base class may have skipped or failed, for example without a display, and then there
        // is no context to work with.
        if (IsSkipped() || HasFailure()) return;
        unsetenv("PSX_BLOOM");
        unsetenv("PSX_POST_SHADER");
        env_reset_for_test();
        postfx_reset_for_test();
        dir = fs::temp_directory_path() / ("postfx_present_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(init_sized(k_w, k_h));
        // Errors left over from opening the window are drained, so that the checks in the tests
        // report only what the test itself caused.
        while (g_glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        // One test shuts the renderer down itself, and without a context there is nothing left to
        // delete through.
        if (g_gl_context.handle) {
            if (src_fbo) g_glDeleteFramebuffers(1, &src_fbo);
            if (src_tex) g_glDeleteTextures(1, &src_tex);
            if (src_rb) g_glDeleteRenderbuffers(1, &src_rb);
        }
        postfx_reset_for_test();
        // Tests set these flags by hand or leave a note unused, and the next test must not inherit
        // them.
        g_mask_src_valid = g_mask_ctr_valid = 0;
        unsetenv("PSX_BLOOM");
        unsetenv("PSX_POST_SHADER");
        env_reset_for_test();
        fs::remove_all(dir);
        GlTest::TearDown();
    }

    // Presets and shaders land in the same directory, so a preset can name its shader by the bare
    // file name.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // The picture in the window: rows bottom first, RGBA.
    static void put_picture(const std::vector<uint32_t>& px, int w, int h) {
        GLuint tex = 0, fbo = 0;
        g_glGenTextures(1, &tex);
        g_glBindTexture(GL_TEXTURE_2D, tex);
        g_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        g_glBindTexture(GL_TEXTURE_2D, 0);
        make_fbo(&fbo, tex, 0);
        g_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Both rectangles have the same size and the filter is nearest, so every pixel arrives
        // unchanged and can later be compared exactly with the input.
        g_glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g_glDeleteFramebuffers(1, &fbo);
        g_glDeleteTextures(1, &tex);
    }
    // A clear limited by the scissor paints a plain rectangle without any shader. Here y counts
    // from the bottom of the window.
    static void fill(int x, int y, int w, int h, float r, float g, float b) {
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g_glEnable(GL_SCISSOR_TEST);
        g_glScissor(x, y, w, h);
        g_glClearColor(r, g, b, 1.0f);
        g_glClear(GL_COLOR_BUFFER_BIT);
        g_glDisable(GL_SCISSOR_TEST);
    }
    static std::vector<uint32_t> read_window() {
        std::vector<uint32_t> px(size_t(k_w) * k_h);
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g_glReadPixels(0, 0, k_w, k_h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    static Rgb at(const std::vector<uint32_t>& px, int x, int y) {
        // Red is the first byte in memory and so the lowest one of the little-endian word.
        const uint32_t v = px[size_t(y) * k_w + x];
        return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
    }

    // A render target of the picture's size whose stencil carries the value-2
    // marks over the given window rectangles; noted as the present's source.
    void note_source(const std::vector<std::array<int, 4>>& marked) {
        src_tex = make_tex(GL_RGBA8, k_w, k_h, GL_RGBA, GL_UNSIGNED_BYTE);
        g_glGenRenderbuffers(1, &src_rb);
        g_glBindRenderbuffer(GL_RENDERBUFFER, src_rb);
        g_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, k_w, k_h);
        g_glBindRenderbuffer(GL_RENDERBUFFER, 0);
        ASSERT_EQ(make_fbo(&src_fbo, src_tex, src_rb), 1);
        g_glBindFramebuffer(GL_FRAMEBUFFER, src_fbo);
        // Clears obey the stencil write mask, so it is opened fully before the marks are written.
        g_glStencilMask(0xFF);
        g_glClearStencil(0);
        g_glClearDepth(0.25);
        g_glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g_glEnable(GL_SCISSOR_TEST);
        g_glClearStencil(2);
        for (const auto& r : marked) {
            // The source's rows run opposite to the window's.
            g_glScissor(r[0], k_h - (r[1] + r[3]), r[2], r[3]);
            g_glClear(GL_STENCIL_BUFFER_BIT);
        }
        g_glDisable(GL_SCISSOR_TEST);
        // Clear values are context state, so the GL defaults are put back for whatever clears
        // next.
        g_glClearStencil(0);
        g_glClearDepth(1.0);
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renote();
    }
    // A present uses up the note, so tests that present repeatedly call this before each present
    // that needs the source.
    void renote() { postfx_note_target_for_test(src_fbo, src_rb, k_w, k_h); }
};

TEST_F(PostfxPresent, BloomGlowsOnlyAroundBrightMaskedAreas) {
    fill(0, 0, k_w, k_h, 0, 0, 0);
    // This square covers 32 to 63 in both directions and its mark 8 to 87. The mark leaves 24
    // pixels of room around it, and x = 92 is already outside.
    fill(32, 32, 32, 32, 1, 1, 1);              // bright, masked
    fill(180, 32, 32, 32, 1, 1, 1);             // bright, not masked
    // 0.3 is below the default threshold of 0.55, so the mark around this square must not be
    // enough to make it glow.
    fill(32, 180, 32, 32, 0.3f, 0.3f, 0.3f);    // masked, below the threshold
    note_source({{8, 8, 80, 80}, {8, 165, 80, 59}});
    EXPECT_EQ(gl_renderer_set_bloom(1.0f), 1);
    postfx_present(1, 1, 0, 0, k_w, k_h);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    // The note is gone after the present, while the mask texture drawn from it remains and is
    // checked next.
    EXPECT_EQ(g_mask_src_valid, 0);
    int ok = 0;
    EXPECT_NE(postfx_mask_tex_for_test(&ok), 0u);
    EXPECT_EQ(ok, 1);
    const auto px = read_window();
    EXPECT_GT(at(px, 68, 48).r, 8);  // beside the masked bright square
    EXPECT_GT(at(px, 48, 28).g, 8);
    EXPECT_GT(at(px, 92, 48).r, 2);  // past the mark's edge: the glow is not cut there
    EXPECT_EQ(at(px, 48, 48).r, 255);
    EXPECT_EQ(at(px, 216, 48).r, 0);  // beside the unmasked one
    EXPECT_EQ(at(px, 176, 48).b, 0);
    EXPECT_EQ(at(px, 68, 196).r, 0);  // beside the dim one
    // 0.3 x 255 is 76.5, which may round either way.
    EXPECT_NEAR(at(px, 48, 196).r, 77, 1);
    EXPECT_EQ(at(px, 140, 140).r, 0);  // far from every mark
    EXPECT_EQ(g_bloom_passes.load(), 1u);
}

TEST_F(PostfxPresent, FxaaSoftensAnEdgeAndLeavesAFlatPictureEqual) {
    for (unsigned mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        gl_renderer_set_post_aa(mode);
        struct Picture {
            const char* name;
            bool edge;
            int (*white)(int, int);
        };
        const Picture pictures[] = {
            {"flat", false, [](int, int) { return 2; }},
            {"diagonal", true, [](int x, int y) { return x > y ? 1 : 0; }},
            {"shallow", true, [](int x, int y) { return x > 4 * y ? 1 : 0; }},
        };
        for (const Picture& p : pictures) {
            SCOPED_TRACE(p.name);
            std::vector<uint32_t> in(size_t(k_w) * k_h);
            for (int y = 0; y < k_h; ++y)
                for (int x = 0; x < k_w; ++x) {
                    const int v = p.white(x, y);
                    // The flat colour is red 100, green 150, blue 200; three different values also
                    // reveal swapped channels.
                    in[size_t(y) * k_w + x] = v == 2 ? 0xFFC89664u : v ? 0xFFFFFFFFu : 0xFF000000u;
                }
            put_picture(in, k_w, k_h);
            postfx_present(1, 1, 0, 0, k_w, k_h);
            EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
            const auto out = read_window();
            int between = 0, changed = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                const int r = int(out[i] & 0xFF);
                // The edge pictures hold only 0 and 255, so each red value in between was made by
                // the smoothing. The flat picture has red 100 throughout and is therefore judged
                // by changed pixels instead.
                between += r > 0 && r < 255;
                changed += (out[i] & 0xFFFFFF) != (in[i] & 0xFFFFFF);
            }
            if (p.edge) {
                EXPECT_GT(between, 50);
            } else {
                EXPECT_EQ(changed, 0);
            }
        }
    }
    // Two modes times three pictures. The pass runs on the flat picture as well and merely finds
    // nothing to change.
    EXPECT_EQ(gl_renderer_post_aa_passes(), 6u);
}

TEST_F(PostfxPresent, SmallPicturesAndNoContextGetNothing) {
    gl_renderer_set_bloom(1.0f);
    gl_renderer_set_post_aa(1);
    fill(0, 0, k_w, k_h, 0, 0, 0);
    // A bright strip on black gives a stage that ran by mistake something visible to change.
    fill(0, 0, 40, 7, 1, 1, 1);
    const auto before = read_window();
    struct Case {
        int x, y, w, h;
    };
    // The part inside the window is what counts: x = -10 with width 17 leaves 7 columns, and
    // starting 5 rows below the top edge leaves 5 rows of the 20.
    const Case cases[] = {{0, 0, k_w, 7}, {0, 0, 7, k_h}, {-10, 0, 17, k_h}, {0, k_h - 5, k_w, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        g_mask_src_valid = 1;
        g_mask_ctr_valid = 1;
        postfx_present(1, 1, c.x, c.y, c.w, c.h);
        // The source note is dropped even when nothing is drawn, so a later present cannot pick up
        // an old surface. The second flag is left as it was.
        EXPECT_EQ(g_mask_src_valid, 0);
        EXPECT_EQ(g_mask_ctr_valid, 1);
        EXPECT_EQ(read_window(), before);
    }
    EXPECT_EQ(g_bloom_passes.load() + g_paa_passes.load(), 0u);
    // Both effects were switched on, yet no GL object exists: objects are made only when a stage
    // really runs.
    EXPECT_EQ(postfx_gl_objects_for_test(), 0);
    testing::internal::CaptureStdout();
    gl_renderer_shutdown();
    testing::internal::GetCapturedStdout();
    g_mask_src_valid = 1;
    // With the context gone, the present must still drop the note and must not reach GL.
    postfx_present(1, 1, 0, 0, k_w, k_h);
    EXPECT_EQ(g_mask_src_valid, 0);
}

TEST_F(PostfxPresent, AUserPresetWithHistoryBlendsOntoTheWindow) {
    // The output o, the coordinate v_uv and the input samplers are not declared in the snippet;
    // they are supplied around it.
    write("first.glsl", "void main() { o = vec4(texture(u_src, v_uv).rgb * 0.5 + texture(u_hist, v_uv).rgb * 0.5, 1.0); }\n");
    // Alpha is written as 0 on purpose for the check: the screen blend has to work from the colour
    // alone.
    write("second.glsl", "uniform float u_gain;\nvoid main() { o = vec4(texture(u_prev, v_uv).rgb * u_gain, 0.0); }\n");
    const std::string preset = write("two.pfx", "pfx 1\n"
                                                "pass first\n"
                                                "shader first.glsl\n"
                                                "input u_src source\n"
                                                "input u_hist history\n"
                                                "uniform u_unused 0.25\n"
                                                "pass second\n"
                                                "shader second.glsl\n"
                                                "input u_prev previous\n"
                                                "scale 0.5\n"
                                                "uniform u_gain 0.5\n"
                                                "blend screen\n");
    testing::internal::CaptureStdout();
    // The preset asks for no mask, so the result is 0 although it was accepted.
    EXPECT_EQ(gl_renderer_set_post_shader(preset.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kelvane: post shader '" + preset + "' (2 passes)\n");
    EXPECT_STREQ(g_pfx_user_status, "parsed: 2 passes");
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 1);
    // The history is the first pass's own last output, black at the start. Its output is 0.2, then
    // 0.3, then 0.35. Frame 0: 0.4 + 0.2 x 0.5 x 0.6 = 0.46, or 117. Frame 1: 0.4 + 0.3 x 0.5 x
    // 0.6 = 0.49, or 125. Frame 2 with gain 0.75: 0.4 + 0.35 x 0.75 x 0.6 = 0.5575, or 142.
    const int expected[] = {117, 125, 142};  // 0.4 + mixed history * gain * (1 - 0.4), per frame
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // The live value replaces the preset's 0.5 without loading the preset again.
        if (frame == 2) psx_host_set_post_uniform("u_gain", 0.75f, 0, 0, 0);
        // The present blends onto the window, so the base colour has to be drawn anew or the
        // frames would add up.
        fill(0, 0, k_w, k_h, 0.4f, 0.4f, 0.4f);
        postfx_present(1, 1, 0, 0, k_w, k_h);
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        const auto px = read_window();
        EXPECT_NEAR(at(px, 10, 10).r, expected[frame], 2);
        EXPECT_NEAR(at(px, k_w - 10, k_h - 10).b, expected[frame], 2);
    }
    // One program for each of the two passes; later frames and the changed uniform compile
    // nothing.
    EXPECT_EQ(g_pfx_builds.load(), 2u);
}

TEST_F(PostfxPresent, TheProjectionUniformComesFromTheGte) {
    // The shader paints the uniform as a plain colour, so any single pixel shows all three
    // components.
    write("proj.glsl", "void main() { o = vec4(u_proj.x, u_proj.y, u_proj.z, 1.0); }\n");
    const std::string preset = write("proj.pfx", "pfx 1\npass p\nshader proj.glsl\n");
    testing::internal::CaptureStdout();
    // The preset is set before anything is published, because a projection is only published while
    // a stage is on.
    gl_renderer_set_post_shader(preset.c_str());
    testing::internal::GetCapturedStdout();
    struct Case {
        int published;
        uint32_t h;
        int32_t ofx, ofy;
        Rgb want;
    };
    // The first component is 240 / H, so H 480 gives 0.5, or 128. The second is 0.5 at OFX 160.
    // The third counts from the bottom of 240 lines: OFY 60 gives 1 - 60 / 240 = 0.75, or 191.
    const Case cases[] = {
        {0, 0, 0, 0, {239, 128, 128}},  // defaults: 240 / 256, centred
        {1, 480, 160 << 16, 60 << 16, {128, 128, 191}},
        // H 0 and OFY 0 take their fallbacks; 48 / (240 x 256 / 224) + 0.5 = 0.675.
        {1, 0, (160 + 48) << 16, 0, {239, 172, 128}},
    };
    // The order matters: the first case publishes nothing and shows the defaults, which works only
    // while no earlier case has published.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        if (c.published) Kelvane::GTE::postfx_publish(c.h, c.ofx, c.ofy);
        postfx_present(1, 1, 0, 0, k_w, k_h);
        const Rgb p = at(read_window(), 100, 100);
        EXPECT_NEAR(p.r, c.want.r, 1);
        EXPECT_NEAR(p.g, c.want.g, 1);
        EXPECT_NEAR(p.b, c.want.b, 1);
    }
}

TEST_F(PostfxPresent, ABrokenPassTurnsItsStageOffAndTheOthersRun) {
    write("bad.glsl", "void main() { this is not glsl }\n");
    const std::string preset = write("bad.pfx", "pfx 1\npass broken\nshader bad.glsl\n");
    testing::internal::CaptureStdout();
    // Setting the preset only parses it, and its text is valid. The shader is compiled at a
    // present, where the failure shows.
    gl_renderer_set_post_shader(preset.c_str());
    gl_renderer_set_post_aa(1);
    fill(0, 0, k_w, k_h, 0.2f, 0.2f, 0.2f);
    postfx_present(1, 1, 0, 0, k_w, k_h);
    // The second present checks that the failed stage stays off while FXAA keeps running, which
    // gives the two passes counted below.
    postfx_present(1, 1, 0, 0, k_w, k_h);
    const std::string out = testing::internal::GetCapturedStdout();
    // The message shows at most the first 31 characters of the preset's path.
    EXPECT_NE(out.find("kelvane: post effect '" + preset.substr(0, 31) + "' pass 'broken' did not compile; effect off\n"),
              std::string::npos)
        << out;
    EXPECT_STREQ(g_pfx_user_status, "pass 'broken' did not compile");
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    EXPECT_EQ(gl_renderer_post_aa_passes(), 2u);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PostfxPresent, GeneratedFramesRunOnlyTheBloomCompositeOverReusedPasses) {
    fill(0, 0, k_w, k_h, 0, 0, 0);
    fill(32, 32, 32, 32, 1, 1, 1);
    note_source({{0, 0, k_w, k_h}});
    gl_renderer_set_bloom(1.0f);
    gl_renderer_set_post_aa(2);
    // This is the real frame: both stages run in full and leave their intermediate pictures for
    // the generated one.
    postfx_present(1, 1, 0, 0, k_w, k_h);
    EXPECT_EQ(g_bloom_passes.load(), 1u);
    EXPECT_EQ(g_paa_passes.load(), 1u);
    EXPECT_EQ(g_pfx_reused.load(), 0u);
    const uint64_t builds = g_pfx_builds.load();
    // The generated picture has no bright area of its own: the glow comes
    // from the real frame's passes.
    fill(0, 0, k_w, k_h, 0, 0, 0);
    // With both flags 0 this is a generated frame. Bloom draws again, FXAA does not, and the
    // present takes the missing source note in its stride because the stored passes already hold
    // the glow.
    postfx_present(0, 0, 0, 0, k_w, k_h);
    EXPECT_EQ(g_bloom_passes.load(), 2u);
    EXPECT_EQ(g_paa_passes.load(), 1u);
    // Seven bloom passes were taken over from the real frame, and only the composite was drawn.
    EXPECT_EQ(g_pfx_reused.load(), 7u);
    EXPECT_EQ(g_pfx_builds.load(), builds);
    EXPECT_GT(at(read_window(), 68, 48).r, 8);
    // At another size nothing is there to reuse.
    renote();
    // The stored passes belong to 256 x 224 and this picture is 240 x 208, so bloom runs in full:
    // the pass count rises to 3 and the reuse count stays at 7.
    postfx_present(1, 0, 0, 0, k_w - 16, k_h - 16);
    EXPECT_EQ(g_pfx_reused.load(), 7u);
    GlBloomDebug b{};
    // A strength of -1 and a threshold of 0 are out of range, so this call only reads the
    // counters.
    gl_renderer_bloom_debug(-1, 0, 0, &b);
    EXPECT_EQ(b.passes, 3u);
    EXPECT_EQ(b.reused, 7u);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PostfxPresent, AThousandPresentsLeaveNoObjectBehind) {
    note_source({{0, 0, k_w / 2, k_h}});
    write("h.glsl", "void main() { o = vec4(texture(u_s, v_uv).rgb * 0.5 + texture(u_h, v_uv).rgb * 0.5, 1.0); }\n");
    // This preset combines a downscaled source, history, depth, a half-size pass and a built-in
    // shader, so that many kinds of textures and framebuffers are in use at once.
    const std::string preset = write("h.pfx", "pfx 1\npass a\nshader h.glsl\ninput u_s source_down\ninput u_h history\n"
                                              "input u_d depth\nscale 0.5\npass b\nshader builtin:blur\n"
                                              "input u_tex previous\nuniform u_dir 1 0\n");
    testing::internal::CaptureStdout();
    gl_renderer_set_post_shader(preset.c_str());
    testing::internal::GetCapturedStdout();
    gl_renderer_set_bloom(0.5f);
    gl_renderer_set_post_aa(1);
    // Drivers usually hand out low free names again, so an object leaked on each frame would push
    // the next free names far up. The probe objects are deleted at once and do not count
    // themselves.
    auto next_names = [] {
        GLuint t = 0, f = 0;
        g_glGenTextures(1, &t);
        g_glGenFramebuffers(1, &f);
        const GLuint p = g_glCreateProgram();
        g_glDeleteTextures(1, &t);
        g_glDeleteFramebuffers(1, &f);
        g_glDeleteProgram(p);
        return std::array<GLuint, 3>{t, f, p};
    };
    fill(0, 0, k_w, k_h, 0.5f, 0.5f, 0.5f);
    // Textures, framebuffers and programs are made on first use. Two presents get that done before
    // the baseline is taken.
    for (int i = 0; i < 2; ++i) {
        renote();
        postfx_present(1, 1, 0, 0, k_w, k_h);
    }
    const int held = postfx_gl_objects_for_test();
    const auto before = next_names();
    for (int i = 0; i < 1000; ++i) {
        renote();
        // The flags cycle through all four combinations within the first four presents, so
        // switching between real and generated frames is covered as well.
        postfx_present(i & 1, (i % 3) != 0, 0, 0, k_w, k_h);
    }
    const auto after = next_names();
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(postfx_gl_objects_for_test(), held);
    // A small drift of 2 is tolerated; a leak on every present would be in the hundreds.
    for (int k = 0; k < 3; ++k) EXPECT_LE(after[k], before[k] + 2) << k;
    int ok = 0;
    // The depth copy must be valid, which shows that the preset's depth input was really served
    // during the run.
    postfx_depth_tex_for_test(&ok);
    EXPECT_EQ(ok, 1);
    // Freeing has to release everything the stages held, not only what the last frame used.
    postfx_gl_free();
    EXPECT_EQ(postfx_gl_objects_for_test(), 0);
}

TEST_F(PostfxPresent, SettersTakeTheContextFromTheRenderThreadUnderTheirReasons) {
    gl_renderer_register_backend();
    testing::internal::CaptureStdout();
    gr_set_backend(1);
    const bool started = gr_backend() == 1 && gl_renderer_render_thread_start(2) == 1;
    // The capture ends before the ASSERT can leave the test, since it would otherwise stay open.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    const std::string preset = write("p.pfx", "pfx 1\npass a\nshader builtin:blur\n");
    struct Case {
        const char* reason;
        void (*call)(const std::string& preset);
    };
    // A setter and its getter share one reason, and the counters have their own. The reasons are
    // compared as exact strings.
    const Case cases[] = {
        {"post_aa", [](const std::string&) { gl_renderer_set_post_aa(1); }},
        {"post_aa", [](const std::string&) { gl_renderer_post_aa(); }},
        {"post_aa_stats", [](const std::string&) { gl_renderer_post_aa_passes(); }},
        {"set_bloom", [](const std::string&) { gl_renderer_set_bloom(0.5f); }},
        {"bloom_debug", [](const std::string&) { gl_renderer_bloom_debug(1.0f, 0.6f, 0, nullptr); }},
        {"post_shader",
         [](const std::string& p) {
             // Setting a preset prints a line, which is kept out of the test's output.
             testing::internal::CaptureStdout();
             gl_renderer_set_post_shader(p.c_str());
             testing::internal::GetCapturedStdout();
         }},
        {"post_shader", [](const std::string&) { gl_renderer_post_shader_loaded(); }},
        {"post_shader_debug",
         [](const std::string&) {
             char buf[256];
             gl_renderer_post_shader_debug(buf, int(sizeof buf));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        c.call(preset);
        RtAcquireEvent ev{};
        // One event is requested and it must carry the reason of the call just made.
        ASSERT_EQ(rt_acquire_events(&ev, 1), 1);
        EXPECT_STREQ(ev.reason, c.reason);
        // The frame boundary ends this case's hold on the context, so the next call has to take it
        // from the render thread again and leave its own event.
        gl_renderer_render_thread_frame_boundary();
    }
    // The thread is stopped before the backend changes, so it cannot be working for a backend that
    // is no longer selected.
    gl_renderer_render_thread_stop();
    gr_set_backend(0);
}

TEST_F(PostfxPresent, ThePresentLeavesTheGlStateItFound) {
    fill(0, 0, k_w, k_h, 0.5f, 0.5f, 0.5f);
    note_source({{0, 0, k_w, k_h}});
    gl_renderer_set_bloom(1.0f);
    gl_renderer_set_post_aa(1);
    const GLenum caps[4] = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST};
    struct Snapshot {
        GLboolean on[4];
        GLint viewport[4], program, vao, fb, unit;
        // The whole struct is compared byte by byte, so a field added here is covered without
        // further code, provided snapshot() fills it.
        bool operator==(const Snapshot& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    };
    auto snapshot = [&] {
        Snapshot s;
        // Zeroing first gives any padding bytes the same value in both snapshots.
        std::memset(&s, 0, sizeof s);
        for (int i = 0; i < 4; ++i) s.on[i] = g_glIsEnabled(caps[i]);
        g_glGetIntegerv(GL_VIEWPORT, s.viewport);
        g_glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        g_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
        g_glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.fb);
        g_glGetIntegerv(GL_ACTIVE_TEXTURE, &s.unit);
        return s;
    };
    // The values are 0, 5, 10 and 15: all off, blend with scissor, depth with stencil, all on.
    // Each capability is thus seen both on and off.
    for (int bits = 0; bits < 16; bits += 5) {
        SCOPED_TRACE(bits);
        for (int i = 0; i < 4; ++i) (bits >> i & 1) ? g_glEnable(caps[i]) : g_glDisable(caps[i]);
        // This viewport is neither the window's nor the same in each round, so a present that
        // merely set a usual one would be noticed.
        g_glViewport(3, 5, 100 + bits, 90);
        renote();
        const Snapshot before = snapshot();
        postfx_present(1, 1, 0, 0, k_w, k_h);
        EXPECT_TRUE(snapshot() == before);
    }
    for (GLenum c : caps) g_glDisable(c);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PostfxPresent, AGuestFramePresentRunsTheStagesOverItsNotedSurface) {
    // Runs of eight pixels share one 15-bit colour and the next run has the next value, so the
    // picture is not flat.
    for (int i = 0; i < 1024 * 512; ++i) gpu_get_vram()[i] = uint16_t((i >> 3) & 0x7FFF);
    struct Case {
        float bloom;
        unsigned aa;
        uint64_t bloom_runs, aa_runs;
    };
    // The expected counts add up over the cases because the counters are not reset: the last case
    // has bloom off and keeps its 2, while FXAA goes from 1 to 2.
    const Case cases[] = {{0.0f, 0, 0, 0}, {1.0f, 0, 1, 0}, {1.0f, 2, 2, 1}, {0.0f, 1, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bloom) + " " + std::to_string(c.aa));
        gl_renderer_set_bloom(c.bloom);
        gl_renderer_set_post_aa(c.aa);
        // Video memory does not change between the cases, so a present is forced for each one.
        g_force_present_remaining = 1;
        EXPECT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
        EXPECT_EQ(g_bloom_passes.load(), c.bloom_runs);
        EXPECT_EQ(g_paa_passes.load(), c.aa_runs);
        EXPECT_EQ(g_mask_src_valid, 0) << "the note lasts one present";
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    }
    // The bloom present drew its mask from the high-resolution surface's stencil.
    int ok = 0;
    // The last case ran without bloom, so this mask is the one left by the case before it.
    EXPECT_NE(postfx_mask_tex_for_test(&ok), 0u);
    EXPECT_EQ(ok, 1);
}

// Triangles drawn through the renderer onto a black 3D floor, flat and
// textured: a white 3D triangle glows onto the floor beside it (the glow
// shows over 3D pixels); a dim 3D one and a white one that is not 3D do not.
TEST_F(PostfxPresent, AThreeDTriangleAboveTheThresholdGlowsAndOneBelowDoesNot) {
    EXPECT_EQ(gl_renderer_set_bloom(1.0f), 1);
    // The mask has to be wanted before anything is drawn, because the 3D marks are written along
    // with the triangles.
    ASSERT_EQ(g_bcls_on, 1) << "bloom wants the 3D mask";
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    GL_BACKEND.set_draw_offset(0, 0);
    for (const bool textured : {false, true}) {
        SCOPED_TRACE(textured ? "textured" : "flat");
        GL_BACKEND.fill_rect(0, 0, 1024, 512, 0);
        GL_BACKEND.fill_rect(512, 0, 256, 256, 0x7FFF);  // 15-bit texture pages 8 (white) and 12 (dim)
        // 0x2108 is 8 of 31 in each channel, about 0.26 and so below the threshold of 0.55, while
        // 0x7FFF is 31 of 31. Texture pages are 64 pixels apart, so x = 512 is page 8 and x = 768
        // is page 12.
        GL_BACKEND.fill_rect(768, 0, 256, 256, 0x2108);
        auto triangle = [textured](const int* xs, const int* ys, uint16_t colour, bool three_d) {
            const int v = three_d ? 1 : 0;
            // The same positions are passed with 16 fractional bits. The first argument is what
            // makes the triangle count as 3D or not.
            GL_BACKEND.set_precise_triangle(v, xs[0] << 16, ys[0] << 16, xs[1] << 16, ys[1] << 16, xs[2] << 16,
                                            ys[2] << 16);
            GL_BACKEND.set_depth_triangle(v, 2000.0f, 2000.0f, 2000.0f);
            // The black floor is drawn flat in both rounds, since neither texture page is black.
            if (!textured || colour == 0) {
                GL_BACKEND.draw_flat_triangle(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], colour);
                return;
            }
            const int page = (colour == 0x7FFF ? 8 : 12) | 0x100;
            // Vertex colour 0x808080 is neutral on this GPU, so the texture's own brightness
            // decides whether the triangle glows.
            GL_BACKEND.draw_shaded_textured_triangle(xs[0], ys[0], 0, 0, 0x808080, xs[1], ys[1], 60, 0, 0x808080,
                                                     xs[2], ys[2], 30, 80, 0x808080, 0, 0, page, 1);
        };
        // Two triangles that share a diagonal cover the whole picture, which makes every uncovered
        // pixel a 3D one.
        const int fx[2][3] = {{0, k_w, 0}, {k_w, k_w, 0}}, fy[2][3] = {{0, 0, k_h}, {0, k_h, k_h}};
        for (int i = 0; i < 2; ++i) triangle(fx[i], fy[i], 0x0000, true);
        struct Tri {
            int x;
            uint16_t colour;
            bool three_d, glows;
        };
        // The dim triangle is marked but too dark, and the last one is bright enough but not
        // marked, so each lacks exactly one condition. At 60 pixels wide and 90 apart, they leave
        // gaps of 30.
        const Tri tris[] = {{8, 0x7FFF, true, true}, {98, 0x2108, true, false}, {188, 0x7FFF, false, false}};
        for (const Tri& t : tris) {
            const int xs[3] = {t.x, t.x + 60, t.x + 30}, ys[3] = {60, 60, 140};
            triangle(xs, ys, t.colour, t.three_d);
        }
        // The precise positions and depths are switched off again so that they do not carry over
        // to later drawing.
        GL_BACKEND.set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
        GL_BACKEND.set_depth_triangle(0, 0.0f, 0.0f, 0.0f);
        // The second round starts with the first round's count, so only the difference is checked.
        const uint64_t passes = g_bloom_passes.load();
        g_force_present_remaining = 1;
        ASSERT_EQ(gl_renderer_present_vram(0, 0, k_w, k_h, 0, 0), 1);
        EXPECT_EQ(g_bloom_passes.load(), passes + 1);
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        const auto px = read_window();
        // Guest rows count from the top and window rows from the bottom: guest row 100 is window
        // row 224 - 1 - 100 = 123.
        auto top = [&](int x, int y) { return at(px, x, k_h - 1 - y); };  // window rows from the top
        for (const Tri& t : tris) {
            SCOPED_TRACE(t.x);
            // The dim triangle shows at roughly 66 of 255, hence the lower limit. This check keeps
            // a triangle that was never drawn from passing as one that does not glow.
            EXPECT_GT(top(t.x + 30, 100).r, t.colour == 0x7FFF ? 200 : 40) << "the triangle is drawn";
            // The triangles' flat edge is at row 60, so this pixel lies four rows outside, close
            // enough to catch a glow.
            const Rgb beside = top(t.x + 30, 56);  // on the floor above its top edge
            if (t.glows) {
                EXPECT_GT(beside.r, 8);
                EXPECT_GT(beside.g, 8);
            } else {
                EXPECT_LE(beside.r, 1);
                EXPECT_LE(beside.g, 1);
            }
        }
    }
}

}  // namespace
