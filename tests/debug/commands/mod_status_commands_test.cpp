// The mod, resident-pack and status commands in-process: counter names
// cleaned and cut, mod command replies escaped and capped, the resident
// reports' growing buffers and range rules, and the fixed netplay answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debug/commands/loader_handlers.h"
#include "runtime/cdrom/pack/resident_pack.h"
#include "runtime/diag/hooks.h"
#include "tests/debug/commands/command_cases.h"
#include "tests/debug/run_command.h"
#include "tests/support/power_on.h"

namespace {

using command_cases::cmd;
using command_cases::err;
using json_lite::Value;
using rings_test::raw;
using rings_test::run;

// ---- a counter table and a command registry of the test's own ----

std::vector<std::string> s_names;
// Entry i of s_names, s_counts and s_lasts describes one counter, so the three vectors must keep
// the same length. fake_snapshot takes its bound from s_names alone.
std::vector<uint64_t> s_counts, s_lasts;
uint64_t s_overflow = 0;

// Writes at most max entries but returns the full table size, so a caller that trusts the return
// value as the number of filled entries would read past its arrays. The name pointers lead into
// s_names and stay good only while that vector is unchanged.
int fake_snapshot(const char** names, uint64_t* counts, uint64_t* last_frames, int max, uint64_t* overflow) {
    const int n = int(s_names.size());
    for (int i = 0; i < n && i < max; ++i) {
        names[i] = s_names[size_t(i)].c_str();
        counts[i] = s_counts[size_t(i)];
        last_frames[i] = s_lasts[size_t(i)];
    }
    // The overflow pointer may be null when a caller does not want the total.
    if (overflow) *overflow = s_overflow;
    return n;
}

std::string s_last_args, s_reply_text;
int s_calls = 0;
bool s_echo_args = false;  // the reply is the argument text
// Knows one command, echo. Another name gets an empty reply and -1, which mod_cmd turns into its
// "unknown mod command" error; echo returns 7, a number easy to find again in the "result" member.
int fake_run(const char* name, const char* args, char* reply, int size) {
    if (std::strcmp(name, "echo") != 0) {
        reply[0] = '\0';
        return -1;
    }
    // Counted after the name check, so s_calls stays 0 when a request is refused before it gets
    // here.
    ++s_calls;
    s_last_args = args;
    // The text goes through "%s" so a percent sign in it is not read as a format, and snprintf
    // cuts it to size - 1 bytes plus the terminator.
    std::snprintf(reply, size_t(size), "%s", s_echo_args ? args : s_reply_text.c_str());
    return 7;
}

// The capacities offered to the fake, in call order, refused ones included; the buffer growth is
// checked from this list.
std::vector<int32_t> s_sizes;
int32_t s_fits_from = 0;  // the first capacity that fits; 0: none does
std::string s_report;
uint64_t s_lo = 0, s_hi = 0;
uint32_t s_max = 0;

// Returns 0 for a buffer that is too small and 1 once the report is written. With s_fits_from at
// 200000, a capacity of 65536 is refused and 262144 is accepted.
int32_t fake_status(char* buffer, int32_t capacity) {
    s_sizes.push_back(capacity);
    if (!s_fits_from || capacity < s_fits_from) return 0;
    std::snprintf(buffer, size_t(capacity), "%s", s_report.c_str());
    return 1;
}
int32_t fake_events(char* buffer, int32_t capacity, uint64_t lo, uint64_t hi, uint32_t max) {
    // Overwritten on each attempt, so after a request these hold what the last attempt was given.
    s_lo = lo, s_hi = hi, s_max = max;
    return fake_status(buffer, capacity);
}

// The fakes and their data are globals, so SetUp clears what an earlier test left and TearDown
// takes the fakes out again. A test installs just the source it needs and leaves the other null.
class ModStatus : public testing::Test {
protected:
    void SetUp() override {
        kelvane_test::power_on_all();
        psx_resident_reset_for_test();
        s_names.clear(), s_counts.clear(), s_lasts.clear(), s_sizes.clear();
        s_overflow = 0, s_calls = 0, s_fits_from = 0, s_echo_args = false;
        s_last_args.clear(), s_reply_text.clear(), s_report.clear();
    }
    void TearDown() override {
        // The sources outlive the fixture object; a fake left installed would answer the commands
        // of the next test.
        debug_mod_set_source_for_test(nullptr, nullptr);
        debug_resident_set_source_for_test(nullptr, nullptr);
        psx_resident_reset_for_test();
        kelvane_test::power_on_all();
    }
    // The one place that adds a counter, pushing to the three vectors together so their lengths
    // cannot drift apart.
    void counter(const std::string& name, uint64_t count, uint64_t last) {
        s_names.push_back(name), s_counts.push_back(count), s_lasts.push_back(last);
    }
};

// Nothing is installed here, so the replies are the ones for an absent source: an empty table
// carrying the current frame, and an error for a command name. A missing name has an error of its
// own, distinct from an unknown one.
TEST_F(ModStatus, WithoutPlugInsTheTablesAreEmpty) {
    g_frame_count = 42;
    EXPECT_EQ(raw(cmd("mod_counters", 1)), "{\"id\":1,\"ok\":true,\"frame\":42,\"counters\":[],\"overflow\":0}\n");
    EXPECT_EQ(raw(cmd("mod_cmd", 2, "\"name\":\"stats\"")), err(2, "unknown mod command"));
    EXPECT_EQ(raw(cmd("mod_cmd", 3)), err(3, "name required"));
}

TEST_F(ModStatus, CounterNamesAreCleanedAndCut) {
    debug_mod_set_source_for_test(fake_snapshot, nullptr);
    struct Case {
        std::string name, shown;
    };
    // Quotes, backslashes and control bytes are dropped, not escaped, and the name is cut at 94
    // characters after that. The case with 90 y shows the order: its four quotes vanish first, so
    // four z still fit; cutting first would leave the y alone.
    const std::vector<Case> cases = {
        {"frames", "frames"},
        {"say \"hi\"", "say hi"},
        {"a\\b\tc\nd\x1f", "abcd"},
        {std::string(120, 'x'), std::string(94, 'x')},
        {std::string(90, 'y') + "\"\"\"\"zzzzzz", std::string(90, 'y') + "zzzz"},
        {"", ""},
    };
    // Count and last frame differ per entry (100, 101, 102 and 0, 7, 14), so a swapped field or a
    // shifted row cannot pass.
    for (size_t i = 0; i < cases.size(); ++i) counter(cases[i].name, 100 + i, 7 * i);
    s_overflow = 5;
    const Value v = run(cmd("mod_counters", 4));
    // Fatal on purpose, because the loop below indexes the parsed array by case number.
    ASSERT_EQ(v["counters"].items.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v["counters"][i]["name"].str, cases[i].shown);
        EXPECT_EQ(v["counters"][i]["count"].num, double(100 + i));
        EXPECT_EQ(v["counters"][i]["last_frame"].num, double(7 * i));
    }
    EXPECT_EQ(v["overflow"].num, 5);
}

// The source reports 140 counters while the reply may show at most 128, so the handler has to
// limit itself to what was filled. Long names and 20-digit numbers make the reply as wide as it
// gets, and it must still end as complete JSON.
TEST_F(ModStatus, AFullTableOfWidestCountersStaysValidJson) {
    debug_mod_set_source_for_test(fake_snapshot, nullptr);
    for (int i = 0; i < 140; ++i) counter(std::string(200, char('a' + i % 26)), UINT64_MAX, UINT64_MAX);
    s_overflow = UINT64_MAX;
    const std::string text = raw(cmd("mod_counters", 5));
    Value v;
    ASSERT_TRUE(json_lite::parse(text, &v)) << text.substr(text.size() - 200);
    EXPECT_GT(v["counters"].items.size(), 100u);
    EXPECT_LE(v["counters"].items.size(), 128u);
    // A double cannot hold this integer exactly; the literal and the parsed number both round to
    // 2^64, so they compare equal.
    EXPECT_EQ(v["overflow"].num, 18446744073709551615.0);
}

TEST_F(ModStatus, ModCommandRepliesAreEscaped) {
    debug_mod_set_source_for_test(nullptr, fake_run);
    struct Case {
        std::string reply, escaped;
    };
    // A newline becomes a two-character escape, quotes and backslashes gain a backslash, and tabs,
    // bells and carriage returns are dropped. Bytes above 0x7F pass unchanged, which keeps UTF-8
    // text whole.
    const std::vector<Case> cases = {
        {"", ""},
        {"line one\nline two\n", "line one\\nline two\\n"},
        {"tab\there", "tabhere"},
        {"quote \" and \\ slash", "quote \\\" and \\\\ slash"},
        {"bell\x07\r end", "bell end"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        s_reply_text = c.reply;
        // Compared as raw text, since parsing would undo the very escapes under test.
        EXPECT_EQ(raw(cmd("mod_cmd", 6, "\"name\":\"echo\",\"args\":\"go\"")),
                  "{\"id\":6,\"ok\":true,\"result\":7,\"reply\":\"" + c.escaped + "\"}\n");
    }
    EXPECT_EQ(s_last_args, "go");
    run(cmd("mod_cmd", 7, "\"name\":\"echo\""));
    EXPECT_EQ(s_last_args, "");  // absent args: an empty text
    run(cmd("mod_cmd", 8, "\"name\":\"echo\",\"args\":1234"));
    EXPECT_EQ(s_last_args, "0x4D2");  // a bare number arrives as hexadecimal text
    // The name reaches fake_run, whose -1 selects the error reply in place of a result.
    EXPECT_EQ(raw(cmd("mod_cmd", 9, "\"name\":\"other\"")), err(9, "unknown mod command"));
}

// Escaping can double a reply, so 1023 quotes need 2046 characters. The reply must hold that
// without losing its closing quote and brace.
TEST_F(ModStatus, ALongReplyOfQuotesAndControlsIsCappedAndValid) {
    debug_mod_set_source_for_test(nullptr, fake_run);
    struct Case {
        std::string reply;
        size_t escaped;
    };
    std::string mixed;
    // Repeats six bytes: quote, 0x01, backslash, newline, 0x1F, quote. 1023 is 170 rounds and
    // three bytes more, and those three (quote, control, backslash) add 2 + 0 + 2 = 4 escaped
    // characters, 1364 in total.
    for (int i = 0; i < 1023; ++i) mixed += "\"\x01\\\n\x1f\""[i % 6];
    const Case cases[] = {{std::string(1023, '"'), 2046}, {mixed, 170 * 8 + 4}};  // 8 per six: 2 + 0 + 2 + 2 + 0 + 2
    for (const Case& c : cases) {
        s_reply_text = c.reply;
        const std::string text = raw(cmd("mod_cmd", 10, "\"name\":\"echo\""));
        Value v;
        ASSERT_TRUE(json_lite::parse(text, &v)) << text.substr(0, 200);
        EXPECT_EQ(v["result"].num, 7);
        // Steps over the nine characters of the key, colon and opening quote, so the difference
        // below is the escaped length as sent, not the parsed one.
        const size_t open = text.find("\"reply\":\"") + 9;
        EXPECT_EQ(text.rfind("\"}\n") - open, c.escaped);
    }
    // Controls and backslashes sent as the argument come back as valid JSON.
    s_echo_args = true;
    std::string args;
    // Backslashes sit where i % 4 is 2. Up to 1022 that is 256 places, the number expected in the
    // echoed reply once the controls are gone. The last byte is a backslash just before the
    // closing quote, and that quote must still end the value.
    for (int i = 0; i < 1023; ++i) args += "\x01\t\\\x1b"[i % 4];
    const std::string echoed = raw(cmd("mod_cmd", 14, "\"name\":\"echo\",\"args\":\"" + args + "\""));
    Value e;
    ASSERT_TRUE(json_lite::parse(echoed, &e)) << echoed.substr(0, 200);
    // The handler gets the argument byte for byte; cleaning and escaping happen on the way out
    // only.
    EXPECT_EQ(s_last_args, args);
    EXPECT_EQ(e["reply"].str, std::string(256, '\\'));
    s_echo_args = false;
    // A request whose name or argument does not fit runs nothing.
    s_calls = 0;
    // One byte over the limit: 1024 is refused here and 1023 is accepted below. The text is
    // refused whole, so a command never runs with a shortened argument.
    EXPECT_EQ(raw(cmd("mod_cmd", 11, "\"name\":\"echo\",\"args\":\"" + std::string(1024, 'a') + "\"")),
              err(11, "value too long"));
    EXPECT_EQ(raw(cmd("mod_cmd", 12, "\"name\":\"" + std::string(64, 'e') + "\"")), err(12, "value too long"));
    EXPECT_EQ(s_calls, 0);
    EXPECT_EQ(run(cmd("mod_cmd", 13, "\"name\":\"echo\",\"args\":\"" + std::string(1023, 'a') + "\""))["ok"].b,
              true);
    EXPECT_EQ(s_last_args.size(), 1023u);
}

// The sources only say whether a buffer was large enough, so the handlers retry with four times
// the capacity until one fits or the largest has failed.
TEST_F(ModStatus, ResidentReportsGrowTheirBuffersUntilTheyFit) {
    debug_resident_set_source_for_test(fake_status, fake_events);
    struct Case {
        const char* command;
        int32_t fits_from;
        std::vector<int32_t> sizes;
        const char* error;
    };
    // For a report that fits from 200000, 65536 is too small and 262144 is the first that does.
    // Status starts at 4096 and gives up after 4194304; events start at 65536 and go up to
    // 16777216. A fits_from of 0 walks the whole ladder and ends in the error.
    const std::vector<Case> cases = {
        {"resident_status", 4096, {4096}, nullptr},
        {"resident_status", 200000, {4096, 16384, 65536, 262144}, nullptr},
        {"resident_status", 0, {4096, 16384, 65536, 262144, 1048576, 4194304}, "resident status too large"},
        {"resident_events", 65536, {65536}, nullptr},
        {"resident_events", 5000000, {65536, 262144, 1048576, 4194304, 16777216}, nullptr},
        {"resident_events", 0, {65536, 262144, 1048576, 4194304, 16777216}, "resident events too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.fits_from));
        // Cleared per case, otherwise the attempts of earlier cases would be compared too.
        s_sizes.clear();
        s_fits_from = c.fits_from;
        // The status report is an array that the reply puts under "packs"; the events report is an
        // object whose members are merged in behind id and ok.
        s_report = std::strcmp(c.command, "resident_status") == 0 ? "[{\"title\":\"t\"}]"
                                                                     : "{\"total\":3,\"capacity\":8192,\"entries\":[]}";
        const std::string reply = raw(cmd(c.command, 14));
        EXPECT_EQ(s_sizes, c.sizes);
        if (c.error) {
            EXPECT_EQ(reply, err(14, c.error));
        } else if (std::strcmp(c.command, "resident_status") == 0) {
            EXPECT_EQ(reply, "{\"id\":14,\"ok\":true,\"packs\":[{\"title\":\"t\"}]}\n");
        } else {
            EXPECT_EQ(reply, "{\"id\":14,\"ok\":true,\"total\":3,\"capacity\":8192,\"entries\":[]}\n");
        }
    }
}

TEST_F(ModStatus, ResidentEventRangesAndCounts) {
    debug_resident_set_source_for_test(fake_status, fake_events);
    // Equal to the first events capacity, so the source accepts at once and growth plays no part
    // here.
    s_fits_from = 65536;
    s_report = "{\"total\":0,\"capacity\":8192,\"entries\":[]}";
    struct Case {
        const char* args;
        uint64_t lo, hi;
        uint32_t max;
    };
    // An absent or negative bound means open on that side: 0 below, UINT64_MAX above. Without a
    // count the source is asked for 4096 entries.
    const Case cases[] = {
        {"", 0, UINT64_MAX, 4096},
        {"\"frame_lo\":-5,\"frame_hi\":-9", 0, UINT64_MAX, 4096},
        {"\"frame_lo\":10,\"frame_hi\":20,\"count\":3", 10, 20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_TRUE(run(cmd("resident_events", 15, c.args))["ok"].b);
        EXPECT_EQ(s_lo, c.lo);
        EXPECT_EQ(s_hi, c.hi);
        EXPECT_EQ(s_max, c.max);
    }
    // Unlike the frame bounds, a count of zero or less is an error and does not fall back to the
    // default.
    for (const char* bad : {"\"count\":0", "\"count\":-3"})
        EXPECT_EQ(raw(cmd("resident_events", 16, bad)), err(16, "count must be positive")) << bad;
}

// No fake is installed, so this runs through the real log that SetUp emptied.
TEST_F(ModStatus, ResidentEventsOfTheRealLogAreSplicedIn) {
    const std::pair<uint64_t, uint32_t> events[] = {{5, 100}, {12, 200}, {12, 300}, {30, 400}};
    for (const auto& [frame, lba] : events) {
        // Must come before the record call, which takes no frame argument and stamps the entry
        // from this global.
        g_frame_count = frame;
        psx_resident_record("read", 1, lba, 2048, 1);
    }
    const Value v = run(cmd("resident_events", 17, "\"frame_lo\":10,\"frame_hi\":20"));
    EXPECT_EQ(v["id"].num, 17);
    EXPECT_TRUE(v["ok"].b);
    // The total counts what was recorded, not what the range let through: 4 here against two
    // entries between frames 10 and 20.
    EXPECT_EQ(v["total"].num, 4);
    EXPECT_EQ(v["capacity"].num, 8192);
    ASSERT_EQ(v["entries"].items.size(), 2u);
    EXPECT_EQ(v["entries"][0]["lba"].num, 200);
    EXPECT_EQ(v["entries"][1]["lba"].num, 300);
    EXPECT_EQ(v["entries"][1]["op"].str, "read");
    // The newest `count` of those in range, printed oldest first.
    const Value last = run(cmd("resident_events", 18, "\"count\":2"));
    ASSERT_EQ(last["entries"].items.size(), 2u);
    EXPECT_EQ(last["entries"][0]["lba"].num, 300);
    EXPECT_EQ(last["entries"][1]["lba"].num, 400);
    // A full log needs the larger buffers.
    for (int i = 0; i < 8192; ++i) psx_resident_record("a_rather_long_operation_name", 3, uint32_t(i), 2048, 0);
    const Value all = run(cmd("resident_events", 19, "\"count\":9000"));
    // 8196 events were recorded by now; asking for 9000 gives the 8192 the log holds, not an
    // error.
    EXPECT_EQ(all["entries"].items.size(), 8192u);
    EXPECT_EQ(run(cmd("resident_status", 20))["packs"].items.size(), 0u);
}

TEST_F(ModStatus, NetplayAndKernelBlessReplies) {
    EXPECT_EQ(raw(cmd("netplay_status", 21)),
              "{\"id\":21,\"ok\":true,\"active\":0,\"host\":0,\"rollback\":0,\"architecture\":\"off\",\"max_players\":0,"
              "\"players\":0,\"tick\":0,\"resolved_through\":0,\"stall\":\"off\",\"remote_lead\":0,\"desync\":0,"
              "\"desync_tick\":0,\"local_hash\":0,\"remote_hash\":0}\n");
    const Value k = run(cmd("kernel_bless", 22));
    const char* keys[] = {"entries", "clean", "mismatch", "native_hits", "verifies", "invalidations", "patch_ranges",
                          "patch_skips"};
    // Eight counters plus id and ok. The size is checked first because the loop reads members 2 to
    // 9.
    ASSERT_EQ(k.members.size(), 10u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(k.members[i + 2].first, keys[i]);
}

}  // namespace
