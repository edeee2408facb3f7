// The guest function override table: add rules, guards, hits, the cycle charge
// and call-original, with guest code run by the real interpreter.
#include "mods/plugins/func_override.h"

#include <string>

#include "mods/plugins/mod_plugins.h"
#include "mods/session/mod_runtime.h"
#include "runtime/core/timing/cycles.h"
#include "tests/mods/mod_registry_guard.h"
#include "tests/runtime/core/cpu/interp_harness.h"

namespace interp_test {
namespace {
using namespace mips;

// Both addresses lie in KSEG0. Masked with 0x1FFFFFFF they give the physical 0x00020000 and
// 0x00030000, the form the override table stores.
constexpr uint32_t k_caller = 0x80020000;
constexpr uint32_t k_func = 0x80030000;
constexpr uint32_t T0 = 8, V0 = 2, S0 = 16, RA = 31;
// The guest function: t0 += 1, v0 = 5.
const std::vector<uint32_t> k_body = {addiu(T0, T0, 1), jr(RA), addiu(V0, 0, 5)};

int g_calls = 0;
// The return value of replacement: 1 means the call was handled, 0 lets the guest function run as
// well.
int g_answer = 1;
int replacement(CPUState* cpu) {
    ++g_calls;
    // 0x77 differs from the 5 of the guest body, so v0 shows which of the two ran last. t0 is left
    // alone and shows whether the body ran at all.
    cpu->gpr[V0] = 0x77;
    return g_answer;
}
int calls_original(CPUState* cpu) {
    ++g_calls;
    func_override_call_original(cpu);
    // Adds to the result of the guest body, so 5 becomes 0x105 only if the original really ran
    // before this line.
    cpu->gpr[V0] += 0x100;
    return 1;
}
int other(CPUState*) { return 1; }
int invoker(CPUState* cpu, FuncOverrideFn fn, void* context) {
    // The context is an int that counts the calls, which proves that the pointer given at
    // registration arrives here unchanged.
    ++*static_cast<int*>(context);
    return fn(cpu);
}

// Nested guest calls of a replacement run in the interpreter until they return.
void interp_call(CPUState* cpu, uint32_t pc, uint32_t stop) {
    cpu->pc = pc;
    while (cpu->pc && cpu->pc != stop) {
        const uint32_t at = cpu->pc;
        // Cleared before each dispatch, so a run that leaves no next address ends the loop instead
        // of starting the same code again.
        cpu->pc = 0;
        if (!dirty_ram_dispatch(cpu, at, stop)) break;
    }
}
const PsxBiosImage k_image = {};
// The initialiser is positional, so interp_call must stay in its slot if the struct changes. Apart
// from the empty image, the other members are null or zero.
const PsxBiosBackend k_backend = {&k_image, nullptr, interp_call, nullptr, 0, nullptr, 0};

// Puts a small guest caller and the guest function into memory for each test and makes the nested
// calls of a replacement run in the interpreter.
class FuncOverride : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        // The active backend is a global, so the old one is kept here and put back in TearDown;
        // otherwise later tests would run with this one.
        saved_backend = psx_bios_active;
        psx_bios_active = &k_backend;
        // The counters are globals too and would carry over from one test to the next.
        g_calls = 0;
        g_answer = 1;
        // Caller: keep ra in s0, call the function, return through s0.
        put_words(k_caller, {addu(S0, RA, 0), jal(k_func), nop(), jr(S0), nop()});
        // Written anew for each test, so guard words taken from k_body match what is in memory.
        put_words(k_func, k_body);
    }
    void TearDown() override {
        psx_bios_active = saved_backend;
    }
    const PsxBiosBackend* saved_backend = nullptr;
    // Held for the whole test, since gtest creates a new fixture object for each one.
    kelvane_test::ModRegistryGuard registries;
    // Clears both result registers first, so t0 == 1 afterwards means that the guest body ran
    // exactly once in this call.
    bool call() {
        cpu.gpr[T0] = 0;
        cpu.gpr[V0] = 0;
        return run(k_caller);
    }
    // Reads one table entry through the public getter. Guard count and cycles come back as plain
    // ints and are copied into the struct; members the getter does not deliver stay zero.
    FuncOverrideEntry entry(int index) {
        FuncOverrideEntry e{};
        int guarded = 0, credit = 0;
        EXPECT_EQ(1, func_override_get_ex(index, e.name, sizeof e.name, &e.address, &e.hits, &e.guard_misses,
                                          &guarded, &credit));
        e.guard_count = uint32_t(guarded);
        e.cycles = credit;
        return e;
    }
};

// Code 0 means added, 2 a refused argument and 3 an address already taken. Code 1, for a full
// table, has its own test.
TEST_F(FuncOverride, AddCodes) {
    const uint32_t guards[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        // One signature for all the add functions, so a single list of cases can drive them. The
        // wrappers capture nothing, which is what lets them convert to this pointer type.
        int (*add)(uint32_t address, const uint32_t* guards, uint32_t count, int32_t cycles);
        uint32_t address;
        const uint32_t* guards;
        uint32_t count;
        int32_t cycles;
        int code;
    };
    // The plain form has no guards, so the two guard columns of its rows are ignored.
    auto plain = [](uint32_t a, const uint32_t*, uint32_t, int32_t c) {
        return func_override_add("p", a, replacement, c);
    };
    auto guarded = [](uint32_t a, const uint32_t* g, uint32_t n, int32_t c) {
        return func_override_add_guarded("g", a, replacement, g, n, c);
    };
    auto package = [](uint32_t a, const uint32_t* g, uint32_t n, int32_t c) {
        return func_override_add_package("k", a, replacement, g, n, c);
    };
    // Static because a lambda without captures can use it, while a normal local would need a
    // capture and break the conversion to a function pointer.
    static int context = 0;
    auto scoped = [](uint32_t a, const uint32_t* g, uint32_t n, int32_t c) {
        return func_override_add_package_scoped("s", a, replacement, g, n, c, invoker, &context);
    };
    auto scoped_no_invoker = [](uint32_t a, const uint32_t* g, uint32_t n, int32_t c) {
        return func_override_add_package_scoped("s", a, replacement, g, n, c, nullptr, &context);
    };
    auto scoped_no_context = [](uint32_t a, const uint32_t* g, uint32_t n, int32_t c) {
        return func_override_add_package_scoped("s", a, replacement, g, n, c, invoker, nullptr);
    };
    auto plain_null = [](uint32_t a, const uint32_t*, uint32_t, int32_t c) {
        return func_override_add("p", a, nullptr, c);
    };
    // The rows share one table and their order matters. 0x80010000, 0x00010000 and 0xA0010000 all
    // mask to 0x00010000, so the first is added and the other two give 3. A refused row leaves its
    // address free for a later one, as with 0x80010010.
    const Case cases[] = {
        {"plain", plain, 0x80010000, nullptr, 0, 0, 0},
        {"same physical address", plain, 0x00010000, nullptr, 0, 0, 3},
        {"same address through KSEG1", guarded, 0xA0010000, guards, 1, 0, 3},
        {"physical 0", plain, 0x80000000, nullptr, 0, 0, 2},
        {"no replacement", plain_null, 0x80010010, nullptr, 0, 0, 2},
        {"charge below -1", plain, 0x80010010, nullptr, 0, -2, 2},
        {"self-charging", plain, 0x80010010, nullptr, 0, -1, 0},
        {"guarded without words", guarded, 0x80010020, nullptr, 1, 0, 2},
        {"guarded count 0", guarded, 0x80010020, guards, 0, 0, 2},
        {"guarded count 5", guarded, 0x80010020, guards, 5, 0, 2},
        {"guarded count 4", guarded, 0x80010020, guards, 4, 0, 0},
        {"package count 0 without words", package, 0x80010030, nullptr, 0, 0, 0},
        {"package count 1 without words", package, 0x80010040, nullptr, 1, 0, 2},
        {"package count 5", package, 0x80010040, guards, 5, 0, 2},
        {"scoped", scoped, 0x80010040, guards, 2, 40, 0},
        {"scoped without invoker", scoped_no_invoker, 0x80010050, nullptr, 0, 0, 2},
        {"scoped without context", scoped_no_context, 0x80010050, nullptr, 0, 0, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, c.add(c.address, c.guards, c.count, c.cycles)) << c.what;
    // Five rows expect code 0: plain, self-charging, guarded count 4, package count 0 and scoped.
    // Refused rows must not take up an entry.
    EXPECT_EQ(5, func_override_count());
    // Index 4 is the last accepted row, the scoped one. Its address reads back in physical form,
    // 0x00010040 and not 0x80010040.
    const FuncOverrideEntry e = entry(4);
    EXPECT_STREQ("s", e.name);
    EXPECT_EQ(0x00010040u, e.address);
    EXPECT_EQ(2u, e.guard_count);
    EXPECT_EQ(40, e.cycles);
    EXPECT_EQ(-1, entry(1).cycles);
    // With five entries the valid indexes are 0 to 4, so 5 and -1 are the nearest ones outside.
    // Both must give 0 without using the null outputs.
    EXPECT_EQ(0, func_override_get(5, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(0, func_override_get(-1, nullptr, 0, nullptr, nullptr));
}

TEST_F(FuncOverride, TableHoldsAtMost128AndNamesAreCut) {
    const std::string long_name(70, 'n');
    ASSERT_EQ(0, func_override_add(long_name.c_str(), 0x80040000, replacement, 0));
    ASSERT_EQ(0, func_override_add(nullptr, 0x80040004, replacement, 0));
    // Two entries exist already, so this adds 126 more at word steps and brings the table to
    // exactly 128.
    for (uint32_t i = 2; i < 128; ++i) ASSERT_EQ(0, func_override_add("x", 0x80040000 + 4 * i, replacement, 0));
    EXPECT_EQ(1, func_override_add("x", 0x80050000, replacement, 0));
    EXPECT_EQ(1, func_override_add("x", 0x80000000, replacement, 0)) << "full is checked before the address";
    EXPECT_EQ(128, func_override_count());
    // The name of 70 characters is cut to 63, and the null name above is stored as an empty
    // string.
    EXPECT_EQ(std::string(63, 'n'), entry(0).name);
    EXPECT_STREQ("", entry(1).name);
    // Room for four characters and the terminator, so the getter must cut the name again to fit
    // the caller's buffer.
    char small[5];
    uint32_t address = 0;
    ASSERT_EQ(1, func_override_get(0, small, sizeof small, &address, nullptr));
    EXPECT_STREQ("nnnn", small);
    EXPECT_EQ(0x00040000u, address);
}

TEST_F(FuncOverride, InstallPublishesTheDispatcherOnlyForANonEmptyTable) {
    // With an empty table the hook stays null, so guest calls have no dispatcher to go through.
    // Installing again after an add publishes it.
    func_override_install();
    EXPECT_EQ(nullptr, g_psx_func_override_hook);
    ASSERT_EQ(0, func_override_add("f", k_func, replacement, 0));
    func_override_install();
    EXPECT_EQ(&func_override_dispatch, g_psx_func_override_hook);
}

TEST_F(FuncOverride, HandledCallReplacesTheGuestFunction) {
    ASSERT_EQ(0, func_override_add("f", k_func, replacement, 0));
    func_override_install();
    ASSERT_TRUE(call());
    EXPECT_EQ(0x77u, cpu.gpr[V0]);
    EXPECT_EQ(0u, cpu.gpr[T0]) << "the guest body did not run";
    EXPECT_EQ(1u, entry(0).hits);
    // Once the call is over, no override may still count as running.
    EXPECT_EQ(0, func_override_active());
}

TEST_F(FuncOverride, UnhandledCallCountsAHitAndRunsTheGuestWithoutCharge) {
    g_answer = 0;
    // The charge of 40 is there to be withheld: it applies only when the replacement reports the
    // call as handled.
    ASSERT_EQ(0, func_override_add("f", k_func, replacement, 40));
    func_override_install();
    g_psx_cyc_batch = 0;
    const uint64_t before = psx_cycle_count;
    // Dispatched directly, with the physical address, so the cycle count is compared before any
    // guest code runs. This already counts as the first hit; call() below makes the second.
    EXPECT_EQ(0, func_override_dispatch(&cpu, k_func & 0x1FFFFFFF));
    EXPECT_EQ(before, psx_cycle_count);
    ASSERT_TRUE(call());
    EXPECT_EQ(5u, cpu.gpr[V0]);
    EXPECT_EQ(1u, cpu.gpr[T0]);
    EXPECT_EQ(2u, entry(0).hits);
}

TEST_F(FuncOverride, GuardWordsDecideWhetherTheReplacementRuns) {
    const uint32_t match[3] = {k_body[0], k_body[1], k_body[2]};
    // The first word matches and the second differs in one bit, so a check of the first word alone
    // would wrongly let the replacement run.
    const uint32_t second_differs[2] = {k_body[0], k_body[1] ^ 1};
    ASSERT_EQ(0, func_override_add_guarded("bad", k_func, replacement, second_differs, 2, 0));
    func_override_install();
    // Run twice to see that each refused call adds one miss, and that the guest body runs each
    // time in place of the replacement.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(call());
        EXPECT_EQ(1u, cpu.gpr[T0]);
    }
    EXPECT_EQ(0, g_calls);
    EXPECT_EQ(2u, entry(0).guard_misses);
    EXPECT_EQ(0u, entry(0).hits);

    // Empties the table so that the same address can be added again; without this the second add
    // would return 3.
    func_override_reset_for_test();
    ASSERT_EQ(0, func_override_add_guarded("good", k_func, replacement, match, 3, 0));
    func_override_install();
    ASSERT_TRUE(call());
    EXPECT_EQ(0x77u, cpu.gpr[V0]);
    EXPECT_EQ(1u, entry(0).hits);
    EXPECT_EQ(0u, entry(0).guard_misses);
}

TEST_F(FuncOverride, ChargeAdvancesExactlyItsCyclesPlusThePendingBatch) {
    struct Case {
        int32_t cycles;
        uint32_t batch;
        uint64_t advance;
    };
    // A positive charge also takes in the waiting batch: 40 with 7 pending advances the count by
    // 47. Neither 0 nor -1 adds any cycles on its own.
    const Case cases[] = {{40, 0, 40}, {40, 7, 47}, {0, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        func_override_reset_for_test();
        ASSERT_EQ(0, func_override_add_guarded("f", k_func, replacement, k_body.data(), 3, c.cycles));
        // Cycles still waiting from earlier are booked first, so the starting count does not
        // include them and only the batch set next can be added.
        psx_cyc_batch_flush();
        g_psx_cyc_batch = c.batch;
        const uint64_t before = psx_cycle_count;
        EXPECT_EQ(1, func_override_dispatch(&cpu, k_func & 0x1FFFFFFF));
        EXPECT_EQ(before + c.advance, psx_cycle_count) << c.cycles << " + " << c.batch;
        EXPECT_EQ(1u, entry(0).hits);
        // Only a positive charge has to leave the batch and its limit at zero, so the rows with 0
        // and -1 skip this check.
        if (c.cycles > 0) {
            EXPECT_EQ(0u, g_psx_cyc_batch);
            EXPECT_EQ(0u, g_psx_cyc_batch_limit);
        }
    }
}

TEST_F(FuncOverride, CallOriginalRunsTheGuestBodyOnce) {
    ASSERT_EQ(0, func_override_add("f", k_func, calls_original, 0));
    func_override_install();
    func_override_call_original(&cpu);  // outside a replacement: nothing
    EXPECT_EQ(0u, cpu.gpr[T0]);
    // The caller reaches the replacement, which runs the guest body through interp_call, gets v0 =
    // 5 and adds 0x100. If the nested call were overridden again, g_calls would rise above 1.
    ASSERT_TRUE(call());
    EXPECT_EQ(1u, cpu.gpr[T0]) << "the body ran once";
    EXPECT_EQ(0x105u, cpu.gpr[V0]);
    EXPECT_EQ(1, g_calls);
    // The bypass must last for that one nested call only; otherwise this second call would run the
    // plain guest body and leave g_calls at 1.
    ASSERT_TRUE(call());
    EXPECT_EQ(2, g_calls) << "the next call goes to the replacement again";
    EXPECT_EQ(1u, cpu.gpr[T0]);
    EXPECT_EQ(2u, entry(0).hits);
}

TEST_F(FuncOverride, ScopedEntriesGoThroughTheirInvoker) {
    int context = 0;
    ASSERT_EQ(0, func_override_add_package_scoped("s", k_func, replacement, nullptr, 0, 0, invoker, &context));
    func_override_install();
    ASSERT_TRUE(call());
    // The invoker ran once, and v0 below shows that it was handed the real replacement to call.
    EXPECT_EQ(1, context);
    EXPECT_EQ(0x77u, cpu.gpr[V0]);
}

TEST_F(FuncOverride, PackageResetKeepsTheOthersInOrder) {
    EXPECT_EQ(0, func_override_reset_package_armed());
    ASSERT_EQ(0, func_override_add("first", 0x80040000, other, 0));
    // Placed between two ordinary entries, so removing it shows that the later one moves up and
    // the order is kept.
    ASSERT_EQ(0, func_override_add_package("pkg", k_func, replacement, nullptr, 0, 0));
    ASSERT_EQ(0, func_override_add("third", 0x80040008, other, 0));
    func_override_install();
    EXPECT_EQ(1, func_override_reset_package_armed());
    ASSERT_EQ(2, func_override_count());
    EXPECT_STREQ("first", entry(0).name);
    EXPECT_STREQ("third", entry(1).name);
    // Two entries remain, so the hook must stay. At the end of this test the only entry is
    // removed, and the hook must then go back to null without another install.
    EXPECT_EQ(&func_override_dispatch, g_psx_func_override_hook);
    ASSERT_TRUE(call());
    EXPECT_EQ(1u, cpu.gpr[T0]) << "the removed override no longer answers";

    func_override_reset_for_test();
    ASSERT_EQ(0, func_override_add_package("pkg", k_func, replacement, nullptr, 0, 0));
    func_override_install();
    EXPECT_EQ(1, func_override_reset_package_armed());
    EXPECT_EQ(nullptr, g_psx_func_override_hook);
}

TEST_F(FuncOverride, Declarations) {
    using Kelvane::function_override_plugins;
    const uint32_t guards[2] = {0x11, 0x22};
    // Other declarations may already be registered, so positions and counts below are taken
    // relative to this size.
    const size_t base = function_override_plugins().size();
    struct Case {
        const char* id;
        uint32_t address;
        const uint32_t* guards;
        uint32_t count;
        int32_t cycles;
        // Here 1 means accepted and 0 refused, the opposite of the func_override_add functions,
        // where 0 is success.
        int result;
    };
    // The part before the colon is the plug-in id, and a name without a colon is an id by itself.
    // An empty part on either side is refused, as are physical address 0, an address off a word
    // boundary such as 0x8005000E, and bad guard or cycle arguments.
    const Case cases[] = {
        {"t-fo-a:draw", 0x80050000, guards, 2, 40, 1},
        {"t-fo-a:draw", 0x80050000, guards, 2, 40, 0},  // same name, same address
        {"t-fo-a:draw", 0x80050004, nullptr, 0, 0, 1},  // same name, another address
        {"t-fo-b", 0x80050008, nullptr, 0, -1, 1},       // its own plug-in id
        {"t-fo-c:", 0x8005000C, nullptr, 0, 0, 0},
        {":draw", 0x8005000C, nullptr, 0, 0, 0},
        {"", 0x8005000C, nullptr, 0, 0, 0},
        {nullptr, 0x8005000C, nullptr, 0, 0, 0},
        {"t-fo-c", 0x80000000, nullptr, 0, 0, 0},
        {"t-fo-c", 0x8005000E, nullptr, 0, 0, 0},
        {"t-fo-c", 0x8005000C, guards, 5, 0, 0},
        {"t-fo-c", 0x8005000C, nullptr, 1, 0, 0},
        {"t-fo-c", 0x8005000C, nullptr, 0, -2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, psx_mod_register_function_override(c.id, c.address, replacement, c.guards, c.count,
                                                                c.cycles))
            << (c.id ? c.id : "(null)") << " " << std::hex << c.address;
    // The same id and address as some refused rows, but this time only the missing replacement is
    // wrong.
    EXPECT_EQ(0, psx_mod_register_function_override("t-fo-c", 0x8005000C, nullptr, nullptr, 0, 0));
    const auto& d = function_override_plugins();
    // Three rows were accepted. The repeated pair of name and address must not add a second
    // declaration.
    ASSERT_EQ(base + 3, d.size());
    EXPECT_EQ("t-fo-a:draw", d[base].name);
    EXPECT_EQ("t-fo-a", d[base].plugin);
    // A declaration keeps the address as written, segment bits included, whereas the override
    // table stores the physical form.
    EXPECT_EQ(0x80050000u, d[base].address) << "kept unchanged";
    EXPECT_EQ(2u, d[base].guard_count);
    EXPECT_EQ(0x22u, d[base].guards[1]);
    EXPECT_EQ(40, d[base].cycles);
    // Declaring an override does not yet arm it.
    EXPECT_FALSE(d[base].armed);
    EXPECT_EQ("t-fo-b", d[base + 2].plugin);
    EXPECT_TRUE(Kelvane::mod_plugin_registered("t-fo-a"));
    EXPECT_TRUE(Kelvane::mod_plugin_registered("t-fo-b"));
    // Every declaration for this id was refused, and none of them may leave the plug-in
    // registered.
    EXPECT_FALSE(Kelvane::mod_plugin_registered("t-fo-c"));
}

}  // namespace
}  // namespace interp_test
