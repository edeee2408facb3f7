// PS-X EXE parser: good and bad headers, BSS placement, guard tag and the
// analysis bound.
#include "runtime/cdrom/psx_exe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/guest_exe.h"

namespace {

using Kelvane::PS1ExeParser;

// The defaults form a valid header with 0x800 bytes of text and the entry at its start. Test
// tables fill it by position, so the order of the members matters.
struct Spec {
    uint32_t entry = 0x80010000;
    uint32_t load = 0x80010000;
    uint32_t size = 0x800;
    uint32_t bss = 0;
    uint32_t bss_size = 0;
    const char* magic = "PS-X EXE";
};

// Stores v little-endian, as the header fields need: 0x80010000 becomes 00 00 01 80. The caller
// must make sure that o + 3 is inside the buffer.
void put(std::vector<uint8_t>& b, uint32_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> make_exe(const Spec& s, uint32_t payload = 0xFFFFFFFF) {
    const uint32_t n = payload == 0xFFFFFFFF ? s.size : payload;
    std::vector<uint8_t> b(2048 + size_t(n), 0);
    // Copies without the terminator, so a shorter magic is followed by zeros from the cleared
    // buffer.
    std::memcpy(b.data(), s.magic, std::strlen(s.magic));
    put(b, 0x10, s.entry);
    put(b, 0x18, s.load);
    put(b, 0x1C, s.size);
    put(b, 0x28, s.bss);
    put(b, 0x2C, s.bss_size);
    // The text counts up from 0x11 and wraps at 256, so it is mostly non-zero. The BSS overlap
    // cases depend on that.
    for (uint32_t i = 0; i < n; ++i) b[2048 + i] = uint8_t(0x11 + i);
    return b;
}

// A message does not imply failure: the entry just past the text parses with ok true and still
// leaves a warning in the error string.
struct HeaderCase {
    const char* name;
    Spec spec;
    bool ok;
    const char* message;  // exact error text ("" = none)
};

TEST(PsxExe, HeaderTable) {
    Spec full;
    full.load = full.entry = 0x80010000;
    // 0x80010000 + 0x7F0000 is 0x80800000, exactly the exclusive end of the 8 MiB window. One more
    // byte is the failing neighbour below.
    full.size = 0x7F0000;
    const HeaderCase cases[] = {
        {"kseg0", {}, true, ""},
        {"kseg1", {0xA0010000, 0xA0010000, 0x800}, true, ""},
        {"kuseg", {0x00010000, 0x00010000, 0x800}, true, ""},
        {"ends exactly at the RAM end", full, true, ""},
        {"one byte past the RAM end",
         {0x80010000, 0x80010000, 0x7F0001},
         false,
         "Load region overflows RAM: 0x80010000-0x80800001 (beyond 0x80800000)"},
        {"bad magic",
         {0x80010000, 0x80010000, 0x800, 0, 0, "CPE\x01"},
         false,
         "Invalid magic identifier. Expected 'PS-X EXE', got 'CPE\x01'"},
        {"load address in KSEG2",
         {0x80010000, 0xC0010000, 0x800},
         false,
         "Invalid load address 0xC0010000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"load address past 8 MiB",
         {0x80800000, 0x80800000, 0x800},
         false,
         "Invalid load address 0x80800000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"text size above 8 MiB",
         {0x80000000, 0x80000000, 0x800001},
         false,
         "Suspicious file size: 8388609 bytes (> 8 MiB main-RAM window)"},
        {"entry outside RAM",
         {0x80900000, 0x80010000, 0x800},
         false,
         "Invalid entry point 0x80900000. Must be in main RAM (KUSEG, KSEG0 or KSEG1)"},
        {"segments differ",
         {0x80010000, 0x00010000, 0x800},
         false,
         "Entry point 0x80010000 (KSEG0) and load address 0x00010000 (KUSEG) are in different segments; an image "
         "has one link segment"},
        {"entry just past the text",
         {0x80010800, 0x80010000, 0x800},
         true,
         "Warning: Entry point 0x80010800 is outside loaded range [0x80010000, 0x80010800). This may indicate "
         "overlay-based loading."},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale text shows that a clean parse clears the string, since those rows expect an
        // empty message.
        std::string err = "stale";
        // The row with 0x800001 bytes of text gets a 4-byte payload, which avoids building an 8
        // MiB buffer. Its message shows that the size limit is checked before the header is
        // compared with the real length.
        auto exe = PS1ExeParser::parse_buffer(make_exe(c.spec, c.spec.size > 0x800000 ? 4 : 0xFFFFFFFF), err);
        EXPECT_EQ(c.ok, exe.has_value());
        EXPECT_EQ(c.message, err);
        if (exe) {
            EXPECT_EQ(c.spec.size, exe->text.size());
            // 0x11 is the first byte make_exe puts after the header, so this catches text taken
            // from a wrong offset.
            EXPECT_EQ(0x11, exe->text[0]);
            EXPECT_EQ(c.spec.entry, exe->exe_header.initial_pc());
        }
    }
}

TEST(PsxExe, ZeroTextSize) {
    Spec s;
    s.size = 0;
    std::string err;
    // Four payload bytes bring the file to the 2052-byte minimum, so the zero in the header is
    // what gets reported and not a short buffer.
    EXPECT_FALSE(PS1ExeParser::parse_buffer(make_exe(s, 4), err));
    EXPECT_EQ("Invalid file size: 0 bytes", err);
}

TEST(PsxExe, SizesThatDoNotFit) {
    Spec s;
    s.size = 0x800;
    std::string err;
    // 0x7FC is 2044, so the buffer has 2048 + 2044 = 4092 bytes where the header asks for 4096.
    EXPECT_FALSE(PS1ExeParser::parse_buffer(make_exe(s, 0x7FC), err));
    EXPECT_EQ("File size mismatch: header specifies 4096 bytes total (2048 + 2048), got 4092", err);
    // One byte below the minimum. The buffer is all zeros and has no magic either, so the length
    // check must come first.
    EXPECT_FALSE(PS1ExeParser::parse_buffer(std::vector<uint8_t>(2051), err));
    EXPECT_EQ("Buffer too small: 2051 bytes (minimum 2052 bytes)", err);
}

TEST(PsxExe, SmallestFile) {
    Spec s;
    // 2048 + 4 = 2052 bytes, the shortest length that passes the minimum.
    s.size = 4;
    std::string err;
    auto exe = PS1ExeParser::parse_buffer(make_exe(s), err);
    ASSERT_TRUE(exe.has_value()) << err;
    EXPECT_EQ(4u, exe->text.size());
}

TEST(PsxExe, Files) {
    const std::string dir = kelvane_test::test_out_dir();
    std::string err;
    EXPECT_FALSE(PS1ExeParser::parse_file(dir + "/missing.exe", err));
    EXPECT_EQ("Failed to open file: " + dir + "/missing.exe", err);

    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before its path reaches the parser.
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return dir + "/" + name;
    };
    EXPECT_FALSE(PS1ExeParser::parse_file(write("short.exe", std::vector<uint8_t>(2051)), err));
    EXPECT_EQ("File too small: 2051 bytes (minimum 2052 bytes)", err);

    Spec s;
    s.size = 4;
    auto exe = PS1ExeParser::parse_file(write("tiny.exe", make_exe(s)), err);
    ASSERT_TRUE(exe.has_value()) << err;

    // Larger than any header can describe: refused before it is read.
    const std::string huge = dir + "/huge.exe";
    // resize_file needs an existing file, so an empty one is created first. It then grows to 2048
    // + 8388609 = 8390657 bytes, one byte more than the header plus 8 MiB of text.
    std::ofstream(huge, std::ios::binary).close();
    std::filesystem::resize_file(huge, 2048 + 0x800001);
    EXPECT_FALSE(PS1ExeParser::parse_file(huge, err));
    EXPECT_EQ("File size mismatch: file is 8390657 bytes, more than a PS-X EXE can hold", err);

    auto hello = PS1ExeParser::parse_file(kelvane_test::guest_exe_path("hello"), err);
    ASSERT_TRUE(hello.has_value()) << err;
    EXPECT_EQ(0x80010000u, hello->exe_header.load_address());
}

TEST(PsxExe, BssPlacement) {
    struct Case {
        const char* name;
        uint32_t bss, bss_size;
        bool zero_tail;
        const char* message;
    };
    // The text covers [0x80010000, 0x80010800). A BSS size of zero makes the address irrelevant,
    // even 0x12345678. The inside rows start at text offset 0x700 and run 0x100 past the end, so
    // just the last 0x100 text bytes overlap.
    const Case cases[] = {
        {"no bss", 0x12345678, 0, false, ""},
        {"after the text", 0x80010800, 0x100, false, ""},
        {"inside, over zero bytes", 0x80010700, 0x200, true, ""},
        {"inside, over code", 0x80010700, 0x200, false,
         "BSS section [0x80010700, 0x80010900) overlaps non-zero code/data [0x80010000, 0x80010800)"},
        {"before the text", 0x8000F000, 0x100, false,
         "BSS section [0x8000F000, 0x8000F100) begins before code [0x80010000, 0x80010800)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spec s;
        s.bss = c.bss;
        s.bss_size = c.bss_size;
        auto bytes = make_exe(s);
        // Clears text offsets 0x700 to 0x7FF, the part shared with the BSS, so that zeroing the
        // BSS would lose nothing.
        if (c.zero_tail) std::fill(bytes.begin() + 2048 + 0x700, bytes.end(), 0);
        std::string err;
        auto exe = PS1ExeParser::parse_buffer(bytes, err);
        EXPECT_EQ(c.message[0] == 0, exe.has_value());
        EXPECT_EQ(c.message, err);
    }
    // One non-zero byte in a zero tail is enough.
    Spec s;
    s.bss = 0x80010700;
    s.bss_size = 0x200;
    auto bytes = make_exe(s);
    std::fill(bytes.begin() + 2048 + 0x700, bytes.end(), 0);
    // Offset 0x7FF is the last text byte and still inside the BSS, so the overlap has to be
    // scanned to its very end.
    bytes[2048 + 0x7FF] = 1;
    std::string err;
    EXPECT_FALSE(PS1ExeParser::parse_buffer(bytes, err));
}

TEST(PsxExe, GuardTag) {
    struct Case {
        uint32_t guard, size, expect;
        bool tag;
    };
    // A guard counts when it is tagged, non-zero, a multiple of 4, at most 4096, and leaves at
    // least 4 bytes of text. With 4096, a text of 4100 leaves 4 and passes, while 4099 leaves 3
    // and gives 0. 4100 is aligned and fits in 0x2000 but is over the limit.
    const Case cases[] = {
        {4096, 4100, 4096, true}, {4096, 4099, 0, true}, {6, 0x800, 0, true},
        {0, 0x800, 0, true},      {8, 0x800, 8, true},   {8, 0x800, 0, false},
        {4100, 0x2000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guard);
        Spec s;
        s.size = c.size;
        auto bytes = make_exe(s);
        // The tag takes header bytes 0x7E0 to 0x7E7 and the count follows at 0x7E8. Copying 8
        // bytes leaves out the terminator.
        if (c.tag) std::memcpy(bytes.data() + 0x7E0, "KLVNGRD1", 8);
        put(bytes, 0x7E8, c.guard);
        std::string err;
        auto exe = PS1ExeParser::parse_buffer(bytes, err);
        // A guard that is turned down does not fail the parse; it just reads as zero.
        ASSERT_TRUE(exe.has_value()) << err;
        EXPECT_EQ(c.expect, exe->guard_bytes);
        // The standalone decoder must agree with the value the parser stored.
        EXPECT_EQ(c.expect, Kelvane::decode_analysis_guard_bytes(exe->exe_header, c.size));
    }
}

TEST(PsxExe, StaticAnalysisBound) {
    Spec s;
    // 0x1234 is deliberately not page-sized: rounded up to 4 KiB it is 0x2000, which lets the
    // table tell the exact size, the rounded size and other sizes apart.
    s.size = 0x1234;
    s.entry = 0x80010100;
    auto bytes = make_exe(s);
    std::memcpy(bytes.data() + 0x7E0, "KLVNGRD1", 8);
    put(bytes, 0x7E8, 8);
    std::string err;
    auto exe = PS1ExeParser::parse_buffer(bytes, err);
    ASSERT_TRUE(exe.has_value());
    ASSERT_EQ(8u, exe->guard_bytes);

    struct Case {
        uint32_t a;
        bool ok;
        const char* message;
    };
    // 0x7F1000 from the load address ends at 0x80801000, past RAM. 0x100 ends exactly at the
    // entry, and the end is exclusive, so the entry is left out. Above the real size just 0x2000
    // is accepted; below it the bound must be a multiple of 0x1000.
    const Case cases[] = {
        {0, false, "game.text_size must be nonzero"},
        {0x1002, false, "game.text_size 0x1002 is not instruction-aligned"},
        {0x7F1000, false, "game.text_size 0x7F1000 extends past PS1 RAM"},
        {0x100, false, "game.text_size 0x100 excludes entry_pc 0x80010100"},
        {0x3000, false,
         "game.text_size 0x3000 exceeds PS-X EXE size 0x1234 and is not its canonical page-rounded reservation"},
        {0x800, false, "truncated game.text_size 0x800 must be 4 KiB page-aligned"},
        {0x2000, true, ""},
        {0x1234, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        // The bound is applied in place, so each row needs its own copy.
        Kelvane::PS1Executable copy = *exe;
        std::string e;
        EXPECT_EQ(c.ok, Kelvane::apply_static_analysis_bound(copy, c.a, e));
        EXPECT_EQ(c.message, e);
        // Holds for both outcomes: a refused bound changes nothing, and the accepted 0x2000 does
        // not grow the text.
        EXPECT_EQ(0x1234u, copy.text.size());
        EXPECT_EQ(8u, copy.guard_bytes);
    }
    Kelvane::PS1Executable cut = *exe;
    // 0x1000 is page-aligned, below 0x1234 and beyond the entry at offset 0x100, so it really
    // cuts. The header size must follow the text, and the guard is dropped because it described
    // the old end.
    EXPECT_TRUE(Kelvane::apply_static_analysis_bound(cut, 0x1000, err));
    EXPECT_EQ(0x1000u, cut.text.size());
    EXPECT_EQ(0x1000u, cut.exe_header.text_size());
    EXPECT_EQ(0u, cut.guard_bytes);

    Kelvane::PS1Executable broken = *exe;
    // The header still says 0x1234 (4660) while the text has 10 bytes. The bound itself would be
    // valid, so the error comes from that disagreement.
    broken.text.resize(10);
    EXPECT_FALSE(Kelvane::apply_static_analysis_bound(broken, 0x1000, err));
    EXPECT_EQ("cannot apply analysis bound: EXE payload is 10 bytes, header is 4660", err);
}

}  // namespace
