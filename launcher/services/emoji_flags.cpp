// The country-flag sheet: 26 x 26 cells of one PNG, one per letter pair, drawn
// at text size by a box filter whose colour is weighted by alpha (a half-clear
// edge keeps its colour instead of darkening).
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "launcher/services/emoji.h"
#include "mods/packages/mod_values.h"
#include "runtime/host/text_util.h"
#include "runtime/host/texture_image.h"

namespace {
constexpr int k_letters = 26;
// The width is tested against this before the float becomes an int, so 32768 and above is refused
// there, while a height of exactly 32768 passes.
constexpr int k_max_bitmap_side = 1 << 15;
constexpr uint8_t k_png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// All zeros means no sheet. The sizes and the presence table describe g_sheet and hold only while
// it is set, so they are replaced and cleared together with it.
struct FlagSheet {
    uint8_t* g_sheet;  // g_sheet_w x height RGBA, from stb_image
    int32_t g_sheet_w;
    int32_t g_cell_w, g_cell_h;
    // Filled once at load and indexed by first * 26 + second: D and E give 3 * 26 + 4 = 82.
    uint8_t g_present[k_letters * k_letters];
};

FlagSheet s_sheet{};

// 'A'..'Z' (either case) as 0..25, else -1.
int letter_index(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

// Checks no bounds: letters must be 0..25 and x, y inside the cell. In a sheet 832 wide with 32 x
// 24 cells, the top left of cell (1, 2) is pixel 24 * 832 + 64 = 20032, byte 80128.
const uint8_t* cell_pixel(int first, int second, int x, int y) {
    const size_t row = size_t(first) * size_t(s_sheet.g_cell_h) + size_t(y);
    const size_t column = size_t(second) * size_t(s_sheet.g_cell_w) + size_t(x);
    return s_sheet.g_sheet + (row * size_t(s_sheet.g_sheet_w) + column) * 4;
}

// A cell whose alpha is zero throughout counts as a missing flag, which lets vivova_emoji_render
// fall back to the font.
bool cell_has_ink(int first, int second) {
    for (int y = 0; y < s_sheet.g_cell_h; ++y)
        for (int x = 0; x < s_sheet.g_cell_w; ++x)
            if (cell_pixel(first, second, x, y)[3]) return true;
    return false;
}

uint8_t to_byte(float v) {
    const int i = int(v + 0.5f);
    return uint8_t(i < 0 ? 0 : i > 255 ? 255 : i);
}

void clear(VivovaEmojiBitmap* bitmap) { *bitmap = VivovaEmojiBitmap{}; }
}  // namespace

extern "C" void vivova_emoji_flags_reset_for_test(void) {
    if (s_sheet.g_sheet) texture_stb::free(s_sheet.g_sheet);
    s_sheet = FlagSheet{};
}

namespace {
// The whole file; false when it cannot be read or memory is short.
bool read_sheet_file(const char* path, std::vector<uint8_t>* file) {
    // Growing the vector can throw, and that must not escape through the extern "C" caller.
    try {
        return Kelvane::read_file(path, *file, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
}  // namespace

extern "C" int vivova_emoji_flags_load(const char* path) {
    if (!path || !*path) return 0;
    std::vector<uint8_t> file;
    if (!read_sheet_file(path, &file)) return 0;
    // The size test comes first so that memcmp stays inside a short file.
    if (file.size() < sizeof k_png_signature || std::memcmp(file.data(), k_png_signature, 8) != 0) return 0;
    // The header is read first, so a sheet of the wrong size is refused before
    // any pixels are decoded.
    int w = 0, h = 0;
    if (!texture_stb::info(file.data(), file.size(), &w, &h)) return 0;
    // Cells must be whole pixels and at least one pixel each way: 832 x 624 gives 32 x 24.
    if (w < k_letters || h < k_letters || w % k_letters || h % k_letters) return 0;
    int dw = 0, dh = 0;
    uint8_t* pixels = texture_stb::load_rgba(file.data(), file.size(), &dw, &dh);
    if (!pixels) return 0;
    // The cell sizes below come from the header, so decoded pixels of another size would be
    // indexed wrongly.
    if (dw != w || dh != h) {
        texture_stb::free(pixels);
        return 0;
    }
    // The old sheet goes only once every check has passed. This must precede the assignments,
    // because it zeroes the whole struct.
    vivova_emoji_flags_reset_for_test();
    s_sheet.g_sheet = pixels;
    s_sheet.g_sheet_w = w;
    s_sheet.g_cell_w = w / k_letters;
    s_sheet.g_cell_h = h / k_letters;
    // Needs the pointer and sizes set above, since cell_has_ink reads through s_sheet.
    for (int first = 0; first < k_letters; ++first)
        for (int second = 0; second < k_letters; ++second)
            s_sheet.g_present[first * k_letters + second] = cell_has_ink(first, second) ? 1 : 0;
    return 1;
}

extern "C" int vivova_emoji_flags_available(void) { return s_sheet.g_sheet ? 1 : 0; }

extern "C" int vivova_emoji_flags_code(const char* text, size_t length, char* first, char* second) {
    if (!text || length != 8) return 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    // U+1F1E6..U+1F1FF encode as F0 9F 87 A6..BF, so the last byte alone carries the letter: A9 is
    // 3 past A6, hence 'D'.
    for (int i = 0; i < 8; i += 4)
        if (s[i] != 0xF0 || s[i + 1] != 0x9F || s[i + 2] != 0x87 || s[i + 3] < 0xA6 || s[i + 3] > 0xBF) return 0;
    if (first) *first = char('A' + (s[3] - 0xA6));
    if (second) *second = char('A' + (s[7] - 0xA6));
    return 1;
}

extern "C" int vivova_emoji_flags_has(char first, char second) {
    const int a = letter_index(first), b = letter_index(second);
    if (!s_sheet.g_sheet || a < 0 || b < 0) return 0;
    return s_sheet.g_present[a * k_letters + b];
}

extern "C" int vivova_emoji_flags_render(char first, char second, int pixel_size, VivovaEmojiBitmap* bitmap) {
    if (!bitmap) return 0;
    clear(bitmap);
    // A present flag also implies a nonzero cell height, which the division below relies on.
    if (pixel_size <= 0 || !vivova_emoji_flags_has(first, second)) return 0;
    const int a = letter_index(first), b = letter_index(second);
    const int cell_w = s_sheet.g_cell_w, cell_h = s_sheet.g_cell_h;
    // Keeps the cell's proportions, rounded to nearest: a 32 x 24 cell at 16 high gives 21.83, so
    // 21 wide.
    const float width = float(pixel_size) * float(cell_w) / float(cell_h) + 0.5f;
    // A size no bitmap could hold is a shortage of memory, not a conversion
    // out of range.
    if (width >= float(k_max_bitmap_side) || pixel_size > k_max_bitmap_side) return 0;
    const int out_w = int(width);
    const int out_h = pixel_size;
    if (out_w <= 0) return 0;
    // From malloc because vivova_emoji_free releases it with std::free.
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(out_w) * size_t(out_h) * 4));
    if (!out) return 0;
    const float sx = float(cell_w) / float(out_w);
    const float sy = float(cell_h) / float(out_h);
    // Source span [begin, end) of output step i: never empty, never past the cell.
    auto span = [](int i, float scale, int limit, int* begin, int* end) {
        *begin = int(float(i) * scale);
        if (*begin > limit - 1) *begin = limit - 1;
        int e = int(float(i + 1) * scale);
        // When enlarging, both ends can truncate to the same pixel, so one is kept. When shrinking
        // 24 to 16 (scale 1.5), the first steps cover [0,1), [1,3) and [3,4).
        if (e < *begin + 1) e = *begin + 1;
        *end = e < limit ? e : limit;
    };
    for (int y = 0; y < out_h; ++y) {
        int y0, y1;
        span(y, sy, cell_h, &y0, &y1);
        for (int x = 0; x < out_w; ++x) {
            int x0, x1;
            span(x, sx, cell_w, &x0, &x1);
            float weight = 0, red = 0, green = 0, blue = 0;
            int count = 0;
            for (int sy_ = y0; sy_ < y1; ++sy_)
                for (int sx_ = x0; sx_ < x1; ++sx_) {
                    const uint8_t* p = cell_pixel(a, b, sx_, sy_);
                    const float w = float(p[3]) / 255.0f;
                    weight += w;
                    red += w * float(p[0]);
                    green += w * float(p[1]);
                    blue += w * float(p[2]);
                    ++count;
                }
            uint8_t* o = out + (size_t(y) * size_t(out_w) + size_t(x)) * 4;
            // Only clear source pixels: there is no colour to divide out.
            if (weight <= 0) {
                std::memset(o, 0, 4);
                continue;
            }
            o[0] = to_byte(red / weight);
            o[1] = to_byte(green / weight);
            o[2] = to_byte(blue / weight);
            // Colour is divided by the summed alpha, but alpha by the pixel count. One opaque red
            // and one clear pixel give red 255 at alpha 128.
            o[3] = to_byte(255.0f * weight / float(count));
        }
    }
    // Filled in only now that nothing can fail; the caller owns the pixels from here.
    bitmap->width = out_w;
    bitmap->height = out_h;
    bitmap->pixels = out;
    return 1;
}
