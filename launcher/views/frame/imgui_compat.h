// Dear ImGui 1.86 forms of the newer calls the views are written against:
// gamepad keys, text links, hover delays, the indeterminate progress bar, the
// link and navigation-cursor colours and the rasteriser density.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace vcompat {

// Newer releases name the gamepad as keys; 1.86 reads it as navigation inputs.
enum GamepadKey : int {
    kGamepadFaceDown = ImGuiNavInput_Activate,  // A / Cross
    kGamepadFaceRight = ImGuiNavInput_Cancel,   // B / Circle
    kGamepadFaceUp = ImGuiNavInput_Input,       // Y / Triangle
    kGamepadFaceLeft = ImGuiNavInput_Menu,      // X / Square
    kGamepadDpadLeft = ImGuiNavInput_DpadLeft,
    kGamepadDpadRight = ImGuiNavInput_DpadRight,
    kGamepadDpadUp = ImGuiNavInput_DpadUp,
    kGamepadDpadDown = ImGuiNavInput_DpadDown,
    kGamepadL1 = ImGuiNavInput_FocusPrev,
    kGamepadR1 = ImGuiNavInput_FocusNext,
};

inline bool gamepad_down(GamepadKey k) { return ImGui::GetIO().NavInputs[k] > 0.0f; }

// 1.86 has no navigation input for Start: the event router notes its press,
// which counts on the frame that follows the event.
inline int& gamepad_start_frame() {
    static int frame = -1;
    return frame;
}
inline void note_gamepad_start() { gamepad_start_frame() = ImGui::GetFrameCount() + 1; }
inline bool gamepad_start_pressed() { return gamepad_start_frame() == ImGui::GetFrameCount(); }
// Pressed on this frame (the previous frame's reading was zero).
inline bool gamepad_pressed(GamepadKey k) {
    const ImGuiIO& io = ImGui::GetIO();
    return io.NavInputs[k] > 0.0f && io.NavInputsDownDuration[k] == 0.0f;
}

// The two colours 1.86 has no slot for; the style build fills them.
inline ImVec4& text_link_colour() {
    static ImVec4 c(0.26f, 0.59f, 0.98f, 1.0f);
    return c;
}
constexpr ImGuiCol kColNavCursor = ImGuiCol_NavHighlight;

// TextLink: the label in the link colour, underlined while hovered; true on a
// click.
inline bool text_link(const char* label) {
    ImGui::PushStyleColor(ImGuiCol_Text, text_link_colour());
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y - 1.0f), ImVec2(b.x, b.y - 1.0f),
                                            ImGui::GetColorU32(text_link_colour()));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

// Hovered for at least `delay` seconds (the short delay is 0.15 s, the normal
// one 0.40 s in newer releases); `flags` as for IsItemHovered, so a disabled
// item can show its tooltip too.
inline bool item_hovered_for(float delay, ImGuiHoveredFlags flags = 0) {
    if (!ImGui::IsItemHovered(flags)) return false;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.HoveredIdTimer >= delay || (g.HoveredId == 0 && g.HoveredIdPreviousFrame == 0);
}
constexpr float kHoverDelayShort = 0.15f;
constexpr float kHoverDelayNormal = 0.40f;

// A negative fraction asks newer releases for an indeterminate bar: a third
// of the width sweeping across, its phase from -fraction.
inline void progress_bar(float fraction, const ImVec2& size_arg, const char* overlay = nullptr) {
    if (fraction >= 0.0f) {
        ImGui::ProgressBar(fraction, size_arg, overlay);
        return;
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size =
        ImGui::CalcItemSize(size_arg, ImGui::CalcItemWidth(), ImGui::GetFontSize() + style.FramePadding.y * 2.0f);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, 0)) return;
    ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
    const float phase = std::fmod(-fraction, 1.0f);
    const float w = bb.GetWidth();
    const float x0 = bb.Min.x + (phase * 1.333f - 0.333f) * w;
    const float lo = ImMax(bb.Min.x, x0), hi = ImMin(bb.Max.x, x0 + w / 3.0f);
    if (hi > lo)
        window->DrawList->AddRectFilled(ImVec2(lo, bb.Min.y), ImVec2(hi, bb.Max.y),
                                        ImGui::GetColorU32(ImGuiCol_PlotHistogram), style.FrameRounding);
    if (overlay) ImGui::RenderTextClipped(bb.Min, bb.Max, overlay, nullptr, nullptr, ImVec2(0.5f, 0.5f), &bb);
}

// RasterizerDensity: 1.86 rasterises at the pixel size, so a font is added at
// size x density and scaled back by 1 / density for layout.
inline float font_pixels(float size, float density) { return size * density; }
inline void apply_density(ImFont* font, float density) {
    if (font && density > 0.0f) font->Scale = 1.0f / density;
}

}  // namespace vcompat
