/*
 * Draws the netplay chat log with its input line, the right-click menu on a player's name and the
 * country flag beside one. Each frame the panel pulls its lines through the caller's ChatPanelIo
 * and hands typed text back the same way. The edit text, last seen serial and refocus flag live
 * with the caller. The player menu changes moderation levels by account id, which the log consults
 * on each line to decide whether to show it. Reports and the moderation list are only requested
 * here, through fields in the model.
 */
#include "launcher/views/netplay/chat_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/services/emoji.h"
#include "launcher/services/mod_list.h"
#include "launcher/services/moderation.h"
#include "launcher/views/netplay/netplay_client.h"
#include "launcher/views/widgets/emoji_text.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

namespace {

bool blank(const char* s) { return !s || !s[0]; }

// Trims spaces at both ends, passes the text through emoji_restore and sends it. The field is
// emptied only after a send that returned 0, so a failed message stays there for another try. A
// missing send callback counts as a failure.
void send_input(LauncherModel* m, const ChatPanelIo& io, const char* failure_text, char* input) {
    const char* start = input;
    while (*start == ' ') ++start;
    if (!*start) return;
    size_t n = std::strlen(input);
    while (n > 0 && input[n - 1] == ' ') input[--n] = '\0';
    char restored[kEmojiRestoreMax];
    emoji_restore(start, restored, sizeof restored);
    const int r = io.send ? io.send(io.user_data, restored) : 1;
    if (r != 0) {
        if (m) np::copy_cut(m->lobby_status, sizeof m->lobby_status, failure_text);
        return;
    }
    input[0] = '\0';
}

}  // namespace

void draw_chat_panel(LauncherModel* m, const LauncherTheme& th, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_hint, const char* input_hint, const char* failure_text,
                     char* input, uint32_t* last_serial, bool* refocus) {
    if (!input || !last_serial || !refocus) return;
    ImGui::PushID(id ? id : "chat");
    push_text_colour(th, TH_ACCENT);
    ImGui::Text("%s", title ? title : "");
    ImGui::PopStyleColor();
    ImGui::Spacing();

    // Leaves room below the log for the input row, one frame height plus 10, but does not go under
    // 80: with 300 available and a frame height of 20 the log gets 270.
    const float log_h = std::max(ImGui::GetContentRegionAvail().y - (ImGui::GetFrameHeight() + 10.0f), 80.0f);
    ImGui::BeginChild("##chat_log", ImVec2(0, log_h), true);
    ImGui::PushTextWrapPos(0.0f);
    const int count = io.count ? io.count(io.user_data) : 0;
    uint32_t newest = 0;
    if (count <= 0) {
        text_coloured(th, TH_DIM, empty_hint ? empty_hint : "");
    } else {
        for (int i = 0; i < count; ++i) {
            VivovaLauncherCNetplayChatLine line;
            std::memset(&line, 0, sizeof line);
            if (!io.get || !io.get(io.user_data, i, &line)) continue;
            np::cut(line);
            // Taken before the ignore check, so a hidden line also counts as new and moves the log
            // to its end.
            newest = line.serial;
            ImGui::PushID(i);
            if (line.system) {
                char text[640];
                emoji_display(line.text, text, sizeof text);
                text_coloured(th, TH_DIM, text);
            } else if (line.own || !vivova_moderation_is_ignored(line.sender_id)) {
                char name[128], text[640];
                emoji_display(line.name[0] ? line.name : "?", name, sizeof name);
                text_coloured(th, line.own ? TH_SUCCESS : TH_ACCENT_STRONG, name);
                // Must directly follow the name, since the popup attaches to the last item drawn.
                if (!line.own) np_player_menu(m, th, line.sender_id, line.name, line.line_id);
                ImGui::SameLine(0, 6.0f);
                emoji_display(line.text, text, sizeof text);
                ImGui::TextUnformatted(text);
            }
            ImGui::PopID();
        }
    }
    // Scrolls only when the last line's serial changed, so a player reading older lines is not
    // pulled down on each frame.
    if (newest != *last_serial) {
        ImGui::SetScrollHereY(1.0f);
        *last_serial = newest;
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();

    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 72.0f - 8.0f);
    // The focus call applies to the next widget, so it has to come before the edit field. Enter
    // ends editing, and the flag it sets brings the cursor back one frame later.
    if (*refocus) {
        ImGui::SetKeyboardFocusHere();
        *refocus = false;
    }
    const bool enter = ImGui::InputTextWithHint("##chat_edit", input_hint ? input_hint : "", input, 256,
                                                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit |
                                                    ImGuiInputTextFlags_CallbackAlways,
                                                emoji_input_callback);
    if (enter) *refocus = true;
    ImGui::SameLine(0, 8.0f);
    const bool pressed = ImGui::Button(launcher_i18n_text("Send"), ImVec2(72.0f, 0));
    if (enter || pressed) send_input(m, io, failure_text, input);
    ImGui::PopID();
}

void np_player_menu(LauncherModel* m, const LauncherTheme& th, const char* player_id, const char* name,
                    const char* line_id) {
    if (!m || m->netplay_mode != 2) return;
    if (!ImGui::BeginPopupContextItem("##player_menu")) return;
    const char* label = blank(name) ? "Player" : name;
    char shown[96];
    emoji_display(label, shown, sizeof shown);
    text_coloured(th, TH_DIM, shown);
    ImGui::Separator();
    if (blank(player_id)) {
        text_coloured(th, TH_DIM, "Signed-out players cannot be ignored:");
        text_coloured(th, TH_DIM, "there is no account to remember.");
        ImGui::EndPopup();
        return;
    }
    if (!vivova_moderation_can_hold(player_id)) {
        text_coloured(th, TH_DIM, "This player's account id cannot be stored:");
        text_coloured(th, TH_DIM, "they cannot be ignored or blocked.");
        ImGui::EndPopup();
        return;
    }
    const int level = vivova_moderation_level(player_id);
    const bool blocked = level == VIVOVA_MODERATION_BLOCKED;
    // Ticked for both levels but disabled while blocked. A click at level 0 sets ignored, and a
    // click on an ignored player returns to 0.
    if (ImGui::MenuItem("Ignore Player", nullptr, level != 0, !blocked))
        vivova_moderation_set(player_id, name ? name : "", level == 0 ? VIVOVA_MODERATION_IGNORED : 0);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", blocked ? "Already blocked, which includes this"
                                        : "Hide their chat. They can still be in your lobby.");
    // Unblocking goes to 0, not back to ignored, even when the player was ignored before the
    // block.
    if (ImGui::MenuItem("Block Player", nullptr, blocked))
        vivova_moderation_set(player_id, name ? name : "", blocked ? 0 : VIVOVA_MODERATION_BLOCKED);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", "Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
    if (!blank(line_id) && m->netplay_offered && np::has(m->netplay, &np::Table::report_chat)) {
        ImGui::Separator();
        if (ImGui::MenuItem("Report Message...")) {
            // Copied, since the id and name belong to the caller's record for this line. The old
            // reason, note and status are cleared so that they do not carry over to this report.
            np::copy_cut(m->report_line_id, sizeof m->report_line_id, line_id);
            np::copy_cut(m->report_player_name, sizeof m->report_player_name, label);
            m->report_reason = 0;
            m->report_note[0] = '\0';
            m->report_status[0] = '\0';
            m->report_dialog_open = true;
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", "Send this line to the server's moderation queue. The server records what IT "
                                    "relayed, not text from here.");
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Moderation list...")) m->moderation_list_open = true;
    ImGui::EndPopup();
}

// Accepts exactly two ASCII letters. Other input draws nothing and leaves the layout alone, as
// SameLine is reached only after a drawn flag.
void np_draw_country_flag(const LauncherTheme& th, const char* code) {
    if (!code || !code[0] || !code[1] || code[2]) return;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    const char a = upper(code[0]), b = upper(code[1]);
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
    const bool picture = vivova_emoji_flags_has(a, b) ||
                         (vivova_emoji_backend_available() && std::strcmp(vivova_emoji_backend_name(), "directwrite") != 0);
    // For "de" the last bytes are A6 + 3 = A9 and A6 + 4 = AA. Z gives BF, the highest
    // continuation byte, so no letter carries into the byte before.
    if (picture) {
        // Regional indicators U+1F1E6 + letter: F0 9F 87 (A6 + letter).
        const char pair[9] = {'\xF0', '\x9F', '\x87', char(0xA6 + (a - 'A')),
                              '\xF0', '\x9F', '\x87', char(0xA6 + (b - 'A')), '\0'};
        char shown[32];
        emoji_display(pair, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
    } else {
        push_text_colour(th, TH_DIM);
        ImGui::Text("[%c%c]", a, b);
        ImGui::PopStyleColor();
    }
    ImGui::SameLine(0, 6.0f);
}
