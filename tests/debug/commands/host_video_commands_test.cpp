// Host, screenshot and video commands in-process: injected SDL events, the
// host pause, the presentation settings and their refusals, the host timing
// rings, the image files and their sizes, the display ring and the video
// setting checks.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug/commands/host_video_handlers.h"
#include "debug/commands/host_video_text.h"
#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/host_osd_blit.h"
#include "frontend/menu_host.h"
#include "frontend/present/present_cadence.h"
#include "render/gl/gl_host.h"
#include "runtime/config/run_settings.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/host_profile.h"
#include "tests/debug/commands/command_cases.h"
#include "tests/debug/run_command.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/power_on.h"

namespace {

using command_cases::cmd;
using command_cases::err;
using json_lite::Value;
using rings_test::raw;
using rings_test::run;

// The refusal shared by the image commands and the display ring commands for a path with a folder
// part or no name at all.
const char* const k_bare_only = "path must be a bare file name in the working folder";

// Settings a test may change, the pause depth and the files it writes are saved or tracked here
// and put back in TearDown(), so a test body need not undo them. Commands run in-process: raw()
// gives the exact reply line, run() the parsed one.
class HostVideoCommands : public command_cases::ListeningServer {
protected:
    // The power-on comes first, so the server and the GPU start from a cleared state. The settings
    // are read last and are therefore the ones in force when the test body begins.
    void SetUp() override {
        kelvane_test::power_on_all();
        ListeningServer::SetUp();
        gpu_init();
        aspect_num_ = run_settings().video.aspect_num;
        aspect_den_ = run_settings().video.aspect_den;
        adaptive_ = run_settings().widescreen.adaptive_view;
        scan_on_ = psx_video_get_scanlines(&scan_strength_);
    }
    // A test can leave several host pauses open (the pause test ends at depth 7), so they are
    // popped until none is left. The CPU pointer is cleared because the display ring tests pass
    // the address of a local that no longer exists here.
    void TearDown() override {
        while (psx_host_pause_depth() > 0) psx_host_pause_pop();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.aspect_num = aspect_num_;
            rs.video.aspect_den = aspect_den_;
            rs.widescreen.adaptive_view = adaptive_;
        });
        psx_video_set_scanlines(scan_on_, scan_strength_);
        debug_server_set_cpu(nullptr);
        // Removing a file that does not exist only returns false, so names that were reserved but
        // never written do no harm.
        for (const std::string& f : files_) std::filesystem::remove(f);
        ListeningServer::TearDown();
        kelvane_test::power_on_all();
    }
    // A file name of this test, removed afterwards.
    std::string file(const std::string& name) {
        // The process id keeps two runs in one folder from sharing a name. The name has no folder
        // part, as the commands demand, and a leftover is removed first because they refuse to
        // replace a file. Nothing is created here.
        const std::string f = "h06_" + std::to_string(getpid()) + "_" + name;
        std::filesystem::remove(f);
        files_.push_back(f);
        return f;
    }
    // Display at (0, 0) of the width mode and height; VRAM pixel (x, y) holds
    // (x * 7 + y * 3) & 0x7FFF so every column reads differently. VRAM is
    // written as the GPU's writers do: they mark the rows they change.
    static void show(uint32_t hmode, bool interlaced) {
        // GP1 command 08h sets the display mode: hmode supplies the width bits, and 24h adds 480
        // lines and interlace. Command 05h puts the display start at (0, 0), and 03h with a zero
        // parameter turns the display on.
        gpu_write_gp1(0x08000000u | hmode | (interlaced ? 0x24u : 0u));
        gpu_write_gp1(0x05000000u);
        gpu_write_gp1(0x03000000u);
        std::vector<uint16_t> pattern(1024 * 512);
        for (uint32_t y = 0; y < 512; ++y)
            for (uint32_t x = 0; x < 1024; ++x) pattern[y * 1024 + x] = uint16_t((x * 7 + y * 3) & 0x7FFF);
        gr_vram_transfer_in(0, 0, 1024, 512, pattern.data());
    }
    // The colour the display readers give a VRAM word, whatever the mapping.
    static void expect_pixel(const kelvane_test::StoredPng& png, int x, int y, uint16_t word) {
        // The expected word goes through the GPU's own pixel reader as a one by one display, so
        // the check follows whatever colour expansion that reader uses. The buffer is as large as
        // VRAM because the reader is given no size; only its first word changes between calls.
        static std::vector<uint16_t> one(1024 * 512);
        one[0] = word;
        GpuDisplayInfo at{};
        at.width = 1;
        at.height = 1;
        uint8_t r = 0, g = 0, b = 0;
        gpu_display_pixel_rgb_in(one.data(), &at, 0, 0, &r, &g, &b);
        // Pixels are three bytes each with no padding between rows, so pixel (x, y) starts at (y *
        // width + x) * 3. The caller must keep x and y inside the image.
        const uint8_t* p = &png.rgb[(size_t(y) * size_t(png.width) + size_t(x)) * 3];
        EXPECT_EQ(p[0], r) << x << "," << y;
        EXPECT_EQ(p[1], g) << x << "," << y;
        EXPECT_EQ(p[2], b) << x << "," << y;
    }

private:
    int aspect_num_ = 4, aspect_den_ = 3, adaptive_ = 0, scan_on_ = 0;
    float scan_strength_ = 0;
    std::vector<std::string> files_;
};

// ---- host input -------------------------------------------------------------

TEST_F(HostVideoCommands, InjectedKeysAndButtonsReachTheSdlQueue) {
    // The event subsystem alone is enough, with no window or device. The flush drops events queued
    // by the start itself, which would upset the counts below.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Takes up to 16 events off the queue. SDL_PeepEvents does not pump, so only events already
    // pushed are returned, and each call sees what came after the one before. A negative result,
    // an error, reads as empty.
    const auto queued = [] {
        std::vector<SDL_Event> events(16);
        const int n = SDL_PeepEvents(events.data(), 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        events.resize(size_t(n > 0 ? n : 0));
        return events;
    };
    // Without a down member the key is pressed and released, two events. With down given, only
    // that half is sent.
    EXPECT_EQ(raw(cmd("host_key", 1, "\"name\":\"Space\"")), "{\"id\":1,\"ok\":true}\n");
    std::vector<SDL_Event> e = queued();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].type, uint32_t(SDL_KEYDOWN));
    EXPECT_EQ(e[0].key.keysym.scancode, SDL_SCANCODE_SPACE);
    EXPECT_EQ(e[1].type, uint32_t(SDL_KEYUP));

    EXPECT_EQ(raw(cmd("host_key", 2, "\"name\":\"Space\",\"down\":1")), "{\"id\":2,\"ok\":true}\n");
    e = queued();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, uint32_t(SDL_KEYDOWN));

    EXPECT_EQ(raw(cmd("host_key", 3, "\"name\":\"NoSuchKey\"")), "{\"id\":3,\"ok\":false}\n");
    EXPECT_EQ(raw(cmd("host_key", 4)), "{\"id\":4,\"ok\":false}\n");
    // A name the server had to cut is no key: "Space" with 60 spaces after it pushes nothing.
    EXPECT_NE(raw(cmd("host_key", 4, "\"name\":\"Space" + std::string(60, ' ') + "\"")).find("\"ok\":false"),
              std::string::npos);
    // One check covers the three refused keys above, since an event pushed by any of them would
    // still be queued.
    EXPECT_TRUE(queued().empty());

    EXPECT_EQ(raw(cmd("host_button", 5, "\"name\":\"a\",\"down\":0")), "{\"id\":5,\"ok\":true}\n");
    e = queued();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, uint32_t(SDL_CONTROLLERBUTTONUP));
    EXPECT_EQ(e[0].cbutton.button, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(raw(cmd("host_button", 6, "\"name\":\"nothing\"")), "{\"id\":6,\"ok\":false}\n");

    // Without a wheel member the command moves and clicks, three events. With one it moves and
    // then scrolls, with no click.
    EXPECT_EQ(raw(cmd("host_mouse", 7, "\"x\":12,\"y\":34")), "{\"id\":7,\"ok\":true}\n");
    e = queued();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].type, uint32_t(SDL_MOUSEMOTION));
    EXPECT_EQ(e[0].motion.x, 12);
    EXPECT_EQ(e[1].type, uint32_t(SDL_MOUSEBUTTONDOWN));
    EXPECT_EQ(e[2].type, uint32_t(SDL_MOUSEBUTTONUP));
    EXPECT_EQ(raw(cmd("host_mouse", 8, "\"x\":1,\"y\":2,\"wheel\":-3")), "{\"id\":8,\"ok\":true}\n");
    e = queued();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].type, uint32_t(SDL_MOUSEWHEEL));
    EXPECT_EQ(e[1].wheel.y, -3);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(HostVideoCommands, AnInjectedKeyIsHeldOnceTheEventPollSeesIt) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Plays the part of the front end's loop. The command only queues an event;
    // host_keyboard_state() changes when host_debug_input_note_event() is handed that event after
    // the poll.
    const auto poll = [] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) host_debug_input_note_event(&e);
    };
    EXPECT_EQ(raw(cmd("host_key", 1, "\"name\":\"X\",\"down\":1")), "{\"id\":1,\"ok\":true}\n");
    EXPECT_EQ(host_keyboard_state()[SDL_SCANCODE_X], 0);  // not before the front end's poll
    poll();
    EXPECT_EQ(host_keyboard_state()[SDL_SCANCODE_X], 1);
    EXPECT_EQ(host_keyboard_state()[SDL_SCANCODE_Z], 0);
    EXPECT_EQ(raw(cmd("host_key", 2, "\"name\":\"X\",\"down\":0")), "{\"id\":2,\"ok\":true}\n");
    poll();
    EXPECT_EQ(host_keyboard_state()[SDL_SCANCODE_X], 0);
    // A real key event (no injection mark) leaves the injected state alone.
    SDL_Event real{};
    real.type = SDL_KEYDOWN;
    real.key.keysym.scancode = SDL_SCANCODE_Z;
    host_debug_input_note_event(&real);
    EXPECT_EQ(host_keyboard_state()[SDL_SCANCODE_Z], 0);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(HostVideoCommands, HostPauseStopsAtEightAndPopsAtZeroHarmlessly) {
    command_cases::run_steps({{cmd("host_pause", 1, "\"on\":0"), "{\"id\":1,\"ok\":true,\"depth\":0}\n"},
                              {cmd("host_pause", 2), "{\"id\":2,\"ok\":true,\"depth\":0}\n"}});
    // Eight pushes are accepted and the ninth is refused with the depth still 8. An on value of 2
    // neither pushes nor pops, so the reply is ok with the depth unchanged.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(raw(cmd("host_pause", i, "\"on\":1")),
                  "{\"id\":" + std::to_string(i) + ",\"ok\":true,\"depth\":" + std::to_string(i) + "}\n");
    EXPECT_EQ(raw(cmd("host_pause", 9, "\"on\":1")), "{\"id\":9,\"ok\":false,\"depth\":8}\n");
    EXPECT_STREQ(psx_host_pause_reason(), "debug");
    EXPECT_EQ(raw(cmd("host_pause", 10, "\"on\":2")), "{\"id\":10,\"ok\":true,\"depth\":8}\n");
    EXPECT_EQ(raw(cmd("host_pause", 11, "\"on\":0")), "{\"id\":11,\"ok\":true,\"depth\":7}\n");
}

TEST_F(HostVideoCommands, DebugKeysAnswerTheToggleText) {
    // Every case answers ok false here, so only the state text separates the keys that have a
    // toggle from numbers such as 50 or -1, and from a missing key, which give an empty text.
    const std::string off = "unavailable (debug tools not built)";
    const struct {
        const char* args;
        const std::string state;
    } cases[] = {{"\"key\":5", off}, {"\"key\":0", off}, {"\"key\":111", off}, {"\"key\":112", off},
                 {"\"key\":50", ""},  {"\"key\":10", ""}, {"\"key\":-1", ""},  {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(raw(cmd("debug_key", 1, c.args)), "{\"id\":1,\"ok\":false,\"state\":\"" + c.state + "\"}\n")
            << c.args;
}

// ---- presentation settings ----------------------------------------------------

TEST_F(HostVideoCommands, DisplayAspectAcceptsFourThirdsOrWiderWithTermsUpTo99) {
    // Wide enough means num * 3 is at least den * 4. 4:3 gives 12 and 12 and passes, 4:5 gives 12
    // and 20 and is refused. 100:9 is wide enough but has a term over 99.
    const std::string refused = err(1, "invalid display aspect (4:3 or wider, terms 1..99)");
    const struct {
        const char* args;
        bool ok;
    } cases[] = {{"\"num\":4,\"den\":3", true},    {"\"num\":16,\"den\":9", true}, {"\"num\":99,\"den\":1", true},
                 {"\"num\":3,\"den\":4", false},   {"\"num\":4,\"den\":5", false}, {"\"num\":100,\"den\":9", false},
                 {"\"num\":0,\"den\":0", false},   {"", false},                     {"\"num\":16", false}};
    for (const auto& c : cases) {
        // An accepted case is sent a second time through run() to read its members; the second
        // call sets the same values again.
        const std::string reply = raw(cmd("display_aspect", 1, c.args));
        if (c.ok) {
            const Value v = run(cmd("display_aspect", 1, c.args));
            EXPECT_TRUE(v["ok"].b) << c.args;
            EXPECT_EQ(v["num"].num, run_settings().video.aspect_num) << c.args;
            EXPECT_EQ(v["den"].num, run_settings().video.aspect_den) << c.args;
            EXPECT_EQ(v["adaptive"].num, 0);
        } else {
            EXPECT_EQ(reply, refused) << c.args;
        }
    }
    // 99:1 was the last accepted case, so the refusals after it must have left the setting alone.
    EXPECT_EQ(run_settings().video.aspect_num, 99);
    // The adaptive mode decides for itself: no limit is 0:0, a limit narrower than 4:3 is refused.
    EXPECT_EQ(raw(cmd("display_aspect", 2, "\"num\":0,\"den\":0,\"adaptive\":1")),
              "{\"id\":2,\"ok\":true,\"num\":0,\"den\":0,\"adaptive\":1}\n");
    EXPECT_EQ(run_settings().widescreen.adaptive_view, 1);
    EXPECT_EQ(raw(cmd("display_aspect", 3, "\"num\":3,\"den\":4,\"adaptive\":7")),
              err(3, "invalid display aspect (4:3 or wider, terms 1..99)"));
}

TEST_F(HostVideoCommands, WindowSizeNeedsAWindowAndSidesOf64To16384) {
    const std::string refused = "need a window and 64<=w,h<=16384";
    // The last case has valid sides and is still refused for want of a window. Both reasons share
    // one text, so the reply does not tell which of them applied.
    for (const char* args : {"\"w\":63,\"h\":480", "\"w\":640,\"h\":16385", "\"w\":640", "", "\"w\":640,\"h\":480"})
        EXPECT_EQ(raw(cmd("window_size", 4, args)), err(4, refused)) << args;  // no window in-process
    EXPECT_EQ(psx_debug_window_size(64, 16384), 0);
}

TEST_F(HostVideoCommands, ScanlineStrengthRoundsHalvesUp) {
    // The percentage is the strength times 100, rounded: 0.125 gives 12.5 and so 13, 0.124 gives
    // 12.4 and so 12, 0.0051 gives 0.51 and so 1. 0.335 sits right at the edge, as a float cannot
    // hold it exactly.
    const struct {
        float strength;
        int pct;
    } rounding[] = {{0.125f, 13}, {0.124f, 12}, {0.0051f, 1}, {0.0f, 0}, {1.0f, 100}, {0.335f, 34}};
    for (const auto& c : rounding) {
        psx_video_set_scanlines(1, c.strength);
        const Value v = run(cmd("scanline", 1));
        EXPECT_EQ(v["strength_pct"].num, c.pct) << c.strength;
        EXPECT_EQ(v["scanlines"].num, 1);
    }
    // The steps build on each other. A pct outside 0 to 100 is ignored while the reply stays ok,
    // so 150 keeps the 25 set above and -5 keeps 50. A missing on leaves the switch as it was, and
    // 7 counts as 1.
    psx_video_set_scanlines(0, 0.25f);
    command_cases::run_steps({
        {cmd("scanline", 2, "\"pct\":150"), "{\"id\":2,\"ok\":true,\"scanlines\":0,\"strength_pct\":25}\n"},
        {cmd("scanline", 3, "\"on\":1,\"pct\":50"), "{\"id\":3,\"ok\":true,\"scanlines\":1,\"strength_pct\":50}\n"},
        {cmd("scanline", 4, "\"pct\":-5"), "{\"id\":4,\"ok\":true,\"scanlines\":1,\"strength_pct\":50}\n"},
        {cmd("scanline", 5, "\"on\":7,\"pct\":100"), "{\"id\":5,\"ok\":true,\"scanlines\":1,\"strength_pct\":100}\n"},
        {cmd("scanline", 6, "\"on\":0,\"pct\":0"), "{\"id\":6,\"ok\":true,\"scanlines\":0,\"strength_pct\":0}\n"},
    });
}

TEST_F(HostVideoCommands, ReportsAnswerThroughTheirOwners) {
    // Values are pinned only where the idle state fixes them, such as enabled 0 and an empty
    // upload list. For the other members it is enough that they are present.
    const Value rt = run(cmd("render_thread", 1));
    EXPECT_TRUE(rt["ok"].b);
    EXPECT_TRUE(rt.has("active"));
    // Frame generation's own members, off.
    const Value fg = run(cmd("frame_gen", 2));
    EXPECT_TRUE(fg["ok"].b);
    EXPECT_EQ(fg["enabled"].num, 0);
    EXPECT_TRUE(fg.has("src_triangles"));
    EXPECT_EQ(raw(cmd("hd_uploads", 3, "\"x\":5,\"y\":9")), "{\"id\":3,\"ok\":true,\"count\":0,\"uploads\":[]}\n");
    const Value menu = run(cmd("menu_host", 4));
    for (const char* key : {"provider", "attached", "open", "paused", "pause_depth", "disc_count", "disc_mounted"})
        EXPECT_TRUE(menu.has(key)) << key;
}

TEST_F(HostVideoCommands, CaptureMarkOpsAreExact) {
    // Without an op the command only reports. Each ring is given as a pair; for display_ring these
    // are the oldest and newest frame held.
    Value v = run(cmd("capture_mark", 1));
    EXPECT_EQ(v["frozen"].num, 0);
    EXPECT_EQ(v["count"].num, 0);
    ASSERT_EQ(v["display_ring"].items.size(), 2u);
    ASSERT_EQ(v["gp0_ring"].items.size(), 2u);
    // The op has to match as a whole and in case, so a trailing space or an empty string is
    // refused like any unknown word.
    for (const char* op : {"MARK", "Release", "stat", "mark ", ""})
        EXPECT_EQ(raw(cmd("capture_mark", 2, std::string("\"op\":\"") + op + "\"")),
                  err(2, "op must be status|mark|release"))
            << op;
    // Longer than 15 characters: the server refuses the value, nothing is marked.
    EXPECT_EQ(raw(cmd("capture_mark", 3, "\"op\":\"markmarkmarkmarkmark\"")), err(3, "value too long"));
    EXPECT_EQ(run(cmd("capture_mark", 3))["count"].num, 0);  // the refusals changed nothing
    v = run(cmd("capture_mark", 4, "\"op\":\"mark\""));
    EXPECT_EQ(v["frozen"].num, 1);
    EXPECT_EQ(v["count"].num, 1);
    // The image is named after the mark's index, 0 for the first. That name is fixed and does not
    // come from file(), so TearDown() would not remove it.
    EXPECT_EQ(v["wide_path"].str, "capture_mark_0_wide.png");
    std::filesystem::remove("capture_mark_0_wide.png");
    // Releasing ends the freeze but keeps the count, which tells how many marks were made, not how
    // many are held.
    v = run(cmd("capture_mark", 5, "\"op\":\"release\""));
    EXPECT_EQ(v["frozen"].num, 0);
    EXPECT_EQ(v["count"].num, 1);
}

// ---- host timing ----------------------------------------------------------------

TEST_F(HostVideoCommands, HostProfileWithoutASamplerIsEmpty) {
    // With no sampler all the counts are 0, and even very large arguments must leave the reply the
    // same, so both commands share one expected tail.
    const std::string empty =
        "\"supported\":0,\"seq\":0,\"image_base\":\"0x0\",\"samples\":0,\"unbinned\":0,\"top\":[],\"modules\":[]}\n";
    EXPECT_EQ(raw(cmd("host_profile", 1)), "{\"id\":1,\"ok\":true," + empty);
    EXPECT_EQ(raw(cmd("host_profile", 2, "\"since\":99999,\"top\":100000,\"frames\":3")),
              "{\"id\":2,\"ok\":true," + empty);
}

TEST_F(HostVideoCommands, SpanRingStartsAtTheOldestHeldAndClampsN) {
    const uint64_t before = host_span_total();
    // Earlier code in the process may have recorded spans, so the number added depends on the
    // total so far. It brings the total to a whole multiple of the ring size plus 10. If the ring
    // held 100 and 30 were recorded, 80 are added, the total is 110 and the oldest held is 10.
    const uint64_t extra = HOST_SPAN_RING + 10 - (before % HOST_SPAN_RING);
    const uint64_t t0 = host_clock_us();
    // All these spans share one start time and length; the loop index in the last argument is what
    // tells them apart. It comes back as element 6 of an event, so the newest shows extra - 1.
    for (uint64_t i = 0; i < extra; ++i) host_span_record(HOST_SPAN_DISC_READ, t0, 60, uint32_t(i));
    const uint64_t total = host_span_total();
    ASSERT_GT(total, uint64_t(HOST_SPAN_RING));
    // Span 0 has been overwritten by now, so the read has to move forward to the oldest one held.
    Value v = run(cmd("host_span_ring", 1, "\"from\":0,\"n\":2"));
    EXPECT_EQ(v["total"].num, double(total));
    EXPECT_EQ(v["oldest"].num, double(total - HOST_SPAN_RING));
    ASSERT_EQ(v["events"].items.size(), 2u);
    const Value& first = v["events"][0];
    EXPECT_EQ(first[0].num, double(total - HOST_SPAN_RING));
    EXPECT_EQ(first[1].str, "disc_read");
    EXPECT_EQ(first[3].num, 60);
    v = run(cmd("host_span_ring", 2, "\"from\":" + std::to_string(total - 1) + ",\"n\":0"));
    ASSERT_EQ(v["events"].items.size(), 1u);  // n 0 reads as 1
    EXPECT_EQ(v["events"][0][6].num, double(extra - 1));
    // A start equal to the total is one past the newest span and gives an empty list, not an
    // error.
    EXPECT_TRUE(run(cmd("host_span_ring", 3, "\"from\":" + std::to_string(total)))["events"].items.empty());
}

TEST_F(HostVideoCommands, FrameWallRingPrintsSixNumbersAStamp) {
    host_frame_stamp(41, 1234, 0);
    host_frame_stamp(42, 5678, 0);
    const uint64_t total = host_frame_stamp_total();
    // The total also counts stamps made earlier in the process, so the last one is addressed from
    // the end. The list f is flat: one stamp is six numbers, with the frame first and the second
    // argument, 5678, at index 2.
    const Value v = run(cmd("frame_wall_ring", 1, "\"from\":" + std::to_string(total - 1) + ",\"n\":1"));
    EXPECT_EQ(v["stride"].num, 6);
    EXPECT_EQ(v["from"].num, double(total - 1));
    ASSERT_EQ(v["f"].items.size(), 6u);
    EXPECT_EQ(v["f"][0].num, 42);
    EXPECT_EQ(v["f"][2].num, 5678);
    EXPECT_EQ(v["f"][3].num, 0);
    // A negative start is moved up to the oldest stamp, and a count far above what is held is
    // accepted.
    EXPECT_EQ(run(cmd("frame_wall_ring", 2, "\"from\":-5,\"n\":999999"))["from"].num, v["oldest"].num);
}

TEST_F(HostVideoCommands, LaunchTimingsBeforeAnyStage) {
    // A count far above the capacity of 256 is no error. The exact line holds only while no launch
    // stage has been recorded.
    EXPECT_EQ(raw(cmd("host_launch_timings", 1, "\"count\":100000")),
              "{\"id\":1,\"ok\":true,\"clock\":\"steady_us\",\"nested_durations_overlap\":true,\"capacity\":256,"
              "\"total\":0,\"overwritten\":0,\"entries\":[]}\n");
}

TEST(HostVideoText, LabelsEscapeControlCharactersInUpperCaseHex) {
    // The limit counts written characters without the terminator, and an escape that does not fit
    // whole is dropped, not cut. After "abc" the newline needs six more, 9 against a limit of 8,
    // so it is left out. A plain character needs one, so "plain" at 3 gives "pla".
    const struct {
        const char* in;
        size_t limit;
        const char* out;
    } cases[] = {{"a\tb", 64, "a\\u0009b"}, {"\x1f\"\\", 64, "\\u001F\\\"\\\\"}, {"abc\n", 8, "abc"},
                 {"ab\"", 3, "ab"},         {"plain", 3, "pla"}};
    for (const auto& c : cases) {
        char out[128];
        debug_cmd::escape_upper(c.in, out, c.limit);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

// ---- images ------------------------------------------------------------------

TEST_F(HostVideoCommands, ScreenshotSizesFollowTheDisplayCappedAt640By512) {
    // hmode goes into the display mode command as it stands: 0 to 3 select the four widths from
    // 256 to 640, and 0x40 overrides them with the mode that shows 364 columns here.
    const struct {
        uint32_t hmode;
        bool interlaced;
        int w, h;
    } cases[] = {{0, false, 256, 240}, {1, false, 320, 240}, {2, false, 512, 240}, {3, false, 640, 240},
                 {3, true, 640, 480},  {0x40, false, 364, 240}};
    for (const auto& c : cases) {
        show(c.hmode, c.interlaced);
        // The display size is asked of the GPU itself, so the reply and the image file are both
        // measured against a value that does not come from the command.
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        const std::string f = file("shot_" + std::to_string(c.hmode) + (c.interlaced ? "i" : "") + ".png");
        const Value v = run(cmd("screenshot_file", 1, "\"path\":\"" + f + "\""));
        ASSERT_TRUE(v["ok"].b) << c.hmode;
        EXPECT_EQ(v["width"].num, std::min(d.width, 640)) << c.hmode;
        EXPECT_EQ(v["height"].num, std::min(d.height, 512)) << c.hmode;
        EXPECT_EQ(d.width, c.w) << c.hmode;
        kelvane_test::StoredPng png;
        ASSERT_EQ(kelvane_test::read_stored_png(f, &png), "");
        EXPECT_EQ(png.width, d.width);
        EXPECT_EQ(png.height, d.height);
        expect_pixel(png, 0, 0, 0);
        // The last column catches an image that is shifted or cut by one pixel. At width 320 the
        // word is 319 * 7 + 30 = 2263.
        expect_pixel(png, c.w - 1, 10, uint16_t(((c.w - 1) * 7 + 30) & 0x7FFF));
    }
}

TEST_F(HostVideoCommands, ImagePathsAreBareNewFilesInTheWorkingFolder) {
    show(1, false);
    // There is no wide surface or OSD image in this test, yet the commands that need one give the
    // path refusal too. The path is therefore checked before anything else, and that order must
    // stay.
    for (const char* command : {"screenshot", "screenshot_file", "screenshot_hires", "dump_buffer", "wide_full",
                                "screenshot_wide_hires", "wide_shot", "present_shot", "host_osd_shot"}) {
        for (const char* path : {"../x.png", "/tmp/x.png", "sub/x.png", "..", ""})
            EXPECT_EQ(raw(cmd(command, 2, std::string("\"path\":\"") + path + "\"")), err(2, k_bare_only))
                << command << " " << path;
    }
    EXPECT_FALSE(std::filesystem::exists("../x.png"));
    // An existing file is never replaced.
    const std::string f = file("taken.png");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the first command runs.
    std::ofstream(f) << "keep";
    for (const char* command : {"screenshot_file", "dump_buffer", "wide_shot", "present_shot"})
        EXPECT_EQ(raw(cmd(command, 3, "\"path\":\"" + f + "\"")), err(3, "file exists (dumps never replace a file)"))
            << command;
    std::ifstream in(f);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    // A value the server had to cut is refused, not shortened into a name.
    const std::string longer(600, 'a');
    const std::string reply = raw(cmd("screenshot_file", 4, "\"path\":\"" + longer + "\""));
    EXPECT_NE(reply.find("\"ok\":false"), std::string::npos);
    // The error_code form keeps exists() from throwing on a name the file system rejects. 255
    // letters is one length that a shortened value could have left behind as a file name.
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(longer.substr(0, 255), ec));
}

TEST_F(HostVideoCommands, ScreenshotDefaultsAndDisplayOff) {
    // These two run before show(), while the display is still off after power-on; placed later
    // they would succeed.
    EXPECT_EQ(raw(cmd("screenshot_file", 1, "\"path\":\"" + file("off.png") + "\"")), err(1, "display disabled"));
    EXPECT_EQ(raw(cmd("screenshot_hires", 2, "\"path\":\"" + file("off2.png") + "\"")), err(2, "display disabled"));
    show(1, false);
    file("psx_screenshot.png");
    // The default name is the same for every run and an existing file would be refused, so it is
    // cleared before the command and again after it.
    std::filesystem::remove("psx_screenshot.png");
    // No wide compositor in use: screenshot is screenshot_file with its default name.
    EXPECT_EQ(raw(cmd("screenshot", 3)),
              "{\"id\":3,\"ok\":true,\"path\":\"psx_screenshot.png\",\"width\":320,\"height\":240}\n");
    std::filesystem::remove("psx_screenshot.png");
    const std::string hires = file("hires.png");
    EXPECT_EQ(raw(cmd("screenshot_hires", 4, "\"path\":\"" + hires + "\"")),
              "{\"id\":4,\"ok\":true,\"path\":\"" + hires + "\",\"width\":320,\"height\":240,\"scale\":1}\n");
    const std::string buffer = file("buffer.png");
    EXPECT_EQ(raw(cmd("dump_buffer", 5, "\"path\":\"" + buffer + "\",\"y\":256")),
              "{\"id\":5,\"ok\":true,\"path\":\"" + buffer + "\",\"y\":256}\n");
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(buffer, &png), "");
    EXPECT_EQ(png.width, 512);
    EXPECT_EQ(png.height, 240);
    // The dump starts at VRAM row 256, so row 1 of the image is row 257 of VRAM. Pixel (3, 1) must
    // hold 21 + 771 = 792.
    expect_pixel(png, 3, 1, uint16_t((3 * 7 + 257 * 3) & 0x7FFF));
    // The missing path is reported first; only a call with a usable path gets as far as the
    // missing OSD image.
    EXPECT_EQ(raw(cmd("host_osd_shot", 6)), err(6, "need path"));
    EXPECT_EQ(raw(cmd("host_osd_shot", 7, "\"path\":\"" + file("osd.png") + "\"")), err(7, "no host OSD text image"));
    EXPECT_EQ(raw(cmd("present_shot_seq", 8)), "{\"id\":8,\"ok\":true,\"seq\":0,\"wrote\":0}\n");
}

TEST_F(HostVideoCommands, WideSurfaceImagesGetTheAllocatedCapacity) {
    show(1, false);
    const std::string none = file("none.png");
    EXPECT_EQ(raw(cmd("wide_full", 1, "\"path\":\"" + none + "\"")),
              err(1, "no wide surface (SW backend? native-wide engaged?)"));
    EXPECT_EQ(raw(cmd("screenshot_wide_hires", 2, "\"path\":\"" + none + "\"")),
              err(2, "no wide surface (native-wide not engaged?)"));
    EXPECT_FALSE(std::filesystem::exists(none));
    // The surface exists only after both calls, first the size and then a target. Until then the
    // two commands above have nothing to read and must not leave an empty file.
    gr_wide_configure(400, 40);
    ASSERT_NE(gr_wide_set_target(0), nullptr);
    const std::string full = file("full.png");
    Value v = run(cmd("wide_full", 3, "\"path\":\"" + full + "\",\"alpha\":1"));
    ASSERT_TRUE(v["ok"].b);
    EXPECT_EQ(v["width"].num, 400);
    EXPECT_EQ(v["height"].num, 512);
    // The budget of a 320x240 display is far below the surface: the dump is
    // told the 64 Mi pixels allocated, so the band is written.
    const std::string band = file("band.png");
    // The full dump gave all 512 rows of the surface, while this one gives only the 240 rows of
    // the display, at the surface's width of 400.
    v = run(cmd("screenshot_wide_hires", 4, "\"path\":\"" + band + "\",\"base_x\":0"));
    // The message is evaluated only on failure. It sends the command again to show its reply,
    // under another name because the first call may already have created the band file.
    ASSERT_TRUE(v["ok"].b) << raw(cmd("screenshot_wide_hires", 4, "\"path\":\"" + file("b2.png") + "\""));
    EXPECT_EQ(v["width"].num, 400);
    EXPECT_EQ(v["height"].num, 240);
    EXPECT_EQ(v["scale"].num, 1);
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(band, &png), "");
    EXPECT_EQ(png.width, 400);
    EXPECT_EQ(png.height, 240);
    // The target is let go before the surface size is set to zero, the reverse of the order in
    // which they were set up.
    gr_wide_disable_target();
    gr_wide_configure(0, 0);
}

TEST_F(HostVideoCommands, DisplayRingServesTheLast64Frames) {
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    show(1, false);
    const std::string f = file("ring.png");
    // An earlier test in the same process may have started the ring, so the refusal is checked
    // only if it has not been started yet.
    const bool started = debug_disp_ring_started() != 0;
    if (!started) {
        EXPECT_EQ(raw(cmd("display_ring_get", 1, "\"frame\":0,\"path\":\"" + f + "\"")),
                  err(1, "display ring not started"));
    }
    // With 64 places, 70 frames push out 0 to 5 and leave 6 to 69. The frame number in the corner
    // pixel shows later which frame an image was taken from.
    for (int frame = 0; frame < 70; ++frame) {
        gr_vram_write(0, 0, uint16_t(frame));  // each frame's top-left pixel
        debug_server_record_frame();
    }
    EXPECT_EQ(raw(cmd("display_ring_stats", 2)),
              "{\"id\":2,\"ok\":true,\"capacity\":64,\"valid\":64,\"oldest_frame\":6,\"newest_frame\":69}\n");
    // Frames 5, 69 and 133 lie 64 apart, as do 6 and 70, so a lookup by place alone would hand
    // back the wrong frame. The frame number has to be compared as well.
    command_cases::run_steps({
        {cmd("display_ring_get", 3, "\"path\":\"" + f + "\""), err(3, "missing frame")},
        {cmd("display_ring_get", 3, "\"frame\":-1,\"path\":\"" + f + "\""), err(3, "missing frame")},
        {cmd("display_ring_get", 3, "\"frame\":\"x\",\"path\":\"" + f + "\""), err(3, "frame: not an integer")},
        {cmd("display_ring_get", 4, "\"frame\":60"), err(4, "missing path")},
        {cmd("display_ring_get", 5, "\"frame\":60,\"path\":\"../r.png\""), err(5, k_bare_only)},
        {cmd("display_ring_get", 6, "\"frame\":5,\"path\":\"" + f + "\""), err(6, "frame not in display ring")},
        {cmd("display_ring_get", 7, "\"frame\":70,\"path\":\"" + f + "\""), err(7, "frame not in display ring")},
        {cmd("display_ring_aux", 8, "\"frame\":133,\"path\":\"" + f + "\""), err(8, "frame not in display ring")},
    });
    EXPECT_FALSE(std::filesystem::exists(f));
    EXPECT_EQ(
        raw(cmd("display_ring_get", 9, "\"frame\":66,\"path\":\"" + f + "\"")),
        "{\"id\":9,\"ok\":true,\"frame\":66,\"path\":\"" + f + "\",\"width\":320,\"height\":240,\"depth24\":0}\n");
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(f, &png), "");
    // Live VRAM holds 69 in this corner by now, so 66 proves that the image comes from the ring.
    expect_pixel(png, 0, 0, 66);
    expect_pixel(png, 5, 2, uint16_t(5 * 7 + 2 * 3));
    const std::string aux = file("ring.vram");
    // This command writes the raw VRAM words: 1024 * 512 = 524288 of them, two bytes each with the
    // low byte first, 1048576 bytes in all. Word 0 is the frame number 6, and word 1 is the
    // untouched pattern value 7.
    EXPECT_EQ(raw(cmd("display_ring_aux", 10, "\"frame\":6,\"path\":\"" + aux + "\"")),
              "{\"id\":10,\"ok\":true,\"frame\":6,\"path\":\"" + aux + "\",\"vram_words\":524288}\n");
    std::ifstream in(aux, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 1048576u);
    EXPECT_EQ(uint8_t(bytes[0]), 6);
    EXPECT_EQ(uint8_t(bytes[2]) | uint8_t(bytes[3]) << 8, 7);
    const Value mark = run(cmd("capture_mark", 11));
    EXPECT_EQ(mark["display_ring"][0].num, 6);
    EXPECT_EQ(mark["display_ring"][1].num, 69);
}

// Frames that change a few rows, none, all of them or switch the display off,
// over two turns of the ring and after a power-on: each frame's VRAM reads
// back as it was, rows it shares with other frames included.
TEST_F(HostVideoCommands, DisplayRingFramesKeepTheirOwnRows) {
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    show(1, false);
    uint16_t* vram = gpu_get_vram();
    // Entry n of both lists belongs to frame n, because frames() adds one for each frame recorded.
    // They must be cleared whenever the server's frame count starts over.
    std::vector<std::vector<uint16_t>> seen;
    std::vector<bool> shown;
    uint32_t seed = 99;
    const auto frames = [&](int count) {
        for (int n = 0; n < count; ++n) {
            // A fixed seed makes the same sequence on each run. Kind 0 rewrites all of VRAM, 1 to
            // 5 change that many single pixels, 6 changes nothing, and 7 changes no pixel but
            // switches the display off when bit 20 of the seed is clear.
            seed = seed * 1103515245u + 12345u;
            const uint32_t kind = (seed >> 16) % 8;
            if (kind == 0) {
                std::vector<uint16_t> all(1024 * 512);
                for (uint32_t i = 0; i < 1024u * 512u; ++i) all[i] = uint16_t(i * 13u + seed);
                gr_vram_transfer_in(0, 0, 1024, 512, all.data());
            } else if (kind < 6) {
                for (uint32_t k = 0; k < kind; ++k) {
                    // The columns are 97 apart, so no pixel is hit twice in a frame. The XOR with
                    // a nonzero value means that each write really changes its word.
                    const int y = int((seed >> (k + 3)) % 512u), x = int(k * 97u);
                    gr_vram_write(x, y, uint16_t(vram[size_t(y) * 1024u + size_t(x)] ^ 0x1234u));
                }
            }
            const bool off = kind == 7 && (seed >> 20) % 2 == 0;
            // Sent for each frame, so a display switched off for one frame does not stay off for
            // the next.
            gpu_write_gp1(off ? 0x03000001u : 0x03000000u);
            debug_server_record_frame();
            seen.emplace_back(vram, vram + 1024 * 512);
            shown.push_back(!off);
        }
    };
    const std::string aux = file("rows.vram");
    // Looks at every third frame. One recorded with the display off must be refused, and any other
    // must match its copy byte for byte. The file is removed each time because the command will
    // not replace one.
    const auto check = [&](int first, int last) {
        int served = 0;
        for (int at = first; at <= last; at += 3) {
            std::filesystem::remove(aux);
            const Value v =
                run(cmd("display_ring_aux", at, "\"frame\":" + std::to_string(at) + ",\"path\":\"" + aux + "\""));
            ASSERT_EQ(v["ok"].b, bool(shown[size_t(at)])) << at;
            if (!v["ok"].b) continue;
            std::ifstream in(aux, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_EQ(bytes.size(), 1048576u);
            ASSERT_EQ(0, std::memcmp(bytes.data(), seen[size_t(at)].data(), bytes.size())) << "frame " << at;
            ++served;
        }
        // Keeps the check from passing on refusals alone. For 76 to 139, 22 frames are tried and
        // more than 10 must have been served.
        EXPECT_GT(served, (last - first) / 6) << first;
    };
    frames(140);
    // After 140 frames the ring of 64 holds 76 to 139, so the check covers its whole range.
    check(76, 139);
    debug_server_power_on_reset();  // the frame count and the ring start over
    seen.clear();
    shown.clear();
    frames(20);
    check(0, 19);
    gpu_write_gp1(0x03000000u);
}

// ---- video settings --------------------------------------------------------------

TEST_F(HostVideoCommands, VideoSetChecksItsValues) {
    // The pairs show the order of the checks and that one bad value refuses the call: 0 with 2000
    // gives the resolution text, 2 with 5000 the supersample text. The accepted cases sit on the
    // edges, 2 and 8640 lines and 1000 and 4000 thousandths, with the special values 1, -1 and -2.
    const std::string ir_text = "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)";
    const std::string ss_text = "invalid supersample (1000..4000 thousandths)";
    const struct {
        const char* args;
        std::string error;  // empty: applied
    } cases[] = {
        {"", "video_set needs internal_resolution and/or supersample"},
        {"\"internal_resolution\":\"x\"", "internal_resolution: not an integer"},
        {"\"internal_resolution\":0", ir_text},
        {"\"internal_resolution\":-3", ir_text},
        {"\"internal_resolution\":8641", ir_text},
        {"\"supersample\":999", ss_text},
        {"\"supersample\":4001", ss_text},
        {"\"internal_resolution\":0,\"supersample\":2000", ir_text},
        {"\"internal_resolution\":2,\"supersample\":5000", ss_text},
        {"\"internal_resolution\":1", ""},
        {"\"internal_resolution\":-1", ""},
        {"\"internal_resolution\":-2", ""},
        {"\"internal_resolution\":2", ""},
        {"\"internal_resolution\":8640", ""},
        {"\"supersample\":1000", ""},
        {"\"supersample\":4000", ""},
    };
    for (const auto& c : cases) {
        const std::string reply = raw(cmd("video_set", 1, c.args));
        if (!c.error.empty()) {
            EXPECT_EQ(reply, err(1, c.error)) << c.args;
            continue;
        }
        ASSERT_GE(reply.size(), 3u);
        EXPECT_EQ(reply.substr(reply.size() - 2), "}\n") << c.args;  // one line end, no empty line
        EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << c.args;
    }
    // The resolution left by the table is read first, to show that setting supersample alone does
    // not disturb it.
    PsxHostVideoSettings now{};
    psx_video_current(&now);
    const Value v = run(cmd("video_set", 2, "\"supersample\":2500"));
    EXPECT_EQ(v["supersample"].num, 2500);
    EXPECT_EQ(v["internal_resolution"].num, now.internal_resolution);
    for (const char* key : {"restart", "applied_internal_resolution", "applied_supersample", "live_capable",
                            "restart_pending", "pinned_by"})
        EXPECT_TRUE(v.has(key)) << key;
    EXPECT_EQ(v["pinned_by"].str, "");
}

TEST_F(HostVideoCommands, VideoInfoListsItsKeysInOrder) {
    show(1, false);
    const Value v = run(cmd("video_info", 1));
    // The parsed members keep the order of the reply, so this list pins order as well as names. A
    // member added to the reply has to be added here in the same place.
    const char* const keys[] = {
        "id", "ok", "dynamic", "level", "floor", "alloc_scale", "backend", "preset", "reference_lines",
        "requested_scale", "effective_scale", "texture_filter", "internal_lines", "gl", "gl_max_dim", "gl_max_scale",
        "gl_swap_interval", "gl_clamp_reason", "gl_alloc_retries", "gl_budget_mib", "fbo_w", "fbo_h", "hidpi_window",
        "window_w", "window_h", "drawable_w", "drawable_h", "display_x", "display_y", "display_w", "display_h",
        "hr_scale", "windowed", "hires_window_x", "hires_window_w", "hires_fbo_w", "hires_fbo_h",
        "hires_window_grows", "hires_window_tiles", "hires_window_mib"};
    // The sizes must agree before the loop, which uses the member index to read keys.
    ASSERT_EQ(v.members.size(), sizeof keys / sizeof keys[0]);
    for (size_t i = 0; i < v.members.size(); ++i) EXPECT_EQ(v.members[i].first, keys[i]);
    EXPECT_EQ(v["backend"].str, "software");
    EXPECT_EQ(v["dynamic"].num, 0);
    EXPECT_EQ(v["internal_lines"].num, 240);
    EXPECT_EQ(v["display_w"].num, 320);
    EXPECT_TRUE(run(cmd("display_timing", 2))["ok"].b);
    EXPECT_TRUE(run(cmd("dynres", 3))["ok"].b);
}

TEST_F(HostVideoCommands, HdTexturesAndDynamicResolutionRefuseWhileOff) {
    // Values are checked before the state: dump 2 is refused as a value although no pack is set
    // up, and dump 1 gets as far as the missing pack. In the same way scale -1 is a bad argument,
    // while 0 and 3 are valid and meet the refusal that dynamic resolution is off.
    command_cases::run_steps({
        {cmd("hd_textures", 1, "\"dump\":2"), err(1, "replacements and dump must be 0 or 1")},
        {cmd("hd_textures", 2, "\"replacements\":-2"), err(2, "replacements and dump must be 0 or 1")},
        {cmd("hd_textures", 3, "\"dump\":1"), err(3, "no texture pack is configured; enable the mod and click Play")},
        {cmd("hd_textures", 4, "\"reload\":1"), err(4, "no texture pack is configured; enable the mod and click Play")},
        {cmd("dynres_force", 5), err(5, "need scale (0 releases)")},
        {cmd("dynres_force", 6, "\"scale\":-1"), err(6, "need scale (0 releases)")},
        {cmd("dynres_force", 7, "\"scale\":\"two\""), err(7, "scale: not an integer")},
        {cmd("dynres_force", 8, "\"scale\":0"), err(8, "dynamic resolution is not on")},
        {cmd("dynres_force", 9, "\"scale\":3"), err(9, "dynamic resolution is not on")},
        {cmd("dynres_check", 10), err(10, "need seq")},
        {cmd("dynres_check", 11, "\"seq\":\"2,1\""), err(11, "runtime scale steps are not available")},
    });
    // Without arguments the command reports instead of setting, and it succeeds even with no pack.
    const Value v = run(cmd("hd_textures", 12));
    EXPECT_EQ(v["root"].str, "");
    EXPECT_FALSE(v["active"].b);
    EXPECT_EQ(v["backend"].str, "software");
    EXPECT_FALSE(v["replacement_backend_supported"].b);
    EXPECT_EQ(v.members.back().first, "diagnostic");
    EXPECT_EQ(v.members.size(), 25u);
}

TEST_F(HostVideoCommands, VramHashUsesItsOwnOffsetBasis) {
    uint16_t* vram = gpu_get_vram();
    std::fill(vram, vram + 1024 * 512, uint16_t(0));
    vram[1] = 0x1234;
    // Recomputes the hash by itself: FNV-1a steps with the usual 64-bit prime, taking the low byte
    // of each word before the high one, but from this start value. Changing any of these changes
    // the result.
    uint64_t h = 0x14650FB0739D0383ull;
    for (int i = 0; i < 1024 * 512; ++i) {
        const uint16_t w = vram[i];
        h = (h ^ (w & 0xFF)) * 0x100000001B3ull;
        h = (h ^ (w >> 8)) * 0x100000001B3ull;
    }
    EXPECT_EQ(debug_vram_hash(), h);
    // The same two bytes in swapped order; a different hash shows that byte order within a word
    // counts.
    vram[1] = 0x3412;
    EXPECT_NE(debug_vram_hash(), h);
}

}  // namespace
