// A guest program hands two Shift-JIS strings to a print routine through a0
// and a1; run through the dispatch loop and the interpreter, the routine
// prints both translations, each from its own scratch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "tests/runtime/patches/text_xlate/xlate_test_util.h"

namespace {

constexpr uint32_t k_stop = 0x80001000;
constexpr uint32_t k_sp = 0x801FFF00;

const PsxBiosDispatchTable k_interp_table = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, interp_exec_bus};
void test_dispatch(CPUState* cpu, uint32_t pc) { psx_dispatch_loop(&k_interp_table, cpu, pc, 0); }
void test_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop) { psx_dispatch_loop(&k_interp_table, cpu, pc, stop); }
const PsxBiosImage k_bare = {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "BARE", 1};
const PsxBiosBackend k_bare_backend = {&k_bare, test_dispatch, test_dispatch_call, nullptr, 0, nullptr, 0};

std::string printed(uint32_t addr) {
    const char* p = reinterpret_cast<const char*>(memory_get_ram_ptr() + (addr & 0x1FFFFF));
    return std::string(p, strnlen(p, 64));
}

class XlateGuest : public xlate_test::XlateTest {
protected:
    void SetUp() override {
        XlateTest::SetUp();
        interp_power_on_reset();
        psx_dispatch_power_on_reset();
        traps_power_on_reset();
        fntrace_power_on_reset();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        dirty_ram_boot_clear();
        ASSERT_TRUE(psx_bios_activate(&k_bare_backend));
    }
    void TearDown() override {
        psx_dispatch_reset_for_test();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        XlateTest::TearDown();
    }
    // Only the caller's page is marked as code: its call to the print routine
    // on the next page leaves the interpreter through a real dispatch.
    uint32_t load_guest(const std::string& name) {
        auto exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path(name));
        if (exe.size() <= 2048) return 0;
        auto rd = [&](size_t o) {
            uint32_t v;
            std::memcpy(&v, &exe[o], 4);
            return v;
        };
        const uint32_t pc = rd(0x10), addr = rd(0x18), size = uint32_t(exe.size() - 2048);
        std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFFF), exe.data() + 2048, size);
        dirty_ram_mark_executable_range(addr & 0x1FFFFFFF, 4096);
        return pc;
    }
};

TEST_F(XlateGuest, PrintRoutineGetsBothTranslations) {
    write("a.toml",
          "[[entry]]\nsrc_hex = \"82a082a282a482a6\"\nen = \"Hi\"\n"
          "[[entry]]\nsrc_hex = \"834183438345\"\nen = \"Yo!\"\n");
    init("en");
    const uint32_t entry = load_guest("xlate_print");
    ASSERT_NE(entry, 0u);
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    cpu.gpr[29] = k_sp;
    cpu.gpr[31] = k_stop;
    psx_dispatch_loop(&k_interp_table, &cpu, entry, k_stop);
    EXPECT_EQ(printed(0x80100000), "\x82\x67\x82\x89");          // fullwidth H i
    EXPECT_EQ(printed(0x80100400), "\x82\x78\x82\x8F\x81\x49");  // fullwidth Y o !
    EXPECT_EQ(Kelvane::xlate::g_hits.load(), 2u);
    // Each string came from its own scratch slot below the routine's stack.
    const uint32_t ring0 = Kelvane::xlate::g_scratch_ring[0], ring1 = Kelvane::xlate::g_scratch_ring[1];
    EXPECT_EQ(ring0, (k_sp - 16) - 0x900);
    EXPECT_NE(ring0, ring1);
}

}  // namespace
