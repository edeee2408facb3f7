// Request lines and exact replies for tables of debug-command cases.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "debug/debug_server.h"
#include "debug/server/debug_startup.h"
#include "runtime/host/env.h"
#include "tests/debug/run_command.h"

namespace command_cases {

// {"cmd":name,"id":id[,args]}
inline std::string cmd(const std::string& name, int id, const std::string& args = "") {
    return "{\"cmd\":\"" + name + "\",\"id\":" + std::to_string(id) + (args.empty() ? "" : "," + args) + "}";
}
inline std::string ok(int id) { return "{\"id\":" + std::to_string(id) + ",\"ok\":true}\n"; }
inline std::string err(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

struct Step {
    std::string request, reply;
};

// Runs each request in-process, in order, and compares its exact reply.
inline void run_steps(const std::vector<Step>& steps) {
    for (const Step& s : steps) EXPECT_EQ(rings_test::raw(s.request), s.reply) << s.request;
}

// A powered-on server as start-up leaves it once listening: the default
// ranges installed, the rings available. A test that sets the switch named
// by cleared_env gets it forgotten afterwards.
class ListeningServer : public testing::Test {
protected:
    explicit ListeningServer(const char* cleared_env = nullptr) : cleared_env_(cleared_env) {}
    void SetUp() override {
        debug_server_power_on_reset();
        debug_startup_after_listen();
    }
    void TearDown() override {
        debug_rings_set_ready_for_test(1);
        if (cleared_env_) {
            unsetenv(cleared_env_);
            env_reset_for_test();
        }
        debug_server_power_on_reset();
    }

private:
    const char* cleared_env_;
};

}  // namespace command_cases
