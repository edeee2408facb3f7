// R3000 instruction words for configuration fixtures, encoded field by field.
// A test assembles the same instructions with the cross assembler and
// compares, so a wrong field here cannot hide behind a matching wrong check.
#pragma once
#include <cstdint>

namespace kelvane_test::mips {

// The opcode field stays 0. The fields are not masked, so a register or shift above 31 would spill
// into its neighbour. addu(3, 4, 5) gives 0x00800000 | 0x00050000 | 0x1800 | 0x21 = 0x00851821.
constexpr uint32_t r_type(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t shamt, uint32_t funct) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (shamt << 6) | funct;
}
// Only the immediate is masked, so it can't reach the rt field. addiu(2, 4, -8) passes -8 as
// 0xFFF8 and gets 0x2482FFF8.
constexpr uint32_t i_type(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFFu);
}

constexpr uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sh) { return r_type(0, rt, rd, sh, 0x00); }
// Arguments follow assembler order, value before shift amount, while the encoding puts rs above
// rt.
constexpr uint32_t sllv(uint32_t rd, uint32_t rt, uint32_t rs) { return r_type(rs, rt, rd, 0, 0x04); }
constexpr uint32_t mult(uint32_t rs, uint32_t rt) { return r_type(rs, rt, 0, 0, 0x18); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x21); }
constexpr uint32_t and_(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x24); }
constexpr uint32_t or_(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x25); }
constexpr uint32_t slt(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x2A); }
constexpr uint32_t sltu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0, 0x2B); }
constexpr uint32_t jr(uint32_t rs) { return r_type(rs, 0, 0, 0, 0x08); }

// Opcode 1 is shared by bltz and bgez; the rt field tells them apart, 0 or 1. Offsets count
// instructions from the one after the branch: a target at .+12 is (12 - 4) / 4 = 2.
constexpr uint32_t bltz(uint32_t rs, int16_t off) { return i_type(1, rs, 0, uint16_t(off)); }
constexpr uint32_t bgez(uint32_t rs, int16_t off) { return i_type(1, rs, 1, uint16_t(off)); }
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int16_t off) { return i_type(4, rs, rt, uint16_t(off)); }
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int16_t off) { return i_type(5, rs, rt, uint16_t(off)); }
constexpr uint32_t bgtz(uint32_t rs, int16_t off) { return i_type(7, rs, 0, uint16_t(off)); }
constexpr uint32_t addi(uint32_t rt, uint32_t rs, int16_t imm) { return i_type(8, rs, rt, uint16_t(imm)); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int16_t imm) { return i_type(9, rs, rt, uint16_t(imm)); }
constexpr uint32_t slti(uint32_t rt, uint32_t rs, int16_t imm) { return i_type(10, rs, rt, uint16_t(imm)); }
// The immediate is signed here too: the processor sign-extends it before the unsigned comparison.
constexpr uint32_t sltiu(uint32_t rt, uint32_t rs, int16_t imm) { return i_type(11, rs, rt, uint16_t(imm)); }
constexpr uint32_t andi(uint32_t rt, uint32_t rs, uint16_t imm) { return i_type(12, rs, rt, imm); }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint16_t imm) { return i_type(13, rs, rt, imm); }
constexpr uint32_t lui(uint32_t rt, uint16_t imm) { return i_type(15, 0, rt, imm); }
// Assembler order again: -4($29) is off -4 and base 29, and the base goes into the rs field.
constexpr uint32_t lw(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x23, base, rt, uint16_t(off)); }
constexpr uint32_t sw(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x2B, base, rt, uint16_t(off)); }
constexpr uint32_t swr(uint32_t rt, int16_t off, uint32_t base) { return i_type(0x2E, base, rt, uint16_t(off)); }

}  // namespace kelvane_test::mips
