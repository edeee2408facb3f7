// The software menu renderer: integer pixel work on a caller's ARGB image,
// for hosts without a GPU user interface. Every size is a multiple of a unit
// taken from the image height, so the layout keeps its proportions.
#include <cstdint>
#include <cstring>

#include "ui/launcher_theme.h"
#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_font.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

constexpr float k_default_dim = 0.5882353f;
constexpr int k_toast_lines = 8;

struct Canvas {
    uint32_t* pixels;
    int width, height, pitch;
    uint32_t* row(int y) const {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(y) * pitch);
    }
};

uint32_t theme_pixel(const LauncherTheme& t, int index) {
    const float* c = t.colours[index];
    auto ch = [](float v) { return uint32_t(v * 255.0f) & 0xFFu; };
    return 0xFF000000u | ch(c[0]) << 16 | ch(c[1]) << 8 | ch(c[2]);
}

void rect(const Canvas& cv, int x, int y, int w, int h, uint32_t colour, int alpha) {
    int64_t x1 = int64_t(x) + w, y1 = int64_t(y) + h;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x1 > cv.width) x1 = cv.width;
    if (y1 > cv.height) y1 = cv.height;
    if (x >= x1 || y >= y1) return;
    const uint32_t opaque = colour | 0xFF000000u;
    for (int yy = y; yy < y1; ++yy) {
        uint32_t* p = cv.row(yy);
        if (alpha >= 255) {
            for (int xx = x; xx < x1; ++xx) p[xx] = opaque;
            continue;
        }
        const uint32_t a = uint32_t(alpha < 0 ? 0 : alpha);
        for (int xx = x; xx < x1; ++xx) {
            const uint32_t old = p[xx];
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t c = (colour >> shift) & 0xFF, o = (old >> shift) & 0xFF;
                out |= ((a * c + (255 - a) * o) / 255) << shift;
            }
            p[xx] = out;
        }
    }
}

void outline(const Canvas& cv, int x, int y, int w, int h, int t, uint32_t colour) {
    rect(cv, x, y, w, t, colour, 255);
    rect(cv, x, y + h - t, w, t, colour, 255);
    rect(cv, x, y, t, h, colour, 255);
    rect(cv, x + w - t, y, t, h, colour, 255);
}

int text_width(const char* text, int s) {
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 128) ++n;
    return n * 6 * s;
}

void draw_text(const Canvas& cv, int x, int y, int s, uint32_t colour, const char* text, int limit) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p >= 128) continue;
        if (x + 5 * s > limit) return;
        const uint64_t glyph = Kelvane::vivova_ui_glyph(*p);
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (glyph >> (5 * r) & (16u >> c)) rect(cv, x + c * s, y + r * s, s, s, colour, 255);
        x += 6 * s;
    }
}

void darken(const Canvas& cv, float dim) {
    int a = int(dim * 130.0f / k_default_dim);
    if (a > 255) a = 255;
    if (a < 0) a = 0;
    const uint32_t keep = uint32_t(255 - a);
    for (int y = 0; y < cv.height; ++y) {
        uint32_t* p = cv.row(y);
        for (int x = 0; x < cv.width; ++x) {
            if (a == 255) {
                p[x] = 0xFF000000u;
                continue;
            }
            const uint32_t v = p[x];
            p[x] = 0xFF000000u | ((v >> 16 & 0xFF) * keep / 255) << 16 | ((v >> 8 & 0xFF) * keep / 255) << 8 |
                   (v & 0xFF) * keep / 255;
        }
    }
}

void render_toast_argb(const VivovaRuntimeUi* ui, const Canvas& cv, int s, const LauncherTheme& t) {
    char lines[k_toast_lines][VIVOVA_UI_TOAST_BODY];
    int count = 0;
    bool first_is_title = false;
    if (ui->toast_title[0]) {
        std::memcpy(lines[count++], ui->toast_title, sizeof ui->toast_title);
        first_is_title = true;
    }
    const char* at = ui->toast_body;
    while (*at && count < k_toast_lines) {
        const char* end = std::strchr(at, '\n');
        const size_t len = end ? size_t(end - at) : std::strlen(at);
        std::memcpy(lines[count], at, len);
        lines[count++][len] = '\0';
        if (!end) break;
        at = end + 1;
    }
    if (!count) return;
    int longest = 0;
    for (int i = 0; i < count; ++i) {
        const int w = text_width(lines[i], s);
        if (w > longest) longest = w;
    }
    int bw = longest + 8 * s;
    if (bw > cv.width - 2 * s) bw = cv.width - 2 * s;
    const int bh = 6 * s + 9 * s * count;
    const int left = (cv.width - bw) / 2, top = 4 * s;
    rect(cv, left, top, bw, bh, theme_pixel(t, LAUNCHER_COLOUR_PANEL), int(ui->opacity * 230.0f));
    outline(cv, left, top, bw, bh, s / 2 > 1 ? s / 2 : 1, theme_pixel(t, LAUNCHER_COLOUR_HIGHLIGHT));
    const int limit = left + bw - 4 * s;
    for (int k = 0; k < count; ++k) {
        const int y = k == 0 ? 8 * s : 17 * s + 9 * s * (k - 1);
        const int role = k == 0 && first_is_title ? LAUNCHER_COLOUR_HIGHLIGHT : LAUNCHER_COLOUR_TEXT;
        draw_text(cv, left + 4 * s, y, s, theme_pixel(t, role), lines[k], limit);
    }
}

void render_rows(VivovaRuntimeUi* ui, const Canvas& cv, int s, int x0, int pw, int first_top,
                 const LauncherTheme& t) {
    const int right = x0 + pw - 8 * s;
    const uint64_t count = vivova_runtime_ui_view_row_count(ui);
    const uint64_t selected = vivova_runtime_ui_view_selected_row(ui);
    int shown = (cv.height - 34 * s - first_top) / (15 * s);
    if (shown < 1) shown = 1;
    const uint64_t first = selected < uint64_t(shown) ? 0 : selected - uint64_t(shown) + 1;
    const uint32_t highlight = theme_pixel(t, LAUNCHER_COLOUR_HIGHLIGHT), text = theme_pixel(t, LAUNCHER_COLOUR_TEXT),
                   muted = theme_pixel(t, LAUNCHER_COLOUR_MUTED);
    for (uint64_t i = first; i < count && i < first + uint64_t(shown); ++i) {
        const int top = first_top + int(i - first) * 15 * s;
        const bool sel = i == selected;
        if (sel) rect(cv, x0 + 4 * s, top - 3 * s, pw - 8 * s, 15 * s, theme_pixel(t, LAUNCHER_COLOUR_RAISED), 255);
        VivovaRuntimeUiRow row;
        if (!vivova_runtime_ui_view_row(ui, i, &row)) continue;
        if (!row.item) {
            draw_text(cv, x0 + 8 * s, top, s, sel ? text : muted, row.label, right - 12 * s);
            draw_text(cv, right - 5 * s, top, s, sel ? highlight : muted, ">", right);
            continue;
        }
        const bool lit = sel && row.enabled;
        char value[96];
        Kelvane::vivova_ui_item_value(ui, row.item, value, sizeof value);
        const int vx = right - text_width(value, s);
        draw_text(cv, vx, top, s, lit ? highlight : muted, value, right);
        draw_text(cv, x0 + 8 * s, top, s, lit ? text : muted, row.label, vx - 8 * s);
    }
}

const char* hint_for(VivovaRuntimeUi* ui) {
    static const char* const k_default_hint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
    if (!ui->in_page) return k_default_hint;
    char name[8];
    const uint64_t rows = vivova_runtime_ui_page_entry_count(ui);
    if (ui->selected_row >= rows) return k_default_hint;
    const VivovaRuntimeUiItem* item = vivova_runtime_ui_page_entry(ui, ui->selected_row, name, sizeof name);
    if (!item) return "ENTER OPEN  ESC BACK";
    return item->help && item->help[0] ? item->help : k_default_hint;
}

}  // namespace

extern "C" void vivova_runtime_ui_render_argb8888(VivovaRuntimeUi* ui, uint32_t* pixels, int width, int height,
                                                  int pitch) {
    if (!ui || !pixels || width <= 0 || height <= 0 || int64_t(pitch) < int64_t(width) * 4) return;
    const Canvas cv{pixels, width, height, pitch};
    int s = height / 224;
    if (s < 1) s = 1;
    const LauncherTheme t = launcher_theme_by_name(ui->desc.platform);
    if (!ui->open) {
        if (vivova_runtime_ui_toast_visible(ui)) render_toast_argb(ui, cv, s, t);
        return;
    }
    darken(cv, ui->dim);

    int pw = 244 * s;
    if (pw > width - 12 * s) pw = width - 12 * s;
    const int ph = height - 12 * s, x0 = (width - pw) / 2;
    rect(cv, x0, 6 * s, pw, ph, theme_pixel(t, LAUNCHER_COLOUR_PANEL), int(ui->opacity * 238.0f));
    outline(cv, x0, 6 * s, pw, ph, s, theme_pixel(t, LAUNCHER_COLOUR_HIGHLIGHT));

    const int right = x0 + pw - 8 * s;
    const char* title = ui->desc.title ? ui->desc.title : "Settings";
    draw_text(cv, x0 + 8 * s, 14 * s, s, theme_pixel(t, LAUNCHER_COLOUR_HIGHLIGHT), title, right);
    char crumb[256];
    const char* sub = ui->desc.subtitle ? ui->desc.subtitle : "";
    if (ui->folder_path[0]) {
        Kelvane::vivova_ui_breadcrumb(ui, crumb, sizeof crumb, 1);
        sub = crumb;
    }
    const bool wrapped = int64_t(std::strlen(title) + std::strlen(sub)) * 6 * s + 4 * s > pw - 16 * s;
    const int off = wrapped ? 10 * s : 0;
    if (sub[0]) {
        int sx = right - text_width(sub, s);
        if (sx < x0 + 8 * s) sx = x0 + 8 * s;
        draw_text(cv, sx, 14 * s + off, s, theme_pixel(t, LAUNCHER_COLOUR_MUTED), sub, right);
    }
    const uint32_t border = theme_pixel(t, LAUNCHER_COLOUR_BORDER);
    rect(cv, x0 + 8 * s, 30 * s + off, pw - 16 * s, s, border, 255);

    render_rows(ui, cv, s, x0, pw, 38 * s + off, t);

    rect(cv, x0 + 8 * s, height - 38 * s, pw - 16 * s, s, border, 255);
    draw_text(cv, x0 + 8 * s, height - 31 * s, s, theme_pixel(t, LAUNCHER_COLOUR_MUTED), hint_for(ui), right);
    if (ui->status_ticks) {
        draw_text(cv, right - text_width(ui->status_text, s), height - 18 * s, s,
                  theme_pixel(t, LAUNCHER_COLOUR_HIGHLIGHT), ui->status_text, right);
        --ui->status_ticks;
    }
    if (vivova_runtime_ui_toast_visible(ui)) render_toast_argb(ui, cv, s, t);
}
