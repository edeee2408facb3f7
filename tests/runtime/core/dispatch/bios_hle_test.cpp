// Kernel event calls answered natively on the table in guest RAM, the shell
// skip at boot, the call ring, and a guest program calling through 0xB0 on a
// backend that runs guest code in the bus interpreter.
#include "runtime/core/dispatch/bios_hle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/irq.h"
#include "runtime/host/env.h"
#include "runtime/machine/power_on.h"

namespace {

// Guest addresses laid out by hand. Four 28-byte blocks take 0x70 bytes from k_table, so the
// results at 0x80100100 and the handler's counter at 0x80100200 lie clear of them.
constexpr uint32_t k_table = 0x80100000;
constexpr uint32_t k_shell = 0x30000;
constexpr uint32_t k_anchor = 0x80004000;
constexpr uint32_t k_handler = 0x80020000;
constexpr uint32_t k_stop = 0x80010F00;

// Runs every address in the bus interpreter: the kernel vectors, the guest
// program and the event handler alike.
const PsxBiosDispatchTable k_interp_table = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, interp_exec_bus};
// The two entry points of the test backends. Both drive the loop with the same table; the second
// also passes on a stop address.
void test_dispatch(CPUState* cpu, uint32_t pc) { psx_dispatch_loop(&k_interp_table, cpu, pc, 0); }
void test_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop) { psx_dispatch_loop(&k_interp_table, cpu, pc, stop); }

// k_shell and k_anchor are the anchors BIOS HLE needs: the shell's entry and DeliverEvent. k_bare
// has zero in both places, which counts as having neither.
const PsxBiosImage k_anchored = {0, 0, 0, k_shell, k_anchor, 0x80000, 0, 0, "", "ANCHORED", 1};
const PsxBiosBackend k_anchored_backend = {&k_anchored, test_dispatch, test_dispatch_call, nullptr, 0, nullptr, 0};
const PsxBiosImage k_bare = {0, 0, 0, 0, 0, 0x80000, 0, 0, "", "BARE", 1};
const PsxBiosBackend k_bare_backend = {&k_bare, test_dispatch, test_dispatch_call, nullptr, 0, nullptr, 0};

uint32_t rd(uint32_t a) { return psx_read_word(a); }
void wr(uint32_t a, uint32_t v) { psx_write_word(a, v); }
// Blocks are 28 bytes with the status at offset 4, so index 2 reads 0x8010003C.
uint32_t status_of(uint32_t index) { return rd(k_table + 28 * index + 4); }
// Writes the first five words: class, status, spec, mode and handler. The last two words of the
// block keep what they held.
void set_block(uint32_t index, uint32_t cls, uint32_t status, uint32_t spec, uint32_t mode, uint32_t handler) {
    const uint32_t b = k_table + 28 * index;
    wr(b, cls);
    wr(b + 4, status);
    wr(b + 8, spec);
    wr(b + 12, mode);
    wr(b + 16, handler);
}

// Tests start from reset services, cleared RAM and an anchored image, with both HLE services on
// and a table of four free event blocks.
class BiosHle : public ::testing::Test {
protected:
    CPUState cpu{};
    void SetUp() override {
        psx_dispatch_reset_for_test();
        psx_cycles_power_on_reset();
        interrupts_power_on_reset();
        interp_power_on_reset();
        traps_power_on_reset();
        fntrace_reset_for_test();
        psx_bios_hle_power_on_reset();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        dirty_ram_boot_clear();
        psx_cpu_state_construct(&cpu);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        cpu.gpr[29] = 0x801FFF00;
        // The image is activated before the services are configured, because configure turns on
        // only what the active image has anchors for.
        ASSERT_TRUE(psx_bios_activate(&k_anchored_backend));
        psx_bios_hle_configure(1, 1);
        // The table's address is kept at 0x120 and its size in bytes, here 112, at 0x124. Both are
        // written after the RAM is cleared, or they would be lost.
        wr(0xA0000120, k_table);
        wr(0xA0000124, 4 * 28);
    }
    void TearDown() override {
        // The interrupt code was given a pointer into cpu, which ends with the fixture, so the
        // pointer is withdrawn first.
        psx_irq_set_cause_ptr(nullptr);
        psx_bios_hle_power_on_reset();
        psx_dispatch_reset_for_test();
        psx_cycles_power_on_reset();
    }
    // One B0 call through the hook: returns whether it was handled, and the
    // result and the cycles charged.
    int call(uint32_t f, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0, uint32_t* v0 = nullptr,
             uint64_t* cost = nullptr) {
        // The BIOS calling convention: function number in t1, arguments in a0 to a3, result in v0.
        cpu.gpr[9] = f;
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[6] = a2;
        cpu.gpr[7] = a3;
        cpu.gpr[2] = 0xDEADBEEF;
        // Cycles gather in a batch before they reach the counter. Flushing ahead of the first
        // reading keeps earlier work out of the cost, and flushing after the call brings the
        // call's own charge in.
        psx_cyc_batch_flush();
        const uint64_t before = psx_get_cycle_count();
        const int r = bios_hle_dispatch(&cpu, 0xB0);
        psx_cyc_batch_flush();
        if (v0) *v0 = cpu.gpr[2];
        if (cost) *cost = psx_get_cycle_count() - before;
        return r;
    }
    std::vector<uint8_t> ram_copy() const {
        return std::vector<uint8_t>(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
    }
};

// One row: the cycle scale, the block statuses, the call and what it must give. cost is what
// remains after scaling, so the same OpenEvent costs 58 at scale 1 and 29 at scale 2.
struct EventCase {
    const char* name;
    uint32_t scale;
    uint32_t statuses[4];  // block statuses before the call
    uint32_t f, a0;
    uint32_t v0;
    uint64_t cost;
    uint32_t after[4];  // block statuses after the call
};

// Functions are 7 DeliverEvent, 8 OpenEvent, 9 CloseEvent, 11 TestEvent, 12 EnableEvent and 13
// DisableEvent. Statuses are 0 free, 0x1000 disabled, 0x2000 enabled and 0x4000 ready. A handle is
// 0xF1000000 plus the block index, so block 2 is 0xF1000002.
const EventCase k_cases[] = {
    {"open takes first free", 1, {0x2000, 0x1000, 0, 0}, 8, 0x11, 0xF1000002, 58, {0x2000, 0x1000, 0x1000, 0}},
    {"open with none free", 1, {0x2000, 0x1000, 0x4000, 0x2000}, 8, 0x11, 0xFFFFFFFF, 64, {0x2000, 0x1000, 0x4000, 0x2000}},
    {"open at half scale", 2, {0x2000, 0x1000, 0, 0}, 8, 0x11, 0xF1000002, 29, {0x2000, 0x1000, 0x1000, 0}},
    {"close", 1, {0x2000, 0x2000, 0, 0}, 9, 0xF1000001, 1, 36, {0x2000, 0, 0, 0}},
    {"test ready", 1, {0, 0x4000, 0, 0}, 11, 0xF1000001, 1, 40, {0, 0x2000, 0, 0}},
    {"test enabled", 1, {0, 0x2000, 0, 0}, 11, 0xF1000001, 0, 40, {0, 0x2000, 0, 0}},
    {"enable disabled", 1, {0, 0, 0x1000, 0}, 12, 0xF1000002, 1, 40, {0, 0, 0x2000, 0}},
    {"enable free stays free", 1, {0, 0, 0, 0}, 12, 0xF1000002, 1, 40, {0, 0, 0, 0}},
    {"disable enabled", 1, {0, 0, 0, 0x4000}, 13, 0xF1000003, 1, 40, {0, 0, 0, 0x1000}},
    {"deliver marks ready", 1, {0x2000, 0x2000, 0x1000, 0x2000}, 7, 0xF0000003, 0, 36 + 48, {0x4000, 0x4000, 0x1000, 0x2000}},
};

// In the DeliverEvent row blocks 0 and 1 match and go ready; block 2 is passed over as disabled
// and block 3 because its spec is 0x40. TestEvent takes a ready block back to enabled, so one
// delivery is reported once.
TEST_F(BiosHle, EventCallsGiveTheirResultsStatusesAndCharges) {
    for (const EventCase& c : k_cases) {
        SCOPED_TRACE(c.name);
        psx_guest_cycle_scale_set(c.scale);
        for (uint32_t i = 0; i < 4; ++i) set_block(i, 0xF0000003, c.statuses[i], 0x20, 0x2000, 0);
        set_block(3, 0xF0000003, c.statuses[3], 0x40, 0x2000, 0);  // another spec: DeliverEvent skips it
        uint32_t v0 = 0;
        uint64_t cost = 0;
        ASSERT_EQ(1, call(c.f, c.a0, 0x20, 0x2000, 0, &v0, &cost));
        EXPECT_EQ(c.v0, v0);
        EXPECT_EQ(c.cost, cost);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(c.after[i], status_of(i)) << "block " << i;
        // The scale is global, so it must not reach the code that runs after this row.
        psx_guest_cycle_scale_set(1);
    }
}

TEST_F(BiosHle, OpenEventFillsTheBlock) {
    // Block 0 is taken, so the event must land in block 1. The four arguments go to class, spec,
    // mode and handler, and the new block stays disabled (0x1000) until EnableEvent.
    set_block(0, 1, 0x2000, 0, 0, 0);
    uint32_t v0 = 0;
    call(8, 0xF2000003, 0x20, 0x1000, k_handler, &v0);
    EXPECT_EQ(0xF1000001u, v0);
    const uint32_t b = k_table + 28;
    EXPECT_EQ(0xF2000003u, rd(b));
    EXPECT_EQ(0x1000u, rd(b + 4));
    EXPECT_EQ(0x20u, rd(b + 8));
    EXPECT_EQ(0x1000u, rd(b + 12));
    EXPECT_EQ(k_handler, rd(b + 16));
}

// A handle past the table's end would have the kernel write into the RAM
// that follows it; nothing is written and the unused-block answer comes back.
TEST_F(BiosHle, BadHandleLeavesRamUnchanged) {
    for (uint32_t i = 0; i < 4; ++i) set_block(i, 0xF0000003, 0x4000, 0x20, 0x2000, 0);
    // Index 4 is the first one outside the table. A function that acted on it would write here,
    // and the RAM comparison would show it.
    set_block(4, 0xF0000003, 0x4000, 0x20, 0x2000, 0);  // just past the table
    struct Bad {
        // The answer for a handle outside the table is 0 from TestEvent and 1 from the other
        // three.
        uint32_t f, v0;
    } const cases[] = {{9, 1}, {11, 0}, {12, 1}, {13, 1}};
    const std::vector<uint8_t> before = ram_copy();
    for (const Bad& c : cases) {
        for (uint32_t handle : {0xF1000004u, 0xF100FFFFu}) {
            uint32_t v0 = 0;
            EXPECT_EQ(1, call(c.f, handle, 0, 0, 0, &v0));
            EXPECT_EQ(c.v0, v0) << "f=" << c.f;
        }
    }
    EXPECT_TRUE(ram_copy() == before);
    EXPECT_EQ(8u, psx_bios_hle_bad_handles());
}

TEST_F(BiosHle, OtherCallsAndInvalidTablesStayWithTheBios) {
    uint32_t v0 = 0;
    // A return of 0 leaves the call to the BIOS, so v0 must still hold the marker.
    EXPECT_EQ(0, call(10, 0xF1000000, 0, 0, 0, &v0));  // WaitEvent
    EXPECT_EQ(0xDEADBEEFu, v0);
    // 27 bytes do not hold one block, and 0x1C01C is 4,097 blocks. 0x1C000, accepted below, is
    // exactly 4,096 * 28.
    for (uint32_t size : {0u, 27u, 0x1C01Cu}) {
        wr(0xA0000124, size);
        EXPECT_EQ(0, call(11, 0xF1000000)) << size;
    }
    wr(0xA0000124, 0x1C000);
    EXPECT_EQ(1, call(11, 0xF1000000));
    wr(0xA0000120, 0);
    EXPECT_EQ(0, call(11, 0xF1000000));
    // Calls through 0xA0 and 0xC0 are left to the BIOS too, yet they are recorded, with handled =
    // 0 and the function number taken from t1.
    cpu.gpr[9] = 0x3F;
    EXPECT_EQ(0, bios_hle_dispatch(&cpu, 0xA0));
    EXPECT_EQ(0, bios_hle_dispatch(&cpu, 0xC0));
    const BiosCallRecord* last = psx_hle_ring_entry(psx_hle_ring_seq() - 1);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(0xC0u, last->vector);
    EXPECT_EQ(0x3Fu, last->function);
    EXPECT_EQ(0u, last->handled);
}

TEST_F(BiosHle, IdenticalCallsShareOneRecord) {
    set_block(1, 1, 0x2000, 0, 0, 0);
    call(9, 0xF1000001);
    // Closing a block that is already free gives the same result, so this call matches the last
    // record and raises its hits. The other handle used below begins a new record.
    call(9, 0xF1000001);
    ASSERT_EQ(1u, psx_hle_ring_seq());
    const BiosCallRecord* e = psx_hle_ring_entry(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(2u, e->hits);
    EXPECT_EQ(0xB0u, e->vector);
    EXPECT_EQ(9u, e->function);
    EXPECT_EQ(1u, e->result);
    EXPECT_EQ(1u, e->handled);
    call(9, 0xF1000002);
    EXPECT_EQ(2u, psx_hle_ring_seq());
    EXPECT_EQ(nullptr, psx_hle_ring_entry(2));
}

TEST_F(BiosHle, RingWrapsAfterItsSize) {
    // The changing function number keeps a call from sharing the record before it. After five
    // calls more than the ring holds, records 0 to 4 are overwritten and 5 is the oldest that can
    // be read.
    for (uint32_t i = 0; i < BIOS_HLE_RING_SIZE + 5; ++i) {
        cpu.gpr[9] = i;
        bios_hle_dispatch(&cpu, 0xA0);
    }
    EXPECT_EQ(uint64_t(BIOS_HLE_RING_SIZE) + 5, psx_hle_ring_seq());
    EXPECT_EQ(nullptr, psx_hle_ring_entry(4));
    ASSERT_NE(nullptr, psx_hle_ring_entry(5));
    EXPECT_EQ(5u, psx_hle_ring_entry(5)->function);
}

TEST_F(BiosHle, ShellIsSkippedOnce) {
    cpu.gpr[31] = 0x80001234;
    // The shell is caught by its entry address rather than by a function number. The skip returns
    // v0 = 0 and is recorded with handled = 2, where an answered kernel call has 1.
    EXPECT_EQ(1, bios_hle_dispatch(&cpu, k_shell));
    EXPECT_EQ(0u, cpu.gpr[2]);
    const BiosCallRecord* e = psx_hle_ring_entry(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(k_shell, e->vector);
    EXPECT_EQ(2u, e->handled);
    // The skip is spent after one use: a second arrival is left to the BIOS and adds no record.
    EXPECT_EQ(0, bios_hle_dispatch(&cpu, k_shell));
    EXPECT_EQ(1u, psx_hle_ring_seq());
    psx_bios_hle_configure(1, 0);
    EXPECT_EQ(0, bios_hle_dispatch(&cpu, k_shell));
}

struct PlanCase {
    BiosHlePlanRequest request;
    BiosHlePlan plan;
};

// Asking for native calls asks for the shell skip as well, unless the intro is kept. A service
// asked for without its anchor is reported unavailable. In the fifth row the anchor is there but
// the skip is not permitted, so it is neither on nor unavailable.
TEST_F(BiosHle, PlanFollowsRequestAndAnchors) {
    // call, keep intro, skip requested, DeliverEvent anchor, shell anchor, skip permitted
    const PlanCase cases[] = {
        {{1, 0, 0, 1, 1, 1}, {1, 1, 0, 0}},
        {{1, 1, 0, 1, 1, 1}, {1, 0, 0, 0}},
        {{1, 0, 0, 0, 0, 1}, {0, 0, 1, 1}},
        {{0, 0, 1, 1, 0, 1}, {0, 0, 0, 1}},
        {{0, 0, 1, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 0}},
    };
    for (const PlanCase& c : cases) {
        // Filled with 9 so that a field the planner leaves unset fails the comparison.
        BiosHlePlan p{9, 9, 9, 9};
        EXPECT_EQ(&p, psx_bios_hle_plan(&p, &c.request));
        EXPECT_EQ(0, std::memcmp(&p, &c.plan, sizeof p))
            << p.call_hle_on << p.boot_skip_on << p.call_hle_unavailable << p.boot_skip_unavailable;
    }
}

TEST_F(BiosHle, ConfigureNeedsTheImageAnchors) {
    EXPECT_EQ(bios_hle_dispatch, g_psx_bios_hle_hook);
    EXPECT_STREQ("HLE (LLE fallback)", psx_bios_hle_backend_name());
    EXPECT_EQ(1, psx_bios_hle_boot_turbo_active());
    ASSERT_TRUE(psx_bios_activate(&k_bare_backend));
    psx_bios_hle_configure(1, 1);
    EXPECT_EQ(0, psx_bios_hle_enabled());
    EXPECT_EQ(0, psx_bios_hle_boot_skip_enabled());
    // With neither service on there is nothing to answer, so no hook is installed.
    EXPECT_EQ(nullptr, g_psx_bios_hle_hook);
    EXPECT_STREQ("LLE (translated BIOS)", psx_bios_hle_backend_name());
    const BiosHlePlan plan = psx_bios_hle_start(1, 0, 1, 1);
    EXPECT_EQ(1u, plan.call_hle_unavailable);
    EXPECT_EQ(1u, plan.boot_skip_unavailable);
}

// ---- start-up -------------------------------------------------------------

struct StartCase {
    const char* name;
    // The arguments of psx_bios_hle_start, in order. permitted = 0 is the case with no entry point
    // to go to, which rules out the skip.
    int call, keep, fast, permitted;
    const char* env_hle;   // null: unset
    const char* env_keep;  // null: unset
    const PsxBiosBackend* backend;
    uint32_t call_on, skip_on;
    // Whether the two "unavailable" lines are printed. They follow what was asked outright: the
    // environment switch asks for both services, fast boot for the skip, and the plain setting for
    // neither.
    bool tier_line, skip_line;
    const char* backend_line;
};

// An environment switch that is set beats the setting in both directions: call = 1 with "0" ends
// up off, and call = 0 with "yes" ends up on.
const StartCase k_starts[] = {
    {"settings on, anchored image", 1, 0, 0, 1, nullptr, nullptr, &k_anchored_backend, 1, 1, false, false,
     "kelvane: bios_backend=HLE (LLE fallback)  bios_boot=HLE (shell skipped)  image=ANCHORED\n"},
    {"keep the intro", 1, 1, 0, 1, nullptr, nullptr, &k_anchored_backend, 1, 0, false, false,
     "kelvane: bios_backend=HLE (LLE fallback)  bios_boot=LLE (real intro)  image=ANCHORED\n"},
    {"no entry point: no skip", 1, 0, 1, 0, nullptr, nullptr, &k_anchored_backend, 1, 0, false, false,
     "kelvane: bios_backend=HLE (LLE fallback)  bios_boot=LLE (real intro)  image=ANCHORED\n"},
    {"switch turns it off", 1, 0, 0, 1, "0", nullptr, &k_anchored_backend, 0, 0, false, false,
     "kelvane: bios_backend=LLE (translated BIOS)  bios_boot=LLE (real intro)  image=ANCHORED\n"},
    {"an empty switch is off", 1, 0, 0, 1, "", nullptr, &k_anchored_backend, 0, 0, false, false,
     "kelvane: bios_backend=LLE (translated BIOS)  bios_boot=LLE (real intro)  image=ANCHORED\n"},
    {"switch turns it on", 0, 0, 0, 1, "yes", nullptr, &k_anchored_backend, 1, 1, false, false,
     "kelvane: bios_backend=HLE (LLE fallback)  bios_boot=HLE (shell skipped)  image=ANCHORED\n"},
    {"keep-intro switch", 1, 0, 0, 1, nullptr, "1", &k_anchored_backend, 1, 0, false, false,
     "kelvane: bios_backend=HLE (LLE fallback)  bios_boot=LLE (real intro)  image=ANCHORED\n"},
    {"keep-intro switch off beats the setting", 1, 1, 0, 1, nullptr, "0", &k_anchored_backend, 1, 1, false, false,
     "kelvane: bios_backend=HLE (LLE fallback)  bios_boot=HLE (shell skipped)  image=ANCHORED\n"},
    {"fast boot alone", 0, 0, 1, 1, nullptr, nullptr, &k_anchored_backend, 0, 1, false, false,
     "kelvane: bios_backend=LLE (translated BIOS)  bios_boot=HLE (shell skipped)  image=ANCHORED\n"},
    // What the player never asked for is no news: only the backend line.
    {"image without anchors", 1, 0, 0, 1, nullptr, nullptr, &k_bare_backend, 0, 0, false, false,
     "kelvane: bios_backend=LLE (translated BIOS)  bios_boot=LLE (real intro)  image=BARE\n"},
    {"image without anchors, asked by the switch", 0, 0, 0, 1, "1", nullptr, &k_bare_backend, 0, 0, true, true,
     "kelvane: bios_backend=LLE (translated BIOS)  bios_boot=LLE (real intro)  image=BARE\n"},
    {"image without anchors, fast boot asked", 0, 0, 1, 1, nullptr, nullptr, &k_bare_backend, 0, 0, false, true,
     "kelvane: bios_backend=LLE (translated BIOS)  bios_boot=LLE (real intro)  image=BARE\n"},
};

TEST_F(BiosHle, StartPlansFromSettingsSwitchesAndAnchorsAndSaysSo) {
    for (const StartCase& c : k_starts) {
        SCOPED_TRACE(c.name);
        // A null entry removes the variable, so nothing from the row before, or from the
        // environment the tests were started in, shows through. env_reset_for_test then makes the
        // new values count.
        c.env_hle ? setenv("PSX_BIOS_HLE", c.env_hle, 1) : unsetenv("PSX_BIOS_HLE");
        c.env_keep ? setenv("PSX_BIOS_HLE_KEEP_INTRO", c.env_keep, 1) : unsetenv("PSX_BIOS_HLE_KEEP_INTRO");
        env_reset_for_test();
        ASSERT_TRUE(psx_bios_activate(c.backend));
        testing::internal::CaptureStdout();
        const BiosHlePlan plan = psx_bios_hle_start(c.call, c.keep, c.fast, c.permitted);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.call_on, plan.call_hle_on);
        EXPECT_EQ(c.skip_on, plan.boot_skip_on);
        EXPECT_EQ(int(c.call_on), psx_bios_hle_enabled());
        EXPECT_EQ(int(c.skip_on), psx_bios_hle_boot_skip_enabled());
        // The shell skip runs through the same hook as the kernel calls, so either service alone
        // installs it.
        EXPECT_EQ(c.call_on || c.skip_on ? bios_hle_dispatch : nullptr, g_psx_bios_hle_hook);
        const std::string name = c.backend->image->image_id;
        const std::string tier = "kelvane: bios_hle kernel-call tier unavailable on " + name +
                                 " (no DeliverEvent anchor); kernel calls stay LLE\n";
        const std::string skip = "kelvane: BIOS boot-skip unavailable on " + name +
                                 " (no shell entry anchor); playing the real intro\n";
        // The order is fixed: call tier, skip, then the backend line, which is expected in every
        // row.
        EXPECT_EQ(std::string(c.tier_line ? tier : "") + (c.skip_line ? skip : "") + c.backend_line, out);
    }
    unsetenv("PSX_BIOS_HLE");
    unsetenv("PSX_BIOS_HLE_KEEP_INTRO");
    env_reset_for_test();
}

// The machine bring-up plans BIOS HLE once the image is settled: the built-in
// interpreted backend has no anchors, which only the backend line tells when
// nobody asked for either service.
TEST(BiosHleBoot, BringUpReportsTheInterpretedBiosHasNeitherService) {
    // A switch left in the environment would count as asking, and the "unavailable" lines would
    // then be printed.
    unsetenv("PSX_BIOS_HLE");
    unsetenv("PSX_BIOS_HLE_KEEP_INTRO");
    env_reset_for_test();
    const std::string path = testing::TempDir() + "bios_hle_boot_blank.bin";
    {
        std::vector<char> blank(0x80000, 0);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(blank.size(), std::fwrite(blank.data(), 1, blank.size(), f));
        std::fclose(f);
    }
    BootMachineOptions options{path.c_str(), 0, 1};
    char reason[256] = {};
    testing::internal::CaptureStdout();
    const int booted = boot_machine(&options, reason, sizeof reason);
    const std::string out = testing::internal::GetCapturedStdout();
    // Removed before the assertion, so that a failed boot leaves no file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(booted) << reason;
    EXPECT_EQ(std::string::npos, out.find("unavailable on")) << out;
    // One line that says one thing: the interpreted image is not called translated.
    EXPECT_NE(std::string::npos, out.find("kelvane: bios_backend=LLE (interpreted BIOS)  bios_boot=LLE (real intro)\n"))
        << out;
    EXPECT_EQ(std::string::npos, out.find("translated BIOS")) << out;
    EXPECT_EQ(nullptr, g_psx_bios_hle_hook);
    // This test has no fixture to undo the bring-up, so it resets the machine itself.
    machine_power_on_reset();
}

// ---- a guest program through the 0xB0 vector --------------------------------

namespace m {
// Encodes an immediate instruction. The mask keeps a negative immediate out of the register fields
// above it: -1 becomes 0xFFFF.
constexpr uint32_t i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return i(9, rs, rt, uint32_t(imm)); }
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return i(0x0F, 0, rt, imm); }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return i(0x0D, rs, rt, imm); }
constexpr uint32_t sw(uint32_t rt, uint32_t base, int32_t off) { return i(0x2B, base, rt, uint32_t(off)); }
// The field holds a word address and the top four bits come from the PC. jal(0xB0) stores 0x2C,
// and run from the program at 0x80010000 it goes to 0x800000B0.
constexpr uint32_t jal(uint32_t target) { return 3u << 26 | ((target >> 2) & 0x3FFFFFF); }
constexpr uint32_t j(uint32_t target) { return 2u << 26 | ((target >> 2) & 0x3FFFFFF); }
constexpr uint32_t jr(uint32_t rs) { return rs << 21 | 8; }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return rs << 21 | rt << 16 | rd << 11 | 0x21; }
}  // namespace m

// Writes the words through the bus and marks their physical range as executable, so that the
// dispatcher takes them for code loaded in RAM.
void put(uint32_t address, const std::vector<uint32_t>& words) {
    for (size_t k = 0; k < words.size(); ++k) wr(address + 4 * uint32_t(k), words[k]);
    dirty_ram_mark_executable_range(address & 0x1FFFFFFF, uint32_t(words.size() * 4));
}

TEST_F(BiosHle, GuestProgramCallsEventFunctionsThroughB0) {
    // The kernel vector: a trampoline into a kernel body that is never reached
    // while the calls are answered natively (it would stop the run).
    put(0x800000B0, {0x3C080000, 0x25080600, 0x01000008, 0});
    put(0x80000600, {0x0000000D});  // break
    // The handler counts its calls at 0x80100200 and returns to the anchor.
    put(k_handler, {m::lui(8, 0x8010), 0x8D090200 /* lw t1,0x200(t0) */, 0, m::addiu(9, 9, 1), m::sw(9, 8, 0x200),
                    m::jr(31), 0});
    constexpr uint32_t res = 0x80100100;
    // a1 = spec, s0 = results pointer, s1 = event handle
    std::vector<uint32_t> p = {
        m::lui(16, res >> 16), m::ori(16, 16, res & 0xFFFF),
        // s1 = OpenEvent(0xF0000009, 0x20, 0x2000, 0)
        m::lui(4, 0xF000), m::ori(4, 4, 9), m::addiu(5, 0, 0x20), m::addiu(6, 0, 0x2000), m::addiu(7, 0, 0),
        m::jal(0xB0), m::addiu(9, 0, 8), m::addu(17, 2, 0), m::sw(2, 16, 0),
        // EnableEvent(s1)
        m::addu(4, 17, 0), m::jal(0xB0), m::addiu(9, 0, 12), m::sw(2, 16, 4),
        // TestEvent(s1): not ready yet
        m::addu(4, 17, 0), m::jal(0xB0), m::addiu(9, 0, 11), m::sw(2, 16, 8),
        // DeliverEvent(0xF0000009, 0x20)
        m::lui(4, 0xF000), m::ori(4, 4, 9), m::addiu(5, 0, 0x20), m::jal(0xB0), m::addiu(9, 0, 7), m::sw(2, 16, 12),
        // TestEvent(s1): ready
        m::addu(4, 17, 0), m::jal(0xB0), m::addiu(9, 0, 11), m::sw(2, 16, 16),
        // DisableEvent(s1), CloseEvent(s1)
        m::addu(4, 17, 0), m::jal(0xB0), m::addiu(9, 0, 13), m::sw(2, 16, 20),
        m::addu(4, 17, 0), m::jal(0xB0), m::addiu(9, 0, 9), m::sw(2, 16, 24),
        // a handler block: OpenEvent with mode 0x1000 and enable it
        m::lui(4, 0xF000), m::ori(4, 4, 9), m::addiu(5, 0, 0x40), m::addiu(6, 0, 0x1000), m::lui(7, k_handler >> 16),
        m::jal(0xB0), m::addiu(9, 0, 8), m::addu(18, 2, 0),
        m::addu(4, 18, 0), m::jal(0xB0), m::addiu(9, 0, 12),
        // the same DeliverEvent twice from one call site
        m::addiu(19, 0, 2),
        m::lui(4, 0xF000), m::ori(4, 4, 9), m::addiu(5, 0, 0x40), m::jal(0xB0), m::addiu(9, 0, 7),
        m::addiu(19, 19, -1), m::i(5, 19, 0, uint32_t(-7)), 0,
        m::j(k_stop), 0,
    };
    // The program stores seven results at res in call order. Its closing loop counts s3 down from
    // 2: the branch offset -7, taken from the slot after the bne, leads back to the lui that sets
    // up DeliverEvent.
    put(0x80010000, p);
    put(k_stop, {0});
    psx_dispatch_call(&cpu, 0x80010000, k_stop);

    // In order: the handle, EnableEvent 1, TestEvent 0 before the delivery, DeliverEvent 0,
    // TestEvent 1 after it, then DisableEvent 1 and CloseEvent 1.
    const uint32_t want[] = {0xF1000000, 1, 0, 0, 1, 1, 1};
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(want[k], rd(res + 4 * k)) << "call " << k;
    EXPECT_EQ(2u, rd(0x80100200)) << "handler calls";
    // Mode 0x1000 calls the handler instead of marking the event ready, so the block still reads
    // enabled after two deliveries.
    EXPECT_EQ(0x2000u, status_of(0));  // the closed block is opened again
    EXPECT_EQ(0u, status_of(1));

    // Eleven calls make ten records: the repeated DeliverEvent has the same call site, arguments
    // and result, so it raises hits to 2. The two TestEvent calls stay apart, since their results
    // differ and another call lies between them.
    struct Seen {
        uint32_t f, result, hits;
    } const seen[] = {{8, 0xF1000000, 1}, {12, 1, 1}, {11, 0, 1}, {7, 0, 1}, {11, 1, 1}, {13, 1, 1},
                      {9, 1, 1},          {8, 0xF1000000, 1}, {12, 1, 1}, {7, 0, 2}};
    ASSERT_EQ(std::size(seen), psx_hle_ring_seq());
    for (uint32_t k = 0; k < std::size(seen); ++k) {
        const BiosCallRecord* e = psx_hle_ring_entry(k);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(0xB0u, e->vector) << k;
        EXPECT_EQ(seen[k].f, e->function) << k;
        EXPECT_EQ(seen[k].result, e->result) << k;
        EXPECT_EQ(seen[k].hits, e->hits) << k;
        EXPECT_EQ(1u, e->handled) << k;
    }
}

}  // namespace
