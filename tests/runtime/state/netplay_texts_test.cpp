// Netplay support without a session: CRC texts, the BIOS agreement and its
// refusal text, start-failure and exit texts, bind-error kinds, the
// boot-mismatch grace, the transport decision and the hub seat map.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/state/netplay_texts.h"

namespace {

// Made-up images: tests never use a retail BIOS or lean on its checksum.
const NetplayKnownBios k_test_table[] = {
    {"TESTA", "Test BIOS A", 0x11111111u},
    {"TESTB", "Test BIOS B with a label longer than thirty-one", 0x22222222u},
};

// The label table is process-wide state behind a setter that takes no object, so it has to be
// swapped before each test and put back afterwards. With the two made-up entries installed,
// 0x11111111 reads as "Test BIOS A", while a checksum outside the table falls back to "BIOS " and
// eight hex digits.
class NetplayTexts : public ::testing::Test {
protected:
    void SetUp() override { netplay_bios_set_known_table_for_test(k_test_table, 2); }
    // A null table with count 0 brings back the built-in one, which the plain TEST on the retail
    // checksums relies on. Without this reset the made-up labels would leak into tests that do not
    // use the fixture.
    void TearDown() override { netplay_bios_set_known_table_for_test(nullptr, 0); }
};

// Returns a std::string so that EXPECT_EQ compares contents, not pointers. 64 bytes hold the
// longest label in the test table (47 characters) uncut, so any cutting seen elsewhere comes from
// the code that builds the longer text.
std::string describe(uint32_t crc) {
    char buf[64];
    netplay_bios_describe_crc(crc, buf, sizeof buf);
    return buf;
}

// An index without a token yields an empty string, not null, on both sides of the range: 2 is just
// past the end and -1 just before the start.
TEST_F(NetplayTexts, TokensOfBiosKinds) {
    EXPECT_STREQ("openbios", netplay_bios_token(0));
    EXPECT_STREQ("scph1001", netplay_bios_token(1));
    EXPECT_STREQ("", netplay_bios_token(2));
    EXPECT_STREQ("", netplay_bios_token(-1));
}

TEST_F(NetplayTexts, CrcFormatAndDescription) {
    // The junk makes sure that checksum 0, which stands for no checksum, actively writes an empty
    // string instead of leaving the buffer alone.
    char buf[16] = "junk";
    netplay_bios_format_crc(0, buf, sizeof buf);
    EXPECT_STREQ("", buf);
    netplay_bios_format_crc(0xABCDEF01u, buf, sizeof buf);
    EXPECT_STREQ("abcdef01", buf);
    netplay_bios_format_crc(0x1u, buf, sizeof buf);
    EXPECT_STREQ("00000001", buf);
    // A null buffer must be tolerated even with a non-zero size; the call passes by not crashing.
    // The next step covers the opposite case, a real buffer of size 0, where not even a terminator
    // may be written, so the 'x' has to survive.
    netplay_bios_format_crc(0x1u, nullptr, 8);
    buf[0] = 'x';
    netplay_bios_format_crc(0x1u, buf, 0);
    EXPECT_EQ('x', buf[0]);

    EXPECT_EQ("Test BIOS A", describe(0x11111111u));
    EXPECT_EQ("BIOS 12345678", describe(0x12345678u));
    EXPECT_EQ("BIOS abcdef00", describe(0xABCDEF00u));
    // Six bytes leave room for five characters and the terminator, so "BIOS 12345678" is cut to
    // "BIOS " and stays terminated.
    char tiny[6];
    netplay_bios_describe_crc(0x12345678u, tiny, sizeof tiny);
    EXPECT_STREQ("BIOS ", tiny);
}

// Uses TEST instead of TEST_F because the fixture would install the made-up table and hide the
// built-in one.
TEST(NetplayKnownBios, BuiltInTableLabelsTheFourRetailImagesByChecksum) {
    // Checksums only: no image is read.
    const struct {
        uint32_t crc;
        const char* label;
    } rows[] = {{0x37157331u, "SCPH-1001"}, {0xFF3EEB8Cu, "SCPH-5500"}, {0x8D8CB7E4u, "SCPH-5501"}, {0xD786F0B9u, "SCPH-5552"}};
    netplay_bios_set_known_table_for_test(nullptr, 0);
    for (const auto& r : rows) EXPECT_EQ(r.label, describe(r.crc));
    // 0x11111111 has a label only in the made-up table, so the hex fallback here shows that the
    // built-in table is the one in use.
    EXPECT_EQ("BIOS 11111111", describe(0x11111111u));
}

// Zero doubles as the failure result, which fits its meaning of no checksum elsewhere. Spaces and
// tabs may come before the digits, and line ends are accepted only after them: "\tAbCdEf01 \r\n"
// parses, "\n12345678" does not. Seven or nine digits, a 0x prefix or anything after the trailing
// blanks reject the whole text; nothing is parsed in part.
TEST_F(NetplayTexts, CrcParsingAcceptsOnlyEightHexDigitsBetweenBlanks) {
    const struct {
        const char* text;
        uint32_t want;
    } cases[] = {
        {"12345678", 0x12345678u},     {" 37157331\n", 0x37157331u}, {"\tAbCdEf01 \r\n", 0xABCDEF01u},
        {"1234567", 0},                {"123456789", 0},             {"12345678x", 0},
        {"0x12345678", 0},             {"", 0},                      {"\n12345678", 0},
        {"1234 5678", 0},              {"12345678 z", 0},            {"ffffffff", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, netplay_bios_parse_crc(c.text)) << '"' << c.text << '"';
    EXPECT_EQ(0u, netplay_bios_parse_crc(nullptr));
}

// The arguments follow the field order of BiosReport, since the braces initialise by position.
// Note that prefers_dump comes last, after the checksum, and not beside prefers_openbios.
BiosReport report(uint32_t reported, uint32_t has_openbios, uint32_t has_dump, uint32_t prefers_openbios, uint32_t crc,
                  uint32_t prefers_dump) {
    return BiosReport{reported, has_openbios, has_dump, prefers_openbios, crc, prefers_dump};
}

// Kind 0 settles on OpenBIOS, 1 on the shared dump, and 2 is a refusal. Equal usable dumps give
// kind 1, unless someone prefers OpenBIOS, everyone has it and nobody else insists on the dump.
// When the dumps do not match, OpenBIOS is the way out if each player who reported has it. A dump
// with checksum 0 counts as unusable.
TEST_F(NetplayTexts, BiosAgreementCases) {
    const uint32_t a = 0x11111111u, b = 0x22222222u;
    struct Case {
        const char* what;
        std::vector<BiosReport> reports;
        // Written as kind, crc, first, second. The last two are zero-based report indexes and
        // matter for a refusal: {2, 0, 0, 1} means reports 0 and 1 hold different dumps, {2, 0, 1,
        // -1} means report 1 has no usable dump to compare. In the other verdicts both are -1.
        BiosVerdict want;
    };
    const Case cases[] = {
        {"same dump, no preference", {report(1, 1, 1, 0, a, 0), report(1, 1, 1, 0, a, 0)}, {1, a, -1, -1}},
        {"same dump, one prefers OpenBIOS, both have it", {report(1, 1, 1, 1, a, 0), report(1, 1, 1, 0, a, 0)}, {0, 0, -1, -1}},
        {"same dump, OpenBIOS preferred but one lacks it", {report(1, 1, 1, 1, a, 0), report(1, 0, 1, 0, a, 0)}, {1, a, -1, -1}},
        {"same dump, one prefers the dump", {report(1, 1, 1, 1, a, 0), report(1, 1, 1, 0, a, 1)}, {1, a, -1, -1}},
        {"dump preference of one who prefers OpenBIOS", {report(1, 1, 1, 1, a, 1), report(1, 1, 1, 0, a, 0)}, {0, 0, -1, -1}},
        {"different dumps, one lacks OpenBIOS", {report(1, 1, 1, 0, a, 0), report(1, 0, 1, 0, b, 0)}, {2, 0, 0, 1}},
        {"different dumps, all have OpenBIOS", {report(1, 1, 1, 0, a, 0), report(1, 1, 1, 0, b, 0)}, {0, 0, -1, -1}},
        {"no dump, lacks OpenBIOS", {report(1, 1, 1, 0, a, 0), report(1, 0, 0, 0, 0, 0)}, {2, 0, 1, -1}},
        {"dump with zero checksum", {report(1, 0, 1, 0, 0, 0), report(1, 1, 1, 0, a, 0)}, {2, 0, 0, -1}},
        {"never sent breaks but does not count against OpenBIOS",
         {report(1, 1, 1, 0, a, 0), report(0, 0, 0, 0, 0, 0)}, {0, 0, -1, -1}},
        {"first break wins", {report(1, 0, 1, 0, a, 0), report(1, 0, 1, 0, b, 0), report(1, 0, 0, 0, 0, 0)}, {2, 0, 0, 1}},
        {"break by the first report itself", {report(0, 0, 0, 0, 0, 0), report(1, 0, 1, 0, a, 0)}, {2, 0, 0, -1}},
        {"single player", {report(1, 0, 1, 0, b, 0)}, {1, b, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from values that no case expects, so a field that settle forgets to write shows
        // up as 9.
        BiosVerdict v{9, 9, 9, 9};
        netplay_bios_settle(&v, c.reports.data(), int(c.reports.size()));
        EXPECT_EQ(c.want.kind, v.kind);
        EXPECT_EQ(c.want.crc, v.crc);
        EXPECT_EQ(c.want.first, v.first);
        EXPECT_EQ(c.want.second, v.second);
    }
    // Null reports with a count of 2, and a valid pointer with a count of 0, both end as kind 0
    // with nobody blamed. The last call passes a null verdict and has no result to check; it
    // passes by returning.
    BiosVerdict v{9, 9, 9, 9};
    netplay_bios_settle(&v, nullptr, 2);
    EXPECT_EQ(0, v.kind);
    EXPECT_EQ(-1, v.first);
    const BiosReport one = report(1, 1, 1, 0, a, 0);
    netplay_bios_settle(&v, &one, 0);
    EXPECT_EQ(0, v.kind);
    EXPECT_EQ(0u, v.crc);
    netplay_bios_settle(nullptr, &one, 1);
}

// The labels are chosen through the indexes in the verdict, so these reports only need plausible
// checksums. Each label is cut to 31 characters: the 47-character one for 0x22222222 ends at
// "label longer".
TEST_F(NetplayTexts, RefusalTextNamesBothLabelsOrExplainsAMissingDump) {
    const BiosReport reports[] = {report(1, 1, 1, 0, 0x11111111u, 0), report(1, 0, 1, 0, 0x22222222u, 0),
                                  report(1, 0, 1, 0, 0x33333333u, 0)};
    char buf[256];
    const BiosVerdict named{2, 0, 0, 1};
    netplay_bios_describe_refusal(&named, reports, 3, buf, sizeof buf);
    EXPECT_STREQ("Players use different BIOS images (Test BIOS A and Test BIOS B with a label longer), and not everyone "
                 "has OpenBIOS. Use the same BIOS dump.",
                 buf);
    // The indexes run backwards here (2, then 0) to show that the names follow the verdict's order
    // and not the order of the reports. 0x33333333 is not in the table, so it appears in hex form.
    const BiosVerdict unknown{2, 0, 2, 0};
    netplay_bios_describe_refusal(&unknown, reports, 3, buf, sizeof buf);
    EXPECT_STREQ("Players use different BIOS images (BIOS 33333333 and Test BIOS A), and not everyone has OpenBIOS. "
                 "Use the same BIOS dump.",
                 buf);
    const char* missing =
        "A player has no usable BIOS dump for this game (or an older build), and not everyone has OpenBIOS.";
    // A second index of -1 and one of 3, which is one past the three reports, must both lead to
    // the missing-dump text instead of reading outside the array. Null reports below take the same
    // path.
    for (const BiosVerdict& v : {BiosVerdict{2, 0, 1, -1}, BiosVerdict{2, 0, 0, 3}}) {
        netplay_bios_describe_refusal(&v, reports, 3, buf, sizeof buf);
        EXPECT_STREQ(missing, buf);
    }
    netplay_bios_describe_refusal(&named, nullptr, 3, buf, sizeof buf);
    EXPECT_STREQ(missing, buf);
    // Kinds 0 and 1 are agreements, so there is nothing to refuse. The indexes are valid on
    // purpose: the kind alone has to decide, and the junk must be replaced by an empty string.
    for (int kind : {0, 1}) {
        const BiosVerdict agreed{kind, 0, 0, 1};
        std::strcpy(buf, "junk");
        netplay_bios_describe_refusal(&agreed, reports, 3, buf, sizeof buf);
        EXPECT_STREQ("", buf);
    }
}

TEST_F(NetplayTexts, ExitReasonTexts) {
    const struct {
        const char* reason;
        const char* text;
    } cases[] = {
        {"netplay_boot_mismatch",
         "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
        {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
        {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
        {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
        {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
        {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.text, netplay_exit_reason_text(c.reason)) << c.reason;
    // Unknown reasons give null, not an empty string, so a caller can tell that there is no text
    // and must check before printing. The match is exact and case-sensitive, as the upper-case
    // spelling shows.
    EXPECT_EQ(nullptr, netplay_exit_reason_text("netplay_other"));
    EXPECT_EQ(nullptr, netplay_exit_reason_text("NETPLAY_LINK_STALL"));
    EXPECT_EQ(nullptr, netplay_exit_reason_text(""));
    EXPECT_EQ(nullptr, netplay_exit_reason_text(nullptr));
}

// Error numbers of several platforms are recognised side by side, whatever system runs the test.
// The kinds select the sentences checked in StartFailureTexts: 1 for a port held by someone else,
// 2 for a port that is not allowed, 3 for an address that is not local. Everything else is 0,
// including -13, so a negated code is not recognised.
TEST_F(NetplayTexts, BindErrorKindsKeepTheInterfaceNumbers) {
    const struct {
        int code, kind;
    } cases[] = {{13, 2},  {10013, 2}, {48, 1}, {98, 1}, {10048, 1}, {49, 3},
                 {99, 3},  {10049, 3}, {0, 0},  {-13, 0}, {111, 0},  {10061, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.kind, bind_error_kind(c.code)) << c.code;
}

// Takes plain pointers instead of std::string so that the null bind, peer and system text cases
// reach the function unchanged. The junk would show through if some path returned without writing.
std::string failure(int code, int have_engine, const char* bind, const char* peer, int stage, int err,
                    const char* sys_text) {
    char buf[512];
    std::strcpy(buf, "junk");
    netplay_start_failure_text(code, have_engine, bind, peer, stage, err, sys_text, buf, sizeof buf);
    return buf;
}

TEST_F(NetplayTexts, StartFailureTexts) {
    // 64 characters is one over the limit for the host part. Such an address is not cut but
    // dropped, so port and host both come out empty. Both strings must outlive the case table,
    // which keeps their c_str() pointers.
    const std::string long_host_bind = std::string(64, 'h') + ":1";
    const std::string long_sys(81, 's');
    struct Case {
        const char* what;
        int code, engine;
        const char* bind;
        const char* peer;
        int stage, err;
        const char* sys;
        std::string want;
    };
    const Case cases[] = {
        {"no engine", -3, 0, "0.0.0.0:7777", "", 1, 98, nullptr,
         "This build has no netplay: it was built without the netplay library."},
        {"port not allowed", -3, 1, "192.168.100.200:65000", "", 1, 10013, nullptr,
         "Netplay could not open UDP port 65000 on 192.168.100.200 (system error 10013). The operating system does not "
         "allow this port. Choose another port and start again."},
        {"port in use, long parts cut", -3, 1, "a-very-long-host-name.example:7777777", "", 1, 98, nullptr,
         "Netplay could not open UDP port 77777 on a-very-long-hos (system error 98). Another program or the operating "
         "system holds that port. Choose another port and start again."},
        {"empty host is any address", -3, 1, ":7777", "", 1, 48, nullptr,
         "Netplay could not open UDP port 7777 on 0.0.0.0 (system error 48). Another program or the operating system "
         "holds that port. Choose another port and start again."},
        {"no colon names empty port and host", -3, 1, "7777", "", 1, 10048, nullptr,
         "Netplay could not open UDP port  on  (system error 10048). Another program or the operating system holds "
         "that port. Choose another port and start again."},
        {"host part over 63 characters", -3, 1, long_host_bind.c_str(), "", 1, 13, nullptr,
         "Netplay could not open UDP port  on  (system error 13). The operating system does not allow this port. "
         "Choose another port and start again."},
        {"null bind", -3, 1, nullptr, "", 1, 98, nullptr,
         "Netplay could not open UDP port  on  (system error 98). Another program or the operating system holds that "
         "port. Choose another port and start again."},
        {"not a local address", -3, 1, "10.1.2.3:7777", "", 1, 99, nullptr,
         "Netplay could not listen on 10.1.2.3 (system error 99). That address is not one of this computer's "
         "addresses. Check the listen address and start again."},
        {"other bind error with text", -3, 1, "1.2.3.4:5", "", 1, 22, "Invalid argument",
         "Netplay could not open UDP port 5 on 1.2.3.4 (system error 22: Invalid argument)."},
        {"other bind error, text too long", -3, 1, "1.2.3.4:5", "", 1, 22, long_sys.c_str(),
         "Netplay could not open UDP port 5 on 1.2.3.4 (system error 22)."},
        {"other bind error, text not printable", -3, 1, "1.2.3.4:5", "", 1, 22, "bad\ttext",
         "Netplay could not open UDP port 5 on 1.2.3.4 (system error 22)."},
        {"socket", -3, 1, "1.2.3.4:5", "", 3, 24, "Too many open files",
         "Netplay could not open a network socket (system error 24: Too many open files)."},
        {"socket, empty text", -3, 1, "1.2.3.4:5", "", 3, 24, "", "Netplay could not open a network socket (system error 24)."},
        {"bad listen address", -3, 1, "nonsense", "", 2, 0, nullptr,
         "Netplay could not start: \"nonsense\" is not an address and a port to listen on."},
        {"bad peer", -3, 1, "0.0.0.0:7777", "peer.example:1", 4, 0, nullptr,
         "Netplay could not start: the other player's address \"peer.example:1\" could not be used."},
        {"null peer", -3, 1, "0.0.0.0:7777", nullptr, 4, 0, nullptr,
         "Netplay could not start: the other player's address \"\" could not be used."},
        {"other stage", -3, 1, "0.0.0.0:7777", "", 9, 0, nullptr, "Netplay could not start its connection on 0.0.0.0:7777."},
        {"online connection", -4, 1, "", "", 0, 0, nullptr, "Netplay could not start the online connection."},
        {"other code", -1, 1, "", "", 1, 98, nullptr, "Netplay could not start (code -1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want, failure(c.code, c.engine, c.bind, c.peer, c.stage, c.err, c.sys));
    }
    // A quoted listen address is cut to 60 characters, so a long setting cannot crowd out the rest
    // of the sentence.
    const std::string long_bind(100, 'x');
    EXPECT_EQ("Netplay could not start: \"" + std::string(60, 'x') + "\" is not an address and a port to listen on.",
              failure(-3, 1, long_bind.c_str(), "", 2, 0, nullptr));
    // Eight bytes hold seven characters and the terminator. The length check proves that the text
    // was both cut and terminated; the calls after it repeat the null-buffer and zero-size rules
    // of the CRC functions.
    char small[8] = "junk";
    netplay_start_failure_text(-4, 1, "", "", 0, 0, nullptr, small, sizeof small);
    EXPECT_STREQ("Netpla", std::string(small).substr(0, 6).c_str());
    EXPECT_EQ(7u, std::strlen(small));
    netplay_start_failure_text(-4, 1, "", "", 0, 0, nullptr, nullptr, 64);
    small[0] = 'q';
    netplay_start_failure_text(-4, 1, "", "", 0, 0, nullptr, small, 0);
    EXPECT_EQ('q', small[0]);
}

// A start time of 0 means no mismatch is pending, so the answer stays 0 however late it is.
// Otherwise the elapsed time is an unsigned 32-bit difference and the limit is inclusive. This
// survives a clock wrap: 0x100 - 0xFFFFFF00 is 0x200, which reaches a grace of 0x200, while 0x0FF
// gives 0x1FF and does not.
TEST_F(NetplayTexts, BootMismatchBecomesFinalAfterTheGrace) {
    const struct {
        uint32_t since, now, grace;
        int want;
    } cases[] = {
        {0, 100000, 0, 0},        {0, 0, 0, 0},           {1000, 1999, 1000, 0}, {1000, 2000, 1000, 1},
        {1000, 5000, 1000, 1},    {0xFFFFFF00u, 0x100, 0x200, 1},                {0xFFFFFF00u, 0x0FF, 0x200, 0},
        {5, 5, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, netplay_boot_mismatch_final(c.since, c.now, c.grace)) << c.since << " " << c.now << " " << c.grace;
}

// The single letters only mark argument positions, so a row must keep the order of the call. With
// the same six flags 0 0 0 0 0 1, transport 1 yields 1, while 0, 2 and the out-of-range 3 yield 0.
TEST_F(NetplayTexts, TransportDecisionTable) {
    const struct {
        int transport, a, b, c, d, e, f, want;
    } cases[] = {
        {0, 1, 0, 0, 0, 0, 1, 2},  {1, 1, 1, 1, 1, 1, 1, 2},  {2, 1, 0, 0, 0, 0, 1, -1}, {0, 1, 0, 0, 0, 0, 0, -1},
        {2, 0, 0, 0, 0, 0, 1, 0},  {0, 0, 1, 1, 0, 0, 1, 0},  {1, 0, 1, 0, 0, 0, 1, 0},  {0, 0, 0, 1, 0, 1, 0, 0},
        {0, 0, 0, 0, 1, 0, 0, -1}, {1, 0, 0, 1, 1, 0, 1, -1}, {1, 0, 0, 0, 0, 0, 1, 1},  {1, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 1, 0},  {3, 0, 0, 0, 0, 0, 1, 0},
    };
    // The message prints the flags without separators, so a failing third row reads "2 100001".
    for (const auto& c : cases)
        EXPECT_EQ(c.want, psx_transport_decide(c.transport, c.a, c.b, c.c, c.d, c.e, c.f))
            << c.transport << " " << c.a << c.b << c.c << c.d << c.e << c.f;
}

// Slot 0 belongs to the hub, so a seat may map to 1 up to slot_count - 1. By index the slot is
// seat + shift: seats {0, 1} with shift 1 give {1, 2}. By id the seat value is looked up in
// conn_ids and its position is the slot: in {0, 70, 50, 60}, seats {60, 70, 50} give {3, 1, 2}.
// Each slot except the hub's also needs a seat, so four slots with two seats fail with error 4.
TEST_F(NetplayTexts, HubSeatMaps) {
    struct Case {
        const char* what;
        std::vector<int32_t> conn_ids;  // empty: null
        int by_id, slot_count, shift;
        std::vector<int32_t> seats;     // empty: null
        int seat_count;
        int want_error;
        std::vector<int32_t> want_slots;
    };
    // INT32_MAX with shift 1 must be refused as holding no slot, without the sum wrapping round.
    // By id, entry 0 is skipped in the search, so asking for the hub's own 42 finds nothing. The
    // last rows probe the accepted sizes: 1 and 33 slots are refused, as are 0 and 9 seats.
    const Case cases[] = {
        {"by index with shift", {}, 0, 3, 1, {0, 1}, 2, 0, {1, 2}},
        {"by index, repeated seat", {}, 0, 3, 1, {0, 0}, 2, 3, {}},
        {"by index without shift", {}, 0, 3, 0, {2, 1}, 2, 0, {2, 1}},
        {"by index, slot 0 is the hub", {}, 0, 3, 0, {0, 1}, 2, 2, {}},
        {"by index, slot past the session", {}, 0, 3, 1, {0, 2}, 2, 2, {}},
        {"by index, overflow", {}, 0, 3, 1, {INT32_MAX}, 1, 2, {}},
        {"negative seat", {}, 0, 3, 1, {-1, 0}, 2, 2, {}},
        {"a slot left without connection", {}, 0, 4, 1, {0, 1}, 2, 4, {}},
        {"by id", {0, 70, 50, 60}, 1, 4, 0, {60, 70, 50}, 3, 0, {3, 1, 2}},
        {"by id, unknown connection", {0, 70, 50}, 1, 3, 0, {70, 99}, 2, 2, {}},
        {"by id ignores the hub's entry", {42, 70}, 1, 2, 0, {42}, 1, 2, {}},
        {"by id, one connection for two seats", {0, 70, 70}, 1, 3, 0, {70, 71}, 2, 2, {}},
        {"by id without ids", {}, 1, 3, 0, {0, 1}, 2, 1, {}},
        {"one slot", {}, 0, 1, 1, {0}, 1, 1, {}},
        {"33 slots", {}, 0, 33, 1, {0}, 1, 1, {}},
        {"no seats", {}, 0, 3, 1, {0}, 0, 1, {}},
        {"nine seats", {}, 0, 3, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9, 1, {}},
        {"null seats", {}, 0, 3, 1, {}, 2, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nine entries match the largest seat_count in the table, so even the refused nine-seat
        // case has a full-size output. The -7 in error is no valid code, which proves that success
        // writes 0 there too.
        std::vector<int32_t> out(9, -7);
        int error = -7;
        const int rc = psx_ice_hub_map_seats(c.conn_ids.empty() ? nullptr : c.conn_ids.data(), c.by_id, c.slot_count,
                                             c.shift, c.seats.empty() ? nullptr : c.seats.data(), c.seat_count,
                                             out.data(), &error);
        EXPECT_EQ(c.want_error, error);
        // The return value only tells success from failure; the reason is in error. The output is
        // compared on success alone, so its contents after a failure are not fixed by this test.
        EXPECT_EQ(c.want_error ? -1 : 0, rc);
        if (!c.want_error) {
            EXPECT_EQ(c.want_slots, std::vector<int32_t>(out.begin(), out.begin() + c.seat_count));
        }
    }
    const int32_t seats[] = {0, 1};
    // The output array is required, while the error pointer is optional: without the array the
    // call fails even with good seats, and the same call with an array succeeds although error is
    // still null.
    EXPECT_EQ(-1, psx_ice_hub_map_seats(nullptr, 0, 3, 1, seats, 2, nullptr, nullptr));
    int32_t out[2];
    EXPECT_EQ(0, psx_ice_hub_map_seats(nullptr, 0, 3, 1, seats, 2, out, nullptr));
}

// The position in the list is the error number that HubSeatMaps expects, so the two must change
// together. Numbers on either side of 0 to 4 give "unknown", not null, and the result can be
// printed unchecked.
TEST_F(NetplayTexts, HubSeatMapErrorTexts) {
    const char* const texts[] = {"ok", "bad arguments", "a connected seat holds no session slot",
                                 "two connections for one seat", "a session slot has no connection"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(texts[i], psx_ice_hub_map_error_text(i));
    EXPECT_STREQ("unknown", psx_ice_hub_map_error_text(5));
    EXPECT_STREQ("unknown", psx_ice_hub_map_error_text(-1));
}

}  // namespace
