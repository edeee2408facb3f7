#include <gtest/gtest.h>

#include "tests/runtime/devices/sio/sio_test_support.h"

using namespace siotest;

class SioPort : public ::testing::Test {
protected:
    // power_on() leaves both card slots empty, so only the pad on slot 0 can answer. i_stat is a
    // global outside the port and has to be cleared separately.
    void SetUp() override {
        power_on();
        sio_set_pad_connected(0, 1);
        i_stat = 0;
    }
};

TEST_F(SioPort, PadByteTimelineWithAndWithoutAckInterrupt) {
    struct Case {
        uint16_t ctrl;
        // Control bit 12 (0x1000) enables the acknowledge interrupt. Without it the status still
        // shows the acknowledge, but no interrupt is raised.
        bool irq;
    } cases[] = {{0x1003, true}, {0x0003, false}};
    for (const auto& c : cases) {
        sio_init();
        sio_set_pad_connected(0, 1);
        i_stat = 0;
        ctrl(c.ctrl);
        sio_write(kData, 0x01);
        EXPECT_EQ(0u, sio_peek_stat() & 0x05);
        // Stops one cycle short of 1088, where the byte has not arrived yet; the 169 and 1 below
        // frame the acknowledge at 1258 in the same way.
        sio_advance(1087);
        EXPECT_EQ(0xFFu, sio_peek_rx_data());
        EXPECT_FALSE(sio_peek_stat() & 0x02);
        sio_advance(1);
        EXPECT_TRUE(sio_peek_stat() & 0x02);
        EXPECT_FALSE(sio_peek_stat() & 0x80);
        sio_advance(169);
        EXPECT_FALSE(sio_peek_stat() & 0x80);
        sio_advance(1);
        EXPECT_TRUE(sio_peek_stat() & 0x80);
        EXPECT_EQ(c.irq, bool(sio_peek_stat() & 0x200));
        EXPECT_EQ(c.irq, bool(i_stat & 0x80));
    }
}

TEST_F(SioPort, BufferedSecondWriteAndDroppedThird) {
    ctrl(0x1003);
    sio_write(kData, 0x01);
    sio_write(kData, 0x42);
    sio_write(kData, 0x00);
    SioPaceState p;
    sio_get_pace_state(&p);
    EXPECT_EQ(1u, p.buffered);
    EXPECT_EQ(1u, p.writes_dropped);
    sio_advance(1088);
    sio_get_pace_state(&p);
    EXPECT_EQ(0u, p.buffered);
    EXPECT_EQ(1u, p.shift_active);
    // The buffered byte starts its full 1088 cycles at the moment the first one ends, without
    // waiting for the acknowledge.
    EXPECT_EQ(1088u, p.shift_remaining);
    sio_advance(1088);
    EXPECT_EQ(0x41u, sio_peek_rx_data());  // the buffered 0x42 reached the pad
}

TEST_F(SioPort, AckVisibleForTwoStatReadsAndClearedByAcknowledge) {
    ctrl(0x0003);
    sio_write(kData, 0x01);
    sio_advance(1258);
    EXPECT_TRUE(sio_read(kStat) & 0x80);
    EXPECT_TRUE(sio_read(kStat) & 0x80);
    EXPECT_FALSE(sio_read(kStat) & 0x80);

    ctrl(0x1003);
    sio_write(kData, 0x42);
    sio_advance(1258);
    // 0x280 combines the interrupt flag 0x200 with the acknowledge level 0x80. Writing control bit
    // 0x10 clears both.
    EXPECT_EQ(0x280u, sio_peek_stat() & 0x280);
    ctrl(0x1013);
    EXPECT_EQ(0u, sio_peek_stat() & 0x280);
}

TEST_F(SioPort, NoCardAnswersFFWithoutAck) {
    const auto r = exchange({0x81, 0x52});
    EXPECT_EQ(0xFF, r[0].rx);
    EXPECT_FALSE(r[0].ack);
}

TEST_F(SioPort, DistanceRespectsMaskAndPacing) {
    ctrl(0x1003);
    sio_write(kData, 0x01);
    // The port's interrupt is bit 7, which 0x7F leaves out, so the answer is the "no interrupt"
    // value.
    EXPECT_EQ(0xFFFFFFFFu, sio_cycles_to_irq(0x7F));
    EXPECT_EQ(1088u, sio_cycles_to_irq(0x80));
    sio_advance(1088);
    // The distance is given in stages: 1088 to the end of the shift, then 170 to the acknowledge.
    EXPECT_EQ(170u, sio_cycles_to_irq(0xFFFFFFFF));
    sio_advance(170);
    EXPECT_EQ(0xFFFFFFFFu, sio_cycles_to_irq(0xFFFFFFFF));
}

TEST_F(SioPort, GatedWriteAndSecondPortWindow) {
    ctrl(0x0002);  // TX disabled
    sio_write(kData, 0x01);
    EXPECT_EQ(1u, sio_get_tx_gated());
    EXPECT_EQ(0u, sio_read(0x1F801050));
    sio_write(0x1F80105A, 0xFFFF);  // second port ignores writes
    EXPECT_EQ(0x0002u, sio_peek_ctrl());
}

TEST_F(SioPort, ResetRestoresRegisters) {
    ctrl(0x1003);
    sio_write(0x1F801048, 0x000D);
    ctrl(0x0040);
    // The reset bit 0x40 is not kept in the control register, and the status returns to
    // transmitter ready and empty, 0x01 | 0x04.
    EXPECT_EQ(0x0005u, sio_peek_stat());
    EXPECT_EQ(0u, sio_read(0x1F801048));
    EXPECT_EQ(0u, sio_peek_ctrl());
}

// A quiet read of any port register, at every width, answers and leaves the
// port as the bus's read of it does: settled, with the acknowledge bit
// visible for two more status reads, and with a byte waiting.
TEST_F(SioPort, QuietReadAnswersAsTheBusRead) {
    struct Scene {
        const char* name;
        void (*make)();
    } scenes[] = {
        {"settled", [] {}},
        {"ack visible", [] {
             sio_write(kData, 0x01);
             sio_advance(1258);
         }},
        {"byte waiting", [] {
             sio_write(kData, 0x01);
             sio_advance(1088);
         }},
    };
    struct Seen {
        uint32_t v, stat, ack_reads, room, rx;
        bool operator==(const Seen&) const = default;
    };
    const auto seen = [](uint32_t v) {
        return Seen{v, sio_peek_stat(), sio_peek_ack_visible_reads(), sio_reads_room(), sio_peek_rx_data()};
    };
    for (const auto& s : scenes) {
        for (uint32_t size : {1u, 2u, 4u}) {
            for (uint32_t a = kData; a < kData + 0x10; a += size) {
                Seen bus{}, quiet{};
                for (int quietly = 0; quietly < 2; ++quietly) {
                    power_on();
                    sio_set_pad_connected(0, 1);
                    ctrl(0x1003);
                    sio_write(0x1F801048, 0x0D);
                    sio_write(0x1F80104E, 0x88);
                    s.make();
                    const uint32_t v = quietly ? mmio_read_quiet(a, size)
                                       : size == 4 ? mmio_read32(a)
                                       : size == 2 ? mmio_read16(a)
                                                   : mmio_read8(a);
                    (quietly ? quiet : bus) = seen(v);
                }
                EXPECT_TRUE(bus == quiet) << s.name << " at " << std::hex << a << " size " << size << ": " << bus.v << " / "
                                          << quiet.v;
            }
        }
    }
}
