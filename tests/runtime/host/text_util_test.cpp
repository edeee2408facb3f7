// The shared text helpers: trimming with either blank set, ASCII lowering,
// bounded copies, the error-text answer and the two appenders' full buffers.
#include "runtime/host/text_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Kelvane;

TEST(TextUtil, TrimTakesTheBlankSetItIsGiven) {
    EXPECT_EQ(trim(" \t\v\fkey = v \r\n"), "key = v");
    EXPECT_EQ(trim(" \t\r\n"), "");
    EXPECT_EQ(trim(""), "");
    // The second argument replaces the default blank set, so the vertical tab and form feed stay.
    EXPECT_EQ(trim("\vx\f", " \t\r\n"), "\vx\f");
    EXPECT_EQ(trim_view("  a b  "), "a b");
    const std::string text = "  inside  ";
    const std::string_view view = trim_view(text);
    EXPECT_EQ(view.data(), text.data() + 2) << "a view into the text, not a copy";
}

TEST(TextUtil, LowerChangesOnlyAToZ) {
    EXPECT_EQ(lower("MiXeD-09_Z"), "mixed-09_z");
    // The bytes of a UTF-8 letter outside ASCII pass through unchanged, so the capital keeps its
    // case and the text stays valid.
    EXPECT_EQ(lower(std::string("\xC3\x89t\xC3\xA9")), "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(lower('Q'), 'q');
    // The bracket comes right after Z in ASCII, so it catches a range that runs one too far.
    EXPECT_EQ(lower('['), '[');
}

TEST(TextUtil, CopyTextCutsAndTerminates) {
    char small[4];
    // Filling the array first means a missing terminator would show in the comparison below.
    std::memset(small, 'x', sizeof small);
    // The size comes from the array's type: four bytes take three characters and the terminator.
    copy_text(small, "abcdef");
    EXPECT_STREQ(small, "abc");
    copy_text(small, sizeof small, static_cast<const char*>(nullptr));
    EXPECT_STREQ(small, "");
    copy_text(small, std::string("hi"));
    EXPECT_STREQ(small, "hi");
    char untouched[2] = {'y', 'y'};
    // Size 0 leaves no room even for a terminator, so nothing may be written.
    copy_text(untouched, 0, "z");
    EXPECT_EQ(untouched[0], 'y');
    copy_text(nullptr, 8, "z");
}

TEST(TextUtil, FailWritesTheReasonWhenAsked) {
    std::string error;
    EXPECT_FALSE(fail(&error, "bad input"));
    EXPECT_EQ(error, "bad input");
    // With no place for the text the answer is still false, so a caller can return the result of
    // fail directly.
    EXPECT_FALSE(fail(static_cast<std::string*>(nullptr), "ignored"));
    EXPECT_FALSE(fail(error, "by reference"));
    EXPECT_EQ(error, "by reference");
}

TEST(TextUtil, PutKeepsWhatFittedAndPutWholeOnlyWholeTexts) {
    char buf[8];
    size_t pos = 0;
    EXPECT_TRUE(put(buf, sizeof buf, &pos, "%s", "abc"));
    EXPECT_EQ(pos, 3u);
    // From position 3, four of the five digits fit before the terminator. They stay, pos moves to
    // 7, and false reports the cut.
    EXPECT_FALSE(put(buf, sizeof buf, &pos, "%d", 12345));
    EXPECT_EQ(pos, sizeof buf - 1);
    EXPECT_STREQ(buf, "abc1234");
    EXPECT_FALSE(put(buf, sizeof buf, &pos, "x"));

    pos = 0;
    EXPECT_TRUE(put_whole(buf, sizeof buf, &pos, "%s", "abc"));
    // The same text that put() cut is taken back whole here: pos stays at 3 and the buffer still
    // ends after abc.
    EXPECT_FALSE(put_whole(buf, sizeof buf, &pos, "%d", 12345));
    EXPECT_EQ(pos, 3u);
    EXPECT_STREQ(buf, "abc");
    // Three characters plus four fill the seven usable bytes exactly, which still counts as
    // fitting.
    EXPECT_TRUE(put_whole(buf, sizeof buf, &pos, "%d", 1234));
    EXPECT_STREQ(buf, "abc1234");
    EXPECT_FALSE(put(nullptr, sizeof buf, &pos, "x"));
}

}  // namespace
