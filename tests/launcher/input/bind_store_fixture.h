// A private folder per test for the bind stores' files.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch_dir.h"

// Gives each test a scratch folder of its own and helpers to write and read whole files in it. A
// derived fixture has to run this SetUp before it calls path(), because dir is empty until then.
class BindStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    static void write(const std::string& path, const std::string& text) {
        // Binary mode keeps "\r\n" as given, so tests can compare exact bytes.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    kelvane_test::ScratchDir scratch{"kv_binds_"};
    std::string dir;
};
