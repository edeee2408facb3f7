/*
 * Builds custom controls by pairing an invisible ImGui button, which handles clicks, hover and
 * focus, with shapes painted on the window's draw list in theme colours. Draw-list calls add no
 * item, so the button is still the last item once the painting is done. That lets
 * neon_cta_shows_reason ask about the button just drawn, provided no other item is submitted in
 * between. The read-only field is a plain ImGui input with its own colours.
 */
#include "launcher/views/widgets/cta_widgets.h"

#include <imgui_internal.h>

#include "launcher/views/frame/views_internal.h"
#include "launcher/views/widgets/widgets.h"

namespace {

// Through the style's alpha, so a disabled block dims what the draw list gets.
ImU32 u32(const LauncherTheme& th, int i, float alpha_scale = 1.0f) {
    return ImGui::GetColorU32(th_colour(th, i, alpha_scale));
}

// Concerns the last submitted item, so it must follow that item directly. It is false while ImGui
// hides the navigation highlight, so mouse users see no focus ring.
bool nav_focused() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.NavId != 0 && g.NavId == ImGui::GetItemID() && !g.NavDisableHighlight;
}

}  // namespace

bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool play_icon) {
    const LauncherTheme& th = *g_th;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + size.x, p.y + size.y);
    const float r = th.metrics[4];

    // Never ImGui-disabled: a disabled item takes no focus, and the keyboard
    // user could not reach it to learn why it is off.
    const bool pressed = ImGui::InvisibleButton(id, size);
    const bool hovered = enabled && ImGui::IsItemHovered();
    const bool focused = nav_focused();
    ImDrawList* dl = ImGui::GetWindowDrawList();

    if (enabled) {
        const float d = hovered ? 0.16f : 0.10f;
        // Stacks six rectangles from the outside in: k = 1 reaches 12 pixels out at a sixth of the
        // alpha, k = 6 reaches 2 pixels at full d. The overlap makes the glow strongest at the
        // edge.
        for (int k = 1; k <= 6; ++k) {
            const float off = 14.0f - 2.0f * static_cast<float>(k);
            dl->AddRectFilled(ImVec2(p.x - off, p.y - off), ImVec2(q.x + off, q.y + off),
                              u32(th, 7, d * static_cast<float>(k) / 6.0f), r + off);
        }
        dl->AddRectFilled(p, q, u32(th, 8), r);
        dl->PushClipRect(p, q, true);
        dl->AddRectFilledMultiColor(p, q, u32(th, 7), u32(th, 7), u32(th, 8), u32(th, 8));
        dl->PopClipRect();
        dl->AddRect(p, q, u32(th, 7, hovered ? 0.9f : 0.5f), r, 0, 1.0f);
    } else {
        // Flat and without the accent, so it never passes for an enabled one.
        dl->AddRectFilled(p, q, u32(th, TH_INSET), r);
        dl->AddRect(p, q, u32(th, TH_BORDER), r, 0, 1.0f);
    }
    if (focused)
        dl->AddRect(ImVec2(p.x - 2.0f, p.y - 2.0f), ImVec2(q.x + 2.0f, q.y + 2.0f), u32(th, 15), r + 2.0f, 0,
                    th.metrics[10]);

    const char* text = launcher_i18n_text(label ? label : "");
    const ImVec2 t = ImGui::CalcTextSize(text);
    const float w = play_icon ? kNeonPlayIconWidth : 0.0f;
    // Centres icon and text as one block: with size.x 200, an icon of 21 and text of 79, drawing
    // starts 50 in. o.y is the vertical middle, hence the half line taken off for the text.
    const ImVec2 o(p.x + (size.x - (w + t.x)) * 0.5f, p.y + size.y * 0.5f);
    const ImU32 ink = enabled ? u32(th, 9) : u32(th, TH_DIM, 0.8f);
    if (play_icon)
        dl->AddTriangleFilled(ImVec2(o.x, o.y - 6.05f), ImVec2(o.x, o.y + 6.05f), ImVec2(o.x + 11.0f, o.y), ink);
    if (text[0]) dl->AddText(ImVec2(o.x + w, o.y - 0.5f * ImGui::GetTextLineHeight()), ink, text);
    // The invisible button still reports presses while disabled; they are dropped here.
    return enabled && pressed;
}

bool neon_cta_shows_reason(bool enabled) {
    return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) || (!enabled && nav_focused());
}

bool np_mode_card(const LauncherTheme& th, const char* id, const char* title, const char* description, float width,
                  bool accent) {
    ImGui::PushID(id);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Kept in window coordinates because PushTextWrapPos expects those, while p is in screen
    // coordinates.
    const float x0 = ImGui::GetCursorPosX();
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150.0f));
    const bool lit = ImGui::IsItemHovered() || nav_focused();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + width, p.y + 150.0f);
    dl->AddRectFilled(p, q, u32(th, lit ? 3 : 2), 10.0f);
    if (lit)
        dl->AddRect(p, q, u32(th, accent ? 7 : 15), 10.0f, 0, 2.0f);
    else
        dl->AddRect(p, q, u32(th, 6), 10.0f, 0, 1.0f);
    dl->AddText(ImVec2(p.x + 20.0f, p.y + 18.0f), u32(th, accent ? 10 : 11), launcher_i18n_text(title));
    // The description is a real text item, so the cursor has to be moved inside the card for it.
    ImGui::SetCursorScreenPos(ImVec2(p.x + 20.0f, p.y + 50.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, 12));
    ImGui::PushTextWrapPos(x0 + width - 48.0f);
    ImGui::TextUnformatted(launcher_i18n_text(description));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // Counted from the card's top, so a long description does not shift what follows.
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 150.0f + 14.0f));
    ImGui::PopID();
    return clicked;
}

void np_copyable_readonly_input(const char* id, char* buffer, size_t size, const LauncherTheme& th) {
    if (!buffer || size == 0) return;
    const float* b = th.colours[4];
    const ImVec4 frame(b[0] * 0.65f, b[1] * 0.65f, b[2] * 0.65f, b[3]);
    ImGui::PushStyleColor(ImGuiCol_Text, th_colour(th, 12));
    // One colour for all three states, so the field does not light up as if it could be edited.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::InputText(id, buffer, size, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(4);
}
