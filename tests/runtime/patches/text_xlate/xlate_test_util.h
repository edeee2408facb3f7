// Temporary translation folders and the fixture shared by the translation tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/host/env.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/patches/text_xlate/text_xlate_internal.h"
#include "tests/support/guest_exe.h"

namespace xlate_test {

class XlateTest : public ::testing::Test {
protected:
    std::filesystem::path game;  // project root; its translations/ holds the files

    void SetUp() override {
        unsetenv("PSX_LANG");
        unsetenv("PSX_XLATE_CAPTURE");
        unsetenv("PSX_XLATE_LE");
        unsetenv("PSX_XLATE_ALLOW_NUL");
        env_reset_for_test();
        Kelvane::xlate::clear_all_for_test();
        game = kelvane_test::test_out_dir();
        std::filesystem::create_directories(game / "translations");
    }
    void TearDown() override {
        unsetenv("PSX_LANG");
        unsetenv("PSX_XLATE_CAPTURE");
        unsetenv("PSX_XLATE_LE");
        unsetenv("PSX_XLATE_ALLOW_NUL");
        env_reset_for_test();
        Kelvane::xlate::clear_all_for_test();
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(game / "translations" / name, std::ios::binary) << text;
    }
    // Loads the folder; returns what the loader wrote to standard error.
    std::string init(const char* language = "en") {
        ::testing::internal::CaptureStderr();
        text_xlate_init(game.string().c_str(), language);
        return ::testing::internal::GetCapturedStderr();
    }
    std::string json(const char* command) {
        static char buf[1 << 16];
        const int n = text_xlate_debug_json(command, buf, sizeof buf);
        return std::string(buf, size_t(n));
    }
};

// The translation the table holds for `src`, or "<none>".
inline std::string table_text(const std::vector<uint8_t>& src) {
    std::lock_guard<std::mutex> lock(Kelvane::xlate::g_mtx);
    auto it = Kelvane::xlate::g_table.find(Kelvane::xlate_hash(src.data(), src.size()));
    return it == Kelvane::xlate::g_table.end() ? "<none>" : it->second.text;
}

}  // namespace xlate_test
