// Replacement keys for the DuckStation-layout pack benchmarks: texupload and
// texpage keys of all three modes, page areas of 32 x 16 texels at 40 places
// of each page, and their file names.
#pragma once
#include <cstdint>
#include <string>

#include "render/hd_textures/duck_texture_key.h"

namespace duck_bench {

inline std::string name_of(DuckTextureKey key, const char* extension) {
    char name[192];
    if (!duck_texture_format_name(&key, name, sizeof name)) return {};
    return std::string(name) + extension;
}

inline DuckTextureKey key_for(int i) {
    DuckTextureKey key{};
    key.texture_hash = 0x9E3779B97F4A7C15ull * uint64_t(i + 1);
    key.mode = uint8_t(i % 3);
    key.kind = uint8_t((i / 3) % 2);
    static constexpr uint16_t k_page_words[3] = {64, 128, 256};
    static constexpr uint16_t k_tpw[3] = {4, 2, 1};
    if (key.kind == DUCK_TEXTURE_TEXPAGE) {
        key.source_width = k_page_words[key.mode];
        key.source_height = 256;
        key.offset_x = uint16_t((i % 8) * 32);
        key.offset_y = uint16_t((i % 5) * 48);
        key.width = 32;
        key.height = 16;
    } else {
        key.source_width = uint16_t(8 + i % 120);
        key.source_height = uint16_t(8 + i % 200);
        key.width = uint16_t(key.source_width * k_tpw[key.mode]);
        key.height = key.source_height;
    }
    if (key.mode != DUCK_TEXTURE_C16) {
        key.palette_hash = 0xC2B2AE3D27D4EB4Full * uint64_t(i + 7);
        key.palette_max = key.mode == DUCK_TEXTURE_P4 ? 15 : 255;
    }
    return key;
}

}  // namespace duck_bench
