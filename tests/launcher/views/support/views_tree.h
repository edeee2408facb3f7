// A private folder per test with small files and folders in it, the working
// folder and the picker state put back afterwards; and the built-in browser
// opened there with a recording callback.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/files/launcher_pick.h"
#include "runtime/host/env.h"
#include "tests/support/scratch_dir.h"

class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        root = scratch.path();
        old_cwd = std::filesystem::current_path();
        const char* h = std::getenv("HOME");
        had_home = h != nullptr;
        if (h) old_home = h;
        launcher_pick_reset();
    }
    void TearDown() override {
        launcher_pick_reset();
        std::filesystem::current_path(old_cwd);
        if (had_home)
            setenv("HOME", old_home.c_str(), 1);
        else
            unsetenv("HOME");
        unsetenv("VIVOVA_DISC_HINT");
        unsetenv("VIVOVA_APPIMAGE_PATH");
        env_reset_for_test();
    }
    // A file under root (folders made on the way); its full path.
    std::string file(const std::string& rel, const std::string& bytes = "x") {
        const std::string path = root + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string folder(const std::string& rel) {
        const std::string path = root + "/" + rel;
        std::filesystem::create_directories(path);
        return path;
    }

    kelvane_test::ScratchDir scratch{"kv_views_"};
    std::string root, old_home;
    bool had_home = false;
    std::filesystem::path old_cwd;
};

// The built-in browser opened on a folder with a callback that counts its calls
// and keeps the last path ("(null)" for cancel).
class PickerTree : public TempTree {
protected:
    // Opens the browser on `dir` for `kind` with the patterns.
    void open(int kind, const std::string& dir, std::vector<std::string> filters = {}, const char* label = "") {
        PickRequest r;
        r.kind = kind;
        r.start_path = dir;
        r.filters = std::move(filters);
        r.filter_label = label;
        r.on_pick = [this](const char* p) {
            ++calls;
            picked = p ? p : "(null)";
        };
        open_builtin_picker(nullptr, std::move(r));
    }
    int calls = 0;
    std::string picked;
};
