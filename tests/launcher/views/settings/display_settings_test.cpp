// The display settings view in the headless harness: the row sets of both
// layouts by the host's offers, the choice rows, the disabled FMV filter, the
// vsync row a mod overrides, the HD folder and the 150-point floor.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/views/settings/display_settings.h"
#include "launcher/views/settings/settings_rows.h"
#include "mods/mod_launcher_provider.h"
#include "tests/launcher/views/support/view_harness.h"

namespace {

using view_test::TextRun;
using view_test::ViewHarness;
using Captions = std::vector<std::string>;

// The display settings are drawn headless and checked in two ways: through the functions that list
// the expected rows and through the text that reaches the screen. Each test starts from a fresh
// model with vsync on, sets the host's offers, and draws or clicks through the window that `body`
// builds. The offers decide between a basic and a full layout, so some tests set an otherwise
// unrelated offer just to choose one. Disabled controls are recognised by an opacity below 1.
std::unique_ptr<LauncherModel> blank_model() {
    auto m = std::make_unique<LauncherModel>();
    m->settings.VSync = 1;
    return m;
}

// The view inside a window `w` wide at (0, 0).
std::function<void()> body(ViewHarness& h, LauncherModel* m, float w = 700.0f) {
    // The closure holds the harness by reference and the model by pointer, so both must outlive
    // it.
    return [&h, m, w] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(w, 1400));
        ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoDecoration);
        draw_display_controls(m, h.theme);
        ImGui::End();
    };
}
void view(ViewHarness& h, LauncherModel* m) { h.frame(body(h, m)); }

// The run whose whole text is `text`, or null.
const TextRun* exact(const ViewHarness& h, const std::string& text) {
    // The returned pointer refers to this static copy, which keeps it valid after the call. The
    // next call replaces the list, so a pointer from an earlier one must not be used after that.
    static std::vector<TextRun> runs;
    runs = h.texts();
    for (const TextRun& r : runs)
        if (r.text == text) return &r;
    return nullptr;
}

// Leaves out the render pipeline and the scaling filter, which have cases of their own, and sets
// no values, so rows that depend on a setting stay hidden.
void offer_all(LauncherModel* m) {
    m->window_size_offered = m->integer_scale_offered = m->internal_resolution_offered = true;
    m->renderer_offered = m->aa_offered = m->skip_fmv_offered = true;
    m->texture_filter_offered = m->fmv_filter_offered = true;
    m->screen_kind_offered = m->scanlines_offered = m->frame_interp_offered = m->vsync_offered = true;
    m->rewind_offered = m->run_ahead_offered = m->hdpack_offered = true;
    m->frame_blend_offered = m->affine_filter_offered = m->shader_offered = true;
}

TEST(LauncherDisplayView, OfferFlagsGiveTheRowsOfEachLayout) {
    // Each case gives a setup, the layout it must choose and the captions in their exact order.
    const struct {
        const char* name;
        void (*setup)(LauncherModel*);
        bool full;
        Captions rows;
    } cases[] = {
        {"nothing offered", [](LauncherModel*) {}, false, {"Window scale", "Fullscreen", "Linear filtering"}},
        {"common options only",
         [](LauncherModel* m) {
             // None of these offers brings in the full layout, however many are set together.
             m->integer_scale_offered = m->affine_filter_offered = m->frame_blend_offered = true;
             m->run_ahead_offered = m->vsync_offered = m->hdpack_offered = m->shader_offered = true;
             // These two bring in the "Aspect ratio" and "Screen layout" rows, which follow from a
             // mask and a count instead of an offer flag.
             m->aspect_mask = 2;
             m->display_layout_count = 1;
         },
         false,
         {"Window scale", "Fullscreen", "Screen layout", "Aspect ratio", "Integer scaling", "Linear filtering",
          "Affine background smoothing", "Frame blending", "Run-ahead", "VSync", "Shader", "HD texture pack"}},
        {"render pipeline on OpenGL",
         [](LauncherModel* m) {
             m->render_pipeline_offered = true;
             // The "Render thread" row needs renderer 1 as well as the offer; the next case leaves
             // the renderer at 0 and gets no such row.
             m->settings.renderer = 1;
             m->hides_linear_filter = true;
         },
         false, {"Window scale", "Render thread", "Fullscreen"}},
        {"render pipeline on software",
         [](LauncherModel* m) { m->render_pipeline_offered = true; }, false,
         {"Window scale", "Fullscreen", "Linear filtering"}},
        {"basic sharp scaling",
         [](LauncherModel* m) { m->scaling_filter_offered = true; }, false,
         {"Window scale", "Fullscreen", "Scaling filter"}},
        {"window size", [](LauncherModel* m) { m->window_size_offered = true; }, true,
         {"Window size", "Fullscreen", "Linear filtering"}},
        {"antialiasing alone", [](LauncherModel* m) { m->aa_offered = true; }, true,
         {"Window scale", "Fullscreen", "Linear filtering", "Antialiasing"}},
        {"skip FMVs alone", [](LauncherModel* m) { m->skip_fmv_offered = true; }, true,
         {"Window scale", "Fullscreen", "Linear filtering", "Skip FMVs"}},
        {"texture filter before linear",
         [](LauncherModel* m) { m->texture_filter_offered = true; }, true,
         {"Window scale", "Fullscreen", "Texture filtering"}},
        {"resolution without a list is supersampling",
         [](LauncherModel* m) { m->internal_resolution_offered = true; }, true,
         {"Window scale", "Supersampling", "Fullscreen", "Linear filtering"}},
        {"rewind rows", [](LauncherModel* m) { m->rewind_offered = true; }, true,
         {"Window scale", "Fullscreen", "Linear filtering", "Rewind", "Rewind buffer", "Rewind interval"}},
        {"interpolation hidden on renderer 0",
         [](LauncherModel* m) {
             m->frame_interp_offered = true;
             // Interpolation is switched on, yet renderer 0 hides both its row and the
             // presentation target. The next case changes only the renderer and gets both.
             m->settings.frame_interpolation = 1;
         },
         true, {"Window scale", "Fullscreen", "Linear filtering"}},
        {"interpolation and its target on renderer 1",
         [](LauncherModel* m) {
             m->frame_interp_offered = true;
             m->settings.renderer = 1;
             m->settings.frame_interpolation = 1;
         },
         true, {"Window scale", "Fullscreen", "Linear filtering", "Frame interpolation", "Presentation target"}},
        {"scanlines on with strength",
         [](LauncherModel* m) {
             m->scanlines_offered = true;
             m->settings.scanlines = 1;
             m->aspect_count = 1;
             // The model keeps only the pointer, so the array has to outlive this setup function.
             static const char* const labels[] = {"Stretch"};
             m->aspects = labels;
             m->aspect_row_label = "Picture";
         },
         true,
         {"Window scale", "Fullscreen", "Picture", "Linear filtering", "Scanlines", "Scanline strength"}},
        {"everything",
         [](LauncherModel* m) {
             offer_all(m);
             // Renderer 1 is needed for the interpolation row. The scanlines and interpolation
             // settings stay off, so neither "Scanline strength" nor "Presentation target" is
             // expected.
             m->settings.renderer = 1;
         },
         true,
         {"Window size", "Integer scaling", "Renderer", "Supersampling", "Fullscreen", "Texture filtering",
          "Frame blending", "Antialiasing", "FMV filtering", "Affine background smoothing", "Shader",
          "Screen model", "Scanlines", "Frame interpolation", "VSync", "Skip FMVs", "Rewind", "Rewind buffer",
          "Rewind interval", "Run-ahead", "HD textures"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = blank_model();
        c.setup(m.get());
        EXPECT_EQ(display_full_layout(m.get()), c.full);
        // This comparison covers the order. The loop over the drawn text only confirms that each
        // caption is present on screen.
        EXPECT_EQ(display_row_captions(m.get()), c.rows);
        ViewHarness h(1280, 1400);
        view(h, m.get());
        view(h, m.get());
        for (const std::string& caption : c.rows) EXPECT_NE(h.find_text(caption), nullptr) << caption;
    }
}

TEST(LauncherDisplayView, WindowScaleZeroShowsOneAndPickingFourStoresFour) {
    auto m = blank_model();
    ViewHarness h;
    view(h, m.get());
    const TextRun* one = h.find_text("1x");
    ASSERT_NE(one, nullptr) << h.all_text();
    const ImVec2 at((one->min.x + one->max.x) / 2, (one->min.y + one->max.y) / 2);
    // The first click opens the list, and a further frame has to be drawn before its entries can
    // be found and clicked.
    h.click(at.x, at.y, body(h, m.get()));
    view(h, m.get());
    const TextRun* four = h.find_text("4x");
    ASSERT_NE(four, nullptr) << h.all_text();
    h.click((four->min.x + four->max.x) / 2, (four->min.y + four->max.y) / 2, body(h, m.get()));
    EXPECT_EQ(m->settings.WindowScale, 4);
}

TEST(LauncherDisplayView, RunAheadOutsideItsChoicesShowsAnEmptyPreview) {
    // The list has five choices, so valid indices run from 0 to 4: 5 is just past the end, -1 just
    // before the start, and 2 is the valid control case.
    for (int v : {5, -1, 2}) {
        auto m = blank_model();
        m->run_ahead_offered = true;
        // Fullscreen is turned on so that its own row does not supply an "Off" to the search
        // below.
        m->settings.Fullscreen = 1;
        m->settings.RunAhead = v;
        ViewHarness h;
        view(h, m.get());
        const std::string text = h.all_text();
        const bool shown = text.find("frame") != std::string::npos || text.find("Off") != std::string::npos;
        EXPECT_EQ(shown, v == 2) << v << "\n" << text;
    }
}

TEST(LauncherDisplayView, FmvFilteringIsHardPixelsWhileAntialiasingIsOfferedAndOff) {
    for (bool aa_offered : {true, false}) {
        SCOPED_TRACE(aa_offered);
        auto m = blank_model();
        m->fmv_filter_offered = true;
        // Antialiasing itself stays at its off value in both passes; only the offer changes.
        m->aa_offered = aa_offered;
        m->skip_fmv_offered = true;  // keeps the full layout without antialiasing
        m->settings.fmv_filter = 2;
        ViewHarness h;
        view(h, m.get());
        // The stored filter is 2 in both passes. The disabled button shows "Nearest" in its place
        // but leaves the setting alone, while the enabled one shows "Bilinear" and moves on to 3
        // when clicked.
        const TextRun* button = h.find_text(aa_offered ? "Nearest" : "Bilinear");
        ASSERT_NE(button, nullptr) << h.all_text();
        EXPECT_EQ(button->alpha() < 1.0f, aa_offered);
        const float x = (button->min.x + button->max.x) / 2, y = (button->min.y + button->max.y) / 2;
        h.click(x, y, body(h, m.get()));
        EXPECT_EQ(m->settings.fmv_filter, aa_offered ? 2 : 3);
        if (!aa_offered) continue;
        h.mouse_at(x, y);
        // Forty frames of 0.05 seconds hold the mouse still for two seconds, long enough for a
        // delayed tooltip to appear.
        for (int i = 0; i < 40; ++i) {
            h.io().DeltaTime = 0.05f;
            view(h, m.get());
        }
        EXPECT_NE(h.find_text("Antialiasing is off, so video"), nullptr) << h.all_text();
    }
}

// The smallest provider that the display view can query: one enabled feature that forces vsync
// off. Both callbacks ignore their context pointer, so the provider needs no state.
struct VsyncMod {
    static int count(void*) { return 1; }
    static int get(void*, int, VivovaLauncherCModFeature* out) {
        *out = {};
        std::snprintf(out->id, sizeof out->id, "%s", "vsync_off");
        std::snprintf(out->name, sizeof out->name, "%s", "Uncapped frames");
        out->enabled = 1;
        out->vsync_off = 1;
        return 1;
    }
};

TEST(LauncherDisplayView, AModThatForcesVsyncOffShowsTheDisabledRowInBothLayouts) {
    VivovaLauncherCModProvider provider{};
    provider.feature_count = VsyncMod::count;
    provider.feature_get = VsyncMod::get;
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        auto m = blank_model();
        m->mod_provider = &provider;
        // The rewind offer alone selects the full layout, so the same mod is tried in both.
        m->rewind_offered = full;
        m->settings.Fullscreen = 1;
        ViewHarness h;
        view(h, m.get());
        EXPECT_EQ(display_full_layout(m.get()), full);
        EXPECT_NE(h.find_text("VSync"), nullptr) << h.all_text();
        EXPECT_NE(h.find_text("Off while this mod is on: Uncapped frames"), nullptr) << h.all_text();
        // The whole text has to match, because the explanation found just above also begins with
        // "Off".
        const TextRun* off = exact(h, "Off");
        ASSERT_NE(off, nullptr) << h.all_text();
        EXPECT_LT(off->alpha(), 1.0f);
    }
}

TEST(LauncherDisplayView, TheHdFolderShowsItsLastNamedFolder) {
    // Trailing separators of either kind are dropped before the last name is taken. A path made
    // only of separators has no name, so it is shown as it stands.
    const struct {
        const char* dir;
        const char* shown;
    } cases[] = {
        {"/packs/My Pack/", "My Pack"},
        {"C:\\packs\\Ridge\\", "Ridge"},
        {"/packs/Plain", "Plain"},
        {"", "(none selected)"},
        {"//", "//"},
    };
    for (const auto& c : cases) {
        auto m = blank_model();
        m->hdpack_offered = m->rewind_offered = true;
        std::snprintf(m->settings.hdpack_dir, sizeof m->settings.hdpack_dir, "%s", c.dir);
        ViewHarness h;
        view(h, m.get());
        const TextRun* run = h.find_text(c.shown);
        ASSERT_NE(run, nullptr) << c.dir << "\n" << h.all_text();
        // The search may stop at a longer run that contains the name, such as the full path, so
        // the whole text is compared too.
        EXPECT_EQ(run->text, c.shown);
    }
}

TEST(LauncherDisplayView, ControlsKeepOneHundredFiftyPointsOnANarrowPanel) {
    // The result is the smaller of the wanted and the available width, but at least 150. So 180 in
    // 160 gives 160, while 180 in 40 gives 150, wider than the space there is.
    EXPECT_EQ(settings_control_width(180, 400), 180);
    EXPECT_EQ(settings_control_width(180, 160), 160);
    EXPECT_EQ(settings_control_width(180, 40), 150);
    EXPECT_EQ(settings_control_width(20, 400), 150);
    // The last width is below the floor itself, so there the controls have to run past the panel
    // instead of shrinking.
    for (float width : {700.0f, 220.0f, 120.0f}) {
        auto m = blank_model();
        offer_all(m.get());
        m->settings.renderer = 1;
        ViewHarness h;
        std::vector<float> widths;
        h.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 600));
            ImGui::Begin("narrow", nullptr, ImGuiWindowFlags_NoDecoration);
            settings_cycle_row(m.get(), "Presentation target", h.theme, nullptr,
                               [](LauncherModel* x) { launcher_model_cycle_interp_fps(x); },
                               launcher_model_interp_fps_label);
            // ImGui reports the size of the last item submitted, so it is read directly after each
            // row.
            widths.push_back(ImGui::GetItemRectSize().x);
            settings_combo_row("Run-ahead", h.theme, "##ra", kRunAheadChoices, 5, 0);
            widths.push_back(ImGui::GetItemRectSize().x);
            row_fullscreen(m.get(), h.theme);
            widths.push_back(ImGui::GetItemRectSize().x);
            // This one only returns a width and draws nothing, so its result is stored directly.
            // It is still called inside the window, since the available space is a property of the
            // current window.
            widths.push_back(vsync_combo_w(h.theme));
            ImGui::End();
        });
        for (float w : widths) EXPECT_GE(w, 150.0f) << width;
    }
}

}  // namespace

namespace {

TEST(LauncherDisplayView, TheRenderThreadSwitchEnablesItsTwoChildren) {
    auto m = blank_model();
    m->render_pipeline_offered = true;
    // The render thread row appears only with renderer 1, so without this there would be nothing
    // to click.
    m->settings.renderer = 1;
    ViewHarness h;
    view(h, m.get());
    for (const char* child : {"Present thread", "Smooth motion"}) {
        const TextRun* label = h.find_text(child);
        ASSERT_NE(label, nullptr) << h.all_text();
        EXPECT_LT(label->alpha(), 1.0f) << child << " waits for the render thread";
    }
    const TextRun* label = h.find_text("Render thread");
    ASSERT_NE(label, nullptr);
    // The row places its checkbox as if it were 150 wide, ending at the right edge.
    const float y = (label->min.y + label->max.y) / 2;
    // Aims 10 points inside the left edge of that 150-point slot. With a window padding of 8, for
    // example, x is 700 - 8 - 150 + 10 = 552.
    h.click(700.0f - ImGui::GetStyle().WindowPadding.x - 150.0f + 10.0f, y, body(h, m.get()));
    EXPECT_EQ(m->settings.render_thread, 1);
    // The click changed the setting, so a new frame is drawn before the opacity of the two
    // children is read again.
    view(h, m.get());
    for (const char* child : {"Present thread", "Smooth motion"}) {
        const TextRun* run = h.find_text(child);
        ASSERT_NE(run, nullptr);
        EXPECT_FLOAT_EQ(run->alpha(), 1.0f) << child;
    }
    // The model's own rule has to agree with what the view drew.
    EXPECT_TRUE(launcher_model_render_pipeline_children_enabled(m.get()));
}

}  // namespace
