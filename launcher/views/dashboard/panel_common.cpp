/*
 * Sizes child regions to their content by measuring them in one frame and applying the height in
 * the next. begin_fit_child looks up the last height by ImGui ID and pushes that ID; end_fit_child
 * measures, stores and pops. The stack lets regions nest, so each begin needs its own end in
 * reverse order.
 */
#include "launcher/views/dashboard/panel_common.h"

#include <imgui_internal.h>

#include <unordered_map>
#include <vector>

namespace panel {
namespace {

std::unordered_map<ImGuiID, float> s_heights;
std::vector<ImGuiID> s_open;

}  // namespace

void begin_clear_child(const char* name, ImVec2 size, bool border, ImGuiWindowFlags flags) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(name, size, border, flags);
    ImGui::PopStyleColor();
}

void begin_fit_child(const char* name, float width, bool border, ImGuiWindowFlags flags) {
    const ImGuiID id = ImGui::GetID(name);
    const auto it = s_heights.find(id);
    // The first frame measures at one line; the next one takes the content.
    const float h = it == s_heights.end() ? ImGui::GetFrameHeightWithSpacing() : ImMax(it->second, 1.0f);
    s_open.push_back(id);
    ImGui::BeginChild(name, ImVec2(width, h), border, flags | ImGuiWindowFlags_NoScrollbar);
}

void end_fit_child() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // The cursor stands one item spacing below the last item, so that is exchanged for the bottom
    // padding. It must be read before EndChild, which makes the parent current again.
    const float content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + w->WindowPadding.y;
    ImGui::EndChild();
    if (s_open.empty()) return;
    s_heights[s_open.back()] = content;
    s_open.pop_back();
}

void reset_fit_children() {
    s_heights.clear();
    s_open.clear();
}

}  // namespace panel
