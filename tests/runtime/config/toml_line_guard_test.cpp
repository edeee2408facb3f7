// One very long line in any TOML file the program reads is refused by its
// number before the TOML library sees the text: the library's cost grows with
// the square of a line's length, so a 1 MB line would hold the reader for
// minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "runtime/config/bios_config.h"
#include "runtime/config/game_config.h"
#include "runtime/config/game_options.h"
#include "runtime/config/toml_guard.h"
#include "runtime/config/user_settings.h"
#include "runtime/patches/text_xlate/text_xlate_internal.h"
#include "tests/runtime/config/config_fixture.h"

namespace {

std::string error_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(TomlLineGuard, ALineOver64KiBIsRefusedByItsNumber) {
    EXPECT_EQ(Kelvane::toml_text_guard("a = 1\nb = \"" + std::string(65536 - 6, 'x') + "\"\n"), "");
    EXPECT_EQ(Kelvane::toml_text_guard("a = 1\nb = \"" + std::string(65536 - 5, 'x') + "\"\n"),
              "line 2 is longer than 65536 bytes");
    EXPECT_EQ(Kelvane::toml_text_guard(std::string(65537, '#')), "line 1 is longer than 65536 bytes");
}

TEST(TomlLineGuard, EveryTomlReaderRefusesAOneMegabyteLine) {
    const std::string text = "# first\nkey = \"" + std::string(1 << 20, 'x') + "\"\n";
    const std::string reason = "line 2 is longer than 65536 bytes";
    kelvane_test::TempProject proj;
    struct Case {
        const char* what;
        const char* file;
        std::function<std::string(const std::filesystem::path&)> read;
    };
    const Case cases[] = {
        {"game.toml", "config/game.toml", [](const auto& p) { return error_of([&] { Kelvane::load_game_config(p); }); }},
        {"BIOS profile", "bios.toml", [](const auto& p) { return error_of([&] { Kelvane::load_bios_config(p); }); }},
        {"game options", "game_options.toml",
         [](const auto& p) { return error_of([&] { Kelvane::load_game_options(p); }); }},
        {"translations", "xlate.toml",
         [](const auto& p) {
             Kelvane::XlateFileRecords records;
             std::string err;
             return Kelvane::xlate_read_file(p, "en", false, records, err) ? std::string() : err;
         }},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = proj.write(c.file, text);
        const std::string got = c.read(path);
        EXPECT_NE(got.find(reason), std::string::npos) << got.substr(0, 300);
    }
    // settings.toml falls back to the defaults and says why.
    testing::internal::CaptureStderr();
    const Kelvane::UserSettings s = Kelvane::load_user_settings(proj.write("settings.toml", text));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s.syntax_error);
    EXPECT_NE(said.find(reason), std::string::npos) << said.substr(0, 300);
    // A guard against a parse of the whole line, not a measure of speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
