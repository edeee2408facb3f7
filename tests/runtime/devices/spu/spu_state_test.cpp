// Machine-state sections, sample banks and bank binding.
#include "tests/runtime/devices/spu/spu_fixture.h"

using namespace spu_test;

namespace {

// busy_setup() brings as much of the SPU into motion as it can, so that a value missing from a
// saved section shows up as a difference in later output or bytes.
class SpuStateTest : public SpuTest {
public:
    // Voice 0 looping over two blocks with reverb, noise and CD audio running.
    static void busy_setup() {
        std::vector<uint8_t> nib(28);
        // Multiplying by 7 walks through all 16 nibble values within the first 16 samples: 1, 8,
        // 15, 6 and so on.
        for (int i = 0; i < 28; ++i) nib[size_t(i)] = uint8_t((i * 7 + 1) & 0xF);
        // The two headers choose ADPCM filters 2 and 3, which predict from earlier samples, so a
        // correct replay also needs the decoder's history.
        put_ram(0x1000, block(0x22, 0x04, nib));
        put_ram(0x1010, block(0x31, 0x03, nib));
        w(kSpucnt, 0x8085);
        w(kMainVolL, 0x3FFF);
        w(kMainVolR, 0x3FFF);
        w(kCdVolL, 0x4000);
        w(kCdVolR, 0x4000);
        w(kRevBase, 0xC000);
        w(0x1F801DD8u, 0x100);  // mLCOMB1
        w(0x1F801DC6u, 0x5000);  // vCOMB1
        w(0x1F801D84u, 0x6000);  // vLOUT
        w(0x1F801D86u, 0x6000);  // vROUT
        w(kEonLo, 1);
        setup_voice(0, 0x1000, 0x0C00);
        w(voice_reg(0, 0), 0x8000 | 0x4000 | 0x20);  // exponential sweep
        key_on(0);
        std::vector<int16_t> cd(2000);
        // The largest value is 1999 x 13 = 25987, which still fits in 16 bits. The 1000 frames
        // outlast the 400 rendered by the round-trip test.
        for (size_t i = 0; i < cd.size(); ++i) cd[i] = int16_t(i * 13);
        spu_cd_audio_push(cd.data(), 1000);
    }
};

TEST_F(SpuStateTest, SectionRoundTripReplaysTheSameOutput) {
    busy_setup();
    // Stopping 300 cycles into a frame makes the replay depend on the saved frame phase as well as
    // on the voices.
    psx_cycle_count += 100 * 768 + 300;
    spu_catch_up();
    std::vector<uint8_t> snap(spu_snapshot_bytes());
    ASSERT_EQ(3316u, snap.size());
    spu_snapshot_write(snap.data());
    // The section does not carry SPU RAM or the CD queue, so a complete state is three pieces,
    // saved and restored together.
    std::vector<uint8_t> ram(spu_get_ram_bytes());
    std::memcpy(ram.data(), spu_get_ram_ptr(), ram.size());
    std::vector<uint8_t> cd(spu_cd_snapshot_bytes());
    spu_cd_snapshot_write(cd.data());
    pop_all();
    const uint64_t at_save = psx_cycle_count;
    advance(300);
    const auto first = pop_all();

    // The clock goes back before the section is read, because loading anchors the frame timing to
    // the current cycle count.
    psx_cycle_count = at_save;
    std::memcpy(spu_get_ram_ptr(), ram.data(), ram.size());
    ASSERT_EQ(1, spu_snapshot_read(snap.data(), uint32_t(snap.size())));
    ASSERT_EQ(1, spu_cd_snapshot_read(cd.data(), uint32_t(cd.size())));
    EXPECT_EQ(1u, g_spu_cd_restored);
    EXPECT_EQ(0, spu_output_available());
    advance(300);
    EXPECT_EQ(first, pop_all());
    std::vector<uint8_t> again(spu_snapshot_bytes());
    spu_snapshot_write(again.data());
    uint32_t d1[3], d2[3];
    spu_snapshot_part_digests(d1);
    spu_snapshot_part_digests(d2);
    EXPECT_EQ(0, std::memcmp(d1, d2, sizeof d1));
}

TEST_F(SpuStateTest, SectionWrittenAfterAReadIsByteIdentical) {
    std::vector<uint8_t> bank(64, 0x31);
    bank[1] = 0x02;
    ASSERT_EQ(1, spu_register_sample_bank(2, bank.data(), uint32_t(bank.size())));
    const uint16_t regs[8] = {0x2000, 0x9000 | 0x45, 0x0800, 0, 0x00FF, 0x1FC0, 0, 0};
    ASSERT_EQ(1, spu_private_voice_play(7, 2, regs, 3));
    busy_setup();
    w(kNonLo, 0x0004);
    setup_voice(2, 0x1010, 0x0400);
    key_on(2);
    psx_cycle_count += 90 * 768 + 123;
    std::vector<uint8_t> first(spu_snapshot_bytes());
    // Private voices add 24 records of 131 bytes to the plain section: 3316 + 3144 = 6460.
    ASSERT_EQ(6460u, first.size());
    spu_snapshot_write(first.data());
    // Not a trivial section: voices, reverb and private voices all moved.
    EXPECT_NE(std::vector<uint8_t>(first.size(), 0), first);
    EXPECT_NE(0u, spu_private_voice_active());

    // The reset removes the state the section was made from, so the equal bytes below must come
    // from the load. It also frees bank 2, and the section is still accepted although its private
    // voice refers to that bank.
    spu_power_on_reset();
    ASSERT_EQ(1, spu_snapshot_read(first.data(), uint32_t(first.size())));
    std::vector<uint8_t> second(spu_snapshot_bytes());
    ASSERT_EQ(first.size(), second.size());
    spu_snapshot_write(second.data());
    EXPECT_EQ(first, second);

    // The first 3312 bytes form a valid section of their own, without private voices and without
    // the trailing cycle field. The comparison at the end covers just this common part.
    std::vector<uint8_t> plain(3312);
    std::memcpy(plain.data(), first.data(), plain.size());
    ASSERT_EQ(1, spu_snapshot_read(plain.data(), uint32_t(plain.size())));
    std::vector<uint8_t> third(spu_snapshot_bytes());
    spu_snapshot_write(third.data());
    EXPECT_EQ(0, std::memcmp(first.data(), third.data(), 3312));
}

TEST_F(SpuStateTest, PowerOnResetClearsEveryRingBankAndCounter) {
    // Taken before anything runs, this is the state that the power-on reset must reproduce byte
    // for byte at the end.
    std::vector<uint8_t> fresh(spu_snapshot_bytes());
    spu_snapshot_write(fresh.data());
    // The two banks differ on purpose: registering different data under an index still in use is
    // refused, so accepting the second one shows that bank 3 was released.
    std::vector<uint8_t> bank(32, 0x11), other(32, 0x22);
    ASSERT_EQ(1, spu_register_sample_bank(3, bank.data(), 32));
    const uint16_t regs[8] = {0x1000, 0x1000, 0x1000, 0, 0x00FF, 0x1FC0, 0, 0};
    ASSERT_EQ(1, spu_private_voice_play(1, 3, regs, 0));
    busy_setup();
    // The output ring holds 0x4000 frames, so the extra 100 are certain to cause drops.
    advance(0x4000 + 100);  // past the output ring
    ASSERT_NE(0u, spu_output_overflow_drops());
    ASSERT_NE(0u, spu_event_total());

    spu_init();  // a restart keeps the output ring's drop count
    EXPECT_NE(0u, spu_output_overflow_drops());
    // spu_init() has just restarted the SPU, so it is made busy again to give the power-on reset
    // live state to clear.
    busy_setup();
    advance(10);
    spu_power_on_reset();
    EXPECT_EQ(0u, spu_output_overflow_drops());
    EXPECT_EQ(0, spu_output_available());
    EXPECT_EQ(0u, spu_private_voice_active());
    EXPECT_EQ(0u, spu_event_total());
    // Four bytes are the frame count alone, meaning an empty CD queue.
    EXPECT_EQ(4u, spu_cd_snapshot_bytes());
    EXPECT_EQ(0u, g_spu_cd_restored);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(0u, info.render_frames);
    EXPECT_EQ(0u, info.key_on_count);
    EXPECT_EQ(0u, info.cd_frames_pushed);
    EXPECT_EQ(0u, info.peak);
    uint8_t ram[16];
    spu_ram_peek(0x1000, ram, 16);
    EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(ram, ram + 16));
    EXPECT_EQ(1, spu_register_sample_bank(3, other.data(), 32));  // the bank was freed
    std::vector<uint8_t> now(spu_snapshot_bytes());
    spu_snapshot_write(now.data());
    EXPECT_EQ(fresh, now);
}

TEST_F(SpuStateTest, AcceptedLengths) {
    // Two lengths are plain and two include the 3144 bytes of private voices; within each pair the
    // longer one adds the 4-byte cycle field.
    for (uint32_t len : {3312u, 3316u, 6456u, 6460u}) EXPECT_EQ(1, spu_snapshot_len_ok(len)) << len;
    for (uint32_t len : {0u, 3311u, 3313u, 3320u, 6455u, 6461u}) EXPECT_EQ(0, spu_snapshot_len_ok(len)) << len;
    std::vector<uint8_t> buf(6460, 0);
    EXPECT_EQ(0, spu_snapshot_read(buf.data(), 3300));
    EXPECT_EQ(0, spu_snapshot_read(nullptr, 3316));
}

TEST_F(SpuStateTest, ShortSectionStopsPrivateVoicesAndAnchorsTheClockAtTheLoad) {
    std::vector<uint8_t> bank(64, 0);
    bank[1] = 0x02;
    bank[2] = 0x77;
    ASSERT_EQ(1, spu_register_sample_bank(1, bank.data(), uint32_t(bank.size())));
    // Written before the private voice starts, so this is the short form. Loading it has to stop a
    // voice that it knows nothing about.
    std::vector<uint8_t> plain(3316);
    spu_snapshot_write(plain.data());
    const uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x00FF, 0x1FC0, 0, 0};
    ASSERT_EQ(1, spu_private_voice_play(3, 1, regs, 0));
    EXPECT_EQ(6460u, spu_snapshot_bytes());
    // The clock stands 500 cycles into a frame. If that phase survived the load, the next frame
    // would be due after 268 cycles instead of 768.
    psx_cycle_count = 768 * 10 + 500;
    ASSERT_EQ(1, spu_snapshot_read(plain.data(), 3312));
    EXPECT_EQ(0u, spu_private_voice_active());
    EXPECT_EQ(3316u, spu_snapshot_bytes());
    // Anchored at the load cycle: the next frame is due 768 cycles later.
    psx_cycle_count += 767;
    spu_catch_up();
    EXPECT_EQ(0, spu_output_available());
    psx_cycle_count += 1;
    spu_catch_up();
    EXPECT_EQ(1, spu_output_available());
}

TEST_F(SpuStateTest, TrailingCycleFieldKeepsTheFramePhase) {
    psx_cycle_count = 768 * 4 + 300;
    std::vector<uint8_t> snap(3316);
    spu_snapshot_write(snap.data());
    uint32_t since;
    std::memcpy(&since, snap.data() + 3312, 4);
    // The write is not preceded by a catch-up, yet the field holds 300, the part beyond four whole
    // frames, and not the full 3372 cycles.
    EXPECT_EQ(300u, since);
    psx_cycle_count = 100000;
    ASSERT_EQ(1, spu_snapshot_read(snap.data(), 3316));
    pop_all();
    // 300 saved cycles plus 467 make 767, one short of a frame, although the absolute cycle count
    // has changed completely.
    psx_cycle_count += 467;
    spu_catch_up();
    EXPECT_EQ(0, spu_output_available());
    psx_cycle_count += 1;
    spu_catch_up();
    EXPECT_EQ(1, spu_output_available());
}

// One field to overwrite in a good section. size is the number of bytes copied from the start of
// value, so a one-byte field gets its low byte on a little-endian host.
struct BadField {
    const char* name;
    uint32_t offset;  // in the 6460-byte section
    uint32_t size;
    uint32_t value;
};

TEST_F(SpuStateTest, OutOfRangeValuesRefuseTheWholeSection) {
    // Voice record offsets: state 0, current 4, repeat 8, bank 12, next bank 16,
    // block position 82, envelope level 95, ADSR phase 101.
    const uint32_t v3 = 512 + 3 * 114, p5 = 3312 + 5 * 131;
    // Each value lies outside its field's range. For example, 0x80000 is the first address past
    // the 512 KB of SPU RAM, and 0x400 is the first position past a capture buffer.
    const BadField cases[] = {
        {"block position", v3 + 82, 4, 29},
        {"negative block position", v3 + 82, 4, 0xFFFFFFFFu},
        {"ADSR phase", v3 + 101, 1, 4},
        {"current address", v3 + 4, 4, 0x80000},
        {"repeat address", v3 + 8, 4, 0xFFFFFFF0u},
        {"bank", v3 + 12, 4, 32},
        {"next bank", v3 + 16, 4, 0x100},
        {"envelope level", v3 + 95, 2, 0x8000},
        {"transfer address", 3248, 4, 0x80000},
        {"reverb address", 3275, 4, 0x80000},
        {"reverb phase", 3279, 1, 2},
        // Mixing adds to and subtracts from these; values no mix can leave would overflow.
        {"negative noise timer", 3271, 4, 0x80000000u},
        {"noise timer above the longest period", 3271, 4, 0x20001},
        {"held reverb input left", 3280, 4, 0x7FFFFFF0u},
        {"held reverb input right", 3284, 4, 0x80000005u},
        {"reverb output left", 3288, 4, 0x7FFFFFFFu},
        {"reverb output right", 3292, 4, 0x80000000u},
        {"capture position", 3296, 4, 0x400},
        {"odd capture position", 3296, 4, 3},
        {"private mode", p5 + 16, 1, 4},
        {"private block position", p5 + 17 + 82, 4, 40},
        {"private bank", p5 + 17 + 12, 4, 31 + 1},
    };
    std::vector<uint8_t> bank(32, 0);
    ASSERT_EQ(1, spu_register_sample_bank(4, bank.data(), 32));
    const uint16_t regs[8] = {0x1000, 0x1000, 0x1000, 0, 0x00FF, 0x1FC0, 0, 0};
    // A running private voice makes the section take its long form, which the private cases need.
    ASSERT_EQ(1, spu_private_voice_play(5, 4, regs, 1));
    busy_setup();
    advance(40);
    std::vector<uint8_t> good(6460);
    spu_snapshot_write(good.data());
    for (const BadField& c : cases) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + c.offset, &c.value, c.size);
        // Change an earlier field too, so a partial load would show.
        bad[0] ^= 0xFF;
        std::vector<uint8_t> before(6460);
        spu_snapshot_write(before.data());
        EXPECT_EQ(0, spu_snapshot_read(bad.data(), uint32_t(bad.size()))) << c.name;
        std::vector<uint8_t> after(6460);
        spu_snapshot_write(after.data());
        EXPECT_EQ(before, after) << c.name;
    }
    // The unchanged section still loads, so the refusals above come from the altered bytes and not
    // from the section itself.
    EXPECT_EQ(1, spu_snapshot_read(good.data(), uint32_t(good.size())));
}

TEST_F(SpuStateTest, MixerValuesAtTheirLimitsStillLoad) {
    struct Edge {
        const char* name;
        uint32_t offset;
        uint32_t value;
    };
    // 48 voices and the CD input, each at most 32768 in size.
    const uint32_t max_sum = 49u * 32768u;
    // These are the other side of the limits in the refusal test: a noise timer of 0x1FFFF loads,
    // while 0x20001 does not. Negative limits are stored as their unsigned bit patterns.
    const Edge edges[] = {
        {"noise timer", 3271, 0x1FFFF},      {"held input left", 3280, max_sum},
        {"held input right", 3284, uint32_t(-int32_t(max_sum))}, {"output left", 3288, 32768},
        {"output right", 3292, uint32_t(-32768)},
    };
    busy_setup();
    advance(20);
    std::vector<uint8_t> good(3316);
    spu_snapshot_write(good.data());
    for (const Edge& e : edges) {
        std::vector<uint8_t> edge = good;
        std::memcpy(edge.data() + e.offset, &e.value, 4);
        EXPECT_EQ(1, spu_snapshot_read(edge.data(), uint32_t(edge.size()))) << e.name;
        advance(4);  // and the mixer runs from it
    }
}

TEST_F(SpuStateTest, CdSectionOfTheWrongSizeIsRefusedAndTheRingStays) {
    std::vector<int16_t> cd(20);
    for (size_t i = 0; i < cd.size(); ++i) cd[i] = int16_t(i + 1);
    spu_cd_audio_push(cd.data(), 10);
    std::vector<uint8_t> good(spu_cd_snapshot_bytes());
    spu_cd_snapshot_write(good.data());
    // Ten queued frames give 4 + 4 x 10 bytes.
    ASSERT_EQ(44u, good.size());
    std::vector<uint8_t> other(4 + 4 * 3, 0);
    const uint32_t three = 3;
    std::memcpy(other.data(), &three, 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t length;
    };
    std::vector<uint8_t> huge(8, 0);
    const uint32_t too_many = 352801;
    std::memcpy(huge.data(), &too_many, 4);
    // The three-frame section needs exactly 16 bytes, so lengths of 20 and 12 both contradict its
    // count. In the last case the length matches the count, and the count alone is one frame above
    // the ring's 352800.
    const Case cases[] = {
        {"longer", other, uint32_t(other.size()) + 4},
        {"shorter", other, uint32_t(other.size()) - 4},
        {"below 4", other, 3},
        {"count above the ring", huge, 4 + 4 * too_many},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        // The buffer is grown to the stated length so that a reader trusting it stays in bounds.
        // The huge case keeps 8 real bytes while claiming 1411208, so it must be refused from its
        // count before any samples are read.
        bytes.resize(std::max<size_t>(bytes.size(), c.length > 1000 ? 8 : c.length));
        EXPECT_EQ(0, spu_cd_snapshot_read(bytes.data(), c.length)) << c.name;
        EXPECT_EQ(44u, spu_cd_snapshot_bytes()) << c.name;
    }
    EXPECT_EQ(0, spu_cd_snapshot_read(nullptr, 44));
    std::vector<uint8_t> now(44);
    spu_cd_snapshot_write(now.data());
    EXPECT_EQ(good, now);
    // A valid section replaces the ten queued frames instead of adding to them: 4 + 4 x 3 = 16.
    ASSERT_EQ(1, spu_cd_snapshot_read(other.data(), uint32_t(other.size())));
    EXPECT_EQ(16u, spu_cd_snapshot_bytes());
}

TEST_F(SpuStateTest, SampleBankRegistration) {
    std::vector<uint8_t> a(32, 0x11), b(32, 0x22), c(48, 0x11);
    EXPECT_EQ(1, spu_register_sample_bank(5, a.data(), 32));
    // Registering identical data again counts as success. Changed bytes or a different length
    // under the same index are refused, even when the shared part matches, as with c.
    EXPECT_EQ(1, spu_register_sample_bank(5, a.data(), 32));
    EXPECT_EQ(0, spu_register_sample_bank(5, b.data(), 32));
    EXPECT_EQ(0, spu_register_sample_bank(5, c.data(), 48));
    struct Bad {
        uint32_t index;
        const void* data;
        uint32_t length;
    };
    // Usable indices run from 1 to 31. The last two lengths fail for different reasons: 24 is not
    // a whole number of 16-byte blocks, while 0x80010 is, but exceeds 512 KB by one block.
    const Bad bad[] = {{0, a.data(), 32}, {32, a.data(), 32}, {6, nullptr, 32}, {6, a.data(), 0},
                       {6, a.data(), 24}, {6, a.data(), 0x80010}};
    for (const Bad& x : bad) EXPECT_EQ(0, spu_register_sample_bank(x.index, x.data, x.length)) << x.index;
    // The first data stays: a voice bound to bank 5 plays 0x11 nibbles.
    EXPECT_EQ(0, spu_bind_next_voice_bank(24, 5));
    EXPECT_EQ(0, spu_bind_next_voice_bank(0, 32));
    EXPECT_EQ(0, spu_bind_next_voice_bank(0, 6));  // not registered
    // Voice 0 with a registered bank is the first valid pair; the calls above fail on the voice
    // number, the bank number and a missing registration.
    EXPECT_EQ(1, spu_bind_next_voice_bank(0, 5));
}

TEST_F(SpuStateTest, BindingBankZeroPlaysFromSpuRamAgain) {
    // Bank 2: loud blocks; SPU RAM at the same address: silence.
    std::vector<uint8_t> bank;
    // Four blocks hold 112 samples, far more than the 20 frames each check renders at pitch
    // 0x1000, so the voice does not run off the end of the bank.
    for (int i = 0; i < 4; ++i) {
        auto blk = block(0x00, 0x02, std::vector<uint8_t>(28, 5));
        bank.insert(bank.end(), blk.begin(), blk.end());
    }
    ASSERT_EQ(1, spu_register_sample_bank(2, bank.data(), uint32_t(bank.size())));
    w(kSpucnt, 0x8000);
    w(kMainVolL, 0x3FFF);
    setup_voice(0, 0x0, 0x1000);
    // Keys voice 0 on afresh and reports whether any sample of the next 20 frames is nonzero. A
    // new key-on is needed each time because that is when a changed binding takes effect.
    auto loud = [&]() {
        key_on(0);
        advance(20);
        bool any = false;
        for (int16_t s : pop_all()) any |= s != 0;
        return any;
    };
    ASSERT_EQ(1, spu_bind_next_voice_bank(0, 2));
    EXPECT_TRUE(loud());
    EXPECT_TRUE(loud());  // the binding stays for later key-ons
    ASSERT_EQ(1, spu_bind_next_voice_bank(0, 0));
    EXPECT_FALSE(loud());
}

}  // namespace
