// The model's init clamps, the defaults snapshot, views and their netplay
// hook, room size, pak ports, memory cards, passwords and relay texts.
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/launcher/model/model_fixture.h"

namespace {

using Info = VivovaLauncherCGameInfo;
using Settings = VivovaLauncherCSettings;

// Table-driven: each row edits a new host record and settings, runs init once and inspects the
// resulting model. Fields that a row leaves alone stay at the loop's starting values, so a row's
// check depends on its own edits and that baseline, not on the rows before it.
TEST_F(ModelTest, InitClampsEachSettingAsLoaded) {
    // One row of the table. given edits the inputs before init and check reads the model
    // afterwards. std::function is used because the internal resolution row captures the arrays
    // below by reference, and a capturing lambda does not convert to a plain function pointer.
    struct Case {
        const char* name;
        std::function<void(Info&, Settings&)> given;
        std::function<void(const LauncherModel&)> check;
    };
    // These arrays are handed to the host record by pointer, so they are declared outside the loop
    // and outlive each init and check that uses them.
    const int32_t res_values[] = {1, 2, 4};
    const char* const res_labels[] = {"1x", "2x", "4x"};
    const std::vector<Case> cases = {
        {"players 0 gives 2", [](Info& g, Settings&) { g.player_count = 0; },
         [](const LauncherModel& m) { EXPECT_EQ(m.player_count, 2); }},
        {"players 1 stays", [](Info& g, Settings&) { g.player_count = 1; },
         [](const LauncherModel& m) { EXPECT_EQ(m.player_count, 1); }},
        {"players 9 gives 8", [](Info& g, Settings&) { g.player_count = 9, g.system_name = "PLAYSTATION"; },
         [](const LauncherModel& m) { EXPECT_EQ(m.player_count, 8); }},
        {"profile limit 4 cuts 6", [](Info& g, Settings&) { g.player_count = 6, g.system_name = "NINTENDO 64"; },
         [](const LauncherModel& m) { EXPECT_EQ(m.player_count, 4); }},
        {"rewind depth 120 gives 50", [](Info&, Settings& s) { s.rewind_depth = 120, s.rewind_interval = 4; },
         [](const LauncherModel& m) {
             // Depth and interval are judged separately. The depth of 120 is not accepted and
             // becomes 50, while the interval of 4 given beside it is kept.
             EXPECT_EQ(m.settings.rewind_depth, 50);
             EXPECT_EQ(m.settings.rewind_interval, 4);
         }},
        {"rewind interval 30 survives", [](Info&, Settings& s) { s.rewind_depth = 200, s.rewind_interval = 30; },
         [](const LauncherModel& m) {
             // Both values are legal although they are far from the baseline of 50 and 15, which
             // shows that init does not simply write the baseline back.
             EXPECT_EQ(m.settings.rewind_depth, 200);
             EXPECT_EQ(m.settings.rewind_interval, 30);
         }},
        {"rewind interval 7 gives 15", [](Info&, Settings& s) { s.rewind_interval = 7; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.rewind_interval, 15); }},
        {"run-ahead 7 gives 4 when offered", [](Info& g, Settings& s) { g.run_ahead_offered = 1, s.RunAhead = 7; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.RunAhead, 4); }},
        {"run-ahead 7 stays when not offered", [](Info&, Settings& s) { s.RunAhead = 7; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.RunAhead, 7); }},
        {"mask 16:9 only folds 21:9 to 16:9", [](Info& g, Settings& s) { g.aspect_mask = 2, s.DisplayAspect = 2; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.DisplayAspect, 1); }},
        {"mask 21:9 only folds 16:9 to 4:3", [](Info& g, Settings& s) { g.aspect_mask = 4, s.DisplayAspect = 1; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.DisplayAspect, 0); }},
        {"mask keeps an allowed 21:9", [](Info& g, Settings& s) { g.aspect_mask = 6, s.DisplayAspect = 2; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.DisplayAspect, 2); }},
        {"window 1024 gives 960", [](Info& g, Settings& s) { g.window_size_offered = 1, s.window_width = 1024; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.window_width, 960); }},
        {"window 1600 stays", [](Info& g, Settings& s) { g.window_size_offered = 1, s.window_width = 1600; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.window_width, 1600); }},
        {"supersampling 0 gives 1, resolution 3 the first value",
         [&](Info& g, Settings& s) {
             // The resolution is checked against the host's own list: 3 is not among 1, 2 and 4,
             // so the first entry, 1, is taken. It is not rounded to the nearest entry.
             // Supersampling has a plain lower bound instead, so 0 rises to 1.
             g.internal_resolution_offered = 1, g.internal_resolution_values = res_values;
             g.internal_resolution_labels = res_labels, g.internal_resolution_count = 3;
             s.supersampling = 0, s.internal_resolution = 3;
         },
         [](const LauncherModel& m) {
             EXPECT_EQ(m.settings.supersampling, 1);
             EXPECT_EQ(m.settings.internal_resolution, 1);
         }},
        {"supersampling 9 gives 4", [](Info& g, Settings& s) { g.internal_resolution_offered = 1, s.supersampling = 9; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.supersampling, 4); }},
        {"deadzone 37 gives 35 for both players", [](Info& g, Settings& s) { g.deadzone_offered = 1, s.Deadzone = 37; },
         [](const LauncherModel& m) {
             // 37 comes down to 35, a multiple of five. The row never sets DeadzoneP2, which
             // starts at zero, so its 35 has to come from player one's value. The next row shows
             // the same copy with the upper limit, where 80 gives 50.
             EXPECT_EQ(m.settings.Deadzone, 35);
             EXPECT_EQ(m.settings.DeadzoneP2, 35);
         }},
        {"deadzone 80 gives 50", [](Info& g, Settings& s) { g.deadzone_offered = 1, s.Deadzone = 80; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.DeadzoneP2, 50); }},
        {"fresh mouse settings", [](Info& g, Settings&) { g.mouse_offered = 1; },
         [](const LauncherModel& m) {
             // With the mouse offered and a sensitivity of zero the whole mouse group is filled
             // in: source, pointer, inverted axis and button map as well as the sensitivity. The
             // next row differs just in its non-zero sensitivity.
             EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.06f);
             EXPECT_EQ(m.settings.SourceP1, 1);
             EXPECT_EQ(m.settings.mouse_pointer, 1);
             EXPECT_EQ(m.settings.mouse_invert_y, 1);
             EXPECT_EQ(m.settings.mouse_buttons[1], 2);
             EXPECT_EQ(m.settings.mouse_buttons[2], -1);
         }},
        {"mouse sensitivity 2 clamps to 0.5", [](Info& g, Settings& s) { g.mouse_offered = 1, s.mouse_sensitivity = 2; },
         [](const LauncherModel& m) {
             // A sensitivity of 2 is above the limit and is cut to 0.5, but being non-zero it
             // marks the mouse settings as already chosen. SourceP1 therefore stays 0, where the
             // row above got 1.
             EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.5f);
             EXPECT_EQ(m.settings.SourceP1, 0);
         }},
        {"gyro 0 gives 1, fast-forward 0 the minimum",
         [](Info& g, Settings& s) { g.gyro_offered = 1, g.range_words[0] = 10, g.range_words[1] = 50; (void)s; },
         [](const LauncherModel& m) {
             // range_words[0] and range_words[1] bound the fast-forward speed. With 10 and 50, a
             // speed of 0 rises to 10 here, and 80 falls to 50 in the next row. A zero gyro
             // sensitivity becomes 1.
             EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 1.0f);
             EXPECT_EQ(m.settings.fast_forward_speed, 10);
         }},
        {"fast-forward 80 clamps to the maximum",
         [](Info& g, Settings& s) { g.range_words[0] = 10, g.range_words[1] = 50, s.fast_forward_speed = 80; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.fast_forward_speed, 50); }},
        {"widescreen cells 0 gives 8 on the Genesis", [](Info& g, Settings&) { g.system_name = "genesis"; },
         [](const LauncherModel& m) { EXPECT_EQ(m.settings.widescreen_cells, 8); }},
        {"memory-card words: off stays -1, 0 reads as on",
         [](Info&, Settings& s) { s.card1_enabled = -1, s.card2_enabled = 0; },
         [](const LauncherModel& m) {
             // Off is stored as -1 and not as 0, so that zeroed settings mean the card is on. Init
             // turns that 0 into 1 and leaves -1 as it is. Code that tests these words for truth
             // would take -1 for on.
             EXPECT_EQ(m.settings.card1_enabled, -1);
             EXPECT_EQ(m.settings.card2_enabled, 1);
         }},
        {"vsync 0 gives 1, interpolation 100 gives 0",
         [](Info& g, Settings& s) { g.vsync_offered = 1, g.frame_interp_offered = 1, s.frame_interpolation_fps = 100; },
         [](const LauncherModel& m) {
             // VSync 0 in zeroed settings becomes 1 when the host offers the choice. An
             // interpolation rate of 100 is not accepted and goes to 0, not to a neighbouring
             // rate.
             EXPECT_EQ(m.settings.VSync, 1);
             EXPECT_EQ(m.settings.frame_interpolation_fps, 0);
         }},
        {"a ROM patch without a path is off",
         [](Info& g, Settings& s) { g.rom_patch_offered = 1, s.rom_patch_enabled = 1, s.rom_patch_sha1[0] = 'a'; },
         [](const LauncherModel& m) {
             // The row sets the enabled flag and one character of the hash but no path. Init drops
             // both, so a hash never stays behind without the patch it belongs to.
             EXPECT_EQ(m.settings.rom_patch_enabled, 0);
             EXPECT_EQ(m.settings.rom_patch_sha1[0], '\0');
         }},
    };
    for (const Case& c : cases) {
        // The trace adds the row's name to a failure message, since the checks share the same few
        // macros and a line number alone would not say much about the inputs.
        SCOPED_TRACE(c.name);
        Info g = host();
        Settings s{};
        // The baseline is a depth and interval that init accepts. It is set before given runs, so
        // a row about rewinding can override either value and the other rows start from a legal
        // pair.
        s.rewind_depth = 50;
        s.rewind_interval = 15;
        c.given(g, s);
        init(&g, &s);
        c.check(*model);
    }
}

// Separates what belongs to the user from what belongs to one launch. The name, controller GUID,
// multitap and fast-forward speed carry over from the settings, while the netplay record is
// emptied.
TEST_F(ModelTest, InitKeepsTheNameFieldsAndClearsOnlyTheLaunchRecord) {
    Info g = host();
    g.range_words[0] = 1;
    g.range_words[1] = 5;
    Settings s{};
    std::strcpy(s.player_name, "Ayla");
    // Both an active flag and a peer address are set, so the test shows that the record is cleared
    // as a whole. Clearing the flag alone would leave an old peer in the model.
    s.netplay.active = 1;
    std::strcpy(s.netplay.peer, "10.0.0.2:7777");
    std::strcpy(s.GuidP1, "0300abcd");
    s.multitap = 1;
    // 3 lies inside the range of 1 to 5 given above, so it has to come through unchanged. A speed
    // outside that range would be moved to a bound and would hide whether the setting was read.
    s.fast_forward_speed = 3;
    init(&g, &s);
    EXPECT_EQ(model->settings.netplay.active, 0);
    EXPECT_EQ(model->settings.netplay.peer[0], '\0');
    EXPECT_STREQ(model->settings.GuidP1, "0300abcd");
    EXPECT_EQ(model->settings.multitap, 1);
    EXPECT_EQ(model->settings.fast_forward_speed, 3);
    EXPECT_STREQ(model->player_name_shown, "Ayla");
    // The lobby name is derived from the player name, so the name has to be settled first. The
    // join test further down gets "Guest's Lobby" in the same way from a name supplied by a
    // callback.
    EXPECT_STREQ(model->lobby_name, "Ayla's Lobby");
    EXPECT_STREQ(model->host_port_text, "7777");
    EXPECT_STREQ(model->direct_host, "127.0.0.1");
    // With no seats callback the lobby form starts at 6. The join test below supplies one that
    // returns 4 and expects 4.
    EXPECT_EQ(model->lobby_form.seats, 6);
    // -1 is exactly representable as a float, so EXPECT_EQ is enough. The mouse sensitivity checks
    // use EXPECT_FLOAT_EQ because 0.06 is not.
    EXPECT_EQ(model->job_progress, -1.0f);
}

// Init accepts a null host record and still leaves printable texts, a profile and labels for the
// interface to show.
TEST_F(ModelTest, WithoutAHostRecordTheModelIsUsable) {
    init(nullptr);
    EXPECT_STREQ(model->title, "Unknown Game");
    EXPECT_EQ(model->player_count, 2);
    EXPECT_STREQ(model->media_noun, "ROM");
    // Compares addresses: the model points at the shared profile table and does not hold a copy of
    // it.
    EXPECT_EQ(model->profile, &kSystemProfileSnes);
    EXPECT_EQ(model->assist_pad_special, -1);
    EXPECT_STREQ(model->image_name, "(none)");
    EXPECT_STREQ(model->image_size_text, "--");
    char line[64];
    launcher_model_rom_headline(model.get(), line, sizeof line);
    EXPECT_STREQ(line, "No ROM loaded");
    // Row 11 is the one launcher_button_name calls Select. The first index of both label tables is
    // the player, counted from zero, so the pad label below is player two's.
    EXPECT_STREQ(model->key_labels[0][11], "RShift");
    EXPECT_STREQ(model->pad_labels[1][0], "(unbound)");
}

// Only init runs here, without launcher_binds_load, so the labels cannot come from a bind file.
// Button 20 has no default key and shows the unbound text instead of an empty one.
TEST_F(ModelTest, ThePlayStationKeysFirstShowTheStoresDefaults) {
    Info g = host("PLAYSTATION");
    init(&g);
    struct Case {
        int button;
        const char* label;
    } cases[] = {{0, "Up"}, {4, "A"}, {6, "X"}, {8, "Q"}, {10, "W"}, {14, "Return"}, {15, "Right Shift"},
                 {20, "(unbound)"}};
    for (const Case& c : cases) EXPECT_STREQ(model->key_labels[0][c.button], c.label) << c.button;
}

// Pad defaults fill hotkeys that the settings leave at zero and do not replace a value the user
// has chosen.
TEST_F(ModelTest, AssistDefaultsFillOnlyTheHostsAssists) {
    Info g = host();
    const char* const labels[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};
    // These arrays are given to the host record by pointer and run parallel to the labels, with
    // host_shortcut_count as their common length. Entry i of each describes the same shortcut.
    const int32_t keys[4] = {0, 0, 0, 0}, pads[4] = {1272, 2040, 1528, 0};
    g.host_shortcuts_offered = 1;
    g.host_shortcut_labels = labels;
    g.host_shortcut_count = 4;
    g.shortcut_key_defaults = keys;
    g.shortcut_pad_defaults = pads;
    // The slot in the host record counts from one while the model's index counts from zero: slot 2
    // is expected back as 1. The model uses -1 for no such shortcut, as the test without a host
    // record shows.
    g.direct_shortcut_slot = 2;
    Settings s{};
    // 77 is already set for fast-forward, so the host's default of 1528 must not overwrite it.
    // Rewind and the save state menu are zero and take 1272 and 2040.
    s.hotkey_pad_fast_forward = 77;
    init(&g, &s);
    EXPECT_EQ(model->assist_count, 4);
    EXPECT_EQ(model->assist_pad_special, 1);
    EXPECT_EQ(model->settings.hotkey_pad_rewind, 1272);
    EXPECT_EQ(model->settings.hotkey_pad_save_state_menu, 2040);
    EXPECT_EQ(model->settings.hotkey_pad_fast_forward, 77);
    // Index 4 is the first past the four defaults supplied. It has to be zero, which shows that
    // the copy stops at the count.
    EXPECT_EQ(model->assist_pad_defaults[4], 0);
}

// An entry with a null or an empty path ends the list, so a usable entry after it is not counted
// either. The selected disc is then fitted to the slots that remain.
TEST_F(ModelTest, DiscSlotsStopAtTheFirstEntryWithoutAPath) {
    // The third path is empty rather than null and ends the list just the same, which leaves two
    // slots.
    const VivovaLauncherCDisc three[] = {{1, nullptr, "a.cue"}, {2, nullptr, "b.cue"}, {3, nullptr, ""}};
    const VivovaLauncherCDisc none[] = {{1, nullptr, nullptr}, {2, nullptr, "b.cue"}};
    Info g = host("PLAYSTATION");
    g.discs = three;
    g.disc_count = 3;
    Settings s{};
    // 5 is past the end, so the selection falls back to the last slot, index 1, and not to the
    // first.
    s.selected_disc = 5;
    init(&g, &s);
    EXPECT_EQ(model->disc_count, 2);
    EXPECT_EQ(model->selected_disc, 1);
    s.selected_disc = 0;
    init(&g, &s);
    EXPECT_EQ(model->selected_disc, 0);
    // The first entry has no path, so the second is dropped although it has one. With no slots the
    // selection is -1, which callers have to test before using it as an index.
    g.discs = none;
    g.disc_count = 2;
    init(&g, &s);
    EXPECT_EQ(model->disc_count, 0);
    EXPECT_EQ(model->selected_disc, -1);
    EXPECT_EQ(launcher_model_disc_selected(model.get()), -1);
}

// The view hook takes no context pointer, so its calls are recorded in this shared list. A test
// that reads the list clears it before init, because init itself can open the netplay page and
// call the hook.
std::vector<std::vector<int>> s_hook_calls;
void hook(int entered, int view, int browser) { s_hook_calls.push_back({entered, view, browser}); }
// Stands in for the host's room limit. The browser answer of 12 is deliberately above the model's
// own maximum, so that the cap can be seen.
int room_size(void*, int browser) { return browser ? 12 : 4; }
int spectators(void*, int) { return 0; }

// Follows a walk through the views and checks the hook's record afterwards, along with the flags
// that must not survive a change of page.
TEST_F(ModelTest, ViewsTellTheNetplayHookOnEnteringAndLeaving) {
    VivovaLauncherCNetplayCallbacks np{};
    np.room_player_limit = room_size;
    np.spectators = spectators;
    Info g = host();
    g.netplay_offered = 1;
    g.netplay = &np;
    g.netplay_view_hook = hook;
    s_hook_calls.clear();
    init(&g);
    EXPECT_EQ(model->room_max_players, 4);
    // The host answers 12 for the browser, but the model's limit is 8 players. The answer of 4 on
    // the line above is below that and is used as it is.
    EXPECT_EQ(launcher_model_netplay_room_max_players(model.get(), 1), 8);
    EXPECT_EQ(model->lobby_form.allow, 0);

    // 10 is not a view, so the request is ignored and the current view stays. It is not clamped to
    // the nearest one, unlike the player number given to launcher_model_open_config.
    launcher_model_set_view(model.get(), 10);
    EXPECT_EQ(model->view, 0);
    launcher_model_set_view(model.get(), 3);
    // Both flags are raised by hand to stand for work in progress on the page. The change of view
    // has to drop them, otherwise the browser would believe that its list had already been asked
    // for.
    model->netplay_view_pending = model->lobby_list_requested = true;
    launcher_model_set_view(model.get(), 7);
    EXPECT_FALSE(model->netplay_view_pending);
    EXPECT_FALSE(model->lobby_list_requested) << "the browser asks for the list again on return";
    launcher_model_set_view(model.get(), 1);
    EXPECT_EQ(model->view, 1);
    launcher_model_set_view(model.get(), 0);
    // The four changes to 3, 7, 1 and 0 yield one entering call and one leaving call. The hook is
    // told when netplay is entered or left, not about each change of view.
    const std::vector<std::vector<int>> expect = {{1, 3, 0}, {0, 0, 1}};
    EXPECT_EQ(s_hook_calls, expect);
    EXPECT_FALSE(model->in_netplay_view);

    launcher_model_set_view(model.get(), 8);
    EXPECT_EQ(s_hook_calls.back(), (std::vector<int>{1, 8, 1}));
    // The player index is clamped at both ends: 12 gives 7, the last of eight, and -3 gives 0. The
    // call also switches to view 2.
    launcher_model_open_config(model.get(), 12);
    EXPECT_EQ(model->config_player, 7);
    EXPECT_EQ(model->view, 2);
    launcher_model_open_config(model.get(), -3);
    EXPECT_EQ(model->config_player, 0);
}

TEST_F(ModelTest, RoomSizeAndPakPorts) {
    init(nullptr);
    EXPECT_EQ(launcher_model_netplay_room_max_players(nullptr, 0), 2);
    EXPECT_EQ(launcher_model_pak_ports(nullptr), 0);
    // players and paks come from the host record, multitap from the settings, and want is the port
    // count expected from all three.
    struct Case {
        const char* system;
        int32_t players, paks, multitap, want;
    } cases[] = {
        {"PLAYSTATION", 8, 4, 0, 2}, {"PLAYSTATION", 8, 4, 1, 4}, {"PLAYSTATION", 8, 1, 1, 1},
        {"NINTENDO 64", 4, 0, 0, 4}, {"SEGA GENESIS", 3, 4, 0, 3}, {"SEGA GENESIS", 3, 0, 0, 0},
    };
    // On the PlayStation 4 paks give 2 ports without the multitap and 4 with it, and 1 pak stays
    // 1. On the Genesis 4 paks are cut to its 3 players. A pak count of 0 means 4 on the Nintendo
    // 64 but stays 0 on the Genesis.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + std::to_string(c.players));
        Info g = host(c.system);
        g.player_count = c.players;
        g.pak_port_count = c.paks;
        Settings s{};
        s.multitap = c.multitap;
        init(&g, &s);
        EXPECT_EQ(launcher_model_pak_ports(model.get()), c.want);
    }
}

// Restoring does not pass the defaults through all of init's rules. The depth of 120 becomes 50
// and the run-ahead of 9 becomes 4, but the window width of 1024, which init would turn into 960,
// is copied unchanged.
TEST_F(ModelTest, RestoreDefaultsAppliesTheRewindRulesOnly) {
    Settings defaults{};
    defaults.rewind_depth = 120;
    defaults.rewind_interval = 30;
    defaults.RunAhead = 9;
    defaults.window_width = 1024;
    Info g = host();
    g.window_size_offered = 1;
    // The record holds a pointer to the defaults, so they have to stay alive for as long as the
    // model may restore them.
    g.defaults = &defaults;
    init(&g);
    EXPECT_TRUE(launcher_model_can_restore_defaults(model.get()));
    // Restoring takes two steps: the request only raises the confirmation, and the settings change
    // with the second call, which also lowers it again.
    launcher_model_request_restore_defaults(model.get());
    EXPECT_TRUE(model->restore_confirm);
    launcher_model_restore_defaults(model.get());
    EXPECT_FALSE(model->restore_confirm);
    EXPECT_EQ(model->settings.rewind_depth, 50);
    EXPECT_EQ(model->settings.rewind_interval, 30);
    EXPECT_EQ(model->settings.RunAhead, 4);
    EXPECT_EQ(model->settings.window_width, 1024);

    // Without defaults there is nothing to restore, so the request must not open a confirmation.
    g.defaults = nullptr;
    init(&g);
    launcher_model_request_restore_defaults(model.get());
    EXPECT_FALSE(model->restore_confirm);
}

int s_card_calls;
// Plays the host's card check. A path containing "bad" fails before out is written. Any other path
// reports a formatted card with its first and fifteenth blocks in use.
int card(const char* path, VivovaLauncherCMemcard* out) {
    ++s_card_calls;
    if (std::strstr(path, "bad")) return 0;
    out->formatted = 1;
    out->block_used[0] = out->block_used[14] = 1;
    return 1;
}

TEST_F(ModelTest, MemoryCardSummaryComesFromTheHostsCheck) {
    Info g = host();
    g.memcard_inspect = card;
    Settings s{};
    std::strcpy(s.card1_path, "slot1.mcd");
    std::strcpy(s.card2_path, "bad.mcd");
    s_card_calls = 0;
    init(&g, &s);
    // Init inspects both slots, one call each, and the failing second card does not disturb the
    // first one's summary.
    EXPECT_EQ(s_card_calls, 2);
    EXPECT_TRUE(model->memcard_inspected[0]);
    EXPECT_TRUE(model->memcard_formatted[0]);
    // Used blocks are packed as one bit per block: block 0 gives 0x0001 and block 14 gives 0x4000,
    // together 0x4001.
    EXPECT_EQ(model->memcard_used_blocks[0], 0x4001);
    EXPECT_FALSE(model->memcard_inspected[1]);
    // Emptying the path and inspecting again has to clear the old result, or the summary of a
    // removed card would remain on show.
    model->settings.card1_path[0] = '\0';
    EXPECT_EQ(lm_inspect_memcard(model.get(), 0), 0);
    EXPECT_FALSE(model->memcard_inspected[0]);
}

// Builds a 22-byte save record: 8 bytes of marker, one byte of value 1, 12 digits as raw values
// and a check byte. A check_delta other than 0 spoils just the check byte.
std::string password_record(const uint8_t digits[12], int check_delta) {
    // The explicit length of 8 keeps the zero byte at the end of the marker. Without it the string
    // would stop after seven characters and all later bytes would move.
    std::string rec("VLKPASS\0", 8);
    rec += '\x01';
    // The first digit goes into the starting value, which is why the loop skips the mixing step
    // for i = 0. Each later step multiplies by 33, keeps the low byte and XORs the digit in. With
    // digits 1 and 2: 1 ^ 0x9A = 0x9B, times 33 keeps 0xFB, and ^ 2 gives 0xF9.
    uint8_t h = static_cast<uint8_t>(digits[0] ^ 0x9A);
    for (int i = 0; i < 12; ++i) {
        rec += static_cast<char>(digits[i]);
        if (i) h = static_cast<uint8_t>(static_cast<uint8_t>(h * 33) ^ digits[i]);
    }
    rec += static_cast<char>(h + check_delta);
    return rec;
}

TEST_F(ModelTest, PasswordComesFromTheSaveRecordOrTheTextFile) {
    const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5};
    // Sixteen zero bytes precede the record, to match the password_save_offset of 16 set below.
    const std::string save = file("game.sav", std::string(16, '\0') + password_record(digits, 0));
    const std::string bad = file("bad.sav", std::string(16, '\0') + password_record(digits, 1));
    const std::string text = file("pass.txt", "1111-2222\r\n");
    Info g = host();
    g.password_label = "Password";
    g.password_save_path = save.c_str();
    g.password_save_offset = 16;
    init(&g);
    EXPECT_TRUE(model->password_offered);
    // The twelve digit values are shown as characters in groups of four, joined by hyphens.
    EXPECT_STREQ(model->password_text, "1234-5678-8765");
    g.password_save_path = bad.c_str();
    // A save path takes precedence over the text file even when its record is rejected: the
    // password is then empty, and the text is not used in its place.
    g.password_text_path = text.c_str();
    init(&g);
    EXPECT_STREQ(model->password_text, "");
    // The text file is read once no save path is given. Its line ending is removed, so
    // "1111-2222\r\n" is shown as nine characters.
    g.password_save_path = nullptr;
    init(&g);
    EXPECT_STREQ(model->password_text, "1111-2222");
}

// The name tables answer an index past their end with an empty string, not null, so a caller can
// print the result directly. Buttons end at 11 and hot keys at 17.
TEST(ModelTables, NamesAndRelayTexts) {
    EXPECT_STREQ(launcher_view_name(5), "Assist Tools");
    EXPECT_STREQ(launcher_view_name(8), "");
    EXPECT_STREQ(launcher_button_name(11), "Select");
    EXPECT_STREQ(launcher_button_name(12), "");
    EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
    EXPECT_STREQ(launcher_hotkey_name(18), "");
    // The same error code gives two different texts depending on the second argument, so both
    // forms are checked by a phrase that is particular to each.
    EXPECT_NE(std::strstr(launcher_model_relay_error_text("relay_unavailable", 0), "port forwarding/UPnP"), nullptr);
    EXPECT_NE(std::strstr(launcher_model_relay_error_text("relay_unavailable", 1), "no connection to you yet"),
              nullptr);
    EXPECT_NE(launcher_model_relay_error_text("ice_not_connected", 0), nullptr);
    // Unlike the name tables, an unknown, empty or null code returns null. Callers have to check
    // for it before they print the text.
    EXPECT_EQ(launcher_model_relay_error_text("other", 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text("", 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text(nullptr, 0), nullptr);
}

// The calls without a result are tested simply by returning. The others must give a neutral
// answer: zero, false or an empty string that is never null.
TEST(ModelNull, EveryOperationAcceptsANullModel) {
    launcher_model_init(nullptr, nullptr, nullptr, nullptr);
    launcher_model_commit(nullptr, nullptr);
    launcher_model_set_view(nullptr, 1);
    launcher_model_set_rom(nullptr, "x");
    launcher_model_select_disc(nullptr, 0);
    EXPECT_EQ(launcher_model_disc_count(nullptr), 0);
    EXPECT_EQ(launcher_model_autofill_sibling_discs(nullptr), 0);
    EXPECT_STREQ(launcher_model_effective_rom_path(nullptr), "");
    EXPECT_FALSE(launcher_model_rom_verified(nullptr));
    EXPECT_EQ(lm_inspect_memcard(nullptr, 0), 0);
}

}  // namespace

namespace {

// These callbacks return literals, which stay valid however long the model keeps the pointer. They
// ignore their context argument.
const char* guest_name(void*) { return "Guest"; }
const char* lobby(void*) { return "wss://lobby.example"; }
int pending(void*) { return 1; }
int four_seats(void*) { return 4; }
int no_pref(void*) { return 0; }

// Init does all the work here: it takes the name, address and seats from the callbacks, opens view
// 3 and reports that through the hook, with no later call from the test.
TEST_F(ModelTest, StartOnTheNetplayPageWithAPendingJoin) {
    VivovaLauncherCNetplayCallbacks np{};
    np.get_display_name = guest_name;
    np.lobby_url = lobby;
    np.pending_join = pending;
    np.seats = four_seats;
    np.join_preference = no_pref;
    VivovaLauncherCGameInfo g = host();
    g.netplay_offered = 1;
    g.netplay = &np;
    g.netplay_view_hook = hook;
    g.start_on_netplay = 1;
    g.netplay_join_text = "Joining Ayla's room";
    s_hook_calls.clear();
    init(&g);
    // No settings are passed, so the empty player name is filled from the host's display name, and
    // the lobby name follows from it.
    EXPECT_STREQ(model->settings.player_name, "Guest");
    EXPECT_STREQ(model->lobby_name, "Guest's Lobby");
    EXPECT_STREQ(model->lobby_url, "wss://lobby.example");
    EXPECT_EQ(model->view, 3);
    EXPECT_TRUE(model->netplay_view_pending);
    EXPECT_TRUE(model->netplay_join_pending);
    EXPECT_STREQ(model->netplay_join_text, "Joining Ayla's room");
    EXPECT_EQ(model->lobby_form.seats, 4);
    EXPECT_EQ(model->lobby_form.allow, 0);
    EXPECT_EQ(s_hook_calls, (std::vector<std::vector<int>>{{1, 3, 0}}));

    // Without the host's callbacks netplay is not offered, and the page is not opened.
    g.netplay = nullptr;
    // start_on_netplay and netplay_offered are both still set. The missing callback table alone
    // turns netplay off and keeps the launcher on view 0.
    init(&g);
    EXPECT_FALSE(model->netplay_offered);
    EXPECT_EQ(model->view, 0);
}

int ready() { return 1; }
int not_ready() { return 0; }
// The two output buffers come with their sizes, which this version ignores because its texts are
// four bytes with the terminator. The result of 1 reports that an update is available.
int update(char* installed, size_t, char* latest, size_t) {
    std::strcpy(installed, "1.0");
    std::strcpy(latest, "1.1");
    return 1;
}
const char* repair() { return "Repair the build tools."; }

// Runs init in four situations. Missing image, missing tools and a disc that needs preparing each
// bear on whether setup opens and at which step it starts.
TEST_F(ModelTest, SetupOpensWithoutAnImageAndAsksForAToolchainUpdate) {
    VivovaLauncherCGameInfo g = host();
    g.setup_supported = 1;
    g.toolchain_supported = 1;
    g.toolchain_is_ready = ready;
    g.toolchain_update_available = update;
    init(&g);
    EXPECT_TRUE(model->setup_open);
    EXPECT_TRUE(model->toolchain_ready);
    EXPECT_TRUE(model->toolchain_update);
    EXPECT_STREQ(model->toolchain_version, "1.0");
    EXPECT_STREQ(model->toolchain_latest, "1.1");
    EXPECT_EQ(model->setup_step, 0);

    // With the tools not ready the host's repair note is placed in the progress text, so the user
    // sees what to do before any job has run.
    g.toolchain_is_ready = not_ready;
    g.repair_note = repair;
    init(&g);
    EXPECT_FALSE(model->toolchain_ready);
    EXPECT_STREQ(model->job_progress_text, "Repair the build tools.");
    EXPECT_EQ(model->setup_step, 0);

    const std::string rom = file("game.sfc", std::string(1024, 'x'));
    // A host without a toolchain counts as ready, since there is nothing to wait for. With an
    // image present as well, setup stays closed and its step is already 1.
    g.toolchain_supported = 0;
    init(&g, nullptr, rom.c_str());
    EXPECT_FALSE(model->setup_open);
    EXPECT_EQ(model->setup_step, 1);
    EXPECT_TRUE(model->toolchain_ready);
    // The image is the same as before, but the disc needs setup, and that alone is enough to open
    // it.
    g.disc_needs_setup = 1;
    init(&g, nullptr, rom.c_str());
    EXPECT_TRUE(model->setup_open);
    // Setup remembers the paths itself: commit writes no sidecar.
    launcher_model_commit(model.get(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir + "/rom.cfg"));
}

}  // namespace
