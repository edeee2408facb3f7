// "Ignored & Blocked" and "Report Message": removal at once, the reason keys
// sent (with an empty note, and for a stored index out of range), the send
// failure kept in the dialog, and no sending without a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "tests/launcher/views/netplay/netplay_fixture.h"

namespace {

// What the recording slot saw, plus the one value a test sets beforehand: `answer` is returned to
// the dialog, where 0 counts as sent and 1 as a failed send.
struct Report {
    std::vector<std::string> ids;
    std::string reason, note;
    int calls = 0;
    int answer = 0;
};
// Global because the table slot is a plain function pointer and its first argument is ignored
// here; SetUp replaces it, since `ids` only ever grows within a test.
Report s_report;

int record_report(void*, const char* const* ids, int count, const char* reason, const char* note) {
    ++s_report.calls;
    for (int i = 0; i < count; ++i) s_report.ids.push_back(ids[i]);
    // Building a std::string from a null pointer is undefined, and the "(null)" marker keeps a
    // missing text apart from an empty one.
    s_report.reason = reason ? reason : "(null)";
    s_report.note = note ? note : "(null)";
    return s_report.answer;
}

class Moderation : public NetplayTest {
protected:
    void SetUp() override {
        NetplayTest::SetUp();
        s_report = Report{};
        fake.table.report_chat = record_report;
    }
    void list() { page([&] { draw_moderation_list_modal(model.get(), theme); }); }
    void report() { page([&] { draw_netplay_report_modal(model.get(), theme); }); }
    // Stores the reason unchecked, so a test can pass an index outside the list. press() aims at
    // where the last frame drew the label, so a second frame lets the dialog settle first.
    void open_report(int reason) {
        model->report_dialog_open = true;
        std::snprintf(model->report_line_id, sizeof model->report_line_id, "line-9");
        std::snprintf(model->report_player_name, sizeof model->report_player_name, "Bo");
        model->report_reason = reason;
        report();
        report();
    }
};

TEST_F(Moderation, RemoveTakesEffectAtOnce) {
    model->moderation_list_open = true;
    list();
    list();
    EXPECT_TRUE(shows("Nobody is ignored or blocked."));

    // Three entries cover both levels and an empty name, which the list must show as "(unknown)".
    vivova_moderation_set("a", "Ann", VIVOVA_MODERATION_IGNORED);
    vivova_moderation_set("b", "Bob", VIVOVA_MODERATION_BLOCKED);
    vivova_moderation_set("c", "", VIVOVA_MODERATION_IGNORED);
    list();
    list();  // the dialog fits its new rows from the next frame
    // The title holds both words too: look for the cells.
    const auto cell_in = [&](const char* text, int index) {
        const ImU32 want = ImGui::ColorConvertFloat4ToU32(
            ImVec4(theme.colours[index][0], theme.colours[index][1], theme.colours[index][2], theme.colours[index][3]));
        for (const view_test::TextRun& r : harness->texts())
            if (r.text == text && r.colour == want) return true;
        return false;
    };
    EXPECT_TRUE(cell_in("Blocked", TH_WARNING));
    EXPECT_TRUE(cell_in("Ignored", TH_DIM));
    EXPECT_TRUE(shows("(unknown)"));
    // The press names no row. The checks below expect it to hit Ann's entry, leaving 2 of 3.
    ASSERT_TRUE(press("Remove"));
    EXPECT_EQ(vivova_moderation_count(), 2);
    EXPECT_EQ(vivova_moderation_level("a"), 0);
    // Draws again because the frame that handled the click may already have drawn Ann's row.
    list();
    EXPECT_FALSE(shows("Ann"));
    EXPECT_TRUE(shows("Bob"));

    ASSERT_TRUE(press("Close"));
    EXPECT_FALSE(model->moderation_list_open);
}

TEST_F(Moderation, AnEmptyNoteStillSendsTheReasonKey) {
    // One index picks both the label shown and the key sent: 3 gives "Sexual content" and
    // "sexual_content".
    open_report(3);
    EXPECT_TRUE(shows("Sexual content"));
    ASSERT_TRUE(press("Send Report"));
    ASSERT_EQ(s_report.calls, 1);
    EXPECT_EQ(s_report.ids, std::vector<std::string>{"line-9"});
    EXPECT_EQ(s_report.reason, "sexual_content");
    EXPECT_EQ(s_report.note, "");
    EXPECT_FALSE(model->report_dialog_open);
    EXPECT_STREQ(model->lobby_status, "Report sent to the moderation queue.");
}

TEST_F(Moderation, AReasonOutOfRangeShowsAndSendsHarassment) {
    open_report(7);
    // Drawing alone writes the fallback into the model: 7 has become 0 before anything is pressed.
    EXPECT_EQ(model->report_reason, 0);
    EXPECT_TRUE(shows("Harassment"));
    ASSERT_TRUE(press("Send Report"));
    EXPECT_EQ(s_report.reason, "harassment");
}

TEST_F(Moderation, AFailedReportStaysOpenWithItsError) {
    s_report.answer = 1;
    open_report(4);
    ASSERT_TRUE(press("Send Report"));
    EXPECT_TRUE(model->report_dialog_open);
    EXPECT_STREQ(model->report_status, "Could not send the report. Are you still connected?");
    // The status is set while the click is handled, so its text is looked for in a fresh frame.
    report();
    EXPECT_TRUE(in_colour("Could not send the report. Are you still connected?", TH_WARNING));
    ASSERT_TRUE(press("Cancel"));
    EXPECT_FALSE(model->report_dialog_open);
}

TEST_F(Moderation, NoTableMeansNoSending) {
    model->netplay = nullptr;
    open_report(0);
    const view_test::TextRun* send = harness->find_text("Send Report");
    ASSERT_NE(send, nullptr);
    EXPECT_LT(send->alpha(), 1.0f);
    // The dimmed label is still drawn and can be clicked, so the checks that follow prove the
    // click had no effect.
    press("Send Report");
    EXPECT_TRUE(model->report_dialog_open);
    EXPECT_EQ(s_report.calls, 0);

    // Nor without the slot, or without a line.
    model->netplay = fake.get();
    // The dialog is still open from the steps above, so with the table back only the empty slot
    // can dim the button.
    fake.table.report_chat = nullptr;
    report();
    EXPECT_LT(harness->find_text("Send Report")->alpha(), 1.0f);
}

}  // namespace
