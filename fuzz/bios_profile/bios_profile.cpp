// BIOS profile (bios.toml): loads or throws a std::exception, and a profile
// that loads loads again the same.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/config/bios_config.h"

extern "C" int fuzz_bios_profile(const uint8_t* data, size_t size) {
    // The profile's folder is its project: paths in it resolve from there.
    static const bool marked = !Kelvane::fuzz_input_file(".gitignore", nullptr, 0).empty();
    const std::string path = Kelvane::fuzz_input_file("bios.toml", data, size);
    if (path.empty() || !marked) return 0;
    Kelvane::BiosConfig first;
    if (!Kelvane::fuzz_reads("bios_profile", [&] { first = Kelvane::load_bios_config(path); })) return 0;
    Kelvane::BiosConfig again;
    KELVANE_FUZZ_CHECK("bios_profile",
                       Kelvane::fuzz_reads("bios_profile", [&] { again = Kelvane::load_bios_config(path); }));
    KELVANE_FUZZ_CHECK("bios_profile", first.entry_pc == again.entry_pc && first.load_address == again.load_address &&
                                           first.vectors.size() == again.vectors.size() &&
                                           first.aliases.size() == again.aliases.size());
    return 0;
}
