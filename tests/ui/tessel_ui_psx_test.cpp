// The built-in menu provider against a fake host: when it attaches, the menu
// it builds, what its items do through the host's slots, and how gamepad and
// keyboard events reach the menu.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/host/host_window_gl.h"
#include "frontend/menu_host.h"
#include "tests/support/private_x.h"
#include "ui/tessel_ui_psx.h"
#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

using Strings = std::vector<std::string>;

// What the provider asked of the host, and what the host answers.
struct Fake {
    // These record the arguments in call order. Tests compare whole vectors, so a surplus or
    // missing call to the host fails as surely as a wrong argument.
    std::vector<int> paused, exits, inserts;
    std::vector<PsxHostVideoSettings> applied;
    // Starts zeroed, so a menu item that flips a setting is expected to send 1 in its first
    // request.
    PsxHostVideoSettings video{};
    // Answers only requests to pause; a release gets 1 from f_set_paused whatever this holds.
    int pause_result = 1;
    int netplay = 0;
    uint32_t apply_result = 0;
    int discs = 2;
    int mounted = 1;
    int insert_result = 0;
};
// The host's slots are plain function pointers without a user argument, so they find their Fake
// through this global. It has to be set before attach and stay valid until detach has returned,
// because the slots dereference it unchecked.
Fake* s_fake = nullptr;

int f_set_paused(int p) {
    s_fake->paused.push_back(p);
    return p ? s_fake->pause_result : 1;
}
int f_netplay_active(void) { return s_fake->netplay; }
void f_video_get(PsxHostVideoSettings* out) { *out = s_fake->video; }
uint32_t f_video_apply(const PsxHostVideoSettings* request) {
    // The request is copied, so tests can inspect it after the caller's struct is gone.
    s_fake->applied.push_back(*request);
    return s_fake->apply_result;
}
void f_request_exit(int mode) { s_fake->exits.push_back(mode); }
int f_disc_count(void) { return s_fake->discs; }
int f_disc_mounted(void) { return s_fake->mounted; }
int f_disc_insert(int disc) {
    s_fake->inserts.push_back(disc);
    return s_fake->insert_result;
}

// Value initialisation leaves any slot not assigned here null. The caller owns the returned table
// and can still change the version or clear a slot before or after attaching.
PsxMenuHost host_table(int default_selection) {
    PsxMenuHost h{};
    h.version = 1;
    h.set_paused = f_set_paused;
    h.netplay_active = f_netplay_active;
    h.video_get = f_video_get;
    h.video_apply = f_video_apply;
    h.request_exit = f_request_exit;
    h.disc_count = f_disc_count;
    h.disc_mounted = f_disc_mounted;
    h.disc_insert = f_disc_insert;
    h.default_selection = default_selection;
    return h;
}

// The defaults describe a fresh press without modifiers. A nonzero repeat stands for the key-down
// events SDL sends while a key is held.
SDL_Event key_event(SDL_Keycode sym, bool down = true, int repeat = 0, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = uint8_t(repeat);
    return e;
}

SDL_Event pad_event(int button, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = uint8_t(button);
    return e;
}

// For events where only the type matters to the test; the payload stays zero.
SDL_Event typed(uint32_t type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

const PsxMenuProvider& provider() { return *tessel_ui_psx_menu_provider(); }

// An attached provider over a fake host; detached at the end.
struct Attached {
    // The provider is given the address of table and s_fake the address of fake, so both must stay
    // in place while attached. That is why copying is deleted below. Changes to either member
    // after attach are seen by the provider's later calls: one test clears disc_insert in the
    // table this way.
    Fake fake;
    PsxMenuHost table;
    int attached = 0;

    // The defaults satisfy the attach rules: a default selection needs at least one disc, and
    // there are two. A test that passes other values should check attached before it uses ui(),
    // which is null after a refusal.
    explicit Attached(int discs = 2, int default_selection = 1) {
        s_fake = &fake;
        fake.discs = discs;
        table = host_table(default_selection);
        attached = provider().attach(provider().user, nullptr, nullptr, &table);
    }
    ~Attached() {
        // Detach comes before s_fake is cleared, since closing an open menu releases the pause
        // through f_set_paused, which would otherwise dereference null. Some tests have already
        // detached by then, so a second detach has to be harmless.
        provider().detach(provider().user);
        s_fake = nullptr;
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

    VivovaRuntimeUi* ui() { return tui_psx::model(); }
    int send(const SDL_Event& e) { return provider().event(provider().user, &e); }
    bool open() { return provider().is_open(provider().user) != 0; }
    void in(int code) { tessel_ui_psx_menu_input(code); }
    // Text counts as shown only while status_ticks is nonzero; the buffer itself may still hold an
    // older message, which this hides.
    std::string status() { return ui()->status_ticks ? ui()->status_text : ""; }
    // Opens the menu in a page with the row of `key` selected.
    void select(const char* page, const char* key) {
        // This and the FAIL below return from select only. The calling test runs on after a
        // failure, with the selection left where it was.
        ASSERT_EQ(1, vivova_runtime_ui_open_section(ui(), page)) << page;
        for (uint64_t r = 0; r < vivova_runtime_ui_page_entry_count(ui()); ++r) {
            char name[32];
            const VivovaRuntimeUiItem* it = vivova_runtime_ui_page_entry(ui(), r, name, sizeof name);
            // Items are matched by key and not by label, so rewording a label does not break the
            // tests that use this.
            if (it && std::string(it->key) == key) {
                ui()->selected_row = r;
                return;
            }
        }
        FAIL() << key;
    }
    // Reading a value also opens the page and leaves the item selected, so an input sent right
    // afterwards acts on that item. Some tests rely on this.
    int32_t value(const char* page, const char* key) {
        select(page, key);
        // A result of -1 means that no value was written for the item.
        int32_t v = -1;
        const VivovaRuntimeUiItem* it = vivova_runtime_ui_page_entry(ui(), ui()->selected_row, nullptr, 0);
        vivova_runtime_ui_current_value(ui(), it, &v);
        return v;
    }
};

// Collects the labels as the view presents them. The page is left open, so a caller that wants the
// menu closed must close it itself.
Strings rows(VivovaRuntimeUi* ui, const char* page) {
    Strings out;
    vivova_runtime_ui_open_section(ui, page);
    for (uint64_t r = 0; r < vivova_runtime_ui_view_row_count(ui); ++r) {
        VivovaRuntimeUiRow row;
        vivova_runtime_ui_view_row(ui, r, &row);
        out.push_back(row.label);
    }
    return out;
}

TEST(MenuProvider, OneProviderUnderBothNames) {
    EXPECT_EQ(tessel_ui_psx_menu_provider(), vivova_ui_psx_menu_provider());
    EXPECT_EQ(provider().version, 1u);
    EXPECT_STREQ(provider().name, "tessel-ui");
    // The provider needs no user pointer, so the tests pass provider().user and nullptr
    // interchangeably.
    EXPECT_EQ(provider().user, nullptr);
}

TEST(MenuProvider, AttachRules) {
    const struct {
        const char* name;
        bool null_host;
        uint32_t version;
        int default_selection;
        int discs;
        bool disc_slot;
        int attached;
        Strings pages;
    } cases[] = {
        {"no host", true, 1, 0, 2, true, 0, {}},
        {"version 2", false, 2, 0, 2, true, 0, {}},
        {"default with one disc", false, 1, 1, 1, true, 1, {"Display", "System", "Graphics", "Disc"}},
        {"default with no disc", false, 1, 1, 0, true, 0, {}},
        {"default without a disc count", false, 1, 1, 2, false, 0, {}},
        {"default with two discs", false, 1, 1, 2, true, 1, {"Display", "System", "Graphics", "Disc"}},
        {"registered with one disc", false, 1, 0, 1, true, 1, {"Display", "System", "Graphics", "Disc"}},
        {"registered without a disc count", false, 1, 0, 0, false, 1, {"Display", "System", "Graphics"}},
    };
    // With default_selection 1 the provider attaches only if the host can count discs and reports
    // at least one. With 0 it attaches regardless, and the lack of the disc_count slot merely
    // drops the Disc page. A null host or version 2 is refused before any of that matters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake;
        fake.discs = c.discs;
        s_fake = &fake;
        PsxMenuHost table = host_table(c.default_selection);
        table.version = c.version;
        if (!c.disc_slot) table.disc_count = nullptr;
        EXPECT_EQ(c.attached, provider().attach(nullptr, nullptr, nullptr, c.null_host ? nullptr : &table));
        VivovaRuntimeUi* ui = tui_psx::model();
        // The model exists exactly when the attach succeeded.
        EXPECT_EQ(ui != nullptr, c.attached == 1);
        if (ui) {
            Strings pages;
            for (uint64_t p = 0; p < ui->page_count; ++p) pages.push_back(ui->page_names[p]);
            EXPECT_EQ(pages, c.pages);
        }
        // This also runs after the refused cases, so detaching with nothing attached must work.
        provider().detach(nullptr);
        EXPECT_EQ(tui_psx::model(), nullptr);
        s_fake = nullptr;
    }
}

TEST(MenuProvider, TheMenuHoldsTheStandardItemsAndTheGamesOwn) {
    // Three discs differ from the fixture's default of two, so the maximum checked below has to
    // come from the host's count.
    Attached a(3);
    ASSERT_EQ(a.attached, 1);
    VivovaRuntimeUi* ui = a.ui();
    EXPECT_STREQ(ui->desc.title, "Game menu");
    EXPECT_STREQ(ui->desc.platform, "psx");
    EXPECT_STREQ(ui->desc.confirm_hint, "Enter / Cross");
    EXPECT_STREQ(ui->desc.back_hint, "Esc / Circle");
    EXPECT_EQ(rows(ui, "Display"), (Strings{"Fullscreen"}));
    EXPECT_EQ(rows(ui, "System"), (Strings{"Resume game", "Pause in menu", "Return to launcher", "Quit game"}));
    EXPECT_EQ(rows(ui, "Graphics"), (Strings{"Render thread"}));
    EXPECT_EQ(rows(ui, "Disc"), (Strings{"Selected disc", "Insert disc and resume"}));
    // Row 0 belongs to the Disc page because the last call to rows left that page open.
    const VivovaRuntimeUiItem* disc = vivova_runtime_ui_page_entry(ui, 0, nullptr, 0);
    ASSERT_NE(disc, nullptr);
    EXPECT_STREQ(disc->help, "Choose a disc, then Insert disc and resume.");
    EXPECT_EQ(disc->min, 1);
    EXPECT_EQ(disc->max, 3) << "the disc count at attach";
    // The menu input is a toggle. Without this close, the next one would shut the menu that rows
    // left open instead of opening it.
    vivova_runtime_ui_close(ui);

    // Opening lands on the first page and names the mounted disc.
    a.fake.mounted = 2;
    // The mounted disc was changed after attach, so the subtitle and the item's value must be read
    // afresh when the menu opens. With the value from attach both would still name disc 1.
    a.in(VIVOVA_UI_IN_MENU);
    EXPECT_TRUE(a.open());
    EXPECT_EQ(ui->current_page, 0u);
    EXPECT_STREQ(ui->desc.subtitle, "Mounted: Disc 2");
    EXPECT_EQ(a.value("Disc", "media.disc"), 2);
}

TEST(MenuProvider, OpeningHoldsThePauseAndClosingReleasesIt) {
    Attached a;
    a.in(VIVOVA_UI_IN_MENU);
    EXPECT_EQ(a.fake.paused, (std::vector<int>{1}));
    a.in(VIVOVA_UI_IN_MENU);
    EXPECT_FALSE(a.open());
    EXPECT_EQ(a.fake.paused, (std::vector<int>{1, 0}));

    // Pause in menu off while open releases it; on again asks again.
    a.fake.paused.clear();
    // The menu is closed here, and selecting a row opens it, which accounts for the first 1 in the
    // list expected below.
    a.select("System", "system.pause_in_menu");
    a.in(VIVOVA_UI_IN_CONFIRM);
    // Besides checking the value, this call selects the item again, so the next confirm flips it
    // back on.
    EXPECT_EQ(a.value("System", "system.pause_in_menu"), 0);
    a.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_EQ(a.fake.paused, (std::vector<int>{1, 0, 1}));
    a.in(VIVOVA_UI_IN_MENU);
    EXPECT_EQ(a.fake.paused, (std::vector<int>{1, 0, 1, 0}));

    // Off: opening and closing leave the game alone.
    a.fake.paused.clear();
    a.select("System", "system.pause_in_menu");
    a.in(VIVOVA_UI_IN_CONFIRM);
    a.in(VIVOVA_UI_IN_MENU);
    a.in(VIVOVA_UI_IN_MENU);
    // The 1 comes from opening through select and the 0 from switching the item off. The close and
    // the reopening that follow add nothing.
    EXPECT_EQ(a.fake.paused, (std::vector<int>{1, 0}));
}

TEST(MenuProvider, ARefusedPauseDuringNetplayKeepsTheGameRunningAndSaysSo) {
    Attached a;
    // The host now refuses to pause, so the menu opens without holding one.
    a.fake.pause_result = 0;
    a.fake.netplay = 1;
    a.in(VIVOVA_UI_IN_MENU);
    EXPECT_EQ(a.status(), "Online: the game keeps running");
    a.in(VIVOVA_UI_IN_MENU);
    EXPECT_EQ(a.fake.paused, (std::vector<int>{1})) << "nothing held, nothing released";
}

TEST(MenuProvider, ReturnToLauncherAndQuitAskTwiceThenExit) {
    const struct {
        const char* key;
        const char* prompt;
        int exit;
    } cases[] = {{"system.return_to_launcher", "Press again for the launcher", 1},
                 {"system.quit", "Press again to quit", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new attachment per case starts with a closed menu and no confirmation pending from the
        // case before.
        Attached a;
        a.in(VIVOVA_UI_IN_MENU);
        a.select("System", c.key);
        // The first confirm only arms the item and shows the prompt: the menu stays open and no
        // exit is requested. The second one closes the menu and sends the exit mode, 1 for the
        // launcher and 0 for quitting.
        a.in(VIVOVA_UI_IN_CONFIRM);
        EXPECT_EQ(a.status(), c.prompt);
        EXPECT_TRUE(a.open());
        EXPECT_TRUE(a.fake.exits.empty());
        a.in(VIVOVA_UI_IN_CONFIRM);
        EXPECT_FALSE(a.open());
        EXPECT_EQ(a.fake.exits, (std::vector<int>{c.exit}));
    }
    // The loop's attachments are gone by now. Two must not be alive at once, since they would
    // share the one provider and s_fake.
    Attached a;
    a.in(VIVOVA_UI_IN_MENU);
    a.select("System", "system.resume");
    a.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_FALSE(a.open());
    EXPECT_TRUE(a.fake.exits.empty());
    // Reads the buffer directly because status() gives an empty string once the message has run
    // out, which would let a stale "Done" pass.
    EXPECT_NE(std::string(a.ui()->status_text), "Done") << "the actions never report Done";
}

TEST(MenuProvider, InsertingTheChosenDisc) {
    const struct {
        const char* name;
        int insert_result;
        bool has_slot;
        bool open_after;
        const char* status;
    } cases[] = {
        {"accepted", 0, true, false, ""},
        {"unavailable in this mode", 3, true, true, "Disc changes are unavailable in this game mode."},
        {"refused", -1, true, true, "That disc could not be inserted."},
        {"no slot", 0, false, true, "That disc could not be inserted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attached a(2);
        // Cleared after attach, so the item is still on the page and the missing slot is noticed
        // only when the insertion is confirmed. The user sees the same message as for a refusal.
        if (!c.has_slot) a.table.disc_insert = nullptr;
        a.fake.insert_result = c.insert_result;
        a.in(VIVOVA_UI_IN_MENU);
        a.select("Disc", "media.disc");
        // Disc 1 is mounted, so the item starts at 1 and one step right chooses 2. Choosing alone
        // inserts nothing; that takes the confirm on the second item.
        a.in(VIVOVA_UI_IN_RIGHT);
        EXPECT_EQ(a.value("Disc", "media.disc"), 2);
        a.select("Disc", "media.insert");
        a.in(VIVOVA_UI_IN_CONFIRM);
        EXPECT_EQ(a.fake.inserts, c.has_slot ? std::vector<int>{2} : std::vector<int>{});
        EXPECT_EQ(a.open(), c.open_after);
        // An accepted insertion closes the menu, so its empty status is not compared.
        if (c.open_after) {
            EXPECT_EQ(a.status(), c.status);
        }
    }
}

TEST(MenuProvider, DiscItemsAreGreyedOutInNetplayAndRefuseDiscsBeyondTheCount) {
    Attached a(3);
    a.in(VIVOVA_UI_IN_MENU);
    a.select("Disc", "media.disc");
    const VivovaRuntimeUiItem* disc = vivova_runtime_ui_page_entry(a.ui(), a.ui()->selected_row, nullptr, 0);
    EXPECT_EQ(vivova_runtime_ui_item_enabled(a.ui(), disc), 1);
    // Netplay starts while the menu is already open, so the enabled state has to be asked of the
    // host each time and not kept from the opening.
    a.fake.netplay = 1;
    EXPECT_EQ(vivova_runtime_ui_item_enabled(a.ui(), disc), 0);
    a.in(VIVOVA_UI_IN_RIGHT);
    EXPECT_EQ(a.value("Disc", "media.disc"), 1) << "a greyed-out item takes no input";
    a.fake.netplay = 0;
    // The host now reports fewer discs than the menu was built for.
    a.fake.discs = 1;
    // The item's maximum is still 3 from attach, so the range alone would permit 2. The step is
    // refused because the host now counts one disc; with the count back at 3 the same input
    // reaches 2.
    a.in(VIVOVA_UI_IN_RIGHT);
    EXPECT_EQ(a.value("Disc", "media.disc"), 1);
    a.fake.discs = 3;
    a.in(VIVOVA_UI_IN_RIGHT);
    EXPECT_EQ(a.value("Disc", "media.disc"), 2);
    // Items outside media stay enabled.
    a.select("Display", "display.fullscreen");
    a.fake.netplay = 1;
    // Row 0 of the Display page is the fullscreen item, which remains usable although netplay is
    // on.
    EXPECT_EQ(vivova_runtime_ui_item_enabled(a.ui(), vivova_runtime_ui_page_entry(a.ui(), 0, nullptr, 0)), 1);
}

TEST(MenuProvider, AVideoChangeThatNeedsARestartRequestsItOnClosing) {
    const struct {
        const char* name;
        const char* key;
        uint32_t result;
        const char* status;
        std::vector<int> exits;
    } cases[] = {
        {"render thread, restart", "graphics.render_thread", 1, "Applies on a quick restart after closing", {2}},
        {"fullscreen, live", "display.fullscreen", 0, "Saved", {}},
        {"netplay", "graphics.render_thread", 0x80000001u, "Applies after the match", {}},
    };
    // A result of 1 leads to exit mode 2 when the menu closes. 0x80000001 has that same low bit
    // set but must request no exit, so testing the low bit alone is not enough.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attached a;
        a.fake.apply_result = c.result;
        a.in(VIVOVA_UI_IN_MENU);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test on the key.
        a.select(std::string(c.key).rfind("display", 0) == 0 ? "Display" : "Graphics", c.key);
        a.in(VIVOVA_UI_IN_CONFIRM);
        // Has to be an ASSERT, since applied[0] is read next. It also shows that one confirm leads
        // to one request.
        ASSERT_EQ(a.fake.applied.size(), 1u);
        if (std::string(c.key) == "graphics.render_thread") {
            EXPECT_EQ(a.fake.applied[0].render_thread, 1);
        } else {
            EXPECT_EQ(a.fake.applied[0].fullscreen, 1);
        }
        EXPECT_EQ(a.status(), c.status) << "the whole text, as the model keeps it";
        a.in(VIVOVA_UI_IN_MENU);
        // The exit is requested on closing, not when the setting changes.
        EXPECT_EQ(a.fake.exits, c.exits);
        // The next opening starts without restart bits.
        a.fake.exits.clear();
        a.in(VIVOVA_UI_IN_MENU);
        // Opens and closes once more without a change; a restart kept from the first round would
        // show up as another exit.
        a.in(VIVOVA_UI_IN_MENU);
        EXPECT_TRUE(a.fake.exits.empty());
    }
}

TEST(MenuProvider, KeysAndButtonsMapToMenuInput) {
    const uint16_t ctrl = KMOD_LCTRL;
    const struct {
        const char* name;
        SDL_Event event;
        bool open_before;
        int consumed;
        bool open_after;
        int row_after;  // -1: not checked
    } cases[] = {
        {"F10 opens", key_event(SDLK_F10), false, 1, true, -1},
        {"F10 closes", key_event(SDLK_F10), true, 1, false, -1},
        {"a repeated F10 is no toggle", key_event(SDLK_F10, true, 1), false, 0, false, -1},
        {"Ctrl+L opens", key_event(SDLK_l, true, 0, ctrl), false, 1, true, -1},
        {"right Ctrl+L closes", key_event(SDLK_l, true, 0, KMOD_RCTRL), true, 1, false, -1},
        {"L alone while closed", key_event(SDLK_l), false, 0, false, -1},
        {"L alone while open is swallowed", key_event(SDLK_l), true, 1, true, 0},
        {"Escape goes back and closes the list", key_event(SDLK_ESCAPE), true, 1, false, -1},
        {"Backspace goes back", key_event(SDLK_BACKSPACE), true, 1, false, -1},
        {"Down moves", key_event(SDLK_DOWN), true, 1, true, 1},
        {"a repeated Down moves", key_event(SDLK_DOWN, true, 1), true, 1, true, 1},
        {"Up wraps", key_event(SDLK_UP), true, 1, true, 3},
        {"keys while closed pass", key_event(SDLK_DOWN), false, 0, false, -1},
        {"key up while open", key_event(SDLK_DOWN, false), true, 1, true, 0},
        {"key up while closed", key_event(SDLK_DOWN, false), false, 0, false, -1},
        {"South confirms", pad_event(0), true, 1, true, -1},
        {"East goes back", pad_event(1), true, 1, false, -1},
        {"D-pad down", pad_event(12), true, 1, true, 1},
        {"D-pad up wraps", pad_event(11), true, 1, true, 3},
        {"an unmapped button is swallowed", pad_event(2), true, 1, true, 0},
        {"buttons while closed pass", pad_event(0), false, 0, false, -1},
        {"button up while open", pad_event(0, false), true, 1, true, 0},
        {"button up while closed", pad_event(0, false), false, 0, false, -1},
        {"text while open", typed(SDL_TEXTINPUT), true, 1, true, 0},
        {"a mouse button while open", typed(SDL_MOUSEBUTTONDOWN), true, 1, true, 0},
        {"the wheel while open", typed(SDL_MOUSEWHEEL), true, 1, true, 0},
        {"an axis while open", typed(SDL_CONTROLLERAXISMOTION), true, 1, true, 0},
        {"an axis while closed", typed(SDL_CONTROLLERAXISMOTION), false, 0, false, -1},
        {"mouse motion passes", typed(SDL_MOUSEMOTION), true, 0, true, 0},
        {"a window event passes", typed(SDL_WINDOWEVENT), true, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attached a;
        // Opens the menu directly and not through an event, so no key or button counts as held
        // when the event under test arrives.
        if (c.open_before) a.in(VIVOVA_UI_IN_MENU);
        // While the menu is open, keyboard, button, wheel, text and axis events are consumed even
        // if they do nothing, so they do not reach the game. Mouse motion and window events pass
        // in either case.
        EXPECT_EQ(a.send(c.event), c.consumed);
        EXPECT_EQ(a.open(), c.open_after);
        if (c.row_after >= 0) {
            // The rows are those of the page list. Two discs give four pages, Display, System,
            // Graphics and Disc, so Down from row 0 gives 1 and Up wraps to 3.
            EXPECT_EQ(vivova_runtime_ui_view_selected_row(a.ui()), uint64_t(c.row_after));
        }
    }
    // Without a model nothing is consumed.
    const SDL_Event f10 = key_event(SDLK_F10);
    EXPECT_EQ(provider().event(nullptr, &f10), 0);
    EXPECT_EQ(provider().event(nullptr, nullptr), 0);
}

TEST(MenuProvider, F10HeldDownTogglesOnce) {
    Attached a;
    EXPECT_EQ(a.send(key_event(SDLK_F10)), 1);
    // Five is an odd number: if each repeat toggled, the menu would end up closed and the check
    // after the key-up would fail.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.send(key_event(SDLK_F10, true, 1)), 1) << "swallowed while open";
    EXPECT_EQ(a.send(key_event(SDLK_F10, false)), 1);
    EXPECT_TRUE(a.open());
    EXPECT_EQ(a.send(key_event(SDLK_F10)), 1);
    EXPECT_FALSE(a.open());
}

TEST(MenuProvider, BackAndTheLeftStickTogetherToggleOncePerPair) {
    Attached a;
    // Back on its own is left to the game. The toggle comes from the press that completes the
    // pair, whichever of the two it is.
    EXPECT_EQ(a.send(pad_event(4)), 0) << "Back alone, menu closed";
    EXPECT_EQ(a.send(pad_event(7)), 1);
    EXPECT_TRUE(a.open());
    // Pressing the stick again without a release completes no new pair.
    EXPECT_EQ(a.send(pad_event(7)), 1);
    EXPECT_TRUE(a.open());
    EXPECT_EQ(a.send(pad_event(7, false)), 1);
    // Back has been held since the start, so releasing and pressing the stick is enough to
    // complete a new pair, and this one closes the menu.
    EXPECT_EQ(a.send(pad_event(7)), 1);
    EXPECT_FALSE(a.open()) << "one of the two released and pressed again";
    // The other order works too.
    a.send(pad_event(4, false));
    a.send(pad_event(7, false));
    a.send(pad_event(7));
    EXPECT_EQ(a.send(pad_event(4)), 1);
    EXPECT_TRUE(a.open());
    // Both buttons end up released, because the provider is shared by the tests and the pair
    // depends on what is held.
    a.send(pad_event(4, false));
    a.send(pad_event(7, false));
}

TEST(MenuProvider, SetOpenAndDetachCloseTheMenuAndReleaseThePause) {
    Attached a;
    provider().set_open(nullptr, 1);
    EXPECT_TRUE(a.open());
    provider().set_open(nullptr, 0);
    EXPECT_FALSE(a.open());
    provider().set_open(nullptr, 1);
    // Detaching with the menu open must give back the pause. The last 0 in the list below comes
    // from here, the first 1 and 0 from the open and close above.
    provider().detach(nullptr);
    EXPECT_EQ(a.fake.paused, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(provider().is_open(nullptr), 0);
    provider().set_open(nullptr, 1);  // nothing to open
    // The input entry point is called without a model as well and must leave the menu closed.
    tessel_ui_psx_menu_input(VIVOVA_UI_IN_MENU);
    EXPECT_EQ(provider().is_open(nullptr), 0);
    // Drawing without a model or size does nothing.
    provider().draw(nullptr, 640, 480);
}

// ---- drawing over a GL frame ----

// An environment variable set for the scope and put back after.
struct ScopedEnv {
    std::string name, old;
    // Tells an unset variable from an empty one, so that the destructor removes the first and
    // restores the second as empty.
    bool had;
    ScopedEnv(const char* n, const std::string& value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        // The value is copied before setenv runs, since that call may invalidate the pointer
        // getenv returned.
        if (had) old = v;
        setenv(n, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

using GlClearColor = void (*)(float, float, float, float);
using GlClear = void (*)(unsigned);
using GlViewport = void (*)(int, int, int, int);
using GlReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
// These are the standard GL values. They are spelled out here, and the functions are looked up
// through SDL at run time, so the test needs no GL header.
constexpr unsigned k_gl_color_buffer_bit = 0x4000, k_gl_rgba = 0x1908, k_gl_unsigned_byte = 0x1401;

// The X server, window and GL context live for the process, as the GL
// tests' windows do: Mesa's software driver leaves allocations behind when a
// context goes, which the leak check would count against the test.
struct GlWindow {
    kelvane_test::PrivateXServer x;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::string error;
};

// The size counts only on the first call; later calls get the same window whatever they pass. A
// failed start is kept as well: gl stays null, error says why, and nothing is tried again.
GlWindow* gl_window(int w, int h) {
    static GlWindow* s = [&] {
        auto* g = new GlWindow;
        if (!g->x.start()) {
            g->error = "Xvfb did not start";
            return g;
        }
        // SDL reads both variables while its video subsystem starts. They are put back when the
        // lambda returns, so other tests see the original environment.
        ScopedEnv display("DISPLAY", g->x.display());
        ScopedEnv driver("SDL_VIDEODRIVER", "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            g->error = SDL_GetError();
            return g;
        }
        // SDL applies GL attributes when it creates the window and the context, so they must be
        // set before either.
        configure_core_gl_context_attributes();
        g->window = SDL_CreateWindow("kelvane menu test", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (g->window) g->gl = SDL_GL_CreateContext(g->window);
        // A null gl covers both a window and a context that could not be created, which is why
        // callers test only this field.
        if (!g->gl) g->error = SDL_GetError();
        return g;
    }();
    return s;
}

TEST(MenuProviderGl, TheMenuDrawsOverTheGameFrameAndLeavesTheCallersContextCurrent) {
    constexpr int w = 640, h = 480;
    GlWindow* g = gl_window(w, h);
    if (!g->gl) {
        // A machine without a usable display skips the test, unless the variable starts with '1',
        // which turns the skip into a failure.
        const char* required = std::getenv("KELVANE_GL_REQUIRED");
        if (required && required[0] == '1') GTEST_FAIL() << "no GL window under CI: " << g->error;
        GTEST_SKIP() << "no GL window: " << g->error;
    }
    // The clear, the menu's drawing and the pixel reads all need this context to be current on
    // this thread.
    ASSERT_EQ(SDL_GL_MakeCurrent(g->window, g->gl), 0);
    const auto clear_color = reinterpret_cast<GlClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    const auto clear = reinterpret_cast<GlClear>(SDL_GL_GetProcAddress("glClear"));
    const auto viewport = reinterpret_cast<GlViewport>(SDL_GL_GetProcAddress("glViewport"));
    const auto read_pixels = reinterpret_cast<GlReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    ASSERT_TRUE(clear_color && clear && viewport && read_pixels);
    // The game's frame: white.
    viewport(0, 0, w, h);
    clear_color(1.0f, 1.0f, 1.0f, 1.0f);
    clear(k_gl_color_buffer_bit);

    ImGuiContext* const before = ImGui::GetCurrentContext();
    // A context of the test's own is made current so that there is something specific for the
    // provider to restore. The earlier one, possibly null, is put back at the end.
    ImGuiContext* const callers = ImGui::CreateContext();
    ImGui::SetCurrentContext(callers);
    {
        // The inner scope runs the fixture's destructor while the callers' context and the GL
        // context still exist.
        Attached a(2);
        ASSERT_EQ(a.attached, 1);
        provider().set_open(nullptr, 1);
        provider().draw(nullptr, w, h);
        EXPECT_EQ(ImGui::GetCurrentContext(), callers) << "the caller's context is current again";

        // Pixel (x, y) from the top, as 0xRRGGBB.
        auto pixel = [&](int px, int py) {
            uint8_t rgba[4] = {};
            // GL counts rows from the bottom, hence the flip: y = 4 from the top reads row 480 - 1
            // - 4 = 475.
            read_pixels(px, h - 1 - py, 1, 1, k_gl_rgba, k_gl_unsigned_byte, rgba);
            return std::vector<int>{rgba[0], rgba[1], rgba[2]};
        };
        // Compares channel by channel and allows a small difference, since blending rounds.
        auto near = [](const std::vector<int>& got, const std::vector<int>& want, int tolerance) {
            for (size_t i = 0; i < 3; ++i)
                if (std::abs(got[i] - want[i]) > tolerance) return false;
            return true;
        };
        // Outside the panel the white game shows through the dim of 150/255.
        const std::vector<int> dimmed = pixel(4, 4);
        // White dimmed by 150/255 keeps 255 - 150 = 105 in each channel.
        EXPECT_TRUE(near(dimmed, {105, 105, 105}, 2)) << dimmed[0] << "," << dimmed[1] << "," << dimmed[2];
        // Inside the page list's panel, below its rows: the panel colour over
        // the window colour, nearly opaque.
        const std::vector<int> panel = pixel(320, 360);
        EXPECT_TRUE(near(panel, {18, 24, 37}, 3)) << panel[0] << "," << panel[1] << "," << panel[2];

        // A second draw reuses the private context.
        provider().draw(nullptr, w, h);
        EXPECT_EQ(ImGui::GetCurrentContext(), callers);
        // Detaching explicitly, with the callers' context current, lets the test check what is
        // current after the release; the destructor then detaches again.
        provider().detach(nullptr);
        EXPECT_EQ(ImGui::GetCurrentContext(), callers) << "the release restores it too";
    }
    ImGui::DestroyContext(callers);
    ImGui::SetCurrentContext(before);
    // Only unbinds the context. The window and context stay alive, as gl_window keeps them for the
    // whole process.
    SDL_GL_MakeCurrent(g->window, nullptr);
}

}  // namespace
