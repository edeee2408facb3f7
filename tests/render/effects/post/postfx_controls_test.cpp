// The post-effect switches without a GL context: anti-aliasing mode, bloom
// strength (PSX_BLOOM) and threshold, the user preset path (PSX_POST_SHADER
// wins for the run), live uniforms, the derived mask and depth flags, and the
// debug JSON.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "render/effects/post/post_effects.h"
#include "render/effects/post/postfx.h"
#include "render/effects/post/postfx_internal.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_postfx_notes.h"
#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/host/env.h"
#include "tests/support/json_check.h"

namespace fs = std::filesystem;

namespace {

// Every test starts and ends with both variables unset, the environment and post-effect state
// reset and the scratch directory emptied, so no test depends on another's order. No window is
// opened: the tests call the setters and read back getters, globals and printed lines.
class PostfxControls : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        unsetenv("PSX_BLOOM");
        unsetenv("PSX_POST_SHADER");
        // The reset follows each change of the environment, here and in the tests, so that the
        // next lookup sees the new values.
        env_reset_for_test();
        postfx_reset_for_test();
        // The process id in the name keeps test processes that run side by side from deleting each
        // other's files.
        dir = fs::temp_directory_path() / ("postfx_controls_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        unsetenv("PSX_BLOOM");
        unsetenv("PSX_POST_SHADER");
        env_reset_for_test();
        postfx_reset_for_test();
        fs::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // The renderer writes the members without surrounding braces, so they are added here to make a
    // complete object for the JSON checker. A count of 0 would mean that nothing was written.
    static std::string debug_json() {
        char buf[4096];
        const int n = gl_renderer_post_shader_debug(buf, int(sizeof buf));
        EXPECT_GT(n, 0);
        return "{" + std::string(buf) + "}";
    }
};

TEST_F(PostfxControls, AntiAliasingModeAboveTwoIsOffAndStillAnswersOne) {
    const struct {
        // Modes above 2 are not clamped to 2: 3 and 0xFFFFFFFF both store 0. The setter answers 1
        // for them as well, so its result does not tell whether a mode was taken.
        unsigned in, stored;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(gl_renderer_set_post_aa(c.in), 1);
        EXPECT_EQ(gl_renderer_post_aa(), c.stored);
        EXPECT_EQ(postfx_any_on(), c.stored != 0 ? 1 : 0);
    }
    // Choosing a mode runs no pass, so the counter and the GPU time are still zero after five
    // calls.
    EXPECT_EQ(gl_renderer_post_aa_passes(), 0u);
    EXPECT_EQ(gl_renderer_post_aa_gpu_us(), 0.0);
}

TEST_F(PostfxControls, BloomStrengthIsClampedAndPsxBloomReplacesTheArgument) {
    const struct {
        const char* env;  // null: unset
        // The range is 0 to 2, with NaN stored as 0 and infinity as 2. An empty variable counts as
        // unset, so 1.5 survives. A set one wins even over an argument of 0 and is clamped too:
        // "9" gives 2, while text that is no number gives 0.
        float in, stored;
    } cases[] = {
        {nullptr, 5.0f, 2.0f}, {nullptr, 0.7f, 0.7f}, {nullptr, -1.0f, 0.0f}, {nullptr, NAN, 0.0f},
        {nullptr, INFINITY, 2.0f}, {"", 1.5f, 1.5f}, {"0.3", 5.0f, 0.3f}, {"0.3", 0.0f, 0.3f},
        {"9", 1.0f, 2.0f}, {"abc", 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "(unset)") + " " + std::to_string(c.in));
        if (c.env)
            setenv("PSX_BLOOM", c.env, 1);
        else
            unsetenv("PSX_BLOOM");
        env_reset_for_test();
        gl_renderer_set_bloom(c.in);
        EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), c.stored);
    }
}

TEST_F(PostfxControls, BloomDebugStoresOnlyValuesInRangeAndReportsNoTimes) {
    gl_renderer_set_bloom(0.8f);
    GlBloomDebug b{};
    // The output is filled with nonzero values first, so the zeros checked below must have been
    // written by the call.
    b.timed = b.gen_timed = 7;
    b.us_mean = b.gen_us_mean = 1.0;
    // Neither value is in range: strength -1 leaves 0.8 in place and threshold 0 leaves the 0.55
    // that a reset gives.
    gl_renderer_bloom_debug(-1.0f, 0.0f, 1, &b);
    EXPECT_FLOAT_EQ(b.strength, 0.8f);
    EXPECT_FLOAT_EQ(b.threshold, 0.55f);
    EXPECT_EQ(b.passes, 0u);
    EXPECT_EQ(b.timed, 0u);
    EXPECT_EQ(b.us_mean, 0.0);
    EXPECT_EQ(b.gen_timed, 0u);
    EXPECT_EQ(b.gen_us_mean, 0.0);
    EXPECT_EQ(b.reused, 0u);
    // Unlike the plain setter, which would clamp 2.5 to 2, this call ignores it. A NaN threshold
    // is ignored as well.
    gl_renderer_bloom_debug(2.5f, NAN, 0, &b);
    EXPECT_FLOAT_EQ(b.strength, 0.8f);
    EXPECT_FLOAT_EQ(b.threshold, 0.55f);
    // Strength 0 is inside the range, unlike threshold 0, so it is stored and the mask is no
    // longer wanted.
    gl_renderer_bloom_debug(0.0f, 0.7f, 0, &b);
    EXPECT_FLOAT_EQ(b.strength, 0.0f);
    EXPECT_FLOAT_EQ(b.threshold, 0.7f);
    EXPECT_EQ(g_bcls_on, 0);
    // The output pointer may be null; the strength is stored all the same.
    gl_renderer_bloom_debug(2.0f, 0.0f, 0, nullptr);
    EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), 2.0f);
    EXPECT_EQ(g_bcls_on, 1);
}

TEST_F(PostfxControls, BloomWantsTheMaskBeforeItsStageHasLoaded) {
    // The result of the setter is the mask wish: 1 here, and 0 once the strength goes back to 0.
    EXPECT_EQ(gl_renderer_set_bloom(1.0f), 1);
    // The wish has to follow from the strength alone, because the stage's chain has not been
    // loaded at this point.
    EXPECT_EQ(g_pfx[PFX_STAGE_BLOOM].loaded, 0);
    EXPECT_EQ(g_bcls_on, 1);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 1);
    // The precise-geometry switches keep the wish while the mask is on.
    gl_renderer_set_pgxp_seam(0);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 1);
    EXPECT_EQ(gl_renderer_set_bloom(0.0f), 0);
    EXPECT_EQ(g_bcls_on, 0);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 0);
    // FXAA never needs the mask.
    gl_renderer_set_post_aa(2);
    // The stage is loaded by hand so that the 0 below comes from its known chain and not from a
    // stage still waiting to load.
    EXPECT_EQ(pfx_stage_load(PFX_STAGE_FXAA_HQ), 1);
    EXPECT_EQ(pfx_mask_wanted_update(), 0);
}

TEST_F(PostfxControls, TheGteProjectionIsPublishedWhileAnyStageIsOn) {
    int32_t p[3] = {};
    struct Step {
        unsigned aa;
        float bloom;
        const char* path;
        bool published;
    };
    // The steps keep only a pointer to this string's characters, so it has to outlive the loop.
    const std::string preset = write("p.pfx", "pfx 1\npass a\nshader builtin:blur\n");
    // Steps with everything off come after steps that were on. A projection published earlier must
    // therefore become unreadable again when the last stage goes off.
    const Step steps[] = {{0, 0.0f, "", false},
                          {1, 0.0f, "", true},
                          {0, 0.0f, "", false},
                          {2, 0.0f, "", true},
                          {0, 0.5f, "", true},
                          {0, 0.0f, preset.c_str(), true},
                          {0, 0.0f, "", false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.aa) + " " + std::to_string(s.bloom) + " " + s.path);
        gl_renderer_set_post_aa(s.aa);
        gl_renderer_set_bloom(s.bloom);
        gl_renderer_set_post_shader(s.path);
        // The two offsets carry 16 fractional bits, so these are 1 and 2 pixels.
        Kelvane::GTE::postfx_publish(300, 1 << 16, 2 << 16);
        EXPECT_EQ(gte_postfx_projection_read(p), s.published);
    }
}

TEST_F(PostfxControls, UserPresetMaskAndDepthFollowItsChain) {
    const std::string mask = write("m.pfx", "pfx 1\npass a\nshader builtin:blur\ninput u_m mask\n");
    const std::string depth = write("d.pfx", "pfx 1\npass a\nshader builtin:blur\ninput u_d depth\n");
    testing::internal::CaptureStdout();
    // The setter's result says whether the mask is wanted, not whether the preset loaded: the
    // depth preset below loads correctly and still answers 0.
    EXPECT_EQ(gl_renderer_set_post_shader(mask.c_str()), 1);
    EXPECT_EQ(g_pfx_depth_on, 0);
    EXPECT_EQ(gl_renderer_set_post_shader(depth.c_str()), 0);
    EXPECT_EQ(g_pfx_depth_on, 1);
    // A null path removes the preset, and its depth wish goes with it.
    EXPECT_EQ(gl_renderer_set_post_shader(nullptr), 0);
    EXPECT_EQ(g_pfx_depth_on, 0);
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kelvane: post shader '" + mask + "' (1 passes, mask)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("kelvane: post shader '" + depth + "' (1 passes)\n"), std::string::npos) << out;
}

TEST_F(PostfxControls, PsxPostShaderWinsForTheWholeRun) {
    const std::string env = write("env.pfx", "pfx 1\npass a\nshader builtin:blur\npass b\nshader builtin:blur\n");
    const std::string other = write("other.pfx", "pfx 1\npass a\nshader builtin:blur\n");
    setenv("PSX_POST_SHADER", env.c_str(), 1);
    env_reset_for_test();
    testing::internal::CaptureStdout();
    // Two calls with another preset and one with null check that the variable wins every time, not
    // only on the first call.
    gl_renderer_set_post_shader(other.c_str());
    gl_renderer_set_post_shader(other.c_str());
    gl_renderer_set_post_shader(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(g_pfx_user_path, env.c_str());
    EXPECT_EQ(g_pfx_user_env, 1);
    // The count proves which file was parsed: the one from the environment has two passes, the
    // other has one.
    EXPECT_STREQ(g_pfx_user_status, "parsed: 2 passes");
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 1);
}

TEST_F(PostfxControls, ABadPresetIsReportedAndLeavesTheStageOff) {
    // The scale is on the third line and 9 lies above the limit of 4, hence the line number and
    // range in the message.
    const std::string bad = write("bad.pfx", "pfx 1\npass a\nscale 9\n");
    testing::internal::CaptureStdout();
    gl_renderer_set_post_shader(bad.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "kelvane: post effect '" + bad + "' not loaded: line 3: scale must be in (0, 4]\n");
    EXPECT_STREQ(g_pfx_user_status, "not loaded: line 3: scale must be in (0, 4]");
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    // Loading again is refused at once, without another line.
    testing::internal::CaptureStdout();
    EXPECT_EQ(pfx_stage_load(PFX_STAGE_USER), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(PostfxControls, LiveUniformsKeepSixteenNamesBelowThirtyTwoCharacters) {
    // These two lengths sit on either side of the limit: 31 characters are kept, 32 are refused.
    const std::string n31(31, 'a'), n32(32, 'b');
    psx_host_set_post_uniform(n31.c_str(), 1, 2, 3, 4);
    psx_host_set_post_uniform(n32.c_str(), 1, 2, 3, 4);
    psx_host_set_post_uniform("", 1, 2, 3, 4);
    psx_host_set_post_uniform(nullptr, 1, 2, 3, 4);
    psx_host_set_post_uniform("u_nan", 1, NAN, 3, 4);
    psx_host_set_post_uniform("u_inf", 1, 2, 3, -INFINITY);
    // One of the six calls counts. One NaN or infinite component is enough to drop the whole
    // uniform.
    EXPECT_EQ(g_pfx_nlive, 1);
    // Fifteen more names fill the table. The long name took index 0, so "u_3" lands at index 3,
    // which the check on g_pfx_live[3] relies on.
    for (int i = 1; i < 16; ++i) psx_host_set_post_uniform(("u_" + std::to_string(i)).c_str(), float(i), 0, 0, 0);
    EXPECT_EQ(g_pfx_nlive, 16);
    psx_host_set_post_uniform("u_17", 17, 0, 0, 0);
    EXPECT_EQ(g_pfx_nlive, 16);
    // An existing name is updated in place, even with the table full.
    psx_host_set_post_uniform("u_3", 0.5f, -1, 1e-10f, 7);
    EXPECT_EQ(g_pfx_nlive, 16);
    EXPECT_FLOAT_EQ(g_pfx_live[3].values[0], 0.5f);
    const std::string json = debug_json();
    EXPECT_TRUE(kelvane_test::json_well_formed(json)) << json;
    // Nine significant digits are enough to restore a float exactly, so 1e-10f shows as
    // 1.00000001e-10 while 0.5 and -1 stay short.
    EXPECT_NE(json.find("\"u_3\":[0.5,-1,1.00000001e-10,7]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"" + n31 + "\":[1,2,3,4]"), std::string::npos) << json;
    EXPECT_EQ(json.find("u_17"), std::string::npos);
}

TEST_F(PostfxControls, DebugJsonEscapesQuotesBackslashesAndControlBytes) {
    // The name holds a quote, a backslash followed by n, a tab and byte 1. Without escaping, the
    // backslash and n would be read back as a newline. The file is never created, so the status
    // quotes the odd path too.
    const std::string odd = (dir / "we\"ird\\na\tme\x01.pfx").string();
    testing::internal::CaptureStdout();
    gl_renderer_set_post_shader(odd.c_str());
    testing::internal::GetCapturedStdout();
    psx_host_set_post_uniform("q\"\\\x1f", 1, 2, 3, 4);
    const std::string json = debug_json();
    EXPECT_TRUE(kelvane_test::json_well_formed(json)) << json;
    EXPECT_NE(json.find("we\\\"ird\\\\na\\u0009me\\u0001.pfx"), std::string::npos) << json;
    EXPECT_NE(json.find("\"status\":\"not loaded: cannot open '"), std::string::npos) << json;
    EXPECT_NE(json.find("\"q\\\"\\\\\\u001f\":[1,2,3,4]"), std::string::npos) << json;

    // Too small: nothing at all.
    char small[24] = "untouched";
    // 24 bytes cannot hold even the empty form of 35 characters. The buffer is emptied rather than
    // left with a cut-off piece of JSON.
    EXPECT_EQ(gl_renderer_post_shader_debug(small, int(sizeof small)), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(gl_renderer_post_shader_debug(nullptr, 100), 0);

    postfx_reset_for_test();
    char buf[128];
    const int n = gl_renderer_post_shader_debug(buf, int(sizeof buf));
    EXPECT_STREQ(buf, "\"path\":\"\",\"status\":\"\",\"uniforms\":{}");
    // The returned length leaves out the terminating zero.
    EXPECT_EQ(n, int(std::strlen(buf)));
}

}  // namespace
