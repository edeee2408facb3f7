// The boot ROM's kernel under side-loaded programs, in process: the pad
// buffer as the pad sends it, printf against the host's, strncmp, the
// programs' interrupt chains, custom exception exits and the thread block,
// an installed unresolved-exception entry, and a header without a stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/host/env.h"
#include "tests/support/guest_exe.h"
#include "tests/support/power_on.h"

namespace {

constexpr const char* ROM_BANNER = "Kelvane boot ROM 1.0\n";

std::string tty_text() {
    static char buf[65536];
    uint64_t total = 0;
    const uint64_t n = psx_guest_tty_snapshot(buf, sizeof buf, &total);
    return std::string(buf, size_t(n));
}

class BootRomKernel : public testing::Test {
protected:
    void SetUp() override { kelvane_test::power_on_all(); }
    void TearDown() override { kelvane_test::power_on_all(); }

    // Boots the ROM, which installs its kernel and enters the program.
    void start(const char* program) {
        const std::string rom = std::string(KELVANE_TOOL_DIR) + "/" BOOT_ROM_FILE_NAME;
        BootMachineOptions options{rom.c_str(), 0, 1};
        char reason[256] = {};
        ASSERT_TRUE(boot_machine(&options, reason, sizeof reason)) << reason;
        psx_break_exceptions_set(1);  // as psx-run has it under this ROM
        std::string err;
        auto exe = Kelvane::PS1ExeParser::parse_file(kelvane_test::guest_exe_path(program), err);
        ASSERT_TRUE(exe) << err;
        boot_cpu_record_init(&cpu_);
        ASSERT_TRUE(boot_sideload_exe(&cpu_, *exe, reason, sizeof reason)) << reason;
        ASSERT_EQ(cpu_.gpr[29], cpu_.gpr[30]);
        sideloaded_sp_ = cpu_.gpr[29];
        boot_rom_handover(&cpu_);
    }
    void run(uint64_t frames) {
        BootRunResult r{};
        boot_run_frames(&cpu_, frames, nullptr, nullptr, &r);
        ASSERT_TRUE(r.completed) << tty_text();
    }
    static uint8_t* ram(uint32_t offset) { return memory_get_ram_ptr() + offset; }
    static uint32_t word(uint32_t offset) {
        uint32_t w;
        std::memcpy(&w, ram(offset), 4);
        return w;
    }

    CPUState cpu_;
    uint32_t sideloaded_sp_ = 0;
};

TEST_F(BootRomKernel, PadButtonReachesPrintfWithoutABios) {
    ASSERT_NO_FATAL_FAILURE(start("kernel_pad_printf"));
    ASSERT_NO_FATAL_FAILURE(run(3));
    EXPECT_EQ(tty_text().find("pad "), std::string::npos) << "printed before any button: " << tty_text();

    sio_set_pad_state(0xBFFF);  // Cross held: the wire word is low-active
    ASSERT_NO_FATAL_FAILURE(run(4));
    const std::string out = tty_text();
    EXPECT_NE(out.find("Kelvane boot ROM 1.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pad 4000 ok -5 Z\ndone\n"), std::string::npos) << out;
}

// B0:15's word holds the held buttons of both pads as 1s (pad 1 low, pad 2
// high), never the pad's raw reply; an absent pad holds nothing.
TEST_F(BootRomKernel, TheOutdatedPadWordHoldsTheHeldButtonsOfBothPads) {
    ASSERT_NO_FATAL_FAILURE(start("kernel_pad_wait"));
    const struct {
        const char* name;
        bool connected;
        const char* held;  // PSX_HOLD_PADS, which every frame applies; null: nothing held
        uint32_t word;
    } cases[] = {
        {"nothing held", true, nullptr, 0},
        {"Cross held", true, "bfff", 0x00004000},
        {"Select and Start held", true, "fff6", 0x00000009},
        // The machine serves one pad: port 2 answers as an absent pad, which
        // holds nothing in the high half.
        {"a word for pad 2 too", true, "7fff,d7ff", 0x00008000},
        {"no pad", false, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.held) setenv("PSX_HOLD_PADS", c.held, 1);
        else unsetenv("PSX_HOLD_PADS");
        env_reset_for_test();
        sio_set_pad_connected(0, c.connected ? 1 : 0);
        ASSERT_NO_FATAL_FAILURE(run(2));
        EXPECT_EQ(word(0x100000), c.word) << std::hex << word(0x100000);
    }
    unsetenv("PSX_HOLD_PADS");
    env_reset_for_test();
    sio_set_pad_connected(0, 1);
}

// Strings keep the bytes after an embedded NUL; a null string is a null pointer.
std::optional<std::string> text(const char* s, size_t n) { return std::string(s, n); }
#define TEXT(s) text(s, sizeof(s) - 1)

TEST_F(BootRomKernel, StrncmpComparesAsTheCLibraryDoes) {
    ASSERT_NO_FATAL_FAILURE(start("kernel_strncmp"));
    const std::optional<std::string> null;
    const struct {
        std::optional<std::string> a, b;
        uint32_t n;
        int sign;
    } cases[] = {
        {TEXT("PS-X EXE"), TEXT("PS-X EXE"), 8, 0},
        {TEXT("PS-X EXE"), TEXT("PS-X EXF"), 8, -1},
        {TEXT("PS-X EXE"), TEXT("PS-X EXF"), 7, 0},  // only the first n count
        {TEXT("abc"), TEXT("abd"), 0, 0},
        {TEXT("abc"), TEXT("ab"), 3, 1},  // the shorter string ends first
        {TEXT("ab"), TEXT("abc"), 3, -1},
        {TEXT("ab"), TEXT("ab"), 100, 0},  // equal strings stop at their end
        {TEXT("ab\0x"), TEXT("ab\0y"), 4, 0},
        {TEXT("\xE0"), TEXT("a"), 1, 1},  // bytes compare unsigned
        {TEXT(""), TEXT(""), 1, 0},
        {null, null, 4, 0},
        {null, TEXT("a"), 4, -1},
        {TEXT("a"), null, 4, 1},
    };
    const uint32_t n = uint32_t(std::size(cases));
    uint32_t strings = 0x102000;
    auto put = [&](const std::optional<std::string>& s) -> uint32_t {
        if (!s) return 0;
        const uint32_t at = strings;
        std::memcpy(ram(at), s->c_str(), s->size() + 1);
        strings += uint32_t(s->size() + 4) & ~3u;
        return 0x80000000u | at;
    };
    std::memcpy(ram(0x100000), &n, 4);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t entry[3] = {put(cases[i].a), put(cases[i].b), cases[i].n};
        std::memcpy(ram(0x100004 + 12 * i), entry, sizeof entry);
    }
    std::memset(ram(0x100FFC), 0, 4);
    ASSERT_NO_FATAL_FAILURE(run(2));
    ASSERT_EQ(1u, word(0x100FFC)) << tty_text();
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t r = int32_t(word(0x101000 + 4 * i));
        const int sign = r < 0 ? -1 : r > 0 ? 1 : 0;
        EXPECT_EQ(cases[i].sign, sign) << "case " << i << " gave " << r;
    }
}

// Entries queued with C0 02h run on every interrupt, priority 0 first, each
// second function only after a non-zero first; C0 03h takes them out again.
TEST_F(BootRomKernel, QueuedInterruptEntriesRunInPriorityOrder) {
    ASSERT_NO_FATAL_FAILURE(start("kernel_int_queue"));
    ASSERT_NO_FATAL_FAILURE(run(30));
    EXPECT_EQ(1u, word(0x100034)) << "the program's own checks failed";
    const uint32_t counted = word(0x100000);
    EXPECT_GE(counted, 10u);
    EXPECT_LE(counted, 12u);
    EXPECT_EQ(counted, word(0x100004));  // B's second ran with every B
    EXPECT_EQ(0u, word(0x100008));       // A returned 0
    EXPECT_EQ(1u, word(0x100030));       // the value B's first returned
    ASSERT_EQ(8u, word(0x10000C));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(i % 2 ? 1u : 2u, word(0x100010 + 4 * i)) << "call " << i;
    ASSERT_NO_FATAL_FAILURE(run(5));
    EXPECT_EQ(counted, word(0x100000));  // dequeued: nothing counts
}

// An exit record installed with B0:19 takes every VBlank to the program's own
// handler, on its own stack, with the record's registers; the handler changes
// the interrupted s2 through the thread block and ReturnFromException brings
// that back. B0:18 takes the exit away again.
TEST_F(BootRomKernel, CustomExitServesVBlankAndChangesTheSavedRegisters) {
    ASSERT_NO_FATAL_FAILURE(start("kernel_custom_exit"));
    ASSERT_NO_FATAL_FAILURE(run(40));
    EXPECT_EQ(1u, word(0x100014)) << "the program's own checks failed; " << tty_text();
    EXPECT_GE(word(0x100000), 10u);
    EXPECT_EQ(1u, word(0x100008));           // v0 as a long jump returning 1
    EXPECT_EQ(0x80102000u, word(0x10000C));  // the record's stack
    EXPECT_EQ(0x80100000u, word(0x100010));  // the record's s1
    EXPECT_EQ(9u, word(0x10001C));           // s2 as the block held it before the last raise
    EXPECT_EQ(0u, word(0x100020));           // ReturnFromException never returns
    EXPECT_GT(word(0x100018), 0u);           // the main loop ran between the VBlanks
}

// A handler the program puts in entry 40h of the A0 table sees each BREAK
// with its cause and EPC in the thread block, changes a register there and
// resumes after the BREAK with ReturnFromException.
TEST_F(BootRomKernel, InstalledUnresolvedEntryResumesAfterABreak) {
    ASSERT_NO_FATAL_FAILURE(start("kernel_break_entry"));
    ASSERT_NO_FATAL_FAILURE(run(2));
    EXPECT_EQ(3u, word(0x100000)) << tty_text();
    EXPECT_EQ(9u, word(0x100004));
    EXPECT_EQ(0x101u + 0x102u + 0x103u, word(0x10000C));
    EXPECT_EQ(0x30u, word(0x100010));
    EXPECT_EQ(1u, word(0x100014));
}

// The same entry sees a word load from an odd address (with BadVaddr) and a
// word no instruction uses, and resumes after each: the load leaves its
// register as it was.
TEST_F(BootRomKernel, InstalledUnresolvedEntrySeesAddressErrorAndReservedWord) {
    ASSERT_NO_FATAL_FAILURE(start("kernel_fault_entry"));
    ASSERT_NO_FATAL_FAILURE(run(2));
    EXPECT_EQ(2u, word(0x100000)) << tty_text();
    EXPECT_EQ(4u, word(0x100004));  // AdEL
    EXPECT_EQ(word(0x100008) + 8, word(0x100014));  // the reserved word follows the load and a nop
    EXPECT_EQ(0x80100001u, word(0x10000C));
    EXPECT_EQ(10u, word(0x100010));  // RI
    EXPECT_EQ(0x55u, word(0x100018));
    EXPECT_EQ(1u, word(0x10001C));
}

// One printf case: the format the guest gives the kernel, the one the host's
// printf takes for the same output, and the arguments.
struct PrintfCase {
    std::string format;
    std::vector<uint32_t> words;
    std::string expected;
};

class PrintfTable {
public:
    template <typename... A>
    void add_as(const char* guest_format, const char* host_format, A... args) {
        PrintfCase c{guest_format, {word_of(args)...}, {}};
        char buf[256];
        std::snprintf(buf, sizeof buf, host_format, args...);
        c.expected = buf;
        cases_.push_back(c);
    }
    template <typename... A>
    void add(const char* format, A... args) {
        add_as(format, format, args...);
    }
    // Puts the table where kernel_printf_table reads it; the expected output.
    std::string write(uint8_t* ram) {
        std::string out;
        const uint32_t n = uint32_t(cases_.size());
        std::memcpy(ram + 0x100000, &n, 4);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t entry[4] = {reserve(cases_[i].format), 0, 0, 0};
            for (size_t k = 0; k < cases_[i].words.size() && k < 3; ++k) entry[1 + k] = cases_[i].words[k];
            std::memcpy(ram + 0x100010 + 16 * i, entry, sizeof entry);
            out += cases_[i].expected + "\n";
        }
        for (const auto& [text, at] : strings_) std::memcpy(ram + (at & 0x1FFFFF), text.c_str(), text.size() + 1);
        std::memset(ram + 0x100004, 0, 4);
        return out;
    }

private:
    uint32_t word_of(int v) { return uint32_t(v); }
    uint32_t word_of(unsigned v) { return v; }
    uint32_t word_of(const char* s) { return reserve(s); }
    // A guest address for the string, written with the table.
    uint32_t reserve(const std::string& s) {
        const uint32_t at = 0x80110000u + next_;
        next_ += uint32_t(s.size() + 4) & ~3u;
        strings_.push_back({s, at});
        return at;
    }

    std::vector<PrintfCase> cases_;
    std::vector<std::pair<std::string, uint32_t>> strings_;
    uint32_t next_ = 0;
};

// The kernel's printf against the host's: flags - 0 # space +, width and
// precision (also given as *), and the conversions programs use.
TEST_F(BootRomKernel, PrintfFormatsAsTheHostPrintfDoes) {
    ASSERT_NO_FATAL_FAILURE(start("kernel_printf_table"));
    PrintfTable t;
    for (int v : {0, 7, -7, 42, -123, 2147483647, int(0x80000000u)}) {
        t.add("[%d]", v);
        t.add("[%i]", v);
        t.add("[%5d]", v);
        t.add("[%-5d]", v);
        t.add("[%05d]", v);
        t.add("[%+d]", v);
        t.add("[% d]", v);
        t.add("[%+05d]", v);
        t.add("[% -6d]", v);
        t.add("[%.3d]", v);
        t.add("[%8.3d]", v);
        t.add("[%-8.3d]", v);
        t.add("[%08.3d]", v);
        t.add("[%.0d]", v);
        t.add("[%3.0i]", v);
    }
    for (unsigned v : {0u, 8u, 0x1Fu, 255u, 511u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        t.add("[%u]", v);
        t.add("[%10u]", v);
        t.add("[%x]", v);
        t.add("[%X]", v);
        t.add("[%#x]", v);
        t.add("[%#X]", v);
        t.add("[%#08x]", v);
        t.add("[%-#10x]", v);
        t.add("[%.4x]", v);
        t.add("[%#.4x]", v);
        t.add("[%#.0x]", v);
        t.add("[%o]", v);
        t.add("[%#o]", v);
        t.add("[%6o]", v);
        t.add("[%#.3o]", v);
        t.add("[%#.0o]", v);
        t.add("[%-+ 8u]", v);
    }
    t.add("[%c]", int('A'));
    t.add("[%3c]", int('B'));
    t.add("[%-3c]", int('C'));
    for (const char* s : {"", "hi", "hello", "abcdef"}) {
        t.add("[%s]", s);
        t.add("[%8s]", s);
        t.add("[%-8s]", s);
        t.add("[%.3s]", s);
        t.add("[%6.2s]", s);
        t.add("[%-6.2s]", s);
        t.add("[%.0s]", s);
    }
    t.add("[%%]");
    t.add("[100%%]");
    t.add("[%*d]", 6, 42);
    t.add("[%-*d]", 6, 42);
    t.add("[%*d]", -6, 42);
    t.add("[%.*d]", 4, 7);
    t.add("[%*.*d]", 8, 3, -5);
    t.add("[%.*s]", 2, "abc");
    t.add("[%d %s %c]", 12, "mid", int('z'));
    // Flags after the width count as before it; %p is every digit of the address.
    t.add_as("[%2-d]", "[%-2d]", 5);
    t.add_as("[%4-x]", "[%-4x]", 0xAu);
    t.add_as("[%p]", "[%08x]", 0x80012345u);
    t.add_as("[%p]", "[%08x]", 0x1234u);
    const std::string expected = t.write(ram(0));
    ASSERT_NO_FATAL_FAILURE(run(3));
    ASSERT_EQ(1u, word(0x100004)) << tty_text();
    const std::string out = tty_text();
    const size_t body = out.find(ROM_BANNER);
    ASSERT_NE(body, std::string::npos) << out;
    EXPECT_EQ(expected, out.substr(body + std::strlen(ROM_BANNER)));
}

// A header that gives 0 as the stack base: the side-load hands over the
// kernel's stack, on which the program calls a function.
TEST_F(BootRomKernel, ProgramWithoutAStackRunsOnTheKernelsStack) {
    ASSERT_NO_FATAL_FAILURE(start("exe_stack_zero"));
    EXPECT_EQ(0x801FFFF0u, sideloaded_sp_);
    ASSERT_NO_FATAL_FAILURE(run(2));
    EXPECT_EQ(1u, word(0x10000C)) << tty_text();
    EXPECT_EQ(0x801FFFF0u, word(0x100000));
    EXPECT_EQ(0x801FFFF0u, word(0x100004));
    EXPECT_EQ(42u, word(0x100008));
    EXPECT_NE(tty_text().find("stack 801ffff0 twice 21 = 42\n"), std::string::npos) << tty_text();
}

}  // namespace
