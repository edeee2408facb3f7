// Requests to a debug server on 127.0.0.1 as the tests of running programs
// make them: one line each, the reply read until the server closes.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/debug/json_lite.h"
#include "tests/debug/loopback_client.h"

namespace debug_client {

inline std::string request(int port, const std::string& line) { return loopback::request(port, line + "\n", 30000); }

// The reply parsed; a reply that is not JSON fails the test.
inline json_lite::Value ask(int port, const std::string& line) {
    const std::string text = request(port, line);
    json_lite::Value v;
    EXPECT_TRUE(json_lite::parse(text, &v)) << line << " -> " << text.substr(0, 300);
    return v;
}

// Asks until the reply satisfies done, for `seconds` at most (by default far
// above a sanitized build's time on a loaded machine); the last reply.
inline json_lite::Value ask_until(int port, const std::string& line,
                                  const std::function<bool(const json_lite::Value&)>& done, int seconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    json_lite::Value v;
    for (;;) {
        v = json_lite::Value{};
        if (json_lite::parse(request(port, line), &v) && done(v)) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return v;
}

}  // namespace debug_client
