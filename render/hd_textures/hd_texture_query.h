// What one textured draw samples: the lookup key both pack formats answer.
#pragma once
#include <cstdint>

struct HdTextureDrawQuery {
    uint16_t page_x;  // texture page base x in VRAM words: 0..960 in steps of 64
    uint16_t page_y;  // 0 or 256
    uint8_t depth;    // 0 4-bit CLUT, 1 8-bit CLUT, 2 15-bit direct
    uint8_t u_min, u_max;  // texel columns sampled, after the texture window
    uint8_t v_min, v_max;  // texel rows sampled
    uint16_t clut_x, clut_y;  // CLUT position: x in words, y in lines
    const uint16_t* vram;     // 1024 words per line, 512 lines
    uint64_t vram_words;
};
