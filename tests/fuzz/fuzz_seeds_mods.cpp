// Seeds of the manifest target: the sample packages of every format version
// and a few small manifests near the reader's refusals.
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/mod_manifest_samples.h"

namespace kelvane_test {

namespace {
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }
}  // namespace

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
                            "[[target]]\ngame_id = \"*\"\ndisc_sha256 = \"" + std::string(64, 'a') + "\"\n"
                            "[[feature]]\nid = \"f\"\nname = \"F\"\n[[overlay]]\nfeature = \"f\"\n"
                            "target = \"disc_raw\"\noffset = 0\nfile = \"../x\"\nsha256 = \"" +
                            std::string(64, 'a') + "\"\n")});
}

}  // namespace kelvane_test
