// The backdrop under the launcher's windows: a two-tone vertical gradient
// turning at 42 % of the height, a glow fading out 90 points below the top
// edge, and, when the theme asks, scanlines every 3 points over everything.
#include <imgui.h>

#include "launcher/views/frame/views_internal.h"

namespace {

ImU32 colour(int i, float alpha_scale = 1.0f) {
    const float* c = g_th->colours[i];
    return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3] * alpha_scale));
}

}  // namespace

void draw_crt_background(const ImVec2& position, const ImVec2& size) {
    if (!g_th) return;
    const float x = position.x, y = position.y, w = size.x, h = size.y;
    const float split = y + 0.42f * h;
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    const ImU32 c0 = colour(0), c1 = colour(1);
    bg->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, split), c0, c0, c1, c1);
    bg->AddRectFilledMultiColor(ImVec2(x, split), ImVec2(x + w, y + h), c1, c1, c0, c0);
    const ImU32 glow = colour(7, 0.1f), clear = colour(7, 0.0f);
    bg->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, y + 90.0f), glow, glow, clear, clear);
    if (!g_th->scanlines) return;
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    const ImU32 line = colour(16);
    for (int i = 0; y + 3.0f * float(i) < y + h; ++i) {
        const float ly = y + 3.0f * float(i);
        fg->AddLine(ImVec2(x, ly), ImVec2(x + w, ly), line, 1.0f);
    }
}
