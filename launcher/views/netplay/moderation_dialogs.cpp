// "Ignored & Blocked" (the local moderation list, with Remove) and "Report
// Message" (one chat line to the lobby server's moderation queue).
#include <imgui.h>

#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/services/moderation.h"
#include "launcher/views/frame/views_internal.h"
#include "launcher/views/netplay/netplay_client.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

namespace {

// The key and the label are separate so that the wording shown to the player can change without
// changing the key handed to the report_chat slot.
struct ReportReason {
    const char* key;    // what the server receives
    const char* label;  // what the player sees
};
// m->report_reason is an index into this table, so the order here is the order in the combo box,
// and entry 0 is the one an out-of-range index falls back to.
constexpr ReportReason kReasons[] = {
    {"harassment", "Harassment"},         {"hate_speech", "Hate speech"}, {"threats", "Threats"},
    {"sexual_content", "Sexual content"}, {"spam", "Spam"},               {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};
constexpr int kReasonCount = int(sizeof kReasons / sizeof kReasons[0]);

// Returns true only while the popup is being drawn. The caller must then finish with
// ImGui::EndPopup, and must not call it after a false return, which is why both dialogs leave at
// once in that case.
bool begin_dialog(const char* name, bool requested) {
    frame_modal_prepare(name, requested);
    // 520 wide, and as high as its rows every frame.
    ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f), ImGuiCond_Always);
    return ImGui::BeginPopupModal(name, nullptr, 0);
}

// Asks the service for each entry by index on every frame and keeps no copy, so the table follows
// the list as it changes.
void moderation_rows(const LauncherTheme& th) {
    if (!ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) return;
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90.0f);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
    ImGui::TableHeadersRow();
    const int n = vivova_moderation_count();
    for (int i = 0; i < n; ++i) {
        char id[40], name[64];
        int level = 0;
        // Skipping comes before TableNextRow, so an entry that can't be read leaves no blank row
        // behind.
        if (!vivova_moderation_get(i, id, sizeof id, name, sizeof name, &level)) continue;
        // Every row has a button labelled "Remove"; the index on the ID stack is what keeps their
        // ImGui IDs apart.
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        char shown[96];
        // Only the drawn text gets the placeholder and the emoji treatment. `name` stays as the
        // service gave it, because Remove passes it back.
        emoji_display(name[0] ? name : "(unknown)", shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        ImGui::TableSetColumnIndex(1);
        if (level == VIVOVA_MODERATION_BLOCKED)
            text_coloured(th, TH_WARNING, "Blocked");
        else
            text_coloured(th, TH_DIM, "Ignored");
        ImGui::TableSetColumnIndex(2);
        // The click is kept in a variable so that PopID runs before the break below; leaving the
        // loop with the ID still pushed would unbalance ImGui's stack.
        const bool removed = ImGui::Button("Remove", ImVec2(84.0f, 0));
        ImGui::PopID();
        if (removed) {
            // The rows after it have moved; they are drawn again next frame.
            vivova_moderation_set(id, name, 0);
            break;
        }
    }
    ImGui::EndTable();
}

}  // namespace

void draw_moderation_list_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!m || !begin_dialog("Ignored & Blocked", m->moderation_list_open)) return;
    if (vivova_moderation_count() < 1) {
        text_coloured(th, TH_DIM, "Nobody is ignored or blocked.");
        text_coloured(th, TH_DIM, "Right-click a player's name to add one.");
    } else {
        ImGui::PushTextWrapPos(0.0f);
        text_coloured(th, TH_DIM, "Names are only labels -- the list follows the account, so renaming does not escape it.");
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        moderation_rows(th);
    }
    ImGui::Spacing();
    if (ImGui::Button("Close", ImVec2(120.0f, 0))) {
        // The flag has to go along with the popup, since begin_dialog passes it to
        // frame_modal_prepare again on the next frame.
        m->moderation_list_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Sends the chosen reason and the note for one chat line through the report_chat slot. A failure
// keeps the dialog open with its status text, while a success closes it and reports in the lobby
// status instead.
void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme& th) {
    if (!m || !begin_dialog("Report Message", m->report_dialog_open)) return;
    text_coloured(th, TH_DIM, "Reporting a message from");
    ImGui::SameLine(0, 5.0f);
    char shown[96];
    emoji_display(m->report_player_name, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    ImGui::Spacing();

    // This must run before kReasons is indexed below. With seven entries the valid range is 0 to
    // 6, so a stored 7 or -1 becomes 0.
    if (m->report_reason < 0 || m->report_reason >= kReasonCount) m->report_reason = 0;
    text_coloured(th, TH_DIM, "Reason");
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::BeginCombo("##report_reason", kReasons[m->report_reason].label)) {
        for (int i = 0; i < kReasonCount; ++i)
            if (ImGui::Selectable(kReasons[i].label, i == m->report_reason)) m->report_reason = i;
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    text_coloured(th, TH_DIM, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460.0f);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", m->report_note, sizeof m->report_note);
    ImGui::Spacing();
    // The wrap position is measured from the window's left edge, so the cursor is added to get a
    // 460-wide block, as wide as the note field.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
    text_coloured(th, TH_DIM,
             "The server already has the message and records its own copy, along with a little of the conversation "
             "around it. Nothing is sent from here except the reason and your note.");
    ImGui::PopTextWrapPos();
    if (m->report_status[0]) {
        ImGui::Spacing();
        text_coloured(th, TH_WARNING, m->report_status);
    }
    ImGui::Spacing();
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0))) {
        m->report_dialog_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const np::Table* t = m->netplay;
    // np::has also covers a null table, so `t` needs no test of its own. Without a line id there
    // would be nothing for the server to look up.
    const bool can = m->netplay_offered && np::has(t, &np::Table::report_chat) && m->report_line_id[0];
    ImGui::BeginDisabled(!can);
    const bool send = ImGui::Button("Send Report", ImVec2(150.0f, 0));
    ImGui::EndDisabled();
    if (send && can) {
        // The slot gets bare pointers without lengths, so both buffers are terminated before the
        // call.
        m->report_line_id[sizeof m->report_line_id - 1] = '\0';
        m->report_note[sizeof m->report_note - 1] = '\0';
        // The slot takes an array of ids and a count; one reported line becomes an array of one
        // with the count 1.
        const char* ids[1] = {m->report_line_id};
        // Zero means the report was sent, so the fallback is 1: a missing slot then takes the
        // failure path.
        const int r = np::ask(t, &np::Table::report_chat, 1, static_cast<const char* const*>(ids), 1,
                              kReasons[m->report_reason].key, static_cast<const char*>(m->report_note));
        if (r != 0) {
            np::copy_cut(m->report_status, sizeof m->report_status, "Could not send the report. Are you still connected?");
        } else {
            m->report_dialog_open = false;
            ImGui::CloseCurrentPopup();
            // The dialog is gone by now, so the confirmation goes to the line that draw_netplay
            // shows above the lobby table.
            np::copy_cut(m->lobby_status, sizeof m->lobby_status, "Report sent to the moderation queue.");
        }
    }
    ImGui::EndPopup();
}
