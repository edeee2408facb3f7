// game.toml: the whole reader with its limits and every table's checks. A
// file that loads loads again to the same configuration (its code-generation
// hash), so nothing in the reader depends on more than the file.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/config/game_config.h"

extern "C" int fuzz_game_toml(const uint8_t* data, size_t size) {
    const std::string path = Kelvane::fuzz_input_file("game.toml", data, size);
    if (path.empty()) return 0;
    Kelvane::GameConfig first;
    if (!Kelvane::fuzz_reads("game_toml", [&] { first = Kelvane::load_game_config(path); })) return 0;
    Kelvane::GameConfig again;
    const bool reloaded = Kelvane::fuzz_reads("game_toml", [&] { again = Kelvane::load_game_config(path); });
    KELVANE_FUZZ_CHECK("game_toml", reloaded);
    if (reloaded)
        KELVANE_FUZZ_CHECK("game_toml",
                           Kelvane::overlay_codegen_config_hash(first) == Kelvane::overlay_codegen_config_hash(again));
    return 0;
}
