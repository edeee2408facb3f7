// The "Setup progress" modal, the disc-set block, the wizard's links and the
// extension comparison, in the headless harness.
#include <cfloat>
#include <memory>

#include "launcher/model/system_profiles.h"
#include "launcher/views/frame/imgui_compat.h"
#include "tests/launcher/views/support/setup_fixture.h"

namespace {

// Draws the setup wizard's progress modal and disc block with made-up model state, so no real job
// runs, and checks text, colours, sizes and the picker. Each fixture stores its drawing code in
// draw; a test changes the model, calls frames() and reads what was drawn, so a change shows only
// after another frame. Code that asks ImGui for colours or sizes outside a frame first makes the
// harness's context current. The status cutter and the extension comparison are also called
// directly.
class SetupProgress : public SetupViewTest {
protected:
    void SetUp() override {
        SetupViewTest::SetUp();
        // The modal is shown only for a running job, so each test of it starts with one.
        model->job_running = true;
        draw = [this] { draw_setup_progress_modal(model.get(), theme); };
    }
    // Bounded by the field: text longer than job_progress_text is cut by snprintf before the modal
    // sees it.
    void status(const char* text) {
        std::snprintf(model->job_progress_text, sizeof model->job_progress_text, "%s", text);
    }
    // The bar's frame and its fill: the extent of the vertices drawn in the
    // frame and the histogram colours (rounded corners are not quads).
    bool bar(ImRect& frame, ImRect& fill) const {
        ImGuiWindow* w = popup("Setup progress");
        if (!w) return false;
        ImGui::SetCurrentContext(ctx);
        const ImU32 bg = ImGui::GetColorU32(ImGuiCol_FrameBg), fg = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
        // Both rectangles start inside out, so the first vertex added sets all four sides. If no
        // vertex has the colour, Min stays above Max and the final test returns false.
        frame = fill = ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            if (v.col == bg) frame.Add(v.pos);
            if (v.col == fg) fill.Add(v.pos);
        }
        return frame.Min.x < frame.Max.x && fill.Min.x < fill.Max.x;
    }
};

// Checks the form only: a lead byte followed by the right number of continuation bytes. It does
// not look for overlong forms or values out of range.
bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xE5 means 3, so two more bytes must follow. A
        // continuation byte in this place, such as 0x87, gives 0 and fails.
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        // Tested before the loop below reads ahead, so a character cut off at the end of the
        // string is refused, not read past.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST_F(SetupProgress, ThreeLongLinesAreCutToTwoEndingInAnEllipsisAtACharacterBoundary) {
    std::string latin, japanese;
    for (int i = 0; i < 18; ++i) latin += "Extracting portable toolchain files. ";
    // Each round is ten bytes, three characters of three bytes and a space, so a cut at an
    // arbitrary byte would usually split a character.
    for (int i = 0; i < 40; ++i) japanese += "\xE5\x87\xA6\xE7\x90\x86\xE4\xB8\xAD ";  // 処理中
    for (const std::string& text : {latin, japanese}) {
        status(text.c_str());
        frames();
        ImGuiWindow* w = popup("Setup progress");
        ASSERT_NE(w, nullptr);
        // Measured as the modal measures it.
        ImGui::SetCurrentContext(ctx);
        const float width = w->ContentRegionRect.GetWidth();
        // Two lines plus a point for rounding: with a line height of 13 the limit is 27, which a
        // third line would exceed.
        const float limit = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
        char cut[260];
        setup_status_cut(model->job_progress_text, width, limit, cut, sizeof cut);
        const std::string s = cut;
        // The ellipsis is three bytes long. On a shorter string the unsigned size() - 3 below
        // would wrap round.
        ASSERT_GE(s.size(), 3u);
        EXPECT_EQ(s.substr(s.size() - 3), "\xE2\x80\xA6");
        EXPECT_TRUE(valid_utf8(s));
        EXPECT_LE(ImGui::CalcTextSize(cut, nullptr, false, width).y, limit);
        // rfind from position 0 is a "starts with" test: what stands before the ellipsis must be
        // an unchanged beginning of the status.
        EXPECT_EQ(std::string(model->job_progress_text).rfind(s.substr(0, s.size() - 3), 0), 0u);
        // Drawn: two lines of the status, the second ending in the ellipsis.
        const std::optional<DrawnText> wait = find("Please wait");
        ASSERT_TRUE(wait);
        int lines = 0;
        // The title has the same accent colour but stands above "Please wait", so only runs below
        // that line count as status.
        for (const view_test::TextRun& r : harness->texts(w->DrawList))
            if (r.colour == colour_of(TH_ACCENT_STRONG) && r.min.y > wait->max.y) ++lines;
        EXPECT_EQ(lines, 2);
    }
}

TEST_F(SetupProgress, BrokenUtf8IsCutWithoutReadingPastItsEnd) {
    // An exact-size heap copy, so a read past the end is caught.
    std::string broken;
    // Six bytes a round: a character that breaks off, a space, two stray continuation bytes, and a
    // lead byte announcing four. The text therefore ends in a lead byte with only the terminator
    // behind it.
    for (int i = 0; i < 60; ++i) broken += "\xE5\x87 \x80\x80\xF0";
    const std::unique_ptr<char[]> text(new char[broken.size() + 1]);
    std::memcpy(text.get(), broken.c_str(), broken.size() + 1);
    // The cutter measures with ImGui, which has a current font only once a frame has begun.
    frames(1);
    char out[260];
    setup_status_cut(text.get(), 120.0f, 30.0f, out, sizeof out);
    const std::string s = out;
    EXPECT_EQ(s.substr(s.size() - 3), "\xE2\x80\xA6");
    // Broken bytes are kept as they are, neither repaired nor replaced; only the end is cut.
    EXPECT_EQ(broken.rfind(s.substr(0, s.size() - 3), 0), 0u);
    // Short enough to fit: unchanged.
    setup_status_cut("\xE5\x87", 400.0f, 100.0f, out, sizeof out);
    EXPECT_STREQ(out, "\xE5\x87");
    // A null text gives an empty string, and out is still terminated.
    setup_status_cut(nullptr, 400.0f, 100.0f, out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST_F(SetupProgress, WarningsAreInTheWarningColour) {
    // The match depends on case: "Do not", "DO NOT" and "WARNING" turn the line to the warning
    // colour, while "Warning" does not.
    const struct {
        const char* text;
        bool warning;
    } cases[] = {
        {"Downloading. Do not close the launcher.", true},
        {"WARNING: disk almost full", true},
        {"DO NOT unplug", true},
        {"Warning: lower case is plain", false},
        {"Copying files", false},
    };
    for (const auto& c : cases) {
        status(c.text);
        frames();
        EXPECT_EQ(rgb(c.text), colour_of(c.warning ? TH_WARNING : TH_ACCENT_STRONG)) << c.text;
    }
    // An empty status is drawn as "Working", but only on screen: the model's text stays empty.
    status("");
    frames();
    EXPECT_TRUE(shows("Working"));
    EXPECT_STREQ(model->job_progress_text, "");
    EXPECT_TRUE(shows("Test Game is working. Do not close"));
    EXPECT_EQ(rgb("Please wait"), colour_of(TH_DIM));
}

TEST_F(SetupProgress, TheTitleFallsBackToTheHostCaptionThenSetup) {
    frames();
    EXPECT_EQ(rgb("Setup", 1), colour_of(TH_ACCENT_STRONG));  // after the title bar's
    // Each step adds a value and leaves the earlier ones set, so the test shows precedence:
    // job_title wins over setup_action_label, which wins over "Setup".
    model->setup_action_label = "Generate & rebuild";
    frames();
    EXPECT_EQ(rgb("Generate & rebuild"), colour_of(TH_ACCENT_STRONG));
    std::snprintf(model->job_title, sizeof model->job_title, "%s", "Installing build tools");
    frames();
    EXPECT_TRUE(shows("Installing build tools"));
    EXPECT_FALSE(shows("Generate & rebuild"));
    std::snprintf(model->job_message, sizeof model->job_message, "%s", "Download failed");
    frames();
    EXPECT_EQ(rgb("Download failed"), colour_of(TH_WARNING));
}

TEST_F(SetupProgress, AnUnknownFractionPulsesAndAHalfFillsHalfTheBar) {
    ImGuiWindow* w = nullptr;
    ImRect frame, fill, fill2;
    // A negative fraction means unknown. The bar then shows a moving block whose place comes from
    // job_phase, here 0.2 and later 0.6.
    model->job_progress = -1.0f;
    model->job_phase = 0.2f;
    frames();
    ASSERT_TRUE(bar(frame, fill));
    w = popup("Setup progress");
    EXPECT_NEAR(frame.GetWidth(), w->ContentRegionRect.GetWidth(), 1.0f);
    EXPECT_NEAR(frame.GetHeight(), 14.0f, 0.5f);
    model->job_phase = 0.6f;
    frames();
    ASSERT_TRUE(bar(frame, fill2));
    EXPECT_GT(fill2.Min.x, fill.Min.x + 10.0f);  // the block moved
    EXPECT_LT(fill2.GetWidth(), frame.GetWidth() * 0.5f);
    // The phase is still 0.6; with a known fraction the fill must start at the left edge
    // regardless.
    model->job_progress = 0.5f;
    frames();
    ASSERT_TRUE(bar(frame, fill));
    // The tolerances leave room for the rounded ends, which keep the outermost vertices from lying
    // exactly on the edges.
    EXPECT_NEAR(fill.Min.x, frame.Min.x, 2.0f);
    EXPECT_NEAR(fill.GetWidth(), frame.GetWidth() * 0.5f, 3.0f);
}

TEST_F(SetupProgress, TheModalStaysWhileTheJobRuns) {
    frames();
    ImGuiWindow* w = popup("Setup progress");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 480.0f);
    // Something closed it: it opens again while the job runs.
    ImGui::SetCurrentContext(ctx);
    // Closes the popup stack from its lowest level without handing focus back; job_running is
    // untouched, so the next frames open the modal again.
    ImGui::ClosePopupToLevel(0, false);
    frames();
    EXPECT_NE(popup("Setup progress"), nullptr);
}

// The disc numbers start at 1, while slots in disc_paths start at 0. The model is given a pointer
// to this array, which outlives every fixture.
const VivovaLauncherCDisc kDiscs[2] = {{1, "Disc 1", nullptr}, {2, "Disc 2", nullptr}};

class SetupDiscs : public SetupViewTest {
protected:
    void SetUp() override {
        SetupViewTest::SetUp();
        model->discs = kDiscs;
        model->disc_count = 2;
        draw = [this] {
            // The disc block is not a window of its own, so it gets a host of fixed size to be
            // drawn in.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_setup_disc_frame(model.get(), theme);
            ImGui::End();
        };
    }
    // The string touch() returns lives until the end of the statement, long enough for snprintf to
    // copy it into the slot.
    void locate(int slot, const char* name) {
        std::snprintf(model->disc_paths[slot], sizeof model->disc_paths[slot], "%s", touch(name).c_str());
    }
};

TEST_F(SetupDiscs, NoneLocatedIsAWarningAndFindingOthersWaitsForOne) {
    frames();
    EXPECT_EQ(rgb("0 of 2 located"), colour_of(TH_WARNING)) << harness->all_text();
    EXPECT_EQ(rgb("- all discs are required."), colour_of(TH_DIM));
    EXPECT_TRUE(shows("(not selected)"));
    EXPECT_LT(alpha("Find other discs"), 1.0f);
    ASSERT_TRUE(hover("Find other discs"));
    EXPECT_TRUE(shows("Pick one disc first, then this looks for the rest."));
    ASSERT_TRUE(hover("(?)"));
    EXPECT_TRUE(shows("Always point Generate at the .cue when one exists."));
    // The block shows every slot: two rows and the padding.
    ImGuiWindow* c = child("##setup_discs");
    ASSERT_NE(c, nullptr);
    ImGui::SetCurrentContext(ctx);
    EXPECT_NEAR(c->Size.y, 2 * ImGui::GetFrameHeightWithSpacing() + 2 * ImGui::GetStyle().WindowPadding.y, 0.5f);
}

TEST_F(SetupDiscs, AllLocatedIsASuccessAndFindingOthersIsOff) {
    locate(0, "Game (Disc 1).cue");
    locate(1, "Game (Disc 2).cue");
    frames();
    EXPECT_EQ(rgb("2 of 2 located"), colour_of(TH_SUCCESS)) << harness->all_text();
    EXPECT_LT(alpha("Find other discs"), 1.0f);
    ASSERT_TRUE(hover("Find other discs")) << harness->all_text();
    // The button is off here because nothing is left to find, so the advice to pick a disc first
    // would be wrong.
    EXPECT_FALSE(shows("Pick one disc first"));
}

TEST_F(SetupDiscs, FindingOthersFillsSiblingsAndReportsTheCount) {
    locate(0, "Game (Disc 1).cue");
    // The sibling lies in the same folder and differs only in its disc number, but is not entered
    // in any slot yet.
    touch("Game (Disc 2).cue");
    frames();
    EXPECT_EQ(alpha("Find other discs"), 1.0f);
    ASSERT_TRUE(press("Find other discs"));
    EXPECT_STREQ(model->job_progress_text, "Located 1 more disc image(s).");
    EXPECT_TRUE(shows("2 of 2 located"));
    // Nothing beside it: the other message.
    std::remove(model->disc_paths[1]);
    model->disc_paths[1][0] = '\0';
    std::remove((dir + "/Game (Disc 2).cue").c_str());
    frames();
    ASSERT_TRUE(press("Find other discs"));
    EXPECT_STREQ(model->job_progress_text,
                 "No sibling disc images found next to the one you picked -- browse for them.");
}

TEST_F(SetupDiscs, ASlotBrowseServesAnInlineDiscRequestThatFillsTheSlot) {
    // Copied into a string, because the pointer from getenv may not survive the setenv below. With
    // PATH reduced to the test folder, no desktop dialog program is found by name and the built-in
    // picker opens.
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir.c_str(), 1);
    frames();
    const std::optional<DrawnText> browse = find("Browse");
    bool pressed = false;
    // No assertion may end the test while PATH is changed, so the result is kept and checked only
    // after it is restored.
    if (browse) pressed = press("Browse");
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(g_picker.open);
    EXPECT_TRUE(g_picker.wizard_inline);
    EXPECT_EQ(g_picker.filter_label, "Disc image (.cue .bin .img .iso .car .chd)");
    EXPECT_EQ(g_picker.filters.size(), 6u);
    const std::string disc = touch("d1.cue");
    // Plays the part of the user choosing a file; the request remembers that it came from slot 0.
    builtin_picker_finish(disc.c_str());
    EXPECT_TRUE(launcher_model_disc_ready(model.get(), 0));
    // A cancelled pick changes nothing.
    open_builtin_picker(model.get(), PickRequest{});
    builtin_picker_finish(nullptr);
    EXPECT_TRUE(launcher_model_disc_ready(model.get(), 0));
}

TEST_F(SetupDiscs, LinksWithoutAnAddressArePlainTextAndConfiguredOnesShowTheirTarget) {
    draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(640, 400));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        // The address is looked up afresh on every draw, so a later setup_links_configure shows
        // from the next frames() on.
        setup_url_link("Open redumper", setup_links().dump_tool_url, model.get());
        ImGui::End();
    };
    frames();
    // The alpha bits are forced to full on the expected side, so only red, green and blue decide.
    EXPECT_EQ(rgb("Open redumper"), ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]) | IM_COL32_A_MASK);
    SetupLinks links{};
    links.dump_tool_url = "https://example.invalid/redumper";
    setup_links_configure(&links);
    frames();
    EXPECT_EQ(rgb("Open redumper"), ImGui::ColorConvertFloat4ToU32(vcompat::text_link_colour()) | IM_COL32_A_MASK);
    ASSERT_TRUE(hover("Open redumper"));
    EXPECT_TRUE(shows("https://example.invalid/redumper"));
    // A refused address reaches no opener and says so in the error line.
    links.dump_tool_url = "javascript:alert(1)";
    // Changing the local struct does nothing until it is handed over again.
    setup_links_configure(&links);
    frames();
    ASSERT_TRUE(press("Open redumper"));
    EXPECT_STREQ(model->job_message, "The link could not be opened.");
}

TEST(SetupExtensions, CaseInsensitiveComparison) {
    // Only ASCII letters are folded: the accented pair differs in its last byte, 0xA9 against
    // 0x89, and counts as different. A longer text on either side or a null second one is unequal,
    // while two empty texts are equal.
    const struct {
        const char* a;
        const char* b;
        int equal;
    } cases[] = {
        {".bin", ".BIN", 1}, {".Img", ".iMG", 1}, {".bin", ".bins", 0}, {".bins", ".bin", 0},
        {".bin", nullptr, 0}, {"", "", 1},        {".b\xC3\xA9", ".B\xC3\x89", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(lps_streq_ci(c.a, c.b), c.equal) << c.a;
}

}  // namespace
