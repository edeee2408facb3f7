// Table readers of the game.toml loader that live outside game_config.cpp, and
// the small key helpers they share with it. Not for other subsystems.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/config/config_parsers.h"
#include "runtime/config/game_config.h"
#include "runtime/config/toml_reader.h"

namespace Kelvane::game_config_steps {

inline std::optional<uint32_t> hex_key(const TomlValue& t, const char* key, const std::string& label) {
    if (!t.contains(key)) return std::nullopt;
    return parse_hex(toml_find<std::string>(t, key), label);
}

inline void hex_list(const TomlValue& t, const char* key, const std::string& label, std::vector<uint32_t>& out) {
    if (!t.contains(key)) return;
    for (const auto& s : toml_find<std::vector<std::string>>(t, key)) out.push_back(parse_hex(s, label));
}

template <typename T>
void opt(const TomlValue& t, const char* key, T& out) {
    if (t.contains(key)) out = toml_find<T>(t, key);
}

inline int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// [widescreen] with its sub-tables; `file` is the absolute game.toml path.
void read_widescreen(const std::string& file, const TomlValue& doc, GameConfig& gc);
// The split-screen keys of a present [netplay] table.
void read_split_screen(const TomlValue& netplay, GameConfig& gc);
void read_draw_distance(const std::string& file, const TomlValue& doc, GameConfig& gc);
void read_mod_immediate(const std::string& file, const TomlValue& doc, GameConfig& gc);

}  // namespace Kelvane::game_config_steps
