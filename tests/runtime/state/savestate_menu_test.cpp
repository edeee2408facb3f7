// Save-state menu image: the visible rows for each selection, slots with and
// without a state file and thumbnail, clipping at the right edge, and an
// unchanged menu handed out again without a redraw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/host/host_keymap.h"
#include "runtime/state/savestate.h"
#include "runtime/state/savestate_menu.h"
#include "tests/runtime/state/overlay_probe.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

namespace fs = std::filesystem;
using overlay_probe::text_misses;

// Checks the drawn menu as pixels. The fixture points the save-state module at an empty folder, a
// test sets the open flag and the selection with psx_savestate_menu_set_state, and image() then
// fetches the 640 by 480 picture. Single pixels are read at y * 640 + x, and text goes through
// text_misses, where 0 means the string is there in that colour. The menu, slot and key settings
// outlive a fixture object, so each test must put them back when it ends.
constexpr uint32_t k_gold = 0xFFFFD24Du;
constexpr uint32_t k_band = 0xFF171B25u;

class SavestateMenu : public ::testing::Test {
protected:
    // Removing the folder first drops slot files left by an aborted run. The row checks rely on
    // this, since they expect "NEW SLOT" in every row.
    void SetUp() override {
        dir_ = kelvane_test::test_out_dir() + "/savestate_menu";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        savestate_configure(dir_.c_str(), state_test::k_bios, 0x80010000, "", 0);
        host_keymap_load(nullptr);
    }
    // The clipping test loads its key map from a file in dir_, so the map is loaded anew here;
    // otherwise later tests would not find "F7 MENU" in the header.
    void TearDown() override {
        psx_savestate_menu_power_on_reset();
        host_keymap_load(nullptr);
        savestate_power_on_reset();
        fs::remove_all(dir_);
    }
    // Uses EXPECT because gtest's ASSERT macros only work in functions returning void. The pixels
    // stay the menu's own, so callers don't free them.
    const uint32_t* image() {
        const uint32_t* px = nullptr;
        int w = 0, h = 0;
        EXPECT_EQ(1, psx_savestate_menu_overlay_image(&px, &w, &h));
        EXPECT_EQ(640, w);
        EXPECT_EQ(480, h);
        return px;
    }
    std::string dir_;
};

TEST_F(SavestateMenu, ClosedHandsOutNothing) {
    // Start values that are neither null nor zero, so the checks below prove that a closed menu
    // clears its outputs and doesn't just leave them alone.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(1);
    int w = 5, h = 5;
    EXPECT_EQ(0, psx_savestate_menu_needs_present());
    EXPECT_EQ(0, psx_savestate_menu_overlay_image(&px, &w, &h));
    EXPECT_EQ(nullptr, px);
    EXPECT_EQ(0, w + h);
    EXPECT_EQ(0, psx_savestate_menu_overlay_image(nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, psx_savestate_menu_redraws());
}

TEST_F(SavestateMenu, RowsFollowTheSelection) {
    // The three-row window puts the selection in the middle and stops at the ends of the list:
    // slot 5 shows 04 to 06 with row 1 selected, while slot 11 would need a row 12, so the window
    // stays at 09 and row 2 is selected. Selections out of range are clamped first: -4 acts as 0
    // and 40 as 11.
    const struct {
        int slot;
        const char* range;
        int first_shown;  // numbered as the slot files and the debug server: 00 to 11
        int selected_row;
    } cases[] = {{0, "00-02 OF 12", 0, 0}, {1, "00-02 OF 12", 0, 1}, {5, "04-06 OF 12", 4, 1},
                 {10, "09-11 OF 12", 9, 1}, {11, "09-11 OF 12", 9, 2}, {-4, "00-02 OF 12", 0, 0},
                 {40, "09-11 OF 12", 9, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        psx_savestate_menu_set_state(1, c.slot);
        EXPECT_EQ(1, psx_savestate_menu_needs_present());
        const uint32_t* px = image();
        EXPECT_EQ(0, text_misses(px, 640, 480, 24, 42, c.range, 0xFF7F8796u));
        EXPECT_EQ(0, text_misses(px, 640, 480, 24, 14, "SAVE STATES", k_gold, 2));
        EXPECT_EQ(0, text_misses(px, 640, 480, 432, 18, "F7 MENU", 0xFFB8BDC8u));
        for (int r = 0; r < 3; ++r) {
            // Row tops are 58, 172 and 286; the last row's pitch ends at 400, above the footer
            // that starts at 410.
            const int top = 58 + 114 * r;
            const bool sel = r == c.selected_row;
            char slot[16];
            std::snprintf(slot, sizeof slot, "SLOT %02d", c.first_shown + r);
            EXPECT_EQ(0, text_misses(px, 640, 480, 46, top + 18, slot, sel ? k_gold : 0xFFE2E5EBu)) << slot;
            EXPECT_EQ(sel ? 0xFF2B2830u : 0xFF191D27u, px[(top + 1) * 640 + 29]) << r;
            EXPECT_EQ(sel ? k_gold : 0xFF303746u, px[top * 640 + 300]) << r;
            EXPECT_EQ(0, text_misses(px, 640, 480, 306, top + 42, "NEW SLOT", sel ? 0xFFFFFFFFu : 0xFFB2B8C2u));
            EXPECT_EQ(0, text_misses(px, 640, 480, 197, top + 46, "NEW", 0xFF707887u));
            // Only the selected row may carry "SELECT". The miss count is reduced to 0 or 1, so in
            // the other rows any miss at all counts as absent.
            EXPECT_EQ(sel ? 0 : 1, text_misses(px, 640, 480, 524, top + 82, "SELECT", k_gold) > 0 ? 1 : 0) << r;
        }
    }
}

TEST_F(SavestateMenu, FooterButtonsAndKeys) {
    psx_savestate_menu_set_state(1, 0);
    const uint32_t* px = image();
    EXPECT_EQ(k_band, px[410 * 640 + 5]);
    EXPECT_EQ(0xFF0F1118u, px[409 * 640 + 5]);
    const struct {
        int x;
        const char* label;
    } labels[] = {{56, "SLOT"}, {156, "LOAD"}, {254, "SAVE"}, {352, "BACK"}};
    // Each label starts 24 pixels right of its button's left edge, as with 32 and 56 for the first
    // one.
    for (const auto& l : labels) EXPECT_EQ(0, text_misses(px, 640, 480, l.x, 428, l.label, 0xFFE2E5EBu)) << l.label;
    EXPECT_EQ(0xFFD7DCE6u, px[426 * 640 + 32 + 7]) << "pad";
    EXPECT_EQ(0xFF5FA8FFu, px[427 * 640 + 132 + 3]) << "cross";
    EXPECT_EQ(0xFFFF7EB6u, px[428 * 640 + 230 + 4]) << "square, second line";
    EXPECT_EQ(k_band, px[433 * 640 + 230 + 9]) << "square inside";
    EXPECT_EQ(0xFFFF6B6Bu, px[433 * 640 + 328 + 9 + 8]) << "circle";
    EXPECT_EQ(k_band, px[433 * 640 + 328 + 9]) << "circle hole";
    EXPECT_EQ(0, text_misses(px, 640, 480, 32, 454,
                             "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK", 0xFFB8BDC8u));
}

TEST_F(SavestateMenu, SavedSlotShowsItsThumbnailAndTime) {
    CPUState cpu{};
    ASSERT_NE(0u, state_test::boot_guest(&cpu, "gpu_demo"));
    state_test::run_frames(&cpu, 5);
    const uint8_t data[16] = {1, 2, 3};
    // The state is written before its picture is captured; the other order would make the picture
    // stale, as the next test shows.
    ASSERT_EQ(1, savestate_write_slot(2, data, sizeof data));
    ASSERT_EQ(1, savestate_capture_thumb(2));
    uint32_t thumb[SAVESTATE_THUMB_W * SAVESTATE_THUMB_H];
    ASSERT_EQ(1, savestate_read_thumb(2, thumb, SAVESTATE_THUMB_W, SAVESTATE_THUMB_H));
    time_t when = 0;
    // The expected stamp comes from the file's own time, so a minute passing during the test can't
    // break the match.
    ASSERT_EQ(1, savestate_slot_mtime(2, &when));
    char stamp[32];
    struct tm local {};
    localtime_r(&when, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);

    psx_savestate_menu_set_state(1, 2);
    const uint32_t* px = image();
    const int top = 58 + 114;  // the middle row
    EXPECT_EQ(thumb[0] | 0xFF000000u, px[(top + 3) * 640 + 146]);
    // The thumbnail is stretched from 128 by 96 to 136 by 102, taking the nearest source pixel by
    // integer division. The box's last pixel gives 101 * 96 / 102 = 95 and 135 * 128 / 136 = 127,
    // the last pixel of the source.
    EXPECT_EQ(thumb[(101 * 96 / 102) * 128 + 135 * 128 / 136] | 0xFF000000u, px[(top + 3 + 101) * 640 + 146 + 135]);
    EXPECT_EQ(0, text_misses(px, 640, 480, 306, top + 42, stamp, 0xFFFFFFFFu));
    EXPECT_EQ(0, text_misses(px, 640, 480, 306, top + 42 + 114, "NEW SLOT", 0xFFB2B8C2u));
}

// A state whose picture is another state's (the state rewritten after it)
// shows "NO PICTURE" in the box; a slot with no state still shows "NEW".
TEST_F(SavestateMenu, AStateWithAStalePictureShowsNoPicture) {
    CPUState cpu{};
    ASSERT_NE(0u, state_test::boot_guest(&cpu, "gpu_demo"));
    state_test::run_frames(&cpu, 5);
    const uint8_t data[16] = {1, 2, 3};
    ASSERT_EQ(1, savestate_write_slot(2, data, sizeof data));
    ASSERT_EQ(1, savestate_capture_thumb(2));
    const uint8_t newer[16] = {4, 5, 6};
    ASSERT_EQ(1, savestate_write_slot(2, newer, sizeof newer));

    psx_savestate_menu_set_state(1, 2);
    const uint32_t* px = image();
    const int top = 58 + 114;  // the middle row
    EXPECT_EQ(0xFF242A35u, px[(top + 10) * 640 + 150]);
    // Ten glyphs of 8 pixels make 80, centred in the 136-pixel box that starts at 146: 146 + 68 -
    // 40 = 174.
    EXPECT_EQ(0, text_misses(px, 640, 480, 174, top + 46, "NO PICTURE", 0xFF707887u));
    EXPECT_EQ(0, text_misses(px, 640, 480, 197, top + 46 + 114, "NEW", 0xFF707887u));
}

TEST_F(SavestateMenu, UnchangedStateIsNotRedrawn) {
    psx_savestate_menu_set_state(1, 3);
    const uint32_t* first = image();
    const uint32_t drawn = psx_savestate_menu_redraws();
    EXPECT_EQ(1u, drawn);
    psx_savestate_menu_set_state(1, 3);
    EXPECT_EQ(first, image());
    EXPECT_EQ(drawn, psx_savestate_menu_redraws());
    psx_savestate_menu_set_state(1, 4);
    image();
    EXPECT_EQ(drawn + 1, psx_savestate_menu_redraws());
    // The selection stays at 4, so only this notice can cause the redraw. Two fetches follow to
    // show that it is used up by one redraw.
    psx_savestate_menu_note_slots_changed();
    image();
    image();
    EXPECT_EQ(drawn + 2, psx_savestate_menu_redraws());
    psx_savestate_menu_set_state(0, 4);
    EXPECT_EQ(0, psx_savestate_menu_overlay_image(nullptr, nullptr, nullptr));
    EXPECT_EQ(drawn + 2, psx_savestate_menu_redraws());
}

// A long key label (lower case drawn as upper) runs past the right edge: its last glyph ends at
// column 639 and nothing spills into the next row.
TEST_F(SavestateMenu, TextIsClippedAtTheRightEdge) {
    const std::string ini = dir_ + "/keys.ini";
    std::ofstream(ini) << "[KeyMap]\nSaveStateMenu = ctrl+alt+shift+backspace\n";
    host_keymap_load(ini.c_str());
    char label[64];
    ASSERT_STREQ("Ctrl+Alt+Shift+BACKSPACE", host_keymap_label(HOST_KEY_SAVE_STATE_MENU, label, sizeof label));
    psx_savestate_menu_set_state(1, 0);
    const uint32_t* px = image();
    // "... MENU" from 432: the "M" starts at 632 and is drawn up to 639.
    EXPECT_EQ(0, text_misses(px, 640, 480, 432, 18, "CTRL+ALT+SHIFT+BACKSPACE MENU", 0xFFB8BDC8u));
    // Counts the "M" by itself, so a glyph that is dropped whole instead of cut at the edge fails
    // here.
    int m_pixels = 0;
    for (int y = 18; y < 26; ++y)
        for (int x = 632; x < 640; ++x) m_pixels += px[y * 640 + x] == 0xFFB8BDC8u;
    EXPECT_GT(m_pixels, 10);
    for (int y = 18; y < 27; ++y)
        for (int x = 0; x < 24; ++x) EXPECT_EQ(k_band, px[y * 640 + x]) << x << "," << y;
}

}  // namespace
