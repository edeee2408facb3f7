// A register write (or a change made outside the bus: the video standard, the
// host opening the drive's shell) that brings a device event nearer than the
// deadline in force: with the real devices, the interrupt shows at the same
// cycle whether the guest then polls nothing, polls I_STAT (whose reads skip
// the catch-up while nothing is due) or reads a root counter every cycle (a
// full catch-up each time).
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/video_timing.h"
#include "tests/support/power_on.h"

namespace {

enum class Poll { Nothing, IStat, Counter };

struct Scenario {
    const char* name;
    void (*arm)();         // writes made before the run, from power-on
    uint32_t lead;         // cycles run (with the poll) before the rescheduling write
    void (*reschedule)();  // the write that brings the event nearer
    uint32_t irq_bit;
    uint32_t at_most;  // cycles after the write within which the interrupt must show
};

void poll(Poll p) {
    if (p == Poll::IStat) (void)mmio_read32(0x1F801070u);
    if (p == Poll::Counter) (void)mmio_read16(0x1F801120u);
}

// Runs the scenario one cycle at a time; returns the count at which the
// interrupt bit first shows in I_STAT, or 0 when it never does.
uint64_t seen_at(const Scenario& s, Poll p, uint32_t poll_every) {
    s.arm();
    for (uint32_t i = 0; i < s.lead; ++i) {
        psx_cyc_charge(1);
        if (i % poll_every == 0) poll(p);
    }
    EXPECT_EQ(0u, i_stat & (1u << s.irq_bit)) << "raised before the write";
    s.reschedule();
    const uint64_t start = psx_get_cycle_count();
    for (uint32_t i = 0; i <= s.at_most; ++i) {
        if (i_stat & (1u << s.irq_bit)) return psx_get_cycle_count();
        psx_cyc_charge(1);
        if (i % poll_every == 0) poll(p);
    }
    ADD_FAILURE() << "no interrupt within " << s.at_most << " cycles of the write at " << start;
    return 0;
}

// Root counter 0 counts the system clock from its mode write; a target of 0
// lies a whole wrap away until the new target is written.
void timer_arm() { mmio_write16(0x1F801104u, 0x0010u); }
void timer_target() { mmio_write16(0x1F801108u, 9000u); }

// In PAL the frame is 677,376 cycles; switching back to NTSC past 564,480
// cycles into the frame makes the VBlank due at once.
void video_pal() { mmio_write32(0x1F801814u, 0x08000008u); }
void video_ntsc() { mmio_write32(0x1F801814u, 0x08000000u); }
// The same change made outside the bus (as a state load or the front end does).
void standard_pal() { psx_video_timing_set_pal(1); }
void standard_ntsc() { psx_video_timing_set_pal(0); }

// The host opening the drive's shell (a disc swap, or the debug reinsert)
// queues INT5 5,000 cycles on, with every CD-ROM interrupt enabled.
void cd_irqs_on() {
    mmio_write32(0x1F801800u, 1u);
    mmio_write32(0x1F801802u, 0x1Fu);
    mmio_write32(0x1F801800u, 0u);
}
void cd_host_reinsert() { debug_force_cd_reinsert(); }

const Scenario k_scenarios[] = {
    {"RootCounterTarget", timer_arm, 8000, timer_target, 4, 1100},
    {"VideoStandard", video_pal, 600000, video_ntsc, 0, 2},
    {"VideoStandardOutsideTheBus", standard_pal, 600000, standard_ntsc, 0, 2},
    {"HostOpensTheDriveShell", cd_irqs_on, 1000, cd_host_reinsert, 2, 5100},
};

class Reschedule : public ::testing::TestWithParam<Scenario> {};

TEST_P(Reschedule, TheInterruptShowsAtTheSameCycleHoweverTheGuestPolls) {
    const Scenario& s = GetParam();
    // Each run starts from power-on; the exact catch-up of every cycle is the reference.
    struct Run {
        Poll poll;
        uint32_t every;
    };
    const Run runs[] = {{Poll::Counter, 1}, {Poll::Nothing, 1}, {Poll::IStat, 1}, {Poll::IStat, 7}};
    uint64_t reference = 0;
    for (const Run& r : runs) {
        SCOPED_TRACE(int(r.poll) * 100 + int(r.every));
        kelvane_test::power_on_all();
        const uint64_t at = seen_at(s, r.poll, r.every);
        if (r.poll == Poll::Counter) reference = at;
        EXPECT_NE(0u, at);
        EXPECT_EQ(reference, at);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, Reschedule, ::testing::ValuesIn(k_scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

}  // namespace
