/*
 * Turns widths, heights and counts into layout numbers, without drawing anything or keeping state
 * between calls. The cover takes what the window leaves once game_cover_reserve has added up the
 * blocks around it, and the tile, pak and hotkey functions turn a width into a per-row count of at
 * least one.
 */
#include "launcher/views/dashboard/panel_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "launcher/model/launcher_model.h"

float game_cover_reserve(const GameCoverRoom& r) {
    float h = r.disc_mode ? 372.0f : 198.0f;
    if (r.several_discs) h += 62.0f;
    if (r.sram_offered) h += 96.0f;
    if (r.password_store) h += 96.0f;
    if (r.bios_missing) h += 110.0f;
    if (r.msu1_offer) h += 198.0f;
    if (r.picker_notice) h += 84.0f;
    h += r.error_height;
    if (!r.disc_mode) h += r.detail_height;
    return h;
}

float game_cover_height(float visible_h, float margin_y, float reserve) {
    // With a margin of 20 and a reserve of 372, a window 800 high leaves 388, cut to 368; one 500
    // high leaves 88, which is under 96 and gives 0.
    const float h = std::min(visible_h - 2.0f * margin_y - reserve, 368.0f);
    return h < 96.0f ? 0.0f : h;
}

std::vector<bool> gallery_budget_keep(const std::vector<uint64_t>& pixels) {
    std::vector<bool> keep(pixels.size(), false);
    uint64_t sum = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The sum stays at or below the budget, so this subtraction can't wrap; adding a huge
        // pixel count to the sum first could.
        if (pixels[i] > kGalleryPixelBudget - sum) continue;
        sum += pixels[i];
        keep[i] = true;
    }
    return keep;
}

uint32_t visible_hotkeys(const LauncherModel* m) {
    uint32_t mask = (m && m->profile) ? m->profile->hotkey_mask : 0x7FFu;
    if (m && m->solar_offered) mask |= (1u << 11) | (1u << 12) | (1u << 13);
    if (m && m->launcher_hotkey_offered) mask |= 1u << 16;
    return mask & 0x3FFFFu;
}

int hotkey_columns(float width) {
    const float n = std::floor(width / 280.0f);
    return n < 1.0f ? 1 : (n > 3.0f ? 3 : int(n));
}

int memcard_card_count(int profile_count) { return profile_count == 1 || profile_count == 2 ? profile_count : 2; }

TileLayout save_tile_layout(float width, float gap, int tiles) {
    TileLayout t;
    t.tile_w = width < 300.0f ? width : 300.0f;
    // A row of n tiles has n - 1 gaps, so one gap is added to the width: 940 with gap 12 gives 952
    // / 312, so 3 tiles.
    const float fit = std::floor((width + gap) / (gap + t.tile_w));
    // Zero width with zero gap divides 0 by 0, and converting NaN to int is undefined, so such a
    // fit counts as 0 and the next line raises it to 1.
    const int q = std::isfinite(fit) && fit > 0.0f ? int(fit) : 0;
    t.per_row = std::max(1, tiles < q ? tiles : q);
    return t;
}

PakLayout pak_card_layout(float width, float gap, int cards) {
    PakLayout p;
    const int n = int(std::floor((width + gap) / (300.0f + gap)));
    p.per_row = std::max(1, cards < n ? cards : n);
    p.card_w = (width - float(p.per_row - 1) * gap) / float(p.per_row);
    if (p.card_w < 1.0f) p.card_w = width;
    return p;
}

int memcard_blocks_count(uint16_t mask) { return std::popcount(unsigned(mask & 0x7FFFu)); }

int player_tab_clamp(int tab, int players) { return tab >= 0 && tab < players ? tab : 0; }

float shared_button_width(float width, int n, float cap) {
    if (n < 1) n = 1;
    const float w = (width - 4.0f * float(n - 1)) / float(n);
    return cap > 0.0f && w > cap ? cap : w;
}
