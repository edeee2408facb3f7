// Content-sized child regions: the height measured on the last frame.
#include "launcher/views/widgets/fit_child.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <unordered_map>

namespace {
// Keyed by ImGui ID, so equal names under different ID stacks keep separate heights.
std::unordered_map<ImGuiID, float> s_fit_heights;
}

void views_begin_fit_child(const char* name, float width, bool border) {
    const ImGuiID id = ImGui::GetID(name);
    const auto it = s_fit_heights.find(id);
    // BeginChild reads 0 as "fill the space", so a measured height is held to at least 1.
    const float h = it == s_fit_heights.end() ? 0.0f : std::max(it->second, 1.0f);
    ImGui::BeginChild(name, ImVec2(width, h), border, ImGuiWindowFlags_NoScrollbar);
}

void views_end_fit_child(const char* name) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Read before EndChild, while the cursor is still the child's. The spacing after the last item
    // is swapped for the bottom padding.
    const float content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + w->WindowPadding.y;
    ImGui::EndChild();
    s_fit_heights[ImGui::GetID(name)] = content;
}

void views_fit_child_reset(void) { s_fit_heights.clear(); }
