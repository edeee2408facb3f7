// Stand-ins for the lobby actions: nothing is asked of the client, no file is
// read. The mode card is a plain button of the card's size with its texts.
#include "launcher/pending/lobby_actions.h"

#include <imgui.h>

#include "launcher/model/launcher_model.h"

bool np_mode_card(const LauncherTheme&, const char* id, const char* title, const char* description, float width,
                  bool) {
    ImGui::PushID(id);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150.0f));
    ImGui::SetCursorScreenPos(ImVec2(p.x + 20.0f, p.y + 18.0f));
    ImGui::TextUnformatted(title);
    ImGui::SetCursorScreenPos(ImVec2(p.x + 20.0f, p.y + 50.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 48.0f);
    ImGui::TextUnformatted(description);
    ImGui::PopTextWrapPos();
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 164.0f));
    ImGui::PopID();
    return clicked;
}

void np_refresh_host_ip(LauncherModel*) {}
// The list counts as asked for, as the real action marks it.
void np_refresh_lobby_list(LauncherModel* m) {
    if (m) m->netplay_view_pending = true;
}
void np_join_selected(LauncherModel*) {}
void np_try_launch(LauncherModel*) {}
void np_ingest_last_error(LauncherModel*, const VivovaLauncherCNetplayCallbacks*) {}
bool np_load_network_settings(LauncherModel*) { return false; }
