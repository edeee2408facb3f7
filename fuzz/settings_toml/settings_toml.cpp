// settings.toml: never throws; what it keeps is written in the fixed layout,
// and that text settles: the shared deadzone line the writer adds (player 1's
// value) reaches the players without their own on the next read, so the
// second written text is the one that reads back to itself.
#include <fstream>
#include <iterator>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/config/user_settings.h"

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

extern "C" int fuzz_settings_toml(const uint8_t* data, size_t size) {
    const std::string path = Kelvane::fuzz_input_file("settings.toml", data, size);
    if (path.empty()) return 0;
    Kelvane::UserSettings s;
    const bool read = Kelvane::fuzz_reads("settings_toml", [&] { s = Kelvane::load_user_settings(path); });
    KELVANE_FUZZ_CHECK("settings_toml", read);
    if (!read || s.syntax_error) return 0;
    const std::string saved = Kelvane::fuzz_scratch_dir() + "/settings-saved.toml";
    if (!Kelvane::save_user_settings(saved, s)) return 0;
    std::string settled;
    for (int round = 0; round < 2; ++round) {
        settled = slurp(saved);
        const Kelvane::UserSettings again = Kelvane::load_user_settings(saved);
        KELVANE_FUZZ_CHECK("settings_toml", !again.syntax_error);
        KELVANE_FUZZ_CHECK("settings_toml", Kelvane::save_user_settings(saved, again));
    }
    KELVANE_FUZZ_CHECK("settings_toml", slurp(saved) == settled);
    return 0;
}
