// The host enhancement request record, its appliers, the internal-resolution
// request and every option parser with its fallbacks.
#include <gtest/gtest.h>

#include "mods/plugins/mod_host_enh.h"

namespace {

class HostEnh : public ::testing::Test {};

// Matching is exact, so "CRT", "4K" and "100 " all take the fallback. That fallback is the
// parser's own: -1 for screen, tristate, smoothing, texture and fmv, 50 for strength and depth, 15
// for interval. Resolution falls back to 0, the value of "default", because -1 and -2 already
// answer "display" and "auto".
TEST_F(HostEnh, ParsersFallBackOnAnythingTheyDoNotKnow) {
    using Parser = int (*)(const char*);
    // The parsers share one signature, so a single table can mix them and a new option value needs
    // just one more row.
    const struct {
        const char* name;
        Parser parse;
        const char* text;
        int expected;
    } cases[] = {
        {"screen", psx_host_enh_parse_screen_kind, "crt", 1},
        {"screen", psx_host_enh_parse_screen_kind, "composite", 2},
        {"screen", psx_host_enh_parse_screen_kind, "trinitron", 3},
        {"screen", psx_host_enh_parse_screen_kind, "CRT", -1},
        {"screen", psx_host_enh_parse_screen_kind, nullptr, -1},
        {"tristate", psx_host_enh_parse_tristate, "on", 1},
        {"tristate", psx_host_enh_parse_tristate, "off", 0},
        {"tristate", psx_host_enh_parse_tristate, "true", -1},
        {"tristate", psx_host_enh_parse_tristate, nullptr, -1},
        {"strength", psx_host_enh_parse_strength, "1", 1},
        {"strength", psx_host_enh_parse_strength, "100", 100},
        {"strength", psx_host_enh_parse_strength, "0", 50},
        {"strength", psx_host_enh_parse_strength, "101", 50},
        {"strength", psx_host_enh_parse_strength, "75%", 50},
        {"strength", psx_host_enh_parse_strength, "", 50},
        {"strength", psx_host_enh_parse_strength, nullptr, 50},
        {"strength", psx_host_enh_parse_strength, "99999999999999999999", 50},
        {"smoothing", psx_host_enh_parse_smoothing, "smooth", 1},
        {"smoothing", psx_host_enh_parse_smoothing, "sharp", 0},
        {"smoothing", psx_host_enh_parse_smoothing, "soft", -1},
        {"texture", psx_host_enh_parse_texture_filter, "nearest", 0},
        {"texture", psx_host_enh_parse_texture_filter, "bilinear", 1},
        {"texture", psx_host_enh_parse_texture_filter, "xbr", 3},
        {"texture", psx_host_enh_parse_texture_filter, "sharp", -1},
        {"fmv", psx_host_enh_parse_fmv_filter, "nearest", 0},
        {"fmv", psx_host_enh_parse_fmv_filter, "bilinear", 1},
        {"fmv", psx_host_enh_parse_fmv_filter, "sharp", 2},
        {"fmv", psx_host_enh_parse_fmv_filter, "bicubic", 3},
        {"fmv", psx_host_enh_parse_fmv_filter, "xbr", -1},
        {"depth", psx_host_enh_parse_rewind_depth, "50", 50},
        {"depth", psx_host_enh_parse_rewind_depth, "100", 100},
        {"depth", psx_host_enh_parse_rewind_depth, "150", 150},
        {"depth", psx_host_enh_parse_rewind_depth, "200", 200},
        {"depth", psx_host_enh_parse_rewind_depth, "75", 50},
        {"depth", psx_host_enh_parse_rewind_depth, "100 ", 50},
        {"depth", psx_host_enh_parse_rewind_depth, nullptr, 50},
        {"interval", psx_host_enh_parse_rewind_interval, "1", 1},
        {"interval", psx_host_enh_parse_rewind_interval, "4", 4},
        {"interval", psx_host_enh_parse_rewind_interval, "8", 8},
        {"interval", psx_host_enh_parse_rewind_interval, "12", 12},
        {"interval", psx_host_enh_parse_rewind_interval, "15", 15},
        {"interval", psx_host_enh_parse_rewind_interval, "5", 15},
        {"interval", psx_host_enh_parse_rewind_interval, "", 15},
        {"resolution", psx_host_enh_parse_internal_resolution, "default", 0},
        {"resolution", psx_host_enh_parse_internal_resolution, "native", 1},
        {"resolution", psx_host_enh_parse_internal_resolution, "720p", 720},
        {"resolution", psx_host_enh_parse_internal_resolution, "1080p", 1080},
        {"resolution", psx_host_enh_parse_internal_resolution, "1440p", 1440},
        {"resolution", psx_host_enh_parse_internal_resolution, "4k", 2160},
        {"resolution", psx_host_enh_parse_internal_resolution, "5k", 2880},
        {"resolution", psx_host_enh_parse_internal_resolution, "8k", 4320},
        {"resolution", psx_host_enh_parse_internal_resolution, "display", -1},
        {"resolution", psx_host_enh_parse_internal_resolution, "auto", -2},
        {"resolution", psx_host_enh_parse_internal_resolution, "4K", 0},
        {"resolution", psx_host_enh_parse_internal_resolution, "1080", 0},
        {"resolution", psx_host_enh_parse_internal_resolution, nullptr, 0},
    };
    // Some rows pass nullptr as the text, so the message substitutes a word instead of streaming a
    // null char pointer.
    for (const auto& c : cases) EXPECT_EQ(c.parse(c.text), c.expected) << c.name << " " << (c.text ? c.text : "(null)");
}

// 119 and 8193 sit just outside the accepted range and 120 and 8192 on its ends; 0 is accepted as
// a separate value below the range.
TEST_F(HostEnh, InternalResolutionRequestTakesZeroOr120To8192) {
    const struct {
        uint32_t lines;
        int accepted;
    } cases[] = {{100, 0}, {119, 0}, {8193, 0}, {120, 1}, {8192, 1}, {0, 1}, {1080, 1}};
    for (const auto& c : cases) {
        // Each row starts from a stored 777, so a refusal can be seen to change nothing: after 100
        // the request still reads 777, after 1080 it reads 1080.
        ASSERT_EQ(psx_mod_set_internal_resolution(777), 1);
        EXPECT_EQ(psx_mod_set_internal_resolution(c.lines), c.accepted) << c.lines;
        EXPECT_EQ(psx_mod_internal_resolution_request(), c.accepted ? int(c.lines) : 777) << c.lines;
    }
    // The last row left 1080 stored, so the 0 read next can come from nothing but the reset.
    psx_mod_internal_resolution_reset();
    EXPECT_EQ(psx_mod_internal_resolution_request(), 0);
}

int s_live_calls = 0;
void live_applier() { ++s_live_calls; }
// What resolution_applier returns; the test changes it between calls to see how the answer is
// passed on.
int s_resolution_answer = 0;
int resolution_applier() { return s_resolution_answer; }

// The order matters here: the record is filled, copied, reset and copied again, and both apply
// calls run once before an applier is set.
TEST_F(HostEnh, RequestsAreCopiedOutAndZeroedAndAppliersAnswer) {
    psx_host_enh_request_crt(2, 1, 80);
    psx_host_enh_request_image(1, 3, 2);
    psx_host_enh_request_audio();
    psx_host_enh_request_rewind(150, 8);
    // -2 is what the resolution parser gives for "auto", so the record has to keep a negative
    // value intact.
    psx_host_enh_request_resolution(-2);
    PsxHostEnhRequests r;
    // A field the copy-out failed to write would keep 0x55 in its bytes and break the comparison.
    std::memset(&r, 0x55, sizeof r);
    psx_host_enh_requests(&r);
    // Each request adds a 1 followed by its arguments: crt gives 1, 2, 1, 80, image 1, 1, 3, 2,
    // audio a lone 1, rewind 1, 150, 8 and resolution 1, -2.
    const int expected[] = {1, 2, 1, 80, 1, 1, 3, 2, 1, 1, 150, 8, 1, -2};
    // Equal sizes also rule out padding, which memcmp would otherwise compare. A field added to
    // the record stops the build until the list above has its value.
    static_assert(sizeof expected == sizeof(PsxHostEnhRequests), "fields in order, all int");
    EXPECT_EQ(std::memcmp(&r, expected, sizeof r), 0);
    // A null destination has to be tolerated; returning at all is the check.
    psx_host_enh_requests(nullptr);

    psx_host_enh_reset();
    psx_host_enh_requests(&r);
    const PsxHostEnhRequests zero{};
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);

    // With no applier set, both calls answer 0 instead of calling through a null pointer.
    EXPECT_EQ(psx_host_enh_apply_live(), 0);
    EXPECT_EQ(psx_host_enh_apply_resolution_live(), 0);
    s_live_calls = 0;
    psx_host_enh_set_live_applier(live_applier);
    psx_host_enh_set_resolution_applier(resolution_applier);
    EXPECT_EQ(psx_host_enh_apply_live(), 1);
    EXPECT_EQ(s_live_calls, 1);
    s_resolution_answer = 0;
    EXPECT_EQ(psx_host_enh_apply_resolution_live(), 0);
    // 7 comes back as 1: the applier's answer is reduced to zero or nonzero before the caller sees
    // it.
    s_resolution_answer = 7;
    EXPECT_EQ(psx_host_enh_apply_resolution_live(), 1);
}

}  // namespace
