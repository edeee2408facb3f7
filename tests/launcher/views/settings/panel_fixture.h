// A view fixture for one panel or block of rows drawn alone: frames of it
// with the mouse, presses and hovers on drawn captions, and their colours.
#pragma once
#include <optional>
#include <string>

#include "tests/launcher/views/support/view_fixture.h"

class PanelTest : public ViewTest {
protected:
    using Draw = void (*)(LauncherModel*, const LauncherTheme&);
    // Two frames of a panel alone in a 560-point window (a content-sized
    // panel takes its new height on the second).
    void panel(Draw draw, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX),
               bool down = false) {
        for (int i = 0; i < 2; ++i) {
            input(1280, 720, mouse, down);
            harness->frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(560, 700));
                ImGui::Begin("panel host", nullptr, ImGuiWindowFlags_NoDecoration);
                draw(model.get(), theme);
                ImGui::End();
            });
        }
    }
    // Presses and releases at the centre of `label`, two frames later one more.
    bool press(Draw draw, const std::string& label) {
        const std::optional<DrawnText> t = find(label);
        if (!t) return false;
        const ImVec2 at((t->min.x + t->max.x) / 2, (t->min.y + t->max.y) / 2);
        panel(draw, at, false);
        panel(draw, at, true);
        panel(draw, at, false);
        return true;
    }
    ImU32 colour_of(int index) const {
        const float* c = theme.colours[index];
        return ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3]));
    }
    float alpha_of(const std::string& label) const {
        const std::optional<DrawnText> t = find(label);
        return t ? float((t->colour >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f : -1.0f;
    }
    // Hovers `label` long enough for any tooltip.
    void hover(Draw draw, const std::string& label) {
        const std::optional<DrawnText> t = find(label);
        ASSERT_TRUE(t.has_value()) << label;
        for (int i = 0; i < 12; ++i) {
            ImGui::GetIO().DeltaTime = 0.05f;
            panel(draw, ImVec2((t->min.x + t->max.x) / 2, (t->min.y + t->max.y) / 2));
        }
    }
};
