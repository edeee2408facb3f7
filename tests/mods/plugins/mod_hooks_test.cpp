// Plug-in activation and the hook dispatch of test plug-ins, with guest code
// run by the real interpreter and dispatcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/plugins/func_override.h"
#include "mods/plugins/mod_plugins.h"
#include "mods/session/mod_guest_memory.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/diag/launch_timing.h"
#include "tests/runtime/core/cpu/interp_harness.h"

namespace interp_test {
namespace {
using namespace mips;
using namespace Kelvane;

// The caller stub and its targets lie in separate places of guest RAM, so a test can rewrite one
// without touching another.
constexpr uint32_t k_caller = 0x80020000;
constexpr uint32_t k_func = 0x80030000;
constexpr uint32_t k_other = 0x80030100;
// No test stores code at this address. A call to it can only be answered by the guest function
// registered for it.
constexpr uint32_t k_guest_fn = 0x8F000100;
// Holds a load instruction in the memory address test, and two plug-ins hook it.
constexpr uint32_t k_load_site = 0x80030200;
constexpr uint32_t k_data = 0x80040000;
// MIPS register numbers for the names used in the stubs and checks.
constexpr uint32_t T0 = 8, T1 = 9, V0 = 2, S0 = 16, RA = 31;
// Adds 1 to T0, returns, and sets V0 to 5 in the delay slot of the return. T0 therefore tells
// whether the body ran, and V0 is 5 after a complete run.
const std::vector<uint32_t> k_body = {addiu(T0, T0, 1), jr(RA), addiu(V0, 0, 5)};
// Must stay equal to the first word of k_body, because the instruction hook runs only where memory
// holds the word it was registered with.
const uint32_t k_hooked_word = addiu(T0, T0, 1);

// What the test plug-ins saw and what they do next.
struct Seen {
    // Names of the entry hooks and filters in the order they ran.
    std::vector<std::string> order;
    int resets_c = 0;
    int activations = 0;
    int vblanks = 0;
    // Sums the answers, so a single accepted call would make it nonzero; the tests expect 0.
    int finish_from_callbacks = 0;  // psx_mod_finish_function answers outside entry hooks
    const ModResolution::Plugin* activation_plugin = nullptr;
    // Makes entry_a end the function, which keeps later hooks and the guest body from running.
    bool finish_a = false;
    // The answer filter_b gives: 0 lets the guest function run, nonzero ends it.
    int filter_b = 0;
    int instruction_calls = 0;
    bool move_pc = false;
    // Bytes that hooks.a adds to the load address; 4 moves the load to the next word.
    uint32_t memory_shift = 0;
    uint32_t host_output_reads = 0;
};
// The callbacks are plain functions registered once per process, so this global is how a test
// steers them and reads them back. SetUp() clears it.
Seen g;

void note(const char* what) { g.order.push_back(what); }
void entry_a(CPUState* cpu, uint32_t) {
    note("a");
    if (g.finish_a) {
        // Inside an entry hook with the current CPU state the request is accepted, which is the
        // opposite of the calls counted in finish_from_callbacks.
        EXPECT_EQ(1, psx_mod_finish_function(cpu));
    }
}
void entry_b(CPUState*, uint32_t) { note("b"); }
int filter_b(CPUState*, uint32_t) {
    note("filter b");
    return g.filter_b;
}
// Tries each way out of a host output hook: ending the function, writing through the CPU state,
// writing through the mod interface and changing a register. Reading works, but none of the
// changes may reach the guest.
void entry_host_output(CPUState* cpu, uint32_t) {
    note("host output");
    EXPECT_EQ(0, psx_mod_finish_function(cpu));
    g.host_output_reads = cpu->read_word(k_data);
    cpu->write_word(k_data, 0xBAD);
    psx_mod_write_word(k_data, 0xBAD);
    cpu->gpr[V0] = 0xBAD;
}
void guest_function(CPUState* cpu, uint32_t) { cpu->gpr[V0] = 0x1234; }
// Does two things such a hook may not do, on each call: it asks to finish the function and writes
// register 0. Moving the pc is left to a switch because that ends the process.
void on_instruction(CPUState* cpu, uint32_t) {
    ++g.instruction_calls;
    g.finish_from_callbacks += psx_mod_finish_function(cpu);
    cpu->gpr[0] = 7;  // register 0 is put back afterwards
    if (g.move_pc) cpu->pc += 4;
}
uint32_t on_memory_shift(const CPUState*, uint32_t, uint32_t, uint32_t address) { return address + g.memory_shift; }
// Adding 1 to a word address makes it invalid for the hooked lw, so this result has to be thrown
// away.
uint32_t on_memory_misalign(const CPUState*, uint32_t, uint32_t, uint32_t address) { return address + 1; }
void activation_a() {
    ++g.activations;
    // Taken during the callback, as the current plug-in is set only while one of its callbacks
    // runs and is null again afterwards.
    g.activation_plugin = mod_runtime_state().current_plugin;
    // A CPU state of its own, which is not the current one, so the request to finish must be
    // answered with 0.
    CPUState none{};
    g.finish_from_callbacks += psx_mod_finish_function(&none);
}
void vblank_a() { ++g.vblanks; }
void reset_c() { ++g.resets_c; }
void pcm_a(int16_t* samples, uint32_t frames) {
    // Two samples per frame, so 2 frames cover 4 entries. The cast brings the int sum back to 16
    // bits.
    for (uint32_t i = 0; i < 2 * frames; ++i) samples[i] = int16_t(samples[i] + 100);
}
int override_fn(CPUState* cpu) {
    // V0 becomes 0x0E only when a plug-in is current, so the register shows whether the override
    // ran in its plug-in's context. Returning 1 stands for the whole function, so the guest body
    // is skipped.
    cpu->gpr[V0] = mod_runtime_state().current_plugin ? 0x0E : 0;
    return 1;
}
int disc_provider(int* disc) {
    *disc = 2;
    // Answers 1 only under a plug-in's context; a call without one shows up as -1.
    return mod_runtime_state().current_plugin ? 1 : -1;
}

// The provider can only be registered from inside activation, so this callback does nothing else.
void activation_disc() { psx_mod_set_disc_request_provider(disc_provider); }

// The test plug-ins, registered once for the process like compiled-in ones.
bool register_plugins() {
    mod_register_activation_plugin("hooks.disc", activation_disc);
    mod_register_activation_plugin("hooks.a", activation_a);
    mod_register_vblank_plugin("hooks.a", vblank_a);
    mod_register_pcm_plugin("hooks.a", pcm_a);
    // Entry hooks and filters are given the full guest address, while the guest function,
    // instruction and memory address hooks take the address without its segment bits: 0x8F000100 &
    // 0x1FFFFFFF is 0x0F000100.
    mod_register_function_entry_plugin("hooks.a", k_func, entry_a);
    mod_register_guest_function_plugin("hooks.a", k_guest_fn & 0x1FFFFFFF, guest_function);
    mod_register_instruction_plugin("hooks.a", k_func & 0x1FFFFFFF, k_hooked_word, on_instruction);
    mod_register_memory_address_plugin("hooks.a", k_load_site & 0x1FFFFFFF, lw(T1, T1, 0), on_memory_shift);
    // Shares address and instruction word with the hook of hooks.a. With a before b in the plan,
    // this one receives the address a has already shifted.
    mod_register_memory_address_plugin("hooks.b", k_load_site & 0x1FFFFFFF, lw(T1, T1, 0), on_memory_misalign);
    mod_register_function_entry_plugin("hooks.b", k_func, entry_b);
    mod_register_function_filter_plugin("hooks.b", k_other, filter_b);
    mod_register_function_entry_plugin("hooks.host", k_func, entry_host_output);
    // No test plans hooks.c. It shows what happens to a plug-in that is registered but not
    // planned: its session is still reset, but its override below is not armed.
    mod_register_session_reset_plugin("hooks.c", reset_c);
    psx_mod_register_function_override("hooks.a:override", 0x80050000, override_fn, nullptr, 0, 40);
    psx_mod_register_function_override("hooks.c:override", 0x80050100, override_fn, nullptr, 0, 0);
    // Gives SetUp() a value to initialise its static variable with.
    return true;
}

ModResolution::Plugin plugin(const char* id, bool host_output = false) {
    ModResolution::Plugin p;
    p.id = id;
    p.package = std::string("pkg-") + id;
    p.feature = "main";
    p.host_output = host_output;
    return p;
}

// The dispatcher with every address run by the bus interpreter.
const PsxBiosDispatchTable k_table = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, interp_exec_bus};
// Stop address 0 is passed for a dispatch without a return point, while the version below runs
// until the given one.
void bus_dispatch(CPUState* cpu, uint32_t pc) { psx_dispatch_loop(&k_table, cpu, pc, 0); }
void bus_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop) { psx_dispatch_loop(&k_table, cpu, pc, stop); }
const PsxBiosImage k_image = {};
const PsxBiosBackend k_backend = {&k_image, bus_dispatch, bus_dispatch_call, nullptr, 0, nullptr, 0};

// Runs small guest functions through the real dispatcher with the test plug-ins in the plan. The
// usual order is plan(), mod_runtime_activate_plugins(), then call(): the hook tables are built by
// activation, so a changed plan has no effect until it is activated.
class ModHooks : public InterpTest {
protected:
    void SetUp() override {
        // A function-local static is initialised once, so the plug-ins are registered for the
        // first test only and stay for the later ones.
        static const bool registered = register_plugins();
        (void)registered;
        InterpTest::SetUp();
        // The disc request tests depend on the game not counting as started until they mark it so.
        fntrace_reset_for_test();
        g = Seen{};
        saved_backend = psx_bios_active;
        // Replaces the process-wide backend, which TearDown() puts back, so that calls go through
        // the interpreter on the bus.
        psx_bios_active = &k_backend;
        // The jal overwrites RA, so the stub first keeps its own return address in S0 and leaves
        // through it. The nops fill the delay slots.
        put_words(k_caller, {addu(S0, RA, 0), jal(k_func), nop(), jr(S0), nop()});
        put_words(k_func, k_body);
        put_words(k_other, k_body);
        // hooks.missing has no registered callbacks. A plan naming it must still activate without
        // an error.
        plan({plugin("hooks.a"), plugin("hooks.missing"), plugin("hooks.b")});
    }
    void TearDown() override {
        psx_bios_active = saved_backend;
    }
    void plan(std::vector<ModResolution::Plugin> plugins) {
        RuntimeMods& s = mod_runtime_state();
        s.initialized = true;
        // Cleared here, so a test that wants the netplay view has to set it after calling plan().
        s.netplay_view = false;
        // The old plan is replaced, so pointers to its plug-ins must not be used afterwards.
        s.plan = ModResolution();
        s.plan.ok = true;
        s.plan.plugins = std::move(plugins);
    }
    // Calls `target` from the caller stub and runs to the end.
    bool call(uint32_t target) {
        // Only the second word of the stub changes, the jal after the saved return address. T0 and
        // V0 start at 0 so that they show what this one call did; T1 keeps what the test put
        // there.
        put_words(k_caller + 4, {jal(target)});
        cpu.gpr[T0] = 0;
        cpu.gpr[V0] = 0;
        return run(k_caller);
    }
    const PsxBiosBackend* saved_backend = nullptr;
};

TEST_F(ModHooks, ActivationRunsCallbacksAndPublishesSortedTables) {
    // hooks.a, hooks.missing and hooks.b are planned. The counts below include the registrations
    // of a and b alone.
    mod_runtime_activate_plugins();
    EXPECT_EQ(nullptr, mod_runtime_activation_error());
    const RuntimeMods& s = mod_runtime_state();
    EXPECT_EQ(1, g.activations);
    EXPECT_EQ(&s.plan.plugins[0], g.activation_plugin);
    EXPECT_EQ(1, g.resets_c) << "every registered plug-in's session is reset, planned or not";
    EXPECT_EQ(0, g.finish_from_callbacks);
    EXPECT_EQ(nullptr, s.current_plugin);
    EXPECT_FALSE(s.registration_open);
    EXPECT_EQ(3, g_psx_mod_function_entry_hooks);  // a's entry, b's entry and b's filter
    EXPECT_EQ(1, g_psx_mod_guest_functions);
    // One instruction hook and the two memory address hooks are counted together.
    EXPECT_EQ(3, g_psx_mod_instruction_hooks);
    // The override of a planned plug-in is armed, the other is not.
    ASSERT_EQ(1, func_override_count());
    for (const FunctionOverridePlugin& o : function_override_plugins())
        EXPECT_EQ(o.plugin == "hooks.a", o.armed) << o.name;

    HostLaunchTimingRecord records[4];
    const uint32_t n = host_launch_timing_snapshot(records, 4, nullptr, nullptr);
    ASSERT_GE(n, 2u);
    // The newest records are at the end: the last one covers the whole activation, and the one
    // before it belongs to hooks.b, the last plug-in in the plan.
    EXPECT_EQ(k_launch_plugin_activation, records[n - 1].stage);
    EXPECT_EQ(1u, records[n - 1].ok);
    EXPECT_STREQ("pkg-hooks.b", records[n - 2].package);

    // A plan that is no longer ok leaves the tables empty.
    mod_runtime_state().plan.ok = false;
    mod_runtime_activate_plugins();
    // Still the count from the first activation: no callback runs when the plan is not ok, and the
    // earlier tables are emptied and not kept.
    EXPECT_EQ(1, g.activations);
    EXPECT_EQ(0, g_psx_mod_function_entry_hooks);
    EXPECT_EQ(0, g_psx_mod_guest_functions);
    EXPECT_EQ(0, g_psx_mod_instruction_hooks);
    EXPECT_EQ(0, func_override_count());
}

TEST_F(ModHooks, ArmingFailuresStopActivation) {
    struct Case {
        const char* what;
        void (*prepare)();
        // The registration error that ends up in the message.
        int code;
    };
    // Each case blocks the override at 0x80050000 in another way. The filler entries start at
    // 0x80060000, 16 bytes apart, so they use up the table without taking the address. 0xA0050000
    // has the same physical address 0x00050000 as the override, so the two collide although the
    // full addresses differ.
    const Case cases[] = {
        {"netplay view", [] { mod_runtime_state().netplay_view = true; }, 2},
        {"table full",
         [] {
             for (uint32_t i = 0; i < FUNC_OVERRIDE_MAX; ++i)
                 ASSERT_EQ(0, func_override_add("filler", 0x80060000 + 16 * i, override_fn, 0));
         },
         1},
        {"address taken", [] { ASSERT_EQ(0, func_override_add("game", 0xA0050000, override_fn, 0)); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty override table; the entries of the case before would
        // otherwise change the error code.
        func_override_reset_for_test();
        plan({plugin("hooks.a"), plugin("hooks.b")});
        mod_runtime_state().netplay_view = false;
        g = Seen{};
        // Has to follow plan(), which would clear the netplay view again.
        c.prepare();
        mod_runtime_activate_plugins();
        const std::string text =
            "Cannot arm function override hooks.a:override (registration error " + std::to_string(c.code) + ")";
        ASSERT_NE(nullptr, mod_runtime_activation_error());
        // Comparing with a std::string on one side checks the characters and not the pointers.
        EXPECT_EQ(text, mod_runtime_activation_error());
        EXPECT_EQ(text, mod_runtime_state().last_error);
        EXPECT_FALSE(mod_runtime_state().plan.ok);
        EXPECT_EQ(0, g.activations) << "no callback of the plan runs";
        EXPECT_EQ(0, g_psx_mod_function_entry_hooks);
        for (const FunctionOverridePlugin& o : function_override_plugins()) EXPECT_FALSE(o.armed);
        HostLaunchTimingRecord last;
        // With room for a single record, the call must hand back that of the activation, here
        // marked as failed.
        ASSERT_EQ(1u, host_launch_timing_snapshot(&last, 1, nullptr, nullptr));
        EXPECT_EQ(k_launch_plugin_activation, last.stage);
        EXPECT_EQ(0u, last.ok);
    }
    // The next activation starts clean.
    func_override_reset_for_test();
    mod_runtime_state().netplay_view = false;
    plan({plugin("hooks.a")});
    mod_runtime_activate_plugins();
    EXPECT_EQ(nullptr, mod_runtime_activation_error());
}

// Entry hooks run before the guest body, in the order of the plan. When one of them finishes the
// function, control returns at once to the address in RA.
TEST_F(ModHooks, EntryHooksRunInPlanOrderAndFinishAtRa) {
    mod_runtime_activate_plugins();
    ASSERT_TRUE(call(k_func));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), g.order);
    EXPECT_EQ(1u, cpu.gpr[T0]) << "the guest function ran";

    g.order.clear();
    g.finish_a = true;
    ASSERT_TRUE(call(k_func));
    EXPECT_EQ((std::vector<std::string>{"a"}), g.order) << "a finished the function: b does not run";
    // Both registers keep the 0 that call() wrote, so no instruction of the body ran, not even the
    // delay slot that sets V0.
    EXPECT_EQ(0u, cpu.gpr[T0]);
    EXPECT_EQ(0u, cpu.gpr[V0]);
    // The entry context must be taken down on this early way out too.
    EXPECT_EQ(0, psx_mod_function_entry_active());
    EXPECT_EQ(nullptr, mod_runtime_state().current_cpu);
}

TEST_F(ModHooks, FilterEndsTheFunctionOnlyWhenNonzero) {
    mod_runtime_activate_plugins();
    // hooks.b has only its filter at k_other, so the answer alone decides: 0 leaves T0 at 1 after
    // the body, and 1 leaves it at 0.
    for (int answer : {0, 1}) {
        g.order.clear();
        g.filter_b = answer;
        ASSERT_TRUE(call(k_other));
        EXPECT_EQ((std::vector<std::string>{"filter b"}), g.order);
        EXPECT_EQ(answer ? 0u : 1u, cpu.gpr[T0]) << answer;
    }
}

TEST_F(ModHooks, GuestFunctionReplacesTheCall) {
    mod_runtime_activate_plugins();
    cpu.gpr[V0] = 0;
    put_words(k_caller + 4, {jal(k_guest_fn)});
    // Here the run is started by hand. The stub saves k_stop from RA in S0 and jumps back to it,
    // which ends the dispatch.
    cpu.gpr[RA] = k_stop;
    bus_dispatch_call(&cpu, k_caller, k_stop);
    EXPECT_EQ(0x1234u, cpu.gpr[V0]);
    // 0xCF000100 has the same low address bits as the registered function but lies in another
    // segment, so it must not match.
    EXPECT_EQ(0, psx_mod_dispatch_guest_function(&cpu, 0xC0000000u | (k_guest_fn & 0x1FFFFFFF)));
    EXPECT_EQ(0, psx_mod_dispatch_guest_function(nullptr, k_guest_fn));
    // Only the exact entry address matches, not one inside the function.
    EXPECT_EQ(0, psx_mod_dispatch_guest_function(&cpu, k_guest_fn + 4));
}

TEST_F(ModHooks, InstructionHooksCheckTheWordInMemory) {
    mod_runtime_activate_plugins();
    ASSERT_TRUE(call(k_func));
    EXPECT_EQ(1, g.instruction_calls);
    EXPECT_EQ(0, g.finish_from_callbacks) << "no CPU state is current in an instruction hook";
    // The hook wrote 7 to register 0, which must read as 0 on MIPS.
    EXPECT_EQ(0u, cpu.gpr[0]);

    // The game overwrote the hooked word: the hook no longer runs.
    put_words(k_func, {addiu(T0, T0, 2), jr(RA), addiu(V0, 0, 5)});
    ASSERT_TRUE(call(k_func));
    EXPECT_EQ(1, g.instruction_calls);
    // T0 is 2, so the replaced word itself was executed, with no hook in front of it.
    EXPECT_EQ(2u, cpu.gpr[T0]);
    // Fetched word as hooked, memory differing: skipped too.
    psx_mod_instruction(&cpu, k_func, k_hooked_word);
    EXPECT_EQ(1, g.instruction_calls);
}

TEST_F(ModHooks, InstructionHookMovingThePcAborts) {
    mod_runtime_activate_plugins();
    g.move_pc = true;
    // The hook adds 4 to this pc, so it has to start at the hooked instruction.
    cpu.pc = k_func;
    // The death test runs the statement in a child process, so the abort does not end the test
    // program. The empty pattern accepts any message.
    EXPECT_DEATH(psx_mod_instruction(&cpu, k_func, k_hooked_word), "");
}

TEST_F(ModHooks, MemoryAddressHooksChainAndMisalignedResultsAreOverruled) {
    mod_runtime_activate_plugins();
    put_words(k_data, {0x11, 0x22});
    put_words(k_load_site, {lw(T1, T1, 0), jr(RA), nop()});
    // The counter belongs to the process, so only its growth is checked.
    const uint64_t bad_before = psx_mod_counter_value("mod.memory_address.bad_alignment");
    // With shift 4 the first hook turns 0x80040000 into 0x80040004 and the second into 0x80040005.
    // The last is misaligned for a word load and is dropped, but the shift before it stays, so the
    // load yields 0x22. With shift 0 it yields 0x11.
    for (uint32_t shift : {0u, 4u}) {
        g.memory_shift = shift;
        cpu.gpr[T1] = k_data;
        ASSERT_TRUE(call(k_load_site));
        EXPECT_EQ(shift ? 0x22u : 0x11u, cpu.gpr[T1]) << shift;
    }
    // One bad result for each of the two runs.
    EXPECT_EQ(bad_before + 2, psx_mod_counter_value("mod.memory_address.bad_alignment"));
    // At a code address without a hook the data address comes back as it was given.
    EXPECT_EQ(k_data, psx_mod_memory_address(&cpu, 0xC0000000u, lw(T1, T1, 0), k_data));
}

TEST_F(ModHooks, NetplayViewRunsOnlyHostOutputHooksOnACopy) {
    plan({plugin("hooks.a"), plugin("hooks.host", true)});
    mod_runtime_activate_plugins();
    // Set only after activation, because overrides cannot be armed in the netplay view and hooks.a
    // has one.
    mod_runtime_state().netplay_view = true;
    put_words(k_data, {0x5151});
    ASSERT_TRUE(call(k_func));
    // entry_a is hooked at the same function but is not marked as host output, so it stays silent.
    EXPECT_EQ((std::vector<std::string>{"host output"}), g.order);
    EXPECT_EQ(0x5151u, g.host_output_reads);
    EXPECT_EQ(0x5151u, ram_word(k_data)) << "writes from the copy are dropped";
    EXPECT_EQ(5u, cpu.gpr[V0]) << "the real CPU state is untouched and the function ran";
    EXPECT_EQ(0, mod_host_output_depth());
    EXPECT_EQ(0, g.instruction_calls) << "instruction hooks are off in netplay view";
    EXPECT_EQ(0, psx_mod_dispatch_guest_function(&cpu, k_guest_fn));

    mod_runtime_on_vblank();
    // In this view the vblank callbacks are held back as well; once it is left, a single vblank
    // reaches the plug-in and moves the counter by one.
    EXPECT_EQ(0, g.vblanks);
    mod_runtime_state().netplay_view = false;
    const uint64_t before = g_mod_vblanks;
    mod_runtime_on_vblank();
    EXPECT_EQ(1, g.vblanks);
    EXPECT_EQ(before + 1, g_mod_vblanks);
}

TEST_F(ModHooks, PcmCallbacksMixInPlace) {
    mod_runtime_activate_plugins();
    int16_t block[4] = {1, 2, 3, 4};
    // Two frames are four samples. Checking the first, 1 + 100, and the last, 4 + 100, shows that
    // the whole block was covered.
    mix_plugin_pcm(block, 2);
    EXPECT_EQ(101, block[0]);
    EXPECT_EQ(104, block[3]);
}

TEST_F(ModHooks, PackageOverrideRunsUnderItsPluginsContext) {
    mod_runtime_activate_plugins();
    // Follows activation, since that is what arms the override.
    func_override_install();
    // The address holds a working body, so a call that missed the override would show V0 = 5 and
    // T0 = 1 in place of 0x0E and 0.
    put_words(0x80050000, k_body);
    ASSERT_TRUE(call(0x80050000));
    EXPECT_EQ(0x0Eu, cpu.gpr[V0]);
    EXPECT_EQ(0u, cpu.gpr[T0]);
    EXPECT_EQ(nullptr, mod_runtime_state().current_plugin);
}

TEST_F(ModHooks, DiscRequestWaitsForTheGameProper) {
    mod_runtime_activate_plugins();
    EXPECT_EQ(0, mod_runtime_disc_request(nullptr));
    // Starts at a value no answer uses, so a 0 afterwards proves that the call wrote it.
    int disc = 9;
    EXPECT_EQ(0, mod_runtime_disc_request(&disc));
    EXPECT_EQ(0, disc);
    // Sets the provider directly, with the plug-in it is to run under. Until the game is marked as
    // started it still gets no say.
    mod_runtime_set_disc_request_provider(disc_provider, &mod_runtime_state().plan.plugins[0]);
    EXPECT_EQ(0, mod_runtime_disc_request(&disc));
    EXPECT_EQ(0, disc);
    fntrace_mark_game_started(&cpu);
    ASSERT_EQ(1, psx_mod_game_started());
    EXPECT_EQ(1, mod_runtime_disc_request(&disc));
    EXPECT_EQ(2, disc);
    mod_runtime_state().netplay_view = true;
    // The netplay view silences a provider that answered a moment ago, and the disc number goes
    // back to 0.
    EXPECT_EQ(0, mod_runtime_disc_request(&disc));
    EXPECT_EQ(0, disc);
}

// A plug-in registers its disc request provider while it activates; the
// provider then answers under that plug-in's context.
TEST_F(ModHooks, APluginRegistersItsDiscRequestProviderWhileItActivates) {
    // Marked first, so that a 0 in this test can only come from the missing provider.
    fntrace_mark_game_started(&cpu);
    int disc = 9;
    plan({plugin("hooks.disc")});
    mod_runtime_activate_plugins();
    EXPECT_EQ(1, mod_runtime_disc_request(&disc));
    EXPECT_EQ(2, disc);
    // Activating again without it, or netplay's own view, leaves none.
    plan({plugin("hooks.a")});
    mod_runtime_activate_plugins();
    EXPECT_EQ(0, mod_runtime_disc_request(&disc));
    plan({plugin("hooks.disc")});
    mod_runtime_state().netplay_view = true;
    mod_runtime_activate_plugins();
    // The view is left again before asking, as it would silence any provider. The 0 therefore
    // shows that none was registered during activation.
    mod_runtime_state().netplay_view = false;
    EXPECT_EQ(0, mod_runtime_disc_request(&disc));
    EXPECT_EQ(0, disc);
}

TEST_F(ModHooks, TheDiscRequestProviderIsTakenOnlyWhileRegistrationIsOpen) {
    fntrace_mark_game_started(&cpu);
    RuntimeMods& s = mod_runtime_state();
    const struct {
        const char* name;
        // The first five are the state during registration, the last is whether the provider
        // should be accepted. Each later row differs from the first in one condition, so each
        // condition is shown to be needed on its own.
        bool initialized, ok, open, current, view, taken;
    } cases[] = {
        {"activating", true, true, true, true, false, true},
        {"not initialised", false, true, true, true, false, false},
        {"plan not ok", true, false, true, true, false, false},
        {"outside activation", true, true, false, true, false, false},
        {"no current plug-in", true, true, true, false, false, false},
        {"netplay own view", true, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a provider accepted by the row before, which could otherwise answer for this
        // one.
        mod_runtime_clear_disc_request_provider();
        s.initialized = c.initialized;
        s.plan.ok = c.ok;
        s.registration_open = c.open;
        s.current_plugin = c.current ? &s.plan.plugins[0] : nullptr;
        s.netplay_view = c.view;
        psx_mod_set_disc_request_provider(disc_provider);
        // Puts the state back to normal before asking, so the answer depends only on whether
        // registration took the provider.
        s.registration_open = false;
        s.current_plugin = nullptr;
        s.initialized = s.plan.ok = true;
        s.netplay_view = false;
        int disc = 9;
        EXPECT_EQ(c.taken ? 1 : 0, mod_runtime_disc_request(&disc));
        EXPECT_EQ(c.taken ? 2 : 0, disc);
    }
    // A null provider clears it, whenever it comes.
    psx_mod_set_disc_request_provider(nullptr);
    int disc = 9;
    EXPECT_EQ(0, mod_runtime_disc_request(&disc));
}

TEST_F(ModHooks, GameNetplayHooksNeedNetplayOrTheOfflineProbe) {
    // Static, so that the lambda below needs no capture and can be passed as a plain function
    // pointer.
    static int entries = 0;
    auto entry = [](CPUState*, uint32_t) { ++entries; };
    auto filter = [](CPUState*, uint32_t) { return 1; };
    for (const char* probe : {"1", "yes"}) {
        SCOPED_TRACE(probe);
        // Must precede the reset, which is what makes the new value count.
        setenv("PSX_GAME_FILTER_OFFLINE_PROBE", probe, 1);
        mod_runtime_reset_for_test();  // the switch is read again
        // A null callback and address 0 are both refused.
        EXPECT_EQ(0, psx_game_register_netplay_function_entry(k_other, nullptr));
        EXPECT_EQ(0, psx_game_register_netplay_function_filter(0, filter));
        EXPECT_EQ(1, psx_game_register_netplay_function_entry(k_other, entry));
        // 0xA0030100 is the same function as k_other in another segment, and the callback is the
        // same too. The call succeeds without adding a hook, which is why the count below is 2.
        EXPECT_EQ(1, psx_game_register_netplay_function_entry(k_other | 0xA0000000u, entry)) << "identical";
        EXPECT_EQ(1, psx_game_register_netplay_function_filter(k_other, filter));
        EXPECT_EQ(2, g_psx_mod_function_entry_hooks);
        entries = 0;
        ASSERT_TRUE(call(k_other));
        // Only the exact text "1" switches the probe on. With "yes" the hooks are registered but
        // do not run, so the guest body adds its 1 to T0.
        const bool on = std::strcmp(probe, "1") == 0;
        EXPECT_EQ(on ? 1 : 0, entries);
        EXPECT_EQ(on ? 0u : 1u, cpu.gpr[T0]) << "the filter ends the function";
        // Activation keeps the game's own hooks.
        plan({plugin("hooks.a"), plugin("hooks.b")});
        mod_runtime_activate_plugins();
        EXPECT_STREQ(nullptr, mod_runtime_activation_error());
        // The game's two hooks plus three from the plug-ins: a's entry, b's entry and b's filter.
        // The second pass expects 5 again, so the plug-in registrations survive the reset at its
        // start while the game's hooks do not pile up.
        EXPECT_EQ(5, g_psx_mod_function_entry_hooks);
    }
    // The environment belongs to the process, so the switch is removed for later tests.
    unsetenv("PSX_GAME_FILTER_OFFLINE_PROBE");
}

TEST_F(ModHooks, ContextSaveAndRestoreRoundTrip) {
    RuntimeMods& s = mod_runtime_state();
    // The state of a hook in progress is written by hand, so no guest code has to run.
    s.current_plugin = &s.plan.plugins[0];
    s.current_cpu = &cpu;
    s.function_finished = true;
    ModFunctionEntryContext saved{};
    mod_runtime_function_entry_context_save(&saved);
    EXPECT_EQ(&s.plan.plugins[0], saved.plugin);
    EXPECT_EQ(&cpu, saved.cpu);
    EXPECT_EQ(1, saved.finished);
    const ModFunctionEntryContext empty = {};
    // An empty context clears the plug-in and the CPU, and with no current CPU the request to
    // finish is answered with 0.
    mod_runtime_function_entry_context_restore(&empty);
    EXPECT_EQ(nullptr, s.current_plugin);
    EXPECT_EQ(0, psx_mod_finish_function(&cpu));
    // Restoring brings back the CPU and the finished flag as they were, so a nested run does not
    // lose an end already requested.
    mod_runtime_function_entry_context_restore(&saved);
    EXPECT_EQ(&cpu, s.current_cpu);
    EXPECT_TRUE(s.function_finished);
}

}  // namespace
}  // namespace interp_test
