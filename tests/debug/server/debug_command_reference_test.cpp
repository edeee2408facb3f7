// The debug command reference: a row for every command of the server's table
// and none for a command it lacks, so a command added without its description
// (or removed with it left behind) fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "debug/server/debug_command_reference.h"
#include "debug/server/debug_server_core.h"

namespace {

TEST(DebugCommandReference, EveryCommandOfTheTableHasARowAndEveryRowACommand) {
    std::set<std::string> table;
    for (int i = 0; i < debug_commands_count(); ++i) {
        const char* name = g_commands[i].name;
        table.insert(name);
        const DebugCommandDoc* d = debug_command_doc(name);
        ASSERT_NE(d, nullptr) << name << " has no row in debug/server/debug_command_reference.cpp";
        EXPECT_NE(d->reply[0], '\0') << name << ": what its reply holds is not said";
    }
    std::set<std::string> rows;
    for (int i = 0; i < debug_command_doc_count(); ++i) {
        const DebugCommandDoc* d = debug_command_doc_at(i);
        EXPECT_TRUE(table.count(d->name)) << d->name << " is described but not in the command table";
        EXPECT_TRUE(rows.insert(d->name).second) << d->name << " is described twice";
    }
    EXPECT_EQ(debug_command_doc_at(debug_command_doc_count()), nullptr);
    const std::string text = debug_command_reference();
    EXPECT_EQ(text.find("(not described)"), std::string::npos);
    for (const char* name : {"savestate", "press", "watch", "unwatch", "read_ram", "wtrace_add"})
        EXPECT_NE(text.find(std::string("| `") + name + "` | "), std::string::npos) << name;
}

}  // namespace
