// Every command of the table, sent once without keys and once with a bad
// key: each answers exactly one line, and the line is one JSON object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "debug/debug_server.h"
#include "debug/server/debug_server_core.h"
#include "tests/debug/json_lite.h"
#include "tests/support/power_on.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(EveryCommand, AnswersExactlyOneLine) {
    kelvane_test::ScratchDir dir("every_command_");
    ASSERT_TRUE(dir.ok());
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());  // the dumps' default names land here
    kelvane_test::power_on_all();
    int sent = 0;
    for (const PsxDebugCommand* c = g_commands; c->name; ++c) {
        // quit ends the process; its one line is checked by the program tests.
        if (!c->handler || std::strcmp(c->name, "quit") == 0) continue;
        for (const char* keys : {"", ",\"addr\":\"zz\",\"count\":-1,\"path\":\"\""}) {
            const std::string line = std::string("{\"cmd\":\"") + c->name + "\",\"id\":41" + keys + "}";
            debug_server_execute_for_test(line.c_str());
            size_t len = 0;
            const char* text = debug_server_last_reply(&len);
            const std::string reply(text, len);
            ++sent;
            ASSERT_FALSE(reply.empty()) << line << " answered nothing";
            EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 1) << line << " -> " << reply.substr(0, 300);
            EXPECT_EQ(reply.back(), '\n') << line;
            json_lite::Value v;
            EXPECT_TRUE(json_lite::parse(reply, &v)) << line << " -> " << reply.substr(0, 300);
        }
    }
    EXPECT_GT(sent, 600);
    std::filesystem::current_path(old);
    kelvane_test::power_on_all();
}

}  // namespace
