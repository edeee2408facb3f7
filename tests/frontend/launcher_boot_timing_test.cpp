// The start-up timing marks: which variable switches them on, the line they
// print and the label's stand-in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>

#include "frontend/startup_services.h"
#include "runtime/host/env.h"

namespace {

// A null value removes the variable, so a case can tell "not set" from "set to the empty string".
// The last argument 1 makes setenv replace a value left by an earlier case.
void put(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// The marks' stderr with both variables set as given (null: unset).
std::string marks(const char* psx, const char* qvl, const char* const* labels, int count) {
    put("PSX_LAUNCHER_BOOT_TIMING", psx);
    put("QVL_BOOT_TIMING", qvl);
    // The table test calls this helper many times in one process, so the decision must be open
    // again for each call. Without the reset a case could report the outcome of the one before it.
    env_reset_for_test();
    testing::internal::CaptureStderr();
    for (int i = 0; i < count; ++i) launcher_boot_timing_mark(labels[i]);
    const std::string out = testing::internal::GetCapturedStderr();
    // Both variables are cleared and the decision is reopened, so neither the settings nor the
    // outcome carries over into the next test.
    unsetenv("PSX_LAUNCHER_BOOT_TIMING");
    unsetenv("QVL_BOOT_TIMING");
    env_reset_for_test();
    return out;
}

struct SwitchCase {
    const char* psx;
    const char* qvl;
    bool on;
};

// An empty value counts as not set: with "" and "1" the second variable decides and the marks are
// on. A "0" in the first variable is a decision, so "0" and "1" stay off. "01" is off because its
// first character alone is looked at, and "2x" is on for the same reason.
TEST(LauncherBootTiming, TheFirstSetVariableDecidesByItsFirstCharacter) {
    const SwitchCase cases[] = {
        {nullptr, nullptr, false}, {"1", nullptr, true},  {"yes", nullptr, true}, {"0", "1", false},
        {"01", nullptr, false},    {"", "1", true},       {"", "0", false},       {"", "", false},
        {nullptr, "1", true},      {nullptr, "2x", true}, {nullptr, "0", false},  {"9", "0", true},
    };
    const char* const label[] = {"host:main_enter"};
    for (const SwitchCase& c : cases) {
        const std::string out = marks(c.psx, c.qvl, label, 1);
        // One label is marked per case, so output of any length means the marks were on.
        EXPECT_EQ(!out.empty(), c.on) << (c.psx ? c.psx : "unset") << " / " << (c.qvl ? c.qvl : "unset") << ": " << out;
    }
}

TEST(LauncherBootTiming, EachMarkPrintsItsDeltaTotalAndLabel) {
    const char* const labels[] = {"host:main_enter", nullptr, "", "vez:platform_open:begin"};
    const std::string out = marks("1", nullptr, labels, 4);
    // The figures are padded with spaces and have one decimal; the single group captures the
    // label. Text that doesn't match is skipped by the iterator, so a malformed line shows up as
    // an entry missing from `got`.
    const std::regex line(R"(\[boot-timing\] \+ *[0-9]+\.[0-9] ms  total +[0-9]+\.[0-9] ms  (\S+)\n)");
    std::vector<std::string> got;
    // Starting below zero lets a first total of 0.0 pass. Equal totals pass too, since marks made
    // close together can print the same rounded figure.
    double last_total = -1.0;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        got.push_back((*it)[1]);
        // Adding 5 steps over the word "total", and stod skips the padding in front of the number.
        const double total = std::stod(it->str().substr(it->str().find("total") + 5));
        EXPECT_GE(total, last_total);
        last_total = total;
    }
    // A null label and an empty one both print as "?", so each line still has a label for the
    // pattern to capture.
    EXPECT_EQ(got, (std::vector<std::string>{"host:main_enter", "?", "?", "vez:platform_open:begin"})) << out;
    // The first mark's figures are close to 0.
    EXPECT_EQ(out.rfind("[boot-timing] +    0.0 ms  total     0.0 ms  host:main_enter\n", 0), 0u) << out;
}

TEST(LauncherBootTiming, TheDecisionIsReadOnceUntilTheReset) {
    const char* const label[] = {"a"};
    put("PSX_LAUNCHER_BOOT_TIMING", "1");
    env_reset_for_test();
    testing::internal::CaptureStderr();
    launcher_boot_timing_mark("first");
    setenv("PSX_LAUNCHER_BOOT_TIMING", "0", 1);
    launcher_boot_timing_mark("second");  // still on
    launcher_boot_timing_reset_for_test();
    // The next mark must look at the variable afresh. It has held "0" since before the second
    // mark, which still printed.
    env_reset_for_test();
    launcher_boot_timing_mark("third");  // now off
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("first"), std::string::npos);
    EXPECT_NE(out.find("second"), std::string::npos);
    EXPECT_EQ(out.find("third"), std::string::npos);
    // The variable is still "0" at this point; marks unsets both, expects silence and leaves the
    // environment clear for later tests.
    EXPECT_TRUE(marks(nullptr, nullptr, label, 1).empty());
}

}  // namespace
