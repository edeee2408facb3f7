// Machine-state digests: stable without emulation, sensitive to the part they
// cover and to nothing else, and harmless to the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mods/netplay/mod_netplay.h"
#include "runtime/cdrom/hash.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/host/env.h"
#include "tests/runtime/state/state_machine_support.h"
#include "tests/support/power_on.h"

namespace {

using namespace state_test;

// Boots a guest program and runs three frames so that the digests cover a machine in use, then
// takes digests, changes a known bit and takes them again. digest_diff names the parts that
// differ, which ties each change to its part. The core digest is a CRC over other parts, so a
// change in cpu or ram shows up there too. Machine memory is global while the CPU record is a
// plain struct, so CPU tests work on copies and memory tests flip the bit back. Variables set by a
// test are removed and the environment reset afterwards.
class Digests : public ::testing::Test {
protected:
    void SetUp() override {
        entry_ = boot_guest(&cpu_, "gpu_demo");
        ASSERT_NE(0u, entry_);
        ASSERT_EQ(3u, run_frames(&cpu_, 3));
    }
    void TearDown() override {
        unsetenv("PSX_RB_SPU_DIG_REGS_ONLY");
        env_reset_for_test();
    }
    CPUState cpu_{};
    uint32_t entry_ = 0;
};

TEST_F(Digests, RepeatedCallsAgreeAndChangeNothing) {
    StateDigestSet a{}, b{};
    // Taken before the first digest, so that a digest which wrote to RAM would be noticed.
    const uint32_t ram_before = crc32_compute(memory_get_ram_ptr(), memory_get_ram_bytes());
    state_digest_set(&cpu_, &a);
    state_digest_set(&cpu_, &b);
    EXPECT_EQ("", digest_diff(a, b));
    EXPECT_EQ(ram_before, crc32_compute(memory_get_ram_ptr(), memory_get_ram_bytes()));
    EXPECT_EQ(netplay_master_digest(&cpu_), netplay_master_digest(&cpu_));
    EXPECT_EQ(netplay_baseline_ext_digest(), netplay_baseline_ext_digest());
    EXPECT_EQ(0u, netplay_master_digest(nullptr));
    EXPECT_EQ(0u, a.mod);
    // No mod digest: core is the CRC over exactly five words.
    const uint32_t words[5] = {a.cpu, a.clk, a.tim, a.ram, a.dirty};
    EXPECT_EQ(crc32_compute(words, sizeof words), a.core);
    // Preset to ones, so the zeros below prove that a null CPU clears the output instead of
    // leaving it as it was.
    CoreDigestParts none{1, 1, 1, 1, 1, 1, 1};
    netplay_core_digest_parts(nullptr, &none);
    EXPECT_EQ(0u, none.core);
    EXPECT_EQ(0u, none.cpu);
}

// Digests between frames leave the rest of the run as it would have been.
TEST_F(Digests, DigestsBetweenFramesDoNotDisturbTheRun) {
    // It captures nothing, so it converts to the plain function pointer run_frames takes; the CPU
    // arrives through the user argument.
    auto digest_each_frame = [](uint64_t, void* user) {
        StateDigestSet s{};
        state_digest_set(static_cast<CPUState*>(user), &s);
    };
    ASSERT_EQ(5u, run_frames(&cpu_, 5, digest_each_frame, &cpu_));
    // Must be recorded before power_on_all, which resets the machine state it reads.
    const Outcome with = outcome(cpu_);
    kelvane_test::power_on_all();
    CPUState plain{};
    ASSERT_EQ(entry_, boot_guest(&plain, "gpu_demo"));
    // Frames are split 3 + 5 as in the first run, so the digests between frames are the only
    // difference.
    ASSERT_EQ(3u, run_frames(&plain, 3));
    ASSERT_EQ(5u, run_frames(&plain, 5));
    const Outcome without = outcome(plain);
    EXPECT_EQ("", digest_diff(with.digests, without.digests));
    EXPECT_EQ(with.cycles, without.cycles);
}

TEST_F(Digests, CpuDigestCoversTheRecordAndPcZeroCopies) {
    CoreDigestParts a{}, b{};
    netplay_core_digest_parts(&cpu_, &a);
    CPUState moved = cpu_;
    // Moving only the pc must change cpu and, through it, core, while clk and ram stay equal.
    moved.pc += 4;
    netplay_core_digest_parts(&moved, &b);
    EXPECT_NE(a.cpu, b.cpu);
    EXPECT_NE(a.core, b.core);
    EXPECT_EQ(a.clk, b.clk);
    EXPECT_EQ(a.ram, b.ram);
    CPUState z1 = cpu_, z2 = moved;
    // The two copies differ in nothing but pc, so with it cleared their core digests must agree.
    z1.pc = z2.pc = 0;
    EXPECT_EQ(netplay_core_digest(&z1), netplay_core_digest(&z2));
    // Fields outside the digest's list do not count.
    CPUState other = cpu_;
    other.cop0[PSX_COP0_BADVADDR] ^= 1;
    other.delay_credit ^= 7;
    EXPECT_EQ(a.cpu, [&] {
        CoreDigestParts c{};
        netplay_core_digest_parts(&other, &c);
        return c.cpu;
    }());
    struct Case {
        const char* what;
        void (*touch)(CPUState&);
    } cases[] = {{"gpr", [](CPUState& c) { c.gpr[7] ^= 1; }},      {"hi", [](CPUState& c) { c.hi ^= 1; }},
                 {"SR", [](CPUState& c) { c.cop0[12] ^= 1; }},     {"Cause", [](CPUState& c) { c.cop0[13] ^= 4; }},
                 {"EPC", [](CPUState& c) { c.cop0[14] ^= 4; }},    {"gte data", [](CPUState& c) { c.gte[3] ^= 1; }},
                 {"gte ctrl", [](CPUState& c) { c.gte[40] ^= 1; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so a changed digest can come only from the one bit
        // flipped here.
        CPUState t = cpu_;
        c.touch(t);
        CoreDigestParts d{};
        netplay_core_digest_parts(&t, &d);
        EXPECT_NE(a.cpu, d.cpu);
    }
}

TEST_F(Digests, RamScratchpadAndSpuRamReachTheirParts) {
    StateDigestSet a{};
    state_digest_set(&cpu_, &a);
    memory_get_ram_ptr()[0x1F0000] ^= 0x40;
    memory_get_scratchpad_ptr()[17] ^= 0x40;
    StateDigestSet b{};
    state_digest_set(&cpu_, &b);
    // One RAM bit changes both ram and core, but the scratchpad bit appears as spad alone. The
    // names come in set order, each followed by a space.
    EXPECT_EQ("ram core spad ", digest_diff(a, b));
    // A second XOR with the same mask restores the byte.
    memory_get_ram_ptr()[0x1F0000] ^= 0x40;
    memory_get_scratchpad_ptr()[17] ^= 0x40;
}

TEST_F(Digests, SpuRamLeftOutOnlyForExactlyOne) {
    const struct {
        const char* value;
        // The value must be exactly the string 1; a longer number or a leading space leaves SPU
        // RAM in the digest.
        bool regs_only;
    } cases[] = {{"1", true}, {"10", false}, {"0", false}, {" 1", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) setenv("PSX_RB_SPU_DIG_REGS_ONLY", c.value, 1);
        else unsetenv("PSX_RB_SPU_DIG_REGS_ONLY");
        env_reset_for_test();
        // Capture has to start before the first digest after the reset, since that call may print
        // the notice.
        testing::internal::CaptureStderr();
        const uint32_t spu = netplay_spu_digest();
        const uint32_t aux = netplay_aux_digest();
        // Flips bits in SPU RAM only. The aux digest takes in the SPU as well, so it has to react
        // or stay equal together with the spu digest.
        spu_get_ram_ptr()[0x7000] ^= 0x11;
        EXPECT_EQ(c.regs_only, spu == netplay_spu_digest());
        EXPECT_EQ(c.regs_only, aux == netplay_aux_digest());
        spu_get_ram_ptr()[0x7000] ^= 0x11;
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string notice = "kelvane: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 — skip SPU RAM in spu/aux)";
        EXPECT_EQ(c.regs_only ? 1u : 0u, err.find(notice) != std::string::npos ? 1u : 0u);
        // The first and last match coincide when the notice appears once; when it is absent both
        // searches return npos and the check still holds.
        EXPECT_EQ(err.find(notice), err.rfind(notice)) << "logged once";
    }
}

TEST_F(Digests, SioPartsSplitAtTheBlockEnds) {
    SioDigestParts p{};
    netplay_sio_digest_parts(&p);
    // Each entry is the offset just past a block, counted from the start of the payload, so sioP
    // covers the bytes from ends[0] up to but not including ends[1].
    uint32_t ends[5] = {};
    ASSERT_EQ(5, sio_snapshot_section_ends(ends, 5));
    std::vector<uint8_t> payload(sio_snapshot_bytes());
    ASSERT_EQ(1, sio_snapshot_write(payload.data(), uint32_t(payload.size())));
    // The last block must end with the payload, or some bytes would belong to no part.
    ASSERT_EQ(ends[4], payload.size());
    EXPECT_EQ(crc32_compute(payload.data(), ends[0]), p.sioR);
    EXPECT_EQ(crc32_compute(payload.data() + ends[0], ends[1] - ends[0]), p.sioP);
    EXPECT_EQ(crc32_compute(payload.data() + ends[1], ends[2] - ends[1]), p.sioM);
    EXPECT_EQ(crc32_compute(payload.data() + ends[2], ends[3] - ends[2]), p.sioT);
    EXPECT_EQ(crc32_compute(payload.data() + ends[3], payload.size() - ends[3]), p.sioX);
    // The combined SIO digest stops at ends[3], so the sioX block is not in it.
    EXPECT_EQ(crc32_compute(payload.data(), ends[3]), netplay_sio_digest());
    netplay_sio_digest_parts(nullptr);
}

TEST_F(Digests, PartNamesInSetOrder) {
    const char* want[] = {"cpu", "clk", "tim",  "ram",  "dirty", "mod",  "core", "av",  "aux",
                          "cd",  "spad", "dma", "sioR", "sioP", "sioM", "sioT", "sioX"};
    for (int i = 0; i < STATE_DIGEST_PARTS; ++i) {
        EXPECT_STREQ(want[i], state_digest_part_name(i));
        uint32_t words[STATE_DIGEST_PARTS] = {};
        // A distinct nonzero word for each index makes a lookup that returns the wrong part fail.
        words[i] = 0x100u + uint32_t(i);
        StateDigestSet s{};
        // Relies on the set being plain 32-bit words in the order of the names; reordering its
        // members breaks this test.
        std::memcpy(&s, words, sizeof s);
        EXPECT_EQ(0x100u + uint32_t(i), state_digest_part(&s, i));
    }
    // Index 16 is the last part, so 17 is the first one out of range and gives an empty name.
    EXPECT_STREQ("", state_digest_part_name(17));
}

// A fixed value that can be recognised when it turns up as the mod part.
uint32_t title_digest() { return 0xC0FFEE11u; }

// A title profile's digest joins the core only during its session.
TEST_F(Digests, ATitleSessionMixesItsDigestIntoTheCore) {
    PSXModNetplayProfile profile{};
    profile.plugin_id = "test.sim";
    profile.version = "1";
    profile.state_digest = title_digest;
    ASSERT_EQ(1, psx_mod_register_netplay_profile(&profile));
    StateDigestSet before{}, during{};
    state_digest_set(&cpu_, &before);
    // Registering the profile is not enough: mod stays 0 until the session is made active.
    EXPECT_EQ(0u, before.mod);
    ASSERT_EQ(1, psx_mod_netplay_set_active(1));
    state_digest_set(&cpu_, &during);
    // The session can end here because the digests to compare are already held in the two sets.
    Kelvane::mod_netplay_reset_for_test();
    EXPECT_EQ(0xC0FFEE11u, during.mod);
    // With a mod digest the core covers six words, mod following dirty, instead of the five used
    // without a session.
    const uint32_t words[6] = {during.cpu, during.clk, during.tim, during.ram, during.dirty, during.mod};
    EXPECT_EQ(crc32_compute(words, sizeof words), during.core);
    EXPECT_NE(before.core, during.core);
}

}  // namespace
