// Just enough of the R3000 to run the DMA guest programs: loads, stores,
// immediates, OR and a branch to itself that ends the run. Stores go through
// the bus, so device registers see them as they would from guest code.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/core/memory.h"

namespace dma_test {

struct MiniMips {
    uint32_t r[32] = {};
    uint32_t pc = 0;

    // Copies a PS-X EXE's text into RAM and sets the entry point.
    bool load(const std::vector<uint8_t>& exe) {
        if (exe.size() < 0x800) return false;
        auto u32 = [&](size_t o) {
            return uint32_t(exe[o]) | uint32_t(exe[o + 1]) << 8 | uint32_t(exe[o + 2]) << 16 |
                   uint32_t(exe[o + 3]) << 24;
        };
        const uint32_t entry = u32(0x10), addr = u32(0x18), size = u32(0x1C);
        if (size > exe.size() - 0x800) return false;
        for (uint32_t i = 0; i + 4 <= size; i += 4) psx_write_word(addr + i, u32(0x800 + i));
        pc = entry;
        return true;
    }

    // Runs until a branch to itself; false on an opcode it does not know.
    bool run(uint32_t max_steps = 10000) {
        for (uint32_t n = 0; n < max_steps; ++n) {
            const uint32_t in = psx_read_word(pc);
            const uint32_t op = in >> 26, rs = (in >> 21) & 31, rt = (in >> 16) & 31, rd = (in >> 11) & 31;
            const uint32_t imm = in & 0xFFFF, simm = uint32_t(int32_t(int16_t(imm)));
            uint32_t next = pc + 4;
            switch (op) {
            case 0x00:
                if ((in & 0x3F) == 0x25) set(rd, r[rs] | r[rt]);
                else if (in != 0) return false;
                break;
            case 0x04:
                if (r[rs] == r[rt]) {
                    if (simm == 0xFFFFFFFFu) return true;
                    next = pc + 4 + (simm << 2);
                }
                break;
            case 0x09: set(rt, r[rs] + simm); break;
            case 0x0D: set(rt, r[rs] | imm); break;
            case 0x0F: set(rt, imm << 16); break;
            case 0x23: set(rt, psx_read_word(r[rs] + simm)); break;
            case 0x2B: psx_write_word(r[rs] + simm, r[rt]); break;
            default: return false;
            }
            pc = next;
        }
        return false;
    }

private:
    void set(uint32_t reg, uint32_t v) {
        if (reg) r[reg] = v;
    }
};

}  // namespace dma_test
