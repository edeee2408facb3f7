/*
 * Brings the GL renderer up under normal, crippled and limited conditions and checks what each
 * attempt leaves behind. The fixture's init reports success and can hand back the start-up log, so
 * the tests compare three things that must agree: the log lines, the context handle and the
 * renderer's own queries. Test hooks are set before init because they act during bring-up. Where a
 * test loops over bring-ups, each round ends in a shutdown, so the next one starts without a
 * context.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_state.h"
#include "tests/support/gl_fixture.h"

namespace {

using GlContext = GlTest;

TEST_F(GlContext, CreatesSoftwareContextAndLinksEveryProgram) {
    std::string log;
    ASSERT_TRUE(init(&log)) << log;
    EXPECT_NE(log.find("kelvane: OpenGL context created ("), std::string::npos) << log;
    const char* renderer = reinterpret_cast<const char*>(g_glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    // llvmpipe is Mesa's software rasteriser, so this test passes only on a machine where the GL
    // library picks that driver.
    EXPECT_NE(std::strstr(renderer, "llvmpipe"), nullptr) << renderer;
    EXPECT_NE(log.find("kelvane: GL GPU pipeline ready (internal scale 1x, mask-bit stencil, texture window, GPU "
                       "copy/upload)\n"),
              std::string::npos)
        << log;
    // The start-up line names the batching policy in use, the one the batches classify by.
    EXPECT_STREQ(gl_batch_policy_name(), "HLE");
    EXPECT_NE(log.find("kelvane: GL textured batching = HLE\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("= batched"), std::string::npos) << log;
    EXPECT_EQ(gl_renderer_raster_ok(), 1);
    for (GLuint p : {g_gl_programs.present, g_gl_programs.interp, g_gl_programs.geometry, g_gl_programs.textured,
                     g_gl_programs.blit, g_gl_programs.blit_output, g_gl_programs.pack, g_gl_programs.stencil})
        EXPECT_NE(p, 0u);
    EXPECT_NE(g_gl_surfaces.target_fbo, 0u);
    EXPECT_NE(g_gl_surfaces.vram_raw_fbo, 0u);
    EXPECT_EQ(gl_renderer_hr_alloc(), 1);

    // Shutdown has to undo everything the queries can see: the handle goes back to null and the
    // swap interval to -2, its answer when there is no context.
    gl_renderer_shutdown();
    EXPECT_EQ(gl_renderer_raster_ok(), 0);
    EXPECT_EQ(g_gl_context.handle, nullptr);
    EXPECT_EQ(gl_renderer_get_swap_interval(), -2);
    // A second bring-up starts clean.
    ASSERT_TRUE(init());
    EXPECT_EQ(gl_renderer_raster_ok(), 1);
}

TEST_F(GlContext, MissingEntryPointFallsBackWithoutContext) {
    struct Case {
        const char* name;
        bool ready;
    };
    // The flag says whether bring-up survives without that function. The first three are required
    // and their absence ends in the software fallback; the last two may be missing and the
    // pipeline still comes up.
    const Case cases[] = {{"glBindFragDataLocationIndexed", false}, {"glCreateShader", false},
                          {"glGetIntegerv", false}, {"glDeleteProgram", true}, {"glFenceSync", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hidden name stays in force until it is replaced, so the null at the end of the round
        // is needed to give the next bring-up its full set of functions.
        gl_entry_hide_for_test(c.name);
        std::string log;
        EXPECT_EQ(init(&log), c.ready) << log;
        const bool fallback =
            log.find("kelvane: GL pipeline init failed \xE2\x80\x94 falling back to software renderer\n") !=
            std::string::npos;
        EXPECT_EQ(fallback, !c.ready) << log;
        EXPECT_EQ(g_gl_context.handle != nullptr, c.ready);
        EXPECT_EQ(gl_renderer_raster_ok(), c.ready ? 1 : 0);
        gl_renderer_shutdown();
        gl_entry_hide_for_test(nullptr);
    }
}

TEST_F(GlContext, ShaderErrorsLogTheInfoLogAndLeakNothing) {
    ASSERT_TRUE(init());
    // The two query functions are looked up through the host loader, which is why the context is
    // brought up first.
    const auto is_shader = reinterpret_cast<PFNGLISSHADERPROC>(host_gl_get_proc_address("glIsShader"));
    const auto is_program = reinterpret_cast<PFNGLISPROGRAMPROC>(host_gl_get_proc_address("glIsProgram"));
    ASSERT_TRUE(is_shader && is_program);
    struct Case {
        const char* fs;
        const char* line;
    };
    const char* vs = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const Case cases[] = {
        {"#version 330 core\nout vec4 frag;\nvoid main() { frag = nonsense; }\n",
         "kelvane: GL shader compile failed: "},
        // Compiles, but a used function is never defined: the link fails.
        {"#version 330 core\nout vec4 frag;\nvec4 f();\nvoid main() { frag = f(); }\n",
         "kelvane: GL program link failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Names handed out next; none of them may be alive after the failure.
        const GLuint first = g_glCreateShader(GL_VERTEX_SHADER);
        // The freed name marks where the driver hands out names next. Looking at eight names from
        // there leaves room for two shaders and a program, and any object still alive among them
        // is a leak from the failed build.
        g_glDeleteShader(first);
        testing::internal::CaptureStdout();
        const GLuint p = build_program_ex(vs, c.fs, 0);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p, 0u);
        // A search limited to position 0 is a starts-with test, so nothing may be printed ahead of
        // the message.
        ASSERT_EQ(log.rfind(c.line, 0), 0u) << log;
        EXPECT_GT(log.size(), std::strlen(c.line) + 1) << "the info log follows";
        // The driver's text is held to 1024 characters, with one more allowed after the prefix and
        // the text.
        EXPECT_LE(log.size(), std::strlen(c.line) + 1024 + 1);
        for (GLuint n = first; n < first + 8; ++n) {
            EXPECT_FALSE(is_shader(n)) << n;
            EXPECT_FALSE(is_program(n)) << n;
        }
    }
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlContext, BrokenProgramFallsBackWithItsMessage) {
    for (int n : {0, 3, 7}) {
        SCOPED_TRACE(n);
        gl_renderer_break_program_for_test(n);
        std::string log;
        EXPECT_FALSE(init(&log));
        // The hook is cleared straight after the attempt; -1 selects no program, and the bring-up
        // after the loop depends on that.
        gl_renderer_break_program_for_test(-1);
        EXPECT_NE(log.find("kelvane: GL shader compile failed: "), std::string::npos) << log;
        EXPECT_NE(log.find("kelvane: GL pipeline init failed \xE2\x80\x94 falling back to software renderer\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(g_gl_context.handle, nullptr);
        EXPECT_EQ(gl_renderer_raster_ok(), 0);
        // Shutdown is called after a failed bring-up too, so it must cope with a null context
        // handle.
        gl_renderer_shutdown();
    }
    ASSERT_TRUE(init());
}

TEST_F(GlContext, SwapIntervalWithAndWithoutContext) {
    // Without a context the answer is -2, which cannot be mistaken for the intervals 0 and 1 used
    // below.
    EXPECT_EQ(gl_renderer_get_swap_interval(), -2);
    ASSERT_TRUE(init());
    gl_renderer_set_swap_interval(0);
    EXPECT_EQ(gl_renderer_get_swap_interval(), 0);
    gl_renderer_set_swap_interval(1);
    EXPECT_EQ(gl_renderer_vendor_is_nvidia(), 0);
}

}  // namespace

namespace {

TEST_F(GlContext, SurfaceAllocationStepsDownThenGivesUp) {
    struct Case {
        int request;
        uint32_t fail_mask;
        bool ready;
        int alloc;
        int retries;
    };
    // Bit s of the mask makes the allocation at scale s fail. In the first row 4x and 3x fail and
    // 2x holds, which is two retries. In the second the bit for 1x is never reached. In the third
    // 2x and 1x both fail, and with nothing below 1x the bring-up gives up after a single retry.
    const Case cases[] = {
        {4, (1u << 4) | (1u << 3), true, 2, 2},
        {2, 1u << 1, true, 2, 0},
        {2, (1u << 2) | (1u << 1), false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        SCOPED_TRACE(c.fail_mask);
        gl_renderer_request_scale(c.request);
        gl_renderer_fail_scales_for_test(c.fail_mask);
        // The retry counter is compared as a difference, so retries from earlier rows do not
        // matter.
        const int retries_before = gl_renderer_scale_retries();
        std::string log;
        EXPECT_EQ(init(&log), c.ready) << log;
        EXPECT_EQ(gl_renderer_scale_retries() - retries_before, c.retries);
        EXPECT_EQ(gl_renderer_hr_alloc(), c.alloc);
        // There is one log line per retry, from the requested scale downwards. For request 4 with
        // two retries the lines name 4096x2048 retrying at 3x, then 3072x1536 retrying at 2x.
        for (int s = c.request; s > c.request - c.retries; --s) {
            char line[160];
            std::snprintf(line, sizeof line, "kelvane: GL hr surface %dx%d (%dx) failed to allocate; retrying at %dx\n",
                          1024 * s, 512 * s, s, s - 1);
            EXPECT_NE(log.find(line), std::string::npos) << line << log;
        }
        EXPECT_EQ(log.find("falling back to software renderer") != std::string::npos, !c.ready) << log;
        if (c.ready) {
            EXPECT_EQ(gl_renderer_out_scale(), c.alloc);
        }
        gl_renderer_shutdown();
    }
}

TEST_F(GlContext, SmallGpuLimitChoosesTheHighResolutionWindow) {
    // At 8x the 1024x512 VRAM would need a surface of 8192x4096, wider than the 4096 allowed here.
    // VRAM therefore stays at 1x while the output scale remains 8.
    gl_renderer_limits_for_test(4096, 4096, 4096);
    gl_renderer_request_scale(8);
    std::string log;
    ASSERT_TRUE(init(&log)) << log;
    EXPECT_EQ(gl_renderer_hiw(), 1);
    EXPECT_EQ(gl_renderer_hr_scale(), 1);
    EXPECT_EQ(gl_renderer_out_scale(), 8);
    EXPECT_NE(log.find("kelvane: GL GPU pipeline ready (internal scale 8x windowed,"), std::string::npos) << log;
    EXPECT_NE(g_gl_surfaces.hires_copy_fbo, 0u);
}

}  // namespace
