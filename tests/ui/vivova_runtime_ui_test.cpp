// The in-game menu model: pages and folders from paths, navigation with its
// wrap and skip rules, values stepped through the host's callbacks, actions
// with their second press, text entry, status and toast.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/ui_fake_host.h"
#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

using namespace ui_fake;

// Builds an item whose label equals its key. Many tests pass kind 0 where only the path matters,
// and a null path is allowed. Pointers are stored as given, so a path made at run time must
// outlive the item.
VivovaRuntimeUiItem item(const char* k, const char* path, uint32_t kind, int32_t min = 0, int32_t max = 0,
                         int32_t step = 0) {
    VivovaRuntimeUiItem it{};
    it.key = k;
    it.path = path;
    it.label = k;
    it.kind = kind;
    it.min = min;
    it.max = max;
    it.step = step;
    return it;
}

// A model wired to a fake host with each callback set. The item list is a member so that it lives
// as long as the model, and tests hand its elements to calls that take an item.
struct Model {
    Host h;
    std::vector<VivovaRuntimeUiItem> items;
    VivovaRuntimeUi* ui = nullptr;

    // The list is moved into the member before the body takes data(), so the descriptor points at
    // storage this object owns and not at the parameter.
    explicit Model(std::vector<VivovaRuntimeUiItem> list, uint32_t nav = 0) : items(std::move(list)) {
        VivovaRuntimeUiDesc d{};
        d.title = "Test";
        d.items = items.data();
        d.item_count = items.size();
        d.user = &h;
        d.get = get;
        d.set = set;
        d.action = action;
        d.enabled = enabled;
        d.changed = changed;
        d.visibility = visibility;
        d.get_text = get_text;
        d.commit_text = commit_text;
        d.navigation_flags = nav;
        ui = vivova_runtime_ui_create(&d);
    }
    // Destroying an open menu still calls the visibility callback. This is safe for h because the
    // destructor body runs before members are destroyed.
    ~Model() { vivova_runtime_ui_destroy(ui); }
    // A copy would destroy the same model twice, and its callbacks would still reach the first
    // object's host.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Sends a press; a nonzero repeat marks it as a held key.
    void in(int code, int repeat = 0) { vivova_runtime_ui_handle_input(ui, code, 1, repeat); }
    // Lists the rows of the page or folder that is open now and does not change what is open, so
    // call enter() first. Items give their key and folders their name in brackets.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        const uint64_t n = vivova_runtime_ui_page_entry_count(ui);
        for (uint64_t r = 0; r < n; ++r) {
            char name[64];
            const VivovaRuntimeUiItem* it = vivova_runtime_ui_page_entry(ui, r, name, sizeof name);
            out.push_back(it ? key(it) : std::string("[") + name + "]");
        }
        return out;
    }
    // Read from the model's own table, so it works while the menu is closed.
    std::vector<std::string> pages() {
        std::vector<std::string> out;
        for (uint64_t p = 0; p < ui->page_count; ++p) out.push_back(ui->page_names[p]);
        return out;
    }
    // Opens the menu in the named page.
    void enter(const char* page) { ASSERT_EQ(1, vivova_runtime_ui_open_section(ui, page)); }
};

using Strings = std::vector<std::string>;

// ---- pages, folders and the row walk ----

TEST(MenuModel, PathsMakePagesAndFoldersInOrderOfFirstAppearance) {
    // Item b creates the folder Advanced inside Display, and c creates Colour inside that. Neither
    // adds a page, because just the first component of a path names one.
    Model m({item("a", "Display", 0), item("b", "Display/Advanced", 0), item("c", "Display/Advanced/Colour", 0),
             item("d", "Audio", 0)});
    EXPECT_EQ(m.pages(), (Strings{"Display", "Audio"}));
    m.enter("Display");
    EXPECT_EQ(m.rows(), (Strings{"a", "[Advanced]"}));
    // The argument is a row number on the open level: row 0 is the item a and row 1 is the folder.
    ASSERT_EQ(1, vivova_runtime_ui_enter_folder(m.ui, 1));
    EXPECT_EQ(m.rows(), (Strings{"b", "[Colour]"}));
    ASSERT_EQ(1, vivova_runtime_ui_enter_folder(m.ui, 1));
    EXPECT_EQ(m.rows(), (Strings{"c"}));
    char title[64];
    vivova_runtime_ui_page_title(m.ui, title, sizeof title);
    EXPECT_STREQ(title, "Display > Advanced > Colour");
    EXPECT_EQ(0, vivova_runtime_ui_enter_folder(m.ui, 0)) << "an item row is no folder";
    ASSERT_EQ(1, vivova_runtime_ui_leave_folder(m.ui));
    EXPECT_EQ(m.ui->selected_row, 1u) << "back on the folder it came from";
    ASSERT_EQ(1, vivova_runtime_ui_leave_folder(m.ui));
    // At the top of the page there is no folder left to leave, so the call reports 0.
    EXPECT_EQ(0, vivova_runtime_ui_leave_folder(m.ui));
}

TEST(MenuModel, NullAndEmptyPathsShowOnSettingsAndInvalidPathsNowhere) {
    // The first two items have no path and fall back to "Settings". The next three each have an
    // empty component, at the start, in the middle or at the end, and must produce neither a page
    // nor a row.
    Model m({item("null", nullptr, 0), item("empty", "", 0), item("lead", "/Display", 0),
             item("double", "Display//X", 0), item("trail", "Display/", 0), item("ok", "Display", 0)});
    // Settings is first because the item with the null path is first in the list, not because the
    // name has priority.
    EXPECT_EQ(m.pages(), (Strings{"Settings", "Display"}));
    m.enter("Settings");
    EXPECT_EQ(m.rows(), (Strings{"null", "empty"}));
    m.enter("Display");
    EXPECT_EQ(m.rows(), (Strings{"ok"}));
    // Only exact paths count as a page's own items; a null path compares as "".
    EXPECT_EQ(0u, vivova_runtime_ui_section_item_count(m.ui, 0));
    // "Display/" does not equal "Display", which leaves "ok" as the only match.
    EXPECT_EQ(1u, vivova_runtime_ui_section_item_count(m.ui, 1));
    EXPECT_EQ("ok", key(vivova_runtime_ui_section_item(m.ui, 1, 0)));
    // An index equal to the count gives null.
    EXPECT_EQ(nullptr, vivova_runtime_ui_section_item(m.ui, 1, 1));
}

TEST(MenuModel, APageMatchesWholeComponentsOnly) {
    // "Disp" is a prefix of "Display", so a plain prefix comparison would pull the second item
    // onto the wrong page. The last two items share the folder X at different depths.
    Model m({item("disp", "Disp", 0), item("display", "Display", 0), item("deep", "Disp/X/Y", 0),
             item("deep2", "Disp/X", 0)});
    m.enter("Disp");
    EXPECT_EQ(m.rows(), (Strings{"disp", "[X]"})) << "one folder row however many items name it";
}

TEST(MenuModel, NoItemsMeansNoModel) {
    VivovaRuntimeUiDesc d{};
    EXPECT_EQ(nullptr, vivova_runtime_ui_create(nullptr));
    // The zeroed descriptor has neither an item array nor a count; the next check supplies the
    // array alone.
    EXPECT_EQ(nullptr, vivova_runtime_ui_create(&d));
    VivovaRuntimeUiItem one = item("a", "A", 0);
    d.items = &one;
    EXPECT_EQ(nullptr, vivova_runtime_ui_create(&d)) << "a zero count";
}

TEST(MenuModel, EveryCallTakesANullModel) {
    EXPECT_EQ(0, vivova_runtime_ui_handle_input(nullptr, 0, 1, 0));
    EXPECT_EQ(0, vivova_runtime_ui_is_open(nullptr));
    EXPECT_EQ(0u, vivova_runtime_ui_page_entry_count(nullptr));
    EXPECT_EQ(0u, vivova_runtime_ui_view_row_count(nullptr));
    EXPECT_EQ(0, vivova_runtime_ui_enter_folder(nullptr, 0));
    EXPECT_EQ(0, vivova_runtime_ui_open_section(nullptr, "A"));
    EXPECT_EQ(0, vivova_runtime_ui_toast_visible(nullptr));
    EXPECT_EQ(0, vivova_runtime_ui_confirm(nullptr, nullptr, nullptr));
    // Starts out non-empty, so the check shows that the call wrote an empty string and did not
    // just return.
    char text[8] = "x";
    vivova_runtime_ui_page_title(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "");
    // These calls return nothing, so what is tested is that they come back without touching the
    // null model.
    vivova_runtime_ui_open(nullptr);
    vivova_runtime_ui_close(nullptr);
    vivova_runtime_ui_set_status(nullptr, "x");
    vivova_runtime_ui_destroy(nullptr);
}

TEST(MenuModel, FoldersStopAtEightLevelsAndA191CharacterPath) {
    // Nine nested folders: the ninth cannot be entered.
    Model deep({item("z", "P/1/2/3/4/5/6/7/8/9", 0)});
    deep.enter("P");
    // Enters the folders 1 to 8 in turn, each of them row 0 of the one before.
    for (int level = 0; level < 8; ++level) ASSERT_EQ(1, vivova_runtime_ui_enter_folder(deep.ui, 0)) << level;
    // Folder 9 does exist in the path; it is the depth limit that refuses it, and the depth stays
    // at 8.
    EXPECT_EQ(0, vivova_runtime_ui_enter_folder(deep.ui, 0));
    EXPECT_EQ(deep.ui->folder_depth, 8u);

    // The limit applies to the folder part alone. With 191 characters the whole path is 193 long,
    // counting "P/", and the folder can still be entered.
    const struct {
        size_t name_len;
        int entered;
    } cases[] = {{191, 1}, {192, 0}};
    for (const auto& c : cases) {
        const std::string path = "P/" + std::string(c.name_len, 'f');
        // path is declared before m and so outlives it, which matters because the item keeps a
        // pointer into the string.
        Model m({item("x", path.c_str(), VIVOVA_UI_TOGGLE)});
        m.enter("P");
        // Confirming on a folder row enters the folder, so this goes through the input code and
        // not through enter_folder.
        m.in(VIVOVA_UI_IN_CONFIRM);
        EXPECT_EQ(m.ui->folder_depth, uint64_t(c.entered)) << c.name_len;
        // A refused folder must leave the folder path empty, not partly written.
        EXPECT_EQ(std::strlen(m.ui->folder_path), c.entered ? c.name_len : 0u);
    }
}

TEST(MenuModel, ThePageTitleNeedsFiveSpareBytes) {
    Model m({item("a", "Display/Advanced", 0)});
    m.enter("Display");
    ASSERT_EQ(1, vivova_runtime_ui_enter_folder(m.ui, 0));
    // The full title has 18 characters. A smaller buffer keeps size - 5 of them: 6 gives one, 12
    // gives seven, and 13 gives eight, which cuts inside the " > " separator. Sizes 4 and 5 leave
    // room for none but still give an empty string.
    const struct {
        uint64_t size;
        const char* title;
    } cases[] = {{64, "Display > Advanced"}, {4, ""}, {5, ""}, {6, "D"}, {12, "Display"}, {13, "Display "}};
    for (const auto& c : cases) {
        char text[64];
        // Filling the buffer with 'x' makes the comparison depend on a terminator written by the
        // call itself.
        std::memset(text, 'x', sizeof text);
        vivova_runtime_ui_page_title(m.ui, text, c.size);
        EXPECT_STREQ(text, c.title) << c.size;
    }
}

TEST(MenuModel, SectionsOpenByExactNameAndValidIndexOnly) {
    Model m({item("a", "Display", 0), item("b", "Audio", 0)});
    // A prefix of a page name does not match, and the failed call must not open the menu either.
    EXPECT_EQ(0, vivova_runtime_ui_open_section(m.ui, "Disp"));
    EXPECT_EQ(0, vivova_runtime_ui_is_open(m.ui));
    // There are two pages, so index 2 is the first one out of range and is ignored.
    vivova_runtime_ui_enter_section(m.ui, 2);
    EXPECT_EQ(m.ui->in_page, 0u);
    ASSERT_EQ(1, vivova_runtime_ui_open_section(m.ui, "Audio"));
    EXPECT_EQ(1, vivova_runtime_ui_is_open(m.ui));
    EXPECT_EQ(m.ui->current_page, 1u);
    EXPECT_EQ(m.rows(), (Strings{"b"}));
    // Reopening lands on the page list with the last page kept.
    vivova_runtime_ui_close(m.ui);
    // The menu key opens a closed menu. It shows the page list, not the page that was open before,
    // but Audio is still the current page there.
    m.in(VIVOVA_UI_IN_MENU);
    EXPECT_EQ(m.ui->in_page, 0u);
    EXPECT_EQ(m.ui->current_page, 1u);
    // Called while already on the page list, where the selected row must remain 0.
    vivova_runtime_ui_leave_section(m.ui);
    EXPECT_EQ(m.ui->selected_row, 0u);
}

// ---- navigation ----

TEST(MenuModel, UpAndDownWrapInAPageAndOnThePageList) {
    // Page A has three rows, so moving up and moving down lead to different rows there. The two
    // pages of the list cannot tell the directions apart.
    Model m({item("a", "A", 0), item("b", "A", 0), item("c", "A", 0), item("d", "B", 0)});
    vivova_runtime_ui_open(m.ui);
    const struct {
        int code;
        uint64_t page;
    } list_cases[] = {{VIVOVA_UI_IN_UP, 1}, {VIVOVA_UI_IN_UP, 0}, {VIVOVA_UI_IN_DOWN, 1}, {VIVOVA_UI_IN_DOWN, 0}};
    // Each step starts where the previous one ended: 0, up to 1, up to 0, down to 1, down to 0.
    // Ending on page 0 means that the confirm below enters A.
    for (const auto& c : list_cases) {
        m.in(c.code);
        EXPECT_EQ(m.ui->current_page, c.page);
    }
    m.in(VIVOVA_UI_IN_CONFIRM);
    ASSERT_EQ(m.ui->in_page, 1u);
    const struct {
        int code;
        uint64_t row;
    } cases[] = {{VIVOVA_UI_IN_UP, 2}, {VIVOVA_UI_IN_UP, 1}, {VIVOVA_UI_IN_DOWN, 2}, {VIVOVA_UI_IN_DOWN, 0}};
    // From row 0 of three: up wraps to 2, up goes to 1, down to 2, and down wraps to 0.
    for (const auto& c : cases) {
        m.in(c.code);
        EXPECT_EQ(m.ui->selected_row, c.row);
    }
}

TEST(MenuModel, SkippingDisabledRowsPassesOverThemAndKeepsTheRowWhenAllAreOff) {
    // The last item lies in a subfolder, so page A ends with a folder row at index 3 after the
    // three item rows.
    Model m({item("a", "A", 0), item("b", "A", 0), item("c", "A", 0), item("d", "A/F", 0)},
            VIVOVA_UI_NAV_SKIP_DISABLED);
    // Set before the page is entered, because entering already looks for a row that can be
    // selected.
    m.h.disabled = {"a", "b"};
    m.enter("A");
    EXPECT_EQ(m.ui->selected_row, 2u) << "the first enabled row";
    m.in(VIVOVA_UI_IN_DOWN);
    EXPECT_EQ(m.ui->selected_row, 3u) << "a folder stops the step";
    m.in(VIVOVA_UI_IN_DOWN);
    EXPECT_EQ(m.ui->selected_row, 2u) << "wrapped past a and b";

    // With no enabled row to stop on, the search has to end by itself and leave the selection
    // where it was.
    Model off({item("a", "A", 0), item("b", "A", 0)}, VIVOVA_UI_NAV_SKIP_DISABLED);
    off.h.disabled = {"a", "b"};
    off.enter("A");
    EXPECT_EQ(off.ui->selected_row, 0u);
    off.in(VIVOVA_UI_IN_DOWN);
    off.in(VIVOVA_UI_IN_UP);
    EXPECT_EQ(off.ui->selected_row, 0u);
}

TEST(MenuModel, InputsOfAClosedAndAnOpenMenu) {
    // For each key the table gives the start state and the expected result. While closed, the menu
    // consumes just the fresh menu press, so other keys remain for the game. While open, it
    // consumes the releases, repeats and unknown codes as well.
    const struct Case {
        const char* name;
        int code, pressed, repeat;
        int consumed, open_after, in_page_after;
        bool start_open, start_in_page;
    } cases[] = {
        {"menu opens", VIVOVA_UI_IN_MENU, 1, 0, 1, 1, 0, false, false},
        {"menu repeat", VIVOVA_UI_IN_MENU, 1, 1, 0, 0, 0, false, false},
        {"menu release", VIVOVA_UI_IN_MENU, 0, 0, 0, 0, 0, false, false},
        {"back while closed", VIVOVA_UI_IN_BACK, 1, 0, 0, 0, 0, false, false},
        {"menu closes", VIVOVA_UI_IN_MENU, 1, 0, 1, 0, 0, true, true},
        {"menu repeat kept", VIVOVA_UI_IN_MENU, 1, 1, 1, 1, 1, true, true},
        {"release consumed", VIVOVA_UI_IN_BACK, 0, 0, 1, 1, 1, true, true},
        {"back leaves the page", VIVOVA_UI_IN_BACK, 1, 0, 1, 1, 0, true, true},
        {"back repeat ignored", VIVOVA_UI_IN_BACK, 1, 1, 1, 1, 1, true, true},
        {"back on the list closes", VIVOVA_UI_IN_BACK, 1, 0, 1, 0, 0, true, false},
        {"confirm enters", VIVOVA_UI_IN_CONFIRM, 1, 0, 1, 1, 1, true, false},
        {"repeated confirm stays", VIVOVA_UI_IN_CONFIRM, 1, 1, 1, 1, 0, true, false},
        {"unknown code", 9, 1, 0, 1, 1, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m({item("a", "A", VIVOVA_UI_RANGE, 0, 9, 1)});
        if (c.start_open) vivova_runtime_ui_open(m.ui);
        if (c.start_in_page) vivova_runtime_ui_enter_section(m.ui, 0);
        // Opening the menu for the start state was itself reported, and that entry must not count.
        m.h.visibility.clear();
        EXPECT_EQ(c.consumed, vivova_runtime_ui_handle_input(m.ui, c.code, c.pressed, c.repeat));
        EXPECT_EQ(c.open_after, vivova_runtime_ui_is_open(m.ui));
        EXPECT_EQ(uint32_t(c.in_page_after), m.ui->in_page);
        // Going between a page and the list is not a change of visibility; only opening or closing
        // is.
        const bool changed_state = bool(c.open_after) != c.start_open;
        EXPECT_EQ(m.h.visibility.size(), changed_state ? 1u : 0u) << "told only on real transitions";
    }
}

TEST(MenuModel, VisibilityIsToldOnTransitionsAndOnDestroyWhileOpen) {
    auto m = std::make_unique<Model>(std::vector<VivovaRuntimeUiItem>{item("a", "A", 0)});
    // Kept as a reference so that the log can be read after the model inside m has been destroyed.
    Host& h = m->h;
    vivova_runtime_ui_open(m->ui);
    // A second open, like the second close below, changes nothing and must not be reported.
    vivova_runtime_ui_open(m->ui);
    vivova_runtime_ui_close(m->ui);
    vivova_runtime_ui_close(m->ui);
    vivova_runtime_ui_open(m->ui);
    std::vector<int> seen;
    // Takes the log and leaves an empty one behind, so the destroy at the end is judged on its
    // own.
    m->h.visibility.swap(seen);
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1}));
    VivovaRuntimeUi* ui = m->ui;
    // Cleared so that ~Model does not destroy the same model again; destroying null does nothing.
    m->ui = nullptr;
    vivova_runtime_ui_destroy(ui);
    EXPECT_EQ(h.visibility, (std::vector<int>{0}));
}

// ---- values ----

TEST(MenuModel, LeftRightAndConfirmStepValues) {
    const char* const three[] = {"Low", "Mid", "High"};
    const char* const two[] = {"Native", "Adaptive"};
    // The values have a gap, so a stored 2 means index 1. This tells stepping by index apart from
    // stepping by value.
    const int32_t two_values[] = {0, 2};
    struct Case {
        const char* name;
        VivovaRuntimeUiItem it;
        int32_t start;
        int code, repeat;
        const char* set;  // null: no set call
    };
    VivovaRuntimeUiItem choice3 = item("c", "P", VIVOVA_UI_CHOICE, 0, 2, 1);
    choice3.choice_labels = three;
    choice3.choice_count = 3;
    VivovaRuntimeUiItem choice_values = item("v", "P", VIVOVA_UI_CHOICE, 0, 2, 1);
    choice_values.choice_labels = two;
    choice_values.choice_count = 2;
    choice_values.choice_values = two_values;
    const VivovaRuntimeUiItem range = item("r", "P", VIVOVA_UI_RANGE, 0, 100, 10);
    // A step of 0 would leave the value where it is, so the model has to use 1 instead.
    const VivovaRuntimeUiItem unit = item("u", "P", VIVOVA_UI_RANGE, 1, 8, 0);
    const VivovaRuntimeUiItem odd = item("o", "P", 77, 0, 5, 1);
    const VivovaRuntimeUiItem toggle = item("t", "P", VIVOVA_UI_TOGGLE, 0, 1, 1);
    // A choice without labels or a count; its options are then the numbers 3, 4 and 5.
    const VivovaRuntimeUiItem counted = item("n", "P", VIVOVA_UI_CHOICE, 3, 5, 1);
    // Choices wrap and ranges clamp. Confirm on choice3 goes from index 2 past the end to 0, while
    // 95 + 10 on the range stops at 100. In the case starting at 7, no option has that value, so
    // it is taken as index 0 and right moves to index 1, whose value is 2.
    const Case cases[] = {
        {"confirm wraps a choice", choice3, 2, VIVOVA_UI_IN_CONFIRM, 0, "c=0"},
        {"left wraps a choice", choice3, 0, VIVOVA_UI_IN_LEFT, 0, "c=2"},
        {"repeated right steps a choice", choice3, 0, VIVOVA_UI_IN_RIGHT, 1, "c=1"},
        {"confirm wraps the values", choice_values, 2, VIVOVA_UI_IN_CONFIRM, 0, "v=0"},
        {"right goes to the next value", choice_values, 0, VIVOVA_UI_IN_RIGHT, 0, "v=2"},
        {"an unknown value counts as index 0", choice_values, 7, VIVOVA_UI_IN_RIGHT, 0, "v=2"},
        {"a count of 0 uses min..max", counted, 5, VIVOVA_UI_IN_RIGHT, 0, "n=3"},
        {"right clamps to max", range, 95, VIVOVA_UI_IN_RIGHT, 0, "r=100"},
        {"right at max sets nothing", range, 100, VIVOVA_UI_IN_RIGHT, 0, nullptr},
        {"left clamps to min", range, 5, VIVOVA_UI_IN_LEFT, 0, "r=0"},
        {"a repeat steps a range", range, 50, VIVOVA_UI_IN_RIGHT, 1, "r=60"},
        {"a step below 2 is 1", unit, 3, VIVOVA_UI_IN_LEFT, 0, "u=2"},
        {"an unknown kind is a range", odd, 1, VIVOVA_UI_IN_RIGHT, 0, "o=2"},
        {"left flips a toggle", toggle, 1, VIVOVA_UI_IN_LEFT, 0, "t=0"},
        {"confirm flips a toggle", toggle, 0, VIVOVA_UI_IN_CONFIRM, 0, "t=1"},
        {"a repeat never flips a toggle", toggle, 0, VIVOVA_UI_IN_RIGHT, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so its logs hold the result of one key press.
        Model m({c.it});
        m.h.values[key(&c.it)] = c.start;
        m.enter("P");
        m.in(c.code, c.repeat);
        if (!c.set) {
            EXPECT_TRUE(m.h.sets.empty());
            // A press that alters nothing must not tell the host that something changed.
            EXPECT_EQ(m.h.changed, 0);
            continue;
        }
        EXPECT_EQ(m.h.sets, (Strings{c.set}));
        EXPECT_EQ(m.h.changed, 1);
        EXPECT_STREQ(m.ui->status_text, "Saved");
        // "Saved" lasts 90 ticks, half the 180 that set_status gives its text.
        EXPECT_EQ(m.ui->status_ticks, 90u);
    }
}

TEST(MenuModel, ValuesStayWhenTheHostRefusesOrTheItemIsOff) {
    // Three ways for a step to fail: the current value cannot be read, the host rejects the new
    // one, or the item is disabled. In each the value stays at 4 and neither a change report nor
    // "Saved" may appear.
    const struct {
        const char* name;
        bool get_fails, set_refuses, disabled;
    } cases[] = {{"get fails", true, false, false}, {"set refuses", false, true, false}, {"disabled", false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model m({item("r", "P", VIVOVA_UI_RANGE, 0, 10, 1)});
        m.h.values["r"] = 4;
        m.h.get_fails = c.get_fails;
        m.h.set_accepts = !c.set_refuses;
        if (c.disabled) m.h.disabled = {"r"};
        // Skipping is off in this model, so a disabled row can still be selected and the press
        // does reach it.
        m.enter("P");
        m.in(VIVOVA_UI_IN_RIGHT);
        EXPECT_EQ(m.h.values["r"], 4);
        EXPECT_EQ(m.h.changed, 0);
        // No ticks means that no status line is shown, so the user is not told that a refused
        // change was saved.
        EXPECT_EQ(m.ui->status_ticks, 0u);
    }
}

TEST(MenuModel, ValueTexts) {
    const char* const labels[] = {"Off", "Half", "Full"};
    // With a value list the label is found by matching: 5 is the second value and gives "Half",
    // while 4 matches none and gives "?".
    const int32_t values[] = {0, 5, 9};
    VivovaRuntimeUiItem with_values = item("w", "P", VIVOVA_UI_CHOICE, 0, 9, 1);
    with_values.choice_labels = labels;
    with_values.choice_count = 3;
    with_values.choice_values = values;
    // Without a value list the label index is value - min. With min 1, the value 3 gives index 2,
    // "Full"; 0 falls before the first label and 4 after the last, so both give "?".
    VivovaRuntimeUiItem by_index = item("i", "P", VIVOVA_UI_CHOICE, 1, 3, 1);
    by_index.choice_labels = labels;
    by_index.choice_count = 3;
    // With no labels to choose from, the number itself is shown.
    const VivovaRuntimeUiItem bare_choice = item("b", "P", VIVOVA_UI_CHOICE, 0, 9, 1);
    // The action case has get failing on purpose, since an action shows ">" without needing a
    // value. The toggle with a failing get shows "?" and not "Off".
    const struct {
        VivovaRuntimeUiItem it;
        int32_t value;
        bool get_fails;
        const char* text;
    } cases[] = {
        {item("a", "P", VIVOVA_UI_ACTION), 0, true, ">"},
        {item("t", "P", VIVOVA_UI_TOGGLE), 1, false, "On"},
        {item("t", "P", VIVOVA_UI_TOGGLE), 0, false, "Off"},
        {item("t", "P", VIVOVA_UI_TOGGLE), 0, true, "?"},
        {with_values, 5, false, "Half"},
        {with_values, 4, false, "?"},
        {by_index, 3, false, "Full"},
        {by_index, 0, false, "?"},
        {by_index, 4, false, "?"},
        {bare_choice, 7, false, "7"},
        {item("r", "P", VIVOVA_UI_RANGE, -5, 5), -3, false, "-3"},
    };
    for (const auto& c : cases) {
        Model m({c.it});
        m.h.values[key(&c.it)] = c.value;
        m.h.get_fails = c.get_fails;
        char text[96];
        // Calls the formatting function directly, so no page has to be open.
        Kelvane::vivova_ui_item_value(m.ui, &m.items[0], text, sizeof text);
        EXPECT_STREQ(text, c.text) << key(&c.it) << " " << c.value;
    }
}

TEST(MenuModel, ViewRowsShowPagesThenTheRowsOfThePage) {
    Model m({item("a", "A", VIVOVA_UI_TOGGLE), item("txt", "A", VIVOVA_UI_TEXT), item("f", "A/Sub", 0),
             item("b", "B", VIVOVA_UI_RANGE, 0, 9)});
    // Maps are replaced as a whole: only a has a value and only txt has a text.
    m.h.values = {{"a", 1}};
    m.h.texts = {{"txt", "hello"}};
    m.h.disabled = {"a"};
    vivova_runtime_ui_open(m.ui);
    VivovaRuntimeUiRow row;
    ASSERT_EQ(2u, vivova_runtime_ui_view_row_count(m.ui));
    ASSERT_EQ(1, vivova_runtime_ui_view_row(m.ui, 1, &row));
    EXPECT_STREQ(row.label, "B");
    // A null item marks a row that leads somewhere, either a page on the list or, further down, a
    // folder.
    EXPECT_EQ(row.item, nullptr);
    // Index 2 equals the row count on the list and is refused; the same index is valid once the
    // page is open.
    EXPECT_EQ(0, vivova_runtime_ui_view_row(m.ui, 2, &row));
    m.in(VIVOVA_UI_IN_CONFIRM);
    ASSERT_EQ(3u, vivova_runtime_ui_view_row_count(m.ui));
    ASSERT_EQ(1, vivova_runtime_ui_view_row(m.ui, 0, &row));
    EXPECT_STREQ(row.value, "On");
    // A disabled item still shows its value, "On"; only the flag changes.
    EXPECT_EQ(row.enabled, 0);
    ASSERT_EQ(1, vivova_runtime_ui_view_row(m.ui, 1, &row));
    EXPECT_STREQ(row.value, "hello");
    EXPECT_EQ(row.enabled, 1);
    ASSERT_EQ(1, vivova_runtime_ui_view_row(m.ui, 2, &row));
    EXPECT_STREQ(row.label, "Sub");
    EXPECT_EQ(row.item, nullptr);
    m.in(VIVOVA_UI_IN_DOWN);
    EXPECT_EQ(1u, vivova_runtime_ui_view_selected_row(m.ui));
}

// ---- actions, second presses and status ----

TEST(MenuModel, ActionsRunOnAFreshConfirmOnly) {
    Model m({item("go", "P", VIVOVA_UI_ACTION)});
    m.enter("P");
    // A held key that has just entered the page must not run the action under it, and right is no
    // way to trigger one either.
    m.in(VIVOVA_UI_IN_CONFIRM, 1);
    m.in(VIVOVA_UI_IN_RIGHT);
    EXPECT_TRUE(m.h.actions.empty());
    m.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_EQ(m.h.actions, (Strings{"go"}));
    EXPECT_STREQ(m.ui->status_text, "Done");
    EXPECT_EQ(m.ui->status_ticks, 90u);
    // From here the host reports failure, so the status must not say "Done".
    m.h.action_result = 0;
    vivova_runtime_ui_set_status(m.ui, "kept");
    m.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_STREQ(m.ui->status_text, "kept") << "a failed action leaves the status as it was";
}

TEST(MenuModel, APressTwiceActionRunsOnASecondPressWhileItsPromptShows) {
    Model m({item("quit", "P", VIVOVA_UI_ACTION), item("other", "P", VIVOVA_UI_ACTION)});
    // One entry per item, in item order. Only quit gets a prompt; the entry for other is left
    // empty, so that one runs on its first press. The model frees the array when it is destroyed,
    // so it must come from the heap.
    m.ui->press_twice = static_cast<const char**>(Kelvane::vivova_ui_alloc(2, sizeof(const char*)));
    m.ui->press_twice[0] = "Press again to quit";
    m.enter("P");
    m.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_TRUE(m.h.actions.empty());
    EXPECT_STREQ(m.ui->status_text, "Press again to quit");
    // The prompt's ticks are also the time the user has for the second press.
    EXPECT_EQ(m.ui->status_ticks, 180u);
    m.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_EQ(m.h.actions, (Strings{"quit"}));

    // The prompt expires with its status line.
    m.h.actions.clear();
    m.in(VIVOVA_UI_IN_CONFIRM);
    // Stands in for the ticks running out. The next confirm then counts as a first press and shows
    // the prompt again without running the action.
    m.ui->status_ticks = 0;
    m.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_TRUE(m.h.actions.empty());
    EXPECT_STREQ(m.ui->status_text, "Press again to quit");
    // An empty status cancels it.
    vivova_runtime_ui_set_status(m.ui, "");
    EXPECT_EQ(m.ui->status_ticks, 0u);
    // The empty status cleared the earlier prompt, so this press only asks again. It also leaves
    // quit pending for the step below.
    m.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_TRUE(m.h.actions.empty());
    // Another row's action runs at once and does not answer the prompt.
    m.in(VIVOVA_UI_IN_DOWN);
    m.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_EQ(m.h.actions, (Strings{"other"}));
    // Running the other action drops the pending prompt, so going back to quit needs two new
    // presses.
    EXPECT_EQ(m.ui->pending, nullptr);
}

TEST(MenuModel, TheGenericConfirmAsksTwice) {
    Model m({item("a", "P", VIVOVA_UI_ACTION), item("b", "P", VIVOVA_UI_ACTION)});
    // Returns 0 when it has just asked and 1 when the press answers the prompt. A null text
    // selects the default wording.
    EXPECT_EQ(0, vivova_runtime_ui_confirm(m.ui, &m.items[0], nullptr));
    EXPECT_STREQ(m.ui->status_text, "Press again to confirm");
    EXPECT_EQ(0, vivova_runtime_ui_confirm(m.ui, &m.items[1], "Sure?")) << "another key starts over";
    // Item b was asked on the line before, so this is its second press. Item a's earlier prompt no
    // longer counts.
    EXPECT_EQ(1, vivova_runtime_ui_confirm(m.ui, &m.items[1], "Sure?"));
    // An answered prompt is cleared, so a third press would have to ask again.
    EXPECT_EQ(m.ui->pending, nullptr);
}

TEST(MenuModel, StatusAndToastTextsAreCut) {
    Model m({item("a", "P", 0)});
    const std::string long_text(400, 'x');
    vivova_runtime_ui_set_status(m.ui, long_text.c_str());
    // The text is cut, not refused, and the last byte of each buffer holds the terminator.
    EXPECT_EQ(std::strlen(m.ui->status_text), 47u);
    EXPECT_EQ(m.ui->status_ticks, 180u);
    vivova_runtime_ui_set_status(m.ui, nullptr);
    // Null clears the status just as an empty string does.
    EXPECT_EQ(m.ui->status_ticks, 0u);
    EXPECT_EQ(0, vivova_runtime_ui_toast_visible(m.ui));
    vivova_runtime_ui_set_toast(m.ui, long_text.c_str(), long_text.c_str());
    EXPECT_EQ(std::strlen(m.ui->toast_title), 95u);
    EXPECT_EQ(std::strlen(m.ui->toast_body), 319u);
    EXPECT_EQ(1, vivova_runtime_ui_toast_visible(m.ui));
    // Setting an empty toast hides the one that was showing.
    vivova_runtime_ui_set_toast(m.ui, "", nullptr);
    EXPECT_EQ(0, vivova_runtime_ui_toast_visible(m.ui));
}

TEST(MenuModel, TheBackdropIsClampedToZeroToOne) {
    Model m({item("a", "P", 0)});
    // A new model starts at about 0.59 dimming with solid menus, before any call to set_backdrop.
    EXPECT_FLOAT_EQ(m.ui->dim, 150.0f / 255.0f);
    EXPECT_FLOAT_EQ(m.ui->opacity, 1.0f);
    // The two settings are clamped separately: -1 becomes 0 and 7 becomes 1, while values already
    // in range pass through unchanged.
    const struct {
        float dim, opacity, want_dim, want_opacity;
    } cases[] = {{-1.0f, 2.0f, 0.0f, 1.0f}, {0.25f, 0.5f, 0.25f, 0.5f}, {7.0f, -0.1f, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        vivova_runtime_ui_set_backdrop(m.ui, c.dim, c.opacity);
        EXPECT_FLOAT_EQ(m.ui->dim, c.want_dim);
        EXPECT_FLOAT_EQ(m.ui->opacity, c.want_opacity);
    }
}

// ---- text entry ----

TEST(MenuModel, ATextItemStartsAnEditThatClosingEndsWithoutACommit) {
    Model m({item("name", "P", VIVOVA_UI_TEXT)});
    m.h.texts["name"] = "Ada";
    m.enter("P");
    m.in(VIVOVA_UI_IN_CONFIRM, 1);
    // Otherwise the held confirm that opened the page would go straight into editing its first
    // row.
    EXPECT_EQ(0, vivova_runtime_ui_wants_text_input(m.ui)) << "a repeat starts no edit";
    m.in(VIVOVA_UI_IN_CONFIRM);
    EXPECT_EQ(1, vivova_runtime_ui_wants_text_input(m.ui));
    // The edit starts from the host's current text, not from an empty buffer.
    EXPECT_STREQ(m.ui->text_buffer, "Ada");
    vivova_runtime_ui_close(m.ui);
    EXPECT_EQ(0, vivova_runtime_ui_wants_text_input(m.ui));
    // Closing abandons the edit: the host keeps its text and hears of no change.
    EXPECT_EQ(m.h.texts["name"], "Ada");
    EXPECT_EQ(m.h.changed, 0);

    // Committing needs neither an open menu nor a running edit; the item and the new text are
    // passed in directly.
    EXPECT_EQ(1, vivova_runtime_ui_commit_text(m.ui, &m.items[0], "Grace"));
    EXPECT_EQ(m.h.texts["name"], "Grace");
    EXPECT_EQ(m.h.changed, 1);
    EXPECT_STREQ(m.ui->status_text, "Saved");
    // Room for three characters and the terminator.
    char text[4];
    vivova_runtime_ui_current_text(m.ui, &m.items[0], text, sizeof text);
    EXPECT_STREQ(text, "Gra") << "cut to the buffer";
}

TEST(MenuModel, ClosingDropsAPendingPromptWithItsStatus) {
    Model m({item("quit", "P", VIVOVA_UI_ACTION)});
    m.ui->press_twice = static_cast<const char**>(std::calloc(1, sizeof(const char*)));
    m.ui->press_twice[0] = "Again";
    m.enter("P");
    m.in(VIVOVA_UI_IN_CONFIRM);
    // Fatal, because without a pending prompt the checks after closing would pass without testing
    // anything.
    ASSERT_NE(m.ui->pending, nullptr);
    m.in(VIVOVA_UI_IN_MENU);
    EXPECT_EQ(0, vivova_runtime_ui_is_open(m.ui));
    // A prompt that outlived the menu could be answered by the first confirm after reopening, and
    // the action would run without a fresh question.
    EXPECT_EQ(m.ui->pending, nullptr);
    EXPECT_EQ(m.ui->status_ticks, 0u);
    // The text is emptied along with the ticks, so the old prompt cannot show up again when the
    // menu is next opened.
    EXPECT_STREQ(m.ui->status_text, "");
    EXPECT_STREQ(m.ui->folder_path, "");
}

}  // namespace
