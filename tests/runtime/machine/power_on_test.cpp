// The power-on list: every module once, the floors' registrations kept in
// order, and a second registration changing nothing.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontend/frontend_power_on.h"
#include "runtime/machine/power_on.h"

namespace {

// Checks the power-on lists by copying them out and comparing names, counts and order, or by
// running a group and recording which resets were called. The registrations are process-wide, so
// tests that need an empty list forget them first, and the fixture registers the floors again
// after each test. Lists are copied into vectors so that a snapshot taken before a registration
// can be compared with the list after it.
std::vector<PowerOnEntry> entries_of(size_t count, const PowerOnEntry* list) {
    return std::vector<PowerOnEntry>(list, list + count);
}

std::vector<PowerOnEntry> machine_modules() {
    const PowerOnEntry* list = nullptr;
    const size_t n = power_on_machine_modules(&list);
    return entries_of(n, list);
}

std::vector<PowerOnEntry> registered(PowerOnGroup group) {
    const PowerOnEntry* list = nullptr;
    const size_t n = power_on_registered(group, &list);
    return entries_of(n, list);
}

std::vector<std::string> names(const std::vector<PowerOnEntry>& list) {
    std::vector<std::string> out;
    for (const PowerOnEntry& e : list) out.push_back(e.name);
    return out;
}

std::vector<std::string> s_calls;
void first_reset(void) { s_calls.push_back("first"); }
void second_reset(void) { s_calls.push_back("second"); }
void spare_reset(void) {}

// Each N instantiates a separate function with its own address. The registry tells entries apart
// by function pointer, so one empty function registered many times would fill only one slot.
template <int N>
void filler(void) {}
// Expands the sequence into one table of pointers: with a capacity of 3 it would be filler<0>,
// filler<1>, filler<2>.
template <int... N>
std::array<PowerOnFn, sizeof...(N)> fillers(std::integer_sequence<int, N...>) {
    return {filler<N>...};
}

class PowerOn : public ::testing::Test {
protected:
    // The test main registered the floors; these tests put that back when they change it.
    void TearDown() override {
        // Forgetting comes first because registering only adds: without it, entries such as the
        // fillers would stay beside the floors and spoil the counts and order other tests expect.
        power_on_forget_registered_for_test();
        frontend_power_on_register();
    }
};

TEST_F(PowerOn, EveryModuleIsOnTheListOnce) {
    std::vector<PowerOnEntry> all = machine_modules();
    // The fixed list and both registered groups are pooled, so a module that sits in two of them
    // is caught as well as one repeated within a list.
    for (PowerOnGroup g : {POWER_ON_MACHINE, POWER_ON_HOST_SESSION})
        for (const PowerOnEntry& e : registered(g)) all.push_back(e);
    std::set<PowerOnFn> fns;
    std::set<std::string> seen;
    for (const PowerOnEntry& e : all) {
        ASSERT_NE(nullptr, e.fn) << e.name;
        EXPECT_TRUE(fns.insert(e.fn).second) << e.name << " is on the list twice";
        EXPECT_TRUE(seen.insert(e.name).second) << "two modules are named " << e.name;
    }
    // Exact totals, so adding or removing a module means changing the number here too.
    EXPECT_EQ(44u, machine_modules().size());
    EXPECT_EQ(36u, registered(POWER_ON_MACHINE).size());
}

// The host session resets run after the machine in test programs only, in this order.
TEST_F(PowerOn, HostSessionGroupKeepsTheHostBeforeTheFrontEnd) {
    const std::vector<std::string> want = {
        "HD texture session",  // the renderer floor registers first; it names no host state
        "mod runtime", "function overrides", "mod guest memory", "plug-in devices", "host enhancement requests",
        "host enhancement appliers", "mod internal resolution",
        "host platform", "host audio",     "host input",        "host hooks",   "pad pipeline",
        "local mouse",   "keyboard binds", "game launcher",     "on-screen display", "disc tray",    "runtime menu",
        "front-end services", "menu host",      "menu provider",
    };
    EXPECT_EQ(want, names(registered(POWER_ON_HOST_SESSION)));
}

TEST_F(PowerOn, RegisteringTheFloorsAgainChangesNothing) {
    const std::vector<std::string> machine = names(registered(POWER_ON_MACHINE));
    const std::vector<std::string> session = names(registered(POWER_ON_HOST_SESSION));
    frontend_power_on_register();
    frontend_power_on_register();
    EXPECT_EQ(machine, names(registered(POWER_ON_MACHINE)));
    EXPECT_EQ(session, names(registered(POWER_ON_HOST_SESSION)));
}

TEST_F(PowerOn, GroupsRunInRegistrationOrder) {
    power_on_forget_registered_for_test();
    s_calls.clear();
    EXPECT_EQ(1, power_on_register(POWER_ON_HOST_SESSION, "second", second_reset));
    EXPECT_EQ(1, power_on_register(POWER_ON_HOST_SESSION, "first", first_reset));
    // A known function under a new name still returns 1 but adds nothing, so "second" runs once
    // and keeps its first place.
    EXPECT_EQ(1, power_on_register(POWER_ON_HOST_SESSION, "second again", second_reset));
    host_session_power_on_reset();
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), s_calls);
    // Forgetting emptied both groups, and the session registrations above did not leak into this
    // one.
    EXPECT_EQ(0u, registered(POWER_ON_MACHINE).size());
}

TEST_F(PowerOn, AFullGroupRefusesAndKeepsWhatItHas) {
    power_on_forget_registered_for_test();
    const auto fill = fillers(std::make_integer_sequence<int, POWER_ON_GROUP_CAPACITY>{});
    // All fillers share one name and are still accepted: the name plays no part in spotting
    // duplicates.
    for (PowerOnFn fn : fill) ASSERT_EQ(1, power_on_register(POWER_ON_MACHINE, "filler", fn));
    EXPECT_EQ(0, power_on_register(POWER_ON_MACHINE, "spare", spare_reset));
    EXPECT_EQ(size_t(POWER_ON_GROUP_CAPACITY), registered(POWER_ON_MACHINE).size());
    // A function already in the group is answered with 1 even when no slot is free, so repeating a
    // registration succeeds on a full list.
    EXPECT_EQ(1, power_on_register(POWER_ON_MACHINE, "filler", fill[3]));
}

}  // namespace
