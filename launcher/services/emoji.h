// Emoji in player names and chat: the cluster scanner, the renderer of one
// cluster into a small colour bitmap (country flags from the launcher's flag
// sheet, everything else from the colour emoji font), and the flag sheet.
// UI thread only; the rasteriser and the sheet are process-wide.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
// Rows top to bottom without gaps, bytes red, green, blue, alpha (straight).
struct VivovaEmojiBitmap {
    int32_t width;
    int32_t height;
    uint8_t* pixels;  // width x height x 4, freed by vivova_emoji_free
};

// The first cluster starting at or after byte `from`: 1 with its offset and
// byte length, or 0 when there is none. Malformed UTF-8 is read one byte at a
// time and never past `length`.
int vivova_emoji_scan(const char* text, size_t length, size_t from, size_t* start, size_t* cluster_length);
// Renders one cluster for a line of about `pixel_size` pixels. 0 with the
// bitmap untouched for bad arguments; otherwise the bitmap is cleared first and
// 1 means it was filled.
int vivova_emoji_render(const char* text, size_t length, int pixel_size, VivovaEmojiBitmap* bitmap);
void vivova_emoji_free(VivovaEmojiBitmap* bitmap);
// "freetype" when the colour emoji font renders, else "none".
const char* vivova_emoji_backend_name(void);
int vivova_emoji_backend_available(void);
// The system-font rasteriser itself: FreeType over the colour emoji font. The
// font file is opened once per process; a failure is final.
int vivova_emoji_render_win32(const char* text, size_t length, int pixel_size, VivovaEmojiBitmap* bitmap);
// A second rasteriser that this system does not provide: always 0 and "none".
int vivova_emoji_render_freetype(const char* text, size_t length, int pixel_size, VivovaEmojiBitmap* bitmap);
const char* vivova_emoji_freetype_name(void);

// The flag sheet: a PNG of 26 x 26 cells, row = first letter, column = second.
// 1 when loaded; a failed load keeps the sheet loaded before.
int vivova_emoji_flags_load(const char* path);
int vivova_emoji_flags_available(void);
// 1 when the text is exactly two regional indicators; their letters 'A'..'Z'
// go to first and second when given.
int vivova_emoji_flags_code(const char* text, size_t length, char* first, char* second);
// 1 when the sheet holds the flag (letters in either case).
int vivova_emoji_flags_has(char first, char second);
// The flag at `pixel_size` pixels high into a new bitmap; 1, or 0 with the
// bitmap cleared.
int vivova_emoji_flags_render(char first, char second, int pixel_size, VivovaEmojiBitmap* bitmap);

// Tests: the font file the rasteriser opens (null: the system's), which also
// forgets the probe and the opened font; and the flag sheet unloaded.
void vivova_emoji_set_font_path_for_test(const char* path);
void vivova_emoji_flags_reset_for_test(void);
}
