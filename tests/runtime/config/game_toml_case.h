// Loads a small game.toml made of the minimal [game]/[codegen] tables and the
// tables under test, and reports a failure's text with the file's path
// written as "FILE", so expected messages read as the user sees them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/config/game_config.h"
#include "tests/runtime/config/config_fixture.h"

namespace kelvane_test {

class GameTomlCase {
public:
    GameTomlCase() { proj_.write(".gitignore", ""); }

    Kelvane::GameConfig load(const std::string& tables) {
        return Kelvane::load_game_config(proj_.write("game.toml", std::string(k_minimal_game_toml) + tables));
    }
    // "" when the file loads.
    std::string error(const std::string& tables) {
        try {
            load(tables);
        } catch (const std::exception& e) {
            std::string text = e.what();
            const std::string file = (proj_.dir() / "game.toml").string();
            for (size_t at; (at = text.find(file)) != std::string::npos;) text.replace(at, file.size(), "FILE");
            return text;
        }
        return "";
    }

private:
    TempProject proj_;
};

// "0x" and eight upper-case digits, as the hex strings of game.toml are written.
inline std::string hx(uint32_t v) {
    static const char* k_digits = "0123456789ABCDEF";
    std::string s = "0x";
    for (int i = 7; i >= 0; --i) s += k_digits[(v >> (4 * i)) & 15u];
    return s;
}
inline std::string q(uint32_t v) { return "\"" + hx(v) + "\""; }

// A game.toml fragment and the exact message its load must fail with.
struct Broken {
    std::string tables;
    std::string message;
};

inline void expect_messages(const std::vector<Broken>& cases) {
    GameTomlCase c;
    for (const Broken& b : cases) EXPECT_EQ(b.message, c.error(b.tables)) << b.tables;
}

}  // namespace kelvane_test
