// A client of psx-run's debug port for the command tests: one request line
// and its reply, as text or parsed.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"

namespace psx_run_client {

inline std::string request(int port, const std::string& line) {
    return loopback::request(port, line + "\n", 30000);
}

inline json_lite::Value ask(int port, const std::string& line) {
    const std::string text = request(port, line);
    json_lite::Value v;
    EXPECT_TRUE(json_lite::parse(text, &v)) << line << " -> " << text.substr(0, 300);
    return v;
}

}  // namespace psx_run_client
