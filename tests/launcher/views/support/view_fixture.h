// The view harness with a model on a console profile for the frame's tests,
// and readers of what a frame drew: its texts (blanks left out), the
// rectangle of a texture and the child regions by name.
#pragma once
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/views/frame/views_internal.h"
#include "tests/launcher/views/support/view_harness.h"
#include "tests/support/scratch_dir.h"
#include "ui/launcher_theme.h"

struct DrawnText {
    std::string text;  // without the blanks, which draw no glyph
    ImVec2 min, max;
    ImU32 colour;
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        harness = std::make_unique<view_test::ViewHarness>();
        ctx = ImGui::GetCurrentContext();
        theme = harness->theme;
        g_th = &theme;
        model = std::make_unique<LauncherModel>();
        model->title = "Test Game";
        model->system_name = "PLAYSTATION";
        model->profile = &kSystemProfilePsx;
        model->player_count = 2;
        launcher_frame_reset_for_test();
    }
    void TearDown() override {
        g_pad_count = 0;
        std::memset(g_pads, 0, sizeof g_pads);
        g_view_textures.brand = LauncherTexture{};
        g_view_textures.wordmark = LauncherTexture{};
        launcher_frame_reset_for_test();
        harness.reset();
        std::filesystem::current_path(old_cwd);
    }

    // Sets the display size and the mouse for the next frame.
    void input(float w, float h, ImVec2 mouse, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(w, h);
        io.MousePos = mouse;
        io.MouseDown[0] = down;
    }
    // One frame of the launcher.
    void frame(float w = 1280, float h = 720, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
        input(w, h, mouse, down);
        harness->frame([&] { draw_ui(model.get(), theme, static_cast<int>(w), 0); });
    }
    // One frame of `body` alone.
    template <class F>
    void frame_of(F&& body, float w = 1280, float h = 720) {
        input(w, h, ImVec2(-FLT_MAX, -FLT_MAX), false);
        harness->frame(body);
    }
    // Presses at the centre of the drawn text `label` (one frame down, one up).
    bool click(const std::string& label, float w = 1280, float h = 720) {
        const std::optional<DrawnText> t = find(label);
        if (!t) return false;
        const ImVec2 at((t->min.x + t->max.x) / 2, (t->min.y + t->max.y) / 2);
        frame(w, h, at, false);
        frame(w, h, at, true);
        frame(w, h, at, false);
        return true;
    }

    // The texts drawn last frame, one per run of glyphs on one line.
    std::vector<DrawnText> texts() const {
        std::vector<DrawnText> out;
        for (const view_test::TextRun& r : harness->texts()) {
            DrawnText t{"", r.min, r.max, r.colour};
            for (char ch : r.text)
                if (ch != ' ') t.text += ch;
            out.push_back(t);
        }
        return out;
    }
    // Where `label` was drawn last frame (blanks ignored): its glyphs one after
    // another on one line of one list, in one colour.
    // `nth` skips that many earlier matches.
    std::optional<DrawnText> find(const std::string& label, size_t nth = 0) const {
        std::vector<unsigned> want;
        for (const char* c = label.c_str(); *c;) {
            unsigned cp = 0;
            const int n = ImTextCharFromUtf8(&cp, c, nullptr);
            if (n <= 0) break;
            c += n;
            if (cp != ' ') want.push_back(cp);
        }
        if (want.empty()) return std::nullopt;
        for (const ImDrawList* list : harness->lists()) {
            std::vector<view_test::Quad> glyphs;
            for (const view_test::Quad& q : harness->quads(list))
                if (q.glyph) glyphs.push_back(q);
            for (size_t i = 0; i + want.size() <= glyphs.size(); ++i) {
                bool match = true;
                for (size_t k = 0; k < want.size() && match; ++k) {
                    const view_test::Quad& q = glyphs[i + k];
                    match = q.codepoint == want[k] && q.colour[0] == glyphs[i].colour[0] &&
                            (k == 0 || (q.min.x >= glyphs[i + k - 1].min.x &&
                                        std::abs(q.max.y - glyphs[i + k - 1].max.y) < 12.0f));
                }
                if (!match || nth-- > 0) continue;
                DrawnText t{label, glyphs[i].min, glyphs[i].max, glyphs[i].colour[0]};
                for (size_t k = 0; k < want.size(); ++k) {
                    t.min = ImVec2(std::min(t.min.x, glyphs[i + k].min.x), std::min(t.min.y, glyphs[i + k].min.y));
                    t.max = ImVec2(std::max(t.max.x, glyphs[i + k].max.x), std::max(t.max.y, glyphs[i + k].max.y));
                }
                return t;
            }
        }
        return std::nullopt;
    }
    bool shows(const std::string& label) const { return find(label).has_value(); }

    // The screen rectangle drawn last frame with texture `id` (its first draw).
    std::optional<ImRect> image_rect(uint32_t id) const {
        ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l) {
            const ImDrawList* dl = data->CmdLists[l];
            for (const ImDrawCmd& cmd : dl->CmdBuffer) {
                if (cmd.TextureId != reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)) || !cmd.ElemCount) continue;
                ImRect r(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
                for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                    const ImDrawIdx k = dl->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
                    r.Add(dl->VtxBuffer[static_cast<int>(cmd.VtxOffset + k)].pos);
                }
                return r;
            }
        }
        return std::nullopt;
    }
    // A child region drawn last frame whose name ends with "/<name>_..." .
    ImGuiWindow* child(const char* name) const {
        const std::string part = std::string("/") + name + "_";
        for (ImGuiWindow* w : ctx->Windows)
            if (w->Active && std::strstr(w->Name, part.c_str())) return w;
        return nullptr;
    }

    kelvane_test::ScratchDir scratch{"kv_views_"};
    std::string dir;
    std::filesystem::path old_cwd;
    std::unique_ptr<view_test::ViewHarness> harness;
    ImGuiContext* ctx = nullptr;
    LauncherTheme theme{};
    std::unique_ptr<LauncherModel> model;
};
