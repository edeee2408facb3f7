// One request line to a debug server on 127.0.0.1 and its reply, as text or
// parsed (a reply that is not JSON fails the test).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"

namespace loopback {

inline std::string request_line(int port, const std::string& line) { return request(port, line + "\n", 30000); }

inline json_lite::Value ask(int port, const std::string& line) {
    const std::string text = request_line(port, line);
    json_lite::Value v;
    EXPECT_TRUE(json_lite::parse(text, &v)) << line << " -> " << text.substr(0, 300);
    return v;
}

}  // namespace loopback
