// Backdrop x stores, automatic backdrop values and the evaluation ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/patches/widescreen/ws_sites.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

using namespace ws_test;

namespace {

struct WsBackdrop : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(4000);
        gpu_ws_set_full_2d(1);  // widened gameplay, never shown 4:3
    }
    // Returns the ring's JSON as a string. The reported length must stay below the buffer size,
    // and the string ends at the first NUL, so unused zero bytes do not reach the comparisons.
    static std::string ring(int32_t size = 1 << 17) {
        std::vector<char> buf(size_t(size), '\0');
        const int32_t n = psx_ws_backdrop_ring_json(buf.data(), size);
        EXPECT_LT(n, size);
        return std::string(buf.data());
    }
};

TEST_F(WsBackdrop, ProjectionSqueezesTowardTheCentre) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    ASSERT_EQ(gpu_ws_present_native_43(), 0);
    // Mode 1 at 16:9 scales the distance from the centre, 160, by 3/4: x 0 gives 160 - 120 = 40
    // and 320 gives 280. The last row shows that only the low halfword counts, since 0x10000 + 320
    // answers like 320.
    const int32_t cases[][2] = {{0, 40}, {320, 280}, {160, 160}, {-1, 39}, {0x10000 + 320, 280}};
    for (const auto& c : cases) EXPECT_EQ(psx_ws_backdrop_x(c[0]), c[1]) << c[0];
}

TEST_F(WsBackdrop, NativeWideSpreadsOverTheExtraWidth) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    ASSERT_EQ(ws_nw_configured_offset(), 53);
    // Mode 2 scales the distance from the centre by 4/3 instead: 0 gives about 160 - 213 = -53 and
    // 320 gives 373, which is 53 pixels beyond each side.
    const int32_t cases[][2] = {{0, -53}, {320, 373}, {160, 160}};
    for (const auto& c : cases) EXPECT_EQ(psx_ws_backdrop_x(c[0]), c[1]) << c[0];
}

TEST_F(WsBackdrop, OffOr43LeavesXAlone) {
    // Nothing has been configured in this test yet, so these two calls cover the off state; the
    // 4:3 case follows.
    EXPECT_EQ(psx_ws_backdrop_x(0), 0);
    EXPECT_EQ(psx_ws_backdrop_x(0xFFFF), -1) << "the halfword is sign-extended";
    gpu_ws_configure(4, 3, 0, 0, 1);
    EXPECT_EQ(psx_ws_backdrop_x(10), 10);
}

TEST_F(WsBackdrop, SitesKeepTheFirst16) {
    std::vector<uint32_t> addrs;
    // Twenty addresses are offered. Index 15 is the last one kept and index 16 the first one
    // dropped. The 0xA0010000 lookup matches 0x80010000, so the segment bits do not take part, and
    // a count of 0 empties the list.
    for (uint32_t i = 0; i < 20; i++) addrs.push_back(0x80010000u + 4 * i);
    psx_ws_set_backdrop_sites(addrs.data(), 20);
    EXPECT_EQ(psx_ws_is_backdrop_site(0xA0010000u), 1);
    EXPECT_EQ(psx_ws_is_backdrop_site(addrs[15]), 1);
    EXPECT_EQ(psx_ws_is_backdrop_site(addrs[16]), 0);
    psx_ws_set_backdrop_sites(addrs.data(), 0);
    EXPECT_EQ(psx_ws_is_backdrop_site(addrs[0]), 0);
}

struct ValueCase {
    int32_t v;
    int far;
    int32_t mag;
    int32_t expect;
};

TEST_F(WsBackdrop, AdaptiveValuesReachOneMarginFurther) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
    ASSERT_EQ(psx_ws_x_margin(), 53);
    ASSERT_EQ(psx_ws_backdrop_preload(), 1);
    // The shift is 53 * |mag| / 320, rounded up, added when far is 1 and subtracted when it is 0.
    // With mag 640 it is 106, so 30000 becomes 30106; with mag 7 it is 1.16, rounded up to 2.
    // Results are held within 0 and 0x7FFF: 50 - 106 gives 0, and 32760 + 106 gives 0x7FFF. The
    // sign of mag does not matter, and mag 0 leaves the value alone.
    const ValueCase cases[] = {
        {30000, 1, 640, 30106}, {30000, 1, -640, 30106}, {50, 0, 640, 0},   {32760, 1, 640, 0x7FFF},
        {1000, 1, 0, 1000},     {1000, 0, 1, 999},       {1000, 1, 7, 1002},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(psx_ws_backdrop_value(c.v, c.far, c.mag), c.expect) << c.v << " far " << c.far << " mag " << c.mag;
    gpu_ws_set_adaptive_backdrop_preload(0);
    EXPECT_EQ(psx_ws_backdrop_value(30000, 1, 640), 30000) << "plain preload";
}

TEST_F(WsBackdrop, OffOrProjectionReturnsTheInputAndRecordsNothing) {
    gpu_ws_set_adaptive_backdrop_preload(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    // The mode and the adaptive switch are already on, so the missing automatic hook alone keeps
    // the value unchanged.
    EXPECT_EQ(psx_ws_backdrop_value(30000, 1, 640), 30000) << "automatic backdrop off";
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(psx_ws_backdrop_preload(), 0);
    EXPECT_EQ(psx_ws_backdrop_value(30000, 1, 640), 30000) << "projection mode";
    // Neither of the two unchanged values above may leave an entry.
    EXPECT_EQ(ring(), "\"seq\":0,\"n\":0,\"ents\":[]");
}

TEST_F(WsBackdrop, ShardValuesAreRingedAndInterpreterValuesAreNot) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
    EXPECT_EQ(psx_ws_backdrop_value(30000, 1, -640), 30106);
    // The flag covers one call: the next value is still widened, 50 - 106 held at 0, but is not
    // ringed, and the call clears the flag. That is why the sequence below stays at 1.
    g_ws_bd_from_interp = 1;
    EXPECT_EQ(psx_ws_backdrop_value(50, 0, 640), 0);
    EXPECT_EQ(g_ws_bd_from_interp, 0);
    EXPECT_EQ(ring(),
              "\"seq\":1,\"n\":1,\"ents\":[{\"f\":4000,\"pc\":\"00000000\",\"k\":2,\"wc\":640,\"o\":30000,"
              "\"fin\":30106,\"ext\":0,\"cam\":0,\"cnt\":0,\"base\":\"00000000\",\"dl\":\"00000000\"}]");
}

TEST_F(WsBackdrop, RingKeepsTheLast512OldestFirst) {
    // 600 notes go into 512 places, so entries 0 to 87 are lost. The oldest one left is i = 88,
    // with frame 188 and pc 0x80020000 + 4 * 88 = 0x80020160; the newest is i = 599, with frame
    // 699 and pc 0x8002095C.
    for (int i = 0; i < 600; i++) {
        set_frame(uint64_t(100 + i));
        psx_ws_backdrop_ring_note(0x80020000u + 4u * uint32_t(i), 1 + (i & 1), i, 0x10000 + i, -i, 3, 4, 5,
                                  0x80100000u, 0x80200000u);
    }
    const std::string json = ring();
    // rfind with start position 0 can only match at the beginning, which makes this a prefix test.
    EXPECT_EQ(json.rfind("\"seq\":600,\"n\":512,\"ents\":[{\"f\":188,\"pc\":\"80020160\",\"k\":1,\"wc\":88,\"o\":88,"
                         "\"fin\":-88,\"ext\":3,\"cam\":4,\"cnt\":5,\"base\":\"80100000\",\"dl\":\"80200000\"},",
                         0),
              0u)
        << json.substr(0, 200);
    EXPECT_NE(json.find("{\"f\":699,\"pc\":\"8002095c\""), std::string::npos);
    EXPECT_EQ(json.substr(json.size() - 2), "}]");
    size_t entries = 0;
    for (size_t p = json.find("{\"f\""); p != std::string::npos; p = json.find("{\"f\"", p + 1)) entries++;
    EXPECT_EQ(entries, 512u);
}

TEST_F(WsBackdrop, ShortBuffersStopAtAWholeEntry) {
    for (int i = 0; i < 10; i++) psx_ws_backdrop_ring_note(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    // Ten entries of more than 100 characters each cannot fit in 600 bytes, so the output has to
    // stop early and still close the list.
    const std::string json = ring(600);
    EXPECT_EQ(json.substr(json.size() - 2), "}]");
    EXPECT_LT(json.size(), 600u);
    char tiny[8];
    // Here not even the header fits. The result exceeds the buffer size to report this, and the
    // text is cut to seven characters plus the NUL, so the 1 is the first digit of sequence 10.
    EXPECT_GT(psx_ws_backdrop_ring_json(tiny, 8), 8);
    EXPECT_EQ(std::string(tiny), "\"seq\":1");
}

TEST_F(WsBackdrop, DisplayXIsZeroWithoutALocalViewport) { EXPECT_EQ(ws_disp_x(), 0); }

}  // namespace
