// A Dashboard panel drawn alone in the view harness: one full-size window holding it,
// over the frame tests' model, with fake textures (ids and sizes only).
#pragma once
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/views/controller/panel_controller.h"
#include "launcher/views/dashboard/panel_common.h"
#include "launcher/views/dashboard/panel_game.h"
#include "launcher/views/dashboard/panel_save.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/frame/views_internal.h"
#include "tests/launcher/views/support/view_fixture.h"
#include "tests/launcher/views/support/view_harness.h"

class DashboardTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        model->media_noun = "Disc";
        artwork_gallery_set_textures_for_test(nullptr, [](LauncherTexture* t) { t->id = 0; });
        reset();
    }
    void TearDown() override {
        reset();
        artwork_gallery_set_textures_for_test(nullptr, nullptr);
        ViewTest::TearDown();
    }
    static void reset() {
        g_artwork.clear();
        g_view_textures.boxart = g_view_textures.pad = g_view_textures.pad_analog = g_view_textures.pad_digital =
            g_view_textures.memcard = g_view_textures.tpak = LauncherTexture{};
        g_view_textures.verdict_ok = g_view_textures.verdict_warn = g_view_textures.verdict_bad =
            g_view_textures.verdict_none = LauncherTexture{};
        for (LauncherTexture& t : g_view_textures.cart) t = LauncherTexture{};
        g_game_visible_h = 0.0f;
        g_game_fill_h = false;
        launcher_pick_reset();
        panel_save_reset();
        panel_controller_reset();
        panel::reset_fit_children();
    }

    // Frames of `body` inside one window `w` x `h` (a few: a region sized to
    // its content grows a frame after the region around it).
    void draw(const std::function<void()>& body, float w = 1280.0f, float h = 720.0f, int frames = 5) {
        for (int i = 0; i < frames; ++i) one(body, w, h);
    }
    void one(const std::function<void()>& body, float w, float h) {
        harness->io().DisplaySize = ImVec2(w, h);
        harness->frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(w, h));
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            body();
            ImGui::End();
        });
    }
    // Moves to the centre of the text `label`, then presses and releases.
    bool click_text(const std::string& label, const std::function<void()>& body, float w = 1280.0f,
                    float h = 720.0f) {
        const view_test::TextRun* t = harness->find_text(label);
        if (!t) return false;
        click_at(ImVec2((t->min.x + t->max.x) / 2, (t->min.y + t->max.y) / 2), body, w, h);
        return true;
    }
    void click_at(ImVec2 at, const std::function<void()>& body, float w = 1280.0f, float h = 720.0f) {
        harness->mouse_at(at.x, at.y);
        one(body, w, h);
        harness->mouse_button(0, true);
        one(body, w, h);
        harness->mouse_button(0, false);
        one(body, w, h);
    }
    void hover(ImVec2 at, const std::function<void()>& body, int frames = 3) {
        harness->mouse_at(at.x, at.y);
        for (int i = 0; i < frames; ++i) one(body, 1280.0f, 720.0f);
    }
    // A run of last frame's text holds `text` (blanks count).
    bool shows(const std::string& text) const { return harness->find_text(text) != nullptr; }

    ImU32 colour_of(int index) const { return ImGui::GetColorU32(panel::col(theme, index)); }
};
