// Renderer choice, the video variables of the environment with their lines,
// the resolution helpers, and the host set-up presenting a booted picture in a
// real window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frontend/boot_window.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_input.h"
#include "frontend/launch_paths.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_netplay.h"
#include "frontend/present/present_shot.h"
#include "frontend/present/present_vblank.h"
#include "mods/plugins/mod_host_enh.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/gl_context.h"
#include "render/gl/present/present_compose.h"
#include "render/gl/present/present_sw.h"
#include "runtime/config/run_settings.h"
#include "runtime/config/run_settings_switches.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/patches/pgxp.h"
#include "tests/runtime/state/state_machine_support.h"
#include "tests/support/guest_exe.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/power_on.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// reset() unsets exactly these names, so a variable that a video case sets must be listed here.
// Otherwise its value stays in the process environment and changes the lines and settings of the
// cases that follow.
const char* const k_video_vars[] = {
    "PSX_INTERNAL_RESOLUTION", "PSX_SUPERSAMPLE",       "PSX_AA_MODE",        "PSX_DYNRES",
    "PSX_DYNRES_MIN",          "PSX_TEXTURE_FILTER",    "PSX_PGXP_DEPTH",     "PSX_PGXP_COLOR",
    "PSX_PGXP_SEAM",           "PSX_FMV_CHROMA",        "PSX_TEXTURE_LOD",    "PSX_ANISO",
    "PSX_ACCURATE_BLENDING",   "PSX_DITHERING",         "PSX_PGXP_DEPTH_THRESHOLD",
    "PSX_GL_TEXWIN_BATCH",     "PSX_RENDER_THREAD",     "PSX_PRESENT_THREAD", "PSX_PRESENT_THREAD_SLOTS",
    "PSX_FRAME_GEN",           "PSX_FRAME_GEN_METHOD",  "PSX_RENDER_THREAD_FRAMES",
    "PSX_SCANLINES",           "PSX_SCANLINE_STRENGTH", "PSX_GEOMETRY_CORRECTION", "PSX_PERSPECTIVE_TEXTURING",
    "PSX_PGXP_CPU_MODE",
};

// The fixture resets on both sides of a test: SetUp shields it from what earlier tests left,
// TearDown keeps its own variables and settings from reaching later ones. reset() is static and
// needs no fixture state, so table-driven tests can also call it between rows.
class BootWindow : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Clears the environment first, then modules, settings and renderer state, and calls
    // env_reset_for_test() last, when the variables are already gone. Tests that set variables
    // afterwards must call env_reset_for_test() again before the code under test reads them.
    static void reset() {
        for (const char* v : k_video_vars) unsetenv(v);
        // Every module back to power-on first: the video lines read the mods'
        // requests and other state earlier tests of the binary leave behind.
        kelvane_test::power_on_all();
        present_cadence_settings_reset_for_test();
        run_settings_reset_for_test();
        boot_window_power_on_reset();
        // Gives the thread and frame-generation settings a known start: everything off, 3 slots
        // and 2 frames. Rows below rely on these numbers, for example a refused slot count of -4
        // is expected to end at 3.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.present.render_thread = rs.present.present_thread = rs.present.frame_generation =
                rs.present.frame_generation_method = 0;
            rs.present.present_thread_slots = 3;
            rs.present.render_thread_frames = 2;
        });
        g_host_present.widescreen_engaged = 0;
        g_host_present.netplay_gl_present = g_host_present.netplay_native_scale = 0;
        // Software backend, 1x and filter 0 are the starting point, so a row that finds gr_scale()
        // at 4 or a non-zero filter knows that boot_video_options() put it there.
        gr_set_backend(0);
        gr_set_scale(1);
        gr_set_texture_filter(0);
        // -1 stands for no request by a mod. 0 cannot play that part because it is a real request
        // for nearest filtering, which one of the rows below uses to override the user's bilinear.
        g_mod_texfilter = -1;
        env_reset_for_test();
    }
};

// One row of the video table. `before` may be null and runs after the reset but before the
// variables are set; `out` and `err` must equal the complete captured streams, so an unexpected
// extra line fails the row; `holds` is evaluated after the call.
struct VideoCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    std::function<void()> before;  // settings the case starts from
    std::string out;               // the whole of standard output
    std::string err;
    std::function<bool()> holds;
};

// Runs boot_video_options() once per row from a reset state and checks three things: the exact
// standard output, the exact standard error and the resulting settings. Accepted values that have
// something to report print to standard output, while refused ones are named on standard error
// with the accepted range or words.
TEST_F(BootWindow, EnvironmentVideoOverridesPrintTheirLines) {
    // Shared tail of the refusal line for PSX_INTERNAL_RESOLUTION and PSX_DYNRES_MIN, which take
    // the same names. Adding a resolution name to the message means changing it here once for both
    // rows.
    const std::string lines =
        "(native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines)\n";
    // Rows are independent because the loop resets before each one, so they can be reordered or
    // added freely. Refused values leave the earlier setting rather than being clamped:
    // supersample 5 stays at 1000 thousandths, not 4000, and scanline strength 1.5 stays at 0.5,
    // not 1.0.
    const VideoCase cases[] = {
        {"defaults",
         {},
         nullptr,
         "",
         "",
         [] { return run_settings().video.internal_scale == 1 && g_boot_window.scale_applies; }},
        {"aa upper case",
         {{"PSX_AA_MODE", "FXAA"}},
         nullptr,
         "",
         "kelvane: PSX_AA_MODE=FXAA ignored (off, fxaa, fxaa_hq)\n",
         [] { return run_settings().video.post_antialiasing == 0; }},
        {"aa hq",
         {{"PSX_AA_MODE", "fxaa_hq"}},
         nullptr,
         "",
         "",
         [] { return run_settings().video.post_antialiasing == 2; }},
        {"supersample 1.5x",
         {{"PSX_SUPERSAMPLE", "1.5x"}},
         nullptr,
         "kelvane: supersample 1.5x on the internal-resolution target\n",
         "",
         [] { return run_settings().video.supersample_milli == 1500; }},
        {"supersample 0.5",
         {{"PSX_SUPERSAMPLE", "0.5"}},
         nullptr,
         "",
         "kelvane: PSX_SUPERSAMPLE=0.5 ignored (1.0..4.0)\n",
         [] { return run_settings().video.supersample_milli == 1000; }},
        {"supersample 5",
         {{"PSX_SUPERSAMPLE", "5"}},
         nullptr,
         "",
         "kelvane: PSX_SUPERSAMPLE=5 ignored (1.0..4.0)\n",
         [] { return run_settings().video.supersample_milli == 1000; }},
        {"resolution refused",
         {{"PSX_INTERNAL_RESOLUTION", "huge"}},
         nullptr,
         "",
         "kelvane: PSX_INTERNAL_RESOLUTION=huge ignored " + lines,
         [] { return g_boot_window.internal_resolution_switch == 0 && run_settings().video.internal_scale == 1; }},
        // 1080 lines need 5x; the software renderer stops at 4x.
        {"resolution 1080p",
         {{"PSX_INTERNAL_RESOLUTION", "1080p"}},
         nullptr,
         "kelvane: internal resolution 1080p (reference 240 lines): 4x requested\n"
         "kelvane: supersampling 4x (antialiasing on, texture filter nearest)\n",
         "",
         [] {
             // The name is kept as its line count, 1080, while internal_scale stays at 1. The
             // resolved 4x goes to requested_scale, the renderer and the presenter, so the user's
             // own setting is not overwritten by what the environment asked for.
             return g_boot_window.internal_resolution_switch == 1080 && run_settings().video.internal_scale == 1 &&
                    g_boot_window.requested_scale == 4 && gr_scale() == 4 && g_host_present.present_scale == 4;
         }},
        {"dynres min refused",
         {{"PSX_DYNRES_MIN", "tall"}},
         nullptr,
         "",
         "kelvane: PSX_DYNRES_MIN=tall ignored " + lines,
         [] { return g_boot_window.dynamic_resolution_min_switch == 0; }},
        {"dynres on",
         {{"PSX_DYNRES", "1"}, {"PSX_DYNRES_MIN", "720p"}},
         nullptr,
         "",
         "",
         [] {
             // 720p is stored as 720 lines, the same form the internal resolution uses. Neither
             // variable prints anything when accepted.
             return g_boot_window.dynamic_resolution_switch == 1 && g_boot_window.dynamic_resolution_min_switch == 720;
         }},
        {"dynres empty is off",
         {{"PSX_DYNRES", ""}},
         nullptr,
         "",
         "",
         [] { return g_boot_window.dynamic_resolution_switch == 0; }},
        {"scale clamped",
         {},
         [] { run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.internal_scale = 8; }); },
         "kelvane: supersampling 8x clamped to 4x (software maximum)\n"
         "kelvane: supersampling 4x (antialiasing on, texture filter nearest)\n",
         "",
         [] {
             // The clamp applies to what is requested of the renderer, not to the stored setting:
             // internal_scale still reads 8 while requested_scale and gr_scale() are 4.
             return run_settings().video.internal_scale == 8 && g_boot_window.requested_scale == 4 && gr_scale() == 4;
         }},
        {"thread slots and frames at 0",
         {{"PSX_PRESENT_THREAD_SLOTS", "0"}, {"PSX_RENDER_THREAD_FRAMES", "0"}},
         [] {
             // 7 and 5 differ on purpose from the 3 and 2 that reset() sets. Without that, the
             // check could not tell a variable of 0 that restores the defaults from one that is
             // simply ignored.
             run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.present_thread_slots = 7; });
             run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread_frames = 5; });
         },
         "",
         "",
         [] {
             // A count of 0 replaces the configured 7 slots by 3 and the configured 5 frames by 2,
             // so zero acts as a request for the default and not as a count.
             return run_settings().present.present_thread_slots == 3 &&
                    run_settings().present.render_thread_frames == 2;
         }},
        {"thread slots negative",
         {{"PSX_PRESENT_THREAD_SLOTS", "-4"}},
         nullptr,
         "",
         "",
         [] { return run_settings().present.present_thread_slots == 3; }},
        {"threads and slots",
         {{"PSX_RENDER_THREAD", "1"}, {"PSX_PRESENT_THREAD", "yes"}, {"PSX_PRESENT_THREAD_SLOTS", "5x"}},
         nullptr,
         "",
         "",
         [] {
             // Flags take words as well as digits, so "yes" switches the present thread on, and
             // the slot count is read from its leading digits, so "5x" gives 5.
             return run_settings().present.render_thread == 1 && run_settings().present.present_thread == 1 &&
                    run_settings().present.present_thread_slots == 5;
         }},
        {"frame gen method empty",
         {{"PSX_FRAME_GEN_METHOD", ""}},
         [] { run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.frame_generation_method = 1; }); },
         "",
         "",
         [] { return run_settings().present.frame_generation_method == 1; }},
        {"frame gen method refused",
         {{"PSX_FRAME_GEN_METHOD", "sideways"}},
         nullptr,
         "",
         "kelvane: PSX_FRAME_GEN_METHOD=sideways ignored (redraw, reprojection)\n",
         [] { return run_settings().present.frame_generation_method == 0; }},
        {"frame gen reprojection",
         {{"PSX_FRAME_GEN", "1"}, {"PSX_FRAME_GEN_METHOD", "reprojection"}},
         nullptr,
         "kelvane: Smooth motion (frame generation) needs the render thread (render_thread = true or "
         "PSX_RENDER_THREAD=1); off\n",
         "",
         [] {
             // Both settings keep what was asked even though the printed line says the feature is
             // off. It is off because reset() left render_thread at 0 and this row does not switch
             // it on.
             return run_settings().present.frame_generation == 1 && run_settings().present.frame_generation_method == 1;
         }},
        {"scanline strength 1.5",
         {{"PSX_SCANLINES", "1"}, {"PSX_SCANLINE_STRENGTH", "1.5"}},
         nullptr,
         "",
         "",
         [] { return run_settings().video.scanlines == 1 && run_settings().video.scanline_strength == 0.5f; }},
        {"scanline strength -0.1",
         {{"PSX_SCANLINE_STRENGTH", "-0.1"}},
         nullptr,
         "",
         "",
         [] { return run_settings().video.scanline_strength == 0.5f; }},
        {"scanline strength 0.25",
         {{"PSX_SCANLINE_STRENGTH", "0.25"}},
         nullptr,
         "",
         "",
         [] { return run_settings().video.scanline_strength == 0.25f; }},
        {"integers read their leading digits",
         {{"PSX_PGXP_SEAM", "2abc"}, {"PSX_TEXTURE_LOD", "3"}, {"PSX_ANISO", "8"}},
         nullptr,
         "",
         "",
         [] {
             // Trailing text after a number is dropped without a message: "2abc" gives seam mode
             // 2. This is looser than PSX_SUPERSAMPLE, where only a single trailing x is accepted.
             return run_settings().geometry.seam == 2 && run_settings().video.texture_lod == 3 &&
                    run_settings().video.anisotropic_filtering == 8;
         }},
        {"flags",
         {{"PSX_PGXP_DEPTH", "1"}, {"PSX_PGXP_COLOR", "0"}, {"PSX_ACCURATE_BLENDING", "0"}},
         nullptr,
         "",
         "",
         [] {
             // A 0 has to switch a flag off just as a 1 switches it on, so the row mixes both
             // values.
             return run_settings().geometry.depth_buffer == 1 && run_settings().geometry.color_correction == 0 &&
                    run_settings().video.accurate_blending == 0;
         }},
        {"mod texture filter over the user's",
         {},
         [] { g_mod_texfilter = 2; },
         "",
         "",
         [] { return run_settings().video.texture_filtering == 0 && gr_texture_filter() != 0; }},
        {"mod texture filter nearest",
         {{"PSX_TEXTURE_FILTER", "1"}},
         [] { g_mod_texfilter = 0; },
         "kelvane: supersampling 1x (antialiasing on, texture filter bilinear)\n",
         "",
         [] { return run_settings().video.texture_filtering == 1 && gr_texture_filter() == 0; }},
        // The session's switches decide what takes; the settings keep what was asked.
        {"session switches decide over the PGXP settings",
         {{"PSX_GEOMETRY_CORRECTION", "1"}, {"PSX_PERSPECTIVE_TEXTURING", "0"}, {"PSX_PGXP_CPU_MODE", "1"}},
         [] { run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.geometry.perspective_texturing = 1; }); },
         "kelvane: geometry correction on, perspective texturing off (needs an internal resolution of 2x or more to "
         "be visible)\n",
         "",
         [] {
             // The settings hold correction 0, perspective 1 and CPU mode 0, the opposite of the
             // three variables, yet pgxp_enabled() is 1 and the printed line says perspective is
             // off. So the variables drive the session without being written back into the
             // settings.
             return run_settings().geometry.correction == 0 && run_settings().geometry.perspective_texturing == 1 &&
                    run_settings().geometry.cpu_mode == 0 && pgxp_enabled() == 1;
         }},
        {"texture filter",
         {{"PSX_TEXTURE_FILTER", "1"}},
         nullptr,
         "kelvane: supersampling 1x (antialiasing on, texture filter bilinear)\n",
         "",
         [] { return run_settings().video.texture_filtering == 1; }},
        {"16:9",
         {},
         [] {
             // The ratio is two separate settings, so numerator and denominator are both set
             // before the call. Only their combination decides whether widescreen engages.
             run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.aspect_num = 16; });
             run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.aspect_den = 9; });
         },
         "kelvane: widescreen 16:9 (GTE X-squash + stretched present; engages at game entry)\n",
         "",
         [] { return g_host_present.widescreen_engaged == 1; }},
        {"8:6 is 4:3",
         {},
         [] {
             // The ratio is compared, not the pair of numbers: 8 x 3 and 6 x 4 are both 24, so 8:6
             // equals 4:3. It must neither print the widescreen line nor engage the squash.
             run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.aspect_num = 8; });
             run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.aspect_den = 6; });
         },
         "",
         "",
         [] { return g_host_present.widescreen_engaged == 0; }},
        {"screen colour",
         {},
         [] { run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.title_look.crt_filter = 2; }); },
         "kelvane: screen-colour model composite\n",
         "",
         [] { return true; }},
    };
    // The order inside the loop matters: reset, starting settings, variables, environment re-read,
    // and only then the capture and the call.
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Must follow reset(), which would wipe these starting settings, and precede the call,
        // which has to see them.
        if (c.before) c.before();
        for (const auto& [name, value] : c.env) setenv(name, value, 1);
        // The variables have just changed behind the environment module's back, so it is reset
        // before boot_video_options() reads through it.
        env_reset_for_test();
        // Capture starts only here, so output from the reset or from the row's own preparation
        // cannot end up in the comparison.
        CaptureStdout();
        CaptureStderr();
        Kelvane::boot_video_options(false);
        const std::string out = GetCapturedStdout();
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        // Evaluated even when a text comparison failed, since EXPECT does not stop the row. A
        // broken row therefore shows both its wrong lines and its wrong state.
        EXPECT_TRUE(c.holds());
    }
}

// What other parts of the program keep between tests (the mods' enhancement
// and PGXP requests here) is put back by the fixture: the video lines of the
// defaults are the same whatever ran before.
TEST_F(BootWindow, VideoLinesDoNotDependOnWhatRanBefore) {
    // SetUp has already run at this point, so these two requests stand in for the leftovers of an
    // earlier test in the same process.
    psx_host_enh_request_resolution(1080);
    pgxp_mod_request(1, 1, 1);
    // This explicit call is what the test is about. If a module keeping mod requests were missing
    // from reset(), the call below would print lines or raise the internal scale above 1.
    reset();
    CaptureStdout();
    CaptureStderr();
    Kelvane::boot_video_options(false);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(run_settings().video.internal_scale, 1);
}

// Checks the log line and the backend that boot_choose_renderer() records for combinations of
// headless mode and the renderer setting. The request and the active backend are separate: the
// first may already be OpenGL while gr_backend() is still software.
TEST_F(BootWindow, RendererChoiceLogsTheBackendRequested) {
    // `renderer` is 0 for software, 1 for OpenGL and 2 for Vulkan; `backend` is the expected
    // request. Plain headless forces software, and "(headless)" is added only when that overrides
    // another choice. With headless_opengl the request is OpenGL even though the setting says
    // software. The Vulkan row expects a build without Vulkan, where the request falls to OpenGL.
    struct Case {
        bool headless, headless_opengl;
        int renderer;
        const char* out;
        int backend;
    } cases[] = {
        {true, false, 1, "kelvane: renderer backend requested: software (headless)\n", 0},
        {true, false, 0, "kelvane: renderer backend requested: software\n", 0},
        {false, false, 0, "kelvane: renderer backend requested: software\n", 0},
        {false, false, 1, "kelvane: renderer backend requested: opengl\n", 1},
        {false, false, 2,
         "kelvane: Vulkan renderer is not available in this build (PSX_ENABLE_VULKAN=OFF); using OpenGL instead.\n"
         "kelvane: renderer backend requested: opengl\n",
         1},
        {true, true, 0, "kelvane: renderer backend requested: opengl (hidden context)\n", 1},
    };
    // No reset is needed between rows, because each one sets the renderer itself and passes its
    // own headless flags.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.renderer = c.renderer; });
        CaptureStdout();
        EXPECT_EQ(Kelvane::boot_choose_renderer(c.headless, c.headless_opengl, false), 0);
        EXPECT_EQ(GetCapturedStdout(), c.out);
        EXPECT_EQ(Kelvane::boot_requested_backend(), c.backend);
        // The OpenGL table is only selected once its context is up.
        EXPECT_EQ(gr_backend(), 0);
    }
}

// Exercises the pure helpers behind the resolution and supersample switches, with no window or
// renderer: text to thousandths, line count to integer scale, and line count to menu label.
TEST_F(BootWindow, ResolutionHelpers) {
    // Factors are in thousandths, and 0 means refused, which is unambiguous because the smallest
    // valid factor is 1000. Digits past the third decimal are cut, so "1.2345" gives 1234. One
    // trailing x is allowed, two are not, and "1." is refused for having no digit after the point.
    const struct {
        const char* text;
        int milli;
    } ss[] = {{"1.5", 1500}, {"2x", 2000}, {"4", 4000}, {"1.2345", 1234}, {"4.5", 0},
              {"2xx", 0},    {"0.5", 0},   {"1.", 0},   {"", 0},         {"-1", 0}};
    for (const auto& c : ss) EXPECT_EQ(psx_ss_parse_milli(c.text), c.milli) << c.text;

    // Lines wanted, times the supersample factor, divided by 240 and taken up to a whole scale,
    // then held to `max`. Matching a 2160-line display at 1500 gives 3240 / 240 = 13.5, so 14.
    // With match_max 1080 the same display counts as 1080 lines, 4.5, so 5. Asking for 4320 at
    // 4000 would need 72 and stops at 32.
    const struct {
        int choice, display, max, ss, match_max, scale;
    } scales[] = {
        {1080, 0, 4, 1000, 0, 4},     {1080, 0, 32, 1000, 0, 5},   {-1, 2160, 32, 1500, 0, 14},
        {-2, 2160, 32, 1500, 0, 14},  {1, 2160, 32, 1000, 0, 1},   {240, 0, 32, 1000, 0, 1},
        {-1, 2160, 32, 1000, 1080, 5}, {-1, 2160, 32, 1000, 200, 1}, {4320, 0, 32, 4000, 0, 32},
    };
    // The reference height is fixed at 240 lines for these rows. The failure text prints the
    // inputs because the expected scales repeat and would not identify the row.
    for (const auto& c : scales)
        EXPECT_EQ(psx_resolve_internal_scale_ss_cap(c.choice, 240, c.display, c.max, c.ss, c.match_max), c.scale)
            << c.choice << " " << c.display << " " << c.ss << " " << c.match_max;

    EXPECT_STREQ(psx_ir_label_for(2160), "4K");
    EXPECT_STREQ(psx_ir_label_for(-1), "Match display");
    // A line count without a name of its own yields a null pointer, so callers must test the
    // result before using it as a string.
    EXPECT_EQ(psx_ir_label_for(900), nullptr);
}

// How the window test asks for OpenGL.
enum class GlMode { off, broken, on };

// Boots the demo picture, opens the host side on the driver, presents a few
// VBlanks and compares the window's last picture with the display capture.
// Runs in a fresh process: SDL's state and the GL driver end with it.
std::string present_in_window(const char* driver, GlMode gl) {
    // SDL picks its video driver when its video part starts, so the variable has to be in place
    // before boot_open_host().
    setenv("SDL_VIDEODRIVER", driver, 1);
    CPUState cpu{};
    if (!state_test::boot_guest(&cpu, "gpu_demo")) return "boot failed";
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.antialiasing = 0;
    });  // nearest: each guest pixel becomes an exact 2 x 2 block
    // A 640-wide window holds the 320 x 240 picture at exactly twice its size, which the pixel
    // comparison at the end depends on.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.window_width = 640;
        rs.video.renderer = gl == GlMode::off ? 0 : 1;
    });
    // The fault has to be armed before boot_open_host() builds the OpenGL renderer. Choosing the
    // renderer below still succeeds, as the failure shows only when the context is set up.
    if (gl == GlMode::broken) gl_renderer_break_program_for_test(2);
    if (Kelvane::boot_choose_renderer(false, false, false) != 0) return "renderer refused";
    Kelvane::BootHostRequest request;
    request.argv0 = KELVANE_TEST_OUT_DIR "/boot_window_test";
    kept_files_set_dir_for_test(KELVANE_TEST_OUT_DIR);  // its input.ini, not the build's
    request.title = "kelvane window test";
    if (Kelvane::boot_open_host(request) != 0) return "host set-up failed";
    // This mode ends here: it proves the context, the OpenGL table and the window are up, and that
    // no SDL renderer was made beside them. The pixel comparison below is for the software path
    // only.
    if (gl == GlMode::on) {
        // The context is up and the OpenGL table draws; its presenter shows the picture.
        const bool up = g_host_present.gl_active && gr_backend() == 1 && g_host_present.window && !sdl_renderer;
        Kelvane::boot_close_host();
        return up ? "" : "no OpenGL context";
    }
    // Reached with OpenGL off or broken, and both must look the same from here on: software
    // drawing, a window and an SDL renderer.
    if (g_host_present.gl_active || gr_backend() != 0) return "the failed context did not fall back";
    if (!g_host_present.window || !sdl_renderer) return "no window or renderer";
    const std::string shot = std::string(KELVANE_TEST_OUT_DIR) + "/boot_window_" + driver + ".png";
    // A picture left by an earlier run would otherwise be read back and could pass the comparison
    // although nothing was written this time.
    std::remove(shot.c_str());
    BootRunResult run{};
    boot_run_frames(&cpu, 3, nullptr, nullptr, &run);
    uint64_t ticket = 0;
    // The request only queues the shot and hands back a ticket. The file appears with a later
    // present, so the result is polled through that ticket: -1 is still pending and 1 is written.
    if (!present_shot_request_from(shot.c_str(), PRESENT_SHOT_LOCAL, &ticket)) return "screenshot refused";
    // A host frame may pass without presenting; the shot goes with the next
    // present, and the run stops right after it.
    for (int i = 0; i < 10 && present_shot_result(ticket) == -1; ++i) boot_run_frames(&cpu, 1, nullptr, nullptr, &run);
    if (present_shot_result(ticket) != 1)
        return "screenshot not written (" + std::to_string(present_shot_result(ticket)) + ")";
    // Sized for the largest display the capture can return, three bytes per pixel, since the
    // actual size is known only after the call. It is taken before another frame runs, so that it
    // shows the same picture as the shot.
    std::vector<uint8_t> capture(size_t(BOOT_DISPLAY_MAX_PIXELS) * 3);
    int cw = 0, ch = 0;
    if (!boot_capture_display(capture.data(), capture.size(), &cw, &ch) || cw != 320 || ch != 240)
        return "capture " + std::to_string(cw) + "x" + std::to_string(ch);
    // Closing comes before the file is examined, so a leftover window or renderer is reported on
    // its own and not hidden by a picture error.
    Kelvane::boot_close_host();
    if (g_host_present.window || sdl_renderer) return "teardown left objects";
    kelvane_test::StoredPng png;
    const std::string err = kelvane_test::read_stored_png(shot, &png);
    if (!err.empty()) return err;
    if (png.width != 640 || png.height != 480)
        return "screenshot " + std::to_string(png.width) + "x" + std::to_string(png.height);
    // Each window pixel is compared with the capture pixel at half its coordinates. Window pixel
    // (5, 3) starts at byte (3 * 640 + 5) * 3 = 5775 and must match capture pixel (2, 1) at byte
    // (1 * 320 + 2) * 3 = 966. Any smoothing or offset in the present shows up as differing bytes.
    int bad = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 3; ++c)
                if (png.rgb[(size_t(y) * 640 + x) * 3 + c] != capture[(size_t(y / 2) * 320 + x / 2) * 3 + c]) ++bad;
    if (bad) return std::to_string(bad) + " colour bytes differ from the display capture";
    return "";
}

// The video switches of the environment reach the OpenGL renderer of a real
// window, and the boot's video settings are captured once the context is up.
std::string gl_video_in_window(void) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const std::pair<const char*, const char*> env[] = {{"PSX_PGXP_DEPTH", "1"}, {"PSX_PGXP_COLOR", "1"},
                                                       {"PSX_PGXP_SEAM", "2"},  {"PSX_TEXTURE_LOD", "1"},
                                                       {"PSX_ANISO", "8"}};
    // Set before the guest boots and followed by an environment reset, so whatever reads the
    // switches from here on sees these values.
    for (const auto& [name, value] : env) setenv(name, value, 1);
    env_reset_for_test();
    CPUState cpu{};
    if (!state_test::boot_guest(&cpu, "gpu_demo")) return "boot failed";
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.renderer = 1; });
    if (Kelvane::boot_choose_renderer(false, false, false) != 0) return "renderer refused";
    // Must come before boot_open_host(): the checks below read the depth, colour, seam and texture
    // values back from the OpenGL renderer, which is only brought up there.
    Kelvane::boot_video_options(false);
    Kelvane::BootHostRequest request;
    request.argv0 = KELVANE_TEST_OUT_DIR "/boot_window_test";
    kept_files_set_dir_for_test(KELVANE_TEST_OUT_DIR);  // its input.ini, not the build's
    request.title = "kelvane GL video test";
    request.hidden_window = true;
    g_players[0].deadzone = 0;  // no deadzone at all is a choice, not "unset"
    if (Kelvane::boot_open_host(request) != 0) return "host set-up failed";
    // The chain keeps the first mismatch instead of returning at once, so the host is closed on
    // that path too. An empty string means that everything matched.
    std::string why;
    if (!g_host_present.gl_active || gr_backend() != 1) why = "no OpenGL context";
    else if (gl_renderer_get_pgxp_depth() != 1) why = "PGXP depth off in the renderer";
    else if (gl_renderer_get_pgxp_color_perspective() != 1) why = "colour perspective off in the renderer";
    else if (gl_renderer_get_pgxp_seam() != 2) why = "seam mode " + std::to_string(gl_renderer_get_pgxp_seam());
    else if (gl_renderer_texture_lod() != 1 || gl_renderer_anisotropy() != 8) why = "texture LOD not applied";
    else if (!g_boot_window.video_valid || g_boot_window.video.renderer != 1) why = "boot video settings not captured";
    else if (g_players[0].deadzone != 0 || controller_deadzone != 0) why = "pad 1 deadzone 0 replaced";
    Kelvane::boot_close_host();
    return why;
}

// Runs the check in a child process through a death test, because it changes the environment and
// starts SDL and a GL driver. A machine without an X display skips the test, unless
// KELVANE_GL_REQUIRED starts with 1.
TEST(BootWindowPresent, VideoSwitchesReachTheOpenGlRenderer) {
    // In the threadsafe style the child is a new execution of the test binary rather than a bare
    // fork, so it does not inherit threads or library state from tests that ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool required = std::getenv("KELVANE_GL_REQUIRED") && std::getenv("KELVANE_GL_REQUIRED")[0] == '1';
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        // ADD_FAILURE does not leave the test, so the skip below still ends it, but a recorded
        // failure outweighs a skip in the result.
        if (required) ADD_FAILURE() << "no X display under CI";
        GTEST_SKIP() << "no X display";
    }
    // The child must exit by itself with 0 and print "applied"; otherwise it prints the reason,
    // which gtest shows with the failure. _exit leaves without running static destructors or exit
    // handlers and does not flush stdio, hence the explicit flush before it.
    EXPECT_EXIT(
        {
            const std::string why = gl_video_in_window();
            std::fprintf(stderr, "%s\n", why.empty() ? "applied" : why.c_str());
            std::fflush(stderr);
            _exit(why.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "applied");
}

TEST(BootWindowPresent, TheWindowShowsTheCapturedPicture) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool required = std::getenv("KELVANE_GL_REQUIRED") && std::getenv("KELVANE_GL_REQUIRED")[0] == '1';
    const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    // The dummy driver needs no X display, so that row also runs where the x11 rows cannot. That
    // is why this test passes over single rows instead of skipping as a whole.
    const struct {
        const char* driver;
        GlMode gl;
    } cases[] = {
        {"x11", GlMode::off},
        {"dummy", GlMode::off},
        // A context that fails leaves the software picture through SDL's renderer.
        {"x11", GlMode::broken},
        {"x11", GlMode::on},
    };
    for (const auto& c : cases) {
        // The number is the GlMode value: 0 off, 1 broken, 2 on. It tells the three x11 rows
        // apart.
        SCOPED_TRACE(std::string(c.driver) + " " + std::to_string(int(c.gl)));
        if (std::string(c.driver) == "x11" && !display) {
            if (required) ADD_FAILURE() << "no X display under CI";
            continue;
        }
        // One child per row, so each starts SDL afresh with its own driver, and a failed context
        // in one row cannot affect the next.
        EXPECT_EXIT(
            {
                const std::string why = present_in_window(c.driver, c.gl);
                std::fprintf(stderr, "%s\n", why.empty() ? "presented" : why.c_str());
                std::fflush(stderr);
                _exit(why.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "presented");
    }
}

}  // namespace

// Bezel artwork lines: nothing without a path or a context; an unreadable or
// empty file is reported and the run goes on without it.
TEST(BootWindowBezel, ArtworkLinesWithoutAContextOrAFile) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string empty = dir + "/empty.png";
    // Opening for writing and closing at once leaves a file of zero bytes, which exists but holds
    // no image.
    std::fclose(std::fopen(empty.c_str(), "wb"));
    // The second row uses the same empty file that the last one reports. With no context it must
    // stay silent, which shows that the missing context alone is enough to suppress the line.
    const struct {
        std::string path;
        bool gl_active;
        std::string line;
    } cases[] = {
        {"", true, ""},
        {empty, false, ""},
        {dir + "/missing.png", true, "kelvane: bezel artwork not loaded: " + dir + "/missing.png\n"},
        {empty, true, "kelvane: bezel artwork not loaded: " + empty + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CaptureStdout();
        Kelvane::load_bezel_artwork("/nonexistent/brightmoor", c.path, c.gl_active);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

namespace {

// The fatal box leads with what a player can act on and keeps the stop's
// first line for a report; a stop it cannot name keeps that line alone.
TEST(FatalBoxText, LeadsWithTheReasonAndKeepsTheAddress) {
    // The three rows with the same boot ROM BREAK line differ only in their console text, so the
    // console decides which reason is given. For an unknown dispatch the address decides:
    // 0xBFC01234 blames the BIOS file, 0x1F000000 the game. In the truncated case the useful
    // message is the second console line, so the search cannot stop at the first.
    const struct {
        const char* fatal;
        const char* console;
        const char* lead;  // the box's start; "" when the stop's first line stands alone
    } cases[] = {
        {"FAIL-FAST unknown dispatch: addr=0x1F000000 phys=0x1F000000 ra=0x00000000 a0=0x00000000 a1=0x00000000 "
         "\xE2\x80\x94 see psx_last_run_report.json\n(codegen discovery gap: if addr is BIOS ROM, seed it)\n",
         "", "The game jumped to 0x1F000000, where there is no code, and cannot go on."},
        {"FAIL-FAST unknown dispatch: addr=0xBFC01234 phys=0x1FC01234 ra=0x00000000 a0=0x00000000 a1=0x00000000\n",
         "", "The BIOS file is not an image this build runs"},
        {"BREAK @ PC=0xBFC03394, code=0x00400",
         "boot ROM: reading\nboot ROM: truncated image: the disc ends by sector 40, short of its volume's 300 sectors "
         "(reading PSX.EXE)\n",
         "The disc image is damaged or cut short"},
        {"BREAK @ PC=0xBFC03394, code=0x00400", "boot ROM: no ISO 9660 volume descriptor on the disc\n",
         "The disc image is damaged or is no PlayStation disc"},
        {"BREAK @ PC=0xBFC03394, code=0x00400", "boot ROM: exception 4 at 0xbfc00100 during start-up\n",
         "The boot ROM stopped: exception 4 at 0xbfc00100 during start-up"},
        {"BREAK @ PC=0x80010000, code=0x00001", "hello from the game\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fatal);
        const std::string text = Kelvane::fatal_box_text(c.fatal, c.console);
        // When the text has no newline, find returns npos and substr then keeps the whole string,
        // so single-line stops work too.
        const std::string first = std::string(c.fatal).substr(0, std::string(c.fatal).find('\n'));
        // A stop without a recognised reason must show exactly its first line, with no lead and no
        // "For a report" part, so the checks below do not apply.
        if (!*c.lead) {
            EXPECT_EQ(text, first);
            continue;
        }
        // rfind with position 0 can match only at the very start, so this tests that the text
        // begins with the lead.
        EXPECT_EQ(text.rfind(c.lead, 0), 0u) << text;
        EXPECT_NE(text.find("For a report: " + first), std::string::npos) << text;
        // The first row's fatal text has a second line about codegen, which is of use to
        // developers only. The box must carry the first line alone, so that word may not appear.
        EXPECT_EQ(text.find("codegen"), std::string::npos) << text;
    }
}

}  // namespace
