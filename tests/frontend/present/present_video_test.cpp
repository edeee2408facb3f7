// The live video path: the window mode switched both ways, settings.toml
// written (or its failure told), the restart bits of what needs a relaunch,
// and the session's resolution and look from the game's defaults.
#include "frontend/present/present_video.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/boot_window.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_input_services.h"
#include "frontend/menu_host.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_power_on.h"
#include "frontend/present/present_vblank.h"
#include "mods/plugins/mod_host_enh.h"
#include "render/effects/framegen/fg_control.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/present/present_compose.h"
#include "runtime/config/run_settings.h"
#include "runtime/config/user_settings.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/host/env.h"
#include "tests/support/gl_fixture.h"

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool same(const PsxHostVideoSettings& a, const PsxHostVideoSettings& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class VideoLive : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(KELVANE_TEST_OUT_DIR) / "video_live" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.launcher.settings_path = dir_ / "settings.toml"; });
        boot_window_power_on_reset();
        present_video_power_on_reset();
        g_host_present.window_fullscreen = PsxWindowFullscreen{};
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.renderer = 1; });
        g_boot_window.renderer = 1;  // the menu's current renderer is the one that opened
        g_host_present.gl_active = 0;
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.internal_resolution = 1080;
            rs.video.dynamic_resolution = 0;
            rs.video.internal_scale = 5;
            rs.video.supersample_milli = rs.video.title_supersample_milli = 1000;
            rs.present.frame_generation = 0;
            rs.present.render_thread = 0;
            rs.present.present_thread = 0;
        });
        g_host_present.window = nullptr;
    }
    void TearDown() override {
        g_host_present.window = nullptr;
        run_settings_change(0, [](Kelvane::RunSettings& rs) { rs.launcher.settings_path.clear(); });
        g_host_present.window_fullscreen = PsxWindowFullscreen{};
        boot_window_power_on_reset();
        present_video_power_on_reset();
        chmod(dir_.c_str(), 0755);
    }
    fs::path dir_;
};

// Under Xvfb the X11 driver shows the window system's answers; without a
// display the dummy driver stands in (it keeps no border or resize flags).
TEST_F(VideoLive, FullscreenOnAndOffLiveReadsBackAsBeforeAndIsSaved) {
    const bool x11 = std::getenv("DISPLAY") != nullptr;
    setenv("SDL_VIDEODRIVER", x11 ? "x11" : "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("kelvane fullscreen test", 40, 30, 640, 480, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    SDL_PumpEvents();
    g_host_present.window = w;
    Kelvane::UserSettings seed;
    seed.has_player_name = true;
    seed.player_name = "Ada";
    ASSERT_TRUE(Kelvane::save_user_settings(run_settings().launcher.settings_path, seed));

    PsxHostVideoSettings before;
    psx_video_current(&before);
    EXPECT_EQ(before.fullscreen, 0);
    EXPECT_EQ(before.internal_resolution, 1080);
    EXPECT_EQ(before.scale, 5);

    PsxHostVideoSettings req = before;
    req.fullscreen = 1;
    CaptureStdout();
    uint32_t bits = psx_video_apply_live(&req);
    GetCapturedStdout();
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(g_host_present.window_fullscreen.mode, 1);
    if (x11) {
        EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS);
    }
    EXPECT_EQ(g_host_present.window_fullscreen.saved_w, 640);
    EXPECT_EQ(g_host_present.window_fullscreen.saved_h, 480);
    EXPECT_EQ(g_host_present.window_fullscreen.saved_resizable, 1);
    Kelvane::UserSettings saved = Kelvane::load_user_settings(run_settings().launcher.settings_path);
    EXPECT_TRUE(saved.has_fullscreen);
    EXPECT_EQ(saved.fullscreen, 1);
    EXPECT_EQ(saved.player_name, "Ada");  // the rest of the file stays

    req.fullscreen = 0;
    CaptureStdout();
    bits = psx_video_apply_live(&req);
    GetCapturedStdout();
    EXPECT_EQ(bits, 0u);
    PsxHostVideoSettings after;
    psx_video_current(&after);
    EXPECT_TRUE(same(before, after));
    EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS);
    if (x11) {
        EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE);
    }
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    EXPECT_EQ(ww, 640);
    EXPECT_EQ(wh, 480);
    EXPECT_EQ(Kelvane::load_user_settings(run_settings().launcher.settings_path).fullscreen, 0);

    // A mode past exclusive, or no window, is refused and changes nothing.
    EXPECT_EQ(psx_window_fullscreen_set(w, &g_host_present.window_fullscreen, 3), -1);
    EXPECT_EQ(psx_window_fullscreen_set(nullptr, &g_host_present.window_fullscreen, 1), -1);
    EXPECT_EQ(g_host_present.window_fullscreen.mode, 0);
    EXPECT_EQ(psx_window_fullscreen_set(w, &g_host_present.window_fullscreen, 0), 0);  // already in force
    g_host_present.window = nullptr;
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(VideoLive, AFailedSaveIsToldAndTheOldFileStaysWhole) {
    Kelvane::UserSettings seed;
    seed.has_renderer = true;
    seed.renderer = 1;
    ASSERT_TRUE(Kelvane::save_user_settings(run_settings().launcher.settings_path, seed));
    const std::string old_text = read_text(run_settings().launcher.settings_path);
    // A read-only folder refuses the temporary; root ignores the mode, so the
    // temporary's name is taken by a folder as well.
    const fs::path tmp = run_settings().launcher.settings_path.string() + "." + std::to_string(long(getpid())) + ".tmp";
    fs::create_directories(tmp / "taken");
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);

    PsxHostVideoSettings req;
    psx_video_current(&req);
    req.render_thread = 1;
    CaptureStderr();
    EXPECT_EQ(psx_video_apply_live(&req), 4u);  // the render thread needs a relaunch
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(
        err.rfind("kelvane: could not write settings file " + run_settings().launcher.settings_path.string() + ": ", 0),
        0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(read_text(run_settings().launcher.settings_path), old_text);
    chmod(dir_.c_str(), 0755);
    fs::remove_all(tmp);
}

TEST_F(VideoLive, ASettingsFileThatIsNotTomlIsLeftAlone) {
    {
        std::ofstream out(run_settings().launcher.settings_path);
        out << "this is [not toml\n";
    }
    PsxHostVideoSettings req;
    psx_video_current(&req);
    req.present_thread = 1;
    CaptureStderr();
    EXPECT_EQ(psx_video_apply_live(&req), 4u);
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("kelvane: video settings not saved: " + run_settings().launcher.settings_path.string() +
                       " is not a valid settings file\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_text(run_settings().launcher.settings_path), "this is [not toml\n");
}

// The in-game menu's requests: what applies live reports nothing, what needs a
// relaunch reports its bit; a resolution change without a live-capable
// renderer keeps the scale and says so.
TEST_F(VideoLive, MenuRequestsReportTheirRestartBits) {
    run_settings_change(0, [](Kelvane::RunSettings& rs) { rs.launcher.settings_path.clear(); });
    PsxHostVideoSettings cur;
    psx_video_current(&cur);
    const struct {
        const char* name;
        void (*change)(PsxHostVideoSettings*);
        uint32_t bits;
        const char* out;
    } cases[] = {
        {"nothing", [](PsxHostVideoSettings*) {}, 0u, ""},
        {"renderer", [](PsxHostVideoSettings* r) { r->renderer = 0; }, 1u, ""},
        {"present thread", [](PsxHostVideoSettings* r) { r->present_thread = 1; }, 4u, ""},
        {"resolution", [](PsxHostVideoSettings* r) { r->internal_resolution = 2160; }, 2u,
         "kelvane: internal resolution change needs a relaunch (live change unavailable)\n"},
        {"supersampling", [](PsxHostVideoSettings* r) { r->supersample_milli = 2000; }, 2u,
         "kelvane: internal resolution change needs a relaunch (live change unavailable)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.internal_resolution = 1080;
            rs.video.supersample_milli = 1000;
            rs.video.internal_scale = 5;
        });
        PsxHostVideoSettings req = cur;
        c.change(&req);
        CaptureStdout();
        const uint32_t bits = psx_video_apply_live(&req);
        EXPECT_EQ(GetCapturedStdout(), c.out);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(run_settings().video.internal_scale, 5);  // a refused live change restores the scale
    }
    int ir = 0, ss = 0, capable = 1, failed = 0;
    psx_video_resolution_applied(&ir, &ss, &capable, &failed);
    EXPECT_EQ(ir, 1080);  // still the boot's
    EXPECT_EQ(ss, 1000);
    EXPECT_EQ(capable, 0);
    EXPECT_EQ(failed, 1);
    // The stored choice follows the request even though it applies at the next launch.
    EXPECT_EQ(run_settings().video.supersample_milli, 2000);
}

// A value an environment switch put in force (PSX_RENDER_THREAD=1 here) is
// never saved; what a request changes is, and a request that changes nothing
// saved leaves the file alone.
TEST_F(VideoLive, OnlyWhatARequestChangesIsSaved) {
    Kelvane::UserSettings seed;
    seed.has_render_thread = true;
    seed.render_thread = false;
    seed.has_player_name = true;
    seed.player_name = "Ada";
    ASSERT_TRUE(Kelvane::save_user_settings(run_settings().launcher.settings_path, seed));
    const std::string seeded = read_text(run_settings().launcher.settings_path);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.present.render_thread = 1;
        rs.present.frame_generation = 1;
    });

    PsxHostVideoSettings req;
    psx_video_current(&req);
    req.internal_resolution = 2160;
    CaptureStdout();
    psx_video_apply_live(&req);
    GetCapturedStdout();
    EXPECT_EQ(read_text(run_settings().launcher.settings_path), seeded) << "nothing saved changed";

    const struct {
        const char* name;
        void (*change)(PsxHostVideoSettings*);
        bool (*check)(const Kelvane::UserSettings&);
    } steps[] = {
        {"present thread on", [](PsxHostVideoSettings* r) { r->present_thread = 1; },
         [](const Kelvane::UserSettings& u) {
             return u.has_present_thread && u.present_thread && u.has_render_thread && !u.render_thread &&
                    !u.has_frame_generation && !u.has_renderer && !u.has_fullscreen;
         }},
        {"render thread off", [](PsxHostVideoSettings* r) { r->render_thread = 0; },
         [](const Kelvane::UserSettings& u) { return u.has_render_thread && !u.render_thread; }},
        {"render thread on again", [](PsxHostVideoSettings* r) { r->render_thread = 1; },
         [](const Kelvane::UserSettings& u) { return u.has_render_thread && u.render_thread; }},
        {"renderer", [](PsxHostVideoSettings* r) { r->renderer = 0; },
         [](const Kelvane::UserSettings& u) {
             return u.has_renderer && u.renderer == 0 && !u.has_frame_generation && u.player_name == "Ada";
         }},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.name);
        st.change(&req);
        CaptureStdout();
        psx_video_apply_live(&req);
        GetCapturedStdout();
        EXPECT_TRUE(st.check(Kelvane::load_user_settings(run_settings().launcher.settings_path)))
            << read_text(run_settings().launcher.settings_path);
    }
}

// With the renderer live, a resolution an environment switch pins stays; the
// change reports the value in force and the switch, never the request.
class VideoLiveGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run_settings_change(0, [](Kelvane::RunSettings& rs) { rs.launcher.settings_path.clear(); });
        boot_window_power_on_reset();
        present_video_power_on_reset();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.renderer = 1;
            rs.video.internal_resolution = 960;
            rs.video.dynamic_resolution = 0;
            rs.video.internal_scale = 4;
            rs.video.supersample_milli = rs.video.title_supersample_milli = 1000;
        });
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.present.render_thread = rs.present.present_thread = rs.present.frame_generation = 0;
        });
        g_host_present.window = nullptr;
    }
    void TearDown() override {
        g_host_present.gl_active = 0;
        boot_window_power_on_reset();
        present_video_power_on_reset();
        GlTest::TearDown();
    }
};

TEST_F(VideoLiveGl, APinnedResolutionReportsTheValueInForce) {
    gl_renderer_request_scale(4);
    ASSERT_TRUE(init());
    if (gl_renderer_out_scale() != 4) GTEST_SKIP() << "no 4x surface here";
    g_host_present.gl_active = 1;
    g_boot_window.scale_applies = true;
    g_boot_window.internal_resolution_switch = 960;
    PsxHostVideoSettings req;
    psx_video_current(&req);
    ASSERT_EQ(req.internal_resolution, 960);
    req.internal_resolution = 1;
    CaptureStdout();
    psx_video_apply_live(&req);
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("kelvane: internal scale 4x (live)\n"), std::string::npos) << out;
    int ir = 0, ss = 0, capable = 0, failed = 1;
    psx_video_resolution_applied(&ir, &ss, &capable, &failed);
    EXPECT_EQ(ir, 960) << "the switch's value, in force";
    EXPECT_EQ(capable, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_STREQ(psx_video_resolution_pinned(), "PSX_INTERNAL_RESOLUTION");
    EXPECT_EQ(gl_renderer_out_scale(), 4);

    // Without the switch the request is what applies.
    g_boot_window.internal_resolution_switch = 0;
    EXPECT_STREQ(psx_video_resolution_pinned(), "");
    req.internal_resolution = 480;
    CaptureStdout();
    psx_video_apply_live(&req);
    GetCapturedStdout();
    psx_video_resolution_applied(&ir, &ss, &capable, &failed);
    EXPECT_EQ(ir, 480);
    EXPECT_EQ(gl_renderer_out_scale(), 2);
    EXPECT_EQ(failed, 0);

    // The fields set by hand and the apply step reach the renderer the same way.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.internal_resolution = 960;
        rs.live.was_dynamic_resolution = rs.video.dynamic_resolution;
    });
    CaptureStdout();
    run_settings_change(RUN_SETTINGS_RESOLUTION, [](Kelvane::RunSettings&) {});
    EXPECT_EQ(GetCapturedStdout(), "kelvane: internal scale 4x (live)\n");
    EXPECT_EQ(gl_renderer_out_scale(), 4);
    EXPECT_EQ(g_host_present.present_scale, 4);  // what took, for the presenters
    EXPECT_EQ(run_settings().video.internal_scale, 4);
}

// Frame generation asked in the menu reaches the renderer's switch through the
// apply step, and back off again.
TEST_F(VideoLiveGl, FrameGenerationReachesTheRendererThroughTheApplyStep) {
    ASSERT_TRUE(init());
    g_host_present.gl_active = 1;
    PsxHostVideoSettings req;
    psx_video_current(&req);
    for (const int on : {1, 0}) {
        req.frame_generation = on;
        CaptureStdout();
        psx_video_apply_live(&req);
        GetCapturedStdout();
        EXPECT_EQ(run_settings().present.frame_generation, on);
        EXPECT_EQ(gl_renderer_frame_generation(), on);
    }
}

// The scanline toggle (hot key, debug command) and a fixed display aspect set
// the record's fields; the apply step's consumers hand them to the renderer,
// and the scanline setter answers what the renderer answered.
TEST_F(VideoLive, ScanlinesAndAspectReachTheRendererThroughTheApplyStep) {
    gl_renderer_set_scanlines(0, 0.0f);
    const int answer = psx_video_set_scanlines(1, 0.40f);
    EXPECT_EQ(answer, present_video_scanlines_answer());
    EXPECT_EQ(answer, 1);
    float strength = 0.0f;
    EXPECT_EQ(gl_renderer_get_scanlines(&strength), 1);
    EXPECT_FLOAT_EQ(strength, 0.40f);
    // A field set by hand reaches the renderer at the next scanline apply only.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.scanlines = 0; });
    run_settings_change(RUN_SETTINGS_DISPLAY_ASPECT, [](Kelvane::RunSettings&) {});
    EXPECT_EQ(gl_renderer_get_scanlines(&strength), 1);
    run_settings_change(RUN_SETTINGS_SCANLINES, [](Kelvane::RunSettings&) {});
    EXPECT_EQ(gl_renderer_get_scanlines(&strength), 0);

    const int num = run_settings().video.aspect_num, den = run_settings().video.aspect_den;
    CaptureStdout();
    ASSERT_EQ(psx_debug_display_aspect(16, 9, 0), 1);
    GetCapturedStdout();
    int gn = 0, gd = 0;
    gl_renderer_get_display_aspect(&gn, &gd);
    EXPECT_EQ(gn, 16);
    EXPECT_EQ(gd, 9);
    run_settings_change(RUN_SETTINGS_DISPLAY_ASPECT, [&](Kelvane::RunSettings& rs) {
        rs.video.aspect_num = num;
        rs.video.aspect_den = den;
    });
    gl_renderer_get_display_aspect(&gn, &gd);
    EXPECT_EQ(gn, num);
    EXPECT_EQ(gd, den);
    gl_renderer_set_scanlines(0, 0.0f);
}

// A resolution change the renderer cannot take live is refused by its
// consumer, which the setter returns; the record keeps what was asked.
TEST_F(VideoLive, ARefusedResolutionIsTheConsumersAnswer) {
    CaptureStdout();
    EXPECT_FALSE(video_resolution_apply_live(720, 0, 2000));
    EXPECT_EQ(GetCapturedStdout(), "kelvane: internal resolution change needs a relaunch (live change unavailable)\n");
    int ir = 0, ss = 0, capable = 0, failed = 0;
    psx_video_resolution_applied(&ir, &ss, &capable, &failed);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(run_settings().video.internal_resolution, 720);
    EXPECT_EQ(run_settings().video.supersample_milli, 2000);
    EXPECT_EQ(run_settings().video.internal_scale, 5);
    EXPECT_EQ(run_settings().live.was_dynamic_resolution, 0);
}

TEST_F(VideoLive, AutomaticResolutionReadsAsMinusTwo) {
    run_settings_change(0, [](Kelvane::RunSettings& rs) { rs.launcher.settings_path.clear(); });
    PsxHostVideoSettings v;
    psx_video_current(&v);  // the boot: 1080 lines at 5x
    run_settings_change(
        0, [&](Kelvane::RunSettings& rs) { rs.video.internal_scale = 9; });  // the boot's scale stays what is reported
    psx_video_current(&v);
    EXPECT_EQ(v.scale, 5);
    // Asking for automatic stores the wish; without a live-capable renderer it
    // waits for the next launch.
    PsxHostVideoSettings req = v;
    req.internal_resolution = -2;
    CaptureStdout();
    const uint32_t bits = psx_video_apply_live(&req);
    GetCapturedStdout();
    EXPECT_EQ(bits, 2u);
    EXPECT_EQ(run_settings().video.dynamic_resolution, 1);
    psx_video_current(&v);
    EXPECT_EQ(v.internal_resolution, -2);
}

TEST_F(VideoLive, SessionStartsFromTheGamesResolutionAndLook) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.title_resolution = {1440, 0};
        rs.video.title_supersample_milli = 1500;
        rs.video.internal_scale = 7;
        rs.video.supersample_milli = 4000;
    });
    session_internal_resolution();
    EXPECT_EQ(run_settings().video.internal_resolution, 1440);
    EXPECT_EQ(run_settings().video.dynamic_resolution, 0);
    EXPECT_EQ(run_settings().video.internal_scale, 7);  // the scale asked for stays
    EXPECT_EQ(run_settings().video.supersample_milli, 1500);

    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.title_look = {2, 1, 30, 0, 1, 2, 1};
        rs.audio.spu_hq = false;
    });
    CaptureStdout();
    session_host_look();
    EXPECT_EQ(GetCapturedStdout(), "");  // no mod asked for anything
    EXPECT_EQ(run_settings().video.crt_filter, 2);
    EXPECT_EQ(run_settings().video.scanlines, 1);
    EXPECT_FLOAT_EQ(run_settings().video.scanline_strength, 0.30f);
    EXPECT_EQ(run_settings().video.antialiasing, 0);
    EXPECT_EQ(run_settings().video.texture_filtering, 1);
    EXPECT_EQ(run_settings().video.fmv_filter, 2);
    EXPECT_TRUE(run_settings().audio.spu_hq);
    EXPECT_FALSE(g_rewind_enabled);
    int depth = 0, interval = 0;
    session_rewind_settings(&depth, &interval);
    EXPECT_EQ(depth, 50);
    EXPECT_EQ(interval, 15);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.title_look = {};
        rs.video.title_resolution = {};
    });
}

// A live look change (the in-game menu's mod options) sets the record's fields
// and its one apply step tells the renderer.
TEST_F(VideoLive, ALiveLookChangeReachesTheRendererThroughTheApplyStep) {
    present_power_on_register();
    psx_host_enh_reset();
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.title_look = {0, 1, 30, 1, 0, 2, 0}; });
    gl_renderer_set_scanlines(0, 0.0f);
    gl_renderer_set_fmv_filter(0);
    host_look_apply_live();
    EXPECT_EQ(run_settings().video.scanlines, 1);
    float strength = 0.0f;
    EXPECT_EQ(gl_renderer_get_scanlines(&strength), 1);
    EXPECT_FLOAT_EQ(strength, 0.30f);
    EXPECT_EQ(gl_renderer_fmv_filter(), 2);

    // A field set by hand reaches the renderer at the next apply.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.fmv_filter = 1; });
    run_settings_change(RUN_SETTINGS_LOOK, [](Kelvane::RunSettings&) {});
    EXPECT_EQ(gl_renderer_fmv_filter(), 1);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.title_look = {}; });
    gl_renderer_set_scanlines(0, 0.0f);
    gl_renderer_set_fmv_filter(0);
}

TEST_F(VideoLive, ConfigTelemetryWithoutAWindowIsHeadless) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.aspect_num = 16;
        rs.video.aspect_den = 9;
    });
    g_host_present.widescreen_engaged = 0;
    PsxVideoConfigTelemetry t{};
    psx_video_config_telemetry(&t);
    EXPECT_EQ(t.renderer_kind, 0);
    EXPECT_EQ(t.internal_resolution, 1080);
    EXPECT_EQ(t.aspect_num, 16);
    EXPECT_EQ(t.aspect_den, 9);
    EXPECT_EQ(t.widescreen, 1);
    g_host_present.widescreen_engaged = 1;  // the 4:3 hold before the game starts
    psx_video_config_telemetry(&t);
    EXPECT_EQ(t.widescreen, 0);
    g_host_present.widescreen_engaged = 0;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.aspect_num = 4;
        rs.video.aspect_den = 3;
    });
}

}  // namespace

namespace {

// Without a window the software presenter cannot be made: the switch stays
// unmade and says it will be tried again; the GPU is already on software at 1x.
TEST_F(VideoLive, NetplaySoftwareGpuWithoutAPresenterStaysUnmade) {
    g_host_present.netplay_software_gpu_locked = 0;
    g_host_present.framebuffer_present = 0;
    gr_set_scale(3);
    CaptureStderr();
    psx_frontend_netplay_force_sw_gpu();
    EXPECT_EQ(GetCapturedStderr(), "kelvane: netplay SW GPU forced but present path failed (expect black/empty "
                                   "window \xE2\x80\x94 will retry)\n");
    EXPECT_EQ(g_host_present.netplay_software_gpu_locked, 0);
    EXPECT_EQ(g_host_present.netplay_native_scale, 1);
    EXPECT_EQ(g_host_present.netplay_gl_present, 0);
    EXPECT_EQ(g_host_present.framebuffer_present, 1);
    EXPECT_EQ(run_settings().video.framebuffer_present, 0);  // the setting keeps what was asked
    EXPECT_EQ(gr_backend(), 0);
    EXPECT_EQ(gr_scale(), 1);
    EXPECT_EQ(sw_faithful_authority(), 1);
    sw_set_faithful_authority(0);
    g_host_present.netplay_native_scale = 0;
}

}  // namespace
