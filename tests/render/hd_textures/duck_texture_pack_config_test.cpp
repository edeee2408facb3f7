// config.yaml of DuckStation-layout packs: size and line limits, syntax
// notes, booleans, integers and cache limits with their clamps, quotes and
// comments, and the alias block with its path rules.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/render/hd_textures/duck_pack_fixture.h"

namespace fs = std::filesystem;
using duck_test::info_of;
using duck_test::open;
using duck_test::status_of;
using kelvane_test::duck_config;
using kelvane_test::duck_name;
using kelvane_test::duck_upload_key;
using kelvane_test::HdPackFolder;

namespace {

// No file with this name is put into the pack, so an entry for it has to come from the Aliases
// block.
const std::string k_alias = duck_name(duck_upload_key(DUCK_TEXTURE_C16, 0xA11A5, 8, 8), "");
// This one is a real file in the replacements folder, and an alias of the same name must not
// displace it.
const std::string k_scanned = duck_name(duck_upload_key(DUCK_TEXTURE_P8, 0x5CA7, 8, 8, 0x9A1E));

struct ConfigCase {
    const char* label;
    std::string yaml;
    std::string notes;  // the status text
    std::function<void(const DuckTexturePack&)> check;
};

// Used where refused input must leave nothing behind. The config record is compared byte by byte
// with the defaults; the two byte budgets and the entry count live outside it and are checked
// apart, 512 MiB being 512 << 20 = 536,870,912 bytes.
void expect_defaults(const DuckTexturePack& pack) {
    DuckTextureConfig config;
    duck_texture_pack_get_config(&pack, &config);
    const DuckTextureConfig defaults = duck_pack::default_config();
    EXPECT_EQ(std::memcmp(&config, &defaults, sizeof config), 0);
    EXPECT_EQ(pack.source_budget_bytes, 512ull << 20);
    EXPECT_EQ(pack.max_hash_cache_entries, 256u);
    EXPECT_EQ(pack.worker.decode_budget, 2048ull << 20);
}

// Notes follow the order of the lines and are joined by semicolons. An invalid value leaves the
// earlier one in place, so 4, 9 and then x yields 9 and one note. An unknown key is repeated in
// its note with printable UTF-8 kept and other bytes escaped: the pair C3 A9 stays as it is, while
// the lone C3 after it is written out as an escape.
std::vector<ConfigCase> option_cases() {
    // The line limit does not count the newline: the text up to and including the # is 22 bytes,
    // so 4096 - 22 more make a line of 4,096, which is still read. With 5,000 more the line is
    // dropped and noted, unless it is a comment, which is skipped without a note.
    return {
        {"Yes is true", "DumpTexturePages: Yes\n", "",
         [](const DuckTexturePack& p) { EXPECT_TRUE(p.config.dump_texture_pages); }},
        {"y is no boolean", "DumpTexturePages: y\n", "invalid config.yaml boolean: DumpTexturePages",
         [](const DuckTexturePack& p) { EXPECT_FALSE(p.config.dump_texture_pages); }},
        {"every true and false word",
         duck_config({"DumpFullTexturePages: ON", "DumpTextureForceAlphaChannel: 1", "DumpC16Textures: TRUE",
                      "ConvertCopiesToWrites: yes", "DumpVRAMWriteForceAlphaChannel: Off",
                      "ReducePaletteRange: 0", "ReplacementScaleLinearFilter: FALSE"}),
         "",
         [](const DuckTexturePack& p) {
             // Words match in any mix of case, and 1 and 0 count as well, but a bare y is refused.
             EXPECT_TRUE(p.config.dump_full_texture_pages);
             EXPECT_TRUE(p.config.dump_texture_force_alpha_channel);
             EXPECT_TRUE(p.config.dump_c16_textures);
             EXPECT_TRUE(p.config.convert_copies_to_writes);
             EXPECT_FALSE(p.config.dump_vram_write_force_alpha_channel);
             EXPECT_FALSE(p.config.reduce_palette_range);
             EXPECT_FALSE(p.config.replacement_scale_linear_filter);
         }},
        {"single-quoted no", "ReducePaletteRange: 'no'\n", "",
         [](const DuckTexturePack& p) { EXPECT_FALSE(p.config.reduce_palette_range); }},
        {"inline comment", "ReducePaletteRange: no # keep\n", "",
         [](const DuckTexturePack& p) { EXPECT_FALSE(p.config.reduce_palette_range); }},
        {"quoted value keeps its comment", "ReducePaletteRange: \"no # keep\"\n",
         "invalid config.yaml boolean: ReducePaletteRange",
         [](const DuckTexturePack& p) { EXPECT_TRUE(p.config.reduce_palette_range); }},
        {"quoted key and CRLF", "\"DumpC16Textures\": on\r\n", "",
         [](const DuckTexturePack& p) { EXPECT_TRUE(p.config.dump_c16_textures); }},
        {"cache limits clamp", duck_config({"MaxHashCacheVRAMUsageMB: 4096", "MaxReplacementCacheVRAMUsage: 0",
                                            "MaxHashCacheEntries: 99999"}),
         "",
         [](const DuckTexturePack& p) {
             // 4,096 MB is cut to the cap of 512 without a note, because a value over the cap is
             // still valid. A limit of 0 is kept as a budget of zero and does not stand for the
             // default.
             EXPECT_EQ(p.source_budget_bytes, 512ull << 20);
             EXPECT_EQ(p.worker.decode_budget, 0u);
             EXPECT_EQ(p.max_hash_cache_entries, 4096u);
         }},
        {"cache limits below the caps", duck_config({"MaxHashCacheVRAMUsageMB: 64", "MaxReplacementCacheVRAMUsage: 100",
                                                     "MaxHashCacheEntries: 12"}),
         "",
         [](const DuckTexturePack& p) {
             EXPECT_EQ(p.source_budget_bytes, 64ull << 20);
             EXPECT_EQ(p.worker.decode_budget, 100ull << 20);
             EXPECT_EQ(p.max_hash_cache_entries, 12u);
         }},
        {"cache limits fit 32 bits", duck_config({"MaxHashCacheEntries: 4294967295",
                                                  "MaxHashCacheVRAMUsageMB: 4294967296", "MaxReplacementCacheVRAMUsage: -1"}),
         "invalid config.yaml cache limit: MaxHashCacheVRAMUsageMB; invalid config.yaml cache limit: "
         "MaxReplacementCacheVRAMUsage",
         [](const DuckTexturePack& p) {
             // The largest 32-bit value is accepted and then clamped, whereas one more, or a minus
             // sign, makes the number invalid.
             EXPECT_EQ(p.max_hash_cache_entries, 4096u);
             // 512 MiB is both the cap and the default, so the value alone cannot tell a clamp
             // from a refusal; the note in the status text does.
             EXPECT_EQ(p.source_budget_bytes, 512ull << 20);
             EXPECT_EQ(p.worker.decode_budget, 2048ull << 20);
         }},
        {"integers", duck_config({"MaxVRAMWriteSplits: 3", "MaxVRAMWriteCoalesceWidth: 65535",
                                  "MaxVRAMWriteCoalesceHeight: 007", "DumpTextureWidthThreshold: 0",
                                  "DumpTextureHeightThreshold: 8", "DumpVRAMWriteWidthThreshold: 1",
                                  "DumpVRAMWriteHeightThreshold: 2"}),
         "",
         [](const DuckTexturePack& p) {
             const DuckTextureConfig& c = p.config;
             EXPECT_EQ(c.max_vram_write_splits, 3);
             // This is the top of the 16-bit range. In the next case 70000 is refused and leaves
             // the default of 0, not a wrapped 4464.
             EXPECT_EQ(c.max_vram_write_coalesce_width, 65535);
             EXPECT_EQ(c.max_vram_write_coalesce_height, 7);
             EXPECT_EQ(c.dump_texture_width_threshold, 0);
             EXPECT_EQ(c.dump_texture_height_threshold, 8);
             EXPECT_EQ(c.dump_vram_write_width_threshold, 1);
             EXPECT_EQ(c.dump_vram_write_height_threshold, 2);
         }},
        {"integer out of range", "MaxVRAMWriteSplits: 70000\n", "invalid config.yaml integer: MaxVRAMWriteSplits",
         [](const DuckTexturePack& p) { EXPECT_EQ(p.config.max_vram_write_splits, 0); }},
        {"integers are plain digits", duck_config({"DumpTextureWidthThreshold: +5", "DumpTextureHeightThreshold: 0x10",
                                                   "MaxVRAMWriteSplits:"}),
         "invalid config.yaml integer: DumpTextureWidthThreshold; invalid config.yaml integer: "
         "DumpTextureHeightThreshold; invalid config.yaml integer: MaxVRAMWriteSplits",
         expect_defaults},
        {"the last valid value wins", duck_config({"DumpTextureWidthThreshold: 4", "DumpTextureWidthThreshold: 9",
                                                   "DumpTextureWidthThreshold: x"}),
         "invalid config.yaml integer: DumpTextureWidthThreshold",
         [](const DuckTexturePack& p) { EXPECT_EQ(p.config.dump_texture_width_threshold, 9); }},
        {"nested option without a block", "  DumpC16Textures: true\n",
         "unsupported nested config.yaml option: DumpC16Textures", expect_defaults},
        {"unknown keys are case-sensitive", duck_config({"dumptexturepages: true", "Frobnicate: 1"}),
         "unsupported config.yaml option: dumptexturepages; unsupported config.yaml option: Frobnicate",
         expect_defaults},
        {"no colon", "DumpTexturePages true\n", "unsupported config.yaml syntax", expect_defaults},
        {"a key with bytes that are no printable UTF-8", duck_config({"Bad\xFF\x01Key\xC3\xA9\xC3: 1"}),
         "unsupported config.yaml option: Bad\\xFF\\x01Key\xC3\xA9\\xC3", expect_defaults},
        {"controls and broken sequences", duck_config({"A\x7F\xC2\x85\xED\xA0\x80\xF0\x9F\x98\x80\xE2\x82: 1"}),
         "unsupported config.yaml option: A\\x7F\\xC2\\x85\\xED\\xA0\\x80\xF0\x9F\x98\x80\\xE2\\x82", expect_defaults},
        {"comments and blank lines", "# a comment\n\n   \n\t# indented comment\nDumpTexturePages: on", "",
         [](const DuckTexturePack& p) { EXPECT_TRUE(p.config.dump_texture_pages); }},
        {"oversized line", "DumpTexturePages: on #" + std::string(5000, 'x') + "\n", "oversized config.yaml line",
         expect_defaults},
        {"oversized comment", "#" + std::string(5000, 'x') + "\nDumpTexturePages: on\n", "",
         [](const DuckTexturePack& p) { EXPECT_TRUE(p.config.dump_texture_pages); }},
        {"4,096 bytes is a line", "DumpTexturePages: on #" + std::string(4096 - 22, 'x') + "\n", "",
         [](const DuckTexturePack& p) { EXPECT_TRUE(p.config.dump_texture_pages); }},
        {"linear filter", "ReplacementScaleLinearFilter: true\n", "",
         [](const DuckTexturePack& p) { EXPECT_EQ(duck_texture_pack_linear_filter(&p), 1); }},
    };
}

TEST(DuckPackConfig, OptionsValuesAndNotes) {
    HdPackFolder dir;
    int n = 0;
    for (const ConfigCase& c : option_cases()) {
        const auto o = open(dir.duck("pack" + std::to_string(n++), {}, c.yaml));
        // A bad option does not make the open fail: the pack still loads, and the problem shows up
        // in the status text.
        ASSERT_EQ(o.result, 1) << c.label << ": " << o.error;
        EXPECT_EQ(status_of(o.pack.get()), c.notes) << c.label;
        // The checks print no label of their own, so the trace names the case if one of them
        // fails.
        SCOPED_TRACE(c.label);
        c.check(*o.pack);
    }
}

TEST(DuckPackConfig, OneMebibyteIsReadAndOneByteMoreIsNot) {
    HdPackFolder dir;
    const std::string line = "DumpTexturePages: on\n";
    std::string text = line;
    while (text.size() + 100 < 1048576) text += "#" + std::string(98, 'c') + "\n";
    text += std::string(1048576 - text.size() - 1, '#') + "\n";
    ASSERT_EQ(text.size(), 1048576u);
    {
        const auto o = open(dir.duck("exact", {}, text));
        ASSERT_EQ(o.result, 1) << o.error;
        EXPECT_EQ(status_of(o.pack.get()), "");
        EXPECT_TRUE(o.pack->config.dump_texture_pages);
    }
    // The extra newline adds no content, yet the whole file is ignored: the option on its first
    // line is not applied, although the pack still opens.
    const auto o = open(dir.duck("over", {}, text + "\n"));
    ASSERT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(status_of(o.pack.get()), "config.yaml exceeds 1 MiB");
    EXPECT_EQ(info_of(o.pack.get()).ignored, 1u);
    expect_defaults(*o.pack);
}

struct AliasCase {
    const char* label;
    std::string yaml;
    std::string notes;
    size_t entries;  // besides the scanned file
};

// A path has to stay below the replacements folder, so parent steps, drive letters and leading
// slashes are refused, and backslashes count as slashes. A well-formed path that finds no file
// gets a different note, as does sub.png, which the test creates as a folder.
std::vector<AliasCase> alias_cases() {
    const std::string a = k_alias;
    // After a marker such as | or >- the path is taken from the next line. Two spaces of indent
    // are too few, four spaces or four tabs are enough, and blanks around the path are dropped, so
    // a line of eight blanks gives an empty path. Blank lines and comments leave the Aliases block
    // open even without indent, while a top-level key closes it and an indented line after that is
    // noted as a nested option.
    return {
        {"a name with a subfolder path", duck_config({}, {{a, "sub/tex.png"}}), "", 1},
        {"a name with an extension", duck_config({}, {{a + ".webp", "sub/tex.png"}}), "", 1},
        {"quoted name and path", "Aliases:\n  \"" + a + "\": 'sub/tex.png'\n", "", 1},
        {"a backslash path", duck_config({}, {{a, "sub\\tex.png"}}), "", 1},
        {"missing target", duck_config({}, {{a, "sub/none.png"}}), "alias target missing", 0},
        {"a folder as target", duck_config({}, {{a, "sub.png"}}), "alias target missing", 0},
        {"parent path", duck_config({}, {{a, "../x.png"}}), "unsupported alias path", 0},
        {"parent path inside", duck_config({}, {{a, "sub/../../x.png"}}), "unsupported alias path", 0},
        {"backslash parent path", duck_config({}, {{a, "..\\x.png"}}), "unsupported alias path", 0},
        {"drive letter", "Aliases:\n  " + a + ": C:/x.png\n", "unsupported alias path", 0},
        {"drive letter with backslash", "Aliases:\n  " + a + ": 'C:\\x.png'\n", "unsupported alias path", 0},
        {"absolute path", duck_config({}, {{a, "/tmp/x.png"}}), "unsupported alias path", 0},
        {"network path", duck_config({}, {{a, "\\\\server\\share\\x.png"}}), "unsupported alias path", 0},
        {"not an image", duck_config({}, {{a, "x.txt"}}), "unsupported alias path", 0},
        {"empty path", "Aliases:\n  " + a + ":\n", "unsupported alias path", 0},
        {"invalid key", duck_config({}, {{"texupload-nonsense", "sub/tex.png"}}), "invalid alias key", 0},
        {"the scanned name stays", duck_config({}, {{k_scanned, "sub/tex.png"}}), "", 0},
        {"a second alias of one name", duck_config({}, {{a, "sub/tex.png"}, {a, "sub/other.png"}}), "", 1},
        {"blank lines and comments keep the block open",
         "Aliases:\n\n  # comment\n# top-level comment\n  " + a + ": sub/tex.png\n", "", 1},
        {"a top-level key closes the block",
         "Aliases:\nDumpC16Textures: on\n  " + a + ": sub/tex.png\n",
         "unsupported nested config.yaml option: " + a, 0},
        {"an Aliases value is ignored", "Aliases: whatever\n  " + a + ": sub/tex.png\n", "", 1},
        {"block path indented by two", "Aliases:\n  " + a + ": |\n  sub/tex.png\n", "unsupported alias block", 0},
        {"block path indented by four", "Aliases:\n  " + a + ": |\n    sub/tex.png  \n", "", 1},
        {"folded block path", "Aliases:\n  " + a + ": >-\n\t\t\t\tsub/tex.png\n", "", 1},
        {"block path of blanks", "Aliases:\n  " + a + ": |-\n        \n", "unsupported alias path", 0},
        {"no line after the block marker", "Aliases:\n  " + a + ": >", "unsupported alias block", 0},
        // The consumed line is not read again as an option of its own.
        {"the block line is consumed", "Aliases:\n  " + a + ": |\n    DumpTexturePages: on\n",
         "unsupported alias path", 0},
    };
}

TEST(DuckPackConfig, AliasBlockEntriesAndPathRules) {
    HdPackFolder dir;
    int n = 0;
    for (const AliasCase& c : alias_cases()) {
        const std::string name = "pack" + std::to_string(n++);
        // The scan alone yields one entry, for the file with a valid name; the two files in sub
        // serve as alias targets.
        const fs::path root = dir.duck(name, {k_scanned, "sub/tex.png", "sub/other.png"}, c.yaml);
        // The folder carries an image extension, so its name passes the path rules and only the
        // kind of target can rule it out.
        dir.folder(name + "/replacements/sub.png");
        dir.file("x.png");
        const auto o = open(root);
        ASSERT_EQ(o.result, 1) << c.label << ": " << o.error;
        EXPECT_EQ(status_of(o.pack.get()), c.notes) << c.label;
        const DuckTexturePack& pack = *o.pack;
        ASSERT_EQ(pack.entries.size(), 1 + c.entries) << c.label;
        // A name given twice does not count as ambiguous, whether an alias repeats the scanned
        // file or another alias.
        EXPECT_EQ(pack.ambiguous, 0u) << c.label;
        // The scanned file comes first and keeps its own path, even in the case where an alias
        // names it.
        EXPECT_EQ(pack.entries[0].path, (root / "replacements" / k_scanned).string()) << c.label;
        // This matters for the case that has DumpTexturePages: on as its block path; read a second
        // time, that line would switch the option on.
        EXPECT_FALSE(pack.config.dump_texture_pages) << c.label;
        if (c.entries == 0) continue;
        const duck_pack::Entry& alias = pack.entries[1];
        EXPECT_EQ(duck_pack::stem(alias.key), k_alias) << c.label;
        // With two aliases of one name the first wins, so the path is tex.png and not other.png. A
        // path written with a backslash ends up the same as one with a slash.
        EXPECT_EQ(alias.path, (root / "replacements/sub/tex.png").string()) << c.label;
        EXPECT_EQ(pack.names.at(k_alias), 1u);
        // The index is split by mode and keyed by texture hash, and it holds one element even
        // after a repeated alias.
        EXPECT_EQ(pack.upload_index[DUCK_TEXTURE_C16].at(0xA11A5).size(), 1u);
    }
}

}  // namespace
