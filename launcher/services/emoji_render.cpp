// Emoji clusters into colour bitmaps: flags from the flag sheet when it has
// them, everything else from the colour emoji font through FreeType. The
// font's ligatures join the cluster's glyphs; what remains is laid out side by
// side at the font's own size on a premultiplied canvas and box-filtered to a
// line of about `pixel_size` pixels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "launcher/services/emoji.h"
#include "launcher/services/emoji_gsub.h"
#include "launcher/services/emoji_utf8.h"

using vivova_emoji::GsubLigatures;
using vivova_emoji::ShapedGlyph;
using vivova_emoji::utf8_read;

namespace {
// Debian's fonts-noto-color-emoji.
constexpr const char* k_system_font = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr int k_max_side = 1024;
// Above any GSUB table a font holds.
constexpr FT_ULong k_max_gsub_bytes = 16u << 20;
// The canvas at the font's size; far above any cluster a line can show.
constexpr uint64_t k_max_canvas_pixels = uint64_t(1) << 24;
// A line of `pixel_size` pixels holds text of about pixel_size / 1.33 em.
constexpr float k_line_per_em = 1.33f;

struct Rasteriser {
    std::string font_path = k_system_font;
    int tried = 0;  // the font is opened once per process
    int ok = 0;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    GsubLigatures gsub;  // empty: the glyphs are drawn as they come
    int probed = 0;
    int available = 0;
};

Rasteriser s_ras;

void clear(VivovaEmojiBitmap* bitmap) { *bitmap = VivovaEmojiBitmap{}; }

// A font without a usable GSUB table still draws, glyph by glyph.
void read_ligatures() {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(s_ras.face, TTAG_GSUB, 0, nullptr, &length) != 0 || !length) return;
    if (length > k_max_gsub_bytes) return;
    try {
        std::vector<uint8_t> table(length);
        if (FT_Load_Sfnt_Table(s_ras.face, TTAG_GSUB, 0, table.data(), &length) != 0) return;
        vivova_emoji::gsub_ligatures_read(table.data(), table.size(), &s_ras.gsub);
    } catch (const std::bad_alloc&) {
        s_ras.gsub = GsubLigatures{};
    }
}

bool open_font() {
    if (s_ras.tried) return s_ras.ok != 0;
    s_ras.tried = 1;
    if (FT_Init_FreeType(&s_ras.library) != 0) {
        s_ras.library = nullptr;
        return false;
    }
    if (FT_New_Face(s_ras.library, s_ras.font_path.c_str(), 0, &s_ras.face) != 0) {
        s_ras.face = nullptr;
        return false;
    }
    if (!FT_IS_SCALABLE(s_ras.face) && s_ras.face->num_fixed_sizes <= 0) return false;
    read_ligatures();
    s_ras.ok = 1;
    return true;
}

void close_font() {
    if (s_ras.face) FT_Done_Face(s_ras.face);
    if (s_ras.library) FT_Done_FreeType(s_ras.library);
    s_ras.face = nullptr;
    s_ras.library = nullptr;
    s_ras.gsub = GsubLigatures{};
    s_ras.tried = s_ras.ok = 0;
}

// Code points that shape a cluster but draw nothing themselves: the joiner,
// variation selectors and tag characters. The font's ligatures may still
// take them in.
bool draws_nothing(uint32_t cp) {
    return cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0020 && cp <= 0xE007F);
}

// Sets the face's size for a line of `pixel_size` pixels; returns the factor
// from face pixels to output pixels. A colour font of fixed strikes draws at
// the smallest strike at least as large as the text (else the largest) and is
// scaled; an outline font draws at the size itself.
bool size_face(int pixel_size, float* scale) {
    FT_Face face = s_ras.face;
    const float em = float(pixel_size) / k_line_per_em;
    if (face->num_fixed_sizes > 0) {
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            const float size = float(face->available_sizes[i].y_ppem) / 64.0f;
            const float chosen = float(face->available_sizes[best].y_ppem) / 64.0f;
            const bool fits = size >= em, chosen_fits = chosen >= em;
            if ((fits && (!chosen_fits || size < chosen)) || (!fits && !chosen_fits && size > chosen)) best = i;
        }
        if (FT_Select_Size(face, best) != 0) return false;
        const float ppem = float(face->available_sizes[best].y_ppem) / 64.0f;
        if (ppem <= 0) return false;
        *scale = em / ppem;
        return true;
    }
    const FT_UInt px = FT_UInt(std::lround(em)) ? FT_UInt(std::lround(em)) : 1;
    if (FT_Set_Pixel_Sizes(face, 0, px) != 0) return false;
    *scale = 1.0f;
    return true;
}

bool load_glyph(FT_UInt index) {
    if (FT_Load_Glyph(s_ras.face, index, FT_LOAD_COLOR) != 0) return false;
    FT_GlyphSlot slot = s_ras.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    return true;
}

struct Canvas {
    int width, height;
    std::vector<uint8_t> bgra;  // premultiplied
};

// Source-over of the slot's bitmap at (left, top): colour glyphs as they are,
// coverage glyphs in white.
void draw_glyph(Canvas& canvas, int left, int top) {
    const FT_Bitmap& bm = s_ras.face->glyph->bitmap;
    const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int y = 0; y < int(bm.rows); ++y) {
        const int cy = top + y;
        if (cy < 0 || cy >= canvas.height) continue;
        const uint8_t* row = bm.buffer + size_t(y) * size_t(pitch);
        for (int x = 0; x < int(bm.width); ++x) {
            const int cx = left + x;
            if (cx < 0 || cx >= canvas.width) continue;
            uint8_t src[4];
            if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
                std::memcpy(src, row + size_t(x) * 4, 4);
            } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const uint8_t a = bm.num_grays > 1 ? uint8_t(row[x] * 255 / (bm.num_grays - 1)) : row[x];
                src[0] = src[1] = src[2] = src[3] = a;
            } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                const uint8_t a = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                src[0] = src[1] = src[2] = src[3] = a;
            } else {
                return;
            }
            uint8_t* dst = &canvas.bgra[(size_t(cy) * size_t(canvas.width) + size_t(cx)) * 4];
            const int keep = 255 - src[3];
            for (int c = 0; c < 4; ++c) dst[c] = uint8_t(src[c] + (dst[c] * keep + 127) / 255);
        }
    }
}

// Box filter of the premultiplied canvas into width x height pixels.
void resample(const Canvas& canvas, int width, int height, uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        int y0 = int(int64_t(y) * canvas.height / height);
        int y1 = int(int64_t(y + 1) * canvas.height / height);
        if (y1 <= y0) y1 = y0 + 1;
        for (int x = 0; x < width; ++x) {
            int x0 = int(int64_t(x) * canvas.width / width);
            int x1 = int(int64_t(x + 1) * canvas.width / width);
            if (x1 <= x0) x1 = x0 + 1;
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t* p = &canvas.bgra[(size_t(sy) * size_t(canvas.width) + size_t(sx)) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            uint8_t* o = out + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c) o[c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
}

// Premultiplied BGRA to straight RGBA, in place.
void to_straight_rgba(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        const unsigned a = p[3];
        if (a >= 1 && a <= 254)
            for (int c = 0; c < 3; ++c) {
                const unsigned v = p[c] * 255u / a;
                p[c] = uint8_t(v > 255 ? 255 : v);
            }
        const uint8_t blue = p[0];
        p[0] = p[2];
        p[2] = blue;
    }
}

bool probe_ok() {
    if (!s_ras.probed) {
        s_ras.probed = 1;
        VivovaEmojiBitmap bitmap{};
        s_ras.available = vivova_emoji_render_win32("\xF0\x9F\x98\x80", 4, 16, &bitmap);
        vivova_emoji_free(&bitmap);
    }
    return s_ras.available != 0;
}
}  // namespace

extern "C" void vivova_emoji_set_font_path_for_test(const char* path) {
    close_font();
    s_ras.font_path = path ? path : k_system_font;
    s_ras.probed = s_ras.available = 0;
}

extern "C" void vivova_emoji_free(VivovaEmojiBitmap* bitmap) {
    if (!bitmap) return;
    std::free(bitmap->pixels);
    clear(bitmap);
}

namespace {
int render_with_font(const char* text, size_t length, int pixel_size, VivovaEmojiBitmap* bitmap) {
    if (!open_font()) return 0;
    float scale = 1;
    if (!size_face(pixel_size, &scale)) return 0;
    FT_Face face = s_ras.face;

    std::vector<ShapedGlyph> shaped;
    for (size_t at = 0; at < length;) {
        uint32_t cp;
        at += utf8_read(text, length, at, &cp);
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index) shaped.push_back(ShapedGlyph{index, !draws_nothing(cp)});
    }
    vivova_emoji::gsub_ligatures_apply(s_ras.gsub, &shaped);
    std::vector<FT_UInt> glyphs;
    for (const ShapedGlyph& g : shaped)
        if (g.visible) glyphs.push_back(g.glyph);
    if (glyphs.empty()) return 0;
    // Measure first: the bitmap's size is known before any canvas exists.
    double advance = 0;
    for (FT_UInt g : glyphs) {
        if (FT_Load_Glyph(face, g, FT_LOAD_COLOR) != 0) return 0;
        advance += double(face->glyph->advance.x) / 64.0;
    }
    const double ascender = double(face->size->metrics.ascender) / 64.0;
    const double descender = double(face->size->metrics.descender) / 64.0;
    const int canvas_w = int(std::ceil(advance));
    const int canvas_h = int(std::ceil(ascender - descender));
    if (canvas_w <= 0 || canvas_h <= 0) return 0;
    const int width = int(std::ceil(double(canvas_w) * scale));
    const int height = int(std::ceil(double(canvas_h) * scale));
    if (width < 1 || width > k_max_side || height < 1 || height > k_max_side) return 0;
    if (uint64_t(canvas_w) * uint64_t(canvas_h) > k_max_canvas_pixels) return 0;

    Canvas canvas{canvas_w, canvas_h, std::vector<uint8_t>(size_t(canvas_w) * size_t(canvas_h) * 4, 0)};
    const int baseline = int(std::lround(ascender));
    double pen = 0;
    for (FT_UInt g : glyphs) {
        if (!load_glyph(g)) return 0;
        const FT_GlyphSlot slot = face->glyph;
        draw_glyph(canvas, int(std::lround(pen)) + slot->bitmap_left, baseline - slot->bitmap_top);
        pen += double(slot->advance.x) / 64.0;
    }
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size_t(width) * size_t(height) * 4));
    if (!pixels) return 0;
    resample(canvas, width, height, pixels);
    to_straight_rgba(pixels, size_t(width) * size_t(height));
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels = pixels;
    return 1;
}
}  // namespace

extern "C" int vivova_emoji_render_win32(const char* text, size_t length, int pixel_size, VivovaEmojiBitmap* bitmap) {
    if (pixel_size <= 0 || !text || !length || !bitmap) return 0;
    clear(bitmap);
    try {
        return render_with_font(text, length, pixel_size, bitmap);
    } catch (const std::bad_alloc&) {
        return 0;  // short of memory: nothing is left allocated
    }
}

extern "C" int vivova_emoji_render_freetype(const char*, size_t, int, VivovaEmojiBitmap*) { return 0; }
extern "C" const char* vivova_emoji_freetype_name(void) { return "none"; }

extern "C" const char* vivova_emoji_backend_name(void) { return probe_ok() ? "freetype" : "none"; }
extern "C" int vivova_emoji_backend_available(void) { return probe_ok() ? 1 : 0; }

extern "C" int vivova_emoji_render(const char* text, size_t length, int pixel_size, VivovaEmojiBitmap* bitmap) {
    if (!bitmap || pixel_size <= 0 || !text || !length) return 0;
    clear(bitmap);
    char first, second;
    if (vivova_emoji_flags_code(text, length, &first, &second) && vivova_emoji_flags_has(first, second))
        return vivova_emoji_flags_render(first, second, pixel_size, bitmap);
    if (!probe_ok()) return 0;
    return vivova_emoji_render_win32(text, length, pixel_size, bitmap);
}
