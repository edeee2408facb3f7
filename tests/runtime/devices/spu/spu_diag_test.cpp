// Debug accessors, register ranges and envelope phases.
#include "tests/runtime/devices/spu/spu_fixture.h"

using namespace spu_test;

namespace {

class SpuDiagTest : public SpuTest {};

TEST_F(SpuDiagTest, RegisterWindowAndWriteTrace) {
    w(0x1F801DC4u, 0x1234);
    EXPECT_EQ(0x1234u, r(0x1F801DC4u));
    w(0x1F801E10u, 0x5555);  // outside the writable window: ignored
    EXPECT_EQ(0u, r(0x1F801E10u));
    EXPECT_EQ(0u, r(0x1F801E60u));
    EXPECT_EQ(0u, r(0x1F801BFEu));
    AudioTraceEvent ev[2];
    // There is room for two events but one comes back, so only the accepted write was traced.
    ASSERT_EQ(1u, audio_trace_events_get(ev, 2));  // the ignored write leaves no trace
    EXPECT_EQ(1, ev[0].kind);
    EXPECT_EQ(int32_t(0x1F801DC4u), ev[0].value);
    EXPECT_EQ(0x1234u, ev[0].extra);
    EXPECT_EQ(1u, spu_dma_ready());
}

TEST_F(SpuDiagTest, KeyOnEventCarriesTheVoiceRegisters) {
    w(voice_reg(17, 0), 0x1111);
    w(voice_reg(17, 2), 0x2222);
    w(voice_reg(17, 4), 0x0333);
    w(voice_reg(17, 6), 0x0445);  // start: bit 0 dropped
    w(voice_reg(17, 8), 0x5555);
    w(voice_reg(17, 0xA), 0x6666);
    // The high key-on register starts at voice 16, so bit 1 keys on voice 17.
    w(kKonHi, 1u << 1);
    SpuEvent ev;
    ASSERT_EQ(1u, spu_event_get(&ev, 1));
    EXPECT_EQ(1, ev.kind);
    EXPECT_EQ(17, ev.voice);
    EXPECT_EQ(0x0333, ev.pitch);
    // The start register counts in 8-byte units and blocks are 16-byte aligned: 0x0445 becomes
    // 0x444, which is byte address 0x2220.
    EXPECT_EQ(0x444u * 8, ev.address);
    EXPECT_EQ(0x5555, ev.adsr1);
    EXPECT_EQ(0x6666, ev.adsr2);
    EXPECT_EQ(0x1111, ev.vol_left);
    EXPECT_EQ(0x2222, ev.vol_right);
    EXPECT_EQ(1u, spu_event_total());
    spu_event_reset();
    EXPECT_EQ(0u, spu_event_total());
    EXPECT_EQ(0u, spu_event_get(&ev, 1));
    SpuGlobalState gs;
    spu_get_global_state(&gs);
    // Resetting the event list leaves the voice alone: the key-on latch, the active mask and the
    // key-on count keep their values.
    EXPECT_EQ(1u << 17, gs.kon_latch);
    EXPECT_EQ(1u << 17, gs.active_mask);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(1u, info.key_on_count);
}

TEST_F(SpuDiagTest, VoiceStateRecord) {
    SpuVoiceState st;
    // The filler shows that an out-of-range voice, 24 where the last is 23, gets a fully zeroed
    // record and not an untouched one.
    std::memset(&st, 0xAB, sizeof st);
    spu_get_voice_state(24, &st);
    const SpuVoiceState zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &st, sizeof st));
    w(voice_reg(2, 0), 0x2000);
    w(voice_reg(2, 2), 0x9000);  // sweeps: current level stays at its last value
    w(voice_reg(2, 0xE), 0x0123);
    spu_get_voice_state(2, &st);
    // A fixed volume is stored at half scale, so 0x2000 gives a level of 0x4000.
    EXPECT_EQ(0x4000, st.cur_vol_left);
    EXPECT_EQ(0, st.cur_vol_right);
    EXPECT_EQ(0x0123u, st.repeat);
    // 0x0123 * 8 = 0x918, and the mask rounds it down to the 16-byte block at 0x910. The raw
    // register value stays unrounded.
    EXPECT_EQ(0x0123u * 8 & 0x7FFF0u, st.repeat_addr);
    SpuGlobalState gs;
    spu_get_global_state(&gs);
    EXPECT_EQ(1u << 2, gs.sweep_right_mask);
    EXPECT_EQ(0u, gs.sweep_left_mask);
    spu_get_voice_state(0, nullptr);
    spu_get_global_state(nullptr);
    spu_debug_info(nullptr);
}

TEST_F(SpuDiagTest, RamPeekBounds) {
    put_ram(0x7FFFC, {1, 2, 3, 4});
    uint8_t buf[16] = {};
    // Only four bytes remain before the end of RAM at 0x80000, so the request for 16 is cut to 4.
    EXPECT_EQ(4u, spu_ram_peek(0x7FFFC, buf, 16));
    EXPECT_EQ(4, buf[3]);
    EXPECT_EQ(0u, spu_ram_peek(0x80000, buf, 16));
    EXPECT_EQ(0u, spu_ram_peek(0, nullptr, 16));
    EXPECT_EQ(0x80000u, spu_get_ram_bytes());
    EXPECT_EQ(spu_get_ram(), spu_get_ram_ptr());
}

// One envelope run: the ADSR settings, how many frames to render after key-on, and the phase and
// level expected then. Phase 1 is decay and 2 is sustain.
struct PhaseCase {
    const char* name;
    uint16_t adsr1, adsr2;
    int frames;
    int phase;
    uint16_t level;
};

TEST_F(SpuDiagTest, EnvelopePhases) {
    // The low digit of adsr1 sets the sustain level. Digit 0 means 0x800, so a level of 0x3FFF is
    // still decaying; digit 0xF means 0x8000, so the first decay step already leads to sustain.
    const PhaseCase cases[] = {
        // Attack 0 reaches 0x7FFF in three frames; decay rate 0 at sustain level 0:
        // level 0x7FFF + (-8 << 11) x 0x7FFF >> 15 = 0x3FFF, below 0x800 only later.
        {"decay step", 0x0000, 0x1FC0, 4, 1, 0x7FFF - 0x4000},
        {"decay to sustain", 0x000F, 0x1FC0, 4, 2, 0x7FFF - 0x4000},
        // Sustain increase linear rate 0 from 0x3FFF: clamps at 0x7FFF.
        {"sustain increase", 0x000F, 0x0000, 6, 2, 0x7FFF},
        // Sustain decrease linear rate 0: -16384 per frame, clamps at 0.
        {"sustain decrease", 0x000F, 0x4000, 6, 2, 0},
    };
    for (const PhaseCase& c : cases) {
        // Gives each case a fresh SPU, since the voice's envelope would otherwise carry over from
        // the previous one.
        SetUp();
        // Flag 0x02 lacks the end bit 0x01, so the block does not end the voice while the envelope
        // is measured.
        put_ram(0x1000, block(0x00, 0x02, std::vector<uint8_t>(28, 1)));
        w(kSpucnt, 0x8000);
        setup_voice(0, 0x1000, 0x1000, c.adsr1, c.adsr2);
        key_on(0);
        advance(uint64_t(c.frames));
        SpuVoiceState st;
        spu_get_voice_state(0, &st);
        EXPECT_EQ(c.phase, st.adsr_phase) << c.name;
        EXPECT_EQ(c.level, st.env_level) << c.name;
        EXPECT_EQ(c.level, r(voice_reg(0, 0xC))) << c.name;
    }
}

TEST_F(SpuDiagTest, ExponentialIncreaseSlowsDownAboveSixThousandHex) {
    // Rate 36, exponential: step (7 - 0) << (11 - 9) = 28 every frame below 0x6000,
    // a quarter of it (7) at 0x6000 and above.
    put_ram(0x1000, block(0x00, 0x02, std::vector<uint8_t>(28, 1)));
    w(kSpucnt, 0x8000);
    setup_voice(0, 0x1000, 0x1000, uint16_t(0x8000 | (36 << 8) | 0xFF));
    key_on(0);
    // Rounds up: 24603 / 28 = 878 frames, and 878 * 28 = 24584 is the first level at or above
    // 0x6000 (24576).
    const int below = (0x6000 + 27) / 28;  // frames to reach 0x6000
    advance(uint64_t(below));
    SpuVoiceState st;
    spu_get_voice_state(0, &st);
    EXPECT_EQ(below * 28, st.env_level);
    advance(10);
    spu_get_voice_state(0, &st);
    // Ten more frames at the slower step of 7 add 70, giving 24654.
    EXPECT_EQ(below * 28 + 70, st.env_level);
}

}  // namespace
