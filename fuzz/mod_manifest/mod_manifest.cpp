// manifest.toml: the whole reader with its parse guards and every table. It
// never throws, it answers the same twice, a refusal names the manifest
// first, and an accepted package holds the reader's invariants.
#include <filesystem>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;

// Writes the input as manifest.toml into a package folder that already holds two small files,
// reads it twice and compares the outcomes. A refusal has its message checked and ends the run; an
// accepted package goes through check_invariants, which looks at how its tables refer to its
// features and whether its file paths stay in the package folder.
constexpr const char* k_target = "mod_manifest";

// The files the seeds name: an overlay payload and a delta file.
void write_package_files(const fs::path& dir) {
    static const char k_payload[] = "OVERLAY-PAYLOAD";
    static const char k_delta[] = "VCDIFF";
    std::error_code ec;
    fs::create_directories(dir / "payload", ec);
    fs::create_directories(dir / "delta", ec);
    // sizeof counts the closing null of the literal, so one is taken off: 16 - 1 writes the 15
    // visible characters.
    Kelvane::fuzz_write_file((dir / "payload" / "a.bin").string(), reinterpret_cast<const uint8_t*>(k_payload),
                             sizeof k_payload - 1);
    Kelvane::fuzz_write_file((dir / "delta" / "disc.vcdiff").string(), reinterpret_cast<const uint8_t*>(k_delta),
                             sizeof k_delta - 1);
}

// Works on the path text alone, so the file need not exist. With dir /m, /m/payload/a.bin becomes
// payload/a.bin and passes, while /m/../x normalises to /x, becomes ../x and fails. An empty
// result means no relative path could be formed, as between an absolute and a relative one.
bool inside(const fs::path& file, const fs::path& dir) {
    const fs::path rel = file.lexically_normal().lexically_relative(dir.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

void check_invariants(const ModPackage& p) {
    KELVANE_FUZZ_CHECK(k_target, !p.targets.empty());
    KELVANE_FUZZ_CHECK(k_target, !p.features.empty());
    KELVANE_FUZZ_CHECK(k_target, valid_mod_id(p.id));
    KELVANE_FUZZ_CHECK(k_target, p.format_version >= 1 && p.format_version <= 11);
    for (const ModOption& o : p.options) {
        KELVANE_FUZZ_CHECK(k_target, find_feature(p.features, o.feature) != nullptr);
        KELVANE_FUZZ_CHECK(k_target, valid_option_value(o, o.default_value));
    }
    for (const ModPatch& x : p.patches) {
        KELVANE_FUZZ_CHECK(k_target, find_feature(p.features, x.feature) != nullptr);
        KELVANE_FUZZ_CHECK(k_target, !x.expected.empty());
    }
    for (const ModResource& x : p.resources) KELVANE_FUZZ_CHECK(k_target, find_feature(p.features, x.feature));
    for (const ModOverlay& x : p.overlays) {
        KELVANE_FUZZ_CHECK(k_target, find_feature(p.features, x.feature) != nullptr);
        KELVANE_FUZZ_CHECK(k_target, x.size > 0);
        // An overlay may come without a file, so the folder test applies only when one is named.
        if (!x.file.empty()) KELVANE_FUZZ_CHECK(k_target, inside(x.file, p.directory));
    }
    for (const ModDerivedDisc& x : p.derived_discs) KELVANE_FUZZ_CHECK(k_target, inside(x.patch, p.directory));
}

}  // namespace

extern "C" int fuzz_mod_manifest(const uint8_t* data, size_t size) {
    const fs::path dir = fs::path(Kelvane::fuzz_scratch_dir()) / "mod_package";
    std::error_code ec;
    // ec is not looked at: if the folder could not be made, the manifest write below fails and the
    // run ends there.
    fs::create_directories(dir, ec);
    write_package_files(dir);
    const fs::path path = dir / "manifest.toml";
    if (!Kelvane::fuzz_write_file(path.string(), data, size)) return 0;
    // Separate packages and error strings, so nothing the first read leaves behind can feed the
    // second.
    ModPackage first, again;
    std::string error, error_again;
    bool read = false, read_again = false;
    const bool returned = Kelvane::fuzz_reads(k_target, [&] {
        read = ModPackageManager::read_manifest(path, first, &error);
        read_again = ModPackageManager::read_manifest(path, again, &error_again);
    });
    KELVANE_FUZZ_CHECK(k_target, returned);
    KELVANE_FUZZ_CHECK(k_target, read == read_again);
    KELVANE_FUZZ_CHECK(k_target, error == error_again);
    if (!read) {
        // rfind from position 0 can match only at the very start, which makes this a prefix test.
        KELVANE_FUZZ_CHECK(k_target, error.rfind(path.string() + ": ", 0) == 0);
        return 0;
    }
    check_invariants(first);
    KELVANE_FUZZ_CHECK(k_target, first.patches.size() == again.patches.size());
    KELVANE_FUZZ_CHECK(k_target, first.options.size() == again.options.size());
    return 0;
}
