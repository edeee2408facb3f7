// Replacement-name grammar and the XXH3-64 hashes of DuckStation-layout packs.
#include "render/hd_textures/duck_texture_key.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#define XXH_STATIC_LINKING_ONLY  // the streaming state lives on the stack
#include <xxhash.h>

namespace duck_pack {

namespace {

// Converts texture file names to DuckTextureKey values and back, and hashes 16-bit words with
// XXH3-64. Parsing splits a name at its dashes, reads the fields through small helpers that all
// rest on number, and accepts the result only if valid_key does; formatting applies the same test
// before it prints. Both hash functions feed a streaming state from a stack buffer in
// little-endian order, so the same words in the same order give the same hash. Nothing is kept
// between calls.
constexpr unsigned k_texels_per_word[3] = {4, 2, 1};
constexpr const char* k_kind_words[2] = {"texupload", "texpage"};
constexpr const char* k_mode_words[3] = {"P4", "P8", "C16"};

// A name has at most 10 fields; one more tells the count is wrong.
constexpr size_t k_max_fields = 11;

// Splits at the first 'x'; a second one fails in number because it is no digit. The outputs are
// written only when both sides are valid and nonzero.
bool dimensions(std::string_view text, uint16_t* width, uint16_t* height) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    uint64_t w = 0, h = 0;
    if (!number(text.data(), x, 10, 0xFFFF, &w) || !number(text.data() + x + 1, text.size() - x - 1, 10, 0xFFFF, &h))
        return false;
    if (w == 0 || h == 0) return false;
    *width = uint16_t(w);
    *height = uint16_t(h);
    return true;
}

bool u16_field(std::string_view text, uint16_t* out) {
    uint64_t v = 0;
    if (!number(text.data(), text.size(), 10, 0xFFFF, &v)) return false;
    *out = uint16_t(v);
    return true;
}

// Exactly 16 hex digits in either case, so leading zeros must be written out.
bool hash_field(std::string_view text, uint64_t* out) {
    return text.size() == 16 && number(text.data(), text.size(), 16, UINT64_MAX, out);
}

bool palette_field(std::string_view text, uint8_t* out) {
    uint64_t v = 0;
    if (!number(text.data(), text.size(), 10, 0xFFFFFFFFu, &v) || v > 255) return false;
    *out = uint8_t(v);
    return true;
}

// The extension as the file-name rule sees it: from the last '.', none for
// "." and "..", and none for a name whose only '.' is its first character.
std::string_view extension_of(std::string_view name) {
    if (name == "." || name == "..") return {};
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot);
}

// The file name of a path (after its last slash or backslash).
std::string_view file_name_of(std::string_view path) {
    size_t start = path.size();
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
    return path.substr(start);
}

}  // namespace

// Takes digits only: no sign, space or prefix. out is written only on success. max must be at
// least the largest digit, or max - d would wrap.
bool number(const char* text, size_t length, unsigned radix, uint64_t max, uint64_t* out) {
    if (!text || length == 0) return false;
    const uint64_t limit = max / radix;  // one division, not one a digit
    uint64_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (radix == 16 && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else if (radix == 16 && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
        else return false;
        // The first test keeps v * radix from overflowing, the second leaves room for the digit.
        // With max 65535 and radix 10, limit is 6553: after 6553 a 5 gives 65535 and passes, but a
        // 6 fails because 65530 is above 65529.
        if (v > limit || v * radix > max - d) return false;
        v = v * radix + d;
    }
    *out = v;
    return true;
}

bool image_extension(const char* path, size_t length) {
    if (!path) return false;
    const std::string_view ext = extension_of(file_name_of(std::string_view(path, length)));
    // The length includes the dot. The upper bound also keeps the copy inside folded.
    if (ext.size() < 4 || ext.size() > 5) return false;
    char folded[6] = {};
    for (size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        folded[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    const std::string_view f(folded, ext.size());
    return f == ".png" || f == ".jpg" || f == ".jpeg" || f == ".webp";
}

bool valid_key(const DuckTextureKey& key) {
    // This comes first because mode and kind are used as table indexes, below and in
    // duck_texture_format_name.
    if (key.kind > 1 || key.mode > 2 || key.semitransparent > 1) return false;
    if (key.source_width < 1 || key.source_width > 1024 || key.source_height < 1 || key.source_height > 512)
        return false;
    if (key.width == 0 || key.height == 0) return false;
    // Source width counts 16-bit words, while offset_x and width count texels, and a rectangle
    // must start and end on whole words. In P4 a source of 64 words is 256 texels wide; offset 4
    // with width 8 passes, but offset 6 fails.
    const unsigned tpw = k_texels_per_word[key.mode];
    if ((key.offset_x % tpw) != 0 || (key.width % tpw) != 0) return false;
    if (unsigned(key.offset_x) + key.width > unsigned(key.source_width) * tpw) return false;
    if (unsigned(key.offset_y) + key.height > key.source_height) return false;
    if (key.kind == DUCK_TEXTURE_TEXPAGE) {
        // Multiplied by the texels per word, each of these is 256 texels: 64 * 4, 128 * 2 and 256
        // * 1.
        static constexpr uint16_t k_page_width[3] = {64, 128, 256};
        if (key.source_width != k_page_width[key.mode] || key.source_height != 256) return false;
        if (unsigned(key.offset_x) + key.width > 256) return false;
    }
    // C16 uses no palette, so the palette fields must be zero, as parsing leaves them.
    if (key.mode == DUCK_TEXTURE_C16) return key.palette_hash == 0 && key.palette_min == 0 && key.palette_max == 0;
    if (key.palette_min > key.palette_max) return false;
    // P4 texels can select only entries 0 to 15. For P8 the uint8_t range is already the limit.
    return key.mode != DUCK_TEXTURE_P4 || key.palette_max <= 15;
}

}  // namespace duck_pack

extern "C" int duck_texture_parse_name(const char* name, DuckTextureKey* out) {
    using namespace duck_pack;
    if (!name || !out) return 0;
    // Looking one character past the maximum exposes an overlong name without reading to its end.
    const size_t length = strnlen(name, k_duck_texture_name_max + 1);
    if (length > k_duck_texture_name_max) return 0;
    std::string_view text(name, length);
    for (const char c : text)  // find_first_of would search the set once per character
        if (c == '/' || c == '\\') return 0;
    if (text.find('.') != std::string_view::npos) {
        if (!image_extension(text.data(), text.size())) return 0;
        // The extension is judged from the last dot, but the key ends at the first, so anything
        // between the two is ignored.
        text = text.substr(0, text.find('.'));
    }

    std::string_view fields[k_max_fields];
    size_t count = 0;
    for (size_t start = 0;;) {
        const size_t dash = text.find('-', start);
        // Tested before the write, so a name with too many dashes is refused without running past
        // the array. Empty fields are kept and fail later.
        if (count == k_max_fields) return 0;
        fields[count++] = text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    // Seven fields are kind, mode, hash, source size, x, y and size. Paletted modes add a palette
    // hash and two palette limits.
    if (count != 7 && count != 10) return 0;

    DuckTextureKey key{};
    if (fields[0] == "texupload") key.kind = DUCK_TEXTURE_TEXUPLOAD;
    else if (fields[0] == "texpage") key.kind = DUCK_TEXTURE_TEXPAGE;
    else return 0;

    std::string_view mode = fields[1];
    // A leading ST sets the flag and is removed, so STP8 goes on as P8.
    if (mode.size() >= 3 && mode.substr(0, 2) == "ST") {
        key.semitransparent = 1;
        mode.remove_prefix(2);
    }
    if (mode == "P4") key.mode = DUCK_TEXTURE_P4;
    else if (mode == "P8") key.mode = DUCK_TEXTURE_P8;
    else if (mode == "C16") key.mode = DUCK_TEXTURE_C16;
    else return 0;

    if (!hash_field(fields[2], &key.texture_hash)) return 0;
    // g is the index of the source size: 3 without a palette hash, 4 with one.
    size_t g = 3;
    if (key.mode != DUCK_TEXTURE_C16) {
        if (count != 10 || !hash_field(fields[3], &key.palette_hash)) return 0;
        g = 4;
    } else if (count != 7) {
        return 0;
    }
    if (!dimensions(fields[g], &key.source_width, &key.source_height)) return 0;
    if (!u16_field(fields[g + 1], &key.offset_x) || !u16_field(fields[g + 2], &key.offset_y)) return 0;
    if (!dimensions(fields[g + 3], &key.width, &key.height)) return 0;
    if (key.mode != DUCK_TEXTURE_C16) {
        // Only the first limit carries a P: the ending "P0-15" arrives as two fields and gives 0
        // and 15.
        const std::string_view first = fields[g + 4];
        if (first.empty() || first[0] != 'P') return 0;
        if (!palette_field(first.substr(1), &key.palette_min) || !palette_field(fields[g + 5], &key.palette_max))
            return 0;
    }
    // out is written only after this test, so a failed parse leaves the caller's key as it was.
    if (!valid_key(key)) return 0;
    *out = key;
    return 1;
}

extern "C" int duck_texture_format_name(const DuckTextureKey* key, char* buffer, size_t size) {
    using namespace duck_pack;
    if (!key || !buffer || size == 0 || !valid_key(*key)) return 0;
    // The name is built here first, so a buffer that is too small stays untouched.
    char name[256];
    const char* kind = k_kind_words[key->kind];
    const char* marker = key->semitransparent ? "ST" : "";
    int n;
    if (key->mode == DUCK_TEXTURE_C16) {
        // Hashes are padded to 16 digits because hash_field accepts no other length.
        n = std::snprintf(name, sizeof name, "%s-%s%s-%016llX-%ux%u-%u-%u-%ux%u", kind, marker, k_mode_words[key->mode],
                          (unsigned long long)key->texture_hash, unsigned(key->source_width),
                          unsigned(key->source_height), unsigned(key->offset_x), unsigned(key->offset_y),
                          unsigned(key->width), unsigned(key->height));
    } else {
        n = std::snprintf(name, sizeof name, "%s-%s%s-%016llX-%016llX-%ux%u-%u-%u-%ux%u-P%u-%u", kind, marker,
                          k_mode_words[key->mode], (unsigned long long)key->texture_hash,
                          (unsigned long long)key->palette_hash, unsigned(key->source_width),
                          unsigned(key->source_height), unsigned(key->offset_x), unsigned(key->offset_y),
                          unsigned(key->width), unsigned(key->height), unsigned(key->palette_min),
                          unsigned(key->palette_max));
    }
    // n leaves out the terminator, so size must be at least n + 1.
    if (n < 0 || size_t(n) >= size) return 0;
    std::memcpy(buffer, name, size_t(n) + 1);
    return 1;
}

namespace {

// Also the longest row duck_texture_hash_rect can pass, which lets it stage a row in one step.
constexpr size_t k_stage_words = 1024;

// Words into the staging buffer as little-endian bytes.
inline void stage(uint8_t* staging, const uint16_t* words, size_t count) {
    // The bytes are the same on either kind of machine, and so are the hashes.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(staging, words, count * 2);
    } else {
        for (size_t i = 0; i < count; ++i) {
            staging[2 * i] = uint8_t(words[i]);
            staging[2 * i + 1] = uint8_t(words[i] >> 8);
        }
    }
}

}  // namespace

extern "C" uint64_t duck_texture_hash_words_le(const uint16_t* words, size_t count) {
    // Bad arguments give 0. A null pointer with count 0 is allowed and yields the hash of empty
    // input.
    if (count > k_duck_texture_vram_words || (!words && count != 0)) return 0;
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    alignas(16) uint8_t staging[k_stage_words * 2];
    for (size_t done = 0; done < count;) {
        // Streaming makes the result independent of the chunk size: 2500 words go in as 1024, 1024
        // and 452.
        const size_t n = count - done < k_stage_words ? count - done : k_stage_words;
        stage(staging, words + done, n);
        XXH3_64bits_update(&state, staging, n * 2);
        done += n;
    }
    return XXH3_64bits_digest(&state);
}

extern "C" uint64_t duck_texture_hash_rect(const uint16_t* vram, size_t vram_words, unsigned x, unsigned y,
                                           unsigned w, unsigned h) {
    // Keeping 16 bits of each value means x + w and y + h cannot wrap in the bounds test. An x of
    // 65536 counts as 0.
    x &= 0xFFFF;
    y &= 0xFFFF;
    w &= 0xFFFF;
    h &= 0xFFFF;
    if (!vram || vram_words < k_duck_texture_vram_words || w == 0 || h == 0 || x + w > 1024 || y + h > 512) return 0;
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    alignas(16) uint8_t staging[k_stage_words * 2];
    for (unsigned row = 0; row < h; ++row) {
        // VRAM rows are 1024 words, so x = 16, y = 2 starts at word 2064. Rows follow each other
        // without gaps, and the hash equals that of the rectangle packed tightly.
        stage(staging, vram + size_t(y + row) * 1024 + x, w);
        XXH3_64bits_update(&state, staging, size_t(w) * 2);
    }
    return XXH3_64bits_digest(&state);
}
