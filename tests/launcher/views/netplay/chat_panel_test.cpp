// The chat panel, the player menu, the country flag and the emoji text layer:
// what is sent and kept, whose lines show, sprites made once and restored to
// the same bytes, bounded outputs, and typed emoji as one glyph.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/services/emoji.h"
#include "launcher/views/netplay/chat_panel.h"
#include "tests/launcher/views/netplay/netplay_fixture.h"

namespace {

// U+E000 + index in this build's 16-bit ImWchar.
std::string sprite(unsigned index) {
    // The base depends on the width of ImWchar, so the helper encodes whichever range the build
    // uses. U+E000 gives EE 80 80, and U+F0000 gives F3 B0 80 80. There is no one-byte or two-byte
    // form, so the code point has to be at least U+0800.
    const unsigned cp = kEmojiSpriteBase + index;
    std::string s;
    if (cp > 0xFFFF) {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
    } else {
        s += char(0xE0 | (cp >> 12));
    }
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
    return s;
}

// Four bytes of UTF-8; the buffer sizes in the tests below are worked out from this length.
const std::string kGrin = "\xF0\x9F\x98\x80";    // U+1F600
// Two code points in six bytes that have to become one sprite. Losing the second one would change
// the bytes on the way back.
const std::string kHeart = "\xE2\x9D\xA4\xEF\xB8\x8F";  // U+2764 U+FE0F

// Holds the state that the panel's caller keeps between frames. Each panel() call draws one frame
// over the same input buffer, serial and focus request, so a test can follow their changes from
// frame to frame.
class Chat : public NetplayTest {
protected:
    void panel() {
        page([&] {
            // Built anew for each frame from the fake's table, so a slot changed between frames
            // takes effect at the next one.
            const ChatPanelIo io{fake.table.user_data, fake.table.server_chat_send, fake.table.server_chat_count,
                                 fake.table.server_chat_get};
            draw_chat_panel(model.get(), theme, io, "chat", "CHAT", "Say hello", "Message…", "Chat failed.", input,
                            &serial, &refocus);
        });
    }
    // Keeps the send calls alone, because drawing the log makes recorded calls of its own that
    // would upset an exact comparison.
    std::vector<std::string> sends() const {
        std::vector<std::string> out;
        for (const std::string& c : fake.calls)
            if (c.rfind("server_chat_send(", 0) == 0) out.push_back(c);
        return out;
    }
    void set_input(const char* text) { std::snprintf(input, sizeof input, "%s", text); }

    char input[256] = {};
    // Follows the newest line of the log, hidden lines included, and goes back to 0 when the log
    // is empty.
    uint32_t serial = 0;
    // Set to true to ask the panel to put the keyboard focus in its text field.
    bool refocus = false;
};

TEST_F(Chat, SendingTrimsTheWordAndKeepsFailures) {
    set_input("  hello world  ");
    panel();
    ASSERT_TRUE(press("Send"));
    // The blanks at both ends are gone from what is sent, while the one between the words stays. A
    // successful send also empties the field.
    EXPECT_EQ(sends(), std::vector<std::string>{"server_chat_send(\"hello world\")"});
    EXPECT_STREQ(input, "");

    fake.clear_calls();
    set_input("    ");
    panel();
    ASSERT_TRUE(press("Send"));
    EXPECT_TRUE(sends().empty());
    EXPECT_STREQ(input, "    ") << "spaces only stay as typed";

    // Any result other than 0 counts as a failure in this check: the text stays in the field for
    // another try and the given failure text goes to the status line.
    fake.ints["server_chat_send"] = 1;
    set_input("  hi  ");
    panel();
    ASSERT_TRUE(press("Send"));
    EXPECT_STREQ(input, "  hi") << "a failed send keeps the text without its trailing spaces";
    EXPECT_STREQ(model->lobby_status, "Chat failed.");
}

TEST_F(Chat, IgnoredSendersAreHiddenButStillScrollTheLog) {
    vivova_moderation_set("bad", "Bad", VIVOVA_MODERATION_IGNORED);
    VivovaLauncherCNetplayChatLine a = fake_chat_line("Ann", "first line", 1);
    std::snprintf(a.sender_id, sizeof a.sender_id, "ann");
    VivovaLauncherCNetplayChatLine b = fake_chat_line("Bad", "hidden words", 2);
    // Matches the id that was set to ignored above; the sender's id, not the shown name, is what
    // the moderation level is stored under.
    std::snprintf(b.sender_id, sizeof b.sender_id, "bad");
    fake.server_chat = {a};
    panel();
    EXPECT_EQ(serial, 1u);
    EXPECT_TRUE(in_colour("Ann", TH_ACCENT_STRONG));
    fake.server_chat = {a, b};
    panel();
    EXPECT_FALSE(shows("hidden words"));
    EXPECT_FALSE(shows("Bad"));
    EXPECT_EQ(serial, 2u) << "the hidden line still moves the log";

    // Own lines are never filtered, and a system line is dim.
    VivovaLauncherCNetplayChatLine own = fake_chat_line("Bad", "my own words", 3);
    // The same ignored id as the hidden line, so the own flag is the one thing that keeps this
    // line visible.
    std::snprintf(own.sender_id, sizeof own.sender_id, "bad");
    own.own = 1;
    VivovaLauncherCNetplayChatLine sys = fake_chat_line("", "Ann joined.", 4);
    sys.system = 1;
    fake.server_chat = {a, b, own, sys};
    panel();
    EXPECT_TRUE(shows("my own words"));
    // The ignored line is still hidden, so the name "Bad" found here belongs to the own line,
    // which has its own colour.
    EXPECT_TRUE(in_colour("Bad", TH_SUCCESS));
    EXPECT_TRUE(in_colour("Ann joined.", TH_DIM));

    fake.server_chat.clear();
    panel();
    // With an empty log the hint text takes its place, and the serial starts again from 0, so
    // later lines count as new.
    EXPECT_TRUE(in_colour("Say hello", TH_DIM));
    EXPECT_EQ(serial, 0u);
}

TEST_F(Chat, PeerTextIsDrawnAsTextAndCutAtItsBuffers) {
    // Name and text are full of printf conversions. Drawn through a format string they would read
    // arguments that were not passed, so they have to reach the screen letter for letter.
    VivovaLauncherCNetplayChatLine l = fake_chat_line("%s%n%s", "%d%s%n", 1);
    fake.server_chat = {l};
    panel();
    EXPECT_TRUE(shows("%s%n%s"));
    EXPECT_TRUE(shows("%d%s%n"));
    fake.overfill = true;  // every byte 'x', no terminators
    panel();
    // The fields arrive full to the last byte, so the reader has to supply the terminator itself;
    // 63 characters plus that terminator fill 64 bytes.
    EXPECT_TRUE(shows(std::string(63, 'x')));
}

TEST_F(Chat, ThePlayerMenuIgnoresBlocksAndReports) {
    VivovaLauncherCNetplayChatLine l = fake_chat_line("Bo", "hey", 1);
    // Name, sender id and line id all differ, so the checks below can tell which one the menu
    // used: the sender id for ignoring, the line id for a report.
    std::snprintf(l.sender_id, sizeof l.sender_id, "bo-id");
    std::snprintf(l.line_id, sizeof l.line_id, "line-7");
    fake.server_chat = {l};
    panel();
    ASSERT_TRUE(press("Bo", 1));
    panel();  // a new popup shows from its second frame
    ASSERT_TRUE(shows("Ignore Player"));
    ASSERT_TRUE(shows("Report Message..."));
    ASSERT_TRUE(press("Ignore Player"));
    // The level is stored as soon as the item is pressed; the next frame then leaves the line out.
    EXPECT_EQ(vivova_moderation_level("bo-id"), VIVOVA_MODERATION_IGNORED);
    panel();
    EXPECT_FALSE(shows("hey"));

    // The menu is only online; ignoring hid the line, so use the players' own.
    vivova_moderation_set("bo-id", "", 0);
    panel();
    ASSERT_TRUE(press("Bo", 1));
    panel();
    ASSERT_TRUE(press("Report Message..."));
    EXPECT_TRUE(model->report_dialog_open);
    EXPECT_STREQ(model->report_line_id, "line-7");
    EXPECT_STREQ(model->report_player_name, "Bo");

    model->netplay_mode = 1;
    panel();
    // The result is not asserted, since all that matters is that no menu shows afterwards.
    press("Bo", 1);
    panel();
    EXPECT_FALSE(shows("Ignore Player")) << "LAN has no accounts";
}

TEST_F(Chat, CountryCodesInEitherCaseDrawTheSameFlag) {
    // The bar marks the end of the output, so a code that draws nothing gives exactly "|" and can
    // be told apart from a frame that failed to draw.
    const auto drawn = [&](const char* code) {
        page([&] {
            np_draw_country_flag(theme, code);
            ImGui::TextUnformatted("|");
        });
        std::string s;
        for (const view_test::TextRun& r : harness->texts()) s += r.text;
        return s;
    };
    // The first pass has no usable font and picture size 0, the second the default font at size
    // 18. The rules for valid codes have to hold in both.
    for (int pictures = 0; pictures < 2; ++pictures) {
        // Without the emoji font or a sheet the letters stand in brackets.
        vivova_emoji_set_font_path_for_test(pictures ? nullptr : "/nonexistent/emoji.ttf");
        emoji_reset_for_test(pictures ? 18 : 0);
        EXPECT_EQ(drawn("us"), drawn("US")) << pictures;
        // A code has to be exactly two letters: one with a digit, a single letter and three
        // letters all draw nothing.
        EXPECT_EQ(drawn("U1"), "|");
        EXPECT_EQ(drawn("U"), "|");
        EXPECT_EQ(drawn("USA"), "|");
        if (!pictures) {
            EXPECT_EQ(drawn("us"), "[US]|");
        } else if (vivova_emoji_backend_available()) {
            // "us" and "US" share one sprite, and the refused codes added none.
            EXPECT_EQ(g_emoji_sprites.size(), 1u);
        }
    }
    // The font path is kept outside the fixture, so it is put back for the tests that follow.
    vivova_emoji_set_font_path_for_test(nullptr);
}

struct EmojiCase {
    const char* name;
    std::string input;
    std::string shown;  // sprite indices as sprite(n)
};

TEST_F(Chat, EmojiTextShowsAsSpritesAndRestoresToTheSameBytes) {
    if (!vivova_emoji_backend_available()) GTEST_SKIP() << "no colour emoji font";
    // The reset starts sprite numbering again, so the order of the cases counts: the grin takes
    // index 0 in the second case, the third reuses it, and the heart takes index 1 in the fourth.
    emoji_reset_for_test(18);
    const EmojiCase cases[] = {
        {"plain", "hello", "hello"},
        {"one", "hi " + kGrin, "hi " + sprite(0)},
        {"twice, one sprite", kGrin + "a" + kGrin, sprite(0) + "a" + sprite(0)},
        {"a second emoji", kHeart + "!", sprite(1) + "!"},
        {"empty", "", ""},
    };
    for (const EmojiCase& c : cases) {
        // The way back needs more room than the way out, because a three-byte sprite grows to four
        // bytes for the grin and six for the heart.
        char shown[640], back[1024];
        emoji_display(c.input.c_str(), shown, sizeof shown);
        EXPECT_EQ(shown, c.shown) << c.name;
        emoji_restore(shown, back, sizeof back);
        EXPECT_EQ(back, c.input) << c.name;
    }
    EXPECT_EQ(g_emoji_sprites.size(), 2u);
    EXPECT_TRUE(g_emoji_atlas_dirty);

    // Cut between characters: no half sprite, no half letter.
    char small[6];
    emoji_display(("ab" + kGrin + "cd").c_str(), small, sizeof small);
    EXPECT_EQ(std::string(small), "ab" + sprite(0));
    // After "ab" and the terminator one byte is left. The sprite does not fit, so it is left out
    // whole.
    char tiny[4];
    emoji_display(("ab" + kGrin).c_str(), tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "ab");
    // Room for the terminator and nothing else.
    char none[1];
    emoji_display("abc", none, sizeof none);
    EXPECT_STREQ(none, "");
}

TEST_F(Chat, PicturesOffCopyTextUnchanged) {
    // Size 0 switches pictures off: emoji pass through with their own bytes and no sprite is made.
    // A null text gives an empty result.
    emoji_reset_for_test(0);
    char shown[64];
    emoji_display(("x" + kGrin).c_str(), shown, sizeof shown);
    EXPECT_EQ(shown, "x" + kGrin);
    EXPECT_TRUE(g_emoji_sprites.empty());
    emoji_display(nullptr, shown, sizeof shown);
    EXPECT_STREQ(shown, "");
}

TEST_F(Chat, APeersPrivateUseCharactersNeverBecomeEmoji) {
    // U+FFFD, the replacement character that has to stand in for a private-use character arriving
    // in a text.
    const std::string fffd = "\xEF\xBF\xBD";
    // Sprites live on private-use code points, so one that arrives in a text would otherwise be
    // read as a sprite index. The rows take both ends of the first area and samples from the
    // higher planes. U+F900 lies one past the first area and has to stay as it is.
    const EmojiCase cases[] = {
        {"first sprite of the small ImWchar", "a\xEE\x80\x80" "b", "a" + fffd + "b"},   // U+E000
        {"end of the first plane's area", "\xEF\xA3\xBF", fffd},                      // U+F8FF
        {"first sprite of the wide ImWchar", "\xF3\xB0\x80\x80!", fffd + "!"},         // U+F0000
        {"plane 16", "\xF4\x8F\xBF\xBD", fffd},                                      // U+10FFFD
        {"just outside", "\xEF\xA4\x80", "\xEF\xA4\x80"},                            // U+F900
    };
    // The replacement does not depend on pictures being on, so both settings run the same rows.
    for (int px : {0, 18}) {
        emoji_reset_for_test(px);
        if (px) {  // a sprite in use, so its code point has a picture to steal
            char warm[64];
            emoji_display(kGrin.c_str(), warm, sizeof warm);
        }
        for (const EmojiCase& c : cases) {
            char shown[64], back[64];
            emoji_display(c.input.c_str(), shown, sizeof shown);
            EXPECT_EQ(shown, c.shown) << c.name << " at " << px;
            emoji_restore(shown, back, sizeof back);
            // Restoring does not bring the incoming character back; the replacement stays in the
            // text.
            EXPECT_EQ(back, c.shown) << c.name << " at " << px;
        }
    }
}

TEST_F(Chat, RestoreStaysInsideSmallAndHugeBuffers) {
    if (!vivova_emoji_backend_available()) GTEST_SKIP() << "no colour emoji font";
    emoji_reset_for_test(18);
    char shown[64];
    emoji_display((kGrin + kGrin + kGrin + kGrin + kGrin).c_str(), shown, sizeof shown);
    // 16 bytes hold three grins (12) and a terminator; the fourth is not cut.
    std::vector<char> exact(16, '\x7f');
    emoji_restore(shown, exact.data(), exact.size());
    EXPECT_EQ(std::string(exact.data()), kGrin + kGrin + kGrin);
    // However large the buffer, at most 1,023 bytes and a terminator.
    const std::string long_text(3000, 'a');
    // The fill byte shows where writing stopped: 1,023 letters and a terminator take bytes 0 to
    // 1023, so byte 1024 has to keep its fill.
    std::vector<char> big(4096, '\x7f');
    emoji_restore(long_text.c_str(), big.data(), big.size());
    EXPECT_EQ(std::strlen(big.data()), 1023u);
    EXPECT_EQ(big[1024], '\x7f');
}

TEST_F(Chat, TypedEmojiBecomeOneGlyphWithTheCursorAfterIt) {
    if (!vivova_emoji_backend_available()) GTEST_SKIP() << "no colour emoji font";
    emoji_reset_for_test(18);
    // The request needs two frames here: ImGui gives a field the focus in a frame after the one
    // that asks for it.
    refocus = true;
    panel();
    panel();
    const ImGuiID id = ctx->ActiveId;
    ASSERT_NE(id, 0u) << "the field has the focus";
    // The way the window loop passes SDL's typed text on.
    emoji_text_input(("a" + kGrin).c_str());
    panel();
    panel();
    EXPECT_EQ(std::string(input), "a" + sprite(0));
    ImGuiInputTextState* st = ImGui::GetInputTextState(id);
    ASSERT_NE(st, nullptr);
    // The position counts characters: "a" and the sprite make 2, although they take four bytes of
    // UTF-8.
    EXPECT_EQ(st->GetCursorPos(), 2) << "after the one glyph";

    // An emoji that reaches the field some other way turns into its sprite.
    harness->type(kHeart.c_str());
    panel();
    panel();
    EXPECT_EQ(std::string(input), "a" + sprite(0) + sprite(1));
    st = ImGui::GetInputTextState(id);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->GetCursorPos(), 3);

    // What is sent carries the emoji's own bytes.
    harness->key(ImGuiKey_Enter, true);
    panel();
    harness->key(ImGuiKey_Enter, false);
    panel();
    // Sprites mean something in this process alone, so the text is restored before it is sent:
    // "a", four bytes of grin and six of heart.
    EXPECT_EQ(sends(), std::vector<std::string>{"server_chat_send(\"a" + kGrin + kHeart + "\")"});
    panel();
    EXPECT_EQ(ctx->ActiveId, id) << "Enter gives the field the focus back";
}

}  // namespace
