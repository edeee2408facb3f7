// 24 looping voices over varied ADPCM blocks, with reverb on: the SPU load
// the mixing benchmarks share.
#pragma once
#include <cstdint>

#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/spu.h"

inline void setup_24_voices() {
    psx_cycle_count = 0;
    spu_init();
    spu_catch_up();
    // 64 blocks of varied ADPCM data; the last loops back to the first.
    uint8_t* ram = spu_get_ram_ptr();
    for (int b = 0; b < 64; ++b) {
        uint8_t* blk = ram + 0x1000 + b * 16;
        blk[0] = uint8_t(((b % 5) << 4) | (b % 9));
        blk[1] = b == 0 ? 0x04 : (b == 63 ? 0x03 : 0x00);
        for (int i = 2; i < 16; ++i) blk[i] = uint8_t(b * 31 + i * 17);
    }
    spu_write(0x1F801DAA, 0xC080);  // enabled, reverb writes on
    spu_write(0x1F801D80, 0x3FFF);
    spu_write(0x1F801D82, 0x3FFF);
    spu_write(0x1F801D84, 0x3000);
    spu_write(0x1F801D86, 0x3000);
    spu_write(0x1F801DA2, 0xE000);
    for (uint32_t r = 0x1F801DC0; r < 0x1F801E00; r += 2) spu_write(r, uint16_t(0x0400 + (r & 0x3E) * 0x21));
    spu_write(0x1F801D98, 0xFFFF);
    spu_write(0x1F801D9A, 0x00FF);
    for (uint32_t k = 0; k < 24; ++k) {
        const uint32_t base = 0x1F801C00 + k * 16;
        spu_write(base + 0, 0x0800);
        spu_write(base + 2, uint16_t(0x8000 | 0x0040 | k));  // right side sweeps
        spu_write(base + 4, uint16_t(0x0800 + k * 0x90));
        spu_write(base + 6, 0x1000 / 8);
        spu_write(base + 8, 0x8F0F);
        spu_write(base + 0xA, 0x5FC0);
    }
    spu_write(0x1F801D88, 0xFFFF);
    spu_write(0x1F801D8A, 0x00FF);
}
