// Game options: the declarations (game_options.toml) and the values file they
// arm. The input holds both, the declarations first, split at the first
// line "---". A guest store to an armed cell gets its saved value only when
// that value lies in the cell's range.
#include <climits>
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/config/game_options.h"

extern "C" int fuzz_game_options(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find("\n---\n");
    const std::string decl = cut == std::string::npos ? text : text.substr(0, cut + 1);
    const std::string values = cut == std::string::npos ? std::string() : text.substr(cut + 5);
    const std::string decl_path = Kelvane::fuzz_input_file(
        "game_options.toml", reinterpret_cast<const uint8_t*>(decl.data()), decl.size());
    const std::string values_path = Kelvane::fuzz_input_file(
        "game_options.txt", reinterpret_cast<const uint8_t*>(values.data()), values.size());
    if (decl_path.empty() || values_path.empty()) return 0;
    Kelvane::GameOptions opts;
    if (!Kelvane::fuzz_reads("game_options", [&] { opts = Kelvane::load_game_options(decl_path); })) return 0;
    std::vector<uint32_t> addrs;
    std::vector<uint8_t> sizes;
    std::vector<const char*> names;
    std::vector<int32_t> mins, maxs;
    for (const Kelvane::GameOption& o : opts.options) {
        addrs.push_back(o.addr);
        sizes.push_back(uint8_t(o.size));
        names.push_back(o.name.c_str());
        const auto clamp = [](int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
        mins.push_back(o.has_range ? clamp(o.min) : INT32_MIN);
        maxs.push_back(o.has_range ? clamp(o.max) : INT32_MAX);
    }
    game_options_configure(values_path.c_str(), addrs.data(), sizes.data(), names.data(), mins.data(), maxs.data(),
                           unsigned(addrs.size()));
    const size_t armed = addrs.size() < 32 ? addrs.size() : 32;
    for (size_t i = 0; i < armed; ++i) {
        // The first armed cell at this location answers.
        size_t first = 0;
        while (((addrs[first] ^ addrs[i]) & 0x1FFFFFFFu) != 0) ++first;
        const uint32_t probe = 0xA5A5A5A5u;
        const uint32_t stored = psx_game_option_store(addrs[i], probe);
        if (stored != probe)
            KELVANE_FUZZ_CHECK("game_options", int32_t(stored) >= mins[first] && int32_t(stored) <= maxs[first]);
    }
    char json[4096];
    const int n = game_options_debug_json(json, sizeof json);
    KELVANE_FUZZ_CHECK("game_options", n >= 0 && size_t(n) < sizeof json && json[n] == '\0');
    game_options_reset_for_test();
    return 0;
}
