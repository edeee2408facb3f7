// Reverb work area addressing, IRQs from reverb accesses and the all-pass stage.
#include "tests/runtime/devices/spu/spu_fixture.h"

using namespace spu_test;

namespace {

constexpr uint32_t kRevReg = 0x1F801DC0u;  // dAPF1; the rest follow in halfwords
enum {
    dAPF1 = 0, dAPF2, vIIR, vCOMB1, vCOMB2, vCOMB3, vCOMB4, vWALL, vAPF1, vAPF2,
    mLSAME, mRSAME, mLCOMB1, mRCOMB1, mLCOMB2, mRCOMB2, dLSAME, dRSAME, mLDIFF, mRDIFF,
    mLCOMB3, mRCOMB3, mLCOMB4, mRCOMB4, dLDIFF, dRDIFF, mLAPF1, mRAPF1, mLAPF2, mRAPF2, vLIN, vRIN,
};

class SpuReverbTest : public SpuTest {
public:
    static void rv(int index, uint16_t value) { w(kRevReg + uint32_t(index) * 2, value); }
    static uint32_t rev_cur() {
        SpuGlobalState gs;
        spu_get_global_state(&gs);
        return gs.reverb_cur;
    }
};

TEST_F(SpuReverbTest, WorkAreaSizeFollowsTheBase) {
    struct Case {
        uint16_t base;
        uint32_t expected[5];  // current address after 0..4 steps
    };
    const Case cases[] = {
        {0x0000, {0x00000, 0x00002, 0x00004, 0x00006, 0x00008}},
        {0xFFFF, {0x7FFF8, 0x7FFFA, 0x7FFFC, 0x7FFFE, 0x7FFF8}},  // 8 bytes
        {0xFFFE, {0x7FFF0, 0x7FFF2, 0x7FFF4, 0x7FFF6, 0x7FFF8}},
    };
    for (const Case& c : cases) {
        SetUp();
        w(kSpucnt, 0x8080);
        w(kRevBase, c.base);
        for (int step = 0; step < 5; ++step) {
            EXPECT_EQ(c.expected[step], rev_cur()) << std::hex << c.base << " step " << step;
            advance(2);  // one reverb step every second frame
        }
    }
}

TEST_F(SpuReverbTest, EightByteWorkAreaKeepsEveryAccessInside) {
    w(kSpucnt, 0x8080);
    w(kRevBase, 0xFFFF);
    for (int i = 0; i < 32; ++i) rv(i, uint16_t(0x1234 + i * 0x0F31));
    advance(64);
    std::vector<uint8_t> below(0x80000 - 8);
    spu_ram_peek(0, below.data(), uint32_t(below.size()));
    // The capture buffers at the bottom are written by the mixer; nothing else.
    for (size_t i = 0x1000; i < below.size(); ++i) ASSERT_EQ(0, below[i]) << std::hex << i;
}

TEST_F(SpuReverbTest, OffsetsBeforeTheBaseWrapToTheEndOfTheWorkArea) {
    w(kSpucnt, 0x8080);
    w(kRevBase, 0xE000);  // base 0x70000
    // [mLSAME - 2] lies before the base at the first step: it must come from 0x7FFFE.
    put_ram(0x7FFFE, {0x21, 0x43});
    rv(mLAPF1, 0x10);
    rv(mRAPF1, 0x10);
    rv(mLAPF2, 0x20);
    rv(mRAPF2, 0x20);
    advance(2);
    // With vIIR = 0 the reflection copies o = [m - 2] into [m].
    EXPECT_EQ(0x4321u, ram16(0x70000));
    std::vector<uint8_t> below(0x70000 - 0x1000);
    spu_ram_peek(0x1000, below.data(), uint32_t(below.size()));
    for (uint8_t b : below) ASSERT_EQ(0, b);
}

TEST_F(SpuReverbTest, ReverbAccessInTheIrqUnitRaisesEvenWithWritesDisabled) {
    for (bool writes : {false, true}) {
        SetUp();
        w(kRevBase, 0x8000);    // base 0x40000
        rv(mLCOMB3, 0x20);      // read at 0x40100
        w(kIrqAddr, 0x40100 / 8);
        w(kSpucnt, uint16_t(0x8040 | (writes ? 0x80 : 0)));
        advance(1);
        EXPECT_EQ(0u, i_stat & (1u << 9));
        advance(1);
        EXPECT_TRUE(i_stat & (1u << 9)) << writes;
        SpuEvent ev;
        ASSERT_EQ(1u, spu_event_get(&ev, 1));
        EXPECT_EQ(5, ev.kind);
        EXPECT_EQ(0x40100u, ev.address);
    }
}

TEST_F(SpuReverbTest, WritesDisabledLeaveTheWorkAreaUntouched) {
    w(kRevBase, 0x8000);
    put_ram(0x7FFFE, {0x21, 0x43});
    w(kSpucnt, 0x8000);
    advance(20);
    EXPECT_EQ(0u, ram16(0x40000));
}

TEST_F(SpuReverbTest, ZeroAllPassDelayReadsTheValueJustWritten) {
    w(kSpucnt, 0x8080);
    w(kRevBase, 0x8000);  // base 0x40000
    put_ram(0x40080, {0x00, 0x20});  // 0x2000 at mLCOMB1
    rv(mLCOMB1, 0x10);
    rv(vCOMB1, 0x7FFF);
    rv(mLAPF1, 0x20);  // 0x40100
    rv(vAPF1, 0x4000);
    rv(dAPF1, 0);
    rv(mLAPF2, 0x30);  // 0x40180
    rv(dAPF2, 0);
    rv(mRAPF1, 0x40);
    rv(mRAPF2, 0x50);
    advance(2);
    // CL = 0x2000 x 0x7FFF >> 15 = 8191; x = CL - vAPF1 x [mLAPF1] (0 before) = 8191,
    // written, then read back: AL = 8191 x 0x4000 >> 15 + 8191 = 12286.
    EXPECT_EQ(8191u, ram16(0x40100));
    EXPECT_EQ(12286u, ram16(0x40180));
}

TEST_F(SpuReverbTest, ReverbOutputReachesTheMixAtHalfRate) {
    w(kSpucnt, 0x8080);
    w(kMainVolL, 0x3FFF);
    w(kRevBase, 0x8000);
    put_ram(0x40080, {0x00, 0x40});  // 0x4000 at mLCOMB1
    rv(mLCOMB1, 0x10);
    rv(vCOMB1, 0x7FFF);
    rv(mLAPF1, 0x20);
    rv(mLAPF2, 0x30);
    rv(mRAPF1, 0x40);
    rv(mRAPF2, 0x50);
    w(0x1F801D84u, 0x7FFF);  // vLOUT
    advance(4);
    const auto out = pop_all();
    ASSERT_EQ(8u, out.size());
    EXPECT_EQ(0, out[0]);   // held frame: the last output (none yet)
    EXPECT_NE(0, out[2]);   // step frame: half of the new output
    EXPECT_GE(out[4], out[2]);  // held frame: the full last output
}

}  // namespace
