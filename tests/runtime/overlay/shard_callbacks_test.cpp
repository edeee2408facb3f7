// The shard callback table and a fixture shard driving it: slot order, the
// reserved slot, and the two shard-only entry points a shard calls (slots 0
// and 3) against the core's own cycle charge and dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mods/session/mod_runtime.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/host/host_library.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/shard_callbacks.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"

namespace {

// Reads the table as a plain array of pointers, so index i is the i-th pointer-sized member. This
// holds only while the struct consists of pointers alone; a member of another size would shift
// every later slot.
const void* slot(const PsxOverlayCallbacks* t, int i) { return reinterpret_cast<const void* const*>(t)[i]; }

// Turns a function pointer into the untyped form that slot() returns, so that entries with
// different signatures can be compared in one list.
template <class F>
const void* addr(F* f) {
    return reinterpret_cast<const void*>(f);
}

TEST(ShardCallbacks, EverySlotHoldsItsEntryAndSlot7IsNull) {
    const PsxOverlayCallbacks* t = overlay_loader_callbacks();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, overlay_loader_callbacks());  // one static table
    // Slot 7 must be null and the others must not be. This loop catches an empty slot, while the
    // list below it catches entries that have changed places.
    for (int i = 0; i < PSX_OVERLAY_CALLBACK_SLOTS; ++i) {
        if (i == 7) EXPECT_EQ(slot(t, i), nullptr);
        else EXPECT_NE(slot(t, i), nullptr) << "slot " << i;
    }
    // Checks chosen positions, not the whole table. Slots 9, 10, 11 and 46 hold addresses of
    // variables, which a shard reads or writes directly, so they are compared without addr().
    const std::pair<int, const void*> expected[] = {
        {0, addr(overlay_dispatch_call_probed)}, {1, addr(overlay_ci_wrapper)},
        {2, addr(overlay_ci_at_wrapper)},        {3, addr(overlay_cpu_charge)},
        {4, addr(gte_execute)},                  {9, &g_psx_call_bail},
        {10, &g_psx_bail_first},                 {11, &g_psx_bail_resolved},
        {12, addr(psx_ws_backdrop_x)},           {16, addr(psx_native_bad_entry)},
        {17, addr(psx_cyc_load_word_slow)},      {29, addr(gte_read_data)},
        {32, addr(gte_write_ctrl)},              {36, addr(psx_ws_depth_bound)},
        {41, addr(psx_ws_angle_widen)},          {42, addr(psx_game_text_native_ok)},
        {44, addr(psx_ws_screen_x_bound)},       {45, addr(psx_mod_function_entry)},
        {46, &g_debug_last_store_pc},            {49, addr(psx_ws_cull_scale)},
        {51, addr(psx_mod_instruction)},         {52, addr(psx_mod_memory_address)},
        {53, addr(psx_mod_immediate_select)},
    };
    for (const auto& [i, p] : expected) EXPECT_EQ(slot(t, i), p) << "slot " << i;
    // The PGXP hooks are a table of their own behind one pointer member, so their entries are
    // checked by name and not by slot number.
    const PsxPgxpHooks* h = t->pgxp_hooks;
    EXPECT_EQ(addr(h->load), addr(psx_pgxp_load));
    EXPECT_EQ(addr(h->store), addr(psx_pgxp_store));
    EXPECT_EQ(addr(h->alu), addr(psx_pgxp_alu));
    EXPECT_EQ(addr(h->muldiv), addr(psx_pgxp_muldiv));
    EXPECT_EQ(addr(h->cop2), addr(psx_pgxp_cop2));
}

// The cycle state a charge reads and writes.
struct ChargeState {
    // The members add up to 8 + 4 * 4 + 8 = 32 bytes with no padding between them. same() compares
    // raw bytes, so a new member that brings padding could make equal states look different.
    uint64_t count;
    uint32_t batch, limit, frac, recip;
    uint64_t next_service;
};

ChargeState charge_state() {
    return {psx_cycle_count, g_psx_cyc_batch, g_psx_cyc_batch_limit, g_psx_gcs_frac, g_psx_gcs_recip_q16,
            psx_next_service_cycle};
}

// Writes back the same six globals that charge_state() reads. Extend both together, or a replay
// would start from a state that is only partly restored.
void set_charge_state(const ChargeState& s) {
    psx_cycle_count = s.count;
    g_psx_cyc_batch = s.batch;
    g_psx_cyc_batch_limit = s.limit;
    g_psx_gcs_frac = s.frac;
    g_psx_gcs_recip_q16 = s.recip;
    psx_next_service_cycle = s.next_service;
}

bool same(const ChargeState& a, const ChargeState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct DispatchSeen {
    int calls = 0;
    uint32_t pc = 0, stop_pc = 0;
    // A phase of -1 means that no dispatch has been recorded.
    int phase = -1;
};
DispatchSeen s_seen;

// Stands in for the BIOS backend's dispatch. It notes its arguments and the phase in force during
// the call, then marks gpr[3] so a test can see that the shard's own CPU state was passed through.
void record_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    ++s_seen.calls;
    s_seen.pc = pc;
    s_seen.stop_pc = stop_pc;
    s_seen.phase = g_exec_phase;
    cpu->gpr[3] = 0x5EEDu;
}

class FixtureShard : public ::testing::Test {
protected:
    void* lib = nullptr;
    PsxOverlayFuncFn func = nullptr;
    PsxOverlayFlushCyclesFn flush = nullptr;
    CPUState cpu{};
    const PsxBiosBackend* saved_backend = nullptr;
    PsxBiosBackend backend{};

    // The order matters: the shard gets its callback table before flush() runs, and flush() runs
    // before the recording backend is installed. Tests set the cycle state afterwards, so whatever
    // this flush charges does not reach their figures.
    void SetUp() override {
        char err[256];
        lib = host_library_open((std::string(KELVANE_SHARD_DIR) + "/shard_good.so").c_str(), err, sizeof err);
        ASSERT_NE(lib, nullptr) << err;
        auto init = reinterpret_cast<PsxOverlayInitFn>(host_library_symbol(lib, "overlay_init"));
        func = reinterpret_cast<PsxOverlayFuncFn>(host_library_symbol(lib, "func_80100000"));
        flush = reinterpret_cast<PsxOverlayFlushCyclesFn>(host_library_symbol(lib, "overlay_flush_cycles"));
        ASSERT_TRUE(init && func && flush);
        init(overlay_loader_callbacks());
        flush();  // nothing left batched by an earlier test
        saved_backend = psx_bios_active;
        backend.dispatch_call = record_dispatch_call;
        // The global now points into this fixture object, so TearDown has to put the saved pointer
        // back before the object goes away.
        psx_bios_active = &backend;
        s_seen = {};
        // gpr[4] is the argument the fixture function computes with, and gpr[31] is the return
        // address it must leave in pc. gpr[5] stays zero unless a test names a guest function to
        // call.
        cpu.gpr[4] = 5;
        cpu.gpr[31] = 0x80010040u;
    }
    void TearDown() override {
        psx_bios_active = saved_backend;
        host_library_close(lib);
    }
};

TEST_F(FixtureShard, ChargesThroughSlot3ExactlyAsTheCoresChargeWould) {
    // A guest cycle scale of 1.5 with a carried fraction, and cycles that
    // generated code left batched; no device is due.
    const ChargeState start{1000, 5, 9, 0x8000u, 0x18000u, 1ull << 40};
    // First the core charges 11 and then 7 by itself, and both results are kept. The state is then
    // rewound and the shard has to reach the same two states.
    set_charge_state(start);
    psx_cpu_charge(11);
    const ChargeState after_call = charge_state();
    psx_cpu_charge(7);
    const ChargeState after_flush = charge_state();

    set_charge_state(start);
    func(&cpu);
    EXPECT_EQ(cpu.gpr[2], 5u * 3u + 0x1234u);
    EXPECT_EQ(cpu.pc, 0x80010040u);
    EXPECT_TRUE(same(charge_state(), after_call));
    // 11 scaled by 1.5 plus the half carried in: 17, then the batch of 5.
    EXPECT_EQ(psx_cycle_count, 1000u + 17u + 5u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    // The function leaves 7 cycles batched inside the shard, and the flush charges them. It must
    // match the second reference charge, including the fraction it carries.
    flush();
    EXPECT_TRUE(same(charge_state(), after_flush));
    // With gpr[5] zero the fixture function makes no guest call.
    EXPECT_EQ(s_seen.calls, 0);
}

TEST_F(FixtureShard, ChargingZeroAtScaleOneStillChargesTheBatch) {
    // The scale 65536 is one in 16.16 fixed point, so zero cycles add nothing and only the batch
    // of 6 moves the count from 2000 to 2006.
    set_charge_state({2000, 6, 9, 0, 65536u, 1ull << 40});
    overlay_cpu_charge(0);
    EXPECT_EQ(psx_cycle_count, 2006u);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
}

TEST_F(FixtureShard, CallsAGuestFunctionThroughSlot0AsACallFromTheRuntime) {
    set_charge_state({0, 0, 0, 0, 65536u, 1ull << 40});
    // The phase is 2 outside the call; the dispatch must see 3, and 2 must be back once the call
    // returns.
    g_exec_phase = 2;
    cpu.gpr[5] = 0x80123450u;
    func(&cpu);
    EXPECT_EQ(s_seen.calls, 1);
    EXPECT_EQ(s_seen.pc, 0x80123450u);
    EXPECT_EQ(s_seen.stop_pc, 0x80010040u);
    EXPECT_EQ(s_seen.phase, 3);
    EXPECT_EQ(g_exec_phase, 2);
    EXPECT_EQ(cpu.gpr[3], 0x5EEDu);
    EXPECT_EQ(cpu.pc, 0x80010040u);
    // Only the 11 cycles charged before the return show up. The 7 still batched in the shard wait
    // for a flush, and the recording dispatch charges nothing.
    EXPECT_EQ(psx_cycle_count, 11u);
}

}  // namespace
