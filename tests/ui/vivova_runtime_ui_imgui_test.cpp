// The immediate-mode menu renderer in an ImGui context without GL: the panel
// and columns per display size, the large layout's metrics, the status
// countdown, hovering and clicks, and text editing in place.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ui/launcher_theme.h"
#include "tests/ui/ui_fake_host.h"
#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

using Strings = std::vector<std::string>;

using namespace ui_fake;

// The item borrows both strings and uses the key as its label as well, so they must outlive it;
// the literals passed here do. Fields not set below stay zero.
VivovaRuntimeUiItem item(const char* k, const char* path, uint32_t kind, int32_t max = 1) {
    VivovaRuntimeUiItem it{};
    it.key = k;
    it.path = path;
    it.label = k;
    it.kind = kind;
    it.max = max;
    it.step = 1;
    return it;
}

constexpr int k_escape = 27, k_enter = 13;

// A model and an ImGui context of its own, fonts built, no renderer backend.
struct Menu {
    // The descriptor's `user` points at this member, and its `items` at the vector below. That
    // ties the model to this very object, which is why copying is deleted.
    Host h;
    std::vector<VivovaRuntimeUiItem> items;
    VivovaRuntimeUi* ui = nullptr;
    ImGuiContext* ctx = nullptr;
    ImGuiContext* before = nullptr;

    explicit Menu(std::vector<VivovaRuntimeUiItem> list, uint32_t layout = 0) : items(std::move(list)) {
        VivovaRuntimeUiDesc d{};
        d.title = "Game menu";
        d.items = items.data();
        d.item_count = items.size();
        d.user = &h;
        d.get = get;
        d.set = set;
        d.action = action;
        d.get_text = get_text;
        d.commit_text = commit_text;
        d.platform = "psx";
        d.layout_flags = layout;
        ui = vivova_runtime_ui_create(&d);
        // Read before CreateContext, because ImGui makes a new context current by itself when
        // there was none, and the destructor has to put back what was there before.
        before = ImGui::GetCurrentContext();
        ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx);
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui neither loads nor saves window positions, so one case cannot
        // shift the panel of the next.
        io.IniFilename = nullptr;
        // These are indices into io.KeysDown; frame() takes the same numbers as its `key`.
        io.KeyMap[ImGuiKey_Escape] = k_escape;
        io.KeyMap[ImGuiKey_Enter] = k_enter;
        unsigned char* pixels = nullptr;
        // From here on `h` is the atlas height and hides the Host member, whose address was taken
        // above.
        int w = 0, h = 0;
        // Asking for the pixels builds the font atlas. A renderer backend normally does this, and
        // NewFrame asserts on fonts that were not built.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~Menu() {
        // Destroying the current context leaves none current, so the earlier one is restored after
        // this and not before.
        ImGui::DestroyContext(ctx);
        ImGui::SetCurrentContext(before);
        vivova_runtime_ui_destroy(ui);
    }
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // One frame; the mouse at (x, y) when given, the button down when click.
    void frame(float w, float h, float seconds = 1.0f / 60.0f, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX),
               bool click = false, int key = -1) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(w, h);
        io.DeltaTime = seconds;
        // -FLT_MAX on both axes is ImGui's value for no mouse, so a frame called without a
        // position hovers nothing.
        io.MousePos = mouse;
        io.MouseDown[0] = click;
        // KeysDown persists between frames. Clearing it makes a key last exactly one frame, so it
        // counts as newly pressed each time it is passed.
        for (bool& down : io.KeysDown) down = false;
        if (key >= 0) io.KeysDown[key] = true;
        // NewFrame turns the io fields into clicks, key presses and the hovered window, so they
        // must all be set by now.
        ImGui::NewFrame();
        vivova_runtime_ui_render_imgui(ui);
        ImGui::Render();
    }
    // A click is a frame with the button down, then one with it up.
    void click(float w, float h, ImVec2 at) {
        // Both frames use the same position because an ImGui button fires by default on release,
        // and only while the mouse is still over it.
        frame(w, h, 1.0f / 60.0f, at, true);
        frame(w, h, 1.0f / 60.0f, at, false);
    }
    // The menu's own window when it was drawn this frame.
    ImGuiWindow* panel() {
        // ImGui keeps windows from earlier frames in its list, so a closed menu would still be
        // found by name; Active tells whether the last frame drew it.
        ImGuiWindow* win = ImGui::FindWindowByName("##vivova-runtime-ui");
        return win && win->Active ? win : nullptr;
    }
    // ImGui names a child window after its parent, a slash, its own name and an id suffix. The id
    // is not known here, so callers pass a piece such as "/##items_". The first active match wins.
    ImGuiWindow* window(const char* part) {
        for (ImGuiWindow* win : ctx->Windows)
            if (win->Active && std::strstr(win->Name, part)) return win;
        return nullptr;
    }
};

TEST(MenuImgui, TheNormalPanelAndItsColumnsFollowTheDisplay) {
    // The sizes follow min(780, w - 48) and min(680, h - 48): 1280x720 gives 780 by 672, and
    // 600x400 gives 552 by 352. The last two rows sit on either side of the switch in columns: a
    // panel 639 wide has one, a panel 640 wide has two.
    const struct {
        float w, h;
        float panel_w, panel_h;
        const char* column;  // the child the layout shows
    } cases[] = {
        {1280, 720, 780, 672, "/##sections_"},  {600, 400, 552, 352, "/##content_"},
        {1920, 1080, 780, 680, "/##sections_"}, {687, 500, 639, 452, "/##content_"},
        {688, 500, 640, 452, "/##sections_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.w)) + "x" + std::to_string(int(c.h)));
        Menu m({item("a", "Display", VIVOVA_UI_TOGGLE), item("b", "Audio", VIVOVA_UI_TOGGLE)});
        vivova_runtime_ui_open(m.ui);
        m.frame(c.w, c.h);
        ImGuiWindow* win = m.panel();
        ASSERT_NE(win, nullptr);
        EXPECT_FLOAT_EQ(win->Size.x, c.panel_w);
        EXPECT_FLOAT_EQ(win->Size.y, c.panel_h);
        EXPECT_NEAR(win->Pos.x, (c.w - c.panel_w) / 2, 1.0f) << "centred";
        EXPECT_NEAR(win->Pos.y, (c.h - c.panel_h) / 2, 1.0f);
        EXPECT_NE(m.window(c.column), nullptr);
        const bool two = std::strcmp(c.column, "/##sections_") == 0;
        // A separate window for the rows exists in two columns; with one column the "content"
        // child stands in for both lists.
        EXPECT_EQ(m.window("/##items_") != nullptr, two);
        if (two) {
            EXPECT_FLOAT_EQ(m.window("/##sections_")->Size.x, 190.0f);
        }
    }
}

TEST(MenuImgui, TheLargeLayoutScalesRowsMarginsAndTheSectionColumn) {
    const LauncherTheme theme = launcher_theme_by_name("psx");
    // The panel leaves out 5 % of the height in both directions, but at least 40: 1080 gives 54,
    // so 1866 by 1026, while 720 would give 36 and so takes 40. The section column is a fifth of
    // the panel held between 280 and 520: 1866 gives 373.2, 1240 would give 248 and becomes 280,
    // 3732 would give 746.4 and becomes 520.
    const struct {
        float w, h;
        float row, panel_w, panel_h, section_w, scrollbar;
        bool two;
    } cases[] = {
        {1920, 1080, 92, 1866, 1026, 373.2f, 75.27273f, true},
        {1280, 720, 92, 1240, 680, 280, 75.27273f, true},
        {3840, 2160, 124, 3732, 2052, 520, 101.45454f, true},
        {800, 600, 92, 760, 560, 280, 75.27273f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.w)) + "x" + std::to_string(int(c.h)));
        Kelvane::VivovaUiImguiLayout l{};
        ASSERT_TRUE(Kelvane::vivova_ui_imgui_layout(c.w, c.h, true, theme.metrics, &l));
        EXPECT_FLOAT_EQ(l.row_h, c.row);
        EXPECT_FLOAT_EQ(l.panel_w, c.panel_w);
        EXPECT_FLOAT_EQ(l.panel_h, c.panel_h);
        EXPECT_NEAR(l.section_w, c.section_w, 1e-3);
        EXPECT_EQ(l.two_columns, c.two);
        EXPECT_NEAR(l.scrollbar, c.scrollbar, 1e-3) << "1.5 x the scaled inner margin, at least 30";
        // The factor is the large row over the theme's 44: a row of 92 turns the theme's 8 into
        // about 16.73.
        EXPECT_NEAR(l.metrics[1], 8.0f * c.row / 44.0f, 1e-4);
        EXPECT_FLOAT_EQ(l.metrics[7], theme.metrics[7]) << "only m1 to m6 scale";
    }
    EXPECT_EQ(theme.metrics[6], 44.0f) << "the theme itself is left alone";
    Kelvane::VivovaUiImguiLayout l{};
    // A width of zero or a negative height is refused by the return value, in the normal and the
    // large layout alike.
    EXPECT_FALSE(Kelvane::vivova_ui_imgui_layout(0, 720, false, theme.metrics, &l));
    EXPECT_FALSE(Kelvane::vivova_ui_imgui_layout(1280, -1, true, theme.metrics, &l));

    // Drawn: the window takes the large panel.
    Menu m({item("a", "Display", VIVOVA_UI_TOGGLE)}, 1);
    vivova_runtime_ui_open(m.ui);
    m.frame(1920, 1080);
    ImGuiWindow* win = m.panel();
    ASSERT_NE(win, nullptr);
    EXPECT_FLOAT_EQ(win->Size.x, 1866);
    EXPECT_FLOAT_EQ(win->Size.y, 1026);
    EXPECT_NEAR(m.window("/##sections_")->Size.x, 373.2f, 1.0f) << "ImGui keeps whole pixels";
    EXPECT_NEAR(win->FontWindowScale, 38.88f / 13.0f, 1e-3) << "0.036 x 1080 over the 13-pixel default font";
}

TEST(MenuImgui, AStatusOf180TicksLastsThreeSecondsAtAnyRate) {
    // 180 ticks are three seconds at 60 a second, so a frame at 24 Hz is worth 2.5 ticks and the
    // status goes after 72 frames. At 59.94 Hz it takes 180 frames, 3.003 seconds, the first frame
    // to reach the limit.
    for (const float rate : {24.0f, 30.0f, 59.94f, 60.0f, 144.0f, 7.0f}) {
        SCOPED_TRACE(rate);
        Menu m({item("a", "Display", VIVOVA_UI_TOGGLE)});
        vivova_runtime_ui_open(m.ui);
        vivova_runtime_ui_set_status(m.ui, "hello");
        ASSERT_EQ(m.ui->status_ticks, 180u);
        int frames = 0;
        // The cap ends the loop if the countdown ever stalls; the fastest rate here needs about
        // 432 frames.
        while (m.ui->status_ticks && frames < 10000) {
            m.frame(1280, 720, 1.0f / rate);
            ++frames;
        }
        const double shown = frames / double(rate);
        EXPECT_GE(shown, 3.0 - 1e-3);
        EXPECT_LT((frames - 1) / double(rate), 3.0 + 1e-3) << "gone on the frame that reaches three seconds";
    }
    // A frame time of 0 counts nothing.
    Menu m({item("a", "Display", VIVOVA_UI_TOGGLE)});
    vivova_runtime_ui_set_status(m.ui, "x");
    Kelvane::vivova_ui_status_countdown(m.ui, 0.0f);
    EXPECT_EQ(m.ui->status_ticks, 180u);
    // 0.025 seconds are 1.5 ticks: one whole tick is taken off and the half is carried to the next
    // frame. Dropping that remainder would make the status outlast three seconds at uneven rates.
    Kelvane::vivova_ui_status_countdown(m.ui, 0.025f);
    EXPECT_EQ(m.ui->status_ticks, 179u);
    EXPECT_NEAR(m.ui->status_carry, 0.5f, 1e-5);
}

// The first mouse height over the window `part` at which hovering selects
// `want` (by the given reader); NAN when none.
template <typename Read>
float hover_until(Menu& m, float w, float h, const char* part, Read read, uint64_t want) {
    // The window must have been drawn in the last frame, so callers render once before searching.
    ImGuiWindow* win = m.window(part);
    if (!win) return NAN;
    const float x = win->Pos.x + win->Size.x * 0.5f, top = win->Pos.y, bottom = win->Pos.y + win->Size.y;
    // Steps of 4 are finer than a row, so none is jumped over, and the height returned lies near
    // the top edge of its row. If `want` is already selected, the first probe matches wherever it
    // lands, so callers first hover something else.
    for (float y = top + 2; y < bottom; y += 4) {
        m.frame(w, h, 1.0f / 60.0f, ImVec2(x, y));
        if (read() == want) return y;
    }
    return NAN;
}

TEST(MenuImgui, HoveringASectionInTwoColumnsPreviewsItWithoutTakingTheFocus) {
    Menu m({item("a", "Display", VIVOVA_UI_TOGGLE), item("b", "Audio", VIVOVA_UI_TOGGLE),
            item("c", "System", VIVOVA_UI_TOGGLE)});
    vivova_runtime_ui_open(m.ui);
    m.frame(1280, 720);
    // Pages are numbered in the order their paths first appear, which makes System page 2. Page 0
    // is current at the start, so a match needs a real hover.
    const float y = hover_until(
        m, 1280, 720, "/##sections_", [&] { return m.ui->current_page; }, 2);
    ASSERT_FALSE(std::isnan(y)) << "no hover reached the System section";
    EXPECT_EQ(m.ui->in_page, 0u) << "the focus stays on the section list";
    // A click enters nothing either: the page list keeps the focus.
    m.click(1280, 720, ImVec2(m.window("/##sections_")->Pos.x + 20, y));
    EXPECT_EQ(m.ui->current_page, 2u);
    EXPECT_EQ(m.ui->in_page, 0u);
}

TEST(MenuImgui, OneColumnEntersAClickedSectionAndAFolderClickStopsTheRows) {
    // The part of a path before the slash names the page and the rest a folder in it, so Display
    // is page 0 with two folder rows and System is page 1.
    Menu m({item("a", "Display/Colour", VIVOVA_UI_TOGGLE), item("b", "Display/Sound", VIVOVA_UI_TOGGLE),
            item("c", "System", VIVOVA_UI_TOGGLE)});
    vivova_runtime_ui_open(m.ui);
    m.frame(600, 400);
    // Page 0 is already current after opening. Moving to page 1 first makes the next search find
    // the true height of Display.
    ASSERT_FALSE(std::isnan(hover_until(
        m, 600, 400, "/##content_", [&] { return m.ui->current_page; }, 1)));
    const float y = hover_until(
        m, 600, 400, "/##content_", [&] { return m.ui->current_page; }, 0);
    ASSERT_FALSE(std::isnan(y));
    EXPECT_EQ(m.ui->in_page, 0u) << "hovering only makes the page current";
    // The panel spans 24 to 576 at this width, so 300 is its middle.
    m.click(600, 400, ImVec2(300, y));
    ASSERT_EQ(m.ui->in_page, 1u);
    EXPECT_EQ(vivova_runtime_ui_page_entry_count(m.ui), 2u) << "a page of two folder rows";

    const float row = hover_until(
        m, 600, 400, "/##content_", [&] { return m.ui->selected_row; }, 1);
    ASSERT_FALSE(std::isnan(row));
    m.click(600, 400, ImVec2(300, row));
    // Depth 1 with row 0 selected shows that one click entered one level, and that the mouse,
    // still at the height of the old second row, did not move the new selection.
    EXPECT_EQ(m.ui->folder_depth, 1u);
    EXPECT_STREQ(m.ui->folder_path, "Sound");
    EXPECT_EQ(m.ui->selected_row, 0u);
}

TEST(MenuImgui, ClickingRowsActsOnThemAndResumeCloses) {
    VivovaRuntimeUiItem range = item("r", "P", VIVOVA_UI_RANGE, 10);
    Menu m({item("t", "P", VIVOVA_UI_TOGGLE), range});
    vivova_runtime_ui_open_section(m.ui, "P");
    m.frame(1280, 720);
    // The toggle is selected from the start, so the range row is hovered first to give the search
    // for row 0 something to change.
    ASSERT_FALSE(std::isnan(hover_until(
        m, 1280, 720, "/##items_", [&] { return m.ui->selected_row; }, 1)));
    const float toggle_y = hover_until(
        m, 1280, 720, "/##items_", [&] { return m.ui->selected_row; }, 0);
    ASSERT_FALSE(std::isnan(toggle_y));
    ImGuiWindow* items = m.window("/##items_");
    m.click(1280, 720, ImVec2(items->Pos.x + 40, toggle_y));
    EXPECT_EQ(m.h.sets, (Strings{"t=1"})) << "a click flips a toggle";

    // A range row takes no click of its own; its "+" steps it.
    m.h.sets.clear();
    const float range_y = hover_until(
        m, 1280, 720, "/##items_", [&] { return m.ui->selected_row; }, 1);
    ASSERT_FALSE(std::isnan(range_y));
    // This far left the mouse is over the row but not over its step buttons, so no value may be
    // set.
    m.click(1280, 720, ImVec2(items->Pos.x + 40, range_y));
    EXPECT_TRUE(m.h.sets.empty());
    // The row is 44 high; the buttons sit in its middle.
    const float plus_x = items->Pos.x + items->Size.x - items->WindowPadding.x - 8.0f - 19.0f;
    // range_y is within about 4 pixels of the row's top, so adding 20 lands near 22, the middle of
    // a row 44 high.
    m.click(1280, 720, ImVec2(plus_x, range_y + 20.0f));
    // The host had no value for "r" and so reported 0; one step of 1 makes it 1.
    EXPECT_EQ(m.h.sets, (Strings{"r=1"}));

    // Resume is right-aligned in the footer: found by hovering up from the bottom.
    ImGuiWindow* win = m.panel();
    // GetID hashes the label with the window's own id, so it matches the button as long as Resume
    // is drawn straight into the panel with no id pushed around it.
    const ImGuiID resume = win->GetID("Resume");
    const float x = win->Pos.x + win->Size.x - win->WindowPadding.x - 4.0f;
    float resume_y = NAN;
    for (float y = win->Pos.y + win->Size.y - 2.0f; y > win->Pos.y + win->Size.y - 120.0f && std::isnan(resume_y);
         y -= 3.0f) {
        m.frame(1280, 720, 1.0f / 60.0f, ImVec2(x, y));
        // HoveredId is set while the button is drawn and lasts until the next NewFrame, so it can
        // be read after the frame has ended.
        if (m.ctx->HoveredId == resume) resume_y = y;
    }
    ASSERT_FALSE(std::isnan(resume_y)) << "no Resume at the inner right edge";
    m.click(1280, 720, ImVec2(x, resume_y));
    EXPECT_EQ(vivova_runtime_ui_is_open(m.ui), 0);
}

// The box of the panel's own vertices in colour `col` below its middle (the
// footer: the rows are drawn in child windows); empty when none.
struct Box {
    // The corners start reversed, so the first vertex added sets all four and x0 > x1 holds until
    // then.
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    bool empty() const { return x0 > x1; }
};
Box footer_box(ImGuiWindow* win, const float rgba[4]) {
    // Vertices carry packed colours and are compared exactly, so an element drawn with a changed
    // alpha would not be found.
    const ImU32 col = ImGui::ColorConvertFloat4ToU32(ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]));
    Box b;
    for (const ImDrawVert& v : win->DrawList->VtxBuffer) {
        if (v.col != col || v.pos.y < win->Pos.y + win->Size.y / 2) continue;
        b.x0 = std::min(b.x0, v.pos.x), b.y0 = std::min(b.y0, v.pos.y);
        b.x1 = std::max(b.x1, v.pos.x), b.y1 = std::max(b.y1, v.pos.y);
    }
    return b;
}

TEST(MenuImgui, TheFooterKeepsTheStatusAndHintInsideThePanelAndClearOfResume) {
    const LauncherTheme theme = launcher_theme_by_name("psx");
    // The hint gives way first: at 640 wide the short status leaves room for it and the long one
    // does not. At 480 the panel is 432 wide, too narrow for the long status beside Resume, so the
    // status gets a line to itself.
    const struct {
        const char* name;
        float w, h;
        const char* status;  // null: none
        bool hint_shown;
        bool status_own_line;
    } cases[] = {
        {"640x480, press twice", 640, 480, "Press again to quit", true, false},
        {"640x480, a whole record", 640, 480, "Disc changes are unavailable in this game mode.", false, false},
        {"640x480, no status", 640, 480, nullptr, true, false},
        {"480x400, a whole record", 480, 400, "Disc changes are unavailable in this game mode.", false, true},
        {"1280x720, press twice", 1280, 720, "Press again to quit", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Menu m({item("a", "Display", VIVOVA_UI_TOGGLE)});
        // The built-in provider's hints.
        m.ui->desc.confirm_hint = "Enter / Cross";
        m.ui->desc.back_hint = "Esc / Circle";
        vivova_runtime_ui_open(m.ui);
        if (c.status) vivova_runtime_ui_set_status(m.ui, c.status);
        m.frame(c.w, c.h);
        ImGuiWindow* win = m.panel();
        ASSERT_NE(win, nullptr);
        const Box button = footer_box(win, theme.colours[LAUNCHER_COLOUR_BUTTON]);
        const Box status = footer_box(win, theme.colours[LAUNCHER_COLOUR_HIGHLIGHT]);
        const Box hint = footer_box(win, theme.colours[LAUNCHER_COLOUR_MUTED]);
        ASSERT_FALSE(button.empty()) << "no Resume";
        EXPECT_NEAR(button.x1, win->Pos.x + win->Size.x - win->WindowPadding.x, 1.0f) << "Resume is right-aligned";
        EXPECT_EQ(!hint.empty(), c.hint_shown);
        if (!hint.empty()) {
            EXPECT_LT(hint.x1, button.x0) << "the hint runs under Resume";
        }
        ASSERT_EQ(!status.empty(), c.status != nullptr);
        // The box is empty without a status, and its reversed corners would make the checks below
        // meaningless.
        if (!c.status) continue;
        EXPECT_GE(status.x0, win->Pos.x);
        EXPECT_LE(status.x1, win->Pos.x + win->Size.x - win->WindowPadding.x);
        EXPECT_GE(status.y0, win->Pos.y);
        EXPECT_LE(status.y1, win->Pos.y + win->Size.y);
        if (c.status_own_line) {
            EXPECT_LT(status.y1, button.y0) << "the status sits on its own line above Resume";
        } else {
            EXPECT_LT(status.x1, button.x0) << "the status runs under Resume";
            // The status reaching below the top of the button is what tells a shared line from one
            // above it.
            EXPECT_GT(status.y1, button.y0) << "the status shares Resume's line";
        }
        if (!hint.empty() && !c.status_own_line) {
            EXPECT_LT(hint.x1, status.x0);
        }
    }
}

TEST(MenuImgui, EnterCommitsAnEditAndEscapeAbandonsIt) {
    const struct {
        const char* name;
        int key;
        Strings commits;
    } cases[] = {{"enter", k_enter, {"name=Ann"}}, {"escape", k_escape, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Menu m({item("name", "P", VIVOVA_UI_TEXT)});
        // The edit starts from the host's text, so Enter without any typing commits "name=Ann".
        m.h.texts["name"] = "Ann";
        vivova_runtime_ui_open_section(m.ui, "P");
        vivova_runtime_ui_handle_input(m.ui, VIVOVA_UI_IN_CONFIRM, 1, 0);
        ASSERT_EQ(vivova_runtime_ui_wants_text_input(m.ui), 1);
        // A keyboard focus request in ImGui takes hold on the frame after it is made, so the field
        // needs a second frame to become active.
        m.frame(1280, 720);
        m.frame(1280, 720);
        ASSERT_NE(ImGui::GetActiveID(), 0u) << "the field took the keyboard";
        // The key is down in this frame and was up in the one before, which ImGui sees as a fresh
        // press.
        m.frame(1280, 720, 1.0f / 60.0f, ImVec2(-FLT_MAX, -FLT_MAX), false, c.key);
        EXPECT_EQ(m.ui->text_entry, 0u);
        EXPECT_EQ(m.h.commits, c.commits);
    }
}

TEST(MenuImgui, AClosedMenuDrawsOnlyItsToast) {
    Menu m({item("a", "Display", VIVOVA_UI_TOGGLE)});
    m.frame(1280, 720);
    EXPECT_EQ(m.panel(), nullptr);
    vivova_runtime_ui_set_toast(m.ui, "Saved", "Slot 1");
    m.frame(1280, 720);
    // ImGui knows the size of a window fitted to its content only after drawing it once, so the
    // centring is judged on a second frame.
    m.frame(1280, 720);
    ImGuiWindow* toast = m.window("##vivova-runtime-ui-toast");
    ASSERT_NE(toast, nullptr);
    // The slash restricts this to children of the menu panel; the toast's own name does not
    // contain it.
    EXPECT_EQ(m.window("##vivova-runtime-ui/"), nullptr);
    EXPECT_FLOAT_EQ(toast->Pos.y, 24.0f) << "its top at the inner margin";
    EXPECT_NEAR(toast->Pos.x + toast->Size.x * 0.5f, 640.0f, 1.0f) << "centred";
    EXPECT_TRUE(toast->Flags & ImGuiWindowFlags_NoInputs);
    // Nothing without a context.
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    // Rendering with no current context must return early. The context is put back afterwards so
    // that the next calls and the destructor find it.
    ImGui::SetCurrentContext(nullptr);
    vivova_runtime_ui_render_imgui(m.ui);
    ImGui::SetCurrentContext(ctx);
    vivova_runtime_ui_render_imgui(nullptr);
}

}  // namespace
