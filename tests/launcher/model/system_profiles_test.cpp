// Profile choice by console name in any letter case, the fall-back by the
// options offered, and the constant tables the views read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/launcher_bridge.h"
#include "launcher/model/system_profiles.h"

namespace {

// The whole name has to match, not a prefix: "PlayStation 2" is no match for "playstation" and
// ends at the SNES default, as do empty and null names. Several names can lead to one profile,
// such as "famicom" and "Nintendo".
TEST(SystemProfiles, NamesChooseTheirProfileInAnyCase) {
    struct Case {
        const char* name;
        const LauncherSystemProfile* want;
    } cases[] = {
        {"playstation", &kSystemProfilePsx},
        {"PlayStation", &kSystemProfilePsx},
        {"PLAYSTATION", &kSystemProfilePsx},
        {"PlayStation 2", &kSystemProfileSnes},
        {"genesis", &kSystemProfileGenesis},
        {"Sega Genesis", &kSystemProfileGenesis},
        {"famicom", &kSystemProfileNes},
        {"Famicom Disk System", &kSystemProfileNes},
        {"Nintendo", &kSystemProfileNes},
        {"Game Boy Color", &kSystemProfileGbc},
        {"game boy", &kSystemProfileGb},
        {"Game Boy Advance", &kSystemProfileGba},
        {"nintendo 64", &kSystemProfileN64},
        {"Nintendo DS", &kSystemProfileNds},
        {"master system", &kSystemProfile_smsgg},
        {"Virtual Boy", &kSystemProfile_vb},
        {"Super Nintendo", &kSystemProfileSnes},
        {"", &kSystemProfileSnes},
        {nullptr, &kSystemProfileSnes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // A zeroed struct offers no options, so the name alone decides and an unmatched name
        // cannot be steered to another profile.
        VivovaLauncherCGameInfo g{};
        g.system_name = c.name;
        EXPECT_EQ(launcher_system_profile_for(&g), c.want);
    }
    // A missing info struct gives the same default as a missing name.
    EXPECT_EQ(launcher_system_profile_for(nullptr), &kSystemProfileSnes);
}

// Each row turns on a single option, which shows that any one of the listed five is enough to
// choose the PSX profile. Vsync does not count towards it and leaves the SNES default.
TEST(SystemProfiles, AnUnknownNameFallsBackByTheOptionsOffered) {
    struct Case {
        const char* what;
        void (*offer)(VivovaLauncherCGameInfo&);
        const LauncherSystemProfile* want;
    } cases[] = {
        {"nothing", [](VivovaLauncherCGameInfo&) {}, &kSystemProfileSnes},
        {"pad modes", [](VivovaLauncherCGameInfo& g) { g.pad_mode_selectable = 1; }, &kSystemProfilePsx},
        {"window sizes", [](VivovaLauncherCGameInfo& g) { g.window_size_offered = 1; }, &kSystemProfilePsx},
        {"renderer", [](VivovaLauncherCGameInfo& g) { g.option_words[2] = 1; }, &kSystemProfilePsx},
        {"BIOS", [](VivovaLauncherCGameInfo& g) { g.bios_offered = 1; }, &kSystemProfilePsx},
        {"resolution", [](VivovaLauncherCGameInfo& g) { g.internal_resolution_offered = 1; }, &kSystemProfilePsx},
        {"vsync only", [](VivovaLauncherCGameInfo& g) { g.vsync_offered = 1; }, &kSystemProfileSnes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VivovaLauncherCGameInfo g{};
        // This name matches no profile, so the lookup has to go on to the offered options.
        g.system_name = "Commodore 64";
        c.offer(g);
        EXPECT_EQ(launcher_system_profile_for(&g), c.want);
    }
}

TEST(SystemProfiles, TablesHoldWhatTheViewsRead) {
    // The order matters: the two number lists below are matched to this one by index. Index 2, for
    // example, is the N64 with 18 buttons and 4 players. A new profile needs an entry in all three
    // and a higher loop bound.
    const LauncherSystemProfile* all[] = {&kSystemProfilePsx, &kSystemProfileSnes,  &kSystemProfileN64,
                                          &kSystemProfileGenesis, &kSystemProfileGba, &kSystemProfileNes,
                                          &kSystemProfileGbc, &kSystemProfileGb,   &kSystemProfileNds,
                                          &kSystemProfile_smsgg, &kSystemProfile_vb};
    const int buttons[] = {24, 12, 18, 12, 10, 8, 8, 8, 12, 12, 14};
    const int players[] = {8, 2, 4, 4, 1, 4, 1, 1, 1, 2, 4};
    for (int i = 0; i < 11; ++i) {
        const LauncherSystemProfile& p = *all[i];
        SCOPED_TRACE(p.id);
        EXPECT_EQ(p.button_count, buttons[i]);
        EXPECT_EQ(p.max_players, players[i]);
        // A button's id equals its position, so an id can be used directly as an index into the
        // table.
        for (int b = 0; b < p.button_count; ++b) EXPECT_EQ(p.buttons[b].id, b);
        EXPECT_STREQ(p.controller_panels[0], "controller_config");
        // The null entry ends the panel list after its single name.
        EXPECT_EQ(p.controller_panels[1], nullptr);
        // Index 0 is the PSX, the one disc-based profile here, and the media noun must agree with
        // that flag.
        EXPECT_EQ(p.disc_based, i == 0 ? 1 : 0);
        EXPECT_STREQ(p.media_noun, i == 0 ? "Disc" : "ROM");
        EXPECT_EQ(p.verify_disc, nullptr);
    }
    EXPECT_STREQ(kSystemProfilePsx.buttons[23].name, "R-Stick Right");
    EXPECT_EQ(kSystemProfilePsx.hotkey_mask, 0x2C391u);
    EXPECT_STREQ(kSystemProfilePsx.dashboard_panels[2], "save");
    EXPECT_STREQ(kSystemProfilePsx.settings_panels[4], "hotkeys");
    // These numbers count from one while the array counts from zero, so feature 3 is checked at
    // feature_words[2].
    const int psx_features[] = {3, 6, 9, 10, 14, 15, 16, 17};
    int set = 0;
    for (int w = 0; w < 17; ++w) set += kSystemProfilePsx.feature_words[w];
    // The sum catches extra features: with the eight listed words each equal to 1, the other nine
    // must add up to nothing.
    EXPECT_EQ(set, 8);
    for (int n : psx_features) EXPECT_EQ(kSystemProfilePsx.feature_words[n - 1], 1);
    EXPECT_EQ(kSystemProfileSnes.secondary_id, nullptr);
    EXPECT_STREQ(kSystemProfileN64.secondary_id, "n64");
    EXPECT_EQ(kSystemProfileN64.pak_capable, 1);
    EXPECT_EQ(kSystemProfileGenesis.pad_mode_count, 2);
    // Index 1 is the second and last of the two pad modes.
    EXPECT_STREQ(kSystemProfileGenesis.pad_modes[1].label, "6-Button");
    EXPECT_EQ(kSystemProfileGenesis.has_widescreen_cells, 1);
    EXPECT_EQ(kSystemProfileGb.screen_kind_count, 7);
    EXPECT_STREQ(kSystemProfileGba.screen_kinds[4], "Classic");
    EXPECT_STREQ(kSystemProfileNes.renderer_labels[0], "Accelerated");
    EXPECT_STREQ(kSystemProfileGbc.image_filter_label, "Game Boy Color ROM (.gbc/.gb)");
    EXPECT_EQ(kSystemProfile_smsgg.image_pattern_count, 0);
    EXPECT_STREQ(kSystemProfileNds.dashboard_panels[2], "identity");
    EXPECT_STREQ(kSystemProfileN64.wordmark_image, "wordmark_n64.tga");
}

// Null equals nothing, not even another null, while two empty strings are equal. Lengths are
// tested both ways round, so neither string may be a mere prefix of the other. Only ASCII letters
// fold: the accented UTF-8 pair stays different, and so do [ and {, although they are 0x20 apart
// just like Z and z.
TEST(SystemProfiles, StreqCiCases) {
    struct Case {
        const char *a, *b;
        int want;
    } cases[] = {
        {"PlayStation", "PLAYSTATION", 1}, {"", "", 1},         {"abc", "abd", 0},  {"abc", "ab", 0},
        {"ab", "abc", 0},                  {nullptr, "x", 0},   {"x", nullptr, 0}, {nullptr, nullptr, 0},
        {"\xC3\x89", "\xC3\xA9", 0},       {"[", "{", 0},       {"Z@", "z@", 1},
    };
    for (const Case& c : cases) {
        // Building a std::string from a null pointer is undefined, so null names are replaced
        // before the label is joined.
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(lps_streq_ci(c.a, c.b), c.want);
    }
}

}  // namespace
