// The frame fixture for the setup wizard, its progress modal and the
// confirmation dialogs: a PlayStation model offering setup, frames of one
// drawing routine, and clicks and hovers on drawn captions.
#pragma once
#include <fstream>
#include <functional>

#include "launcher/model/model_setup.h"
#include "launcher/views/files/builtin_picker.h"
#include "launcher/views/files/launcher_pick.h"
#include "launcher/views/setup/setup_wizard.h"
#include "tests/launcher/views/support/view_fixture.h"

class SetupViewTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // The launcher's own fonts: the fixed button widths fit their
        // captions, and "…" and "—" have glyphs.
        harness.reset();
        harness = std::make_unique<view_test::ViewHarness>(1280.0f, 720.0f, "psx", true);
        ctx = ImGui::GetCurrentContext();
        theme = harness->theme;
        g_th = &theme;
        launcher_pick_reset();
        // Finishing setup writes the sidecars beside the program too: keep
        // them in the test's folder.
        lm_set_exe_dir_for_test(dir.c_str());
        model->setup_supported = true;
        model->setup_open = true;
        model->media_noun = "disc";
        model->job_progress = -1.0f;
        draw = [this] { draw_setup_wizard_modal(model.get(), theme); };
    }
    void TearDown() override {
        lm_prep_wait_idle_for_test();
        launcher_pick_reset();
        setup_links_configure(nullptr);
        lm_set_exe_dir_for_test(nullptr);
        ViewTest::TearDown();
    }

    // `n` frames of `draw` with the mouse at `mouse` (held on the last one
    // when `down`).
    void frames(int n = 3, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
        for (int i = 0; i < n; ++i) {
            input(1280, display_h, mouse, down && i == n - 1);
            harness->frame(draw);
        }
    }
    ImVec2 centre(const DrawnText& t) const { return ImVec2((t.min.x + t.max.x) / 2, (t.min.y + t.max.y) / 2); }
    // Hovers the caption for two frames; false when it is not drawn.
    bool hover(const std::string& label, size_t nth = 0) {
        const std::optional<DrawnText> t = find(label, nth);
        if (!t) return false;
        frames(2, centre(*t));
        return true;
    }
    // Presses and releases on the caption, then draws one more frame.
    bool press(const std::string& label, size_t nth = 0) {
        const std::optional<DrawnText> t = find(label, nth);
        if (!t) return false;
        const ImVec2 at = centre(*t);
        frames(1, at);
        frames(1, at, true);
        // An auto-sized window settles a few frames after its content changed.
        frames(4, at);
        return true;
    }
    ImU32 colour_of(int index) const {
        const float* c = theme.colours[index];
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3]));
    }
    // The colour a caption was drawn in, without its alpha.
    ImU32 rgb(const std::string& label, size_t nth = 0) const {
        const std::optional<DrawnText> t = find(label, nth);
        return t ? (t->colour | IM_COL32_A_MASK) : 0;
    }
    float alpha(const std::string& label, size_t nth = 0) const {
        const std::optional<DrawnText> t = find(label, nth);
        return t ? float((t->colour >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f : -1.0f;
    }
    // The active popup window named `name`.
    ImGuiWindow* popup(const char* name) const {
        for (ImGuiWindow* w : ctx->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Popup) && std::strcmp(w->Name, name) == 0) return w;
        return nullptr;
    }
    std::string touch(const std::string& name) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "x";
        return path;
    }
    // The built-in browser on the test folder, inside the wizard or not.
    void open_browser(bool wizard_inline) {
        PickRequest r;
        r.start_path = dir;
        r.wizard_inline = wizard_inline;
        open_builtin_picker(model.get(), std::move(r));
    }
    void select_image(const char* path) {
        model->image_selected = true;
        std::snprintf(model->image_path, sizeof model->image_path, "%s", path);
        std::snprintf(model->image_size_text, sizeof model->image_size_text, "%s", "700 MB");
        model->disc_verdict = 1;
    }

    std::function<void()> draw;
    float display_h = 720;  // the wizard is at most 92 % of it, then scrolls
};
