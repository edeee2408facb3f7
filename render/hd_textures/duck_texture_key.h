// Replacement names of DuckStation-layout texture packs and the hashes they
// carry. A name says what the game uploaded: one VRAM upload ("texupload") or
// a whole texture page ("texpage"), the colour mode, the XXH3-64 hashes of the
// source words and of the palette, the source size and the replaced area:
//
//   texupload-P4-0123456789ABCDEF-FEDCBA9876543210-64x32-0-0-256x32-P0-15.png
//   texpage-STC16-0123456789ABCDEF-256x256-0-0-256x256.webp
//
// Every reader and writer of names goes through these calls; none keeps state
// or throws.
#pragma once
#include <cstddef>
#include <cstdint>

enum DuckTextureKind : uint8_t { DUCK_TEXTURE_TEXUPLOAD = 0, DUCK_TEXTURE_TEXPAGE = 1 };
// Texels per VRAM word: 4, 2 and 1.
enum DuckTextureMode : uint8_t { DUCK_TEXTURE_P4 = 0, DUCK_TEXTURE_P8 = 1, DUCK_TEXTURE_C16 = 2 };

struct DuckTextureKey {
    uint64_t texture_hash;  // XXH3-64 of the source words
    uint64_t palette_hash;  // XXH3-64 of the palette words; 0 for C16
    uint16_t source_width;   // VRAM words, 1..1024
    uint16_t source_height;  // lines, 1..512
    uint16_t offset_x;       // replaced area inside the source, texels
    uint16_t offset_y;       // lines
    uint16_t width;          // texels
    uint16_t height;         // lines
    uint8_t kind;            // DuckTextureKind
    uint8_t mode;            // DuckTextureMode
    uint8_t semitransparent;
    uint8_t palette_min;
    uint8_t palette_max;
};
static_assert(sizeof(DuckTextureKey) == 40);

// One replacement part matched to a draw; the matcher fills up to 64 per draw.
struct DuckTextureMatch {
    DuckTextureKey key;  // semitransparent: the part's own flag
    uint64_t replacement_key;  // entry index + 1, never 0
    const char* path;          // owned by the pack
    int32_t origin_u, origin_v;  // replacement's top-left, in the draw's texels
    uint16_t extent_w, extent_h;
    int32_t clip_x, clip_y;  // region this part supplies, in the draw's texels
    uint16_t clip_w, clip_h;
};
static_assert(sizeof(DuckTextureMatch) == 80);

inline constexpr size_t k_duck_texture_name_max = 192;
inline constexpr size_t k_duck_texture_vram_words = 1024 * 512;

extern "C" {

// 1 with *out filled when `name` (an optional .png/.jpg/.jpeg/.webp extension
// in any case) is a valid replacement name; 0 with *out untouched otherwise.
int duck_texture_parse_name(const char* name, DuckTextureKey* out);
// The canonical name without extension; 1 when the key is valid and the name
// and its terminator fit into `size` bytes, else 0 (192 bytes always fit).
int duck_texture_format_name(const DuckTextureKey* key, char* buffer, size_t size);

// XXH3-64 (seed 0) of the words as little-endian bytes. 0 when count exceeds
// 524,288, or for null words with a count.
uint64_t duck_texture_hash_words_le(const uint16_t* words, size_t count);
// XXH3-64 of a w x h rectangle of VRAM (1024 words a line), row after row.
// x, y, w and h are taken as 16-bit values; 0 without a whole VRAM, for an
// empty rectangle, or one reaching past x 1024 or y 512.
uint64_t duck_texture_hash_rect(const uint16_t* vram, size_t vram_words, unsigned x, unsigned y, unsigned w,
                                unsigned h);
}

namespace duck_pack {
// The key rules a parsed or formatted name must meet.
bool valid_key(const DuckTextureKey& key);
// A file name or path whose extension, folded to lower case, is .png, .jpg,
// .jpeg or .webp.
bool image_extension(const char* path, size_t length);
// A whole-string unsigned number: radix 10 or 16, digits only, at most `max`.
bool number(const char* text, size_t length, unsigned radix, uint64_t max, uint64_t* out);
}  // namespace duck_pack
