// Pure drawing of the on-screen display's images: the text panel and the
// volume bar, as 0xAARRGGBB words.
#pragma once
#include <cstdint>

namespace Kelvane {

constexpr uint32_t k_osd_background = 0xFF202020u;
constexpr uint32_t k_osd_text = 0xFFFFFFFFu;
constexpr uint32_t k_osd_bar_border = 0xFFE0E0E0u;
constexpr uint32_t k_osd_bar_fill = 0xFFFFFFFFu;

constexpr int k_osd_line_chars = 63;    // a toast, status or diagnostic line
constexpr int k_osd_text_max = 194;     // three lines and two breaks
constexpr int k_osd_panel_lines = 3;
constexpr int k_osd_panel_columns = 64;
constexpr int k_osd_panel_max_w = k_osd_panel_columns * 16 + 8;  // 1032
constexpr int k_osd_panel_max_h = k_osd_panel_lines * 16 + 8;    // 56
constexpr int k_osd_bar_w = 32;
constexpr int k_osd_bar_h = 240;

// Joins the primary line and the two diagnostic lines with line breaks where
// both sides have text; at most k_osd_text_max characters plus terminator.
void osd_join_text(const char* primary, const char* diag1, const char* diag2, char out[k_osd_text_max + 1]);

// Draws the text into `pixels` (room for the largest panel); sets its size.
void osd_compose_panel(const char* text, uint32_t* pixels, int* width, int* height);

// Draws the 32 x 240 bar filled to `percent` (0..100).
void osd_compose_volume_bar(int percent, uint32_t* pixels);

}  // namespace Kelvane
