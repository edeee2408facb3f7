// Voices, ADPCM decoding, envelopes, IRQ 9, registers and DMA words.
#include "tests/runtime/devices/spu/spu_fixture.h"

#include "runtime/core/timing/irq.h"

using namespace spu_test;

namespace {

const std::vector<uint8_t> kNibblesA = {1, 2, 0xF, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xB, 0xC, 0xD,
                                        0xE, 0, 1, 3, 5, 7, 9, 0xB, 0xD, 0xF, 2, 4, 6, 8};
const std::vector<uint8_t> kNibblesB = {7, 7, 7, 7, 0, 0, 0, 0, 8, 8, 8, 8, 1, 2,
                                        3, 4, 5, 6, 7, 8, 9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0};

// Left output of the first 64 frames of the golden voice below.
const int16_t kGoldenLeft[64] = {
#include "tests/runtime/devices/spu/spu_golden_left.inc"
};

class SpuVoiceTest : public SpuTest {};

// Voice 1 plays block A (filter 0, shift 0, loop start) then block B (filter 1,
// shift 4, end + repeat) at one sample per frame.
void golden_setup() {
    SpuTest::put_ram(0x1000, SpuTest::block(0x00, 0x04, kNibblesA));
    SpuTest::put_ram(0x1010, SpuTest::block(0x14, 0x03, kNibblesB));
    SpuTest::w(kSpucnt, 0x8000);
    SpuTest::w(kMainVolL, 0x3FFF);
    SpuTest::w(kMainVolR, 0x3FFF);
    SpuTest::setup_voice(1, 0x1000, 0x1000);
    SpuTest::key_on(1);
}

TEST_F(SpuVoiceTest, GoldenPcmFromSyntheticAdpcmBlocks) {
    golden_setup();
    advance(64);
    // Capture of voice 1 (after the envelope, before volume), worked by hand:
    //  f0: envelope still 0.
    //  f1: (4871 * s0 - s1) >> 15 = 608, x 14336 >> 15 = 266.
    //  f2: (22963 * s0 + 4871 * s1 + s2) >> 15 = 4088, x 28672 >> 15 = 3577.
    //  f3: (4807 * s0 + 22963 * s1 + 4871 * s2 - s3) >> 15 = 5732, x 0x7FFF >> 15 = 5731.
    // with s0..s3 = 4096, 8192, -4096, 12288.
    EXPECT_EQ(0, int16_t(ram16(0x800)));
    EXPECT_EQ(266, int16_t(ram16(0x802)));
    EXPECT_EQ(3577, int16_t(ram16(0x804)));
    EXPECT_EQ(5731, int16_t(ram16(0x806)));
    // f28 starts block B; its first samples with filter 1 from A's last sample
    // (-32768): (0x7000 >> 4) + (60 * -32768 + 32) >> 6 = -28928, then -25328, ...
    // Interpolated over A's tail: 14755; the envelope has decayed to 0x7FF7: 14750.
    EXPECT_EQ(14750, int16_t(ram16(0x800 + 28 * 2)));
    EXPECT_EQ(-23652, int16_t(ram16(0x800 + 29 * 2)));
    // Voice 1 is the only voice: right equals left, and the rest matches the reference.
    const std::vector<int16_t> out = pop_all();
    ASSERT_EQ(128u, out.size());
    for (int f = 0; f < 64; ++f) {
        EXPECT_EQ(kGoldenLeft[f], out[f * 2]) << "frame " << f;
        EXPECT_EQ(out[f * 2], out[f * 2 + 1]) << "frame " << f;
    }
    // The end block with repeat loops back to A (the loop-start address).
    SpuVoiceState st;
    spu_get_voice_state(1, &st);
    EXPECT_EQ(1u, st.state);
    EXPECT_EQ(0x1000u, st.repeat_addr);
    EXPECT_EQ(0x200u, st.repeat);
    EXPECT_EQ(0x2u, r(kEndxLo));
}

TEST_F(SpuVoiceTest, EndBlockWithoutRepeatSetsEndxThenReleasesAndStopsInOneFrame) {
    put_ram(0x2000, block(0x00, 0x00, std::vector<uint8_t>(28, 1)));
    put_ram(0x2010, block(0x00, 0x01, std::vector<uint8_t>(28, 1)));
    w(kSpucnt, 0x8000);
    setup_voice(0, 0x2000, 0x1000);
    w(voice_reg(0, 0xE), 0x3000 / 8);
    key_on(0);
    advance(28);
    EXPECT_EQ(0u, r(kEndxLo) & 1);
    advance(1);  // the end block starts to play
    EXPECT_EQ(1u, r(kEndxLo) & 1);
    SpuVoiceState st;
    spu_get_voice_state(0, &st);
    EXPECT_EQ(1u, st.state);
    advance(27);
    spu_get_voice_state(0, &st);
    EXPECT_EQ(1u, st.state);
    EXPECT_GT(st.env_level, 0);
    advance(1);  // after its 28 samples: jump, release at level 0, off
    spu_get_voice_state(0, &st);
    EXPECT_EQ(0u, st.state);
    EXPECT_EQ(0, st.env_level);
    EXPECT_EQ(3, st.adsr_phase);
    EXPECT_EQ(0x3010u, st.cur_addr);
    SpuEvent ev[8];
    const uint32_t n = spu_event_get(ev, 8);
    ASSERT_EQ(2u, n);
    EXPECT_EQ(1, ev[0].kind);
    EXPECT_EQ(3, ev[1].kind);
    EXPECT_EQ(0x3000u, ev[1].address);
}

TEST_F(SpuVoiceTest, KeyedOffVoiceWithPitchKeepsWalkingSilently) {
    // Sixteen blocks; only the last ends (with repeat to the first).
    for (uint32_t i = 0; i < 16; ++i)
        put_ram(0x4000 + i * 16, block(0x00, i == 15 ? 0x03 : 0x00, std::vector<uint8_t>(28, 7)));
    w(kSpucnt, 0x8000);
    w(kMainVolL, 0x3FFF);
    w(kMainVolR, 0x3FFF);
    setup_voice(5, 0x4000, 0x3FFF);  // fast release (rate 0)
    w(voice_reg(5, 0xE), 0x4000 / 8);
    key_on(5);
    advance(1);
    w(kKoffLo, 1u << 5);
    advance(2);
    SpuVoiceState st;
    spu_get_voice_state(5, &st);
    ASSERT_EQ(0u, st.state);
    EXPECT_EQ(0u, r(kEndxLo) & (1u << 5));
    pop_all();
    w(kIrqAddr, 0x4080 / 8);
    w(kSpucnt, 0x8040);
    EXPECT_EQ(0u, i_stat & (1u << 9));
    advance(120);
    for (int16_t s : pop_all()) ASSERT_EQ(0, s);
    EXPECT_TRUE(r(kEndxLo) & (1u << 5));
    EXPECT_TRUE(i_stat & (1u << 9));
    EXPECT_TRUE(r(kSpustat) & 0x40);
    spu_get_voice_state(5, &st);
    EXPECT_EQ(0u, st.state);
    EXPECT_GE(st.cur_addr, 0x4000u);
    EXPECT_LE(st.cur_addr, 0x4100u);
}

TEST_F(SpuVoiceTest, PitchUsesOnlyFourteenBits) {
    put_ram(0x1000, block(0x00, 0x02, std::vector<uint8_t>(28, 3)));
    w(kSpucnt, 0x8000);
    setup_voice(2, 0x1000, 0x4000);
    key_on(2);
    advance(10);
    SpuVoiceState st;
    spu_get_voice_state(2, &st);
    EXPECT_EQ(0, st.block_pos);  // fetched once, never advanced
    EXPECT_EQ(0, st.pitch_counter_lo);
    EXPECT_EQ(0x1010u, st.cur_addr);
}

TEST_F(SpuVoiceTest, HeaderFilterFiveAndUpIsZeroAndShiftAboveTwelveIsTwelve) {
    // Each header must decode exactly like filter 0, shift 12.
    const uint8_t cases[][2] = {
        {0x5C, 0x0C},  // filter 5 acts as 0
        {0xFD, 0x0C},  // filter 15 acts as 0 and shift 13 as 12
        {0x0E, 0x0C},  // shift 14
        {0x0F, 0x0C},  // shift 15
    };
    for (const auto& pair : cases) {
        std::vector<int16_t> outs[2];
        for (int j = 0; j < 2; ++j) {
            SetUp();
            std::vector<uint8_t> nib(28);
            for (int i = 0; i < 28; ++i) nib[size_t(i)] = uint8_t((i * 5 + 3) & 0xF);
            put_ram(0x1000, block(pair[j], 0x02, nib));
            w(kSpucnt, 0x8000);
            w(kMainVolL, 0x3FFF);
            w(kMainVolR, 0x3FFF);
            setup_voice(0, 0x1000, 0x1000);
            key_on(0);
            advance(28);
            outs[j] = pop_all();
        }
        EXPECT_EQ(outs[1], outs[0]) << std::hex << int(pair[0]);
        bool any = false;
        for (int16_t s : outs[0]) any |= s != 0;
        EXPECT_TRUE(any);
    }
    // And a filter that does apply differs.
    std::vector<int16_t> a, b;
    for (uint8_t header : {uint8_t(0x4C), uint8_t(0x0C)}) {
        SetUp();
        put_ram(0x1000, block(header, 0x02, std::vector<uint8_t>(28, 2)));
        w(kSpucnt, 0x8000);
        w(kMainVolL, 0x3FFF);
        setup_voice(0, 0x1000, 0x1000);
        key_on(0);
        advance(28);
        (header == 0x4C ? a : b) = pop_all();
    }
    EXPECT_NE(a, b);
}

TEST_F(SpuVoiceTest, EnablingIrqWithTransferAddressInTheUnitRaisesOnceUntilAcknowledged) {
    w(kIrqAddr, 0x100);
    w(kXferAddr, 0x100);
    EXPECT_EQ(0u, i_stat & (1u << 9));
    w(kSpucnt, 0x8040);
    EXPECT_TRUE(i_stat & (1u << 9));
    EXPECT_TRUE(r(kSpustat) & 0x40);
    i_stat = 0;
    w(kXferFifo, 0x1234);  // same unit, flag still set: no second IRQ
    w(kSpucnt, 0x8040);
    EXPECT_EQ(0u, i_stat & (1u << 9));
    w(kSpucnt, 0x8000);  // acknowledge
    EXPECT_EQ(0u, r(kSpustat) & 0x40);
    w(kXferAddr, 0x100);
    w(kSpucnt, 0x8040);
    EXPECT_TRUE(i_stat & (1u << 9));
    SpuEvent ev[4];
    ASSERT_EQ(2u, spu_event_get(ev, 4));
    EXPECT_EQ(5, ev[0].kind);
    EXPECT_EQ(0xFF, ev[0].voice);
    EXPECT_EQ(0x800u, ev[0].address);
}

TEST_F(SpuVoiceTest, IrqAddressWrittenOverTheTransferAddressRaises) {
    w(kSpucnt, 0x8040);
    w(kXferAddr, 0x20);
    w(kIrqAddr, 0x20);
    EXPECT_TRUE(i_stat & (1u << 9));
}

TEST_F(SpuVoiceTest, DmaWordAtTheLastHalfwordIsDroppedAndTheAddressWraps) {
    w(kXferAddr, 0xFFFF);  // 0x7FFF8
    spu_dma_write(0x11223344);
    spu_dma_write(0x55667788);  // at 0x7FFFC: the last word of RAM
    EXPECT_EQ(0x5566u, ram16(0x7FFFE));
    spu_dma_write(0x99AABBCC);  // at 0x00000
    w(kXferAddr, 0xFFFF);
    spu_dma_read();
    spu_dma_read();
    // Now at 0; go to 0x7FFFE through the FIFO path.
    w(kXferAddr, 0xFFFF);
    for (int i = 0; i < 3; ++i) w(kXferFifo, 0xEEEE);  // 0x7FFF8, FA, FC -> now at 0x7FFFE
    spu_dma_write(0xDEADBEEF);
    EXPECT_EQ(0xEEEEu, ram16(0x7FFFC));
    EXPECT_EQ(0x5566u, ram16(0x7FFFE));  // dropped
    EXPECT_EQ(0xBBCCu, ram16(0x0000));
    // The address wrapped to 2: the next word lands there.
    spu_dma_write(0x01020304);
    EXPECT_EQ(0x0304u, ram16(0x0002));
    // Reading across the end gives 0.
    w(kXferAddr, 0xFFFF);
    for (int i = 0; i < 3; ++i) w(kXferFifo, 0x7777);
    EXPECT_EQ(0u, spu_dma_read());
}

TEST_F(SpuVoiceTest, SweepingVolumeReadsTheCurrentLevel) {
    w(kSpucnt, 0x8000);
    w(voice_reg(3, 4), 0x1000);  // a nonzero pitch makes the voice active, so its sweeps run
    w(voice_reg(3, 0), 0x2000);
    EXPECT_EQ(0x2000u, r(voice_reg(3, 0)));
    EXPECT_EQ(0x4000u, r(0x1F801E00u + 3 * 4));
    w(voice_reg(3, 0), 0x8000);  // linear increase, rate 0
    advance(3);
    const uint16_t level = r(voice_reg(3, 0));
    EXPECT_NE(0x8000u, level);
    EXPECT_EQ(0x4000u + 3 * 0x3800u > 0x7FFF ? 0x7FFFu : 0x4000u + 3 * 0x3800u, level);
    EXPECT_EQ(level, r(0x1F801E00u + 3 * 4));
    w(kMainVolL, 0xA000);  // decreasing linear sweep, rate 0
    advance(1);
    EXPECT_EQ(0u, r(kMainVolL));
    EXPECT_EQ(0u, r(0x1F801DB8u));
}

TEST_F(SpuVoiceTest, KeyOffStartsReleaseAndRecordsTheCurrentAddress) {
    put_ram(0x1000, block(0x00, 0x02, std::vector<uint8_t>(28, 1)));
    w(kSpucnt, 0x8000);
    setup_voice(4, 0x1000, 0x1000, 0x00FF, 0x1FC0);
    key_on(4);
    advance(5);
    w(kKoffLo, 1u << 4);
    SpuVoiceState st;
    spu_get_voice_state(4, &st);
    EXPECT_EQ(3, st.adsr_phase);
    advance(200);
    spu_get_voice_state(4, &st);
    EXPECT_EQ(0u, st.state);
    SpuGlobalState gs;
    spu_get_global_state(&gs);
    EXPECT_EQ(1u << 4, gs.koff_latch);
    EXPECT_EQ(1u << 4, gs.kon_latch);
}

struct RateCase {
    uint16_t adsr1;
    int frames;
    uint16_t level;
};

TEST_F(SpuVoiceTest, AttackRatesFollowTheSharedRateRule) {
    const RateCase cases[] = {
        {0x00FF, 1, 14336},        // rate 0: 7 << 11 per frame
        {0x00FF, 2, 28672},
        {0x00FF, 3, 0x7FFF},       // carry past 0x7FFF
        {0x2CFF, 1, 7},            // rate 44: step 7, every frame
        {0x30FF, 1, 0},            // rate 48: increment 0x4000, every second frame
        {0x30FF, 2, 7},
        {0x7FFF, 1000, 0},         // rate 127 never advances
        {uint16_t(0x8000 | 0x28FF), 1, 7 << 1},  // rate 40, exponential below 0x6000: 7 << 1
    };
    for (const RateCase& c : cases) {
        SetUp();
        put_ram(0x1000, block(0x00, 0x02, std::vector<uint8_t>(28, 1)));
        w(kSpucnt, 0x8000);
        setup_voice(0, 0x1000, 0x1000, c.adsr1);
        key_on(0);
        advance(uint64_t(c.frames));
        SpuVoiceState st;
        spu_get_voice_state(0, &st);
        EXPECT_EQ(c.level, st.env_level) << std::hex << c.adsr1 << " frames " << std::dec << c.frames;
    }
}

TEST_F(SpuVoiceTest, PrivateVoicesStayOutOfGuestRegisters) {
    std::vector<uint8_t> bank;
    for (int i = 0; i < 4; ++i) {
        auto b = block(0x00, i == 3 ? 0x01 : 0x00, std::vector<uint8_t>(28, 3));
        bank.insert(bank.end(), b.begin(), b.end());
    }
    ASSERT_EQ(1, spu_register_sample_bank(2, bank.data(), uint32_t(bank.size())));
    w(kSpucnt, 0x8000);
    w(kMainVolL, 0x3FFF);
    const uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x00FF, 0x1FC0, 0, 0};
    EXPECT_EQ(0, spu_private_voice_play(24, 2, regs, 0));
    EXPECT_EQ(0, spu_private_voice_play(0, 3, regs, 0));
    EXPECT_EQ(0, spu_private_voice_play(0, 2, regs, 4));
    EXPECT_EQ(0, spu_private_voice_play(0, 2, nullptr, 0));
    ASSERT_EQ(1, spu_private_voice_play(7, 2, regs, 2));
    EXPECT_EQ(1u << 7, spu_private_voice_active());
    EXPECT_EQ(6460u, spu_snapshot_bytes());
    advance(40);
    bool any = false;
    for (int16_t s : pop_all()) any |= s != 0;
    EXPECT_TRUE(any);
    EXPECT_EQ(0u, r(kEndxLo));
    advance(80);  // past the end block: the bank has no repeat, the voice ends
    EXPECT_EQ(0u, spu_private_voice_active());
    ASSERT_EQ(1, spu_private_voice_play(7, 2, regs, 0));
    spu_private_voice_stop(1u << 7);
    advance(2);
    EXPECT_EQ(0u, spu_private_voice_active());
    EXPECT_EQ(0, spu_private_voice_volume(24, 0, 0));
    EXPECT_EQ(1, spu_private_voice_volume(7, 0x100, 0x200));
}

}  // namespace
