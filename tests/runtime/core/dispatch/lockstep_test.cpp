// Lockstep compare: the trace recorded at the bus, replays answered from it
// with writes compared and never performed, the shadow protocol, and the
// function and block compares of hand-written contract functions against the
// interpreter's run of the same guest code.
#include "runtime/core/dispatch/lockstep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"

namespace {

// Tests a compare that records the bus accesses of one run and answers a second run from that
// recording. The guest routine exists twice: as instruction words for the interpreter and as
// func_routine, which g_fault can make go wrong. The first tests call the shadow record and replay
// pairs directly, later ones go through ls_func_enter and ls_func_exit, and the block tests
// through ls_at_leader. The mode, trace, windows and first divergence are global, so SetUp and the
// table-driven loops call ls_power_on_reset before a new case.
constexpr uint32_t k_fn = 0x80040000;    // the guest routine
constexpr uint32_t k_data = 0x80100000;  // what it reads and writes
// Serves both as r31 at the start and as the stop address of the interpreted run; the two have to
// match for the run to end on the return.
constexpr uint32_t k_ret = 0x80010F00;

namespace m {
// The mask keeps a negative immediate from spilling into the register fields. For example, lw(8,
// 4, 0) gives 0x8C880000.
constexpr uint32_t i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr uint32_t lw(uint32_t rt, uint32_t base, int32_t off) { return i(0x23, base, rt, uint32_t(off)); }
constexpr uint32_t sw(uint32_t rt, uint32_t base, int32_t off) { return i(0x2B, base, rt, uint32_t(off)); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return i(9, rs, rt, uint32_t(imm)); }
// Arguments follow assembler order, destination first, while the encoding puts rd last: addu(2, 8,
// 9) gives 0x01091021.
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return rs << 21 | rt << 16 | rd << 11 | 0x21; }
constexpr uint32_t jr(uint32_t rs) { return rs << 21 | 8; }
}  // namespace m

// t0 = [a0] + 1 and stored at a0+4; t1 = [a0+8]; v0 = t0 + t1. Two blocks:
// the loads and the store, then the return at k_fn + 0x10.
const uint32_t k_routine[] = {
    m::lw(8, 4, 0), m::lw(9, 4, 8), m::addiu(8, 8, 1), m::sw(8, 4, 4), m::jr(31), m::addu(2, 8, 9),
};
// Address of the jr, the fifth word. The addu after it is in the delay slot, so it still runs
// before the return and belongs to this block.
constexpr uint32_t k_second_block = k_fn + 0x10;

// With no rows, no address is found in the table and the loop hands k_fn to interp_exec_bus.
const PsxBiosDispatchTable k_interp_table = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, interp_exec_bus};

uint8_t* ram() { return memory_get_ram_ptr(); }
std::vector<uint8_t> ram_copy() { return {ram(), ram() + g_psx_ram_size}; }

// How a hand-written compiled version of the routine goes wrong.
enum Fault : uint32_t {
    // Each fault is one bit, tested on its own in func_routine.
    k_none = 0,
    k_write_value = 1,
    k_write_addr = 2,
    k_read_addr = 4,
    k_extra_read = 8,
    k_no_write = 16,
    k_bad_v0 = 32,
    k_bad_hi = 64,
    k_no_leader = 128,
};
uint32_t g_fault = k_none;
// Makes func_routine report its second block as well. That report closes the first block's
// recording, which the block compare needs; the function compare runs with it off.
bool g_block_leaders = false;

// The routine as generated code would have it, keeping the contract: block
// leaders reported, guest accesses through the CPU record's callbacks.
void func_routine(CPUState* cpu) {
    // Reported before the first access, because recording begins at a leader and would otherwise
    // miss the loads.
    if (!(g_fault & k_no_leader)) ls_at_leader(k_fn, cpu);
    uint32_t* r = cpu->gpr;
    const uint32_t a0 = r[4];
    // The order of accesses must match the interpreter's lw, lw, sw, since the replay compares
    // them one by one.
    r[8] = cpu->read_word(a0);
    r[9] = cpu->read_word(a0 + ((g_fault & k_read_addr) ? 12 : 8));
    r[8] += (g_fault & k_write_value) ? 2 : 1;
    if (!(g_fault & k_no_write)) cpu->write_word(a0 + ((g_fault & k_write_addr) ? 12 : 4), r[8]);
    // Placed after the store, so the first three accesses agree and the trace has a fourth that
    // the interpreter does not make.
    if (g_fault & k_extra_read) cpu->read_word(a0 + 0x20);
    // Brings r8 back from 43 to 42 after 43 was stored, so v0 still comes out as 142.
    if (g_fault & k_write_value) r[8] -= 1;  // only the stored value is wrong
    if (g_block_leaders) {
        // pc is set to the new block before the leader is reported, so the CPU record names the
        // block about to run.
        cpu->pc = k_second_block;
        ls_at_leader(k_second_block, cpu);
    }
    r[2] = r[8] + r[9] + ((g_fault & k_bad_v0) ? 1 : 0);
    if (g_fault & k_bad_hi) cpu->hi = 1;
    cpu->pc = r[31];
}

// Loads the routine and its data into cleared RAM, then offers the ways to run it. A test that
// runs several cases calls start_cpu before each new run and puts back the memory words it depends
// on, since neither start_cpu nor ls_power_on_reset is relied on to restore RAM.
class Lockstep : public ::testing::Test {
protected:
    CPUState cpu{};
    void SetUp() override {
        psx_dispatch_reset_for_test();
        psx_cycles_power_on_reset();
        interrupts_power_on_reset();
        interp_power_on_reset();
        traps_power_on_reset();
        ls_power_on_reset();
        std::memset(ram(), 0, g_psx_ram_size);
        dirty_ram_boot_clear();
        // Copied straight into RAM without passing the bus, so the range is marked executable by a
        // separate call.
        std::memcpy(ram() + (k_fn & 0x1FFFFF), k_routine, sizeof k_routine);
        dirty_ram_mark_executable_range(k_fn & 0x1FFFFFFF, sizeof k_routine);
        // With these inputs the routine stores 41 + 1 = 42 at offset 4 and returns 42 + 100 = 142.
        // The 7 at offset 12 is what a misdirected second load picks up.
        psx_write_word(k_data, 41);
        psx_write_word(k_data + 8, 100);
        psx_write_word(k_data + 12, 7);
        g_fault = k_none;
        g_block_leaders = false;
        start_cpu();
    }
    void TearDown() override {
        ls_power_on_reset();
        // The pointer refers into this fixture's cpu, which is destroyed after the test, so it
        // must be cleared here.
        psx_irq_set_cause_ptr(nullptr);
        psx_dispatch_reset_for_test();
        psx_cycles_power_on_reset();
    }
    void start_cpu() {
        psx_cpu_state_construct(&cpu);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        cpu.gpr[4] = k_data;
        cpu.gpr[29] = 0x801FFF00;
        cpu.gpr[31] = k_ret;
    }
    void interpret() { psx_dispatch_loop(&k_interp_table, &cpu, k_fn, k_ret); }
    // One call of compiled code as the interpreter makes it.
    void compiled_call() {
        // ls_func_enter arms the compare, the leader report inside func_routine starts the
        // recording, and ls_func_exit runs the interpreter against it. The last argument of the
        // exit call says whether compiled code ran.
        ls_func_enter(k_fn, 1);
        func_routine(&cpu);
        ls_func_exit(k_fn, &cpu, 1);
    }
    static std::string func_json() {
        char buf[4096];
        const int n = ls_get_func_json(buf, sizeof buf);
        EXPECT_EQ(size_t(n), std::strlen(buf));
        return buf;
    }
    static std::string block_json() {
        char buf[4096];
        const int n = ls_get_diverge_json(buf, sizeof buf);
        EXPECT_EQ(size_t(n), std::strlen(buf));
        return buf;
    }
};

// ---- the trace at the bus ---------------------------------------------------

struct Op {
    char kind;  // 'R' or 'W'
    // For a read the value is unused; what it returns comes from RAM or from the trace.
    uint32_t size, address, value;
};

void bus(const Op& o) {
    if (o.kind == 'R') {
        if (o.size == 4) psx_read_word(o.address);
        if (o.size == 2) psx_read_half(o.address);
        if (o.size == 1) psx_read_byte(o.address);
        return;
    }
    if (o.size == 4) psx_write_word(o.address, o.value);
    if (o.size == 2) psx_write_half(o.address, o.value);
    if (o.size == 1) psx_write_byte(o.address, o.value);
}

// Mixes directions and sizes, so a replay can differ in each of them.
const Op k_recorded[] = {
    {'R', 4, k_data, 0}, {'W', 4, k_data + 4, 5}, {'R', 2, k_data + 8, 0}, {'W', 1, k_data + 16, 7}};

struct ReplayCase {
    const char* name;
    std::vector<Op> ops;
    int ok;
    // idx is how many trace entries the replay consumed. expected is what the replaying side did
    // and actual is what the trace holds: replaying a write of 6 over a recorded 5 gives 6 and 5.
    uint32_t idx, kind, expected, actual;
};

// A wrong written value still consumes its entry, so the later accesses line up and idx reaches 4.
// A wrong address leaves the replay at that entry. A differing number of accesses sets no kind and
// shows only in the result of 0, with idx 3 for one fewer and 4 for one more.
const ReplayCase k_replays[] = {
    {"the same accesses", {k_recorded[0], k_recorded[1], k_recorded[2], k_recorded[3]}, 1, 4, 0, 0, 0},
    {"a read of another address",
     {{'R', 4, k_data + 4, 0}, k_recorded[1], k_recorded[2], k_recorded[3]},
     0,
     0,
     LS_MISMATCH_READ_ADDR,
     k_data + 4,
     k_data},
    {"a read of another size", {{'R', 2, k_data, 0}}, 0, 0, LS_MISMATCH_READ_ADDR, k_data, k_data},
    {"a write of another value stays aligned",
     {k_recorded[0], {'W', 4, k_data + 4, 6}, k_recorded[2], k_recorded[3]},
     0,
     4,
     LS_MISMATCH_WRITE_VALUE,
     6,
     5},
    {"a write to another address is not consumed",
     {k_recorded[0], {'W', 4, k_data + 12, 5}, k_recorded[2], k_recorded[3]},
     0,
     1,
     LS_MISMATCH_WRITE_ADDR,
     k_data + 12,
     k_data + 4},
    {"a write where a read was recorded", {{'W', 4, k_data, 0}}, 0, 0, LS_MISMATCH_WRITE_ADDR, k_data, k_data},
    {"one access fewer", {k_recorded[0], k_recorded[1], k_recorded[2]}, 0, 3, 0, 0, 0},
    {"one access more", {k_recorded[0], k_recorded[1], k_recorded[2], k_recorded[3], k_recorded[0]}, 0, 4, 0, 0, 0},
};

TEST_F(Lockstep, ReplayComparesWithTheTraceAndNeverWritesMemory) {
    for (const ReplayCase& c : k_replays) {
        SCOPED_TRACE(c.name);
        ls_power_on_reset();
        // Puts back the input that the previous case overwrote with 99.
        psx_write_word(k_data, 41);
        ASSERT_EQ(1, ls_shadow_record_begin());
        for (const Op& o : k_recorded) bus(o);
        // Starts at 9 so that the 0 checked below proves the call wrote it.
        uint32_t entries = 0, saw = 9;
        ASSERT_EQ(1, ls_shadow_record_end(&entries, &saw));
        EXPECT_EQ(4u, entries);
        EXPECT_EQ(0u, saw);
        LsTraceEntry e{};
        ASSERT_EQ(1, ls_trace_entry(1, &e));
        EXPECT_EQ(1u, e.kind);
        EXPECT_EQ(4u, e.size);
        EXPECT_EQ(k_data + 4, e.address);
        EXPECT_EQ(5u, e.value);
        EXPECT_EQ(0, ls_trace_entry(4, &e));

        psx_write_word(k_data, 99);  // a replay sees what was recorded, not RAM
        const std::vector<uint8_t> before = ram_copy();
        ASSERT_EQ(1, ls_shadow_replay_begin());
        // When the case opens with the recorded load, that load is made here to check that it
        // yields 41 and not the 99 now in RAM. The loop then starts at 1, so it is not replayed
        // twice.
        if (c.ops[0].kind == 'R' && c.ops[0].size == 4 && c.ops[0].address == k_data) {
            EXPECT_EQ(41u, psx_read_word(k_data));
            for (size_t k = 1; k < c.ops.size(); ++k) bus(c.ops[k]);
        } else {
            for (const Op& o : c.ops) bus(o);
        }
        uint32_t idx = 0, kind = 0, pc = 0, address = 0, expected = 0, actual = 0;
        EXPECT_EQ(c.ok, ls_shadow_replay_end(&idx, &kind, &pc, &address, &expected, &actual));
        EXPECT_EQ(c.idx, idx);
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.expected, expected);
        EXPECT_EQ(c.actual, actual);
        EXPECT_TRUE(before == ram_copy());
        EXPECT_EQ(0, g_ls_mode);
        EXPECT_EQ(0, g_ls_replay_active);
    }
}

TEST_F(Lockstep, TheAccessPastTheTracesCapacitySetsOverflowAndReplayIsRefused) {
    // Tries the last count that fits and the first that does not. One access too many leaves the
    // count at the capacity, and both ending the recording and replaying it return 0.
    for (uint32_t count : {uint32_t(LS_TRACE_CAPACITY), uint32_t(LS_TRACE_CAPACITY) + 1}) {
        SCOPED_TRACE(count);
        ls_power_on_reset();
        ASSERT_EQ(1, ls_shadow_record_begin());
        // The mask keeps the reads within 256 words of k_data, however large the capacity is.
        for (uint32_t k = 0; k < count; ++k) psx_read_word(k_data + 4 * (k & 0xFF));
        const int over = count > LS_TRACE_CAPACITY;
        EXPECT_EQ(over, ls_trace_overflowed());
        EXPECT_EQ(LS_TRACE_CAPACITY, ls_trace_count());
        EXPECT_EQ(!over, ls_shadow_record_end(nullptr, nullptr));
        EXPECT_EQ(!over, ls_shadow_replay_begin());
        // Gives up the replay that the fitting case has just started, so the mode does not stay
        // set.
        ls_shadow_abort();
    }
}

TEST_F(Lockstep, ShadowOwnershipSuppressionAndUnreplayableRecordings) {
    EXPECT_EQ(0, ls_shadow_record_end(nullptr, nullptr));
    EXPECT_EQ(0, ls_shadow_replay_end(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1, ls_shadow_record_begin());
    // A recording in progress owns the trace: a second recording and a replay are both refused
    // until it ends or is aborted.
    EXPECT_EQ(0, ls_shadow_record_begin());
    EXPECT_EQ(0, ls_shadow_replay_begin());
    ls_suppress_begin();
    psx_read_word(k_data);  // the debug server's own look
    ls_suppress_end();
    // One end more than there were begins; the suppression count must stay at 0 and not go
    // negative, or the next read would not be recorded.
    ls_suppress_end();
    EXPECT_EQ(0, g_ls_suppress_record);
    psx_read_word(k_data + 4);
    EXPECT_EQ(1u, ls_trace_count());
    // An exception does not spoil a shadow recording. It is reported through the second output,
    // and the caller decides what to do with it.
    ls_note_exception_entry();
    uint32_t entries = 0, saw = 0;
    EXPECT_EQ(1, ls_shadow_record_end(&entries, &saw));
    EXPECT_EQ(1u, entries);
    EXPECT_EQ(1u, saw);

    // A store with the cache isolated cannot be replayed.
    ASSERT_EQ(1, ls_shadow_record_begin());
    uint32_t sr = 0x10000;  // cache isolated
    memory_set_sr_ptr(&sr);
    psx_write_word(0x80000100, 1);
    // sr is a local variable, so the memory code must let go of it before the test returns.
    memory_set_sr_ptr(nullptr);
    EXPECT_EQ(0, ls_shadow_record_end(nullptr, nullptr));
    EXPECT_EQ(0, ls_shadow_replay_begin());

    ASSERT_EQ(1, ls_shadow_record_begin());
    // An abort releases the trace without ending the recording, which the next begin returning 1
    // confirms.
    ls_shadow_abort();
    EXPECT_EQ(0, g_ls_mode);
    EXPECT_EQ(1, ls_shadow_record_begin());
    ls_shadow_abort();
}

// ---- an interpreted routine, recorded and replayed -------------------------

TEST_F(Lockstep, InterpretedRoutineRecordedAndReplayedShowsNoDivergence) {
    ASSERT_EQ(1, ls_shadow_record_begin());
    interpret();
    uint32_t entries = 0;
    ASSERT_EQ(1, ls_shadow_record_end(&entries, nullptr));
    // Two loads and one store: the six instruction fetches are not part of the trace.
    EXPECT_EQ(3u, entries);
    const CPUState recorded = cpu;
    EXPECT_EQ(42u + 100u, recorded.gpr[2]);
    EXPECT_EQ(42u, psx_read_word(k_data + 4));

    // The same start again: the inputs changed in RAM, the replay does not see it.
    psx_write_word(k_data, 1000);
    psx_write_word(k_data + 4, 0);
    const std::vector<uint8_t> before = ram_copy();
    start_cpu();
    ASSERT_EQ(1, ls_shadow_replay_begin());
    interpret();
    uint32_t idx = 0, kind = 9;
    EXPECT_EQ(1, ls_shadow_replay_end(&idx, &kind, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(3u, idx);
    EXPECT_EQ(0u, kind);
    // r8, r9 and v0 come out as 42, 100 and 142 again, although RAM now holds 1000 at the first
    // input.
    for (uint32_t r : {2u, 8u, 9u}) EXPECT_EQ(recorded.gpr[r], cpu.gpr[r]) << "r" << r;
    EXPECT_TRUE(before == ram_copy());

    // Started from another a0, the routine reads elsewhere.
    start_cpu();
    cpu.gpr[4] = k_data + 0x40;
    // One recording can be replayed more than once; this second replay uses it without recording
    // again.
    ASSERT_EQ(1, ls_shadow_replay_begin());
    interpret();
    uint32_t address = 0, expected = 0, actual = 0;
    EXPECT_EQ(0, ls_shadow_replay_end(&idx, &kind, nullptr, &address, &expected, &actual));
    EXPECT_EQ(uint32_t(LS_MISMATCH_READ_ADDR), kind);
    EXPECT_EQ(k_data + 0x40, expected);
    EXPECT_EQ(k_data, actual);
    EXPECT_TRUE(before == ram_copy());
}

// ---- function compare ------------------------------------------------------

struct FuncCase {
    const char* name;
    uint32_t fault;
    uint32_t found;
    const char* kind;
    // For a memory mismatch, address is where the interpreter's access went. reg is the register
    // number for a gpr mismatch and 0 otherwise.
    uint32_t address, interp, compiled, reg;
};

// interp and compiled hold the two sides' values or addresses, except in the two trace kinds.
// There the extra read leaves a trace of 4 entries of which the interpreter uses 3, and the
// omitted store leaves 2, both used up before the interpreter reaches its sw.
const FuncCase k_funcs[] = {
    {"compiled agrees", k_none, 0, "none", 0, 0, 0, 0},
    {"a stored value differs", k_write_value, 1, "write-val", k_data + 4, 42, 43, 0},
    {"a store lands elsewhere", k_write_addr, 1, "write-addr", k_data + 4, k_data + 4, k_data + 12, 0},
    {"a read comes from elsewhere", k_read_addr, 1, "read-addr", k_data + 8, k_data + 8, k_data + 12, 0},
    {"compiled code made one access more", k_extra_read, 1, "trace-leftover", 0, 4, 3, 0},
    {"compiled code made one access fewer", k_no_write, 1, "trace-exhausted", 0, 2, 2, 0},
    {"a register differs", k_bad_v0, 1, "gpr", 0, 142, 143, 2},
    {"HI differs", k_bad_hi, 1, "hi", 0, 0, 1, 0},
};

TEST_F(Lockstep, FunctionCompareFindsTheFirstDivergenceAndLeavesRamAsCompiledCodeLeftIt) {
    for (const FuncCase& c : k_funcs) {
        SCOPED_TRACE(c.name);
        ls_power_on_reset();
        // Clears the result of the previous case.
        psx_write_word(k_data + 4, 0);
        start_cpu();
        // Comes after the reset, which sets the window back to [0,0], where nothing is compared.
        ls_func_set_window(0, 1000);
        g_fault = c.fault;
        ls_func_enter(k_fn, 1);
        func_routine(&cpu);
        // Taken between the compiled run and the exit call, because the interpreter's run happens
        // inside ls_func_exit and may change neither RAM nor the cycle count.
        const std::vector<uint8_t> after_compiled = ram_copy();
        const uint64_t cycles = psx_get_cycle_count();
        ls_func_exit(k_fn, &cpu, 1);
        EXPECT_TRUE(after_compiled == ram_copy());
        EXPECT_EQ(cycles, psx_get_cycle_count());
        EXPECT_EQ(0, g_ls_mode);
        EXPECT_EQ(0, g_ls_replay_active);
        const FunctionDivergence* d = ls_func_divergence();
        EXPECT_EQ(1u, d->checked);
        EXPECT_EQ(c.found, d->found);
        const std::string j = func_json();
        EXPECT_NE(std::string::npos, j.find(std::string("\"kind\":\"") + c.kind + "\"")) << j;
        if (!c.found) continue;
        EXPECT_EQ(c.address, d->address);
        EXPECT_EQ(c.interp, d->interp_value);
        EXPECT_EQ(c.compiled, d->compiled_value);
        EXPECT_EQ(c.reg, d->reg);
        EXPECT_EQ(k_fn | 0x80000000u, d->entry);
        char want[128];
        std::snprintf(want, sizeof want, "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%u",
                      c.interp, c.compiled, c.reg);
        EXPECT_NE(std::string::npos, j.find(want)) << j;
        // The trace starts with the first load: a read of 4 bytes that returned 0x29, which is 41.
        EXPECT_NE(std::string::npos, j.find("\"trace\":[\"R4:80100000=00000029\",")) << j;
        EXPECT_EQ("]}", j.substr(j.size() - 2));

        // The first divergence stays; later calls are not compared.
        const uint32_t kind = d->kind;
        g_fault = k_bad_hi;
        start_cpu();
        compiled_call();
        EXPECT_EQ(1u, d->checked);
        EXPECT_EQ(kind, d->kind);
    }
}

// The interpreter arms and closes the compare around every compiled call it makes.
TEST_F(Lockstep, InterpreterComparesTheCompiledCallsItMakes) {
    static const PsxGameDispatchRow rows[] = {{k_fn, 0, 0, 1, func_routine}};
    // One slot per word from 0x40000 to 0x40014, so six. The first holds row number plus one, and
    // 0 marks a word where no compiled code can be entered.
    static const uint16_t index[6] = {1, 0, 0, 0, 0, 0};
    static const PsxCodeRange ranges[] = {{k_fn, sizeof k_routine}};
    static const PsxGameTables tables = {rows, 1, index, 6, 0x40000, 0x40014, ranges, 1, 0x40000, 0x1000};
    const uint32_t floor = g_overlay_region_floor;
    // Keeps the routine's text at 0x40000 below the overlay floor, as the compiled lookup needs.
    g_overlay_region_floor = 0x200000;
    dirty_ram_register_text_image(k_fn & 0x1FFFFFFF, reinterpret_cast<const uint8_t*>(k_routine), sizeof k_routine);
    psx_set_game_tables(&tables);
    ls_func_set_window(0, 10);
    g_fault = k_write_value;
    // No enter or exit call is made by the test; a checked count of 1 shows that the interpreter
    // made them.
    EXPECT_EQ(1, interp_enter_compiled(&cpu, k_fn));
    const FunctionDivergence* d = ls_func_divergence();
    EXPECT_EQ(1u, d->checked);
    EXPECT_EQ(1u, d->found);
    EXPECT_EQ(uint32_t(LSF_WRITE_VAL), d->kind);
    EXPECT_EQ(k_ret, cpu.pc);
    EXPECT_EQ(0, g_ls_mode);
    // The tables, the text image and the floor are process-wide and would otherwise reach later
    // tests.
    psx_set_game_tables(nullptr);
    dirty_ram_power_on_reset();
    g_overlay_region_floor = floor;
}

// The counters are not reset between the steps, so the expected numbers are running totals, such
// as 1 and then 2 for skipped_unhandled. Changing the window keeps them too.
TEST_F(Lockstep, FunctionCompareSkipsAreCounted) {
    // No window: nothing armed, nothing counted.
    compiled_call();
    const FunctionDivergence* d = ls_func_divergence();
    EXPECT_EQ(0u, d->checked + d->skipped_exception + d->skipped_overflow + d->skipped_unhandled + d->skipped_conflict +
                      d->skipped_outside);
    ls_func_set_window(5, 10);
    compiled_call();
    EXPECT_EQ(1u, ls_func_divergence()->skipped_outside);

    ls_func_set_window(0, 10);
    g_fault = k_no_leader;  // recording starts only at a block leader
    start_cpu();
    compiled_call();
    EXPECT_EQ(1u, ls_func_divergence()->skipped_unhandled);

    g_fault = k_none;
    start_cpu();
    ls_func_enter(k_fn, 1);
    func_routine(&cpu);
    ls_func_exit(k_fn, &cpu, 0);  // compiled code did not run
    EXPECT_EQ(2u, ls_func_divergence()->skipped_unhandled);

    start_cpu();
    ls_func_enter(k_fn, 1);
    func_routine(&cpu);
    ls_func_exit(k_fn + 8, &cpu, 1);  // another address returned
    EXPECT_EQ(1u, ls_func_divergence()->skipped_conflict);

    start_cpu();
    ls_func_enter(k_fn, 1);
    func_routine(&cpu);
    ls_note_exception_entry();
    ls_func_exit(k_fn, &cpu, 1);
    EXPECT_EQ(1u, ls_func_divergence()->skipped_exception);

    // The shadow recording owns the trace, so the function compare cannot arm and counts a
    // conflict already on entry.
    ASSERT_EQ(1, ls_shadow_record_begin());
    ls_func_enter(k_fn, 1);
    EXPECT_EQ(2u, ls_func_divergence()->skipped_conflict);
    ls_shadow_abort();

    ls_func_enter(0x80001000, 1);  // kernel area: never armed
    ls_func_exit(0x80001000, &cpu, 1);

    // In this mode the call counts as checked, but the wrong v0 is not reported.
    ls_func_set_record_only(1);
    start_cpu();
    g_fault = k_bad_v0;
    compiled_call();
    EXPECT_EQ(1u, ls_func_divergence()->checked);
    EXPECT_EQ(0u, ls_func_divergence()->found);
    const std::string j = func_json();
    // The JSON uses other names than the struct: skipped_irq is skipped_exception, and
    // skipped_disabled is skipped_outside.
    EXPECT_NE(std::string::npos,
              j.find("\"segments_checked\":1,\"skipped_irq\":1,\"skipped_overflow\":0,\"skipped_unhandled\":2,"
                     "\"skipped_conflict\":2,\"skipped_disabled\":1,\"window\":[0,10]"))
        << j;
    EXPECT_EQ(0, g_ls_mode);
}

// ---- block compare ---------------------------------------------------------

TEST_F(Lockstep, BlockCompareReplaysEachBlockAgainstTheInterpreter) {
    struct BlockCase {
        const char* name;
        uint32_t fault;
        int record_only;
        uint32_t found;
        const char* kind;
    } const cases[] = {
        {"blocks agree", k_none, 0, 0, "none"},
        {"a stored value differs", k_write_value, 0, 1, "write-val"},
        {"a read comes from elsewhere", k_read_addr, 0, 1, "read-addr"},
        {"one access more", k_extra_read, 0, 1, "compiled-extra-ops"},
        {"record only", k_write_value, 1, 0, "none"},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        ls_power_on_reset();
        ls_set_window(0, 10);
        ls_set_record_only(c.record_only);
        g_block_leaders = true;
        g_fault = c.fault;
        start_cpu();
        const std::vector<uint8_t> before = ram_copy();
        // One call reports two leaders. The first starts a recording; the second ends it, replays
        // the block in the interpreter and, if no divergence was found, starts recording the next
        // block.
        func_routine(&cpu);
        EXPECT_EQ(c.found ? 0 : 1, g_ls_mode);  // the second block records
        // Leaving the window ends the recording in progress.
        ls_set_window(5, 10);
        // The changed window takes effect at a leader, so one more is reported. The recording it
        // ends is dropped without a compare, and blocks_checked stays at 1.
        ls_at_leader(k_fn, &cpu);
        EXPECT_EQ(0, g_ls_mode);
        const BlockDivergence* d = ls_block_divergence();
        EXPECT_EQ(1u, d->blocks_checked);
        EXPECT_EQ(c.found, d->found);
        const std::string j = block_json();
        EXPECT_NE(std::string::npos, j.find(std::string("\"kind\":\"") + c.kind + "\"")) << j;
        EXPECT_NE(std::string::npos, j.find("\"reg\":0,")) << j;
        if (c.found) {
            EXPECT_EQ(k_fn, d->block);
        }
        // Only the compiled code's store reached RAM.
        std::vector<uint8_t> want = before;
        const uint32_t stored = c.fault == k_write_value ? 43 : 42;
        const uint32_t at = (k_data + (c.fault == k_write_addr ? 12 : 4)) & 0x1FFFFF;
        std::memcpy(want.data() + at, &stored, 4);
        EXPECT_TRUE(want == ram_copy());
    }
}

TEST_F(Lockstep, JsonFitsTheBufferAndNamesUnknownKindsNone) {
    ls_func_set_window(0, 10);
    g_fault = k_write_value;
    compiled_call();
    char big[4096];
    const int full = ls_get_func_json(big, sizeof big);
    ASSERT_GT(full, 0);
    // full does not count the terminator, so full + 1 is the smallest size that holds the whole
    // text. Smaller buffers get a shortened but terminated string, empty for size 1, and the
    // returned length is what was really written. The fill with 'x' exposes a missing terminator.
    for (int size : {1, 16, 200, full - 10, full, full + 1}) {
        std::vector<char> buf(size_t(size), 'x');
        const int n = ls_get_func_json(buf.data(), size);
        EXPECT_LT(n, size);
        EXPECT_EQ(size_t(n), std::strlen(buf.data())) << size;
    }
    EXPECT_EQ(0, ls_get_func_json(nullptr, 10));
    EXPECT_EQ(0, ls_get_diverge_json(big, 0));
    const std::string empty = block_json();
    EXPECT_EQ(0u, empty.find("{\"found\":0,\"kind\":\"none\",\"frame\":0,\"block\":\"0x00000000\""));
    EXPECT_EQ("\"trace\":[]}", empty.substr(empty.size() - 11));
}

TEST_F(Lockstep, PowerOnClearsModesWindowsAndDivergences) {
    ls_func_set_window(0, 10);
    g_fault = k_bad_v0;
    compiled_call();
    ASSERT_EQ(1u, ls_func_divergence()->found);
    // Leaves a recording open with one entry in it, so the reset has to close it as well as clear
    // the divergence. The last begin succeeds only if ownership was released.
    ls_shadow_record_begin();
    psx_read_word(k_data);
    ls_power_on_reset();
    EXPECT_EQ(0, g_ls_mode);
    EXPECT_EQ(0u, ls_trace_count());
    EXPECT_EQ(0u, ls_func_divergence()->found);
    EXPECT_EQ(0u, ls_func_divergence()->checked);
    EXPECT_NE(std::string::npos, func_json().find("\"window\":[0,0]"));
    EXPECT_EQ(1, ls_shadow_record_begin());
}

}  // namespace
