// The sizes and counts the game, controller and save panels lay themselves out
// by, apart from drawing: the cover's height, the cover gallery's pixel budget,
// the hotkey grid, the memory-card and pak tiles and the player tabs.
#pragma once
#include <cstdint>
#include <vector>

struct LauncherModel;

// What the game card needs below and around its cover.
struct GameCoverRoom {
    bool disc_mode = false;        // the profile verifies disc images
    bool several_discs = false;    // two or more discs
    bool sram_offered = false;
    bool password_store = false;
    bool bios_missing = false;     // a BIOS is named and missing
    bool msu1_offer = false;
    bool picker_notice = false;    // the desktop picker failed or is absent
    float error_height = 0.0f;     // the error text wrapped, plus item spacing; 0 without one
    float detail_height = 0.0f;    // outside disc mode: the detail wrapped, plus 40; 0 without one
};
// The height the rest of the card takes.
float game_cover_reserve(const GameCoverRoom& room);
// The cover's height in a window `visible_h` high with vertical margin
// `margin_y`: at most 368; 0 (no cover, no spacer) below 96.
float game_cover_height(float visible_h, float margin_y, float reserve);

// Texture memory of one gallery: 128 MiB at four bytes a pixel.
constexpr uint64_t kGalleryPixelBudget = 33554432u;
// Which of the loaded covers (width x height each, in file order) the gallery
// keeps: each is kept while the running sum stays within the budget; one over
// it is dropped and later, smaller ones are still tried.
std::vector<bool> gallery_budget_keep(const std::vector<uint64_t>& pixels);

// The 18 launcher hotkeys a model shows, bit n for hotkey n: the profile's
// mask (0x7FF without a profile), with 11..13 for the solar sensor and 16 for
// "Open launcher" when the host offers them.
uint32_t visible_hotkeys(const LauncherModel* m);
// Columns of the hotkey grid at `width`: one per 280 points, 1..3.
int hotkey_columns(float width);

// Memory cards the profile shows: its count when 1 or 2, else 2.
int memcard_card_count(int profile_count);
// Tiles of width `tile_w` (the width when below 300, else 300), `per_row` to a
// row, `gap` apart.
struct TileLayout {
    float tile_w;
    int per_row;
};
TileLayout save_tile_layout(float width, float gap, int tiles);
// Pak cards: `per_row` to a row, each `card_w` wide.
struct PakLayout {
    int per_row;
    float card_w;
};
PakLayout pak_card_layout(float width, float gap, int cards);

// Used blocks of a 15-bit block mask.
int memcard_blocks_count(uint16_t mask);
// The player tab shown: `tab` while within 0..players-1, else 0.
int player_tab_clamp(int tab, int players);
// Width of each of `n` buttons sharing `width` 4 points apart, capped at `cap`
// (0: no cap).
float shared_button_width(float width, int n, float cap);
