// Rewind browser: opening with and without history, edge and repeat
// navigation, the slide easing, the strip image, loads that replay the
// original run, and a damaged snapshot that leaves the machine untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "runtime/cdrom/hash.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/state/rewind.h"
#include "tests/runtime/state/overlay_probe.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

using namespace state_test;

// Drives the rewind browser through its C interface and checks the selection, the slide, the strip
// image and loads. Tests that need history boot a guest and run frames with a callback that notes
// each one; toggle then opens the browser, and nav_held or move steers it. Times are made-up
// milliseconds handed in by the test, so nothing waits on a real clock. Accepting only queues a
// load: it happens at the guest's next safe point, so a test must run a frame or poll before
// looking at the result. The module's state is global, which is why the fixture resets it around
// each test.
const char* const k_vars[] = {"PSX_REWIND", "PSX_REWIND_DEPTH", "PSX_REWIND_INTERVAL", "PSX_REWIND_FMV_INTERVAL"};
constexpr uint32_t k_gold = 0xFFFFD24Du;
constexpr uint32_t k_background = 0xE0101218u;

class RewindBrowser : public ::testing::Test {
protected:
    // The variables go before the resets, so the settings worked out next cannot come from the
    // shell that started the tests.
    void SetUp() override {
        for (const char* v : k_vars) unsetenv(v);
        env_reset_for_test();
        psx_rewind_reset_for_test();
    }
    void TearDown() override {
        psx_rewind_shutdown();
        env_reset_for_test();
        psx_rewind_reset_for_test();
    }
    // Rewind on with the interval, configured for a booted guest program.
    uint32_t start(CPUState* cpu, int interval) {
        // A zero entry means the boot failed; callers assert on the returned value before they run
        // frames.
        const uint32_t entry = boot_guest(cpu, "gpu_demo");
        psx_rewind_set_enabled(1);
        psx_rewind_set_interval(interval);
        psx_rewind_configure(k_bios, entry);
        return entry;
    }
};

// Passed to run_frames as its per-frame callback. Without it no frame is counted, so no capture
// falls due.
void note(uint64_t, void*) { psx_rewind_note_frame(); }

// Slides the browser fully in.
void slide_in(uint32_t now) {
    // The first tick only starts the slide's clock and leaves it at 0; the second, 200 ms on, is
    // past the 180 ms the slide takes.
    psx_rewind_present_tick(now);
    psx_rewind_present_tick(now + 200);
}

TEST_F(RewindBrowser, WithoutHistoryItOpensEmptyAndAcceptStaysOpen) {
    psx_rewind_set_enabled(1);
    psx_rewind_configure(k_bios, 0x80010000);
    ASSERT_EQ(1, psx_rewind_toggle());
    EXPECT_EQ(1, psx_rewind_is_open());
    EXPECT_EQ(1, psx_rewind_needs_present());
    // A key that was down when the browser opened does nothing until it has been seen released.
    // The release at 20 arms accept, so the press at 30 is a real edge, and it still finds nothing
    // to load.
    psx_rewind_nav_held(0, 0, 1, 0, 10);  // still held from the toggle
    psx_rewind_nav_held(0, 0, 0, 0, 20);
    psx_rewind_nav_held(0, 0, 1, 0, 30);
    EXPECT_EQ(1, psx_rewind_is_open()) << "nothing to load";
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    // No present tick has run since the toggle, so the slide is at 0; the call returns 0 and
    // leaves the pointer null.
    EXPECT_EQ(0, psx_rewind_overlay_image(&px, &w, &h)) << "not slid in yet";
    EXPECT_EQ(nullptr, px);
    slide_in(100);
    ASSERT_EQ(1, psx_rewind_overlay_image(&px, &w, &h));
    ASSERT_EQ(640, w);
    ASSERT_EQ(176, h);
    // Zero misses means each set glyph pixel has the colour. Stray pixels between the glyphs would
    // not be noticed.
    EXPECT_EQ(0, overlay_probe::text_misses(px, w, h, 12, 8, "REWIND", k_gold));
    EXPECT_EQ(0, overlay_probe::text_misses(px, w, h, 120, 8, "NO SNAPSHOTS YET", 0xFF888888u));
    EXPECT_EQ(0, overlay_probe::text_misses(px, w, h, 512, 159, "F8 MENU", 0xFFAAAAAAu));
    EXPECT_EQ(0, overlay_probe::text_misses(px, w, h, 240, 159, "CLOSE", 0xFFE2E5EBu));
    // The circle's centre is at x 216 + 9 = 225, y 163. Seven pixels to the right lies on the
    // ring, while the centre keeps the panel colour.
    EXPECT_EQ(0xFFFF6B6Bu, px[163 * 640 + 216 + 9 + 7]) << "circle ring";
    EXPECT_EQ(k_background, px[163 * 640 + 216 + 9]) << "circle hole";
    EXPECT_EQ(0xFF5FA8FFu, px[(163 - 6) * 640 + 116 + 3]) << "cross";
    EXPECT_EQ(0xFFD7DCE6u, px[(163 - 7) * 640 + 12 + 7]) << "pad";
    // The fourth flag is cancel, and its edge closes at once, unlike accept on an empty history.
    psx_rewind_nav_held(0, 0, 0, 1, 40);
    EXPECT_EQ(0, psx_rewind_is_open());
}

TEST_F(RewindBrowser, SlideEasesInAndOutOver180Milliseconds) {
    psx_rewind_set_enabled(1);
    psx_rewind_configure(k_bios, 0x80010000);
    ASSERT_EQ(1, psx_rewind_toggle());
    const struct {
        uint32_t now;
        float slide;
    } opening[] = {{1000, 0.0f}, {1045, 0.4375f}, {1090, 0.75f}, {1179, 0.99997f}, {1180, 1.0f}, {1500, 1.0f}};
    for (const auto& s : opening) {
        psx_rewind_present_tick(s.now);
        EXPECT_NEAR(s.slide, psx_rewind_slide(), 1e-4) << s.now;
    }
    // Toggling an open browser starts it closing. It still needs presenting until the slide is
    // back at 0, and the closing time counts from the first tick after the toggle, here 2000.
    ASSERT_EQ(1, psx_rewind_toggle());
    EXPECT_EQ(1, psx_rewind_needs_present());
    const struct {
        uint32_t now;
        float slide;
    } closing[] = {{2000, 1.0f}, {2090, 0.25f}, {2135, 0.0625f}, {2180, 0.0f}};
    for (const auto& s : closing) {
        psx_rewind_present_tick(s.now);
        EXPECT_NEAR(s.slide, psx_rewind_slide(), 1e-4) << s.now;
    }
    EXPECT_EQ(0, psx_rewind_needs_present());
    // With nothing to show, null out-pointers are accepted.
    EXPECT_EQ(0, psx_rewind_overlay_image(nullptr, nullptr, nullptr));
}

TEST_F(RewindBrowser, HeldKeysRepeatAfter280ThenEvery70Milliseconds) {
    CPUState cpu{};
    ASSERT_NE(0u, start(&cpu, 4));
    run_frames(&cpu, 60, note);
    // The steps below need exactly this much room: twelve repeats to the left, one step right and
    // two more left take the newest index, at least 13, down to 0 or more without touching the
    // bound.
    ASSERT_GE(psx_rewind_snap_count(), 14u);
    ASSERT_EQ(1, psx_rewind_toggle());
    const int newest = int(psx_rewind_snap_count()) - 1;
    EXPECT_EQ(newest, psx_rewind_selected());
    psx_rewind_nav_held(1, 0, 0, 0, 0);
    EXPECT_EQ(newest, psx_rewind_selected()) << "left still held from the toggle";
    psx_rewind_nav_held(0, 0, 0, 0, 1);
    std::vector<uint32_t> moves;
    // One call per millisecond, so each recorded move is the exact time at which the repeat fired.
    for (uint32_t t = 1000; t <= 2000; ++t) {
        const int before = psx_rewind_selected();
        psx_rewind_nav_held(1, 0, 0, 0, t);
        if (psx_rewind_selected() != before) moves.push_back(t - 1000);
    }
    // The edge moves at 0, the first repeat comes at 280 and then one every 70 ms; the next would
    // be at 1050, after the loop ends.
    const std::vector<uint32_t> want = {0, 280, 350, 420, 490, 560, 630, 700, 770, 840, 910, 980};
    EXPECT_EQ(want, moves);
    // Releasing stops the repeat; a right edge moves back at once.
    psx_rewind_nav_held(0, 0, 0, 0, 2001);
    const int sel = psx_rewind_selected();
    psx_rewind_nav_held(0, 1, 0, 0, 2002);
    EXPECT_EQ(sel + 1, psx_rewind_selected());
    psx_rewind_nav_held(0, 1, 0, 0, 2200);
    EXPECT_EQ(sel + 1, psx_rewind_selected()) << "before the first repeat";
    // The new left edge steps at once and starts its own 280 ms wait, so the next step is due at
    // 2300 + 280 = 2580 and not at 2579.
    psx_rewind_nav_held(1, 1, 0, 0, 2300);
    EXPECT_EQ(sel, psx_rewind_selected()) << "a left edge while right is held";
    psx_rewind_nav_held(1, 1, 0, 0, 2579);
    EXPECT_EQ(sel, psx_rewind_selected());
    psx_rewind_nav_held(1, 1, 0, 0, 2580);
    EXPECT_EQ(sel - 1, psx_rewind_selected()) << "both held: left wins";
    // The oldest bounds the selection.
    psx_rewind_move(-100);
    EXPECT_EQ(0, psx_rewind_selected());
    // An accept edge queues the selected tick and closes the browser.
    psx_rewind_nav_held(0, 0, 1, 0, 3000);
    EXPECT_EQ(0, psx_rewind_is_open());
    // One frame gives the guest a safe point where the queued load runs. Loading index 0 cuts the
    // later snapshots, and a single frame is too short for the next capture at interval 4.
    run_frames(&cpu, 1, note);
    EXPECT_EQ(1u, psx_rewind_snap_count());
}

TEST_F(RewindBrowser, StripPlacesThumbnailsAroundTheSelection) {
    CPUState cpu{};
    ASSERT_NE(0u, start(&cpu, 4));
    run_frames(&cpu, 44, note);
    ASSERT_GE(psx_rewind_snap_count(), 10u);
    ASSERT_EQ(1, psx_rewind_toggle());
    slide_in(50);
    // The large move stops at index 0, so the next one always lands on 5, however many snapshots
    // the run made.
    psx_rewind_move(-100);
    psx_rewind_move(5);
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(1, psx_rewind_overlay_image(&px, &w, &h));
    const uint32_t redraws = psx_rewind_overlay_redraws();
    auto at = [&](int x, int y) { return px[y * 640 + x]; };
    auto thumb = [](int g, int x, int y, int tw, int th) {
        // Maps a point of a drawn tw x th picture to its source pixel in the 128 x 96 thumbnail,
        // rounding down. For (95, 71) at 96 x 72, y is 71 * 96 / 72 = 94 and x is 95 * 128 / 96 =
        // 126.
        return psx_rewind_thumb_pixels(uint32_t(g))[(y * 96 / th) * 128 + x * 128 / tw];
    };
    // Left neighbour at x 154, right at 390, the selection at 260 with a gold frame.
    EXPECT_EQ(thumb(4, 0, 0, 96, 72), at(154, 28));
    EXPECT_EQ(thumb(4, 95, 71, 96, 72), at(154 + 95, 28 + 71));
    EXPECT_EQ(0xFF3A3A3Au, at(153, 28));
    EXPECT_EQ(0xFF3A3A3Au, at(154, 27));
    EXPECT_EQ(thumb(6, 0, 0, 96, 72), at(390, 28));
    EXPECT_EQ(0xFF3A3A3Au, at(390 + 96, 40));
    EXPECT_EQ(thumb(5, 0, 0, 120, 90), at(260, 20));
    EXPECT_EQ(thumb(5, 119, 89, 120, 90), at(379, 109));
    // The frame is three pixels wide, 257 to 259 on the left and 380 to 382 on the right, so 383
    // is background again.
    for (int x = 257; x < 260; ++x) EXPECT_EQ(k_gold, at(x, 50)) << x;
    EXPECT_EQ(k_gold, at(380 + 2, 112));
    EXPECT_EQ(k_background, at(383, 50));
    char text[64];
    // The label counts from 1, so index 5 reads as 6.
    std::snprintf(text, sizeof text, "6 / %u   F%u", psx_rewind_snap_count(), psx_rewind_tick_at(5));
    EXPECT_EQ(0, overlay_probe::text_misses(px, w, h, 120, 8, text, 0xFFE8E8E8u));
    // Nothing changed: the same image, not drawn again.
    const uint32_t* again = nullptr;
    ASSERT_EQ(1, psx_rewind_overlay_image(&again, nullptr, nullptr));
    EXPECT_EQ(px, again);
    EXPECT_EQ(redraws, psx_rewind_overlay_redraws());
    // The oldest selected: the fourth thumbnail to its right is cut at the edge.
    psx_rewind_move(-100);
    ASSERT_EQ(1, psx_rewind_overlay_image(&px, &w, &h));
    EXPECT_EQ(redraws + 1, psx_rewind_overlay_redraws());
    // Right neighbours start at 284 + 106 * n, which puts the fourth at 602. The strip ends at
    // 639, so just 38 of its 96 columns show.
    const int left = 3 * 106 + 260 + 24;  // 602
    EXPECT_EQ(0xFF3A3A3Au, at(left - 1, 50));
    EXPECT_EQ(thumb(3, 639 - left, 40, 96, 72), at(639, 28 + 40));
    EXPECT_EQ(k_background, at(0, 50)) << "nothing left of the oldest";
}

// Loading a snapshot and running on gives the frames the original run had.
TEST_F(RewindBrowser, LoadedRunReplaysTheOriginalFrames) {
    CPUState cpu{};
    ASSERT_NE(0u, start(&cpu, 15));
    struct Seen {
        uint32_t ram_crc;
        std::vector<uint8_t> picture;
    };
    // These are static because frame_fn is passed as a plain function pointer and so cannot
    // capture. They outlive the test body, hence the clearing below for a repeated run.
    static std::map<uint32_t, Seen> s_seen;
    static bool s_compare = false;
    static int s_compared = 0, s_differ = 0;
    s_seen.clear();
    s_compare = false;
    s_compared = s_differ = 0;
    auto frame_fn = [](uint64_t, void* user) {
        psx_rewind_note_frame();
        Outcome o = outcome(*static_cast<CPUState*>(user));
        // The frame number is the key. A load sets it back to the snapshot's tick, so replayed
        // frames meet the numbers they had the first time.
        const uint32_t f = psx_rewind_frame();
        if (!s_compare) {
            s_seen[f] = {o.ram_crc, std::move(o.picture)};
        } else if (s_seen.count(f)) {
            ++s_compared;
            if (s_seen[f].ram_crc != o.ram_crc || s_seen[f].picture != o.picture) ++s_differ;
        }
    };
    BootRunResult first{};
    boot_run_frames(&cpu, 70, frame_fn, &cpu, &first);
    // Four snapshots are the least that let the move by -3 below go its full way.
    ASSERT_GE(psx_rewind_snap_count(), 4u);
    ASSERT_EQ(1, psx_rewind_toggle());
    psx_rewind_move(-3);
    const uint32_t loaded = psx_rewind_tick_at(uint32_t(psx_rewind_selected()));
    ASSERT_EQ(1, psx_rewind_accept());
    s_compare = true;
    BootRunResult run{};
    boot_run_frames(&cpu, 40, frame_fn, &cpu, &run);
    EXPECT_GE(s_compared, 20);
    // Had the load not happened, the counter would have gone on from the first 70 frames and
    // passed this bound.
    EXPECT_LE(psx_rewind_frame(), loaded + 40) << "the run went on from the loaded tick";
    EXPECT_EQ(0, s_differ) << "of " << s_compared << " frames";
}

TEST_F(RewindBrowser, DamagedSnapshotFailsAndLeavesTheMachineAsItWas) {
    CPUState cpu{};
    ASSERT_NE(0u, start(&cpu, 15));
    run_frames(&cpu, 40, note);
    ASSERT_GE(psx_rewind_snap_count(), 2u);
    const uint32_t tick = psx_rewind_tick_at(0);
    uint64_t len = 0;
    // The pointer leads to the stored bytes themselves, so writing through it damages what the
    // load will read.
    uint8_t* snap = psx_rewind_snapshot_for_test(tick, &len);
    ASSERT_NE(nullptr, snap);
    // The tail (the last device sections) is garbage; RAM lies before it.
    for (uint64_t i = len - len / 8; i < len; ++i) snap[i] = 0xFF;
    ASSERT_EQ(1, psx_rewind_toggle());
    psx_rewind_move(-100);
    // No guest frame runs between these readings and the comparison, so a difference could only
    // come from the load.
    const uint32_t ram = crc32_compute(memory_get_ram_ptr(), memory_get_ram_bytes());
    const uint32_t vram = crc32_compute(reinterpret_cast<const uint8_t*>(gpu_get_vram_ptr()), gpu_get_vram_bytes());
    const uint32_t frame = psx_rewind_frame();
    const uint32_t count = psx_rewind_snap_count();
    ASSERT_EQ(1, psx_rewind_accept());
    // Polling by hand runs the queued load without running the guest, which would change RAM and
    // the frame count by itself.
    psx_rewind_poll(&cpu, cpu.pc);  // the load, at a safe point
    EXPECT_EQ(ram, crc32_compute(memory_get_ram_ptr(), memory_get_ram_bytes()));
    EXPECT_EQ(vram, crc32_compute(reinterpret_cast<const uint8_t*>(gpu_get_vram_ptr()), gpu_get_vram_bytes()));
    EXPECT_EQ(frame, psx_rewind_frame()) << "no history cut";
    EXPECT_EQ(count, psx_rewind_snap_count());
    EXPECT_EQ(nullptr, psx_rewind_snapshot_for_test(tick, &len)) << "the damaged snapshot is dropped";
    // The guest runs on.
    EXPECT_EQ(5u, run_frames(&cpu, 5, note));
}

}  // namespace
