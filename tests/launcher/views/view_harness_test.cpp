// The harness reads back what ImGui drew: captions with their blanks, the
// places and colours of rectangles and text, and the dimmed alpha of disabled
// items.
#include <gtest/gtest.h>

#include "tests/launcher/views/support/view_harness.h"

namespace {

using view_test::Quad;
using view_test::TextRun;
using view_test::ViewHarness;

// Draws the same window at the same place on every call, so a position read after frame() is still
// right when click() draws the body again. The flag is only set here, so a press in one frame is
// not lost in the next.
void body(bool* clicked) {
    ImGui::SetNextWindowPos(ImVec2(10, 20));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("Harness window", nullptr, ImGuiWindowFlags_NoTitleBar);
    ImGui::TextUnformatted("Two  blanks and one");
    if (ImGui::Button("Play now")) *clicked = true;
    ImGui::BeginDisabled();
    ImGui::Button("Greyed");
    ImGui::EndDisabled();
    ImGui::TextColored(ImVec4(1, 0, 0, 1), "Red line");
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(300, 200), ImVec2(340, 230), IM_COL32(0, 255, 0, 255));
    ImGui::End();
}

TEST(ViewHarness, ReadsCaptionsPlacesColoursAndDisabledAlpha) {
    ViewHarness h;
    bool clicked = false;
    h.frame([&] { body(&clicked); });
    const TextRun* line = h.find_text("Two");
    ASSERT_NE(line, nullptr) << h.all_text();
    EXPECT_EQ(line->text, "Two  blanks and one");
    // The window's left edge is at 10 and the text is expected to start metrics[3] further in,
    // with one pixel of slack.
    EXPECT_GE(line->min.x, 10.0f + h.theme.metrics[3] - 1.0f);
    const TextRun* play = h.find_text("Play now");
    ASSERT_NE(play, nullptr) << h.all_text();
    EXPECT_GT(play->min.y, line->max.y);
    EXPECT_FLOAT_EQ(play->alpha(), 1.0f);
    const TextRun* grey = h.find_text("Greyed");
    ASSERT_NE(grey, nullptr);
    // The disabled alpha multiplies the alpha of the text colour. The 0.01 leaves room for
    // rounding to eight bits, where one step is about 0.004.
    EXPECT_NEAR(grey->alpha(), ImGui::GetStyle().DisabledAlpha * h.theme.colours[11][3], 0.01f);
    const TextRun* red = h.find_text("Red line");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->colour, IM_COL32(255, 0, 0, 255));
    // Glyphs are quads too, so they are left out of the search. Exact float comparison works
    // because the corners were given as whole numbers.
    bool green = false;
    for (const ImDrawList* l : h.lists())
        for (const Quad& q : h.quads(l))
            green = green || (!q.glyph && q.min.x == 300 && q.min.y == 200 && q.max.x == 340 && q.max.y == 230 &&
                              q.colour[0] == IM_COL32(0, 255, 0, 255));
    EXPECT_TRUE(green);
    // A click through ImGuiIO reaches the button.
    const float x = (play->min.x + play->max.x) / 2, y = (play->min.y + play->max.y) / 2;
    h.click(x, y, [&] { body(&clicked); });
    EXPECT_TRUE(clicked);
}

TEST(ViewHarness, TypesIntoAFieldAndPressesKeys) {
    ViewHarness h;
    char text[32] = "";
    bool entered = false;
    auto form = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 100));
        ImGui::Begin("Form", nullptr, ImGuiWindowFlags_NoTitleBar);
        // The focus call applies to the next widget, so it has to stand before the InputText, and
        // it is made only in the frame where the window appears.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        // With EnterReturnsTrue the call gives true only in the frame that sees Enter, so the
        // results are gathered over all runs of the form.
        entered |= ImGui::InputText("##name", text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::End();
    };
    h.frame(form);
    h.frame(form);  // the focus request lands
    // The accented letter takes two bytes in UTF-8. The escape \xA1 ends before the n because n is
    // not a hex digit.
    h.type("Kelv\xC3\xA1ne");
    h.frame(form);
    h.press(ImGuiKey_Enter, form);
    EXPECT_STREQ(text, "Kelv\xC3\xA1ne");
    EXPECT_TRUE(entered);
    h.frame(form);
    const view_test::TextRun* shown = h.find_text("Kelv");
    ASSERT_NE(shown, nullptr) << h.all_text();
    EXPECT_EQ(shown->text, "Kelv\xC3\xA1ne");
}

}  // namespace
