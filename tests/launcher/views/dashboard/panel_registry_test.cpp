// The panel registry: its rows and terminator, lookups by exact id, and the
// availability tests as tables of model states.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/views/dashboard/panel_registry.h"

namespace {

// Checks the panel registry from three sides: the table itself, the lookup by id, and the decision
// whether a panel may be shown. The table is read as a run of rows ended by one with a null id,
// and the lookup is expected to hand back pointers into that same run. Availability tests start
// from a zeroed model and change a few fields at a time, so a changed answer can be traced to
// those fields. The last test joins the parts: a panel is usable when the caller lists it, the
// registry has it and its own test passes.
TEST(PanelRegistry, TwelveRowsInOrderThenTheTerminator) {
    const struct {
        const char* id;
        int view, placement;
        bool has_test;
    } want[] = {
        {"game", 0, 0, false},       {"controller", 0, 1, false}, {"identity", 0, 1, true},
        {"save", 0, 2, true},        {"tpak", 0, 1, true},        {"video", 1, 0, false},
        {"audio", 1, 1, false},      {"input", 1, 1, true},       {"system", 1, 1, true},
        {"solar", 1, 1, true},       {"hotkeys", 1, 2, false},    {"controller_config", 2, 2, false},
    };
    const LauncherPanel* p = launcher_panels_all();
    // The pointer moves in step with the expected rows, so after the loop it rests on the row
    // behind the last panel, which has to be the terminator.
    for (const auto& w : want) {
        // Fatal on purpose: a null id here means the registry ended early, and stepping on would
        // read past its terminator.
        ASSERT_NE(p->id, nullptr);
        EXPECT_STREQ(p->id, w.id);
        EXPECT_EQ(p->view, w.view) << w.id;
        EXPECT_EQ(p->placement, w.placement) << w.id;
        // Compares only whether a row has a test function, not which one; what the tests answer is
        // checked further down.
        EXPECT_EQ(p->available != nullptr, w.has_test) << w.id;
        EXPECT_NE(p->draw, nullptr) << w.id;
        ++p;
    }
    EXPECT_EQ(p->id, nullptr);
    EXPECT_EQ(p->draw, nullptr);
}

TEST(PanelRegistry, FindMatchesIdsExactly) {
    EXPECT_EQ(launcher_panel_find("Game"), nullptr);
    EXPECT_EQ(launcher_panel_find(""), nullptr);
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    EXPECT_EQ(launcher_panel_find("game "), nullptr);
    // Compares addresses, not text: the result has to be the table's own row, here index 11, the
    // last of the twelve.
    EXPECT_EQ(launcher_panel_find("controller_config"), launcher_panels_all() + 11);
    EXPECT_EQ(launcher_panel_find("game"), launcher_panels_all());
}

TEST(PanelRegistry, AvailabilityFollowsTheModel) {
    EXPECT_FALSE(launcher_panel_available(nullptr, nullptr));
    LauncherModel m{};
    EXPECT_TRUE(launcher_panel_available(launcher_panel_find("video"), &m));
    // The video row has no test function, so it is available even when there is no model to look
    // at.
    EXPECT_TRUE(launcher_panel_available(launcher_panel_find("video"), nullptr));

    const auto available = [](const char* id, const LauncherModel& model) {
        return launcher_panel_available(launcher_panel_find(id), &model);
    };
    // Save: memory-card consoles always, battery saves only with a path, never without a kind.
    const struct {
        const LauncherSystemProfile* profile;
        const char* battery;
        bool shown;
    } saves[] = {
        {&kSystemProfilePsx, nullptr, true},   {&kSystemProfileSnes, "game.srm", true},
        {&kSystemProfileSnes, nullptr, false}, {&kSystemProfileSnes, "", false},
        {nullptr, "game.srm", false},
    };
    for (const auto& c : saves) {
        LauncherModel s{};
        s.profile = c.profile;
        s.battery_save_path = c.battery;
        // The last row has no profile and some rows have no battery path, so the message picks a
        // substitute text before touching either pointer.
        EXPECT_EQ(available("save", s), c.shown) << (c.profile ? c.profile->id : "none") << " " << (c.battery ? c.battery : "null");
    }
    // Every profile of save kind 0 hides it even with a battery path.
    for (const LauncherSystemProfile* p : {&kSystemProfilePsx, &kSystemProfileSnes, &kSystemProfileN64,
                                           &kSystemProfileGenesis, &kSystemProfileGba, &kSystemProfileNes,
                                           &kSystemProfileGbc, &kSystemProfileGb, &kSystemProfileNds,
                                           &kSystemProfile_smsgg, &kSystemProfile_vb}) {
        LauncherModel s{};
        s.profile = p;
        s.battery_save_path = "game.sav";
        // The kind is read from the profile itself, so profiles with another kind pass through
        // unchecked, and one that changes to kind 0 is covered without editing the list.
        if (p->save_slots == 0) {
            EXPECT_FALSE(available("save", s)) << p->id;
        }
    }

    LauncherModel id{};
    EXPECT_FALSE(available("identity", id));
    id.identity_offered = true;
    EXPECT_TRUE(available("identity", id));
    // System: a BIOS is required and none is built into the backend.
    const struct {
        bool used, builtin, shown;
    } bios[] = {{false, false, false}, {true, false, true}, {true, true, false}};
    for (const auto& c : bios) {
        LauncherModel b{};
        b.bios_used = c.used;
        b.bios_builtin = c.builtin;
        EXPECT_EQ(available("system", b), c.shown) << c.used << c.builtin;
    }
    // Input: the multitap, its analog pads or the virtual stylus.
    LauncherModel input{};
    EXPECT_FALSE(available("input", input));
    LauncherModel solar{};
    EXPECT_FALSE(available("solar", solar));
    solar.solar_offered = true;
    EXPECT_TRUE(available("solar", solar));
}

TEST(PanelRegistry, TransferPaksFollowTheEnabledPaks) {
    LauncherModel m{};
    m.profile = &kSystemProfileN64;
    m.pak_port_count = 4;
    m.player_count = 4;
    const LauncherPanel* tpak = launcher_panel_find("tpak");
    // Only the third of four ports is switched on, so one port is enough. The others stay at 0
    // with no cartridge, which does not count as on: the final check expects false once this port
    // goes to -1.
    m.settings.tpak_choice[2] = 1;
    EXPECT_FALSE(launcher_panel_available(tpak, &m)) << "the host offers no paks";
    m.pak_offered = true;
    EXPECT_TRUE(launcher_panel_available(tpak, &m));
    m.settings.tpak_choice[2] = -1;
    EXPECT_FALSE(launcher_panel_available(tpak, &m)) << "no port has its pak on";
}

TEST(PanelRegistry, UsableNeedsTheListTheRowAndItsTest) {
    LauncherModel m{};
    m.profile = &kSystemProfilePsx;
    // The list ends with a null pointer. It names an id the registry lacks and a panel this model
    // does not offer, so each refusal below has a single cause.
    const char* const list[] = {"identity", "nonesuch", "video", nullptr};
    EXPECT_EQ(launcher_panel_usable(&m, list, "video"), launcher_panel_find("video"));
    EXPECT_EQ(launcher_panel_usable(&m, list, "nonesuch"), nullptr) << "not in the registry";
    EXPECT_EQ(launcher_panel_usable(&m, list, "identity"), nullptr) << "not available";
    // The audio row exists and has no test function, so its absence from the list is the only
    // thing that can refuse it.
    EXPECT_EQ(launcher_panel_usable(&m, list, "audio"), nullptr) << "not listed";
    EXPECT_EQ(launcher_panel_usable(&m, nullptr, "video"), nullptr) << "a missing list is empty";
}

}  // namespace
