// A guest program run by the interpreter uploads a sample through DMA channel 4
// and keys a voice on; the mixed frames reach the output ring.
#include "tests/runtime/core/cpu/interp_harness.h"

#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/spu/spu.h"

namespace {

// Adds a clean DMA controller, audio trace and SPU to the interpreter set-up. The base SetUp runs
// first, and the SPU is reset again afterwards so that no keyed voice outlives the test.
class SpuGuestProgram : public interp_test::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        psx_cycles_reset_for_boot();
        dma_set_device_ops(nullptr);
        dma_init();
        audio_trace_power_on_reset();
        spu_power_on_reset();
    }
    void TearDown() override { spu_power_on_reset(); }
};

TEST_F(SpuGuestProgram, DmaUploadAndKeyOnReachTheOutputRing) {
    const uint32_t entry = load_guest("spu_dma_voice");
    ASSERT_TRUE(run(entry)) << std::hex << cpu.pc;

    // Two ADPCM blocks of 16 bytes. The second byte of each holds its flags: 0x04 marks the loop
    // start, and 0x03 ends the sample and jumps back there.
    const uint8_t expected[32] = {
        0x04, 0x04, 0x17, 0x35, 0x53, 0x71, 0x9F, 0xBD, 0xDB, 0xF9, 0x17, 0x35, 0x53, 0x71, 0x9F, 0xBD,
        0x04, 0x03, 0xDB, 0xF9, 0x17, 0x35, 0x53, 0x71, 0x9F, 0xBD, 0xDB, 0xF9, 0x17, 0x35, 0x53, 0x71,
    };
    uint8_t got[32] = {};
    ASSERT_EQ(32u, spu_ram_peek(0x1000, got, 32));
    EXPECT_EQ(0, std::memcmp(expected, got, 32));
    AudioTraceEvent ev[64];
    const uint32_t n = audio_trace_events_get(ev, 64);
    bool dma_event = false;
    for (uint32_t i = 0; i < n; ++i) dma_event |= ev[i].kind == 8 && ev[i].value == 8;
    EXPECT_TRUE(dma_event);
    SpuVoiceState st;
    spu_get_voice_state(0, &st);
    EXPECT_EQ(1u, st.state);

    // Drops the frames mixed while the guest ran, so that exactly the 200 rendered next are
    // counted.
    spu_output_flush();
    psx_cycle_count += 200 * 768;
    spu_catch_up();
    ASSERT_EQ(200, spu_output_available());
    int16_t out[400];
    ASSERT_EQ(200, spu_output_pop(out, 200));
    int nonzero = 0;
    // Counts single samples, not frames: 200 stereo frames hold 400, and more than 300 must be
    // nonzero.
    for (int16_t s : out) nonzero += s != 0;
    EXPECT_GT(nonzero, 300);  // the sample loops: sound goes on past its end block
    spu_get_voice_state(0, &st);
    EXPECT_EQ(1u, st.state);
    // The loop address is the first block's, taken from its loop start flag.
    EXPECT_EQ(0x1000u, st.repeat_addr);
    // Bit 0 belongs to voice 0 and shows that it has reached its end block.
    EXPECT_EQ(1u, spu_read(0x1F801D9Cu) & 1);
}

}  // namespace
