// manifest.toml: the entry point, the identity keys, targets, dependencies and
// conflicts, the parse guards, and the format-version gates of the whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "tests/mods/mod_test_dir.h"

namespace {

using namespace Kelvane;
using kelvane_test::ModTestDir;

// The leading newline ends whatever text comes before the header. The trailing one leaves the
// target table open, so a test can append a further key to this target (as with disc_sha256 below)
// or start the next table.
const std::string k_target = "\n[[target]]\ngame_id = \"brightmoor\"\n";

// A minimal valid package of `version` with `top` added to its top-level keys.
std::string manifest(int version, const std::string& top = "", const std::string& tables = k_target) {
    return "format_version = " + std::to_string(version) +
           "\nid = \"demo.pkg\"\nversion = \"1.0.0\"\nname = \"Demo\"\n" + top + "\n" + tables;
}

TEST(ModManifest, MinimalPackageReadsWithEveryDefault) {
    const ModTestDir dir;
    ModPackage p;
    // manifest(1) has no conflicts key, so without a reset this id would still be in the record
    // after the read.
    p.conflicts = {"left.over"};
    std::string error;
    ASSERT_TRUE(dir.read(manifest(1), p, error)) << error;
    EXPECT_EQ(p.format_version, 1);
    EXPECT_EQ(p.id, "demo.pkg");
    EXPECT_EQ(p.version, "1.0.0");
    EXPECT_EQ(p.name, "Demo");
    EXPECT_EQ(p.author, "");
    EXPECT_TRUE(p.author_links.empty());
    EXPECT_EQ(p.source_name, "");
    EXPECT_EQ(p.resolver, "declarative");
    EXPECT_EQ(p.prepare, "");
    EXPECT_EQ(p.save_compatibility, "shared");
    EXPECT_EQ(p.channel, ModChannel::stable);
    EXPECT_EQ(p.origin, ModPackageOrigin::installed);
    EXPECT_EQ(p.directory, dir.dir());
    ASSERT_EQ(p.targets.size(), 1u);
    EXPECT_EQ(p.targets[0].game_id, "brightmoor");
    EXPECT_EQ(p.targets[0].exe_sha256, "");
    EXPECT_EQ(p.targets[0].disc_sha256, "");
    EXPECT_TRUE(p.conflicts.empty()) << "the record is reset before the read";
    // The manifest declares no [[feature]], yet the record holds one: the reader supplies a single
    // feature with the id "legacy" and its legacy flag set.
    ASSERT_EQ(p.features.size(), 1u);
    EXPECT_EQ(p.features[0].id, "legacy");
    EXPECT_TRUE(p.features[0].legacy);
}

TEST(ModManifest, IdentityKeysReadBack) {
    const ModTestDir dir;
    ModPackage p;
    std::string error;
    // The plain keys, conflicts included, stand before the first [[author_link]]; placed after it
    // they would be read as keys of that link.
    const std::string top = R"(author = "Ann"
description = "Does things"
license = "MIT"
source_name = "Repo"
source_url = "http://example.org"
resolver = "builtin:brightmoor.widescreen"
save_compatibility = "isolated"
channel = "developer"
conflicts = ["other.pkg", "third_pkg"]
[[author_link]]
name = "Site"
url = "https://ann.example"
[[author_link]]
name = "Mirror"
url = "http://mirror.example"
)";
    // Passed in place of k_target, so this text brings its own targets. The first dependency
    // leaves out its version, which reads as "*", while the second gives a range that is kept as
    // text.
    const std::string tables = R"(
[[target]]
game_id = "*"
exe_sha256 = "EXE"
disc_sha256 = "disc"
[[target]]
game_id = "brightmoor"
[[dependency]]
id = "base.pkg"
[[dependency]]
id = "lib.pkg"
version = ">=1.2"
)";
    ASSERT_TRUE(dir.read(manifest(11, top, tables), p, error)) << error;
    EXPECT_EQ(p.author, "Ann");
    EXPECT_EQ(p.description, "Does things");
    EXPECT_EQ(p.license, "MIT");
    EXPECT_EQ(p.source_name, "Repo");
    EXPECT_EQ(p.source_url, "http://example.org");
    EXPECT_EQ(p.resolver, "builtin:brightmoor.widescreen");
    EXPECT_EQ(p.save_compatibility, "isolated");
    EXPECT_EQ(p.channel, ModChannel::developer);
    EXPECT_EQ(p.conflicts, (std::vector<std::string>{"other.pkg", "third_pkg"}));
    ASSERT_EQ(p.author_links.size(), 2u);
    // Checking the second link and not the first shows that the array keeps the order of the file
    // as well as its size.
    EXPECT_EQ(p.author_links[1].name, "Mirror");
    EXPECT_EQ(p.author_links[1].url, "http://mirror.example");
    ASSERT_EQ(p.targets.size(), 2u);
    EXPECT_EQ(p.targets[0].game_id, "*");
    // Three capital letters are no SHA-256, so this also shows that neither the length nor the
    // case of a target's hash makes the manifest fail to read.
    EXPECT_EQ(p.targets[0].exe_sha256, "EXE") << "stored as written";
    EXPECT_EQ(p.targets[0].disc_sha256, "disc");
    ASSERT_EQ(p.dependencies.size(), 2u);
    EXPECT_EQ(p.dependencies[0].id, "base.pkg");
    EXPECT_EQ(p.dependencies[0].version, "*");
    EXPECT_EQ(p.dependencies[1].version, ">=1.2");
    // With no [[feature]] table, the supplied feature takes its name, author, description and
    // channel from the package's own keys.
    EXPECT_EQ(p.features[0].name, "Demo");
    EXPECT_EQ(p.features[0].author, "Ann");
    EXPECT_EQ(p.features[0].description, "Does things");
    EXPECT_EQ(p.features[0].channel, ModChannel::developer);
}

TEST(ModManifest, SourceNameBecomesProjectPageOnlyForAUrlWithoutAName) {
    const ModTestDir dir;
    ModPackage p;
    std::string error;
    ASSERT_TRUE(dir.read(manifest(1, "source_url = \"https://example.org\""), p, error)) << error;
    EXPECT_EQ(p.source_name, "Project page");
    ASSERT_TRUE(dir.read(manifest(1, "source_name = \"Home\""), p, error)) << error;
    EXPECT_EQ(p.source_name, "Home");
    EXPECT_EQ(p.source_url, "");
    ASSERT_TRUE(dir.read(manifest(1, "source_url = \"\""), p, error)) << "an empty URL is not validated";
    EXPECT_EQ(p.source_name, "");
}

TEST(ModManifest, TopLevelRefusalsTable) {
    // A row should break a single rule, because a manifest that breaks several reports just the
    // first one found. The replace(0, 18, ...) calls swap out "format_version = 1", which is
    // exactly 18 characters, so a number too large for manifest()'s int can be put there.
    // 4294967297 is 2^32 + 1 and would become the supported version 1 if it were cut to 32 bits.
    // The two rows with an empty third argument drop k_target, since a missing or empty target
    // list is what they test.
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {manifest(0), "unsupported format_version"},
        {manifest(12), "unsupported format_version"},
        {manifest(-1), "unsupported format_version"},
        // The whole 64-bit value is judged, not what a 32-bit field would keep.
        {manifest(1).replace(0, 18, "format_version = 4294967297"), "unsupported format_version"},
        {manifest(1).replace(0, 18, "format_version = 9223372036854775807"), "unsupported format_version"},
        {manifest(1).replace(0, 18, "format_version = -9223372036854775808"), "unsupported format_version"},
        {manifest(1, "source_url = \"ftp://example.org\""), "source URL must use http or https"},
        {manifest(1, "source_url = \"HTTPS://example.org\""), "source URL must use http or https"},
        {manifest(1, "resolver = \"Builtin:x\""), "resolver must be declarative or builtin:<id>"},
        {manifest(1, "resolver = \"\""), "resolver must be declarative or builtin:<id>"},
        {manifest(1, "save_compatibility = \"private\""), "save_compatibility must be shared or isolated"},
        {manifest(1, "channel = \"Stable\""), "channel must be stable, experimental or developer"},
        {manifest(1, "channel = \"beta\""), "channel must be stable, experimental or developer"},
        {manifest(1, "[[author_link]]\nname = \"Site\"\nurl = \"https://a\"\n[[author_link]]\nname = \"Site\"\n"
                     "url = \"https://b\""),
         "empty or duplicate author link name"},
        {manifest(1, "[[author_link]]\nname = \"\"\nurl = \"https://a\""), "empty or duplicate author link name"},
        {manifest(1, "[[author_link]]\nname = \"Site\"\nurl = \"mailto:a@b\""), "author link URL must use http or https"},
        {manifest(1, "", ""), "package has no [[target]] entries"},
        {manifest(1, "target = []", ""), "package has no [[target]] entries"},
        {manifest(1, "", "[[target]]\ngame_id = \"\""), "target game_id is empty"},
        {manifest(8, "prepare = \"prep.tool\""), "media preparation requires format_version 9 and a valid provider id"},
        {manifest(9, "prepare = \"Prep\""), "media preparation requires format_version 9 and a valid provider id"},
        {manifest(9, "prepare = \"" + std::string(97, 'p') + "\""),
         "media preparation requires format_version 9 and a valid provider id"},
        {manifest(1, "", k_target + "[[dependency]]\nid = \"Base\""), "invalid dependency id"},
        {manifest(1, "conflicts = [\"ok.pkg\", \".bad\"]"), "invalid conflict id"},
    };
    const ModTestDir dir;
    // The comparisons in these tests rely on refusal() giving the bare reason, without the
    // manifest path that read_manifest puts in front, and an empty string when the manifest reads.
    for (const auto& c : cases) EXPECT_EQ(dir.refusal(c.text), c.reason) << c.text;
}

TEST(ModManifest, IdentityChecksRunInTheirOrderAfterTheKeysAreRead) {
    const ModTestDir dir;
    // manifest() fixes id, version and name to valid values, so this builds the text itself to let
    // a case break two or three of them at once.
    const auto with = [](const char* id, const char* version, const char* name) {
        return std::string("format_version = 1\nid = \"") + id + "\"\nversion = \"" + version + "\"\nname = \"" + name +
               "\"\n" + k_target;
    };
    // Id, version and name are all wrong here, and the id is reported. The cases below repair one
    // value at a time: a good id with "1.2.3.." and an empty name reports the version, then a good
    // version with an empty name reports the name. Moving a check in the reader changes which
    // message wins.
    EXPECT_EQ(dir.refusal(with("Bad", "x", "")), "invalid package id");
    EXPECT_EQ(dir.refusal(with(".bad", "1.2.3", "N")), "invalid package id");
    EXPECT_EQ(dir.refusal(with("ok", "1.2.3..", "")), "invalid semantic version");
    EXPECT_EQ(dir.refusal(with("ok", "1.2", "N")), "invalid semantic version");
    EXPECT_EQ(dir.refusal(with("ok", "1.2.3-beta", "")), "package name is empty");
    EXPECT_EQ(dir.refusal(with("ok", "1.2.3-beta", "N")), "");
    // Reading comes first: a bad channel wins over a bad id.
    EXPECT_EQ(dir.refusal("format_version = 1\nid = \"Bad\"\nversion = \"1.0.0\"\nname = \"N\"\nchannel = \"x\"\n" +
                          k_target),
              "channel must be stable, experimental or developer");
    // Targets come after the identity checks and the preparer.
    EXPECT_EQ(dir.refusal(manifest(0, "", "")), "unsupported format_version");
}

TEST(ModManifest, AcceptedEdgeValues) {
    const ModTestDir dir;
    ModPackage p;
    std::string error;
    ASSERT_TRUE(dir.read(manifest(1, "resolver = \"builtin:\""), p, error)) << "the id after the prefix is free";
    EXPECT_EQ(p.resolver, "builtin:");
    // Format version 8 refuses a preparer given as a string, so this reads just because a value of
    // another type is treated as if the key were not there. The gate table below depends on the
    // same rule.
    ASSERT_TRUE(dir.read(manifest(8, "prepare = 5"), p, error)) << "a number is an absent preparer";
    EXPECT_EQ(p.prepare, "");
    ASSERT_TRUE(dir.read(manifest(9, "prepare = \"prep.tool\""), p, error)) << error;
    EXPECT_EQ(p.prepare, "prep.tool");
    ASSERT_TRUE(dir.read(manifest(1, "", k_target + "[[dependency]]\nid = \"base\"\n"), p, error)) << error;
    EXPECT_EQ(p.dependencies.at(0).version, "*");
    // Both keys follow the [[target]] header, so they are keys of that target and not of the top
    // level. A target tolerates unknown keys, whereas a patch or an overlay with one is refused.
    ASSERT_TRUE(dir.read(manifest(1, "", k_target + "conflicts_note = 1\nunknown_table = { a = 1 }\n"), p, error))
        << "keys the format does not define are ignored";
}

TEST(ModManifest, LibraryTextsForMissingKeysAndWrongTypes) {
    const ModTestDir dir;
    // The TOML library words these; each names the key's problem and the file.
    const struct {
        // Rows are matched by a fragment because the full wording belongs to the library and may
        // change with it. The fragment is either the key concerned, such as game_id, or the type
        // that was expected: `1.0` is a float and `"1"` a string, so both must mention "integer".
        // `[target]` makes a single table where an array of tables is wanted, hence "array".
        std::string text;
        const char* needle;
    } cases[] = {
        {"id = \"a\"\nversion = \"1.0.0\"\nname = \"N\"\n" + k_target, "format_version"},
        {manifest(1).replace(0, 18, "format_version = \"1\""), "integer"},
        {manifest(1).replace(0, 18, "format_version = 1.0"), "integer"},
        {manifest(1, "author = 7"), "string"},
        {manifest(1, "conflicts = [1, 2]"), "string"},
        {manifest(1, "conflicts = \"x\""), "array"},
        {manifest(1, "[target]\ngame_id = \"x\"", ""), "array"},
        {manifest(1, "target = [1]", ""), "table"},
        {manifest(1, "", "[[target]]\nexe_sha256 = \"\""), "game_id"},
        {manifest(1, "channel = 1"), "string"},
        {manifest(1, "name = \"dup\""), "name"},
        {"format_version = 1\nid = ", "error"},
    };
    for (const auto& c : cases) {
        const std::string reason = dir.refusal(c.text);
        // Checked apart from the fragment so that a manifest which reads by mistake shows up as an
        // empty reason, not merely as a fragment that was not found.
        EXPECT_NE(reason, "") << c.text;
        EXPECT_NE(reason.find(c.needle), std::string::npos) << c.text << "\n-> " << reason;
    }
}

TEST(ModManifest, FilesTheLibraryMustNotSeeEndInAPathPrefixedMessage) {
    const ModTestDir dir;
    // Builds x = { a = { a = ... 1 } } with 200 inline tables inside one another on a single line,
    // well past the depth of 128 named in the message.
    std::string nested = "x = ";
    for (int i = 0; i < 200; ++i) nested += "{ a = ";
    nested += "1";
    for (int i = 0; i < 200; ++i) nested += " }";
    // One header of 201 dotted parts. It makes tables as deep as the inline ones above, but
    // without any bracket inside another.
    std::string dotted = "[t";
    for (int i = 0; i < 200; ++i) dotted += ".t";
    dotted += "]\nv = 1\n";
    std::string arrays = "x = " + std::string(200, '[') + std::string(200, ']') + "\n";
    const std::string head = manifest(1);
    const std::string long_line = "line " + std::to_string(std::count(head.begin(), head.end(), '\n') + 1) +
                                  " is longer than 65536 bytes";
    const std::string nested_line = "arrays or inline tables nested deeper than 128 on line " +
                                    std::to_string(std::count(head.begin(), head.end(), '\n') + 1);
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {manifest(1, "author = \"\xff\xfe\""), "invalid UTF-8 on line 5"},
        {manifest(1, "author = \"\xc3\""), "invalid UTF-8 on line 5"},
        {manifest(1, "author = \"\xed\xa0\x80\""), "invalid UTF-8 on line 5"},
        {manifest(1) + nested, nested_line.c_str()},
        {manifest(1) + arrays, nested_line.c_str()},
        {head + "x = \"" + std::string(1 << 20, 'x') + "\"\n", long_line.c_str()},
    };
    for (const auto& c : cases) EXPECT_EQ(dir.refusal(c.text), c.reason);
    // 200 nested tables by dotted header are no recursion: they read.
    EXPECT_EQ(dir.refusal(manifest(1) + dotted), "");
    ModPackage p;
    std::string error;
    // Calls the reader directly because the path must name a file that was never written. The path
    // appears twice in the error: once as the usual prefix and once in the message about opening.
    EXPECT_FALSE(ModPackageManager::read_manifest(dir.dir() / "absent.toml", p, &error));
    EXPECT_EQ(error, (dir.dir() / "absent.toml").string() + ": cannot open " + (dir.dir() / "absent.toml").string());
    // A null error pointer is allowed on failure, so only the return value is checked.
    EXPECT_FALSE(ModPackageManager::read_manifest(dir.dir(), p, nullptr)) << "a folder is no manifest";
}

TEST(ModManifest, AnOversizedManifestIsRefusedBeforeItIsRead) {
    const ModTestDir dir;
    const std::filesystem::path path = dir.write("manifest.toml", manifest(1));
    // Growing the file fills it with zero bytes, so no 64 MiB string has to be built. The size
    // becomes 67108865, one byte over the limit. The zeros are not valid TOML either, so the exact
    // message below is what proves that the size was judged before the content.
    std::filesystem::resize_file(path, (64ull << 20) + 1);
    ModPackage p;
    std::string error;
    EXPECT_FALSE(ModPackageManager::read_manifest(path, p, &error));
    EXPECT_EQ(error, path.string() + ": file is larger than 67108864 bytes");
}

// One construct per gate: the body of a manifest that uses it at `minimum`
// and nothing newer.
struct GateCase {
    // The lowest version that accepts the row. The test also reads the row at minimum - 1 and
    // expects `message`, so the value must be at least 2: version 0 is refused as unsupported
    // before any gate is reached.
    int minimum;
    // Compared whole with the refusal, not as a fragment.
    const char* message;
    std::string top;
    // Replaces manifest()'s default tables, so each row has to include a target of its own.
    std::string tables;
};

// Parentheses are needed: with braces the two values would be taken as a list of two characters
// instead of 64 times 'a'. The result has the length of a SHA-256 written in hex.
const std::string k_sha_a(64, 'a');
// Uses k_sha_a, so it must stay below it: globals in one source file are initialised in the order
// they are defined.
const std::string k_overlay_target = "[[target]]\ngame_id = \"brightmoor\"\ndisc_sha256 = \"" + k_sha_a + "\"\n";
// The table is left open at its end. A row can append a key directly, such as channel or vsync,
// and it becomes a key of this feature; once another table header follows, that is no longer
// possible.
const std::string k_main = "[[feature]]\nid = \"main\"\nname = \"Main\"\n";
// The option that the replace_from, when_integer and ordered_integer rows refer to by its id
// "level".
const std::string k_int_option = "[[option]]\nfeature = \"main\"\nid = \"level\"\nlabel = \"Level\"\n"
                                 "type = \"integer\"\nmin = 0\nmax = 10\ndefault = 0\n";
// Deliberately incomplete: a row appends `expected` and then the construct under test, which must
// come straight after this text to land in the patch.
const std::string k_patch_head = "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0x80010000\n";
// sha256 of the 4 bytes "PAYL".
std::string payload_sha() { return fingerprint_text("PAYL"); }

std::vector<GateCase> gate_cases() {
    // Size and sha256 are what turn a plain resource, accepted from version 5, into verified
    // media, accepted from 8. The text serves as a row of its own and as the source that the
    // version 10 overlay draws on.
    const std::string verified = "[[resource]]\nfeature = \"main\"\nid = \"disc\"\nlabel = \"Disc\"\nsize = 64\n"
                                 "sha256 = \"" + k_sha_a + "\"\n";
    // Ends inside the overlay table so that the when_feature row can add its condition to it.
    const std::string file_overlay = "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 0\n"
                                     "file = \"p.bin\"\nsha256 = \"" + payload_sha() + "\"\n";
    // A row may lean on older constructs as long as the one under test is the newest. The
    // omit_when_default row, for example, uses replace_from with "u8", which version 2 already
    // accepts, so at version 2 nothing but omit_when_default can trip the gate. Two rows share a
    // message where either of two constructs triggers the same gate; keep both, since one alone
    // would leave the other untested.
    return {
        {2, "replace_from requires format_version 2", "",
         k_target + k_main + k_int_option + k_patch_head +
             "expected = \"00\"\nreplace_from = { option = \"level\", encoding = \"u8\" }\n"},
        {3, "constraints require format_version 3", "",
         k_target + k_main + k_int_option +
             "[[option]]\nfeature = \"main\"\nid = \"top\"\nlabel = \"Top\"\ntype = \"integer\"\nmin = 0\nmax = 10\n"
             "default = 5\n[[constraint]]\nfeature = \"main\"\nkind = \"ordered_integer\"\n"
             "direction = \"nondecreasing\"\noptions = [\"level\", \"top\"]\n"},
        {3, "typed MIPS encodings and omit_when_default require format_version 3", "",
         k_target + k_main + k_int_option + k_patch_head +
             "expected = \"00\"\nreplace_from = { option = \"level\", encoding = \"u8\", omit_when_default = true }\n"},
        {3, "typed MIPS encodings and omit_when_default require format_version 3", "",
         k_target + k_main + k_int_option + k_patch_head +
             "expected = \"3412083c 78560835\"\nreplace_from = { option = \"level\", encoding = \"mips_lui_ori_u32\" }\n"},
        {4, "requires_feature constraints require format_version 4", "",
         k_target + k_main + "[[feature]]\nid = \"extra\"\nname = \"Extra\"\n" +
             "[[constraint]]\nfeature = \"main\"\nkind = \"requires_feature\"\nrequires_feature = \"extra\"\n"},
        {4, "sparse patch fields require format_version 4", "",
         k_target + k_main + k_int_option + k_patch_head + "expected = \"0000\"\nfields = [{ offset = 1, replace = \"ff\" }]\n"},
        {4, "when_integer requires format_version 4", "",
         k_target + k_main + k_int_option + k_patch_head +
             "expected = \"00\"\nreplace = \"01\"\nwhen_integer = { option = \"level\", op = \"gt\", value = 3 }\n"},
        {4, "overlay when_feature requires format_version 4", "",
         k_overlay_target + k_main + file_overlay +
             "when_feature = { package = \"base\", feature = \"core\", enabled = true }\n"},
        {5, "resources require format_version 5", "",
         k_target + k_main + "[[resource]]\nfeature = \"main\"\nid = \"tex\"\nlabel = \"Textures\"\n"},
        {5, "plugins require format_version 5", "", k_target + k_main + "[[plugin]]\nfeature = \"main\"\nid = \"fps\"\n"},
        {6, "per-feature channel requires format_version 6", "", k_target + k_main + "channel = \"stable\"\n"},
        {7, "requirements require format_version 7", "",
         k_target + k_main + "[[requirement]]\nfeature = \"main\"\npackage = \"base\"\nrequires_feature = \"core\"\n"},
        {8, "verified media requires format_version 8", "", k_target + k_main + verified},
        {8, "verified media requires format_version 8", "",
         k_target + k_main + "[[resource]]\nfeature = \"main\"\nid = \"iso\"\nlabel = \"Disc\"\nformat = \"psx-disc\"\n"
                             "size = 64\nsha256 = \"" + k_sha_a + "\"\n"},
        {9, "media preparation requires format_version 9 and a valid provider id", "prepare = \"prep\"", k_target},
        {9, "source bindings require format_version 9", "",
         k_target + k_main + "[[resource]]\nfeature = \"main\"\nid = \"tex\"\nlabel = \"Textures\"\nhidden = true\n"},
        {9, "source bindings require format_version 9", "prepare = 7",
         k_target + k_main + "[[resource]]\nfeature = \"main\"\nid = \"tex\"\nlabel = \"Textures\"\ninput_only = true\n"},
        {10, "resource overlays require format_version 10", "",
         k_overlay_target + k_main + verified +
             "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = 0\nresource = \"disc\"\nsize = 64\n"
             "sha256 = \"" + k_sha_a + "\"\nexpected_sha256 = \"" + k_sha_a + "\"\n"},
        {11, "feature vsync requires format_version 11", "", k_target + k_main + "vsync = \"off\"\n"},
        {11, "plugin netplay = \"host_only\" requires format_version 11", "",
         k_target + k_main + "[[plugin]]\nfeature = \"main\"\nid = \"host.tool\"\nnetplay = \"host_only\"\n"},
    };
}

TEST(ModManifest, EveryFormatVersionGateOpensAtItsVersion) {
    const ModTestDir dir;
    // Needed by the file overlay row, which must read without an error at its minimum version.
    dir.write("p.bin", "PAYL");
    for (const GateCase& g : gate_cases()) {
        SCOPED_TRACE(g.message);
        // A copy, because the preparer is swapped for the accepting read while the refusing read
        // below still needs the row's original text.
        std::string top = g.top;
        // The trusted-preparer rule needs a preparer once one is allowed.
        if (top == "prepare = 7") top = "prepare = \"prep\"";
        EXPECT_EQ(dir.refusal(manifest(g.minimum, top, g.tables)), "") << g.tables;
        // Keeps `prepare = 7` as it is. At version 8 the number counts as no preparer, so the
        // source bindings message can surface; the string "prep" would itself be refused there
        // with the media preparation message.
        std::string lower = g.top;
        EXPECT_EQ(dir.refusal(manifest(g.minimum - 1, lower, g.tables)), g.message) << g.tables;
    }
}

TEST(ModManifest, ErrorTextBeginsWithTheManifestPath) {
    const ModTestDir dir;
    dir.write("manifest.toml", manifest(1, "channel = \"Stable\""));
    ModPackage p;
    std::string error;
    EXPECT_FALSE(ModPackageManager::read_manifest(dir.manifest_path(), p, &error));
    EXPECT_EQ(error, dir.manifest_path().string() + ": channel must be stable, experimental or developer");
    EXPECT_FALSE(ModPackageManager::read_manifest(dir.manifest_path(), p, nullptr)) << "no error text wanted";
    // Overwrites the refused manifest at the same path, so the next read differs from the earlier
    // ones in content alone.
    dir.write("manifest.toml", manifest(1));
    error = "kept";
    EXPECT_TRUE(ModPackageManager::read_manifest(dir.manifest_path(), p, &error));
    EXPECT_EQ(error, "kept") << "set only on failure";
}

}  // namespace

// A key no reader asks for: in a table that can carry conditions it may be a
// misspelt condition, so the package is refused with the key and its line;
// elsewhere it is named and the package reads. A version may end in one dot.
TEST(ModManifest, UnknownKeysAreNamedWithTheirLine) {
    // This test stands outside the unnamed namespace but can still use manifest(), k_target and
    // ModTestDir, as names from that namespace are visible in the rest of the source file.
    const ModTestDir dir;
    const std::string feature = "[[feature]]\nid = \"main\"\nname = \"Main\"\n";
    const std::string patch = "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 65536\n"
                              "expected = \"00\"\nreplace = \"01\"\n";
    const struct {
        std::string text;
        std::string refusal;  // empty: it reads
        std::vector<std::string> notes;
    } cases[] = {
        {manifest(3, "", k_target + feature + patch + "wehn = { x = \"1\" }\n"),
         "patch has unknown field: wehn (line 18)", {}},
        {manifest(3, "", k_target + feature + patch + "[patch.extra]\ny = 1\n"),
         "patch has unknown field: extra (line 18)", {}},
        // A key that would retitle the terminal is shown escaped.
        {manifest(3, "", k_target + feature + patch + "\"\\u001B]0;owned\\u0007\" = 1\n"),
         "patch has unknown field: \\x1B]0;owned\\x07 (line 18)", {}},
        {manifest(3, "", k_target + "disc_sha256 = \"" + std::string(64, 'a') + "\"\n" + feature +
                             "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 0\nfile = \"a\"\n"
                             "sha256 = \"" + fingerprint_text("payload") + "\"\nwhen_opton = \"x\"\n"),
         "overlay has unknown field: when_opton (line 19)", {}},
        // A key the table knows but this entry does not use is only named.
        {manifest(3, "", k_target + feature + patch + "offset = 4\n"), "",
         {"line 18: key \"patch.offset\" is not used by its entry, ignored"}},
        {manifest(3, "homepage = \"x\"\n", k_target + "[[target]]\ngame_id = \"B\"\nextra = 1\n"), "",
         {"line 5: unknown key \"homepage\" is ignored", "line 12: unknown key \"target.extra\" is ignored"}},
        {"format_version = 1\nid = \"demo.pkg\"\nversion = \"1.2.3.\"\nname = \"Demo\"\n" + k_target, "", {}},
        {"format_version = 1\nid = \"demo.pkg\"\nversion = \"1.2.3..\"\nname = \"Demo\"\n" + k_target,
         "invalid semantic version", {}},
    };
    // The overlay row names this file and the digest of this text, so the misspelt key is the one
    // thing left to refuse.
    dir.write("a", "payload");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Written and read by hand instead of through refusal(), because the notes are wanted as
        // well as the error.
        dir.write("manifest.toml", c.text);
        ModPackage p;
        std::string error;
        std::vector<std::string> notes;
        const bool ok = ModPackageManager::read_manifest(dir.manifest_path(), p, &error, &notes);
        EXPECT_EQ(ok, c.refusal.empty()) << error;
        if (!ok) {
            EXPECT_EQ(error, dir.manifest_path().string() + ": " + c.refusal);
        }
        std::vector<std::string> expected;
        // A note has the path followed by a space, whereas an error has the path followed by a
        // colon and a space.
        for (const std::string& n : c.notes) expected.push_back(dir.manifest_path().string() + " " + n);
        // Compared for refused manifests too. Their rows list no notes, so a key that causes a
        // refusal must not also be reported as ignored. The comparison covers order as well: notes
        // come in the order of their lines in the row that has two.
        EXPECT_EQ(notes, expected);
    }
}
