// state.toml: the whole load with the reader's guards, then a save and a
// reload. It never throws, it answers the same twice, a refusal names the
// file first, and what a load accepted survives a save and a reload.
#include <filesystem>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "mods/packages/mod_package_manager.h"

namespace {

namespace fs = std::filesystem;
using namespace Kelvane;

// Loads the input as state.toml through two managers over the same root and compares their
// answers, then saves from the first and loads the result into a third. Quick mods, sources and
// selections must come through unchanged. The load and save calls take no path, so the shared root
// is what ties the managers to one file, and a refused load ends the run before anything is saved.
constexpr const char* k_target = "mod_state";

bool same_selections(const ModPackageManager& a, const ModPackageManager& b) {
    // The sizes are compared before each paired walk because the loops watch only the end of a's
    // containers; with fewer entries in b, the second iterator would run past its end.
    if (a.selections.size() != b.selections.size()) return false;
    for (auto i = a.selections.begin(), j = b.selections.begin(); i != a.selections.end(); ++i, ++j) {
        if (i->first != j->first || i->second.version != j->second.version) return false;
        if (i->second.features.size() != j->second.features.size()) return false;
        for (auto f = i->second.features.begin(), g = j->second.features.begin(); f != i->second.features.end();
             ++f, ++g)
            if (f->first != g->first || f->second.enabled != g->second.enabled ||
                f->second.values != g->second.values || f->second.resources != g->second.resources)
                return false;
    }
    return true;
}

}  // namespace

extern "C" int fuzz_mod_state(const uint8_t* data, size_t size) {
    const fs::path root = fs::path(Kelvane::fuzz_scratch_dir()) / "mod_state";
    std::error_code ec;
    fs::create_directories(root, ec);
    const fs::path path = root / "state.toml";
    if (!Kelvane::fuzz_write_file(path.string(), data, size)) return 0;
    ModPackageManager first(root), again(root);
    std::string error, error_again;
    bool loaded = false, loaded_again = false;
    KELVANE_FUZZ_CHECK(k_target, Kelvane::fuzz_reads(k_target, [&] {
                           loaded = first.load_state(&error);
                           loaded_again = again.load_state(&error_again);
                       }));
    KELVANE_FUZZ_CHECK(k_target, loaded == loaded_again);
    KELVANE_FUZZ_CHECK(k_target, error == error_again);
    if (!loaded) {
        KELVANE_FUZZ_CHECK(k_target, error.rfind(path.string() + ": ", 0) == 0);
        return 0;
    }
    KELVANE_FUZZ_CHECK(k_target, first.save_state(&error));
    // A new manager, so that values first still holds in memory cannot stand in for what the save
    // wrote.
    ModPackageManager back(root);
    KELVANE_FUZZ_CHECK(k_target, back.load_state(&error));
    KELVANE_FUZZ_CHECK(k_target, back.quick_mods == first.quick_mods);
    KELVANE_FUZZ_CHECK(k_target, back.sources == first.sources);
    KELVANE_FUZZ_CHECK(k_target, same_selections(first, back));
    return 0;
}
