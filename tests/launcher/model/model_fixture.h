// A private folder per test, small files in it, and a fresh model record.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/services/checksums.h"
#include "tests/support/scratch_dir.h"

// SHA-1 of the bytes in lower-case hex, as the model writes it.
inline std::string sha1_text(const std::string& bytes) {
    uint8_t d[20];
    // Twenty digest bytes make 40 hex digits, plus the terminator.
    char t[41];
    tesselui_sha1_compute(bytes.data(), bytes.size(), d);
    tesselui_sha1_hex(d, t);
    return t;
}

// Each test runs with the scratch folder as its working directory and with "exe" inside it
// standing for the executable's folder, so relative paths and sidecars stay inside the scratch
// folder.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        exe = dir + "/exe";
        std::filesystem::create_directory(exe);
        lm_set_exe_dir_for_test(exe.c_str());
        model = std::make_unique<LauncherModel>();
    }
    void TearDown() override {
        lm_set_exe_dir_for_test(nullptr);
        // Members are destroyed after TearDown, so the process has left the scratch folder by the
        // time its owner goes.
        std::filesystem::current_path(old_cwd);
    }
    // Creates missing parent folders and replaces an existing file of that name.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A missing file reads as an empty string, just like an empty one; tests for absence need
    // exists instead.
    static std::string read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // A host record that names a console but offers nothing.
    static VivovaLauncherCGameInfo host(const char* system = "SUPER NINTENDO") {
        VivovaLauncherCGameInfo g{};
        g.title = "Test Game";
        g.system_name = system;
        g.player_count = 2;
        return g;
    }
    // Repeated calls reuse the same record, so a test can start the model several times.
    void init(const VivovaLauncherCGameInfo* g, const VivovaLauncherCSettings* s = nullptr,
              const char* path = nullptr) {
        launcher_model_init(model.get(), s, g, path);
    }

    kelvane_test::ScratchDir scratch{"kv_lm_"};
    std::string dir, exe;
    std::filesystem::path old_cwd;
    std::unique_ptr<LauncherModel> model;
};
