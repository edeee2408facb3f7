// A headless ImGui context for the view tests (fonts built, no renderer), a
// model on a console profile, and readers of what a frame drew: the texts of
// the draw lists, found again through the font atlas's glyph rectangles, and
// the child regions by name.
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
#include "launcher/pending/launcher_views_loop.h"
#include "launcher/views/main_frame.h"
#include "ui/launcher_theme.h"

struct DrawnText {
    std::string text;  // without the blanks, which draw no glyph
    ImVec2 min, max;
    ImU32 colour;
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kv_views_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        before = ImGui::GetCurrentContext();
        ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        theme = launcher_theme_by_name("psx");
        g_th = &theme;
        model = std::make_unique<LauncherModel>();
        model->title = "Test Game";
        model->system_name = "PLAYSTATION";
        model->profile = &kSystemProfilePsx;
        model->player_count = 2;
        launcher_frame_reset_for_test();
    }
    void TearDown() override {
        g_th = nullptr;
        g_pad_count = 0;
        std::memset(g_pads, 0, sizeof g_pads);
        g_brand = LauncherTexture{};
        g_wordmark = LauncherTexture{};
        launcher_frame_reset_for_test();
        ImGui::DestroyContext(ctx);
        ImGui::SetCurrentContext(before);
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }

    // Starts a frame of the display size with the mouse at `mouse`.
    void begin(float w = 1280, float h = 720, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(w, h);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
    }
    void end() { ImGui::Render(); }
    // One frame of the launcher.
    void frame(float w = 1280, float h = 720, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
        begin(w, h, mouse, down);
        draw_ui(model.get(), theme, static_cast<int>(w), 0);
        end();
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

    // The texts drawn last frame, one per run of glyphs on one baseline.
    std::vector<DrawnText> texts() const {
        std::vector<DrawnText> out;
        ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        ImDrawData* data = ImGui::GetDrawData();
        if (!data) return out;
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* dl = data->CmdLists[l];
            // A glyph is four vertices in a row: top left at (U0, V0), bottom
            // right at (U1, V1).
            for (int j = 0; j + 2 < dl->VtxBuffer.Size; ++j) {
                const ImDrawVert& a = dl->VtxBuffer[j];
                const ImDrawVert& c = dl->VtxBuffer[j + 2];
                const ImFontGlyph* g = glyph(font, a.uv);
                if (!g || std::abs(c.uv.x - g->U1) > 1e-6f || std::abs(c.uv.y - g->V1) > 1e-6f) continue;
                char utf8[5] = {};
                ImTextCharToUtf8(utf8, g->Codepoint);
                // The line's top: glyphs sit at their own offsets below it.
                const float scale = (c.pos.y - a.pos.y) / std::max(g->Y1 - g->Y0, 1e-3f);
                const float top = a.pos.y - g->Y0 * scale;
                DrawnText* last = out.empty() ? nullptr : &out.back();
                if (last && std::abs(last->min.y - top) < 0.5f && a.pos.x >= last->max.x - 0.5f &&
                    a.pos.x - last->max.x < 12.0f * scale && last->colour == a.col) {
                    last->text += utf8;
                    last->max = ImVec2(c.pos.x, std::max(last->max.y, c.pos.y));
                } else {
                    out.push_back({utf8, ImVec2(a.pos.x, top), c.pos, a.col});
                }
                j += 3;
            }
        }
        return out;
    }
    // The first drawn run that holds `label` (blanks ignored).
    std::optional<DrawnText> find(const std::string& label) const {
        std::string want;
        for (char ch : label)
            if (ch != ' ') want += ch;
        for (const DrawnText& t : texts())
            if (t.text.find(want) != std::string::npos) return t;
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

    static const ImFontGlyph* glyph(ImFont* font, ImVec2 uv) {
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible && std::abs(g.U0 - uv.x) < 1e-6f && std::abs(g.V0 - uv.y) < 1e-6f) return &g;
        return nullptr;
    }

    std::string dir;
    std::filesystem::path old_cwd;
    ImGuiContext* ctx = nullptr;
    ImGuiContext* before = nullptr;
    LauncherTheme theme{};
    std::unique_ptr<LauncherModel> model;
};
