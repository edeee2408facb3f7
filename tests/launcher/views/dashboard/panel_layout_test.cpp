// The sizes and counts the game, controller and save panels are laid out by.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/views/dashboard/panel_layout.h"
#include "launcher/views/dashboard/panel_save.h"

namespace {

// These tests pin down the arithmetic behind the panels without a window: plain functions take
// sizes, counts or flags and return a height, a column count, a mask or a shortened name. The
// reserve worked out from the parts of the game card is what the cover height then subtracts,
// which is why 372 and 198 appear in both tests. The tables concentrate on values at and beside
// the limits, where a change of rounding or comparison would show first.
TEST(PanelLayout, CoverHeightIsCappedAndDroppedBelowTheMinimum) {
    struct Case {
        float visible, margin, reserve, want;
    } cases[] = {
        {500, 24, 372, 0},      // 80 left: no cover
        {515, 24, 372, 0},      // 95 left: still none
        {516, 24, 372, 96},     // exactly the minimum
        {700, 24, 372, 280},    //
        {2000, 24, 372, 368},   // a tall window: the cap
        {1080, 8, 198, 368},
    };
    // The height is visible - 2 * margin - reserve, so 700 - 48 - 372 gives 280. The last row
    // would leave 866 and is capped.
    for (const Case& c : cases)
        EXPECT_EQ(game_cover_height(c.visible, c.margin, c.reserve), c.want) << c.visible << " " << c.reserve;
}

TEST(PanelLayout, CoverReserveAddsEachPartOfTheCard) {
    GameCoverRoom disc;
    disc.disc_mode = true;
    EXPECT_EQ(game_cover_reserve(disc), 372.0f);
    GameCoverRoom rom;
    EXPECT_EQ(game_cover_reserve(rom), 198.0f);
    rom.detail_height = 50;  // counts outside disc mode only
    EXPECT_EQ(game_cover_reserve(rom), 248.0f);
    disc.detail_height = 50;
    EXPECT_EQ(game_cover_reserve(disc), 372.0f);
    GameCoverRoom all;
    all.disc_mode = all.several_discs = all.sram_offered = all.password_store = true;
    all.bios_missing = all.msu1_offer = all.picker_notice = true;
    all.error_height = 30;
    // Disc mode replaces the base of 198 with 372, and each further part adds its own share. The
    // error's height is added as given.
    EXPECT_EQ(game_cover_reserve(all), 372.0f + 62 + 96 + 96 + 110 + 198 + 84 + 30);
    // A picker that is there and never failed takes no notice room.
    all.picker_notice = false;
    EXPECT_EQ(game_cover_reserve(all), 372.0f + 62 + 96 + 96 + 110 + 198 + 30);
}

TEST(PanelLayout, GalleryBudgetSkipsOnlyWhatWouldOverflowIt) {
    struct Case {
        std::vector<uint64_t> pixels;
        std::vector<bool> keep;
    } cases[] = {
        {{25000000, 25000000, 10000}, {true, false, true}},  // two 5000 x 5000 covers and a 100 x 100 one
        {{kGalleryPixelBudget}, {true}},
        {{kGalleryPixelBudget + 1, 4}, {false, true}},
        {{kGalleryPixelBudget - 1, 1, 1}, {true, true, false}},
        {{0, 0}, {true, true}},
        {{}, {}},
    };
    // Only kept covers add to the running total, so one that is refused leaves room for a smaller
    // one after it. Filling the budget exactly is allowed: budget - 1 and 1 both fit, and the next
    // 1 does not.
    for (const Case& c : cases) EXPECT_EQ(gallery_budget_keep(c.pixels), c.keep);
}

TEST(PanelLayout, HotkeyGridTakesOneColumnPer280Points) {
    // The whole number of 280-point columns is held between 1 and 3: 839 gives 2, 840 gives 3,
    // 5000 would give 17 and is capped, and 0 still gives 1.
    const std::pair<float, int> cases[] = {{1000, 3}, {500, 1}, {600, 2}, {839, 2}, {840, 3}, {5000, 3}, {100, 1}, {0, 1}};
    for (auto [w, cols] : cases) EXPECT_EQ(hotkey_columns(w), cols) << w;
}

std::vector<std::string> hotkey_names(uint32_t mask) {
    std::vector<std::string> out;
    // Eighteen bits reach bit 17, the highest one set in the PlayStation mask below. Names come
    // out from the lowest bit up.
    for (unsigned i = 0; i < 18; ++i)
        if (mask >> i & 1) out.push_back(launcher_hotkey_name(i));
    return out;
}

TEST(PanelLayout, VisibleHotkeysFollowTheProfileAndTheHostsOffers) {
    LauncherModel m{};
    EXPECT_EQ(visible_hotkeys(&m), 0x7FFu);  // no profile
    m.profile = &kSystemProfilePsx;
    EXPECT_EQ(visible_hotkeys(&m), 0x2C391u);
    m.profile = &kSystemProfileSnes;
    // This is the default 0x7FF with bits 14 and 15 added.
    EXPECT_EQ(visible_hotkeys(&m), 0xC7FFu);
    m.profile = &kSystemProfileN64;  // mask 0
    EXPECT_EQ(visible_hotkeys(&m), 0u);
    m.solar_offered = true;
    EXPECT_EQ(hotkey_names(visible_hotkeys(&m)),
              (std::vector<std::string>{"Solar level up", "Solar level down", "Resume live solar"}));
    m.launcher_hotkey_offered = true;
    // Offers are added to the profile's mask: solar brings bits 11 to 13 and the launcher hotkey
    // bit 16.
    EXPECT_EQ(visible_hotkeys(&m), (1u << 11) | (1u << 12) | (1u << 13) | (1u << 16));
}

TEST(PanelLayout, MemoryCardTilesByWidthAndCount) {
    const int counts[][2] = {{5, 2}, {1, 1}, {2, 2}, {0, 2}, {-1, 2}};
    // Only a count of exactly 1 gives one card; zero, negative and larger counts all give two.
    for (auto& c : counts) EXPECT_EQ(memcard_card_count(c[0]), c[1]) << c[0];
    struct Case {
        float width, gap;
        int tiles;
        float tile_w;
        int per_row;
    } cases[] = {
        {250, 8, 3, 250, 1},  // narrow: one tile per row, as wide as the panel
        {640, 8, 3, 300, 2},  // floor(648 / 308) = 2
        {640, 8, 1, 300, 1},
        {1000, 8, 3, 300, 3},
        {1000, 8, 2, 300, 2},
        {0, 8, 3, 0, 1},
    };
    for (const Case& c : cases) {
        // A row holds floor((width + gap) / (300 + gap)) tiles, but no more than there are and at
        // least one. Tiles stay 300 wide unless the panel is narrower.
        const TileLayout t = save_tile_layout(c.width, c.gap, c.tiles);
        EXPECT_EQ(t.tile_w, c.tile_w) << c.width << " x " << c.tiles;
        EXPECT_EQ(t.per_row, c.per_row) << c.width << " x " << c.tiles;
    }
}

TEST(PanelLayout, PakCardsShareTheRowInThreeHundredPointSteps) {
    struct Case {
        float width, gap;
        int cards, per_row;
        float card_w;
    } cases[] = {
        {1000, 16, 4, 3, (1000 - 32) / 3.0f},
        {1000, 16, 1, 1, 1000},
        {250, 16, 2, 1, 250},
        {616, 16, 2, 2, 300},
    };
    for (const Case& c : cases) {
        // Pak cards stretch to fill the row, unlike the tiles above. 1016 / 316 gives three, which
        // share 1000 less two gaps. At 616 exactly two fit, at 300 each.
        const PakLayout p = pak_card_layout(c.width, c.gap, c.cards);
        EXPECT_EQ(p.per_row, c.per_row) << c.width;
        EXPECT_FLOAT_EQ(p.card_w, c.card_w) << c.width;
    }
}

TEST(PanelLayout, BlocksTabsAndSharedButtons) {
    EXPECT_EQ(memcard_blocks_count(0x4003), 3);  // blocks 0, 1 and 14
    // All sixteen bits are set, yet bit 15 is not counted as a block.
    EXPECT_EQ(memcard_blocks_count(0xFFFF), 15);
    EXPECT_EQ(memcard_blocks_count(0), 0);
    EXPECT_EQ(player_tab_clamp(2, 2), 0);  // three players became two
    EXPECT_EQ(player_tab_clamp(1, 3), 1);
    EXPECT_EQ(player_tab_clamp(-1, 3), 0);
    // Three gaps of 4 leave 388 for four buttons, 97 each. The last argument is a cap, and 0 means
    // there is none: (300 - 4) / 2 is 148.
    EXPECT_EQ(shared_button_width(400, 4, 120), 97.0f);
    EXPECT_EQ(shared_button_width(1000, 2, 120), 120.0f);
    EXPECT_EQ(shared_button_width(300, 2, 0), 148.0f);
}

// One point per character.
float chars(const char* s) {
    float n = 0;
    // Continuation bytes in UTF-8 have 10 as their top bits. Skipping them counts a character of
    // two or three bytes once.
    for (; *s; ++s) n += (static_cast<unsigned char>(*s) & 0xC0) != 0x80;
    return n;
}

TEST(PanelLayout, BatterySaveNamesAreCutFromTheRight) {
    struct Case {
        const char* text;
        float room;
        const char* want;
    } cases[] = {
        {"savegame.srm", 6, "saveg\xE2\x80\xA6"},
        {"savegame.srm", 1, "\xE2\x80\xA6"},
        {"savegame.srm", 0.5f, "\xE2\x80\xA6"},  // no room at all
        {"\xC3\xA9t\xC3\xA9.srm", 3, "\xC3\xA9t\xE2\x80\xA6"},  // whole characters only
    };
    // The ellipsis takes part of the room, so 6 leaves five characters before it. It is returned
    // even when the room is less than its own width.
    for (const Case& c : cases) EXPECT_EQ(elide_right(c.text, c.room, chars), c.want) << c.text << " " << c.room;
}

}  // namespace
