// Shadow comparison: with PSX_OVERLAY_DIFF the interpreter runs each call for
// real and the shard replays it; agreeing shards are trusted, diverging ones
// refused.
#include "tests/runtime/overlay/dispatch_fixture.h"

#include <csetjmp>

#include "mods/session/mod_runtime.h"

namespace dispatch_test {
namespace {

// Runs overlay functions through the interpreter and a native shard and checks what the loader
// counts, reports and decides from the comparison. start_diff() turns the mode on and loads a
// shard variant, call() sends one guest call through the loader, and the results are read back
// from the candidate, the statistics and the JSON dumps. The value a call returns is the
// interpreter's while a comparison runs, so results stay right even with a shard that differs. Two
// hooks stand in for a guest function to interrupt a run midway. The last test checks the state
// comparison by itself, without a shard.
class ShadowTest : public DispatchTest {
protected:
    // The variable has to be set before env_reset_for_test(), and both must come before
    // start_with(), so that the shard starts with the mode already on.
    void start_diff(const char* variant, Image which = IMAGE_SAME) {
        setenv("PSX_OVERLAY_DIFF", "1", 1);
        env_reset_for_test();
        start_with(variant, which);
    }
    // The buffer starts zero-filled and the result is read as a C string, so a dump that writes
    // nothing gives an empty string.
    static std::string dump() {
        std::vector<char> buf(1 << 16);
        overlay_loader_dump_shadow(buf.data(), buf.size());
        return buf.data();
    }
};

TEST_F(ShadowTest, AnAgreeingShardIsComparedThirtyTwoTimesThenRunsNatively) {
    start_diff("same");
    // Of the 40 calls the first 32 are compared and the other 8 run natively. The argument changes
    // with each call, so a stale result would show.
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(call(IMAGE_SAME, 5 + i), shard_value(5 + i)) << i;
    EXPECT_EQ(cand().diff_passes, 32u);
    EXPECT_EQ(cand().device_touch, 0u);
    uint64_t calls = 0, divs = 0;
    // Starts at 1 so that the 0 expected below proves the call wrote it.
    uint32_t detail = 1;
    overlay_loader_get_shadow_summary(&calls, &divs, &detail);
    EXPECT_EQ(calls, 32u);
    EXPECT_EQ(divs, 0u);
    EXPECT_EQ(detail, 0u);
    EXPECT_EQ(st().disp_native, 8u) << "the calls after the 32nd comparison";
    EXPECT_EQ(psx_overlay_shadow_diff_active(), 0);
    EXPECT_EQ(overlay_loader_get_native_exec(), 1);
    EXPECT_EQ(dump(),
              "{\"diff_mode\":1,\"shadow_calls\":32,\"divergences\":0,\"skipped_device\":0,\"interior_gated\":0,"
              "\"in_shadow\":0,\"native_exec\":1,\"escapes\":0,\"escapes_native\":0,\"records\":[]}");
}

TEST_F(ShadowTest, AWrongHiIsKindThreeAndTheFunctionStaysInterpreted) {
    start_diff("wronghi");
    // The results are right despite the bad shard, because the interpreter's state is what the
    // guest keeps.
    for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(call(IMAGE_SAME, 5 + i), shard_value(5 + i)) << i;
    EXPECT_EQ(cand().diff_passes, 0u);
    // One divergence sets this flag, which keeps the function from being compared or run natively
    // again; that is why the summary below counts a single call.
    EXPECT_EQ(cand().device_touch, 1u);
    EXPECT_EQ(st().disp_native, 0u);
    uint64_t calls = 0, divs = 0;
    uint32_t detail = 0;
    overlay_loader_get_shadow_summary(&calls, &divs, &detail);
    EXPECT_EQ(calls, 1u) << "compared once, then interpreted";
    EXPECT_EQ(divs, 1u);
    EXPECT_EQ(detail, 0x00100000u);
    // For HI the index and reg fields are -1, as no register number applies, and the hi flag is 1
    // while lo is 0. Both cycle counts are 11, so timing agreed and the value alone differed.
    EXPECT_EQ(dump(),
              "{\"diff_mode\":1,\"shadow_calls\":1,\"divergences\":1,\"skipped_device\":0,\"interior_gated\":0,"
              "\"in_shadow\":0,\"native_exec\":1,\"escapes\":0,\"escapes_native\":0,\"records\":[{\"seq\":1,"
              "\"addr\":\"0x00100000\",\"kind\":3,\"index\":-1,\"reg\":-1,\"reg_native\":\"0x00000BAD\","
              "\"reg_interp\":\"0x00000000\",\"hi\":1,\"lo\":0,\"ram_off\":-1,\"ram_native\":\"0x00000000\","
              "\"ram_interp\":\"0x00000000\",\"cycle_native\":11,\"cycle_interp\":11,\"trace_ops\":0,\"replay_ops\":0,"
              "\"trace_kind\":0,\"trace_pc\":\"0x00000000\",\"trace_addr\":\"0x00000000\",\"trace_expected\":"
              "\"0x00000000\",\"trace_actual\":\"0x00000000\"}]}");
    std::vector<char> buf(4096);
    // The return value is the length of the text, which the next check uses in place of a
    // terminator.
    const size_t n = overlay_loader_dump_shadow_detail(buf.data(), buf.size());
    EXPECT_EQ(std::string(buf.data(), n),
              "{\"captured\":1,\"addr\":\"0x00100000\",\"regs\":[],\"hi\":{\"native\":\"0x00000BAD\",\"interp\":"
              "\"0x00000000\"},\"lo\":{\"native\":\"0x00000000\",\"interp\":\"0x00000000\"}}");
}

TEST_F(ShadowTest, AFunctionThatWritesADeviceIsNeverCompared) {
    start_diff("same", IMAGE_DEV);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(call(IMAGE_DEV, 5), 7u) << "the interpreter's run stands";
    EXPECT_EQ(cand().diff_passes, 0u);
    EXPECT_EQ(st().disp_native, 0u);
    std::vector<char> buf(4096);
    overlay_loader_dump_shadow(buf.data(), buf.size());
    // A skipped call still counts as a shadow call, so both counters reach 3. Unlike a divergence,
    // a skip is counted anew on the next call.
    EXPECT_NE(std::string(buf.data()).find("\"shadow_calls\":3,\"divergences\":0,\"skipped_device\":3"),
              std::string::npos)
        << buf.data();
}

TEST_F(ShadowTest, AnAddressRestrictionComparesThatFunctionEveryTime) {
    struct Row {
        const char* addr;
        uint64_t compared, native;
    };
    // The first two addresses select the function: its 40 calls are compared past the usual 32,
    // and none runs natively. The third selects something else, so this function goes native from
    // its first call without a comparison.
    const Row rows[] = {{"0x80100000", 40, 0}, {"0x00100008", 40, 0}, {"0x80200000", 0, 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.addr);
        // Drops the loaded state and the cache folder so that a row does not inherit the counts of
        // the one before.
        forget();
        std::error_code ec;
        fs::remove_all(root / kGame, ec);
        // Must come before start_diff(), which resets the environment and starts the shard.
        setenv("PSX_OVERLAY_DIFF_ADDR", row.addr, 1);
        start_diff("same");
        for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(call(IMAGE_SAME, i), shard_value(i));
        uint64_t calls = 0;
        overlay_loader_get_shadow_summary(&calls, nullptr, nullptr);
        EXPECT_EQ(calls, row.compared);
        EXPECT_EQ(st().disp_native, row.native);
    }
}

TEST_F(ShadowTest, TheSeventeenthDivergenceOfAFunctionIsCountedButNotRecorded) {
    start_diff("wronghi");
    for (int i = 0; i < 17; ++i) {
        // A divergence sets device_touch and would end the comparisons after one call, so it is
        // cleared to force another. Before the first call there may be no candidate to clear,
        // hence the count check.
        if (overlay_loader_candidate_count()) cand().device_touch = 0;
        call(IMAGE_SAME, 5);
    }
    uint64_t divs = 0;
    overlay_loader_get_shadow_summary(nullptr, &divs, nullptr);
    EXPECT_EQ(divs, 17u);
    std::vector<char> buf(1 << 16);
    overlay_loader_dump_shadow(buf.data(), buf.size());
    const std::string text = buf.data();
    size_t records = 0;
    // The opening quote in the pattern keeps "trace_kind" from being counted.
    for (size_t at = text.find("\"kind\":3"); at != std::string::npos; at = text.find("\"kind\":3", at + 1)) ++records;
    EXPECT_EQ(records, 16u);
    // The first 16 records are kept and later ones dropped, rather than the oldest being replaced.
    EXPECT_NE(text.find("\"seq\":16,"), std::string::npos);
    EXPECT_EQ(text.find("\"seq\":17,"), std::string::npos);
    // A buffer with room for the opening text ends the list early and still closes it.
    std::vector<char> small(400);
    const size_t n = overlay_loader_dump_shadow(small.data(), small.size());
    EXPECT_EQ(std::string(small.data(), n).substr(n - 2), "]}");
    EXPECT_EQ(std::string(small.data()).find("\"seq\":2,"), std::string::npos);
}

// A guest thread switch requested inside the native replay, the way the core
// asks before switching: here through the function-override seam at a magic
// address the shard calls.
constexpr uint32_t kSwitchAddr = 0x00001100u;
// Returning 0 lets a call to another address go on as usual; 1 says that the hook has handled it.
int switch_hook(CPUState*, uint32_t phys) {
    if (phys != kSwitchAddr) return 0;
    overlay_loader_shadow_native_thread_switch_bail();
    return 1;
}

TEST_F(ShadowTest, AThreadSwitchInsideTheReplayIsKindEighteenAndBlacklists) {
    start_diff("same");
    g_psx_func_override_hook = switch_hook;
    // The guest passes 0x80001100, while the hook compares the physical address 0x00001100.
    EXPECT_EQ(call(IMAGE_SAME, 5, 0x80000000u | kSwitchAddr), shard_value(5));
    g_psx_func_override_hook = nullptr;
    // Stronger than the outcome of a plain divergence, which sets device_touch: here the candidate
    // itself changes state, and later calls stay interpreted.
    EXPECT_EQ(cand().state, CAND_BLACKLISTED);
    EXPECT_EQ(msg(), "blacklist shadow scheduler divergence 0x00100000");
    EXPECT_EQ(g_psx_call_bail, 0) << "restored after the comparison";
    std::vector<char> buf(4096);
    overlay_loader_dump_shadow(buf.data(), buf.size());
    EXPECT_NE(std::string(buf.data()).find("\"kind\":18,"), std::string::npos) << buf.data();
    EXPECT_EQ(call(IMAGE_SAME, 5), shard_value(5));
    EXPECT_EQ(st().disp_native, 0u);
}

// An escape by long jump out of a running comparison, as the core's
// exception escapes make: the clean-up puts every flag back.
jmp_buf s_escape;
int escape_hook(CPUState*, uint32_t phys) {
    if (phys != kSwitchAddr) return 0;
    // Must run before the jump: longjmp() skips the rest of the dispatcher, so nothing there would
    // get to put the flags back.
    overlay_loader_shadow_escape_fixup(0);
    longjmp(s_escape, 1);
}

TEST_F(ShadowTest, EscapesOutOfEitherRunRestoreEverySavedFlag) {
    for (const bool native_side : {false, true}) {
        SCOPED_TRACE(native_side ? "native replay" : "reference run");
        forget();
        std::error_code ec;
        fs::remove_all(root / kGame, ec);
        // Selects the run that reaches the hook. With IMAGE_CALL the interpreted code makes the
        // call, so the escape leaves the reference run; with IMAGE_SAME the shard makes it during
        // the replay.
        const Image image = native_side ? IMAGE_SAME : IMAGE_CALL;
        start_diff("same", image);
        place(image);
        const int phase = g_exec_phase;
        g_psx_func_override_hook = escape_hook;
        // Register 4 carries the first argument, 5 the address to call and 31 the return address.
        cpu.gpr[4] = 5;
        cpu.gpr[5] = 0x80000000u | kSwitchAddr;
        cpu.gpr[31] = 0x80010000u;
        cpu.pc = 0;
        // setjmp() returns 0 at first and 1 after the jump, which skips the body the second time.
        // It has to stand in this function, whose frame is still active when the hook jumps. The
        // locals read afterwards, such as phase, are not changed in between and so keep their
        // values.
        if (setjmp(s_escape) == 0) {
            overlay_loader_dispatch(&cpu, kOverlay);
            ADD_FAILURE() << "no escape";
        }
        g_psx_func_override_hook = nullptr;
        EXPECT_EQ(psx_overlay_shadow_diff_active(), 0);
        EXPECT_EQ(overlay_loader_get_native_exec(), 1);
        int on = 1;
        overlay_loader_get_irq_suppress(&on, nullptr, nullptr);
        EXPECT_EQ(on, 0);
        EXPECT_EQ(g_exec_phase, phase);
        EXPECT_EQ(g_shadow_mmio_watch, 0);
        EXPECT_EQ(g_overlay_flush_pending_cycles, nullptr);
        std::vector<char> buf(4096);
        overlay_loader_dump_shadow(buf.data(), buf.size());
        const std::string want = native_side ? "\"escapes\":1,\"escapes_native\":1" : "\"escapes\":1,\"escapes_native\":0";
        EXPECT_NE(std::string(buf.data()).find(want), std::string::npos) << buf.data();
        // An escape from the native replay bars the function from native use, while one from the
        // reference run says nothing about the shard and leaves it eligible.
        EXPECT_EQ(cand().device_touch, native_side ? 1u : 0u);
        // The machine goes on.
        if (native_side) {
            EXPECT_EQ(call(image, 6), shard_value(6)) << "refused, so interpreted";
        } else {
            call(image, 6, table[kPoke]);
        }
        EXPECT_EQ(psx_overlay_shadow_diff_active(), 0);
    }
}

}  // namespace
}  // namespace dispatch_test

namespace dispatch_test {
namespace {

TEST(ShadowKinds, TheFirstDifferenceInTableOrder) {
    // `change` alters the native state alone. `index` is the place within a register group, `reg`
    // is set for general registers and is otherwise -1, and kind 0 means equal.
    struct Row {
        const char* name;
        void (*change)(CPUState&);
        uint64_t native_used;
        int kind, index, reg;
        uint32_t native;
    };
    // The row that changes both pc and a general register expects kind 1, which fixes the order.
    // The GTE registers lie in one array with the control half from 32 on, so gte[37] is control
    // register 5. A 64-bit ready cycle is reported by its low 32 bits: 0x100000002 gives 2.
    const Row rows[] = {
        {"equal", [](CPUState&) {}, 10, 0, -1, -1, 0},
        {"pc", [](CPUState& c) { c.pc = 4; }, 10, 1, -1, -1, 4},
        {"gpr 7", [](CPUState& c) { c.gpr[7] = 9; }, 10, 2, 7, 7, 9},
        {"pc before gpr", [](CPUState& c) { c.gpr[7] = 9, c.pc = 8; }, 10, 1, -1, -1, 8},
        {"hi", [](CPUState& c) { c.hi = 3; }, 10, 3, -1, -1, 3},
        {"lo", [](CPUState& c) { c.lo = 3; }, 10, 4, -1, -1, 3},
        {"cop0 12", [](CPUState& c) { c.cop0[12] = 1; }, 10, 5, 12, -1, 1},
        {"gte data 3", [](CPUState& c) { c.gte[3] = 1; }, 10, 6, 3, -1, 1},
        {"gte control 5", [](CPUState& c) { c.gte[37] = 1; }, 10, 7, 5, -1, 1},
        {"multiply ready", [](CPUState& c) { c.muldiv_ready_cycle = 0x100000002ull; }, 10, 8, -1, -1, 2},
        {"gte ready", [](CPUState& c) { c.gte_ready_cycle = 5; }, 10, 9, -1, -1, 5},
        {"credit 32", [](CPUState& c) { c.load_credit[32] = 1; }, 10, 10, 32, -1, 1},
        {"credit slot", [](CPUState& c) { c.credit_slot = 1; }, 10, 11, -1, -1, 1},
        {"retired slot", [](CPUState& c) { c.retired_slot = 1; }, 10, 12, -1, -1, 1},
        {"delay register", [](CPUState& c) { c.delay_reg = 1; }, 10, 13, -1, -1, 1},
        {"delay credit", [](CPUState& c) { c.delay_credit = 1; }, 10, 14, -1, -1, 1},
        {"cycles", [](CPUState&) {}, 12, 15, -1, -1, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPUState a{}, b{};
        row.change(a);
        int index = 0, reg = 0;
        // iv starts at 7 so that an expected 0 proves it was written.
        uint32_t nv = 0, iv = 7;
        EXPECT_EQ(shadow_first_difference(&a, &b, row.native_used, 10, &index, &reg, &nv, &iv), row.kind);
        if (!row.kind) continue;
        EXPECT_EQ(index, row.index);
        EXPECT_EQ(reg, row.reg);
        EXPECT_EQ(nv, row.native);
        // The interpreter's state is all zero, so its value is 0 for each kind but cycles, where
        // it is the 10 passed in.
        EXPECT_EQ(iv, row.kind == 15 ? 10u : 0u);
    }
}

}  // namespace
}  // namespace dispatch_test
