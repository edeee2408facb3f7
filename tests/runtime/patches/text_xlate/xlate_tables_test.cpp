// The translation folder loader, hex text, the language choice and the JSON
// report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/env.h"
#include "tests/runtime/patches/text_xlate/xlate_test_util.h"

using namespace Kelvane;
using xlate_test::table_text;
using xlate_test::XlateTest;

namespace {

// Writes small TOML files into a temporary translations folder, runs the loader on it and checks
// three things: the log line on standard error, the shared tables, and the JSON report made from
// them. Tests that look a text up hash the source bytes below and read the table under its lock.
// The loader's choice of language depends on its argument and on PSX_LANG, so tests that change
// the environment reset the cached settings before the next call. The fixture clears the tables
// before and after a test, but cases inside one test share them unless they clear them.
const std::vector<uint8_t> k_src = {0x82, 0xA0, 0x82, 0xA2};

// The key is a parameter so that a test can store the text under any language. The text is
// inserted unescaped, and the closing line feed lets a caller append further keys, such as
// ram_addr, to the same record.
std::string entry(const std::string& src_hex, const std::string& key, const std::string& text) {
    return "[[entry]]\nsrc_hex = \"" + src_hex + "\"\n" + key + " = \"" + text + "\"\n";
}

TEST_F(XlateTest, BytewiseSortedFileOrderDecidesADuplicate) {
    // Many names, so the folder's own (hash) order is unlikely to end on the
    // bytewise last one; "_" sorts after the capitals and before the small letters.
    const char* names[] = {"m", "B", "q", "_x", "a", "Z", "k2", "k10", "zq", "y", "e", "Q", "c", "w", "g", "s"};
    for (const char* n : names) write(std::string(n) + ".toml", entry("82a082a2", "en", std::string("from ") + n));
    // The extension match is case-sensitive: this file would sort last and win if it were read,
    // but the text comes from zq.toml and the count stays at 16.
    write("zzz.TOML", entry("82a082a2", "en", "from zzz"));
    const std::string log = init();
    EXPECT_EQ(table_text(k_src), "from zq");
    // The log counts records read, not distinct sources: sixteen entries with the same key still
    // report 16.
    EXPECT_NE(log.find("loaded 16 entries"), std::string::npos) << log;
    EXPECT_NE(log.find("from 16 file(s)"), std::string::npos) << log;
}

// An entry with ram_addr counts twice, as an entry and as an in-place message. The separator with
// address 0 is dropped, and since the log line does not mention separators the tables are checked
// for them directly.
TEST_F(XlateTest, LoadedLineCountsEveryKind) {
    write("a.toml", entry("82a082a2", "en", "Hi") + "ram_addr = 0x80020000\n" +
                        "[[glyph_label]]\naddr = 0x80030000\nsrc_hex = \"82a0\"\nwidth = 4\nen = \"AB\"\n"
                        "[[vram_patch]]\nx = 0\ny = 0\nw = 2\nh = 1\nsrc_hex = \"01000200\"\nen_hex = \"03000400\"\n"
                        "[[msg_sep]]\naddr = 0x80040000\n[[msg_sep]]\naddr = 0\n");
    const std::string log = init("es");
    const std::string dir = (game / "translations").string();
    EXPECT_EQ(log, "[xlate] loaded 1 entries + 1 glyph-labels + 1 vram-patches + 1 msg-inplace from 1 file(s) in " +
                       dir + " (lang=es apply=on)\n");
    std::lock_guard<std::mutex> lock(xlate::g_mtx);
    EXPECT_EQ(xlate::g_msg_seps.size(), 1u);
    EXPECT_EQ(xlate::g_msg_sep_pending, 1);
    EXPECT_EQ(xlate::g_vram_patch_n, 1);
}

// A syntax error costs the whole file but not its neighbours: the files before and after it in
// sort order both load. The doubled equals sign stands on the file's third line.
TEST_F(XlateTest, BrokenFileIsSkippedWithItsLineAndOthersLoad) {
    write("a.toml", entry("41424344", "en", "one"));
    write("b.toml", "[[entry]]\nsrc_hex = \"4142\"\nen = = \"x\"\n");
    write("c.toml", entry("82a082a2", "en", "two"));
    const std::string log = init();
    EXPECT_NE(log.find("[xlate] skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("b.toml"), std::string::npos) << log;
    EXPECT_NE(log.find("(line 3)"), std::string::npos) << log;
    EXPECT_NE(log.find("loaded 2 entries"), std::string::npos) << log;
    EXPECT_NE(log.find("from 2 file(s)"), std::string::npos) << log;
    EXPECT_EQ(table_text(k_src), "two");
}

// Elements are numbered from one in the message, so the integer is #1 and the valid table after it
// still loads. A glyph_label that is a string instead of an array must not throw either.
TEST_F(XlateTest, NonTableElementIsSkippedNotThrown) {
    write("a.toml", "entry = [1, {src_hex = \"82a082a2\", en = \"ok\"}]\nglyph_label = \"x\"\n");
    std::string log;
    EXPECT_NO_THROW(log = init());
    EXPECT_NE(log.find("entry #1 is not a table"), std::string::npos) << log;
    EXPECT_EQ(table_text(k_src), "ok");
}

// English is the fallback only when the chosen language's key is absent. A key that is present but
// empty or not a string gives no translation at all, and a lone French text is not used for
// English.
TEST_F(XlateTest, LanguageChoosesTheTextKey) {
    struct Case {
        const char* record;
        const char* lang;
        const char* want;
    } cases[] = {
        {"en = \"hello\"\n", "fr", "hello"},
        {"en = \"hello\"\nfr = \"\"\n", "fr", "<none>"},
        {"en = \"hello\"\nfr = 5\n", "fr", "<none>"},
        {"en = \"hello\"\nfr = \"salut\"\n", "fr", "salut"},
        {"fr = \"salut\"\n", "en", "<none>"},
    };
    for (const Case& c : cases) {
        xlate::clear_all_for_test();
        write("a.toml", std::string("[[entry]]\nsrc_hex = \"82a082a2\"\n") + c.record);
        init(c.lang);
        EXPECT_EQ(table_text(k_src), c.want) << c.record << " lang " << c.lang;
    }
}

// With jp the entries are still loaded, including one that has just an English text, but labels
// and separators are left out and applying stays off.
TEST_F(XlateTest, NativeLanguageLoadsEntriesOnly) {
    write("a.toml", entry("82a082a2", "jp", "x") + entry("82a482a6", "en", "y") +
                        "[[glyph_label]]\naddr = 0x80030000\nsrc_hex = \"82a0\"\nen = \"AB\"\n"
                        "[[msg_sep]]\naddr = 0x80040000\n");
    const std::string log = init("jp");
    EXPECT_NE(log.find("loaded 2 entries + 0 glyph-labels"), std::string::npos) << log;
    EXPECT_NE(log.find("(lang=jp apply=off)"), std::string::npos) << log;
    EXPECT_NE(json("stats").find("\"table_entries\":2"), std::string::npos);
    EXPECT_EQ(xlate::g_msg_seps.size(), 0u);
}

// A character that is not a hex digit, even a space, voids the whole text, while a lone last digit
// is merely dropped: "0A1" gives 0A. Halfwords are read low byte first, so ff00 is 0x00FF, and an
// odd number of bytes gives none.
TEST_F(XlateTest, HexText) {
    struct Case {
        const char* hex;
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> halves;
    } cases[] = {
        {"0A1", {0x0A}, {}},         {"0G", {}, {}},          {"0a 1b", {}, {}},
        {"", {}, {}},                {"F", {}, {}},           {"ff00", {0xFF, 0x00}, {0x00FF}},
        {"0102AbCd", {1, 2, 0xAB, 0xCD}, {0x0201, 0xCDAB}}, {"010203", {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex_to_bytes(c.hex), c.bytes) << c.hex;
        EXPECT_EQ(hex_to_halfwords(c.hex), c.halves) << c.hex;
    }
}

// The first entry survives as the single byte 0A; the other records are dropped. The first VRAM
// patch runs to 1000 + 30 = 1030, past the 1024 columns, and the second has one source halfword
// for a 2 by 1 area. The first label's width of 2 is shorter than its four source bytes, and the
// second has address 0.
TEST_F(XlateTest, RecordsWithBadKeysAreSkipped) {
    write("a.toml",
          "[[entry]]\nsrc_hex = \"0A1\"\nen = \"one byte\"\n"
          "[[entry]]\nsrc_hex = \"0G\"\nen = \"bad\"\n"
          "[[entry]]\nen = \"no source\"\n"
          "[[vram_patch]]\nx = 1000\ny = 0\nw = 30\nh = 1\nsrc_hex = \"00\"\nen_hex = \"00\"\n"
          "[[vram_patch]]\nx = 0\ny = 0\nw = 2\nh = 1\nsrc_hex = \"0100\"\nen_hex = \"03000400\"\n"
          "[[glyph_label]]\naddr = 0x80030000\nsrc_hex = \"82a082a2\"\nwidth = 2\nen = \"AB\"\n"
          "[[glyph_label]]\naddr = 0\nsrc_hex = \"82a0\"\nen = \"AB\"\n");
    const std::string log = init();
    EXPECT_NE(log.find("loaded 1 entries + 0 glyph-labels + 0 vram-patches"), std::string::npos) << log;
    EXPECT_EQ(table_text({0x0A}), "one byte");
}

TEST_F(XlateTest, EnvironmentLanguageWinsAndNullSwitchesOff) {
    write("a.toml", entry("82a082a2", "de", "hallo"));
    setenv("PSX_LANG", "de", 1);
    env_reset_for_test();
    init("fr");
    EXPECT_EQ(xlate::g_lang, "de");
    EXPECT_EQ(table_text(k_src), "hallo");
    text_xlate_set_language("fr");  // PSX_LANG still wins: no change
    EXPECT_EQ(xlate::g_lang, "de");
    unsetenv("PSX_LANG");
    env_reset_for_test();
    // Removing the variable does not disarm anything by itself; the null language below does that,
    // and it leaves the language name empty.
    EXPECT_TRUE(xlate::g_apply_armed.load());
    ::testing::internal::CaptureStderr();
    text_xlate_set_language(nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(xlate::g_apply_armed.load());
    EXPECT_NE(log.find("(lang= apply=off)"), std::string::npos) << log;
}

TEST_F(XlateTest, CaptureSwitchFromEnvironment) {
    struct Case {
        const char* value;
        bool before, after;
    } cases[] = {{"1", false, true}, {"0", true, false}, {"x", true, true}, {"x", false, false}};
    // "1" switches capture on and "0" switches it off. Another value such as "x" keeps the earlier
    // state, which is why it is tried from both.
    for (const Case& c : cases) {
        xlate::g_capture_on.store(c.before);
        setenv("PSX_XLATE_CAPTURE", c.value, 1);
        env_reset_for_test();
        init();
        EXPECT_EQ(bool(xlate::g_capture_on.load()), c.after) << c.value;
    }
}

TEST_F(XlateTest, MissingFolderIsSilent) {
    // The fixture creates the folder, so it has to be removed to reach this case.
    std::filesystem::remove_all(game / "translations");
    EXPECT_EQ(init(), "");
    EXPECT_FALSE(xlate::g_apply_armed.load());
}

TEST_F(XlateTest, GlyphJsonEscapesTextAndLanguage) {
    write("a.toml", "[[glyph_label]]\naddr = 0x80030000\nsrc_hex = \"82a0\"\nwidth = 4\n"
                    "en = \"say \\\"hi\\\" \\\\ \\u0001\"\n");
    init();
    // The text passes through two escapings: TOML decodes it to real quotes, a backslash and the
    // byte 01, and the report must escape them again. No dispatch has run, so the label is not
    // patched.
    EXPECT_EQ(json("glyph"),
              "[{\"addr\":\"80030000\",\"width\":4,\"patched\":false,\"en\":\"say \\\"hi\\\" \\\\ \\u0001\"}]");
    setenv("PSX_LANG", "e\"n", 1);
    env_reset_for_test();
    init();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and ignores the rest of the report.
    EXPECT_EQ(json("stats").rfind("{\"lang\":\"e\\\"n\",", 0), 0u) << json("stats");
}

TEST_F(XlateTest, JsonNeverPassesCapacity) {
    write("a.toml", entry("82a082a2", "en", "x"));
    init();
    char buf[16];
    std::memset(buf, 'Z', sizeof buf);
    // A capacity of 10 leaves room for nine characters and the terminator. The return value is the
    // number written, not the length of the full report, and the byte after the limit keeps its Z.
    const int n = text_xlate_debug_json("stats", buf, 10);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(buf[9], '\0');
    EXPECT_EQ(buf[10], 'Z');
    EXPECT_EQ(text_xlate_debug_json("stats", buf, 0), 0);
    EXPECT_EQ(text_xlate_debug_json("stats", nullptr, 10), 0);
    // A reload reads the folder again and replaces the table, so the count stays at 1.
    EXPECT_EQ(json("reload"), "{\"reloaded\":true,\"entries\":1}");
    EXPECT_EQ(json("vpatch"), "{\"applied_now\":0,\"patches\":[]}");
    EXPECT_EQ(json("todo"), "[]");
}

// The text holds quotes and a line feed, which survive only if the writer escapes them for TOML.
// Writing and reading use the same language.
TEST_F(XlateTest, WriterOutputReadsBack) {
    XlateFileRecords rec;
    rec.entries.push_back({{0x82, 0xA0, 0x82, 0xA2}, "Hi \"you\"\n", k_term_ffff, 0x80020000});
    rec.entries.push_back({{0x41, 0x42, 0x43}, "abc", k_term_none, 0});
    rec.glyphs.push_back({0x80030000, 6, {0x82, 0xA0}, "Label", false});
    rec.vram.push_back({4, 5, 2, 1, {1, 2}, {3, 0xFFFF}, 0});
    rec.seps.push_back({0x80040000, false});
    write("a.toml", xlate_write_file(rec, "es"));
    XlateFileRecords back;
    std::string err;
    ASSERT_TRUE(xlate_read_file(game / "translations" / "a.toml", "es", false, back, err)) << err;
    // The sizes are asserted before indexing, so a lost record ends the test instead of reading
    // past the vector.
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0].src, rec.entries[0].src);
    EXPECT_EQ(back.entries[0].text, rec.entries[0].text);
    EXPECT_EQ(back.entries[0].term, k_term_ffff);
    EXPECT_EQ(back.entries[0].ram_addr, 0x80020000u);
    EXPECT_EQ(back.entries[1].term, k_term_none);
    ASSERT_EQ(back.glyphs.size(), 1u);
    EXPECT_EQ(back.glyphs[0].width, 6u);
    EXPECT_EQ(back.glyphs[0].text, "Label");
    ASSERT_EQ(back.vram.size(), 1u);
    EXPECT_EQ(back.vram[0].dst, rec.vram[0].dst);
    ASSERT_EQ(back.seps.size(), 1u);
    EXPECT_EQ(back.seps[0].addr, 0x80040000u);
}

}  // namespace
