// The shared small widgets: left elision inside its buffer and between
// characters, the tick and cross size, and the input-source list of a combo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/views/widgets/widgets.h"
#include "tests/launcher/views/support/view_fixture.h"

namespace {

// The ellipsis as UTF-8, three bytes long, so a buffer needs at least four bytes to hold it with
// its terminator.
const std::string kDots = "\xE2\x80\xA6";

class Widgets : public ViewTest {
protected:
    // Runs `body` inside a window of its own in one frame.
    template <class F>
    void in_window(F&& body) {
        // The window has a title bar at the top of the screen, which sources() has to skip. Text
        // can be measured inside the body because a frame and its font are active there.
        frame_of([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 700));
            ImGui::Begin("widgets");
            body();
            ImGui::End();
        });
    }
    float width(const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; }

    // The labels of the source list, with their disabled state.
    struct Item {
        std::string label;
        bool disabled;
    };
    // Draws the list in a frame of its own and reads the text back. Nothing asks ImGui for the
    // disabled state: a label counts as disabled when its colour differs from the normal text
    // colour. Labels come back without their blanks, so "Pad One" is expected as "PadOne".
    std::vector<Item> sources(int player) {
        std::vector<Item> items;
        in_window([&] {
            draw_source_selectables(model.get(), player);
        });
        const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
        for (const DrawnText& t : texts()) {
            // The window's title lies in the top 20 pixels and is no list entry.
            if (t.min.y > 20) items.push_back({t.text, t.colour != text});
        }
        return items;
    }
    // Fills one slot of the global pad table. The count only grows, so slots should be filled from
    // 0 upwards; filling slot 1 alone would count slot 0 as well.
    void pad(int i, uint32_t id, const char* name, const char* guid) {
        g_pads[i].instance_id = id;
        std::snprintf(g_pads[i].name, sizeof g_pads[i].name, "%s", name);
        std::snprintf(g_pads[i].guid, sizeof g_pads[i].guid, "%s", guid);
        g_pad_count = std::max(g_pad_count, i + 1);
    }
};

TEST_F(Widgets, ElideLeftKeepsTheTailThatFits) {
    in_window([&] {
        const std::string path = "/home/ayla/games/disc.cue";
        char out[64];
        EXPECT_STREQ(elide_left(path.c_str(), width(path), out, sizeof out), path.c_str()) << "fits: unchanged";
        const std::string tail = kDots + "c.cue";
        // The returned pointer itself is compared here: an elided text must lie in the caller's
        // buffer.
        EXPECT_EQ(elide_left(path.c_str(), width(tail), out, sizeof out), out);
        EXPECT_EQ(std::string(out), tail);
        // The ellipsis is kept even where it is wider than the room given, so a cut stays visible
        // at width 0.
        EXPECT_EQ(std::string(elide_left(path.c_str(), 0.0f, out, sizeof out)), kDots) << "room for nothing";
        EXPECT_EQ(std::string(elide_left("x", 0.0f, out, sizeof out)), kDots) << "one byte that does not fit";
        EXPECT_EQ(std::string(elide_left(nullptr, 100.0f, out, sizeof out)), "");
        // Three bytes hold two characters and the terminator, one too few for the ellipsis, so the
        // result is empty and not a broken sequence.
        char tiny[3];
        EXPECT_STREQ(elide_left(path.c_str(), 0.0f, tiny, sizeof tiny), "") << "no room for the ellipsis";
    });
}

TEST_F(Widgets, ElideLeftStaysInItsBufferAndOnCharacters) {
    in_window([&] {
        // 511 bytes of two-byte characters (and one ASCII byte): a wide path.
        std::string path = "/";
        while (path.size() < 511) path += "\xC3\xA9";
        // The length starts at 1 and grows by 2, so the loop ends at exactly 511 and the resize
        // cuts nothing.
        path.resize(511);
        // The fill byte is not zero, so a missing terminator would not be hidden. The width passed
        // next is far too large to matter, which leaves the 384 bytes as the only limit: 3 for the
        // ellipsis, 1 for the terminator and at most 380 for the tail.
        std::vector<char> out(384, '\x7f');
        elide_left(path.c_str(), 100000.0f, out.data(), out.size());
        const std::string got(out.data());
        ASSERT_LT(got.size(), out.size());
        ASSERT_EQ(got.compare(0, kDots.size(), kDots), 0) << "too long for the buffer: elided";
        const std::string rest = got.substr(kDots.size());
        EXPECT_EQ(path.compare(path.size() - rest.size(), rest.size(), rest), 0) << "the path's own tail";
        // UTF-8 continuation bytes have the form 10xxxxxx. For the letter used here, 0xA9 & 0xC0
        // gives 0x80 and would fail, while the lead byte 0xC3 gives 0xC0.
        EXPECT_NE(static_cast<unsigned char>(rest[0]) & 0xC0, 0x80) << "starts on a character";
        // Narrow widths never split a character either.
        for (float w : {30.0f, 60.0f, 90.0f}) {
            elide_left(path.c_str(), w, out.data(), out.size());
            const std::string s(out.data());
            ASSERT_GE(s.size(), kDots.size());
            // A narrow width may leave the ellipsis alone, and then there is no tail byte to look
            // at.
            if (s.size() > kDots.size()) {
                EXPECT_NE(static_cast<unsigned char>(s[kDots.size()]) & 0xC0, 0x80);
            }
            EXPECT_LE(width(s), w) << w;
        }
    });
}

TEST_F(Widgets, MarksTakeOneLineSquare) {
    for (const bool ok : {true, false}) {
        in_window([&] {
            const ImVec2 before = ImGui::GetCursorScreenPos();
            // The rectangle queries below read the last item submitted, so the mark has to be an
            // item of its own and nothing may be drawn in between.
            state_mark(ok, theme);
            const float l = ImGui::GetTextLineHeight();
            EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, l);
            EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, l);
            EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().y, before.y);
        });
    }
}

TEST_F(Widgets, CoversAndThePlaceholderAreCentred) {
    in_window([&] {
        const float x = ImGui::GetCursorScreenPos().x;
        // A 200 x 100 cover into 150 high, 240 wide: 300 wide at that height, so 240 x 120.
        const LauncherTexture cover{7, 200, 100};
        hero_boxart_centered(cover, 150.0f, 240.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 240.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 120.0f);
        // No texture: a card 0.72 x the height wide, centred in the width.
        hero_boxart_centered(LauncherTexture{}, 100.0f, 240.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 72.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 100.0f);
        // The card starts (240 - 72) / 2 = 84 to the right of the left edge read at the start.
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, x + (240.0f - 72.0f) / 2);
        // The gallery's button fits the cover into its box.
        cover_image_button(cover, 100.0f, 100.0f, "##c");
        // The scale is the smaller of 100 / 200 and 100 / 100, so 0.5, which gives 100 x 50. The
        // item has no padding around the picture.
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 100.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 50.0f);
        EXPECT_FALSE(cover_image_button(LauncherTexture{}, 100.0f, 100.0f, "##none")) << "nothing to show";
    });
}

TEST_F(Widgets, TableRowsHoldADimLabelAValueAndAMark) {
    in_window([&] {
        // A failed ASSERT returns from the lambda only, so in_window still reaches ImGui::End.
        ASSERT_TRUE(ImGui::BeginTable("kv", 3));
        kv_row("Region", "PAL", theme, true, false);
        // Used as a format string, this value would read arguments that were not passed. It has to
        // show up letter for letter.
        kv_row("Serial", "%s%n", theme, false, true);
        ImGui::EndTable();
    });
    const auto label = find("Region"), value = find("PAL"), raw = find("%s%n");
    ASSERT_TRUE(label && value && raw) << "values are drawn as text";
    const float* d = theme.colours[TH_DIM];
    EXPECT_EQ(label->colour, ImGui::GetColorU32(ImVec4(d[0], d[1], d[2], d[3])));
    EXPECT_GT(value->min.x, label->max.x);
    // Both values share a column, so they start at the same x whatever the length of their labels.
    EXPECT_NEAR(raw->min.x, value->min.x, 2.0f);
}

TEST_F(Widgets, SectionTitlesAreSpacedInTheAccentColour) {
    float plain = 0.0f;
    in_window([&] {
        plain = ImGui::CalcTextSize("SAVES").x;
        eyebrow_tracked("SAVES");
        // All five letters are followed by the 2.2 gap, the last one too: 5 x 2.2 = 11, plus a
        // fixed 10, makes the title 21 wider than the plain text.
        EXPECT_NEAR(ImGui::GetItemRectSize().x, 10.0f + plain + 5 * 2.2f, 1.0f) << "each letter 2.2 apart";
    });
    const float* a = theme.colours[TH_ACCENT];
    const ImU32 accent = ImGui::GetColorU32(ImVec4(a[0], a[1], a[2], a[3]));
    bool seen = false;
    // Spaced letters need not come back as one run, so the search is for an S in the accent colour
    // and not for the whole word.
    for (const DrawnText& t : texts())
        if (t.colour == accent && t.text.find('S') != std::string::npos) seen = true;
    EXPECT_TRUE(seen);
}

TEST_F(Widgets, ASharedPadIsDisabledForTheSecondPlayer) {
    model->profile = &kSystemProfileSnes;
    pad(0, 3, "Pad One", "guid-a");
    pad(1, 4, "Gamepad", "guid-b");
    // Both players store the same pad with source 2, so the second player's list has to show it as
    // taken.
    for (int p : {0, 1}) {
        *lm_settings_source(&model->settings, p) = 2;
        std::snprintf(lm_settings_guid(&model->settings, p), 40, "guid-a");
        std::snprintf(model->pad_names[p], 64, "Pad One");
    }
    const std::vector<Item> second = sources(1);
    // Two fixed entries come first, then one for each of the two pads.
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0].label, "None");
    EXPECT_EQ(second[1].label, "Keyboard");
    EXPECT_EQ(second[2].label, "PadOne");
    EXPECT_TRUE(second[2].disabled) << "the first player holds it";
    EXPECT_EQ(second[3].label, "Controller") << "\"Gamepad\" reads as Controller";
    EXPECT_FALSE(second[3].disabled);
}

TEST_F(Widgets, ASavedPadThatIsGoneStaysListedAndChoosable) {
    model->profile = &kSystemProfileSnes;
    *lm_settings_source(&model->settings, 0) = 2;
    std::snprintf(lm_settings_guid(&model->settings, 0), 40, "guid-old");
    std::snprintf(model->pad_names[0], 64, "Arcade Stick");
    // No pad is registered in this test, so the saved instance id matches nothing and the entry
    // has to come from the stored name.
    model->pad_instance_ids[0] = 9;
    const std::vector<Item> items = sources(0);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].label, "ArcadeStick(disconnected)");
    EXPECT_FALSE(items[2].disabled);
}

TEST_F(Widgets, NesWithoutPadsOffersNoneKeyboardAndAHint) {
    model->profile = &kSystemProfileNes;
    const std::vector<Item> items = sources(0);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "None");
    EXPECT_EQ(items[1].label, "Keyboard");
    EXPECT_EQ(items[2].label, "(nogamepadconnected)");
    EXPECT_TRUE(items[2].disabled);
}

TEST_F(Widgets, TheFirstPlayerWithTheMouseGetsTwoKeyboards) {
    model->profile = &kSystemProfileSnes;
    model->mouse_offered = true;
    const std::vector<Item> items = sources(0);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[1].label, "Keyboard+Mouse");
    EXPECT_EQ(items[2].label, "Keyboard");
    // Without the combined entry the plain keyboard moves up from index 2 to index 1.
    EXPECT_EQ(sources(1)[1].label, "Keyboard") << "other players get one";
}

}  // namespace
