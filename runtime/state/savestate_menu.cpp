// Save-state menu image. The slot files are read only when the image is
// stale, never per frame; the image is handed out without copying.
#include "runtime/state/savestate_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/host/host_key_labels.h"
#include "runtime/host/font8x8.h"
#include "runtime/state/pad_glyphs.h"
#include "runtime/state/savestate.h"

namespace {

constexpr int k_w = SAVESTATE_MENU_W;
constexpr int k_h = SAVESTATE_MENU_H;
constexpr int k_button_y = 433;  // centre row of the button glyphs
constexpr uint32_t k_band = 0xFF171B25u;
constexpr uint32_t k_gold = 0xFFFFD24Du;
constexpr int k_thumb_pixels = SAVESTATE_THUMB_W * SAVESTATE_THUMB_H;

bool s_open = false;
// Stays within 0 to SAVESTATE_SLOTS - 1, because the setter clamps it before storing and the reset
// puts it to 0.
int s_selected = 0;
bool s_current = false;  // the image shows the present state
uint32_t s_panel[k_w * k_h];
bool s_have_thumb[SAVESTATE_SLOTS];
// A slot's pixels count only while its s_have_thumb flag is set; the reset clears the flags and
// leaves these as they are.
uint32_t s_thumbs[SAVESTATE_SLOTS][k_thumb_pixels];
uint32_t s_redraws = 0;

// Drops pixels that fall outside the panel, so text and boxes may run over an edge without writing
// past s_panel.
void put(int x, int y, uint32_t colour) {
    if (x >= 0 && x < k_w && y >= 0 && y < k_h) s_panel[y * k_w + x] = colour;
}

void fill(int x, int y, int w, int h, uint32_t colour) {
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) put(c, r, colour);
}

void draw_text(int x, int y, const char* text, uint32_t colour, int scale) {
    for (const char* p = text; *p; ++p, x += 8 * scale) {
        int c = (unsigned char)*p;
        // Lower case is folded to capitals, as codes above 90 are not drawn: 'a' (97) becomes 'A'
        // (65), while '_' (95) ends up as '?'.
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c < 32 || c > 90) c = '?';
        const uint8_t* glyph = k_font8x8_basic[c - k_font8x8_first];
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                // Bit 0 is the leftmost pixel of a glyph row. Clear bits are skipped, so the
                // background shows through.
                if (!((glyph[r] >> b) & 1)) continue;
                const int px = x + b * scale, py = y + r * scale;
                // Any scale other than 1 paints 2x2 blocks, so only 1 and 2 give solid letters.
                if (scale == 1) {
                    put(px, py, colour);
                } else {
                    put(px, py, colour);
                    put(px + 1, py, colour);
                    put(px, py + 1, colour);
                    put(px + 1, py + 1, colour);
                }
            }
    }
}

void stroke_rect(int x, int y, int w, int h, uint32_t colour) {
    for (int c = x; c < x + w; ++c) {
        put(c, y, colour);
        put(c, y + h - 1, colour);
    }
    for (int r = y; r < y + h; ++r) {
        put(x, r, colour);
        put(x + w - 1, r, colour);
    }
}

void draw_psx_button(int x, char glyph) { draw_pad_glyph({s_panel, k_w, k_h}, x, k_button_y, glyph, k_band); }

void draw_row(int r, int first) {
    const int s = first + r;
    // The three rows start at 58, 172 and 286; the last ends at 394, above the footer band at 410.
    const int top = 58 + 114 * r;
    const bool selected = s == s_selected;
    fill(28, top, 584, 108, selected ? 0xFF2B2830u : 0xFF191D27u);
    stroke_rect(28, top, 584, 108, selected ? k_gold : 0xFF303746u);
    char text[48];
    // Slots are numbered as their files and the debug server number them.
    std::snprintf(text, sizeof text, "SLOT %02d", s);
    draw_text(46, top + 18, text, selected ? k_gold : 0xFFE2E5EBu, 1);
    if (s_have_thumb[s]) {
        for (int y = 0; y < 102; ++y)
            for (int x = 0; x < 136; ++x)
                put(146 + x, top + 3 + y,
                    s_thumbs[s][(y * SAVESTATE_THUMB_H / 102) * SAVESTATE_THUMB_W + x * SAVESTATE_THUMB_W / 136] |
                        0xFF000000u);
    } else {
        fill(146, top + 3, 136, 102, 0xFF242A35u);
        stroke_rect(146, top + 3, 136, 102, 0xFF3A4352u);
        // A state whose picture is missing, or is another state's, shows none.
        if (savestate_slot_exists(s))
            draw_text(174, top + 46, "NO PICTURE", 0xFF707887u, 1);
        else
            draw_text(197, top + 46, "NEW", 0xFF707887u, 1);
    }
    time_t when = 0;
    // Remains as the label if the slot has no modification time or the time can't be converted.
    std::strcpy(text, "NEW SLOT");
    if (savestate_slot_mtime(s, &when)) {
        struct tm local {};
        if (localtime_r(&when, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    }
    draw_text(306, top + 42, text, selected ? 0xFFFFFFFFu : 0xFFB2B8C2u, 1);
    if (selected) draw_text(524, top + 82, "SELECT", k_gold, 1);
}

void redraw(void) {
    fill(0, 0, k_w, k_h, 0xFF0F1118u);
    fill(0, 0, k_w, 46, k_band);
    draw_text(24, 14, "SAVE STATES", k_gold, 2);
    char key[32], text[64];
    const char* label = host_keymap_label(HOST_KEY_SAVE_STATE_MENU, key, sizeof key);
    std::snprintf(text, sizeof text, "%s MENU", label && label[0] ? label : "F7");
    draw_text(432, 18, text, 0xFFB8BDC8u, 1);
    // Fills the flags and pictures draw_row reads, so it must come before the rows. All slots are
    // read, not just the three on show.
    for (int s = 0; s < SAVESTATE_SLOTS; ++s)
        s_have_thumb[s] = savestate_read_thumb(s, s_thumbs[s], SAVESTATE_THUMB_W, SAVESTATE_THUMB_H) == 1;
    // Keeps the selection in the middle row except at the ends: slot 5 shows 4 to 6, slot 0 shows
    // 0 to 2, slot 11 shows 9 to 11. The literal 10 fits twelve slots and must change along with
    // SAVESTATE_SLOTS.
    const int first = (s_selected < 1 ? 1 : s_selected > 10 ? 10 : s_selected) - 1;
    std::snprintf(text, sizeof text, "%02d-%02d OF %02d", first, first + 2, SAVESTATE_SLOTS);
    draw_text(24, 42, text, 0xFF7F8796u, 1);
    for (int r = 0; r < 3; ++r) draw_row(r, first);
    fill(0, 410, k_w, 70, k_band);
    const struct {
        int x;
        char glyph;
        const char* label;
    } buttons[] = {{32, 'd', "SLOT"}, {132, 'x', "LOAD"}, {230, 's', "SAVE"}, {328, 'o', "BACK"}};
    for (const auto& b : buttons) {
        draw_psx_button(b.x, b.glyph);
        draw_text(b.x + 24, 428, b.label, 0xFFE2E5EBu, 1);
    }
    draw_text(32, 454, "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK", 0xFFB8BDC8u, 1);
    s_current = true;
    ++s_redraws;
}

}  // namespace

extern "C" void psx_savestate_menu_set_state(int open, int slot) {
    const int clamped = slot < 0 ? 0 : slot >= SAVESTATE_SLOTS ? SAVESTATE_SLOTS - 1 : slot;
    // Compares the clamped slot, so repeating the same request, even an out-of-range one, doesn't
    // force a redraw. Opening the menu does mark the image stale, which rereads the slot files.
    if ((open != 0) != s_open || clamped != s_selected) {
        s_open = open != 0;
        s_selected = clamped;
        s_current = false;
    }
}

// Needed after a slot file changes while the menu stays open on the same slot, as nothing else
// here would notice. The redraw itself waits for the next image request.
extern "C" void psx_savestate_menu_note_slots_changed(void) { s_current = false; }

extern "C" int psx_savestate_menu_needs_present(void) { return s_open ? 1 : 0; }

// Any out pointer may be null. The pixels belong to this module and are overwritten by the next
// redraw, so a caller should not keep them as a snapshot. While closed, it gives a null image of
// size 0 and touches no files.
extern "C" int psx_savestate_menu_overlay_image(const uint32_t** out_pixels, int* out_width, int* out_height) {
    if (s_open && !s_current) redraw();
    if (out_pixels) *out_pixels = s_open ? s_panel : nullptr;
    if (out_width) *out_width = s_open ? k_w : 0;
    if (out_height) *out_height = s_open ? k_h : 0;
    return s_open ? 1 : 0;
}

extern "C" uint32_t psx_savestate_menu_redraws(void) { return s_redraws; }

extern "C" void psx_savestate_menu_power_on_reset(void) {
    s_open = false;
    s_selected = 0;
    s_current = false;
    std::memset(s_have_thumb, 0, sizeof s_have_thumb);
    s_redraws = 0;
}
