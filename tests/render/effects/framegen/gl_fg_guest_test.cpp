// Frame generation on a guest program through the render thread: RTPT before
// each triangle, so every triangle's record 38 carries the GTE's sources, and
// the double-buffered frames close valid slots with sourced primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/present/present_shot.h"
#include "frontend/present/present_vblank.h"
#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_entry.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"
#include "runtime/machine/power_on.h"
#include "tests/render/effects/framegen/gl_fg_guest_fixture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/gl_guest_boot.h"
#include "tests/support/guest_exe.h"
#include "tests/support/png_stored_reader.h"

namespace {

constexpr uint64_t k_frames = 40;

// VBlanks keep real time when `vblank_s` is set: the program then flips at the
// rate planning is told, as under the host frame.
struct Pace {
    std::chrono::steady_clock::time_point start;
    double vblank_s;
};

void on_frame(uint64_t frame, void* user) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // A headless host frame presents nothing: the present is recorded here.
    gl_renderer_present_vram(info.x, info.y, info.width, info.height, 0, 0);
    gl_renderer_render_thread_frame_boundary();
    const Pace* pace = static_cast<const Pace*>(user);
    if (pace && pace->vblank_s > 0.0)
        std::this_thread::sleep_until(pace->start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::duration<double>(pace->vblank_s * double(frame))));
}

class GlFgGuest : public GlFgGuestTest {
protected:
    struct Run {
        double refresh_hz, guest_hz;
        int force = 0;  // negative: what the switch took from PSX_FRAME_GEN_FORCE
        bool paced = false;
        const char* program = "fg_rtpt";
        void* win = nullptr;
        uint64_t frames = k_frames;
        const char* shot = nullptr;  // a screenshot asked for once the machine is up
    };
    // The program run through the render thread with redraw generation on,
    // its VBlanks in real time at `guest_hz` when paced; the thread is stopped
    // afterwards so the capture can be read.
    void run_program(const Run& run) {
        CPUState cpu;
        const std::string failed = gl_guest_boot(run.program, run.win ? run.win : window(), &cpu);
        ASSERT_EQ(failed, "");
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 1; });
        ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
        gl_renderer_set_frame_generation_method(0);
        gl_renderer_set_frame_generation(1);
        gl_renderer_frame_gen_configure(run.refresh_hz, run.guest_hz);
        if (run.force >= 0) g_fg.ctl.force.store(run.force);  // after the switch, which reads the environment's
        if (run.shot) {
            ASSERT_EQ(present_shot_request(run.shot), 1);
        }
        const uint64_t frames = run.frames;
        BootRunResult res{};
        Pace pace{std::chrono::steady_clock::now(), run.paced ? 1.0 / run.guest_hz : 0.0};
        ::testing::internal::CaptureStdout();
        boot_run_frames(&cpu, frames, on_frame, &pace, &res);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(frames, res.frames);
        gl_renderer_render_thread_stop();
    }
};

TEST_F(GlFgGuest, RtptBeforeEachTriangleGivesItsSources) {
    ASSERT_NO_FATAL_FAILURE(run_program({120.0, 59.94}));
    char json[4096];

    EXPECT_GE(g_fg_stats.src_seen.load(), uint32_t(k_frames) - 4) << "one source record per triangle";
    // The last source record: keys, the drawn positions (offset applied) and
    // the view-space vertices at Z 1000.
    const int buf_y = g_fg.capture.src[4] - 80;
    EXPECT_TRUE(buf_y == 0 || buf_y == 256) << g_fg.capture.src[4];
    const int32_t xy[6] = {110, 80, 210, 80, 160, 165};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NE(g_fg.capture.src[k], 0) << "key " << k;
        EXPECT_EQ(g_fg.capture.src[3 + 2 * k], xy[2 * k]) << k;
        EXPECT_EQ(g_fg.capture.src[4 + 2 * k], xy[2 * k + 1] + buf_y) << k;
        EXPECT_EQ(g_fg.capture.src[9 + 3 * k + 2], 1000) << "view Z of vertex " << k;
        EXPECT_GT(g_fg.capture.src[18 + k], 0) << "projection distance " << k;
    }
    EXPECT_EQ(g_fg.capture.src[9], -100);
    EXPECT_EQ(g_fg.capture.src[13], -80);
    // The flips closed slots; the newest holds the sourced triangle.
    const FgFrameSlot& s = g_fg.capture.slot[g_fg.capture.newer];
    EXPECT_EQ(g_fg.capture.nbuf, 2);
    ASSERT_EQ(s.valid, 1);
    ASSERT_EQ(s.prims.count, 1u);
    const FgPrim& p = s.prims.items[0];
    EXPECT_NE(p.source_key[0], 0u);
    EXPECT_EQ(p.x[1], 210.0f);
    EXPECT_EQ(p.y[2], 165.0f) << "relative to the displayed buffer";
    EXPECT_EQ(p.view_pos[2], 1000.0f);
    EXPECT_EQ(g_fg.capture.slot[g_fg.capture.older].valid, 1);
    ASSERT_GT(gl_renderer_frame_gen_json(json, sizeof json), 0);
    const std::string j(json);
    EXPECT_NE(j.find("\"enabled\":1,"), std::string::npos) << j;
    EXPECT_EQ(j.find("\"src_triangles\":0,"), std::string::npos) << j;
    EXPECT_EQ(j.find("\"flips\":0,"), std::string::npos) << j;
    gl_renderer_set_frame_generation(0);
    gl_renderer_shutdown();
}

// Forced generation on the same program: every real frame is shown, none lost,
// and the counters move. Its one triangle stands still and its three vertices
// are fewer pairs than the fit wants, so every in-between frame drawn is the
// real one again: none is shown or counted as generated, each is counted
// repeated with that reason. The program keeps its rate: flipping faster than
// the refresh ends every plan at the next flip, before its first in-between
// frame is due. A slow display (20 Hz, the guest at 10 fps) leaves the real
// frame's present its time on a loaded machine.
TEST_F(GlFgGuest, ForcedRedrawShowsInBetweenAndEveryRealFrame) {
    ASSERT_NO_FATAL_FAILURE(run_program({20.0, 10.0, 1, true, "fg_rtpt", nullptr, 24}));
    g_fg.ctl.force.store(0);
    uint64_t generated = 0, real = 0;
    gl_renderer_frame_gen_counts(&generated, &real);
    EXPECT_EQ(generated, 0u);
    EXPECT_EQ(g_fg_stats.repeated.load(), g_fg_stats.repeat_few_pairs.load());
    EXPECT_STREQ(g_fg_stats.repeat_why.load(), "too few pairs");
    generated = g_fg_stats.repeated.load();
    EXPECT_GT(generated, 0u) << g_fg.plan.noplan_why << " end_phase " << g_fg_stats.end_phase.load() << " end_ahead "
                             << g_fg_stats.end_ahead.load() << " end_bp " << g_fg_stats.end_bp.load() << " flushed "
                             << g_fg_stats.flushed.load() << " flips " << g_fg.swap.flips << " dups " << g_fg_stats.dups.load()
                             << " skipped " << g_fg_stats.skipped_plan.load() << " rejected " << g_fg_stats.rejected.load();
    EXPECT_GT(real, 0u);
    EXPECT_LE(generated, real + 1) << "at most one in-between frame per real one at 10 fps on 20 Hz";
    EXPECT_EQ(g_fg.plan.pending, 0) << "the last held frame was shown when the thread stopped";
    gl_renderer_set_frame_generation(0);
    gl_renderer_shutdown();
}

// Shutting the renderer down with generation on frees its surfaces and timer
// queries, so a new context makes its own rather than using names it never
// made: the second run generates and times its in-between frames too.
TEST_F(GlFgGuest, NewContextMakesItsOwnFrameGenerationObjects) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "second context" : "first context");
        ASSERT_NO_FATAL_FAILURE(run_program({20.0, 10.0, 1, true, "fg_rtpt", nullptr, 24}));
        // The triangle stands still: each in-between frame drawn is that frame again.
        uint64_t generated = 0, real = 0;
        gl_renderer_frame_gen_counts(&generated, &real);
        EXPECT_EQ(generated, 0u);
        EXPECT_GT(g_fg_stats.repeated.load(), 0u) << g_fg.plan.noplan_why;
        EXPECT_NE(g_fg.surf.hr_fbo, 0u);
        EXPECT_EQ(g_fg.tick.qok, 1);
        EXPECT_GT(g_fg_stats.gen_measured.load(), 0u) << "the timer queries answered";
        ASSERT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        gl_renderer_shutdown();
        EXPECT_EQ(g_fg.surf.hr_fbo, 0u);
        EXPECT_EQ(g_fg.surf.hr_tex, 0u);
        EXPECT_EQ(g_fg.real.fbo, 0u);
        EXPECT_EQ(g_fg.tick.qok, -1);
        EXPECT_EQ(g_fg.tick.q[0], 0u);
        fg_power_on_reset();  // counters and pacing afresh; the names are the context's
    }
    g_fg.ctl.force.store(0);
    gl_renderer_set_frame_generation(0);
}

// fg_square on a 320 x 240 window, one picture pixel a window pixel: the
// square's left edge is at 14 + 8 s in real frames, the blue rectangle at
// (8, 8), 48 x 12.
constexpr int k_win_w = 320, k_win_h = 240;
constexpr uint64_t k_square_vblanks = 48;
// The generator has its first in-between frame at about the fourth real
// frame, and how many pictures the start holds varies with the host's speed:
// 24 leave room for three flips after it.
constexpr size_t k_burst = 24;

struct Picture {
    char kind = 0;  // 'r' real, 'g' generated
    uint64_t flip = 0;
    int left = -1;  // the square's left edge on a red row, -1 none
    int blue = 0;   // pixels of the rectangle's box that are blue
};

Picture measure(const kelvane_test::StoredPng& png) {
    Picture p;
    auto px = [&](int x, int y) { return &png.rgb[(size_t(y) * size_t(png.width) + size_t(x)) * 3]; };
    if (png.width != k_win_w || png.height != k_win_h) return p;
    for (int x = 0; x < k_win_w && p.left < 0; ++x) {
        const uint8_t* c = px(x, 108);
        if (c[0] > 150 && c[1] < 100 && c[2] < 100) p.left = x;
    }
    for (int y = 8; y < 20; ++y)
        for (int x = 8; x < 56; ++x) {
            const uint8_t* c = px(x, y);
            p.blue += c[2] > 150 && c[0] < 100 && c[1] < 100;
        }
    return p;
}

// The pictures of a burst "<base>_NN_K_fN.png" in capture order; the files go.
std::vector<Picture> take_burst(const std::string& base) {
    std::vector<std::pair<int, Picture>> found;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name.rfind(base + "_", 0) != 0) continue;
        int index = 0;
        char kind = 0;
        unsigned long long flip = 0;
        if (std::sscanf(name.c_str() + base.size(), "_%d_%c_f%llu.png", &index, &kind, &flip) == 3) {
            kelvane_test::StoredPng png;
            Picture p;
            if (kelvane_test::read_stored_png(name, &png).empty()) p = measure(png);
            p.kind = kind;
            p.flip = flip;
            found.emplace_back(index, p);
        }
        std::remove(name.c_str());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Picture> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

class GlFgSquare : public GlFgGuest {
protected:
    void TearDown() override {
        for (const char* v : {"PSX_PRESENT_SHOT_BURST", "PSX_PRESENT_SHOT_GENERATED", "PSX_FRAME_GEN_FORCE"})
            unsetenv(v);
        env_reset_for_test();
        present_shot_power_on_reset();
        GlFgGuest::TearDown();
    }
    // The program at its own rate (two VBlanks a frame, by default at
    // 59.94 Hz on a 60 Hz display), the switch reading PSX_FRAME_GEN_FORCE.
    void run_square(const char* shot, uint64_t vblanks = k_square_vblanks, double refresh_hz = 60.0,
                    double vblank_hz = 59.94) {
        void* win = window_sized(k_win_w, k_win_h);
        ASSERT_NE(win, nullptr);
        run_program({refresh_hz, vblank_hz, -1, true, "fg_square", win, vblanks, shot});
    }
};

// One in-between frame per real frame, the square between its two real
// positions and the rectangle where it was; every real frame is shown, in
// order, and the burst holds the pictures as they were shown, each in-between
// frame before the real frame it leads to. Forcing gives the same pictures. The window is small and a picture
// pixel is a window pixel, so an in-between present is cheap: at 60 Hz (the
// guest at 30 fps) the in-between frame is shown as soon as its real frame is
// held, half way, and forced every real frame has one. Unforced, a loaded
// machine can make the producer wait long enough to trip the breaker for the
// rest of this short run, so that case only asks that what it shows lies
// strictly between. A slow display (20 Hz, the guest at 10 fps) checks the
// count and that the square is shown short of its newer place.
TEST_F(GlFgSquare, InBetweenFramesShowTheSquareBetweenItsRealPositions) {
    const struct {
        const char* what;
        bool forced;
        double refresh_hz, vblank_hz;
        int least;            // in-between frames in the burst
        bool short_of_newer;  // some before the newer position
        bool strict;          // all before the newer position
        bool every;           // each real frame has one
    } cases[] = {
        {"planned, 60 Hz", false, 60.0, 59.94, 0, false, true, false},
        {"forced, 60 Hz", true, 60.0, 59.94, 1, true, true, true},
        {"planned, 20 Hz", false, 20.0, 19.98, 1, true, false, false},
        {"forced, 20 Hz", true, 20.0, 19.98, 3, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool forced = c.forced;
        if (forced) setenv("PSX_FRAME_GEN_FORCE", "1", 1);
        setenv("PSX_PRESENT_SHOT_BURST", std::to_string(k_burst).c_str(), 1);
        env_reset_for_test();
        present_shot_power_on_reset();
        ASSERT_NO_FATAL_FAILURE(run_square("fg_square_burst", k_square_vblanks, c.refresh_hz, c.vblank_hz));
        uint64_t generated = 0, real = 0;
        gl_renderer_frame_gen_counts(&generated, &real);
        EXPECT_EQ(g_fg.plan.pending, 0);
        gl_renderer_set_frame_generation(0);
        gl_renderer_shutdown();
        const std::vector<Picture> shots = take_burst("fg_square_burst");
        ASSERT_EQ(shots.size(), k_burst) << "the burst was written";

        // In the order shown: the in-between frames that lead to a real
        // frame come before it, the older real frame before them.
        int inbetween = 0, between = 0, flips = 0, flips_with = 0;
        const Picture* last_real = nullptr;
        std::vector<const Picture*> leading;  // in-between frames shown since the last real one
        for (size_t i = 0; i < shots.size(); ++i) {
            const Picture& p = shots[i];
            ASSERT_GE(p.left, 0) << i;
            EXPECT_EQ(p.blue, 48 * 12) << i << p.kind << ": the rectangle is not moved";
            if (p.kind != 'r') {
                // The real frame it leads to is held already: its flip.
                if (last_real) {
                    EXPECT_EQ(p.flip, last_real->flip + 1) << i << ": after the older real frame";
                }
                leading.push_back(&p);
                continue;
            }
            if (last_real && p.flip == last_real->flip) {
                EXPECT_EQ(p.left, last_real->left) << i;
                EXPECT_TRUE(leading.empty()) << i << ": no in-between frame within one real frame";
            } else if (last_real) {
                EXPECT_EQ(p.flip, last_real->flip + 1) << i << ": no real frame is lost";
                // A square that started again has nothing between.
                const bool onward = p.left > last_real->left;
                if (onward) {
                    EXPECT_EQ(p.left, last_real->left + 8) << i;
                }
                for (const Picture* g : leading) {
                    EXPECT_EQ(g->flip, p.flip) << i << ": shown before its real frame";
                    if (!onward) continue;
                    const int moved = g->left - last_real->left;
                    EXPECT_GT(moved, 0) << i << ": after the older real position";
                    EXPECT_LE(moved, 8) << i << ": not past the newer one";
                    ++inbetween;
                    between += moved < 8;
                    if (c.strict) {
                        EXPECT_LT(moved, 8) << i << ": short of the newer position";
                    }
                }
                if (onward && inbetween) {
                    ++flips;
                    flips_with += !leading.empty();
                }
            }
            leading.clear();
            last_real = &p;
        }
        if (c.every) {
            EXPECT_GE(flips, 3) << "real frames in the burst";
            EXPECT_EQ(flips_with, flips) << "an in-between frame for every real frame; refused "
                                         << g_fg_stats.skipped_plan.load() << " (room " << g_fg_stats.np_room.load() << ", breaker "
                                         << g_fg_stats.np_brk.load() << ", stale " << g_fg_stats.np_stale.load() << ", held "
                                         << g_fg_stats.np_held.load() << "), fit rejected " << g_fg_stats.rejected.load()
                                         << ", ends: phase " << g_fg_stats.end_phase.load() << ", ahead "
                                         << g_fg_stats.end_ahead.load() << ", queue " << g_fg_stats.end_bp.load() << ", flushed "
                                         << g_fg_stats.flushed.load() << ", generated " << generated << ", real " << real;
        }
        EXPECT_GE(inbetween, c.least) << "in-between frames, one per real frame";
        if (c.short_of_newer) {
            EXPECT_GE(between, 1) << "the square short of its newer position";
        }
        EXPECT_GE(generated, uint64_t(c.least));
        EXPECT_LE(generated, real + 1);
    }
}

// A single screenshot with PSX_PRESENT_SHOT_GENERATED waits for the first
// in-between frame (the square past its second real position, after at least
// three flips); without it the first present is taken (the square at its
// first position, or not drawn yet).
TEST_F(GlFgSquare, GeneratedOnlyScreenshotTakesAnInBetweenFrame) {
    const struct {
        const char* value;  // null: unset
        bool generated;
    } cases[] = {{nullptr, false}, {"1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            setenv("PSX_PRESENT_SHOT_GENERATED", c.value, 1);
        else
            unsetenv("PSX_PRESENT_SHOT_GENERATED");
        setenv("PSX_FRAME_GEN_FORCE", "1", 1);
        env_reset_for_test();
        present_shot_power_on_reset();
        const char* name = "fg_square_generated.png";
        ASSERT_NO_FATAL_FAILURE(run_square(name, 24, 20.0, 19.98));
        EXPECT_EQ(present_shot_seq(), 1u);
        EXPECT_EQ(present_shot_ok(), 1);
        gl_renderer_set_frame_generation(0);
        gl_renderer_shutdown();
        kelvane_test::StoredPng png;
        ASSERT_EQ(kelvane_test::read_stored_png(name, &png), "");
        std::remove(name);
        const Picture p = measure(png);
        if (c.generated) {
            EXPECT_GT(p.left, 14 + 8) << "an in-between frame after the second real one";
            EXPECT_EQ(p.blue, 48 * 12) << "with the rectangle";
        } else {
            EXPECT_LT(p.left, 14 + 8) << "the first present";
        }
    }
}

}  // namespace
