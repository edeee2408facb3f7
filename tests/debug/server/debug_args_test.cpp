// Request key readers, JSON escaping, file-name checks, start-up switch
// parsers and the command table's shape.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/server/debug_server_core.h"
#include "debug/server/debug_startup.h"

namespace {

TEST(DebugArgs, TextKeysReadQuotedAndBareValues) {
    // A bare decimal comes back as eight-digit hexadecimal text, while a quoted one is copied as
    // it stands, as are negative and 0x values. The size includes the terminator, so 4 leaves room
    // for "abc". A quoted value ends at the next quote mark, and escapes are not undone.
    struct Case {
        const char* line;
        const char* key;
        size_t size;
        const char* want;  // null: absent
    } cases[] = {
        {"{\"cmd\":\"frame\"}", "cmd", 64, "frame"},
        {"{\"cmd\" : \"frame\"}", "cmd", 64, "frame"},
        {"{\"addr\":2148007936}", "addr", 32, "0x80080000"},
        {"{\"addr\":\"2148007936\"}", "addr", 32, "2148007936"},
        {"{\"n\":-5,\"x\":1}", "n", 32, "-5"},
        {"{\"name\":\"abcdef\"}", "name", 4, "abc"},
        {"{\"name\":\"a\\\"b\"}", "name", 32, "a\\"},
        {"{\"v\":0x10}", "v", 32, "0x10"},
        {"{\"other\":1}", "cmd", 64, nullptr},
        {"{\"text\":\"cmd\",\"cmd\":\"real\"}", "cmd", 64, "real"},  // the same text as a value is no key
        {"{\"text\":\"cmd\"}", "cmd", 64, nullptr},
    };
    for (const Case& c : cases) {
        char out[64] = "unchanged";
        const char* r = json_get_str(c.line, c.key, out, c.size);
        if (!c.want) {
            EXPECT_EQ(r, nullptr) << c.line;
        } else {
            ASSERT_NE(r, nullptr) << c.line;
            EXPECT_STREQ(out, c.want) << c.line;
        }
    }
}

TEST(DebugArgs, IdsAndIntegerKeysTakeEveryForm) {
    // Integers follow C notation: 0x1F is 31 and the leading zero makes 010 octal, which is 8.
    // Quotes and repeated colons before the number are skipped.
    struct Case {
        const char* line;
        int want;
    } cases[] = {
        {"{\"id\":12}", 12},     {"{\"id\": \"12\"}", 12}, {"{\"id\":0x1F}", 31},  {"{\"id\":010}", 8},
        {"{\"id\":-7}", -7},     {"{\"cmd\":\"a\"}", 0}, {"{\"id\"::: 5}", 5},
    };
    for (const Case& c : cases) {
        int id = 99;
        // The result is 1 for an id that was read and 0 for a missing one. A missing id also
        // overwrites the 99 with 0, so the caller never sees an old value.
        EXPECT_EQ(debug_request_id_read(c.line, &id), std::strstr(c.line, "\"id\"") ? 1 : 0) << c.line;
        EXPECT_EQ(id, c.want) << c.line;
        EXPECT_EQ(debug_request_id(c.line), c.want) << c.line;
    }
    // An id that is no integer is told apart from a missing one, and echoed as sent.
    for (const char* line : {"{\"id\":\"x\"}", "{\"id\":true}", "{\"id\":1.5}", "{\"id\":\"12\"x}", "{\"id\":7abc}"}) {
        int id = 99;
        EXPECT_EQ(debug_request_id_read(line, &id), -1) << line;
    }
    char raw[32];
    debug_request_raw_id("{\"id\":\"a\\\"b\",\"cmd\":\"x\"}", raw, sizeof raw);
    EXPECT_STREQ(raw, "a\\\\");  // the backslash escaped
    debug_request_raw_id("{\"id\":true}", raw, sizeof raw);
    EXPECT_STREQ(raw, "true");
    EXPECT_EQ(json_get_int("{\"count\":9}", "count", 4), 9);
    EXPECT_EQ(json_get_int("{}", "count", 4), 4);
    // A value that is no integer keeps the default and names the key as the request's fault.
    const struct {
        const char* line;
        const char* bad;  // null: sound
    } malformed[] = {
        {"{\"count\":no}", "count: not an integer"},
        {"{\"count\":\"abc\"}", "count: not an integer"},
        {"{\"count\":1.5}", "count: not an integer"},
        {"{\"count\":12abc}", "count: not an integer"},
        {"{\"count\":\"12\"}", nullptr},
        {"{\"count\": 12 ,\"x\":1}", nullptr},
        {"{\"path\":\"count\"}", nullptr},  // the name as a value is no key
    };
    for (const auto& c : malformed) {
        // The recorded fault outlasts the call that caused it. Without this reset, a sound row
        // would still see the fault of the row before it.
        debug_request_value_cut_reset();
        const int32_t v = json_get_int(c.line, "count", 4);
        if (c.bad) {
            EXPECT_EQ(v, 4) << c.line;
            ASSERT_NE(debug_request_bad_field(), nullptr) << c.line;
            EXPECT_STREQ(debug_request_bad_field(), c.bad) << c.line;
        } else {
            EXPECT_EQ(debug_request_bad_field(), nullptr) << c.line;
        }
    }
    debug_request_value_cut_reset();
    // A value under the minimum is raised to it and also recorded as a fault, while the absent key
    // further down takes the default and records none.
    EXPECT_EQ(json_get_int_min("{\"len\":-5}", "len", 1, 1), 1);
    EXPECT_STREQ(debug_request_bad_field(), "len: must be 1 or more");
    debug_request_value_cut_reset();
    EXPECT_EQ(json_get_int_min("{\"len\":3}", "len", 1, 1), 3);
    EXPECT_EQ(json_get_int_min("{}", "len", 1, 1), 1);
    EXPECT_EQ(debug_request_bad_field(), nullptr);
    uint32_t h = 0;
    EXPECT_FALSE(json_get_hex("{\"a\":\"zz\"}", "a", &h));
    EXPECT_STREQ(debug_request_bad_field(), "a: not hex text");
    debug_request_value_cut_reset();
    // Past the 32-bit range the value saturates instead of wrapping.
    const struct {
        const char* line;
        int32_t want;
    } wide[] = {
        {"{\"n\":99999999999}", INT32_MAX},    {"{\"n\":-99999999999}", INT32_MIN},
        {"{\"n\":2147483648}", INT32_MAX},     {"{\"n\":-2147483649}", INT32_MIN},
        {"{\"n\":2147483647}", INT32_MAX},     {"{\"n\":4294967297}", INT32_MAX},
        {"{\"n\":0xFFFFFFFFFF}", INT32_MAX},   {"{\"n\":999999999999999999999}", INT32_MAX},
    };
    for (const auto& c : wide) EXPECT_EQ(json_get_int(c.line, "n", 4), c.want) << c.line;
    uint32_t v = 0;
    EXPECT_TRUE(json_get_hex("{\"a\":\"0x80010000\"}", "a", &v));
    EXPECT_EQ(v, 0x80010000u);
    EXPECT_TRUE(json_get_hex("{\"a\":\"1000\"}", "a", &v));  // quoted without 0x: hexadecimal
    EXPECT_EQ(v, 0x1000u);
    EXPECT_TRUE(json_get_hex("{\"a\":4096}", "a", &v));  // bare decimal keeps its value
    EXPECT_EQ(v, 4096u);
    EXPECT_FALSE(json_get_hex("{\"b\":1}", "a", &v));
}

TEST(DebugArgs, CommandNameComesFromCmdOrTheWholeLine) {
    // A line that is not JSON is itself the name, less trailing spaces and the carriage return. An
    // empty cmd gives an empty name and does not fall back to the whole line.
    struct Case {
        const char* line;
        const char* want;
    } cases[] = {
        {"{\"cmd\":\"gpu_state\",\"id\":1}", "gpu_state"},
        {"frame", "frame"},
        {"frame   \r", "frame"},
        {"{\"cmd\":\"\"}", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        debug_request_command_name(c.line, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.line;
    }
    const std::string longer(100, 'a');
    char out[64];
    debug_request_command_name(longer.c_str(), out, sizeof out);
    // A name that is too long is cut to 63 characters, leaving the last byte for the terminator.
    EXPECT_EQ(std::strlen(out), 63u);
}

TEST(DebugArgs, ClientTextIsEscapedForJson) {
    struct Case {
        const char* in;
        size_t size;
        const char* want;
    } cases[] = {
        {"plain", 64, "plain"},
        {"a\"b\\c", 64, "a\\\"b\\\\c"},
        {"line\nnext\ttab\r", 64, "line\\nnext\\ttab\\r"},
        {"\x01\x7F", 64, "\\u0001\\u007f"},
        {"ab\"", 4, "ab"},  // an escape is never split
    };
    for (const Case& c : cases) {
        char out[64];
        debug_json_escape(c.in, out, c.size);
        EXPECT_STREQ(out, c.want) << c.in;
    }
}

TEST(DebugArgs, OnlyBareFileNamesAreAccepted) {
    // Either slash, a colon or a control character makes a name unacceptable, so a file cannot
    // land outside the working directory. The dot names are matched whole, which is why "..png"
    // passes.
    struct Case {
        const char* name;
        int ok;
    } cases[] = {
        {"shot.png", 1}, {"a", 1},          {"", 0},          {".", 0},         {"..", 0},
        {"../x.png", 0}, {"/tmp/x.png", 0}, {"dir/x.png", 0}, {"c:x.png", 0},   {"a\\b.png", 0},
        {"a\nb", 0},     {"..png", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_bare_file_name(c.name), c.ok) << c.name;
    // Length is limited too: 256 characters are too many.
    EXPECT_EQ(debug_bare_file_name(std::string(256, 'a').c_str()), 0);
}

TEST(DebugArgs, WordArraysStopBeforeTheBufferEnds) {
    const uint32_t words[] = {0x80010000u, 0xDEADBEEFu, 1u};
    char buf[128];
    size_t pos = 0;
    append_word_array(buf, sizeof buf, &pos, words, 3);
    EXPECT_STREQ(buf, "[\"0x80010000\",\"0xDEADBEEF\",\"0x00000001\"]");
    // A quoted word takes 12 characters. Two words with comma, brackets and terminator need 28
    // bytes, more than 24, so the array closes after the first and remains valid JSON.
    char small[24];
    // The position is both input and output, so it must go back to 0 before another buffer is
    // filled.
    pos = 0;
    append_word_array(small, sizeof small, &pos, words, 3);
    EXPECT_STREQ(small, "[\"0x80010000\"]");
}

TEST(DebugStartup, SwitchParsersTakeTheirForms) {
    // Types up to 2 are accepted, in decimal or hex, and text after the number makes the whole
    // value invalid.
    long type = -1;
    EXPECT_TRUE(debug_parse_pad_type("2", &type));
    EXPECT_EQ(type, 2);
    EXPECT_TRUE(debug_parse_pad_type("0x1", &type));
    EXPECT_FALSE(debug_parse_pad_type("3", &type));
    EXPECT_FALSE(debug_parse_pad_type("1x", &type));

    uint32_t lo = 0, hi = 0;
    EXPECT_TRUE(debug_parse_read_watch("0x1000,0x2000", &lo, &hi));
    EXPECT_EQ(lo, 0x1000u);
    EXPECT_EQ(hi, 0x2000u);
    EXPECT_FALSE(debug_parse_read_watch("0x1000", &lo, &hi));

    // End starts at 7 so that the test can tell a written 0 from an untouched variable; 0 is what
    // a single address without a range gives.
    uint32_t start = 0, end = 7;
    EXPECT_TRUE(debug_parse_cyc_watch("0x80010000", &start, &end));
    EXPECT_EQ(end, 0u);
    EXPECT_TRUE(debug_parse_cyc_watch("0x80010000-0x80010040", &start, &end));
    EXPECT_EQ(end, 0x80010040u);
    // A missing or empty text gives the default of 16, and numbers are held between 1 and 1024.
    struct N {
        const char* text;
        uint32_t want;
    } ns[] = {{nullptr, 16}, {"", 16}, {"0", 1}, {"5000", 1024}, {"64", 64}};
    for (const N& n : ns) EXPECT_EQ(debug_parse_cyc_watch_n(n.text), n.want);

    // Comma, dash, colon and semicolon separate the two addresses, with spaces allowed around
    // them. A slash, a lone address or a high end below the low one is refused.
    struct F {
        const char* text;
        int ok;
    } fs[] = {{"0x100,0x200", 1}, {"0x100 - 0x200", 1}, {"0x100:0x200", 1}, {"0x100;0x200", 1},
              {"0x200,0x100", 0}, {"0x100/0x200", 0},   {"0x100", 0}};
    for (const F& f : fs) EXPECT_EQ(debug_parse_fn_filter(f.text, &lo, &hi), f.ok) << f.text;
}

TEST(DebugStartup, BootRangesNameTheirFault) {
    // Ranges are numbered from 1 in the fault text. Addresses are compared after the segment bits
    // are removed, so 80001000 and 00001000 are both physical 1000 and form an empty range. The
    // last row has nine ranges, one over the limit.
    struct Case {
        const char* text;
        int count;
        const char* fault;
    } cases[] = {
        {"1000-2000", 1, ""},
        {"1000-2000, 3000 - 4000 ,5000-6000", 3, ""},
        {"1000-2000,zz", -1, "range 2: expected hex lo-hi"},
        {"2000-1000", -1, "range 1: hi must exceed lo (physical)"},
        {"80001000-00001000", -1, "range 1: hi must exceed lo (physical)"},
        {"1-2,3-4,5-6,7-8,9-a,b-c,d-e,f-10,11-12", -1, "more than 8 ranges"},
    };
    for (const Case& c : cases) {
        // The buffer starts uninitialised on purpose of the check below: the parser must write an
        // empty string on success as well.
        char fault[96];
        EXPECT_EQ(debug_parse_wtrace_boot_ranges(c.text, fault, sizeof fault), c.count) << c.text;
        EXPECT_STREQ(fault, c.fault) << c.text;
    }
}

TEST(DebugCommands, TheTableKeepsEveryNameInOrderAndLooksUpExactly) {
    // The count and the sampled positions pin the table's order, so adding or moving a command
    // means updating them together.
    EXPECT_EQ(debug_commands_count(), 373);
    EXPECT_STREQ(g_commands[0].name, "phase_profile");
    EXPECT_STREQ(g_commands[10].name, "ping");
    EXPECT_STREQ(g_commands[222].name, "wtrace_add");
    EXPECT_STREQ(g_commands[314].name, "quit");
    EXPECT_STREQ(g_commands[372].name, "overlay_rescan");
    // The entry after the last command has a null name and handler, which lets a walk over the
    // table stop without knowing the count.
    EXPECT_EQ(g_commands[373].name, nullptr);
    EXPECT_EQ(g_commands[373].handler, nullptr);
    for (int i = 0; i < 373; ++i)
        for (int j = i + 1; j < 373; ++j) ASSERT_STRNE(g_commands[i].name, g_commands[j].name);
    EXPECT_NE(debug_commands_find("ping"), nullptr);
    // Lookup respects case and needs the full name; a prefix does not match.
    EXPECT_EQ(debug_commands_find("PING"), nullptr);
    EXPECT_EQ(debug_commands_find("pin"), nullptr);
    EXPECT_EQ(debug_commands_find(""), nullptr);
    // Every name has its handler; only the four alias pairs share one.
    int shared = 0;
    for (int i = 0; i < 373; ++i) {
        ASSERT_NE(g_commands[i].handler, nullptr) << g_commands[i].name;
        // The lookup returns the table entry itself and not a copy, so the addresses can be
        // compared.
        EXPECT_EQ(debug_commands_find(g_commands[i].name), &g_commands[i]);
        // This counts pairs of entries with the same handler. Four separate pairs add 4, whereas
        // three names on one handler would already add 3.
        for (int j = i + 1; j < 373; ++j) shared += g_commands[i].handler == g_commands[j].handler;
    }
    EXPECT_EQ(shared, 4);
}

}  // namespace
