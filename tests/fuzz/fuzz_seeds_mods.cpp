// Seeds of the manifest target (the sample packages of every format version
// and a few small manifests near the reader's refusals) and of the state file.
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/mod_manifest_samples.h"
#include "tests/support/zip_writer.h"

namespace kelvane_test {

void add_mod_manifest_seeds(std::vector<FuzzSeed>& out) {
    for (int v : {1, 4, 8, 11}) {
        out.push_back({"mod_manifest", "seed-features-v" + std::to_string(v), bytes_of(feature_package(v))});
        out.push_back({"mod_manifest", "seed-legacy-v" + std::to_string(v), bytes_of(legacy_package(v))});
    }
    out.push_back({"mod_manifest", "seed-minimal",
                   bytes_of("format_version = 1\nid = \"a\"\nversion = \"1.0.0\"\nname = \"A\"\n"
                            "[[target]]\ngame_id = \"*\"\n")});
    out.push_back({"mod_manifest", "seed-unsafe-overlay",
                   bytes_of("format_version = 11\nid = \"a\"\nversion = \"1.0.0\"\nname = \"A\"\n"
                            "[[target]]\ngame_id = \"*\"\ndisc_sha256 = \"" +
                            std::string(64, 'a') +
                            "\"\n"
                            "[[feature]]\nid = \"f\"\nname = \"F\"\n[[overlay]]\nfeature = \"f\"\n"
                            "target = \"disc_raw\"\noffset = 0\nfile = \"../x\"\nsha256 = \"" +
                            std::string(64, 'a') + "\"\n")});
}

// Seeds of the state-file target: what a save writes, both formats, and the
// refusals nearest to acceptance.
void add_mod_state_seeds(std::vector<FuzzSeed>& out) {
    const auto add = [&](const char* name, const std::string& text) {
        out.push_back({"mod_state", name, bytes_of(text)});
    };
    add("seed-saved",
        "format_version = 2\n\n[quick_mods]\n\"p/f\" = true\n\n[sources]\n\"disc\" = \"/a \\\"b\\\"\"\n\n"
        "[[package]]\nid = \"p\"\nversion = \"1.0.0\"\nenabled = true\n[package.values]\n\"n\" = \"7\"\n\n"
        "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = false\n[feature.values]\n"
        "\"dotted.id\" = \"x\\u0001\"\n[feature.resources]\n\"disc\" = \"C:\\\\x.bin\"\n");
    add("seed-format1",
        "format_version = 1\n[[package]]\nid = \"p\"\nvalues = { n = 7, b = true }\n"
        "[[feature]]\npackage_id = \"BAD\"\n");
    add("seed-inline",
        "format_version = 2\nfeature = [{ package_id = \"q\", id = \"g\", enabled = true, "
        "resources = { r = \"/r\" } }]\n");
    add("seed-bad-source", "format_version = 2\n[sources]\n\"Bad\" = \"/x\"\n");
    add("seed-bad-format", "format_version = 3\n");
}

}  // namespace kelvane_test

namespace kelvane_test {

// Seeds of the archive target, from the test ZIP writer: stored, fixed and
// dynamic DEFLATE entries, folders, and a refused name.
void add_mod_zip_seeds(std::vector<FuzzSeed>& out) {
    std::vector<uint8_t> text;
    for (int i = 0; i < 600; ++i) text.push_back(uint8_t("manifest format version"[i % 23]));
    ZipFile dynamic{"data/a.bin", text};
    dynamic.method = 8;
    ZipFile fixed{"data/b.bin", text};
    fixed.method = 8;
    fixed.zlib_strategy = 4;  // Z_FIXED
    out.push_back({"mod_zip", "seed-package",
                   zip_archive({{"manifest.toml", bytes_of("format_version = 1\nid = \"a\"\n")}, {"data/"}, dynamic,
                                fixed})});
    out.push_back({"mod_zip", "seed-empty", zip_archive({})});
    out.push_back({"mod_zip", "seed-unsafe", zip_archive({{"../x", bytes_of("x")}})});
}

}  // namespace kelvane_test
