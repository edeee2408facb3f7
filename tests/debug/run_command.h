// Runs one debug-server command line in-process and parses its reply, or
// gives the reply's exact bytes.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "debug/server/debug_server_core.h"
#include "tests/debug/json_lite.h"

namespace rings_test {

inline json_lite::Value run(const std::string& line) {
    debug_server_execute_for_test(line.c_str());
    size_t len = 0;
    const std::string text = debug_server_last_reply(&len);
    json_lite::Value v;
    EXPECT_TRUE(json_lite::parse(text, &v)) << text.substr(0, 500);
    return v;
}

inline std::string raw(const std::string& line) {
    debug_server_execute_for_test(line.c_str());
    size_t len = 0;
    const char* text = debug_server_last_reply(&len);
    return std::string(text, len);
}

}  // namespace rings_test
