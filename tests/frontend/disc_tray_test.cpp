// The disc tray on a roster of discs written by our disc writer: result codes,
// the log, the host hook, automatic requests and the fallback game menu; and a
// guest program that sees the swap through the drive's ports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/disc_tray.h"
#include "render/gl/gl_host.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/include/cpu_state.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "ui/vivova_runtime_ui_model.h"

using namespace kelvane_test;

namespace {

// Drives the disc tray against real image files and checks what a swap leaves behind: the result
// code, the log entry, the drive's selected disc and the host hook calls collected in
// s_hook_calls. The fixture resets the drive, tray and menu around each test, and roster() must
// run before a test can swap, because it writes the images and mounts disc 1. The menu tests reach
// the same swap through the fallback menu's insert. The last test boots a guest program and swaps
// from a per-frame callback, so the guest's own polling shows the change.
struct HookCall {
    void* context;
    int disc;
    std::string path;
};
std::vector<HookCall> s_hook_calls;
// The path is copied into a string, so a later comparison does not depend on how long the caller's
// buffer lives.
void record_hook(void* context, int disc, const char* path) { s_hook_calls.push_back({context, disc, path}); }

class DiscTray : public ::testing::Test {
protected:
    void SetUp() override {
        cdrom_power_on_reset();
        psx_disc_tray_power_on_reset();
        psx_runtime_menu_power_on_reset();
        s_hook_calls.clear();
        dir = test_out_dir();
    }
    // The empty roster and the null path leave the drive with no reference to this test's images.
    void TearDown() override {
        psx_runtime_menu_power_on_reset();
        psx_disc_tray_power_on_reset();
        cdrom_disc_roster_set(nullptr, 0, 0);
        cdrom_init(nullptr);
    }
    // Discs named "DISC ONE", "DISC TWO" ... in the volume descriptor; the
    // first is mounted and selected.
    void roster(int count, bool break_last = false) {
        static const char* const k_names[] = {"DISC ONE", "DISC TWO", "DISC THREE"};
        paths.clear();
        for (int i = 0; i < count; ++i) {
            const std::string p = dir + "/disc" + std::to_string(i + 1) + ".bin";
            ASSERT_TRUE(write_raw_image(p, build_iso_sectors(sample_iso_files(), k_names[i], 8)));
            paths.push_back(p);
        }
        // The last image is still written; the roster just names a file that does not exist. Disc
        // 1 therefore mounts as usual with two discs, and opening disc 2 fails.
        if (break_last) paths.back() = dir + "/missing.bin";
        // These pointers aim into the strings of paths, so they are collected after the last
        // change to it; an earlier push_back could have moved the strings.
        std::vector<const char*> c;
        for (const auto& p : paths) c.push_back(p.c_str());
        // The drive mounts disc 1 and the roster then names number 1 as selected, so the two agree
        // from the start.
        cdrom_init(paths[0].c_str());
        cdrom_disc_roster_set(c.data(), int32_t(c.size()), 1);
    }
    PsxDiscTrayLogEntry last_entry() {
        const PsxDiscTrayLogEntry* log = nullptr;
        const uint64_t total = psx_disc_tray_log(&log);
        EXPECT_GT(total, 0u);
        // The total counts attempts ever made, not entries held, so the newest sits at (total - 1)
        // modulo the ring size. After 33 attempts in a ring of 32 that is slot 0.
        return log[(total - 1) % PSX_DISC_TRAY_LOG_SIZE];
    }
    std::string dir;
    std::vector<std::string> paths;
};

void expect_entry(const PsxDiscTrayLogEntry& e, int origin, int requested, int before, int after, int result) {
    EXPECT_EQ(origin, e.origin);
    EXPECT_EQ(requested, e.requested);
    EXPECT_EQ(before, e.before);
    EXPECT_EQ(after, e.after);
    EXPECT_EQ(result, e.result);
}

}  // namespace

TEST(DiscTrayNames, ResultAndOriginNames) {
    const char* const results[] = {"ok", "no_roster", "out_of_range", "netplay", "open_failed"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(results[i], psx_disc_tray_result_name(i));
    EXPECT_STREQ("unknown", psx_disc_tray_result_name(5));
    EXPECT_STREQ("unknown", psx_disc_tray_result_name(-1));
    const char* const origins[] = {"menu", "hotkey_reinsert", "debug_select", "debug_reinsert", "debug_menu", "auto"};
    // Origins count from 1, unlike the results, which start at 0; that is why 0 is an unknown
    // origin but a valid result.
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(origins[i], psx_disc_tray_origin_name(i + 1));
    EXPECT_STREQ("unknown", psx_disc_tray_origin_name(0));
    EXPECT_STREQ("unknown", psx_disc_tray_origin_name(7));
}

TEST_F(DiscTray, SingleDiscRosterIsASetOfOne) {
    roster(1);
    EXPECT_EQ(1, psx_disc_tray_disc_count());
    EXPECT_EQ(1, psx_disc_tray_mounted_disc());
    EXPECT_NE(nullptr, psx_disc_tray_disc_path(1));
    EXPECT_EQ(PSX_DISC_TRAY_OUT_OF_RANGE, psx_disc_tray_cycle(2, PSX_DISC_TRAY_MENU));
    EXPECT_EQ(1, cdrom_disc_selected());  // the drive was not touched
    // Inserting the one disc again reopens it.
    EXPECT_EQ(PSX_DISC_TRAY_OK, psx_disc_tray_cycle(1, PSX_DISC_TRAY_MENU));
    expect_entry(last_entry(), PSX_DISC_TRAY_MENU, 1, 1, 1, PSX_DISC_TRAY_OK);
}

TEST_F(DiscTray, TwoDiscsCycleWithResultCodesHookAndLog) {
    roster(2);
    int ctx = 0;
    psx_disc_tray_set_host_hook(record_hook, &ctx);
    EXPECT_EQ(2, psx_disc_tray_disc_count());
    EXPECT_EQ(1, psx_disc_tray_mounted_disc());
    EXPECT_EQ(paths[1], psx_disc_tray_disc_path(2));

    // The clock starts at a known value and moves by 100 before each step, so the entries carry
    // 5100 to 5600 and a stale cycle would show.
    psx_cycle_count = 5000;
    // The hooks field is the running total after the step, not the calls made by it. Disc 0
    // reinserts whatever is mounted: it is logged as request 0, leaves disc 2 in place and calls
    // no hook. The last row really changes the disc, so the total goes from 1 to 2.
    struct Step {
        int disc, origin, before, after, result;
        size_t hooks;
    } const steps[] = {
        {2, PSX_DISC_TRAY_MENU, 1, 2, PSX_DISC_TRAY_OK, 1},
        {2, PSX_DISC_TRAY_DEBUG_SELECT, 2, 2, PSX_DISC_TRAY_OK, 1},  // already mounted: no hook
        {3, PSX_DISC_TRAY_DEBUG_MENU, 2, 2, PSX_DISC_TRAY_OUT_OF_RANGE, 1},
        {-1, PSX_DISC_TRAY_DEBUG_MENU, 2, 2, PSX_DISC_TRAY_OUT_OF_RANGE, 1},
        {0, PSX_DISC_TRAY_HOTKEY_REINSERT, 2, 2, PSX_DISC_TRAY_OK, 1},
        {1, PSX_DISC_TRAY_DEBUG_REINSERT, 2, 1, PSX_DISC_TRAY_OK, 2},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        psx_cycle_count += 100;
        EXPECT_EQ(s.result, psx_disc_tray_cycle(s.disc, s.origin)) << i;
        const PsxDiscTrayLogEntry e = last_entry();
        expect_entry(e, s.origin, s.disc, s.before, s.after, s.result);
        // Sequence numbers start at 0 after the tray's reset, so they match the step index.
        EXPECT_EQ(i, e.sequence);
        EXPECT_EQ(psx_cycle_count, e.cycle);
        EXPECT_EQ(0, e.discarded);  // rewind is off
        EXPECT_EQ(s.hooks, s_hook_calls.size()) << i;
    }
    ASSERT_EQ(2u, s_hook_calls.size());
    EXPECT_EQ(&ctx, s_hook_calls[0].context);
    EXPECT_EQ(2, s_hook_calls[0].disc);
    EXPECT_EQ(paths[1], s_hook_calls[0].path);
    EXPECT_EQ(1, s_hook_calls[1].disc);
    EXPECT_EQ(1, cdrom_disc_selected());
    // Refused requests and repeats are logged too, hence six entries for six steps. A null
    // argument asks for the count alone.
    EXPECT_EQ(6u, psx_disc_tray_log(nullptr));
}

TEST_F(DiscTray, FailedOpenReportsOpenFailed) {
    roster(2, true);
    EXPECT_EQ(PSX_DISC_TRAY_OPEN_FAILED, psx_disc_tray_cycle(2, PSX_DISC_TRAY_MENU));
    // After a failed open the mounted disc is 0: disc 1 has already gone and is not put back.
    expect_entry(last_entry(), PSX_DISC_TRAY_MENU, 2, 1, 0, PSX_DISC_TRAY_OPEN_FAILED);
}

TEST_F(DiscTray, LogRingWrapsAfter32Attempts) {
    roster(1);
    // Even steps ask for disc 2, which a set of one refuses, and odd steps reinsert disc 1. The
    // attempts are numbered 0 to 32, so number 32, an even one, overwrites slot 0 with request 2,
    // while slot 1 still holds number 1.
    for (int i = 0; i < 33; ++i) psx_disc_tray_cycle(i % 2 ? 1 : 2, PSX_DISC_TRAY_DEBUG_SELECT);
    const PsxDiscTrayLogEntry* log = nullptr;
    EXPECT_EQ(33u, psx_disc_tray_log(&log));
    EXPECT_EQ(32u, log[0].sequence);
    EXPECT_EQ(2, log[0].requested);
    EXPECT_EQ(1u, log[1].sequence);
}

TEST_F(DiscTray, AutoPollTriesEachDistinctRequestOnce) {
    roster(2, true);
    // A result of -1 means that no attempt was made; here request 0 asks for nothing.
    EXPECT_EQ(-1, psx_disc_tray_auto_poll(0, 1));
    EXPECT_EQ(-1, psx_disc_tray_auto_poll(2, 0));  // not allowed yet
    // The request held back above was not remembered as tried, so it goes through as soon as it is
    // allowed.
    EXPECT_EQ(PSX_DISC_TRAY_OPEN_FAILED, psx_disc_tray_auto_poll(2, 1));
    // A failed request that stays the same is not repeated on later frames, so the log keeps one
    // entry.
    for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(-1, psx_disc_tray_auto_poll(2, 1));
    EXPECT_EQ(1u, psx_disc_tray_log(nullptr));
    EXPECT_EQ(PSX_DISC_TRAY_AUTO, last_entry().origin);
    // Another request is tried; asking again for the first one tries it anew.
    EXPECT_EQ(PSX_DISC_TRAY_OUT_OF_RANGE, psx_disc_tray_auto_poll(5, 1));
    // Just the latest request is remembered. Asking for disc 5 displaced disc 2, so disc 2 counts
    // as new.
    EXPECT_EQ(PSX_DISC_TRAY_OPEN_FAILED, psx_disc_tray_auto_poll(2, 1));
    // The session reset forgets the last request but keeps the log, which ends at four entries: 2,
    // 5, 2 and 2.
    psx_disc_tray_reset_session();
    EXPECT_EQ(PSX_DISC_TRAY_OPEN_FAILED, psx_disc_tray_auto_poll(2, 1));
    EXPECT_EQ(4u, psx_disc_tray_log(nullptr));
}

TEST_F(DiscTray, AutoPollSkipsTheMountedDisc) {
    roster(2);
    EXPECT_EQ(-1, psx_disc_tray_auto_poll(1, 1));
    EXPECT_EQ(PSX_DISC_TRAY_OK, psx_disc_tray_auto_poll(2, 1));
    // Disc 2 is now the mounted one, so asking again makes no attempt and adds no log entry.
    EXPECT_EQ(-1, psx_disc_tray_auto_poll(2, 1));
    EXPECT_EQ(1u, psx_disc_tray_log(nullptr));
}

TEST_F(DiscTray, NullHookClearsItsContext) {
    roster(2);
    int ctx = 0;
    psx_disc_tray_set_host_hook(record_hook, &ctx);
    // The context is still non-null here; without a function the swap must succeed and call
    // nothing.
    psx_disc_tray_set_host_hook(nullptr, &ctx);
    EXPECT_EQ(PSX_DISC_TRAY_OK, psx_disc_tray_cycle(2, PSX_DISC_TRAY_MENU));
    EXPECT_TRUE(s_hook_calls.empty());
}

TEST_F(DiscTray, FallbackMenuExistsForEveryDisc) {
    // With an empty roster the menu has no model and refuses to open. A single disc is enough for
    // it to exist.
    cdrom_disc_roster_set(nullptr, 0, 0);
    psx_runtime_menu_init();
    EXPECT_EQ(nullptr, psx_runtime_menu_model());
    EXPECT_FALSE(psx_runtime_menu_open());
    roster(1);
    psx_runtime_menu_init();
    ASSERT_NE(nullptr, psx_runtime_menu_model());
    ASSERT_TRUE(psx_runtime_menu_open());
    EXPECT_STREQ("Mounted: Disc 1", psx_runtime_menu_subtitle());
    psx_runtime_menu_close();
    roster(2);
    psx_runtime_menu_init();
    ASSERT_NE(nullptr, psx_runtime_menu_model());
    EXPECT_FALSE(psx_runtime_menu_is_open());
    // A closed menu gives no image, and the call accepts null outputs.
    EXPECT_FALSE(psx_runtime_menu_overlay_image(nullptr, nullptr, nullptr));
}

TEST_F(DiscTray, FallbackMenuSelectsAndInsertsTheSecondDisc) {
    roster(2);
    psx_runtime_menu_init();
    EXPECT_FALSE(psx_runtime_menu_select_disc(2));  // closed
    ASSERT_TRUE(psx_runtime_menu_open());
    EXPECT_STREQ("Mounted: Disc 1", psx_runtime_menu_subtitle());
    EXPECT_EQ(1, psx_runtime_menu_selected_disc());
    // Valid numbers run from 1 to the disc count, so 0, 3 and -1 are refused in a set of two.
    for (int bad : {0, 3, -1}) EXPECT_FALSE(psx_runtime_menu_select_disc(bad)) << bad;
    ASSERT_TRUE(psx_runtime_menu_select_disc(2));
    psx_runtime_menu_input(7, 0);  // ignored
    EXPECT_TRUE(psx_runtime_menu_is_open());

    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(psx_host_menu_overlay_image(&px, &w, &h));
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    // The fill, darkened by the menu's default dim (each channel * 125 / 255),
    // then the panel's outline at (76, 12) in the PlayStation highlight.
    EXPECT_EQ(0xFF000000u | (0x10u * 125 / 255) << 16 | (0x15u * 125 / 255) << 8 | 0x1Cu * 125 / 255, px[0]);
    // Rows are 640 pixels wide, so the index is 7756. The outline keeps its full colour, while the
    // fill checked before it works out as 0xFF070A0D, since 16, 21 and 28 times 125 / 255 round
    // down to 7, 10 and 13.
    EXPECT_EQ(0xFF2D7CFFu, px[12 * 640 + 76]);

    // A successful insert swaps to the chosen disc, logs it with the menu as origin and closes the
    // menu.
    ASSERT_TRUE(psx_runtime_menu_insert());
    EXPECT_FALSE(psx_runtime_menu_is_open());
    EXPECT_EQ(2, cdrom_disc_selected());
    expect_entry(last_entry(), PSX_DISC_TRAY_MENU, 2, 1, 2, PSX_DISC_TRAY_OK);
    EXPECT_FALSE(psx_runtime_menu_insert());  // only while open
    EXPECT_FALSE(psx_host_menu_overlay_image(&px, &w, &h));
}

TEST_F(DiscTray, FallbackMenuStaysOpenWithAStatusWhenTheDiscFails) {
    roster(2, true);
    psx_runtime_menu_init();
    ASSERT_TRUE(psx_runtime_menu_open());
    ASSERT_TRUE(psx_runtime_menu_select_disc(2));
    // The failed swap leaves the drive empty, which the subtitle shows, but the menu stays open so
    // that another disc can be chosen.
    EXPECT_FALSE(psx_runtime_menu_insert());
    EXPECT_TRUE(psx_runtime_menu_is_open());
    EXPECT_STREQ("Could not open that disc. Check its files.", psx_runtime_menu_status());
    EXPECT_STREQ(psx_runtime_menu_status(), psx_runtime_menu_model()->status_text) << "the model keeps it whole";
    EXPECT_STREQ("No disc inserted", psx_runtime_menu_subtitle());
    // Reopened with nothing mounted, disc 1 is preselected.
    psx_runtime_menu_close();
    // Opening starts afresh: the earlier choice of disc 2 and the error text are both dropped.
    ASSERT_TRUE(psx_runtime_menu_open());
    EXPECT_EQ(1, psx_runtime_menu_selected_disc());
    EXPECT_STREQ("No disc inserted", psx_runtime_menu_subtitle());
    EXPECT_STREQ("", psx_runtime_menu_status());
}

TEST_F(DiscTray, TurningTheFallbackOffClosesIt) {
    roster(2);
    psx_runtime_menu_init();
    ASSERT_TRUE(psx_runtime_menu_open());
    // Switching the fallback off closes an open menu and also blocks opening it until the next
    // init.
    psx_runtime_menu_set_fallback_enabled(0);
    EXPECT_FALSE(psx_runtime_menu_is_open());
    EXPECT_FALSE(psx_runtime_menu_open());
    psx_runtime_menu_init();  // a new session enables it again
    EXPECT_TRUE(psx_runtime_menu_open());
}

namespace {
// The frame is the input and the other two are filled in by the callback. A result of -1 means the
// swap was never reached, as the tray's own codes start at 0.
struct SwapAt {
    uint64_t frame;
    int result = -1;
    bool skipped = false;
};
// The offset counts from the start of guest RAM, not from a guest address, and must leave four
// bytes to read. memcpy avoids any alignment demand on the pointer.
uint32_t guest_word(uint32_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, memory_get_ram_ptr() + offset, 4);
    return v;
}
void swap_on_frame(uint64_t frame, void* user) {
    auto* s = static_cast<SwapAt*>(user);
    // The equality test makes the swap happen on one frame alone; a later frame would otherwise
    // reinsert the disc.
    if (frame == s->frame) s->result = psx_disc_tray_cycle(2, PSX_DISC_TRAY_MENU);
    // Once the guest has seen the shell open, let the two seconds it stays
    // open pass at once, as the drive's own tests do.
    if (!s->skipped && guest_word(0x100008) > 0) {
        // This is two seconds at the CPU's 33,868,800 cycles per second. The skipped flag limits
        // the jump to one, so the clock runs normally afterwards.
        psx_cycle_count += 67737600;
        s->skipped = true;
    }
    // The guest's finished mark ends the run early instead of using up the frame limit.
    if (guest_word(0x100000) == 0x600D) boot_run_request_stop();
}
}  // namespace

// Booted through the front end's boot, the guest polls the drive while the
// tray swaps to disc 2: it sees the shell open, then close, and reads disc 2's
// volume descriptor.
TEST_F(DiscTray, GuestPollingTheDriveSeesTheSwapToTheSecondDisc) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
    roster(2);
    std::string err;
    auto exe = Kelvane::PS1ExeParser::parse_file(guest_exe_path("cd_tray_poll"), err);
    ASSERT_TRUE(exe) << err;
    CPUState cpu;
    boot_cpu_record_init(&cpu);
    ASSERT_TRUE(boot_sideload_exe(&cpu, *exe, reason, sizeof reason)) << reason;
    boot_rom_handover(&cpu);

    // Swapping on frame 3 leaves the guest earlier frames in which to poll with disc 1 still in
    // the drive.
    SwapAt swap{3};
    BootRunResult run{};
    boot_run_frames(&cpu, 200, swap_on_frame, &swap, &run);
    EXPECT_TRUE(swap.skipped);
    // Fewer than 200 frames shows that the guest's mark stopped the run, not the limit.
    EXPECT_LT(run.frames, 200u);
    EXPECT_EQ(PSX_DISC_TRAY_OK, swap.result);
    const uint8_t* ram = memory_get_ram_ptr();
    const uint32_t done = guest_word(0x100000), polls_open = guest_word(0x100004),
                   polls_closed = guest_word(0x100008);
    ASSERT_EQ(0x600Du, done) << "frames " << run.frames;
    EXPECT_GT(polls_open, 1u);    // it polled before the swap
    EXPECT_GT(polls_closed, 1u);  // and while the shell was open
    const uint8_t open_type = ram[0x100010], open_stat = ram[0x100012];
    // The open shell may show in two ways, and either counts: an error response, which is
    // interrupt type 5, or the shell-open bit 0x10 in the status byte.
    EXPECT_TRUE(open_type == 5 || (open_stat & 0x10)) << int(open_type) << " " << int(open_stat);
    // The guest's copy of the descriptor starts at 0x110000, and ISO 9660 puts the volume name 40
    // bytes into it.
    EXPECT_EQ(0, std::memcmp(ram + 0x110000 + 40, "DISC TWO", 8));
    EXPECT_EQ(2, cdrom_disc_selected());
    expect_entry(last_entry(), PSX_DISC_TRAY_MENU, 2, 1, 2, PSX_DISC_TRAY_OK);
}
