// The standard builder: which flags give which built-in items, in what order
// and on which pages, the caps and view modes, extra items, and what a failed
// allocation leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

using Strings = std::vector<std::string>;

// Backing store for the callbacks below. A test writes values to pose as the host's current
// settings, then reads sets (as "key=value") and actions (as keys) to see which callbacks ran and
// in what order.
struct Host {
    std::map<std::string, int32_t> values;
    Strings sets, actions;
};

// A null item or null key gives "", so the result can go straight into the map or a list.
std::string key(const VivovaRuntimeUiItem* item) { return item && item->key ? item->key : ""; }
// The cast holds because Standard's constructor puts the address of its own Host in base.user.
Host& host(void* user) { return *static_cast<Host*>(user); }

int get(void* user, const VivovaRuntimeUiItem* item, int32_t* out) {
    *out = host(user).values[key(item)];
    return 1;
}
int set(void* user, const VivovaRuntimeUiItem* item, int32_t value) {
    // The log keeps each accepted value in order, while the map below keeps just the latest, which
    // the next get returns. Two presses in a row therefore build on each other.
    host(user).sets.push_back(key(item) + "=" + std::to_string(value));
    host(user).values[key(item)] = value;
    return 1;
}
int action(void* user, const VivovaRuntimeUiItem* item) {
    host(user).actions.push_back(key(item));
    return 1;
}

// Turns bit numbers into a flag mask: bits({0, 3}) is 1 | 8 = 9. The order of the list has no
// effect on the result.
uint64_t bits(std::initializer_list<uint32_t> list) {
    uint64_t flags = 0;
    // The 1 is widened before the shift because bits up to 63 are used; shifting a 32-bit value
    // that far is undefined. Numbers must stay below 64.
    for (uint32_t b : list) flags |= uint64_t(1) << b;
    return flags;
}

// Builds a caller-supplied item whose label equals its key. Fields not set here stay zero or null,
// so min is 0, step is 0 and there are no choices. Only the pointers are stored, so the strings
// must outlive the item; the tests pass literals.
VivovaRuntimeUiItem extra(const char* k, const char* path, uint32_t kind) {
    VivovaRuntimeUiItem it{};
    it.key = k;
    it.path = path;
    it.label = k;
    it.kind = kind;
    it.max = 1;
    return it;
}

// A standard model over a host; frees it on scope exit.
struct Standard {
    // The model holds this member's address as its user pointer. The destructor body runs before
    // members are destroyed, so the Host is still alive while the model is torn down.
    Host h;
    VivovaRuntimeUi* ui = nullptr;

    // Takes the descriptor by value, so filling in the callbacks leaves the caller's copy alone.
    // ui may end up null, and tests that go on to use it check that first.
    explicit Standard(VivovaRuntimeUiStandardDesc d) {
        d.base.user = &h;
        d.base.get = get;
        d.base.set = set;
        d.base.action = action;
        ui = vivova_runtime_ui_create_standard(&d);
    }
    // Shortcut for tests that need nothing beyond the flags; it delegates, so the callbacks are
    // wired in one place.
    explicit Standard(uint64_t flags) : Standard(desc(flags)) {}
    ~Standard() { vivova_runtime_ui_destroy(ui); }
    // A copy would destroy the same model a second time, and its callbacks would still write to
    // the first object's Host.
    Standard(const Standard&) = delete;
    Standard& operator=(const Standard&) = delete;

    // Static so that a test can adjust caps, extras or view modes on the descriptor before it
    // constructs a Standard from it.
    static VivovaRuntimeUiStandardDesc desc(uint64_t flags) {
        VivovaRuntimeUiStandardDesc d{};
        d.base.title = "Menu";
        d.flags = flags;
        return d;
    }
    // Sends a press, not a release; a nonzero repeat marks it as a held key.
    void in(int code, int repeat = 0) { vivova_runtime_ui_handle_input(ui, code, 1, repeat); }
    // The page list as the view rows show it.
    Strings pages() {
        Strings out;
        // Closing and reopening brings the menu back to the page list, where view rows are pages
        // and not items. The menu is left open on that list, so a test must enter a page again
        // before it sends input meant for an item.
        vivova_runtime_ui_close(ui);
        vivova_runtime_ui_open(ui);
        for (uint64_t r = 0; r < vivova_runtime_ui_view_row_count(ui); ++r) {
            VivovaRuntimeUiRow row;
            vivova_runtime_ui_view_row(ui, r, &row);
            out.push_back(row.label);
        }
        return out;
    }
    // Opens the named page and lists its rows. The page stays open with its first row selected,
    // and several tests call this just for that effect before sending input or reading view rows.
    Strings rows(const char* page) {
        Strings out;
        EXPECT_EQ(1, vivova_runtime_ui_open_section(ui, page)) << page;
        for (uint64_t r = 0; r < vivova_runtime_ui_page_entry_count(ui); ++r) {
            char name[64];
            // A null entry is a folder row, whose name arrives in the buffer instead; the brackets
            // keep it distinct from an item key.
            const VivovaRuntimeUiItem* it = vivova_runtime_ui_page_entry(ui, r, name, sizeof name);
            out.push_back(it ? key(it) : std::string("[") + name + "]");
        }
        return out;
    }
    // Fetches the item of a model that has one page holding one item. The pointer belongs to the
    // model and must not be used after it is destroyed. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    const VivovaRuntimeUiItem* only_item() {
        EXPECT_EQ(1u, vivova_runtime_ui_view_row_count(ui));
        EXPECT_EQ(1u, vivova_runtime_ui_section_item_count(ui, 0));
        return vivova_runtime_ui_section_item(ui, 0, 0);
    }
    // Gives the text the menu shows beside a row, worked out from the Host's value at the time of
    // the call. The item's page must be open.
    std::string value_of_row(uint64_t r) {
        VivovaRuntimeUiRow row;
        vivova_runtime_ui_view_row(ui, r, &row);
        return row.value;
    }
};

TEST(StandardMenu, TheProvidersLayoutGivesItsPagesInCatalogueOrderWithExtrasLast) {
    const VivovaRuntimeUiItem extras[] = {extra("graphics.render_thread", "Graphics", VIVOVA_UI_TOGGLE),
                                          extra("disc.select", "Disc", VIVOVA_UI_CHOICE),
                                          extra("disc.insert", "Disc", VIVOVA_UI_ACTION)};
    // Bits given out of order: the catalogue, not the bit numbers, orders them.
    VivovaRuntimeUiStandardDesc d = Standard::desc(bits({20, 18, 17, 12, 0}));
    // The extras alone bring in Graphics and Disc here, since none of the five bits gives an item
    // on either page.
    d.extra_items = extras;
    d.extra_item_count = 3;
    Standard m(d);
    ASSERT_NE(m.ui, nullptr);
    // Graphics follows System because just an extra names it. With a built-in Graphics item it
    // would come straight after Display, as in the navigation test at the end.
    EXPECT_EQ(m.pages(), (Strings{"Display", "System", "Graphics", "Disc"}));
    EXPECT_EQ(m.rows("Display"), (Strings{"display.fullscreen"}));
    // Bit 20, pause_in_menu, sits between bit 12 and bit 17, which shows that ascending bit order
    // is not what places the rows.
    EXPECT_EQ(m.rows("System"),
              (Strings{"system.resume", "system.pause_in_menu", "system.return_to_launcher", "system.quit"}));
    EXPECT_EQ(m.rows("Graphics"), (Strings{"graphics.render_thread"}));
    // Two extras on one page keep the order of the caller's array.
    EXPECT_EQ(m.rows("Disc"), (Strings{"disc.select", "disc.insert"}));

    const Strings labels = [&] {
        Strings out;
        // Called to enter the page; without it the view rows below would be page names.
        m.rows("System");
        for (uint64_t r = 0; r < vivova_runtime_ui_view_row_count(m.ui); ++r) {
            VivovaRuntimeUiRow row;
            vivova_runtime_ui_view_row(m.ui, r, &row);
            out.push_back(row.label);
        }
        return out;
    }();
    EXPECT_EQ(labels, (Strings{"Resume game", "Pause in menu", "Return to launcher", "Quit game"}));
}

TEST(StandardMenu, ExtrasJoinAnExistingPageAfterItsBuiltInRowsAndAreCopies) {
    // Graphics is deliberately first in the array although Display must come out as the first
    // page.
    std::vector<VivovaRuntimeUiItem> extras = {extra("graphics.mine", "Graphics", VIVOVA_UI_TOGGLE),
                                               extra("display.mine", "Display", VIVOVA_UI_TOGGLE)};
    VivovaRuntimeUiStandardDesc d = Standard::desc(bits({7, 4, 1, 3}));
    d.extra_items = extras.data();
    d.extra_item_count = extras.size();
    Standard m(d);
    ASSERT_NE(m.ui, nullptr);
    // The key is overwritten before the array is cleared, so a model still reading the caller's
    // array would give "changed" in place of "graphics.mine".
    extras[0].key = "changed";
    extras.clear();
    EXPECT_EQ(m.pages(), (Strings{"Display", "Graphics"}));
    // Bits 1 and 3 give the first two rows; the extra follows them even though it was second in
    // the array.
    EXPECT_EQ(m.rows("Display"), (Strings{"display.window_scale", "display.widescreen_hud", "display.mine"}));
    EXPECT_EQ(m.rows("Graphics"), (Strings{"graphics.integer_scale", "graphics.resolution_scale", "graphics.mine"}));
}

TEST(StandardMenu, EveryBitAloneGivesItsItemExactlyAsCatalogued) {
    // One row per flag bit that yields a single item. Bit 19 is left out because it yields two and
    // has its own test.
    const struct Case {
        uint32_t bit;
        const char* key;
        const char* page;
        const char* label;
        const char* help;
        uint32_t kind;
        int32_t min, max, step;
        // An empty list also means that the item must carry no label array at all. The view mode
        // lists just "Native" because view_mode_flags is left at 0, yet its max stays 2.
        Strings choices;
        // The prompt expected after a first confirm, or null when the action must run at once.
        const char* press_twice;
    } cases[] = {
        {0,
         "display.fullscreen",
         "Display",
         "Fullscreen",
         "Choose windowed or fullscreen output.",
         VIVOVA_UI_CHOICE,
         0,
         2,
         1,
         {"Windowed", "Borderless", "Exclusive"},
         nullptr},
        {1,
         "display.window_scale",
         "Display",
         "Window scale",
         "Resize the window in native-size steps.",
         VIVOVA_UI_RANGE,
         1,
         8,
         1,
         {},
         nullptr},
        {2,
         "display.view_mode",
         "Display",
         "View mode",
         "Native, fixed widescreen, or live window aspect.",
         VIVOVA_UI_CHOICE,
         0,
         2,
         1,
         {"Native"},
         nullptr},
        {3,
         "display.widescreen_hud",
         "Display",
         "Edge HUD",
         "Anchor status groups to widescreen edges.",
         VIVOVA_UI_TOGGLE,
         0,
         1,
         1,
         {},
         nullptr},
        {4,
         "graphics.integer_scale",
         "Graphics",
         "Integer scaling",
         "Snap output to whole native-pixel multiples.",
         VIVOVA_UI_TOGGLE,
         0,
         1,
         1,
         {},
         nullptr},
        {5,
         "graphics.linear_filter",
         "Graphics",
         "Linear filter",
         "Smooth the final game image.",
         VIVOVA_UI_TOGGLE,
         0,
         1,
         1,
         {},
         nullptr},
        {6,
         "graphics.texture_filter",
         "Graphics",
         "Texture filtering",
         "Choose nearest or linear sampling.",
         VIVOVA_UI_CHOICE,
         0,
         1,
         1,
         {"Nearest", "Linear"},
         nullptr},
        {7,
         "graphics.resolution_scale",
         "Graphics",
         "Resolution scale",
         "Set the internal rendering resolution.",
         VIVOVA_UI_RANGE,
         1,
         8,
         1,
         {},
         nullptr},
        {8,
         "graphics.color_correction",
         "Graphics",
         "Color correction",
         "Use display-aware handheld color correction.",
         VIVOVA_UI_TOGGLE,
         0,
         1,
         1,
         {},
         nullptr},
        {9,
         "graphics.lcd_ghosting",
         "Graphics",
         "LCD ghosting",
         "Simulate the original LCD response.",
         VIVOVA_UI_TOGGLE,
         0,
         1,
         1,
         {},
         nullptr},
        {10,
         "audio.enabled",
         "Audio",
         "Audio",
         "Enable or mute game audio output.",
         VIVOVA_UI_TOGGLE,
         0,
         1,
         1,
         {},
         nullptr},
        {11,
         "audio.volume",
         "Audio",
         "Volume",
         "Set the in-game mixer volume.",
         VIVOVA_UI_RANGE,
         0,
         100,
         5,
         {},
         nullptr},
        {12,
         "system.resume",
         "System",
         "Resume game",
         "Close settings and return to the game.",
         VIVOVA_UI_ACTION,
         0,
         0,
         0,
         {},
         nullptr},
        {13,
         "system.save_state",
         "System",
         "Save state",
         "Save the current state.",
         VIVOVA_UI_ACTION,
         0,
         0,
         0,
         {},
         nullptr},
        {14,
         "system.load_state",
         "System",
         "Load state",
         "Load the current state slot.",
         VIVOVA_UI_ACTION,
         0,
         0,
         0,
         {},
         nullptr},
        {15,
         "system.reset",
         "System",
         "Reset game",
         "Reset the emulated machine.",
         VIVOVA_UI_ACTION,
         0,
         0,
         0,
         {},
         nullptr},
        {16,
         "graphics.fmv_filter",
         "Graphics",
         "FMV filtering",
         "Choose how full-motion video is scaled up.",
         VIVOVA_UI_CHOICE,
         0,
         3,
         1,
         {"Nearest", "Bilinear", "Sharp", "Bicubic"},
         nullptr},
        {17,
         "system.return_to_launcher",
         "System",
         "Return to launcher",
         "Close the game, open the launcher. Press twice.",
         VIVOVA_UI_ACTION,
         0,
         0,
         0,
         {},
         "Press again for the launcher"},
        {18,
         "system.quit",
         "System",
         "Quit game",
         "Close the game. Press twice.",
         VIVOVA_UI_ACTION,
         0,
         0,
         0,
         {},
         "Press again to quit"},
        {20,
         "system.pause_in_menu",
         "System",
         "Pause in menu",
         "Hold the game while a menu is open.",
         VIVOVA_UI_TOGGLE,
         0,
         1,
         1,
         {},
         nullptr},
        {21,
         "system.state_slot",
         "System",
         "State slot",
         "The slot Save state and Load state use.",
         VIVOVA_UI_RANGE,
         1,
         10,
         1,
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh model for each bit, so neither the call logs nor the selected row carry over
        // from the case before.
        Standard m(uint64_t(1) << c.bit);
        ASSERT_NE(m.ui, nullptr);
        EXPECT_EQ(m.pages(), (Strings{c.page}));
        // Also leaves the item's page open with the item selected, which the confirm presses
        // further down depend on.
        EXPECT_EQ(m.rows(c.page), (Strings{c.key}));
        const VivovaRuntimeUiItem* it = m.only_item();
        // Fatal, because the checks that follow read through the pointer.
        ASSERT_NE(it, nullptr);
        EXPECT_STREQ(it->path, c.page);
        EXPECT_STREQ(it->label, c.label);
        EXPECT_STREQ(it->help, c.help);
        EXPECT_EQ(it->kind, c.kind);
        EXPECT_EQ(it->min, c.min);
        EXPECT_EQ(it->max, c.max);
        EXPECT_EQ(it->step, c.step);
        // Fatal as well: the loop below uses the item's count to index the expected list.
        ASSERT_EQ(it->choice_count, c.choices.size());
        for (uint64_t i = 0; i < it->choice_count; ++i) EXPECT_STREQ(it->choice_labels[i], c.choices[i].c_str());
        if (c.choices.empty()) {
            EXPECT_EQ(it->choice_labels, nullptr);
        }
        EXPECT_EQ(it->choice_values != nullptr, c.bit == 2) << "only the view mode carries values";

        // Toggles, choices and ranges are finished here; the presses below would change their
        // value, not run an action.
        if (c.kind != VIVOVA_UI_ACTION) continue;
        // An action asks for a second press only when the catalogue says so.
        m.in(VIVOVA_UI_IN_CONFIRM);
        if (c.press_twice) {
            // The first press must leave the action uncalled and show the prompt. Only then does
            // the second press run it.
            EXPECT_TRUE(m.h.actions.empty());
            EXPECT_STREQ(m.ui->status_text, c.press_twice);
            m.in(VIVOVA_UI_IN_CONFIRM);
        }
        // Comparing the whole log proves that the action ran exactly once, whether it took one
        // press or two.
        EXPECT_EQ(m.h.actions, (Strings{c.key}));
    }
}

TEST(StandardMenu, BitNineteenAloneGivesTheTwoBackdropRows) {
    // A single flag controls both rows, so neither can be offered without the other.
    Standard m(bits({19}));
    ASSERT_NE(m.ui, nullptr);
    EXPECT_EQ(m.pages(), (Strings{"Display"}));
    EXPECT_EQ(m.rows("Display"), (Strings{"display.menu_dim", "display.menu_opacity"}));
    const struct {
        const char* label;
        const char* help;
    } want[] = {{"Game dimming", "How dark the game gets behind a menu."},
                {"Menu opacity", "How solid the menus' backgrounds are."}};
    for (uint64_t n = 0; n < 2; ++n) {
        // Index 0 is the Display page, the model's only one, and n counts the items lying directly
        // on it.
        const VivovaRuntimeUiItem* it = vivova_runtime_ui_section_item(m.ui, 0, n);
        ASSERT_NE(it, nullptr);
        EXPECT_STREQ(it->label, want[n].label);
        EXPECT_STREQ(it->help, want[n].help);
        EXPECT_EQ(it->kind, uint32_t(VIVOVA_UI_RANGE));
        EXPECT_EQ(it->min, 0);
        EXPECT_EQ(it->max, 100);
        EXPECT_EQ(it->step, 10);
    }
    // Steps of ten up to 100.
    m.h.values["display.menu_dim"] = 95;
    // The model reads the Host's value when the key is pressed, so the 95 just written is its
    // starting point: 95 + 10 is 105, which is clamped to max. The selected row is the dimming one
    // because rows() opened the page at the top.
    m.in(VIVOVA_UI_IN_RIGHT);
    EXPECT_EQ(m.h.sets, (Strings{"display.menu_dim=100"}));
}

TEST(StandardMenu, NothingToLayOutGivesNoModelAndHoldsNothing) {
    const VivovaRuntimeUiItem one = extra("x", "X", VIVOVA_UI_TOGGLE);
    // Each case must fail for its own reason: no known bit, a null array, a zero count, or a size
    // that cannot be met. The last two set bit 0, so they would have an item to show if their
    // extras were simply ignored.
    const struct {
        const char* name;
        uint64_t flags;
        const VivovaRuntimeUiItem* extras;
        uint64_t extra_count;
    } cases[] = {
        {"flags 0", 0, nullptr, 0},
        {"bits 22 to 63 only", ~uint64_t(0) << 22, nullptr, 0},
        {"a count without extras", 0, nullptr, 5},
        {"extras with a count of 0", 0, &one, 0},
        {"a count that overflows the capacity", bits({0}), &one, UINT64_MAX},
        {"a count that cannot be allocated", bits({0}), &one, UINT64_MAX / 2},
    };
    // Both huge counts come with an array of a single item, so creation has to give up before it
    // reads past the first element. UINT64_MAX wraps once the built-in slots are added; half of it
    // does not wrap but asks for more memory than can exist.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is taken as a baseline for each case, so the check does not depend on what
        // else is allocated at that moment.
        const int64_t held = Kelvane::vivova_ui_test_live_allocations();
        VivovaRuntimeUiStandardDesc d = Standard::desc(c.flags);
        d.extra_items = c.extras;
        d.extra_item_count = c.extra_count;
        EXPECT_EQ(nullptr, vivova_runtime_ui_create_standard(&d));
        EXPECT_EQ(held, Kelvane::vivova_ui_test_live_allocations());
    }
    EXPECT_EQ(nullptr, vivova_runtime_ui_create_standard(nullptr));
}

TEST(StandardMenu, BitsAbove21AddNoRows) {
    // Bit 0 is there so that a model exists at all; with the high bits alone creation gives null.
    Standard m(bits({0, 22, 40, 63}));
    ASSERT_NE(m.ui, nullptr);
    EXPECT_EQ(m.pages(), (Strings{"Display"}));
    EXPECT_EQ(m.rows("Display"), (Strings{"display.fullscreen"}));
    EXPECT_EQ(m.ui->desc.item_count, 1u) << "only filled slots are counted";
}

TEST(StandardMenu, CapsOfZeroOrLessTakeTheirDefaults) {
    // The given number goes into all three caps; the other columns are the limits expected to come
    // out. 99 shows that a positive cap is used as it is, with no upper bound of its own.
    const struct {
        int32_t given;
        int32_t window, resolution, slots;
    } cases[] = {{0, 8, 8, 10}, {-3, 8, 8, 10}, {1, 1, 1, 1}, {4, 4, 4, 4}, {99, 99, 99, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // Window scale, resolution scale and state slot are the items whose upper limit comes from
        // the descriptor.
        VivovaRuntimeUiStandardDesc d = Standard::desc(bits({1, 7, 21}));
        d.window_scale_max = c.given;
        d.resolution_scale_max = c.given;
        d.state_slot_count = c.given;
        Standard m(d);
        ASSERT_NE(m.ui, nullptr);
        const struct {
            const char* page;
            const char* key;
            int32_t cap;
        } ranges[] = {{"Display", "display.window_scale", c.window},
                      {"Graphics", "graphics.resolution_scale", c.resolution},
                      {"System", "system.state_slot", c.slots}};
        for (const auto& r : ranges) {
            // Right from the cap sets nothing; from one below it reaches the cap.
            m.rows(r.page);
            // The step made for the previous page is still in the log and would spoil the check
            // for an empty one.
            m.h.sets.clear();
            m.h.values[r.key] = r.cap;
            m.in(VIVOVA_UI_IN_RIGHT);
            EXPECT_TRUE(m.h.sets.empty()) << r.key;
            // With a cap of 4 the value goes to 3 and the press must log "=4".
            m.h.values[r.key] = r.cap - 1;
            m.in(VIVOVA_UI_IN_RIGHT);
            // With a cap of 1 the lower limit is also 1, so the 0 written above lies outside the
            // range and the result is not checked.
            if (r.cap > 1) {
                EXPECT_EQ(m.h.sets, (Strings{std::string(r.key) + "=" + std::to_string(r.cap)}));
            }
        }
    }
}

TEST(StandardMenu, ViewModesOfferTheirLabelsWithFixedValues) {
    // Flag 2 adds "16:9 fixed" and flag 4 adds "Adaptive", while "Native" is present whatever is
    // set. Flag 1 changes nothing, as the last case shows.
    const struct {
        uint32_t view_flags;
        Strings labels;
        std::vector<int32_t> values;
    } cases[] = {
        {0, {"Native"}, {0}},
        {2, {"Native", "16:9 fixed"}, {0, 1}},
        {4, {"Native", "Adaptive"}, {0, 2}},
        {6, {"Native", "16:9 fixed", "Adaptive"}, {0, 1, 2}},
        {1, {"Native"}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view_flags);
        // Every case asks for the view mode alone, so the model has one page and one row.
        VivovaRuntimeUiStandardDesc d = Standard::desc(bits({2}));
        d.view_mode_flags = c.view_flags;
        Standard m(d);
        ASSERT_NE(m.ui, nullptr);
        // Enters the page, so that value_of_row(0) reads the item and not the page's own row.
        m.rows("Display");
        const VivovaRuntimeUiItem* it = m.only_item();
        // Fatal, because the loop indexes the item's arrays by the expected count.
        ASSERT_EQ(it->choice_count, c.labels.size());
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_STREQ(it->choice_labels[i], c.labels[i].c_str());
            EXPECT_EQ(it->choice_values[i], c.values[i]);
            // The Host stores the mode's value, not its position. With flags 4, "Adaptive" is at
            // index 1 but is stored as 2, so a stored value keeps its meaning when the set of
            // offered modes changes.
            m.h.values["display.view_mode"] = c.values[i];
            EXPECT_EQ(m.value_of_row(0), c.labels[i]);
        }
    }

    // Without "16:9 fixed", confirming on "Adaptive" wraps to "Native".
    VivovaRuntimeUiStandardDesc d = Standard::desc(bits({2}));
    d.view_mode_flags = 4;
    Standard m(d);
    m.rows("Display");
    m.h.values["display.view_mode"] = 0;
    m.in(VIVOVA_UI_IN_CONFIRM);
    m.in(VIVOVA_UI_IN_CONFIRM);
    // From 0 the first confirm moves to index 1 and sets its value 2. The second reads 2 back,
    // finds index 1 and wraps to index 0.
    EXPECT_EQ(m.h.sets, (Strings{"display.view_mode=2", "display.view_mode=0"}));
}

TEST(StandardMenu, RenamedViewModesAreCopiedAndCutToTheirBuffer) {
    // An array and not a literal, because it is overwritten after creation; "Later" has the same
    // length and fits.
    char mine[] = "Pixel";
    const std::string long_name(300, 'w');
    VivovaRuntimeUiStandardDesc d = Standard::desc(bits({2}));
    d.view_mode_flags = 6;
    // Labels 0 and 2 are replaced and label 1 stays null, which keeps the built-in "16:9 fixed".
    d.view_mode_label0 = mine;
    d.view_mode_label2 = long_name.c_str();
    Standard m(d);
    ASSERT_NE(m.ui, nullptr);
    std::strcpy(mine, "Later");
    m.rows("Display");
    const VivovaRuntimeUiItem* it = m.only_item();
    ASSERT_EQ(it->choice_count, 3u);
    EXPECT_STREQ(it->choice_labels[0], "Pixel");
    EXPECT_STREQ(it->choice_labels[1], "16:9 fixed");
    // One byte of the buffer goes to the terminator, so the 300 characters are cut to
    // VIVOVA_UI_VIEW_LABEL - 1.
    EXPECT_EQ(std::string(it->choice_labels[2]), long_name.substr(0, VIVOVA_UI_VIEW_LABEL - 1));
}

TEST(StandardMenu, AnAllocationFailureAtEachStepLeavesNothingHeld) {
    const VivovaRuntimeUiItem extras[] = {extra("disc.select", "Disc", VIVOVA_UI_CHOICE)};
    // One item per page, so a page name that fails is not retried by a later item.
    VivovaRuntimeUiStandardDesc d = Standard::desc(bits({2, 4, 18}));
    d.extra_items = extras;
    d.extra_item_count = 1;
    const Strings all = {"Display", "Graphics", "System", "Disc"};
    // Items, press-twice texts, view labels, view values, the model record and
    // its page table: a failure of any gives no model. A page name that cannot
    // be allocated is left out of an otherwise working model.
    const struct {
        int fail;
        bool model;
        Strings pages;
    } cases[] = {
        {1, false, {}},
        {2, false, {}},
        {3, false, {}},
        {4, false, {}},
        {5, false, {}},
        {6, false, {}},
        {7, true, {"Graphics", "System", "Disc"}},
        {8, true, {"Display", "System", "Disc"}},
        {9, true, {"Display", "Graphics", "Disc"}},
        {10, true, {"Display", "Graphics", "System"}},
        {11, true, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail);
        const int64_t held = Kelvane::vivova_ui_test_live_allocations();
        Kelvane::vivova_ui_test_fail_allocation(c.fail);
        VivovaRuntimeUi* ui = vivova_runtime_ui_create_standard(&d);
        // Reset straight after the call, so that a count which was not reached, as with 11, cannot
        // hit an allocation made later.
        Kelvane::vivova_ui_test_fail_allocation(0);
        ASSERT_EQ(ui != nullptr, c.model);
        if (ui) {
            Strings pages;
            // Read from the model directly, so the menu need not be opened while allocations are
            // being counted.
            for (uint64_t p = 0; p < ui->page_count; ++p) pages.push_back(ui->page_names[p]);
            EXPECT_EQ(pages, c.pages);
            // With the seventh allocation failing, three names remain and the model holds 6 + 3 =
            // 9; with no failure it holds 10.
            EXPECT_EQ(held + 6 + int64_t(c.pages.size()), Kelvane::vivova_ui_test_live_allocations())
                << "four arrays, the record, the page table and the names";
        }
        // Also runs for the cases without a model, where ui is null and the call does nothing.
        vivova_runtime_ui_destroy(ui);
        EXPECT_EQ(held, Kelvane::vivova_ui_test_live_allocations());
    }
}

TEST(StandardMenu, AStandardModelNavigatesAndRendersLikeAnyOther) {
    // Taken outside the inner block, whose end destroys the model before the count is compared
    // again.
    const int64_t held = Kelvane::vivova_ui_test_live_allocations();
    {
        Standard m(bits({0, 1, 2, 4, 10, 11, 12, 17, 18, 19}));
        ASSERT_NE(m.ui, nullptr);
        EXPECT_EQ(m.pages(), (Strings{"Display", "Graphics", "Audio", "System"}));
        // Up from the first page wraps to the last, down wraps back.
        m.in(VIVOVA_UI_IN_UP);
        EXPECT_EQ(vivova_runtime_ui_view_selected_row(m.ui), 3u);
        m.in(VIVOVA_UI_IN_DOWN);
        EXPECT_EQ(vivova_runtime_ui_view_selected_row(m.ui), 0u);
        m.in(VIVOVA_UI_IN_CONFIRM);
        // Bits 0, 1 and 2 give a row each and bit 19 gives two, which makes five.
        ASSERT_EQ(vivova_runtime_ui_view_row_count(m.ui), 5u);
        m.in(VIVOVA_UI_IN_UP);
        EXPECT_EQ(vivova_runtime_ui_view_selected_row(m.ui), 4u);
        m.in(VIVOVA_UI_IN_DOWN);
        EXPECT_EQ(vivova_runtime_ui_view_selected_row(m.ui), 0u);
        // Fullscreen: confirm steps the choice and the row shows its label.
        m.in(VIVOVA_UI_IN_CONFIRM);
        EXPECT_EQ(m.h.sets, (Strings{"display.fullscreen=1"}));
        EXPECT_EQ(m.value_of_row(0), "Borderless");

        // One uniform colour, so that a pixel which differs afterwards must have been drawn or
        // dimmed by the render.
        std::vector<uint32_t> pixels(640 * 480, 0xff204060u);
        // The last argument is the length of a row in bytes: 640 pixels of 4 bytes each.
        vivova_runtime_ui_render_argb8888(m.ui, pixels.data(), 640, 480, 640 * 4);
        int changed = 0;
        for (uint32_t p : pixels) changed += p != 0xff204060u;
        EXPECT_GT(changed, 640 * 480 / 2) << "the game is dimmed and a panel drawn";
        // The confirm above set "Saved" with 90 ticks, and one render takes one off.
        EXPECT_EQ(m.ui->status_ticks, 89u) << "the render counted the Saved line down";
    }
    EXPECT_EQ(held, Kelvane::vivova_ui_test_live_allocations()) << "destroy freed every array";
}

}  // namespace
