// Request lines and exact replies for tables of debug-command cases.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace command_cases
