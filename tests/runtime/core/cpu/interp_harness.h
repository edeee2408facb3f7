// Shared set-up for interpreter tests: a CPU on the bus, guest programs loaded
// into RAM, a small MIPS encoder and a dispatch driver.
#pragma once
#include "runtime/core/cpu/cpu_record.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/include/cpu_state.h"
#include "tests/support/guest_exe.h"

namespace interp_test {

// Where guest programs return to: a kernel-area address nothing executes.
constexpr uint32_t k_stop = 0x80001000;
// Base of the word array that result() reads: index 3, for instance, is at 0x8010000C.
constexpr uint32_t k_results = 0x80100000;

namespace mips {
// Builds a register-format word. Fields are not masked, so an oversized one would spill into its
// neighbour. For example, jr(31) becomes 31 << 21 | 8, or 0x03E00008.
constexpr uint32_t r(uint32_t op, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
    return op << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}
// The immediate is cut to 16 bits so that a negative offset cannot overwrite the register fields:
// beq(0, 0, -1) gives 0x1000FFFF.
constexpr uint32_t i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr uint32_t nop() { return 0; }
// The wrappers take operands in assembly order, target first, while i() takes them in encoding
// order, so rs and rt swap places here.
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return i(9, rs, rt, uint32_t(imm)); }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return i(0x0D, rs, rt, imm); }
constexpr uint32_t andi(uint32_t rt, uint32_t rs, uint32_t imm) { return i(0x0C, rs, rt, imm); }
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return i(0x0F, 0, rt, imm); }
constexpr uint32_t lw(uint32_t rt, uint32_t base, int32_t off) { return i(0x23, base, rt, uint32_t(off)); }
constexpr uint32_t lwr(uint32_t rt, uint32_t base, int32_t off) { return i(0x26, base, rt, uint32_t(off)); }
constexpr uint32_t lwl(uint32_t rt, uint32_t base, int32_t off) { return i(0x22, base, rt, uint32_t(off)); }
constexpr uint32_t sw(uint32_t rt, uint32_t base, int32_t off) { return i(0x2B, base, rt, uint32_t(off)); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return r(0, rs, rt, rd, 0, 0x21); }
constexpr uint32_t jr(uint32_t rs) { return r(0, rs, 0, 0, 0, 8); }
// Only target bits 2 to 27 fit in the word, and the CPU takes the top four from the address of the
// delay slot. The caller must sit in the same 256 MB region; jal(0x80030000) encodes as
// 0x0C00C000.
constexpr uint32_t jal(uint32_t target) { return 3u << 26 | ((target >> 2) & 0x3FFFFFF); }
// The offset counts words from the delay slot, so -1 branches to itself and 0 goes to the slot.
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int32_t off) { return i(4, rs, rt, uint32_t(off)); }
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) { return r(0x10, 4, rt, rd, 0, 0); }
}  // namespace mips

inline void init_cpu(CPUState* cpu) { psx_cpu_state_construct(cpu); }

inline uint32_t ram_word(uint32_t address) {
    uint32_t w;
    std::memcpy(&w, memory_get_ram_ptr() + (address & 0x1FFFFFFF & g_psx_ram_mask), 4);
    return w;
}

// Writes host memory directly and then marks the bytes as code, without which the dispatcher
// refuses most of game RAM. The segment bits are stripped but the address is not wrapped, so the
// whole program has to fit inside RAM.
inline void put_words(uint32_t address, const std::vector<uint32_t>& words) {
    uint32_t p = address & 0x1FFFFFFF;
    std::memcpy(memory_get_ram_ptr() + p, words.data(), words.size() * 4);
    dirty_ram_mark_executable_range(p, uint32_t(words.size() * 4));
}

class InterpTest : public ::testing::Test {
protected:
    CPUState cpu;
    // The interpreter, dispatcher and trap state are globals shared by the tests in a process, so
    // they are reset before each one. RAM is zeroed and its code marks cleared together, otherwise
    // a page loaded earlier could still be accepted as code.
    void SetUp() override {
        interp_power_on_reset();
        psx_dispatch_power_on_reset();
        traps_power_on_reset();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        dirty_ram_boot_clear();
        init_cpu(&cpu);
        cpu.gpr[29] = 0x801FFF00;
    }

    // Loads build/guest/<name>.exe into RAM like a DMA transfer would (marking
    // the text executable) and returns its entry point.
    uint32_t load_guest(const std::string& name) {
        auto exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path(name));
        EXPECT_GT(exe.size(), 2048u) << name;
        // EXPECT_GT does not leave the function, so this return keeps a missing or short file from
        // underflowing the size and reading past the buffer.
        if (exe.size() <= 2048) return 0;
        auto rd = [&](size_t o) { uint32_t v; std::memcpy(&v, &exe[o], 4); return v; };
        // The executable header takes 2048 bytes, with the entry point at 0x10 and the load
        // address at 0x18. The text size comes from the file length, not from the header.
        uint32_t pc = rd(0x10), addr = rd(0x18), size = uint32_t(exe.size() - 2048);
        std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFFF), exe.data() + 2048, size);
        dirty_ram_mark_executable_range(addr & 0x1FFFFFFF, size);
        return pc;
    }

    // Dispatches from pc until the guest reaches `stop`; returns false when an
    // address is refused or the step budget runs out.
    bool run(uint32_t pc, uint32_t stop = k_stop, int max_dispatches = 2000) {
        cpu.gpr[31] = stop;
        cpu.pc = pc;
        for (int n = 0; n < max_dispatches; ++n) {
            uint32_t at = cpu.pc;
            if (at == stop) return true;
            if (at == 0) return false;
            // Cleared so that a dispatch that ends without naming a next address is seen as 0 on
            // the next pass and fails the run, instead of repeating the old address.
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, at, stop)) {
                // Puts the refused address back so that a failing test can see where the guest got
                // stuck.
                cpu.pc = at;
                return false;
            }
        }
        return false;
    }

    uint32_t result(int index) { return ram_word(k_results + 4 * uint32_t(index)); }
};

}  // namespace interp_test
