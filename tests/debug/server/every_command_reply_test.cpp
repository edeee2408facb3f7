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

// Walks the live command table, so a newly added command is covered without touching this test.
// Requests go straight through debug_server_execute_for_test and the answer is read back with
// debug_server_last_reply, with no socket in between. Machine state is powered on before and
// after, because the commands really run and may change it.
TEST(EveryCommand, AnswersExactlyOneLine) {
    kelvane_test::ScratchDir dir("every_command_");
    ASSERT_TRUE(dir.ok());
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());  // the dumps' default names land here
    kelvane_test::power_on_all();
    int sent = 0;
    // The table ends at the entry whose name is null.
    for (const PsxDebugCommand* c = g_commands; c->name; ++c) {
        // quit ends the process; its one line is checked by the program tests.
        if (!c->handler || std::strcmp(c->name, "quit") == 0) continue;
        // The first pass leaves every key out; the second gives an address that is not hex, a
        // negative count and an empty path. A refusal passes too, since only the shape of the
        // reply is checked.
        for (const char* keys : {"", ",\"addr\":\"zz\",\"count\":-1,\"path\":\"\""}) {
            const std::string line = std::string("{\"cmd\":\"") + c->name + "\",\"id\":41" + keys + "}";
            debug_server_execute_for_test(line.c_str());
            size_t len = 0;
            const char* text = debug_server_last_reply(&len);
            // Built from the reported length, so a zero byte inside the reply would be kept and
            // not cut the text short.
            const std::string reply(text, len);
            ++sent;
            ASSERT_FALSE(reply.empty()) << line << " answered nothing";
            // One newline in total, together with the check that it is the last character, means
            // exactly one line.
            EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 1) << line << " -> " << reply.substr(0, 300);
            EXPECT_EQ(reply.back(), '\n') << line;
            json_lite::Value v;
            EXPECT_TRUE(json_lite::parse(reply, &v)) << line << " -> " << reply.substr(0, 300);
        }
    }
    // Guards against a loop that passes by covering little: at two requests per command, more than
    // 600 sent needs at least 301 commands.
    EXPECT_GT(sent, 600);
    // Leaves the scratch folder before dir goes out of scope at the end of the test.
    std::filesystem::current_path(old);
    kelvane_test::power_on_all();
}

// An argument that is not what its type says is refused with its name, never
// read as the command's default.
TEST(EveryCommand, AMalformedArgumentIsRefusedByName) {
    kelvane_test::power_on_all();
    // Where the other keys matter they are valid, as with pcs or addr, so the refusal comes from
    // the named one. The turbo row has two odd values, and the reply must name enabled. For
    // read_ram, "abc" fails as a non-integer while -5 parses and fails the range check.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"{\"cmd\":\"unknown_dispatch_log\",\"id\":1,\"tail\":\"many\"}", "tail: not an integer"},
        {"{\"cmd\":\"dirty_insn_log\",\"id\":1,\"changed_only\":\"x\"}", "changed_only: not an integer"},
        {"{\"cmd\":\"imask_trace\",\"id\":1,\"only_b7c\":\"yes\"}", "only_b7c: not an integer"},
        {"{\"cmd\":\"clear_input\",\"id\":1,\"port\":\"x\"}", "port: not an integer"},
        {"{\"cmd\":\"resident_events\",\"id\":1,\"count\":\"x\"}", "count: not an integer"},
        {"{\"cmd\":\"pc_probe_arm\",\"id\":1,\"nd_intro\":\"x\",\"pcs\":\"0x80010100\"}", "nd_intro: not an integer"},
        {"{\"cmd\":\"capture_freeze\",\"id\":1,\"frame\":\"soon\"}", "frame: not an integer"},
        {"{\"cmd\":\"phase_profile\",\"id\":1,\"window\":\"x\"}", "window: not an integer"},
        {"{\"cmd\":\"dithering\",\"id\":1,\"mode\":\"x\"}", "mode: not an integer"},
        {"{\"cmd\":\"turbo\",\"id\":1,\"enabled\":\"x\",\"on\":-2}", "enabled: not an integer"},
        {"{\"cmd\":\"ws_backdrop_margin\",\"id\":1,\"m\":\"x\"}", "m: not an integer"},
        {"{\"cmd\":\"wtrace_del\",\"id\":1,\"slot\":\"x\"}", "slot: not an integer"},
        {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"80000000\",\"len\":\"abc\"}", "len: not an integer"},
        {"{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"80000000\",\"len\":-5}", "len: must be 1 or more"},
        {"{\"cmd\":\"cdrom_sector_dump\",\"id\":1,\"len\":-5}", "len: must be 1 or more"},
        {"{\"cmd\":\"read_frame_ram\",\"id\":1,\"frame\":0,\"addr\":\"80000000\",\"len\":-5}", "len: must be 1 or more"},
        {"{\"cmd\":\"mem_words\",\"id\":1,\"addr\":\"0x8000zz00\"}", "addr: not hex text"},
    };
    for (const auto& c : cases) {
        debug_server_execute_for_test(c.line);
        size_t len = 0;
        const char* text = debug_server_last_reply(&len);
        const std::string reply(text, len);
        // Whole-reply equality: a reply that carried the error along with other data would fail.
        EXPECT_EQ(reply, std::string("{\"id\":1,\"ok\":false,\"error\":\"") + c.error + "\"}\n") << c.line;
    }
    kelvane_test::power_on_all();
}

}  // namespace
