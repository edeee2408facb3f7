// The machine-state sections table: every id the file format knows has one
// name, and no other id has one.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/state/savestate.h"

namespace {

TEST(StateSections, EveryKnownIdHasItsOwnName) {
    std::set<std::string> names;
    for (uint32_t id = BSS_CPU; id <= BSS_TTY_LINE; ++id) {
        const char* name = boot_state_section_name(id);
        ASSERT_NE(nullptr, name) << "id " << id;
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    EXPECT_EQ(nullptr, boot_state_section_name(0));
    EXPECT_EQ(nullptr, boot_state_section_name(BSS_TTY_LINE + 1));
    EXPECT_STREQ("VRAM", boot_state_section_name(BSS_VRAM));
}

}  // namespace
