// The dispatch hook, the periodic in-place passes and the VRAM patches, on
// guest RAM and a CPU record, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "tests/runtime/patches/text_xlate/xlate_test_util.h"

using namespace Kelvane;

namespace {

using Bytes = std::vector<uint8_t>;

// Puts source strings in guest RAM, loads a small TOML translation file, calls the hook and
// compares the bytes it leaves. A translated argument register ends up pointing at a scratch area
// below the guest stack pointer, while glyph labels, in-place messages and separators are
// rewritten where they lie, even by a dispatch with zero arguments. RAM, the translation tables
// and their counters are process-wide, so the fixture clears them and tests that reload in a loop
// clear the tables again. Environment switches must be set before load, and load must come before
// the dispatch that uses the records.
constexpr uint32_t k_sp = 0x801FFF00;
// The hook places its first output 0x900 bytes below the stack pointer: 0x801FFF00 - 0x900 =
// 0x801FF600.
constexpr uint32_t k_scratch = k_sp - 0x900;
constexpr uint32_t k_str = 0x80050000;

std::string hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (uint8_t x : b) std::snprintf(t, sizeof t, "%02x", x), s += t;
    return s;
}

class XlateApply : public xlate_test::XlateTest {
protected:
    CPUState cpu{};
    void SetUp() override {
        XlateTest::SetUp();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = 0x80010123;
    }
    void TearDown() override {
        dirty_ram_power_on_reset();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        XlateTest::TearDown();
    }
    static void put(uint32_t addr, const Bytes& b) {
        // The mask folds a guest address into 2 MB of RAM, so 0x80050000 becomes offset 0x50000
        // and the mirror address 0x807FFFFD becomes 0x1FFFFD. There is no length check: the caller
        // must keep addr + size inside RAM.
        std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFF), b.data(), b.size());
    }
    static Bytes get(uint32_t addr, size_t n) {
        const uint8_t* p = memory_get_ram_ptr() + (addr & 0x1FFFFF);
        return Bytes(p, p + n);
    }
    // One translation entry (TOML lines after src_hex) loaded for "en".
    void load(const std::string& records) {
        write("a.toml", records);
        init("en");
    }
    // Rewrites a0 to a3 on every call, so a redirected register must be checked before the next
    // dispatch. The stack pointer and ra persist between calls, and the fixed pc is the one the
    // capture test expects to find recorded.
    void dispatch(uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        cpu.gpr[4] = a0, cpu.gpr[5] = a1, cpu.gpr[6] = a2, cpu.gpr[7] = a3;
        text_xlate_on_dispatch(&cpu, 0x80012340);
    }
};

// Builds one TOML record. The English text goes in unescaped, so "A\\nB" in a test reaches the
// TOML parser as a backslash and n, which it decodes to a line feed. A null term leaves the key
// out, which selects the nul form.
std::string entry(const Bytes& src, const std::string& en, const char* term = nullptr) {
    std::string s = "[[entry]]\nsrc_hex = \"" + hex(src) + "\"\nen = \"" + en + "\"\n";
    if (term) s += std::string("term = \"") + term + "\"\n";
    return s;
}

// The terminator found in RAM, not the entry's term, decides the output form. After an FF FF
// source the line feed becomes FE FF and the output ends in FF FF; after a 00 source the line feed
// is dropped and the output ends in a single 00.
TEST_F(XlateApply, TerminatorsAndLineFeeds) {
    struct Case {
        const char* name;
        Bytes source;  // with its terminator
        const char* term;
        Bytes want;
    } cases[] = {
        {"ffff entry, ffff source", {0x41, 0x42, 0x43, 0xFF, 0xFF}, "ffff",
         {0x82, 0x60, 0xFE, 0xFF, 0x82, 0x61, 0xFF, 0xFF}},
        {"nul entry, nul source", {0x41, 0x42, 0x43, 0x00}, nullptr, {0x82, 0x60, 0x82, 0x61, 0x00}},
        {"nul entry, ffff source", {0x41, 0x42, 0x43, 0xFF, 0xFF}, nullptr,
         {0x82, 0x60, 0xFE, 0xFF, 0x82, 0x61, 0xFF, 0xFF}},
        {"none entry, nul source", {0x41, 0x42, 0x43, 0x00}, "none", {0x82, 0x60, 0x82, 0x61, 0x00}},
    };
    for (const Case& c : cases) {
        xlate::clear_all_for_test();
        // Blank RAM keeps output left by the previous case from satisfying the comparison.
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        // src_hex must not contain the terminator, so one byte is cut for a 00 ending and two for
        // FF FF; both leave 41 42 43.
        const Bytes body(c.source.begin(), c.source.end() - (c.source.back() == 0 ? 1 : 2));
        load(entry(body, "A\\nB", c.term));
        put(k_str, c.source);
        dispatch(k_str);
        EXPECT_EQ(cpu.gpr[4], k_scratch) << c.name;
        EXPECT_EQ(hex(get(k_scratch, c.want.size())), hex(c.want)) << c.name;
    }
}

// Capture needs more than translation does: three single-byte characters are enough for a table
// hit, yet the inventory stays empty even with capture switched on.
TEST_F(XlateApply, ThreeVisibleBytesTranslateButAreNotCaptured) {
    load(entry({0x41, 0x42, 0x43}, "Z"));
    xlate::g_capture_on.store(1);
    put(k_str, {0x41, 0x42, 0x43, 0x00});
    dispatch(k_str);
    EXPECT_EQ(hex(get(k_scratch, 3)), "827900");
    EXPECT_EQ(xlate::g_inv.size(), 0u);
    EXPECT_EQ(xlate::g_hits.load(), 1u);
}

TEST_F(XlateApply, LittleEndianSwitch) {
    setenv("PSX_XLATE_LE", "1", 1);
    load(entry({0x41, 0x42, 0x43}, "A"));
    put(k_str, {0x41, 0x42, 0x43, 0x00});
    dispatch(k_str);
    // Fullwidth A is code 0x8260. With the switch on, its low byte is stored first, giving 60 82
    // and then the 00 terminator.
    EXPECT_EQ(hex(get(k_scratch, 3)), "608200");
}

TEST_F(XlateApply, ControlByteInNulSourceNeedsAllowNul) {
    for (const char* allow : {"0", "1"}) {
        xlate::clear_all_for_test();
        setenv("PSX_XLATE_ALLOW_NUL", allow, 1);
        env_reset_for_test();
        load(entry({0x41, 0x05, 0x42, 0x43}, "A"));
        put(k_str, {0x41, 0x05, 0x42, 0x43, 0x00});
        dispatch(k_str);
        // With "0" the 05 byte keeps the string from being translated and a0 still points at the
        // source; with "1" the same bytes match the entry.
        EXPECT_EQ(cpu.gpr[4] == k_scratch, allow[0] == '1') << allow;
    }
}

TEST_F(XlateApply, ScratchFollowsStackPointerRoundedToEight) {
    load(entry({0x41, 0x42, 0x43}, "A"));
    // 0x801FFF04 - 0x900 is 0x801FF604, which rounds down to 0x801FF600, the same address that the
    // already aligned pointer gives.
    for (uint32_t sp : {k_sp, k_sp + 4}) {
        xlate::clear_all_for_test();
        load(entry({0x41, 0x42, 0x43}, "A"));
        put(k_str, {0x41, 0x42, 0x43, 0x00});
        cpu.gpr[29] = sp;
        dispatch(k_str);
        EXPECT_EQ(cpu.gpr[4], k_sp - 2304) << std::hex << sp;
    }
}

TEST_F(XlateApply, OwnScratchOutputIsIgnored) {
    load(entry({0x41, 0x42, 0x43}, "A") + entry({0x82, 0x60}, "Q"));
    put(k_str, {0x41, 0x42, 0x43, 0x00});
    dispatch(k_str);
    ASSERT_EQ(cpu.gpr[4], k_scratch);
    // The output (82 60 00) would match the second entry; it is left alone.
    cpu.gpr[29] = k_sp - 0x100;
    dispatch(k_scratch);
    EXPECT_EQ(cpu.gpr[4], k_scratch);
    EXPECT_EQ(xlate::g_hits.load(), 1u);
}

// Both strings are translated within one dispatch, so a shared buffer would leave the first
// register pointing at the second text. The test fixes the first slot's address but requires only
// that the second differs.
TEST_F(XlateApply, TwoTranslatedRegistersGetTheirOwnScratch) {
    load(entry({0x41, 0x42, 0x43}, "A") + entry({0x44, 0x45, 0x46}, "B"));
    put(k_str, {0x41, 0x42, 0x43, 0x00});
    put(k_str + 0x100, {0x44, 0x45, 0x46, 0x00});
    dispatch(k_str, k_str + 0x100);
    EXPECT_NE(cpu.gpr[4], cpu.gpr[5]);
    EXPECT_EQ(cpu.gpr[4], k_scratch);
    EXPECT_EQ(hex(get(cpu.gpr[4], 3)), "826000");
    EXPECT_EQ(hex(get(cpu.gpr[5], 3)), "826100");
    EXPECT_EQ(xlate::g_hits.load(), 2u);
}

TEST_F(XlateApply, ReadsAndWritesStayInTheRamWindow) {
    load(entry({0x41, 0x42, 0x43}, "A"));
    put(0x807FFFFD, {0x41, 0x42, 0x43});  // runs to the window's end: ends as nul
    // Addresses outside the window must come back unchanged, including 0xFFFFFFFF, where adding
    // even one byte would wrap to zero.
    dispatch(0x807FFFFD, 0x1F800000, 0xFFFFFFFF, 0x00000001);
    EXPECT_EQ(cpu.gpr[4], k_scratch);
    EXPECT_EQ(cpu.gpr[5], 0x1F800000u);
    EXPECT_EQ(cpu.gpr[6], 0xFFFFFFFFu);
    // A stack pointer whose scratch leaves the window is refused.
    put(k_str, {0x41, 0x42, 0x43, 0x00});
    // 0x80000800 - 0x900 is 0x7FFFFF00, just below the window, so a0 keeps the source address. The
    // pointer 0x1F800200 further down lies outside the window from the start.
    cpu.gpr[29] = 0x80000800;
    dispatch(k_str);
    EXPECT_EQ(cpu.gpr[4], k_str);
    cpu.gpr[29] = 0x1F800200;
    dispatch(k_str);
    EXPECT_EQ(cpu.gpr[4], k_str);
}

// Of three candidates only the first is stored: it follows a zero byte and holds three Japanese
// characters. Dispatching it again raises its count instead of adding a second record.
TEST_F(XlateApply, CapturesJapaneseStrings) {
    load(entry({0x41, 0x42, 0x43, 0x44}, "x"));
    xlate::g_capture_on.store(1);
    const Bytes jp = {0x82, 0xA0, 0x82, 0xA2, 0x83, 0x41, 0x00};
    put(k_str + 1, jp);
    put(k_str + 0x101, {0x41, 0x82, 0xA0, 0x00});  // one kana only
    put(k_str + 0x200, {0x41, 0x82, 0xA0, 0x82, 0xA2, 0x00});  // preceded by 0x41: mid-string
    dispatch(k_str + 1, k_str + 0x101, k_str + 0x201);
    dispatch(k_str + 1);
    // Held to the end of the test because c refers to an element inside the shared map.
    std::lock_guard<std::mutex> lock(xlate::g_mtx);
    ASSERT_EQ(xlate::g_inv.size(), 1u);
    const CapturedString& c = xlate::g_inv.begin()->second;
    // The key is the hash of the six text bytes, without the terminator.
    EXPECT_EQ(xlate::g_inv.begin()->first, xlate_hash(jp.data(), 6));
    EXPECT_EQ(c.count, 2u);
    EXPECT_EQ(c.length, 6u);
    EXPECT_EQ(c.stored, 6u);
    EXPECT_EQ(c.addr, k_str + 1);
    EXPECT_EQ(c.pc, 0x80012340u);
    EXPECT_EQ(c.ra, 0x80010123u);
    EXPECT_FALSE(c.xl);
}

TEST_F(XlateApply, GlyphLabelOfOddWidth) {
    load("[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"0102\"\nwidth = 5\nen = \"ABC\"\n");
    put(0x80060000, {0x01, 0x02, 0x03, 0x04, 0x05});
    dispatch(0);
    // Width 5 has room for two whole two-byte codes, so A and B are written low byte first, C is
    // dropped and the fifth byte keeps its 05. The two source bytes are only the match; the write
    // covers more than they do.
    EXPECT_EQ(hex(get(0x80060000, 5)), "6082618205");
    EXPECT_EQ(xlate::g_glyph_pending, 0);
}

TEST_F(XlateApply, GlyphLabelWaitsForItsSource) {
    load("[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"0102\"\nwidth = 4\nen = \"A\"\n");
    dispatch(0);
    EXPECT_EQ(xlate::g_glyph_pending, 1);
    EXPECT_EQ(hex(get(0x80060000, 4)), "00000000");
    put(0x80060000, {0x01, 0x02});
    for (int i = 0; i < 512; ++i) dispatch(0);  // the next pass is on call 512
    // The label is padded to its width with the fullwidth space 0x8140, stored as 40 81.
    EXPECT_EQ(hex(get(0x80060000, 4)), "60824081");
    EXPECT_EQ(xlate::g_glyph_pending, 0);
}

// The first label's source does match, but 0x80060000 + 0xFFFFFFF0 wraps in 32 bits to 0x8005FFF0,
// which would look in range. The other records start on the window's last byte and need two. A
// refused record stays pending and its memory untouched.
TEST_F(XlateApply, PatchesPastTheWindowEndStayPending) {
    load("[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"0102\"\nwidth = 0xFFFFFFF0\nen = \"A\"\n"
         "[[glyph_label]]\naddr = 0x807FFFFF\nsrc_hex = \"0102\"\nwidth = 2\nen = \"A\"\n"
         "[[entry]]\nsrc_hex = \"0102\"\nen = \"A\"\nram_addr = 0x807FFFFF\n"
         "[[msg_sep]]\naddr = 0x807FFFFF\n");
    put(0x80060000, {0x01, 0x02});
    dispatch(0);
    EXPECT_EQ(xlate::g_glyph_pending, 2);
    EXPECT_EQ(xlate::g_msg_inplace_pending, 1);
    EXPECT_EQ(xlate::g_msg_sep_pending, 1);
    EXPECT_EQ(hex(get(0x80060000, 2)), "0102");
}

TEST_F(XlateApply, PatchedTextPagesKeepTheirImageInStep) {
    // A label inside the game text: the guard's image takes the new bytes, so
    // the page still counts as unchanged code afterwards.
    put(0x80060000, {0x01, 0x02, 0x03, 0x04});
    // The image is registered while RAM still holds the source bytes, before the label is applied;
    // in the other order it would already contain the patched text and the test would prove
    // nothing.
    dirty_ram_register_text_image(0x60000, memory_get_ram_ptr() + 0x60000, 0x1000);
    load("[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"0102\"\nwidth = 4\nen = \"AB\"\n");
    dispatch(0);
    ASSERT_EQ(hex(get(0x80060000, 4)), "60826182");
    // Reports the halfword that RAM already holds, 60 82 read as 0x8260, so the page's contents do
    // not change here.
    text_guard_note_write(0x60000, 0x8260, 2);
    EXPECT_EQ(dirty_ram_text_native_ok(0x80060000), 1);
}

// An in-place text is cut to the source's length and its terminator goes right after that. With a
// six-byte source "ABCD" loses its D and 00 replaces the first 09 filler. The ffff form pads with
// fullwidth spaces up to the source length, while none writes just the text and leaves the rest of
// the source standing.
TEST_F(XlateApply, InPlaceMessages) {
    struct Case {
        const char* term;
        const char* text;
        const char* want;  // 10 bytes from the address
    } cases[] = {
        {"nul", "ABCD", "60826182628200090909"},
        {"ffff", "A", "6082408140814081ffff"},
        {"none", "A", "608282a282a482a60909"},  // no fill, no terminator
        {"nul", "ABCDEFG", "60826182628200090909"},
        {"nul", "A\\nB", "6082feff618200090909"},
    };
    for (const Case& c : cases) {
        xlate::clear_all_for_test();
        const uint32_t at = 0x80070000;
        const Bytes src = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4};
        Bytes ram = src;
        ram.insert(ram.end(), {9, 9, 9, 9});
        put(at, ram);
        if (std::string(c.term) != "nul") {  // 8-byte source for these
            put(at, {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 9, 9});
            load("[[entry]]\nsrc_hex = \"82a082a282a482a6\"\nen = \"" + std::string(c.text) + "\"\nterm = \"" +
                 c.term + "\"\nram_addr = 0x80070000\n");
        } else {
            load("[[entry]]\nsrc_hex = \"" + hex(src) + "\"\nen = \"" + c.text + "\"\nram_addr = 0x80070000\n");
        }
        dispatch(0);
        EXPECT_EQ(hex(get(at, 10)), c.want) << c.term << " " << c.text;
        EXPECT_EQ(xlate::g_msg_inplace_pending, 0);
    }
}

TEST_F(XlateApply, SeparatorTurnsFullwidthSpaceIntoTerminator) {
    load("[[msg_sep]]\naddr = 0x80070010\n[[msg_sep]]\naddr = 0x80070020\n");
    put(0x80070010, {0x40, 0x81});
    put(0x80070020, {0x40, 0x82});
    dispatch(0);
    // The separator is compared low byte first: 40 81 is the space 0x8140 and becomes FF FF, while
    // 40 82 does not match and stays pending.
    EXPECT_EQ(hex(get(0x80070010, 2)), "ffff");
    EXPECT_EQ(hex(get(0x80070020, 2)), "4082");
    EXPECT_EQ(xlate::g_msg_sep_pending, 1);
}

TEST_F(XlateApply, VramPatchFiresAfterTheUploadOfItsSource) {
    gpu_init();
    load("[[vram_patch]]\nx = 0\ny = 0\nw = 4\nh = 1\nsrc_hex = \"0100020003000400\"\nen_hex = \"0a000b000c000d00\"\n");
    const uint16_t src[4] = {1, 2, 3, 4};
    for (int j = 0; j < 4; ++j) gr_vram_write(j, 0, src[j]);
    // This upload covers columns from 1 on and misses the patch's column 0, so nothing is applied
    // although the source pixels are already in place.
    text_xlate_vram_upload(1, 0, 64, 64);
    EXPECT_EQ(gr_vram_read(0, 0), 1);
    text_xlate_vram_upload(0, 0, 64, 64);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(gr_vram_read(j, 0), 10 + j);
    text_xlate_vram_upload(0, 0, 64, 64);  // no longer the source: no change
    EXPECT_EQ(xlate::g_vram_patches[0].applied, 1u);
    for (int j = 0; j < 4; ++j) gr_vram_write(j, 0, src[j]);
    // The vpatch command tries the patches itself, without an upload. The source was just written
    // back, so it applies one now and the total goes from 1 to 2.
    EXPECT_EQ(json("vpatch"), "{\"applied_now\":1,\"patches\":[{\"x\":0,\"y\":0,\"w\":4,\"h\":1,\"applied\":2}]}");
}

// Letters and digits map by offset within their range, as in 0x8260 + 25 = 0x8279 for Z.
// Characters without a mapping, such as # and ~, become the fullwidth space 0x8140.
TEST_F(XlateApply, FullwidthMapping) {
    struct Case {
        uint32_t code;
        uint16_t want;
    } cases[] = {{'A', 0x8260}, {'Z', 0x8279}, {'a', 0x8281}, {'z', 0x829A}, {'0', 0x824F}, {'9', 0x8258},
                 {'!', 0x8149}, {'"', 0x8168}, {'?', 0x8148}, {'_', 0x8151}, {' ', 0x8140}, {'#', 0x8140},
                 {'~', 0x8140}, {10, 0x8140},  {'@', 0x8197}, {'/', 0x815E}};
    for (const Case& c : cases) EXPECT_EQ(fw_sjis_for_ascii(c.code), c.want) << c.code;
}

// Malformed or four-byte input gives one space per byte, so the truncated pair E3 80 yields two,
// whereas a well-formed but unmapped character such as C3 A9 yields one. Control bytes pass
// through as single bytes here, although the mapping function alone turns 10 into a space.
TEST_F(XlateApply, TextDecoding) {
    struct Case {
        std::string text;
        std::string want;  // sj_transcode as hex
    } cases[] = {
        {"A", "8260"},
        {"\xEF\xBC\xA1", "8260"},          // fullwidth A
        {"\xE3\x80\x80", "8140"},          // ideographic space
        {"\xC3\xA9", "8140"},              // e acute
        {"\x80" "A", "81408260"},          // stray continuation
        {"\xF0\x9F\x98\x80", "8140814081408140"},  // four-byte form: one space per byte
        {"A\xE3\x80", "82608140" "8140"},  // truncated
        {"\r\x0c\n", "0d0c0a"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> out = sj_transcode(c.text, false);
        EXPECT_EQ(hex(out), c.want) << c.text;
    }
}

}  // namespace
