// A drive register access made while no device event is due brings the drive
// alone up to now. Each scene runs twice from power-on through the bus, once
// as it comes and once with every access made to take the catch-up of every
// device first: the answers, the drive after each access, and the cycle each
// interrupt shows at are the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/power_on.h"

namespace {

using Seen = std::tuple<uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,
                        int32_t, int32_t, int64_t, int32_t, int32_t, int32_t, uint32_t>;

struct Pass {
    bool synced = false;      // every access takes the full catch-up
    std::vector<Seen> seen;   // after each access, and whenever I_STAT changes
    uint32_t drive_alone = 0; // writes that brought the drive alone up to now
};

Pass* g_run = nullptr;

void note(uint32_t answer) {
    CdromDebugSnapshot s{};
    cdrom_debug_snapshot(&s);
    // The sector countdown as a catch-up to now would leave it: a read that
    // needs no catch-up leaves the drive where it was.
    const uint64_t now = psx_get_cycle_count();
    const int32_t read_delay =
        s.reading ? s.read_delay - int32_t(now - psx_devices_advanced_to(PSX_LEAD_CDROM)) : s.read_delay;
    g_run->seen.emplace_back(now, answer, s.index_reg, s.stat_reg, s.request_reg, s.irq_enable, s.irq_flag,
                             s.param_count, s.response_read, s.response_count, s.reading, s.cycles_to_pending,
                             s.pending_active, read_delay, s.fifo_position, i_stat);
}

void before_access() {
    if (g_run->synced) g_psx_devices_deadline_stale = 1;
}

void wr(uint32_t port, uint8_t v) {
    before_access();
    mmio_write8(0x1F801800u + port, v);
    if (!g_psx_devices_deadline_stale) ++g_run->drive_alone;  // the full path leaves it to be measured again
    note(v);
}

uint8_t rd(uint32_t port) {
    before_access();
    const uint8_t v = uint8_t(mmio_read8(0x1F801800u + port));
    note(v);
    return v;
}

// Guest time in charges of `step` cycles, I_STAT read between them as a
// handler's wait would; each change of I_STAT is noted with its cycle.
void run_for(uint32_t cycles, uint32_t step = 11) {
    for (uint32_t t = 0; t < cycles; t += step) {
        const uint32_t before = i_stat;
        psx_cyc_charge(step);
        before_access();
        (void)mmio_read32(0x1F801070u);
        if (i_stat != before) note(i_stat);
    }
}

void command(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
    wr(0, 0);
    for (uint8_t p : params) wr(2, p);
    wr(1, cmd);
}

// Polls the flag register until a flag shows, reads the response and
// acknowledges, as a driver does.
void take_response(bool acknowledge = true) {
    wr(0, 1);
    for (int i = 0; i < 100000 && (rd(3) & 7) == 0; ++i) run_for(7, 7);
    wr(0, 0);
    while (rd(0) & 0x20) (void)rd(1);
    if (!acknowledge) return;
    wr(0, 1);
    wr(3, 0x1F);
    wr(0, 0);
}

void enable_all() {
    wr(0, 1);
    wr(2, 0x1F);
    wr(0, 0);
}

struct Scene {
    const char* name;
    void (*play)();
    // Some write finds nothing due. (A presented flag left unacknowledged
    // keeps the drive's distance at 0: every access then takes the full path.)
    bool some_alone;
};

const Scene k_scenes[] = {
    {"GetstatPolledAndAcknowledged",
     [] {
         enable_all();
         for (int i = 0; i < 20; ++i) {
             command(0x01);
             take_response();
             run_for(50, 5);
         }
     },
     true},
    {"GetstatLeftToRaiseItsInterrupt",
     [] {
         enable_all();
         command(0x01);
         run_for(7000, 13);
         take_response();
     },
     false},
    {"EnableWrittenOverAnOldFlag",
     [] {
         wr(0, 1);
         wr(2, 0);
         command(0x01);
         run_for(6000, 17);
         enable_all();
         run_for(200, 3);
         take_response();
     },
     true},
    {"GetIdSecondResponse",
     [] {
         enable_all();
         command(0x1A);
         take_response();
         take_response();
     },
     true},
    {"SetlocReadAndPause",
     [] {
         enable_all();
         command(0x02, {0x00, 0x02, 0x16});
         take_response();
         command(0x06);
         take_response();
         take_response(false);  // the sector's INT1
         wr(0, 0);
         wr(3, 0x80);  // want data
         for (int i = 0; i < 12; ++i) (void)rd(2);
         wr(0, 1);
         wr(3, 0x1F);
         wr(0, 0);
         command(0x09);
         take_response();
         take_response();
     },
     true},
};

std::string show(const Seen& s) {
    std::string out;
    std::apply([&](auto... v) { ((out += std::to_string(v) + " "), ...); }, s);
    return out;
}

class CdromQuietAccess : public ::testing::TestWithParam<Scene> {
protected:
    static void SetUpTestSuite() {
        s_disc = kelvane_test::test_out_dir() + "/quiet_access.bin";
        ASSERT_TRUE(kelvane_test::write_raw_image(
            s_disc, kelvane_test::build_iso_sectors(kelvane_test::sample_iso_files(), "QUIET", 40)));
    }
    void TearDown() override { cdrom_init(nullptr); }
    Pass play(bool synced) {
        Pass r;
        r.synced = synced;
        g_run = &r;
        kelvane_test::power_on_all();
        cdrom_init(s_disc.c_str());
        GetParam().play();
        g_run = nullptr;
        return r;
    }
    static std::string s_disc;
};
std::string CdromQuietAccess::s_disc;

TEST_P(CdromQuietAccess, AnswersAndLeavesTheDriveAsTheFullySyncedAccess) {
    const Pass quiet = play(false);
    const Pass synced = play(true);
    if (GetParam().some_alone) {
        EXPECT_GT(quiet.drive_alone, 0u) << "no write took the drive alone";
    }
    EXPECT_EQ(0u, synced.drive_alone);
    ASSERT_EQ(synced.seen.size(), quiet.seen.size());
    for (size_t i = 0; i < synced.seen.size(); ++i)
        ASSERT_TRUE(synced.seen[i] == quiet.seen[i]) << "step " << i << ": " << show(synced.seen[i]) << " / "
                                                     << show(quiet.seen[i]);
}

INSTANTIATE_TEST_SUITE_P(Scenes, CdromQuietAccess, ::testing::ValuesIn(k_scenes),
                         [](const ::testing::TestParamInfo<Scene>& i) { return std::string(i.param.name); });

}  // namespace
