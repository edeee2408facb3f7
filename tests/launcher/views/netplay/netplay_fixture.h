// The netplay pages' tests: the view harness with the asset fonts (for "—"
// and "…"), a model that offers netplay through the recording fake client, a
// moderation list in the test folder, a clock the test moves and the emoji
// sprites forgotten.
#pragma once
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launcher/services/moderation.h"
#include "launcher/views/netplay/netplay_pages.h"
#include "launcher/views/widgets/emoji_text.h"
#include "tests/launcher/views/support/view_fixture.h"
#include "tests/support/fake_netplay.h"

inline double g_test_clock = 100.0;
inline double test_clock() { return g_test_clock; }

class NetplayTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        harness.reset();
        harness = std::make_unique<view_test::ViewHarness>(1280.0f, 720.0f, "psx", true);
        ctx = ImGui::GetCurrentContext();
        theme = harness->theme;
        g_th = &theme;
        model->netplay_offered = true;
        model->netplay = fake.get();
        model->netplay_mode = 2;
        std::snprintf(model->settings.player_name, sizeof model->settings.player_name, "Me");
        vivova_moderation_reset_for_test();
        vivova_moderation_load(dir.c_str());
        g_test_clock = 100.0;
        netplay_pages_set_clock_for_test(test_clock);
        netplay_pages_reset_for_test();
        emoji_reset_for_test(0);
    }
    void TearDown() override {
        netplay_pages_set_clock_for_test(nullptr);
        netplay_pages_reset_for_test();
        emoji_reset_for_test(0);
        vivova_moderation_reset_for_test();
        ViewTest::TearDown();
    }

    // One frame of `body` in a borderless region `w` x `h` points (its
    // available width is exactly w), with the mouse at `mouse`.
    void page(const std::function<void()>& body, float w = 1200, float h = 680,
              ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false, int button = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.MousePos = mouse;
        for (bool& b : io.MouseDown) b = false;
        io.MouseDown[button] = down;
        last_ = body;
        harness->frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 720));
            ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            ImGui::BeginChild("box", ImVec2(w, h), false);
            body();
            ImGui::EndChild();
            ImGui::End();
        });
        box_w_ = w;
        box_h_ = h;
    }
    // Presses `button` on the drawn text `label` over three frames of the
    // last body; false when it was not drawn.
    bool press(const std::string& label, int button = 0) {
        const std::optional<DrawnText> t = find(label);
        if (!t) return false;
        const ImVec2 at((t->min.x + t->max.x) / 2, (t->min.y + t->max.y) / 2);
        const std::function<void()> body = last_;
        page(body, box_w_, box_h_, at, false, button);
        page(body, box_w_, box_h_, at, true, button);
        page(body, box_w_, box_h_, at, false, button);
        return true;
    }
    // `part` is somewhere in the frame's text, wrapped lines joined by blanks.
    bool says(const std::string& part) const {
        std::string all;
        for (const view_test::TextRun& r : harness->texts()) all += r.text + " ";
        return all.find(part) != std::string::npos;
    }
    // The drawn colour of `label` is theme colour `index`.
    bool in_colour(const std::string& label, int index) const {
        const std::optional<DrawnText> t = find(label);
        return t && t->colour == ImGui::ColorConvertFloat4ToU32(ImVec4(theme.colours[index][0], theme.colours[index][1],
                                                                         theme.colours[index][2],
                                                                         theme.colours[index][3]));
    }

    FakeNetplay fake;
    std::function<void()> last_;
    float box_w_ = 1200, box_h_ = 680;
};
