// Sample manifests of mod packages, shared by the manifest tests and the
// fuzz seeds.
#include "tests/support/mod_manifest_samples.h"

#include <fstream>

#include "mods/packages/mod_values.h"

namespace kelvane_test {

namespace {

using Kelvane::fingerprint_text;

// Three digests of 64 hex digits, the length of a SHA-256 in text. Each repeats its own letter, so
// they can be told apart in a parsed result.
const std::string k_disc_sha(64, 'd');
const std::string k_res_sha(64, 'e');
const std::string k_stock_sha(64, 'f');
// LUI $t0, 0x1234 ; ORI $t0, $t0, 0x5678.
const std::string k_lui_ori = "3412083c 78560835";

}  // namespace

// Each construct from its first version on.
std::string feature_package(int v) {
    // The text is built from top to bottom, and each `if` adds what its version brings: v = 4 gets
    // the steps marked 2, 3 and 4 besides the unmarked ones. Order matters, because in TOML a bare
    // key belongs to the table header last opened above it; these first keys stand before any
    // header and so describe the package itself.
    std::string s = "format_version = " + std::to_string(v) + R"(
id = "full.pkg"
version = "2.1.0-rc.1"
name = "Full"
author = "Ann"
description = "Everything"
license = "MIT"
source_url = "https://example.org/full"
resolver = "builtin:full"
save_compatibility = "isolated"
channel = "experimental"
conflicts = ["other.pkg"]
)";
    // A package-level key, so it has to be added before [[author_link]] opens the first table.
    if (v >= 9) s += "prepare = \"prep.tool\"\n";
    s += R"(
[[author_link]]
name = "Site"
url = "https://ann.example"
[[target]]
game_id = "brightmoor"
exe_sha256 = "exe"
disc_sha256 = ")" + k_disc_sha + R"("
[[dependency]]
id = "base.pkg"
[[dependency]]
id = "lib.pkg"
version = ">=1.0"
[[feature]]
id = "main"
name = "Main"
author = "Bo"
description = "Main things"
group = "Look"
default_enabled = true
quick = true
)";
    // Still inside the "main" feature. This key and vsync below would land in another feature if
    // added after the next [[feature]] header.
    if (v >= 6) s += "channel = \"developer\"\n";
    if (v >= 11) s += "vsync = \"off\"\n";
    s += R"(
[[feature]]
id = "extra"
name = "Extra"
hidden = true
[[feature]]
id = "host"
name = "Host"
[[option]]
feature = "main"
id = "enable"
label = "Enable"
type = "boolean"
default = "true"
[[option]]
feature = "main"
id = "mode"
label = "Mode"
type = "choice"
default = "b"
[[option.choice]]
value = "a"
label = "A"
[[option.choice]]
value = "b"
label = "B"
[[option]]
feature = "main"
id = "lo"
label = "Low"
type = "integer"
min = 0
max = 100
step = 5
default = 10
disabled_by = "enable"
[[option]]
feature = "main"
id = "hi"
label = "High"
type = "integer"
min = 0
max = 200
default = 20
[[option]]
feature = "extra"
id = "level"
label = "Level"
type = "integer"
min = 0
max = 3
default = 1
)";
    if (v >= 5) s += "[[resource]]\nfeature = \"main\"\nid = \"tex\"\nlabel = \"Textures\"\nformat = \"folder\"\n"
                     "default = \"textures\"\n";
    if (v >= 8)
        s += "[[resource]]\nfeature = \"main\"\nid = \"disc\"\nlabel = \"Disc\"\nsize = 4096\nsha256 = \"" + k_res_sha +
             "\"\n";
    if (v >= 9)
        s += "[[resource]]\nfeature = \"main\"\nid = \"src\"\nlabel = \"Source\"\ninput_only = true\n"
             "shared_source = \"shared.src\"\nhidden = true\n";
    // The defaults keep this rule: lo is 10 and hi is 20, so the pair is nondecreasing.
    if (v >= 3)
        s += "[[constraint]]\nfeature = \"main\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\n"
             "options = [\"lo\", \"hi\"]\n";
    if (v >= 4)
        s += "[[constraint]]\nfeature = \"main\"\nkind = \"requires_feature\"\nrequires_feature = \"extra\"\n"
             "requires_option = \"level\"\nrequires_value = \"1\"\n";
    if (v >= 7)
        s += "[[requirement]]\nfeature = \"extra\"\npackage = \"base.pkg\"\nrequires_feature = \"core\"\n"
             "version = \"^1\"\nwhen = { level = \"2\" }\n";
    // The expected text is broken up by spaces and an underscore, yet holds eight hex digits, four
    // bytes, as many as the replacement. The condition picks choice "a", while mode defaults to
    // "b".
    s += "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0x80010000\nexpected = \"de ad_be ef\"\n"
         "replace = \"00000000\"\nwhen_option = \"mode\"\nwhen_value = \"a\"\n";
    s += "[[patch]]\nfeature = \"main\"\ntarget = \"disc\"\noffset = 37636\nexpected = \"0102\"\nreplace = \"0304\"\n"
         "order = 7\n";
    if (v >= 2)
        s += "[[patch]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 100\nexpected = \"0000\"\n"
             "replace_from = { option = \"lo\", encoding = \"u16le\", addend = 1 }\n";
    if (v >= 3)
        s += "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0x80020000\nexpected = \"" + k_lui_ori +
             "\"\nreplace_from = { option = \"hi\", encoding = \"mips_lui_ori_u32\", omit_when_default = true }\n";
    if (v >= 4)
        s += "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = 0x80030000\nexpected = \"" + k_lui_ori +
             "\"\nfields = [{ option = \"hi\", encoding = \"mips_lui_ori_u32\" }, { offset = 2, replace = \"ffff\" }]\n"
             "when_integer = { option = \"lo\", op = \"ge\", value = 5 }\n";
    // The digest is computed from k_mod_sample_payload, the text write_mod_sample_files puts into
    // payload/a.bin, so both follow a change of that constant. The condition names mode's default,
    // "b".
    s += "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 4096\nfile = \"payload/a.bin\"\n"
         "sha256 = \"" + fingerprint_text(std::string(k_mod_sample_payload)) + "\"\nwhen = { mode = \"b\" }\n";
    // Continues the overlay just opened, so no step that opens a table may come between these two.
    if (v >= 4) s += "when_feature = { package = \"base.pkg\", feature = \"core\", enabled = false }\n";
    // Leans on the "disc" resource added from version 8, which is there whenever this block is.
    // The slice stays inside its 4096 bytes: 16 + 32 = 48.
    if (v >= 10)
        s += "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = 0\nresource = \"disc\"\n"
             "resource_offset = 16\nsize = 32\nsha256 = \"" + k_res_sha + "\"\nexpected_sha256 = \"" + k_stock_sha + "\"\n";
    if (v >= 5)
        s += "[[plugin]]\nfeature = \"extra\"\nid = \"fps.counter\"\nnetplay = \"local_view\"\nwhen_option = \"level\"\n"
             "when_value = \"2\"\n";
    if (v >= 11) s += "[[plugin]]\nfeature = \"host\"\nid = \"host.tool\"\nnetplay = \"host_only\"\n";
    return s;
}

// Unlike feature_package, this text has no [[feature]] table, and its options, patch, derived disc
// and resource carry no feature key. The patch covers bytes 2046 and 2047, the last two before
// offset 2048.
std::string legacy_package(int v) {
    std::string s = "format_version = " + std::to_string(v) + R"(
id = "old.pkg"
version = "0.9.0"
name = "Old"
author = "Cy"
description = "A legacy package"
channel = "developer"
[[target]]
game_id = "*"
[[option]]
id = "speed"
label = "Speed"
type = "integer"
min = 1
max = 4
default = 2
[[option]]
id = "slow"
label = "Slow"
type = "integer"
min = 1
max = 4
default = 3
[[option]]
id = "fast"
label = "Fast"
type = "boolean"
[[patch]]
target = "disc_user"
offset = 2046
expected = "aabb"
replace = "ccdd"
when = { fast = "true" }
[[derived_disc]]
patch = "delta/disc.vcdiff"
patch_sha256 = ")" + k_res_sha + R"("
output_size = 1000
output_sha256 = ")" + k_stock_sha + R"("
when_option = "speed"
when_value = "3"
)";
    // The one block here with a feature key: it says "legacy", an id that no table in this text
    // declares. The defaults keep the order, with speed 2 and slow 3.
    if (v >= 3)
        s += "[[constraint]]\nfeature = \"legacy\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\n"
             "options = [\"speed\", \"slow\"]\n";
    if (v >= 5) s += "[[resource]]\nid = \"manual\"\nlabel = \"Manual\"\ndefault = \"docs/manual.txt\"\n";
    return s;
}

// Existing folders are kept and the two files overwritten, so `dir` may be used again. Each stream
// is a temporary that closes at the end of its statement, so the files are complete on return.
void write_mod_sample_files(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "payload");
    std::filesystem::create_directories(dir / "delta");
    std::ofstream(dir / "payload" / "a.bin", std::ios::binary) << k_mod_sample_payload;
    std::ofstream(dir / "delta" / "disc.vcdiff", std::ios::binary) << "VCDIFF";
}

}  // namespace kelvane_test
