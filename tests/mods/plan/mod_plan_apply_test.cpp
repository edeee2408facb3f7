// The plan's RAM writes: the all-or-nothing guard at the first dispatch of the
// entry function, sparse writes, and the guarded re-application after a state
// restore with the plug-ins' save-state callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mods/plugins/mod_plugins.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/core/memory/memory.h"

namespace {
using namespace Kelvane;
using Write = ModResolution::Write;

// A cached-segment address. The runtime state holds it with the top three bits masked off, as
// 0x00010000.
constexpr uint32_t k_entry = 0x80010000;
constexpr uint32_t k_site = 0x80020000;
const char* const k_fp = "fp-apply";

// The callback takes no arguments, so what it saw is left in these globals, which SetUp clears.
int g_savestate_calls = 0;
const ModResolution::Plugin* g_savestate_plugin = nullptr;
// Notes the plug-in that is current during the call. It has to be read here, because the pointer
// is null again once the restore handler has returned.
void on_savestate() {
    ++g_savestate_calls;
    g_savestate_plugin = mod_runtime_state().current_plugin;
}

Write ram_write(uint32_t address, std::vector<uint8_t> expected, std::vector<uint8_t> replacement) {
    Write w;
    // Writes aimed at a disc target don't touch RAM, so the target decides whether the dispatch
    // handler applies this one.
    w.target = ModPatchTarget::main_exe;
    w.address = address;
    w.expected = std::move(expected);
    w.replacement = std::move(replacement);
    return w;
}

// A message naming the plan and an address.
std::string line(const char* format, uint32_t address) {
    // The format must take the fingerprint string first and the address second. The buffer is
    // fixed, and snprintf would cut a longer message short, which would then fail the comparison.
    char text[160];
    std::snprintf(text, sizeof text, format, k_fp, address);
    return text;
}

// Masking drops the segment bits, so 0x80020000 becomes offset 0x20000 into the RAM array. The
// result isn't checked against the RAM size; callers must pass addresses in main RAM.
uint8_t* ram(uint32_t address) { return memory_get_ram_ptr() + (address & 0x1FFFFFFF); }
std::vector<uint8_t> ram_bytes(uint32_t address, size_t n) {
    return std::vector<uint8_t>(ram(address), ram(address) + n);
}
void put(uint32_t address, const std::vector<uint8_t>& bytes) { std::memcpy(ram(address), bytes.data(), bytes.size()); }

// Gives every test a runtime with an accepted plan, zeroed RAM and one plug-in whose save-state
// callback is registered. Tests add the writes themselves and put matching or differing bytes at
// the two sites.
class ModPlanApply : public ::testing::Test {
protected:
    void SetUp() override {
        // Again each time: the registry tests may have emptied the registry.
        mod_register_savestate_plugin("apply.p", on_savestate);
        // The reset must come before the fields are filled in below, since it discards the runtime
        // state left by an earlier test or case.
        mod_runtime_reset_for_test();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        g_savestate_calls = 0;
        g_savestate_plugin = nullptr;
        RuntimeMods& s = mod_runtime_state();
        s.initialized = true;
        // Stored without segment bits, which lets a dispatch through any mirror of the entry
        // address match.
        s.plan_entry = k_entry & 0x1FFFFFFF;
        s.plan.ok = true;
        s.plan.fingerprint = k_fp;
        ModResolution::Plugin p;
        p.id = "apply.p";
        // The id must equal the one registered above, as it's the link between the plan's plug-in
        // and on_savestate.
        s.plan.plugins = {p};
    }
    void TearDown() override { mod_runtime_reset_for_test(); }

    // Two whole-range writes: 4 bytes at k_site and 2 at k_site + 0x10.
    void two_writes() {
        mod_runtime_state().plan.writes = {ram_write(k_site, {1, 2, 3, 4}, {0xA1, 0xA2, 0xA3, 0xA4}),
                                           ram_write(k_site + 0x10, {5, 6}, {0xB5, 0xB6})};
    }
    // Puts the guard bytes of both writes into RAM, the state in which the plan is allowed to
    // apply.
    void stock() {
        put(k_site, {1, 2, 3, 4});
        put(k_site + 0x10, {5, 6});
    }
    // Puts the replacement bytes into RAM, as in a state saved while the plan was active.
    void modded() {
        put(k_site, {0xA1, 0xA2, 0xA3, 0xA4});
        put(k_site + 0x10, {0xB5, 0xB6});
    }
    struct Output {
        std::string out, err;
    };
    // Runs the function with stdout and stderr redirected and returns both texts. Each capture
    // that is started has to be fetched again, or the next call couldn't start its own.
    template <typename Fn>
    Output capture(Fn&& fn) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        fn();
        Output o;
        o.out = testing::internal::GetCapturedStdout();
        o.err = testing::internal::GetCapturedStderr();
        return o;
    }
};

// The guards of both writes are checked before either is made, so a wrong byte in the second
// leaves the first site stock. With two wrong bytes the plan's order decides: k_site + 2 belongs
// to the first write and is named, although k_site + 0x11 was changed first.
TEST_F(ModPlanApply, FirstDispatchGuardOutcomes) {
    const std::string applied = std::string("kelvane: applied mod plan ") + k_fp + "\n";
    // The address is that of the mismatching byte, not the start of its write: a wrong second byte
    // at the second site gives k_site + 0x11.
    auto rejected = [](uint32_t at) {
        return line("kelvane: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n", at);
    };
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint8_t>> ram_changes;  // after the stock bytes
        bool disc_only;
        bool no_writes;
        std::string out, err;
        bool refused;
        std::vector<uint8_t> first, second;  // RAM afterwards
    } const cases[] = {
        {"every guard matches", {}, false, false, applied, "", false, {0xA1, 0xA2, 0xA3, 0xA4}, {0xB5, 0xB6}},
        {"first write's first byte wrong", {{k_site, 9}}, false, false, "", rejected(k_site), true, {9, 2, 3, 4},
         {5, 6}},
        {"second write wrong: the first is not made either", {{k_site + 0x11, 9}}, false, false, "",
         rejected(k_site + 0x11), true, {1, 2, 3, 4}, {5, 9}},
        {"two wrong: the first in plan order is named", {{k_site + 0x11, 9}, {k_site + 2, 9}}, false, false, "",
         rejected(k_site + 2), true, {1, 2, 9, 4}, {5, 9}},
        {"only disc writes: the line, no RAM change", {}, true, false, applied, "", false, {1, 2, 3, 4}, {5, 6}},
        {"no writes: silent", {}, false, true, "", "", false, {1, 2, 3, 4}, {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest calls SetUp once per test, so each table row calls it again to get an undecided
        // plan and clean RAM.
        SetUp();
        two_writes();
        RuntimeMods& s = mod_runtime_state();
        if (c.disc_only)
            for (Write& w : s.plan.writes) w.target = ModPatchTarget::disc_user;
        // An empty plan is still marked as decided below but prints nothing, whereas a plan with
        // disc writes alone prints the applied line.
        if (c.no_writes) s.plan.writes.clear();
        stock();
        // Has to follow stock(), which would otherwise overwrite the altered bytes.
        for (const auto& [a, v] : c.ram_changes) *ram(a) = v;
        const Output o = capture([] { mod_runtime_on_dispatch(k_entry); });
        EXPECT_EQ(c.out, o.out);
        EXPECT_EQ(c.err, o.err);
        // Set for refused plans too: the flag means the decision has been made, and plan_refused
        // tells which way it went.
        EXPECT_TRUE(s.plan_applied);
        EXPECT_EQ(c.refused, s.plan_refused);
        EXPECT_EQ(c.first, ram_bytes(k_site, 4));
        EXPECT_EQ(c.second, ram_bytes(k_site + 0x10, 2));
        // Decided once: a later dispatch neither rechecks nor rewrites.
        stock();
        // RAM holds the stock bytes again, so the guard would pass if it were rechecked. Unchanged
        // bytes and no output show that the handler left early.
        const Output again = capture([] { mod_runtime_on_dispatch(k_entry); });
        EXPECT_EQ("", again.out + again.err);
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), ram_bytes(k_site, 4));
    }
}

TEST_F(ModPlanApply, OnlyTheEntryInAnySegmentTriggersAndNothingBeforeInitialisation) {
    two_writes();
    stock();
    RuntimeMods& s = mod_runtime_state();
    // A dispatch of the entry before initialisation must not use up the one decision, or the later
    // one would do nothing.
    s.initialized = false;
    mod_runtime_on_dispatch(k_entry);
    EXPECT_FALSE(s.plan_applied);
    s.initialized = true;
    mod_runtime_on_dispatch(k_entry + 4);
    // One byte past the entry. The address is compared exactly and isn't rounded down to a word.
    mod_runtime_on_dispatch(0x80010001);
    EXPECT_FALSE(s.plan_applied);
    // The uncached mirror: 0xA0010000 & 0x1FFFFFFF is 0x00010000, the stored plan entry.
    capture([] { mod_runtime_on_dispatch(0xA0010000); });
    EXPECT_TRUE(s.plan_applied);
    EXPECT_EQ((std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}), ram_bytes(k_site, 4));
}

TEST_F(ModPlanApply, ASparseWriteChangesOnlyItsFields) {
    Write w = ram_write(k_site, {1, 2, 3, 4, 5, 6}, {});
    // A field is an offset from the write's address and its bytes. These change offsets 1, 4 and
    // 5, while the guard still covers all six bytes, so offsets 0, 2 and 3 are checked but keep
    // their values.
    w.fields = {{1, {0xF1}}, {4, {0xF4, 0xF5}}};
    mod_runtime_state().plan.writes = {w};
    put(k_site, {1, 2, 3, 4, 5, 6});
    const Output o = capture([] { mod_runtime_on_dispatch(k_entry); });
    EXPECT_EQ(std::string("kelvane: applied mod plan ") + k_fp + "\n", o.out);
    EXPECT_EQ((std::vector<uint8_t>{1, 0xF1, 3, 4, 0xF4, 0xF5}), ram_bytes(k_site, 6));
}

// After a restore a byte passes if it equals either the guard or the replacement. The mixed state
// {1, 0xA2, 3, 4} and {5, 0xB6} is therefore accepted and completed, while 0x77 at k_site + 0x10
// is neither 5 nor 0xB5 and refuses the whole plan.
TEST_F(ModPlanApply, SavestateRestoreOutcomes) {
    const std::string reapplied = std::string("kelvane: reapplied mod plan ") + k_fp + " after savestate restore\n";
    auto rejected = [](uint32_t at) {
        return line("kelvane: mod plan %s rejected after savestate restore at 0x%08X (expected-byte guard failed)\n",
                    at);
    };
    enum Before { not_applied, applied, refused };
    enum Ram { stock_ram, modded_ram, mixed_ram, foreign_ram };
    struct Case {
        const char* name;
        Before before;
        Ram restored;
        bool netplay_view, plan_not_ok;
        std::string out, err;
        bool applied_after;
        // Callbacks are skipped when the guard fails, but they do run for a plan refused at the
        // first dispatch, since its plug-ins remain in the plan.
        int callbacks;
        bool ram_modded_after;
    } const cases[] = {
        {"before the plan: a stock state gets the writes", not_applied, stock_ram, false, false, reapplied, "", true, 1,
         true},
        {"before the plan: a state saved with it passes", not_applied, modded_ram, false, false, reapplied, "", true, 1,
         true},
        {"before the plan: either byte passes", not_applied, mixed_ram, false, false, reapplied, "", true, 1, true},
        {"before the plan: a foreign state is refused", not_applied, foreign_ram, false, false, "",
         rejected(k_site + 0x10), false, 0, false},
        {"after the plan: a stock state gets the writes again", applied, stock_ram, false, false, reapplied, "", true,
         1, true},
        // States are shared with unmodded sessions: a mismatching one keeps its bytes.
        {"after the plan: a foreign state is refused too", applied, foreign_ram, false, false, "",
         rejected(k_site + 0x10), true, 0, false},
        {"a refused plan writes nothing, the callbacks run", refused, stock_ram, false, false, "", "", true, 1, false},
        {"netplay view: nothing", not_applied, stock_ram, true, false, "", "", false, 0, false},
        {"plan not ok: nothing", not_applied, stock_ram, false, true, "", "", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        two_writes();
        RuntimeMods& s = mod_runtime_state();
        // A refused plan also counts as decided, so the refused case sets both flags.
        s.plan_applied = c.before != not_applied;
        s.plan_refused = c.before == refused;
        s.netplay_view = c.netplay_view;
        s.plan.ok = !c.plan_not_ok;
        switch (c.restored) {
            case stock_ram: stock(); break;
            case modded_ram: modded(); break;
            case mixed_ram:
                stock();
                put(k_site + 1, {0xA2});
                put(k_site + 0x11, {0xB6});
                break;
            case foreign_ram:
                stock();
                put(k_site + 0x10, {0x77});
                break;
        }
        // Taken before the handler runs, so that a case without writes is compared with what the
        // restore put there.
        const std::vector<uint8_t> first_before = ram_bytes(k_site, 4);
        const Output o = capture([] { mod_runtime_on_savestate_loaded(); });
        EXPECT_EQ(c.out, o.out);
        EXPECT_EQ(c.err, o.err);
        // A failed check doesn't alter the flag: it remains false before the first dispatch and
        // true after it.
        EXPECT_EQ(c.applied_after, s.plan_applied);
        EXPECT_EQ(c.callbacks, g_savestate_calls);
        if (c.callbacks) {
            // The callback must see the plan's own entry, not a copy, so the pointers are
            // compared.
            EXPECT_EQ(&s.plan.plugins[0], g_savestate_plugin);
        }
        // Checked for every case, including those where no callback ran.
        EXPECT_EQ(nullptr, s.current_plugin);
        if (c.ram_modded_after) {
            EXPECT_EQ((std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}), ram_bytes(k_site, 4));
            EXPECT_EQ((std::vector<uint8_t>{0xB5, 0xB6}), ram_bytes(k_site + 0x10, 2));
        } else {
            EXPECT_EQ(first_before, ram_bytes(k_site, 4));
        }
    }
}

// A mismatch during a restore isn't a final refusal. Once the stock bytes are back, the entry
// dispatch checks the guards afresh and prints the plain applied line, not the reapplied one.
TEST_F(ModPlanApply, ARefusedRestoreLeavesTheDecisionToTheFirstDispatch) {
    two_writes();
    stock();
    put(k_site + 0x10, {0x77});
    capture([] { mod_runtime_on_savestate_loaded(); });
    RuntimeMods& s = mod_runtime_state();
    EXPECT_FALSE(s.plan_applied);
    stock();
    const Output o = capture([] { mod_runtime_on_dispatch(k_entry); });
    EXPECT_EQ(std::string("kelvane: applied mod plan ") + k_fp + "\n", o.out);
    EXPECT_TRUE(s.plan_applied);
    EXPECT_FALSE(s.plan_refused);
}

}  // namespace
