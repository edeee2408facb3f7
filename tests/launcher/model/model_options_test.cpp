// The option rows: every cycle and label as one table of (start, offers) ->
// (next value, labels), then the rules that need more than one step: view
// modes, renderer choice, shader path, the cycle-label probe, the mod feature
// that forces vsync off and the input-source label.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_options.h"
#include "mods/mod_launcher_provider.h"

namespace {

using Field = int32_t VivovaLauncherCSettings::*;
using Prep = void (*)(LauncherModel&);

// Each case takes a new model, so no setting or offer carries over from the one before.
std::unique_ptr<LauncherModel> fresh() { return std::make_unique<LauncherModel>(); }

// One row is one step: the offers are set, the field gets its start value, the label is read, the
// step runs, then value and label are read again. A row whose next equals its start says that the
// step must not move the setting.
struct CycleCase {
    const char* name;
    // A pointer to member, so a single loop can set and read a different setting for each row.
    Field field;
    int32_t start;
    Prep offers;  // host offers and lists; may be null
    // A plain function pointer, so a row can only hold a lambda without captures.
    LauncherCycleFn step;
    // May be null when both label texts are null, as in the volume rows, since it is then never
    // called.
    LauncherLabelFn label;
    const char* label_before;  // null: not checked
    int32_t next;
    const char* label_after;
};

const char* const k_languages[3] = {"English", "Deutsch", "Français"};
const char* const k_screens[2] = {"Flat", "Tube"};
// Built by a lambda called on the spot, so the profile can be const and still have its members set
// by name. The braces zero the members that are not named here.
const LauncherSystemProfile kTwoScreens = [] {
    LauncherSystemProfile p{};
    p.id = "test";
    p.screen_kinds = k_screens;
    p.screen_kind_count = 2;
    // Without this profile the cell count does not move, as the row with no profile shows.
    p.has_widescreen_cells = 1;
    return p;
}();

void vsync_on(LauncherModel& m) { m.vsync_offered = true; }
void rewind_on(LauncherModel& m) { m.rewind_offered = true; }
void fmv_on(LauncherModel& m) { m.fmv_filter_offered = true; }
// The list and its length are set together, because the model holds only a bare pointer and cannot
// find the end of the list by itself.
void languages(LauncherModel& m) { m.languages = k_languages, m.language_count = 3; }
// Changes a second setting instead of an offer: the window label works out its height from the
// aspect, and the row's own field is the width.
void wide_aspect(LauncherModel& m) { m.settings.DisplayAspect = 2; }
// Bit n of the mask allows aspect n, so 1 << 1 allows 16:9 alone. The native 4:3 has no bit and
// stays in the walk, as the rows for this mask show.
void only_16_9(LauncherModel& m) { m.aspect_mask = 1 << 1; }
// The model keeps a pointer, which is fine here because the profile lives as long as the program.
void two_screens(LauncherModel& m) { m.profile = &kTwoScreens; }

// Wraps an operation in a lambda that drops its result, so functions with different return types
// fit one pointer type. The name is pasted in as text, so nothing is captured.
#define STEP(op) [](LauncherModel* m) { (void)op(m); }
// Fixes the amount in the lambda's body, so an operation with two arguments fits the same pointer
// type.
#define DELTA(op, d) [](LauncherModel* m) { op(m, d); }

// Values that are not on a list matter most here. Some go to the next larger entry: 60 fps steps
// to 90 and a width of 1000 to 1280. Others are first read as a listed one: interval 7 counts as
// 15 and steps to 30, depth 75 counts as 50 and steps to 100. Deadzone 37 is cut to 35 and steps
// to 40. Window heights are cut to whole pixels: 1920 * 9 / 21 is 822.86, shown as 822.
const CycleCase kCycles[] = {
    // Frame interpolation rate: 0 is the display's own refresh.
    {"interp 0", &VivovaLauncherCSettings::frame_interpolation_fps, 0, nullptr, STEP(launcher_model_cycle_interp_fps),
     launcher_model_interp_fps_label, "Display refresh", 90, "90 fps"},
    {"interp 90", &VivovaLauncherCSettings::frame_interpolation_fps, 90, nullptr,
     STEP(launcher_model_cycle_interp_fps), launcher_model_interp_fps_label, "90 fps", 120, "120 fps"},
    {"interp 120", &VivovaLauncherCSettings::frame_interpolation_fps, 120, nullptr,
     STEP(launcher_model_cycle_interp_fps), launcher_model_interp_fps_label, nullptr, 144, "144 fps"},
    {"interp 144", &VivovaLauncherCSettings::frame_interpolation_fps, 144, nullptr,
     STEP(launcher_model_cycle_interp_fps), launcher_model_interp_fps_label, nullptr, 165, "165 fps"},
    {"interp 165", &VivovaLauncherCSettings::frame_interpolation_fps, 165, nullptr,
     STEP(launcher_model_cycle_interp_fps), launcher_model_interp_fps_label, nullptr, 240, "240 fps"},
    {"interp 240", &VivovaLauncherCSettings::frame_interpolation_fps, 240, nullptr,
     STEP(launcher_model_cycle_interp_fps), launcher_model_interp_fps_label, nullptr, 0, "Display refresh"},
    {"interp 60", &VivovaLauncherCSettings::frame_interpolation_fps, 60, nullptr,
     STEP(launcher_model_cycle_interp_fps), launcher_model_interp_fps_label, "60 fps", 90, "90 fps"},
    // Window size and its label at each aspect.
    {"window 1000", &VivovaLauncherCSettings::window_width, 1000, nullptr, STEP(launcher_model_cycle_window_size),
     launcher_model_window_size_label, "1000 \u00d7 750", 1280, "1280 \u00d7 960"},
    {"window 1920 at 21:9", &VivovaLauncherCSettings::window_width, 1920, wide_aspect,
     STEP(launcher_model_cycle_window_size), launcher_model_window_size_label, "1920 \u00d7 822", 960,
     "960 \u00d7 411"},
    {"window 0", &VivovaLauncherCSettings::window_width, 0, nullptr, STEP(launcher_model_cycle_window_size),
     launcher_model_window_size_label, "960 \u00d7 720", 1280, "1280 \u00d7 960"},
    // Scale and fullscreen.
    {"scale 5", &VivovaLauncherCSettings::WindowScale, 5, nullptr, STEP(launcher_model_cycle_scale),
     launcher_model_scale_label, "5x", 6, "6x"},
    {"scale 6", &VivovaLauncherCSettings::WindowScale, 6, nullptr, STEP(launcher_model_cycle_scale),
     launcher_model_scale_label, "6x", 1, "1x"},
    {"scale 0", &VivovaLauncherCSettings::WindowScale, 0, nullptr, STEP(launcher_model_cycle_scale),
     launcher_model_scale_label, "1x", 1, "1x"},
    {"fullscreen -1", &VivovaLauncherCSettings::Fullscreen, -1, nullptr, STEP(launcher_model_cycle_fullscreen),
     launcher_model_fullscreen_label, "Off", 1, "Borderless"},
    {"fullscreen 2", &VivovaLauncherCSettings::Fullscreen, 2, nullptr, STEP(launcher_model_cycle_fullscreen),
     launcher_model_fullscreen_label, "Exclusive", 0, "Off"},
    {"fullscreen toggle 2", &VivovaLauncherCSettings::Fullscreen, 2, nullptr, STEP(launcher_model_toggle_fullscreen),
     launcher_model_fullscreen_label, nullptr, 0, "Off"},
    // Anti-aliasing and supersampling.
    {"aa 3", &VivovaLauncherCSettings::anti_aliasing, 3, nullptr, STEP(launcher_model_cycle_aa),
     launcher_model_aa_label, "On", 0, "Off"},
    {"aa 4", &VivovaLauncherCSettings::anti_aliasing, 4, nullptr, STEP(launcher_model_cycle_aa),
     launcher_model_aa_label, "4x", 8, "8x"},
    {"aa 8", &VivovaLauncherCSettings::anti_aliasing, 8, nullptr, STEP(launcher_model_cycle_aa),
     launcher_model_aa_label, "8x", 0, "Off"},
    {"ss 0", &VivovaLauncherCSettings::supersampling, 0, nullptr, STEP(launcher_model_cycle_supersampling),
     launcher_model_supersampling_label, "1x", 2, "2x"},
    {"ss 4", &VivovaLauncherCSettings::supersampling, 4, nullptr, STEP(launcher_model_cycle_supersampling),
     launcher_model_supersampling_label, "4x", 1, "1x"},
    {"ss 9", &VivovaLauncherCSettings::supersampling, 9, nullptr, STEP(launcher_model_cycle_supersampling),
     launcher_model_supersampling_label, "4x", 1, "1x"},
    // Vsync, offered or not.
    {"vsync 1", &VivovaLauncherCSettings::VSync, 1, vsync_on, STEP(launcher_model_cycle_vsync),
     launcher_model_vsync_label, "On", 2, "Off"},
    {"vsync 2", &VivovaLauncherCSettings::VSync, 2, vsync_on, STEP(launcher_model_cycle_vsync),
     launcher_model_vsync_label, "Off", 3, "Adaptive"},
    {"vsync 3", &VivovaLauncherCSettings::VSync, 3, vsync_on, STEP(launcher_model_cycle_vsync),
     launcher_model_vsync_label, "Adaptive", 1, "On"},
    {"vsync 0", &VivovaLauncherCSettings::VSync, 0, vsync_on, STEP(launcher_model_cycle_vsync),
     launcher_model_vsync_label, "On", 2, "Off"},
    {"vsync toggle 3", &VivovaLauncherCSettings::VSync, 3, vsync_on, STEP(launcher_model_toggle_vsync),
     launcher_model_vsync_label, nullptr, 2, "Off"},
    {"vsync not offered", &VivovaLauncherCSettings::VSync, 1, nullptr, STEP(launcher_model_cycle_vsync),
     launcher_model_vsync_label, "On", 1, "On"},
    // Movie filter and screen kinds.
    {"fmv 4", &VivovaLauncherCSettings::fmv_filter, 4, fmv_on, STEP(launcher_model_cycle_fmv_filter),
     launcher_model_fmv_filter_label, "Bicubic", 1, "Nearest"},
    {"fmv 0", &VivovaLauncherCSettings::fmv_filter, 0, fmv_on, STEP(launcher_model_cycle_fmv_filter),
     launcher_model_fmv_filter_label, "Bicubic", 1, "Nearest"},
    {"fmv not offered", &VivovaLauncherCSettings::fmv_filter, 2, nullptr, STEP(launcher_model_cycle_fmv_filter),
     launcher_model_fmv_filter_label, "Bilinear", 2, "Bilinear"},
    {"screen 3", &VivovaLauncherCSettings::screen_kind, 3, nullptr, STEP(launcher_model_cycle_screen_kind),
     launcher_model_screen_kind_label, "Trinitron", 0, "Raw"},
    {"screen -4", &VivovaLauncherCSettings::screen_kind, -4, nullptr, STEP(launcher_model_cycle_screen_kind),
     launcher_model_screen_kind_label, "Raw", 1, "CRT"},
    {"screen profile", &VivovaLauncherCSettings::screen_kind, 1, two_screens, STEP(launcher_model_cycle_screen_kind),
     launcher_model_screen_kind_label, "Tube", 0, "Flat"},
    {"ws cells +3", &VivovaLauncherCSettings::widescreen_cells, 0, two_screens,
     DELTA(launcher_model_ws_cells_delta, 3), launcher_model_ws_cells_label, "8 cells", 11, "11 cells"},
    {"ws cells +20", &VivovaLauncherCSettings::widescreen_cells, 5, two_screens,
     DELTA(launcher_model_ws_cells_delta, 20), launcher_model_ws_cells_label, "5 cells", 16, "16 cells"},
    {"ws cells no profile", &VivovaLauncherCSettings::widescreen_cells, 5, nullptr,
     DELTA(launcher_model_ws_cells_delta, 3), launcher_model_ws_cells_label, "5 cells", 5, "5 cells"},
    // Aspect with only 16:9 allowed beside 4:3.
    {"aspect 0 of 16:9 mask", &VivovaLauncherCSettings::DisplayAspect, 0, only_16_9, STEP(launcher_model_cycle_aspect),
     launcher_model_aspect_label, "4:3 (Native)", 1, "16:9 (Widescreen)"},
    {"aspect 1 of 16:9 mask", &VivovaLauncherCSettings::DisplayAspect, 1, only_16_9, STEP(launcher_model_cycle_aspect),
     launcher_model_aspect_label, "16:9 (Widescreen)", 0, "4:3 (Native)"},
    {"aspect no mask", &VivovaLauncherCSettings::DisplayAspect, 1, nullptr, STEP(launcher_model_cycle_aspect),
     launcher_model_aspect_label, "16:9 (Widescreen)", 1, "16:9 (Widescreen)"},
    // Audio rate and volume.
    {"rate 32040", &VivovaLauncherCSettings::AudioFreq, 32040, nullptr, STEP(launcher_model_cycle_freq),
     launcher_model_freq_label, "32040 Hz", 32000, "32000 Hz"},
    {"rate 32000", &VivovaLauncherCSettings::AudioFreq, 32000, nullptr, STEP(launcher_model_cycle_freq),
     launcher_model_freq_label, nullptr, 44100, "44100 Hz"},
    {"rate 44100", &VivovaLauncherCSettings::AudioFreq, 44100, nullptr, STEP(launcher_model_cycle_freq),
     launcher_model_freq_label, nullptr, 48000, "48000 Hz"},
    {"rate 48000", &VivovaLauncherCSettings::AudioFreq, 48000, nullptr, STEP(launcher_model_cycle_freq),
     launcher_model_freq_label, nullptr, 32040, "32040 Hz"},
    {"rate 22050", &VivovaLauncherCSettings::AudioFreq, 22050, nullptr, STEP(launcher_model_cycle_freq),
     launcher_model_freq_label, "22050 Hz", 32000, "32000 Hz"},
    {"volume 95 + 10", &VivovaLauncherCSettings::Volume, 95, nullptr, DELTA(launcher_model_volume_delta, 10), nullptr,
     nullptr, 100, nullptr},
    {"volume 3 - 10", &VivovaLauncherCSettings::Volume, 3, nullptr, DELTA(launcher_model_volume_delta, -10), nullptr,
     nullptr, 0, nullptr},
    // Rewind, offered or not.
    {"interval 15", &VivovaLauncherCSettings::rewind_interval, 15, rewind_on, STEP(launcher_model_cycle_rewind_interval),
     launcher_model_rewind_interval_label, "15", 30, "30"},
    {"interval 30", &VivovaLauncherCSettings::rewind_interval, 30, rewind_on, STEP(launcher_model_cycle_rewind_interval),
     launcher_model_rewind_interval_label, "30", 1, "1"},
    {"interval 7", &VivovaLauncherCSettings::rewind_interval, 7, rewind_on, STEP(launcher_model_cycle_rewind_interval),
     launcher_model_rewind_interval_label, "15", 30, "30"},
    {"interval not offered", &VivovaLauncherCSettings::rewind_interval, 15, nullptr,
     STEP(launcher_model_cycle_rewind_interval), launcher_model_rewind_interval_label, "15", 15, "15"},
    {"depth 200", &VivovaLauncherCSettings::rewind_depth, 200, rewind_on, STEP(launcher_model_cycle_rewind_depth),
     launcher_model_rewind_depth_label, "200", 50, "50"},
    {"depth 75", &VivovaLauncherCSettings::rewind_depth, 75, rewind_on, STEP(launcher_model_cycle_rewind_depth),
     launcher_model_rewind_depth_label, "50", 100, "100"},
    // Deadzone: cut to a multiple of 5, then one step.
    {"deadzone 37", &VivovaLauncherCSettings::Deadzone, 37, nullptr, STEP(launcher_model_cycle_deadzone_pct),
     launcher_model_deadzone_pct_label, "37%", 40, "40%"},
    {"deadzone 47", &VivovaLauncherCSettings::Deadzone, 47, nullptr, STEP(launcher_model_cycle_deadzone_pct),
     launcher_model_deadzone_pct_label, nullptr, 50, "50%"},
    {"deadzone 50", &VivovaLauncherCSettings::Deadzone, 50, nullptr, STEP(launcher_model_cycle_deadzone_pct),
     launcher_model_deadzone_pct_label, nullptr, 0, "0%"},
    {"deadzone 80", &VivovaLauncherCSettings::Deadzone, 80, nullptr, STEP(launcher_model_cycle_deadzone_pct),
     launcher_model_deadzone_pct_label, "50%", 0, "0%"},
    // Languages: a list of three, and none.
    {"language 2 of 3", &VivovaLauncherCSettings::language_index, 2, languages, STEP(launcher_model_cycle_language),
     launcher_model_language_label, "Français", 0, "English"},
    {"language none", &VivovaLauncherCSettings::language_index, 2, nullptr, STEP(launcher_model_cycle_language),
     launcher_model_language_label, "", 2, ""},
    // Renderer and texture filter without host lists.
    {"renderer 0", &VivovaLauncherCSettings::renderer, 0, nullptr, STEP(launcher_model_toggle_renderer),
     launcher_model_renderer_label, "Software", 1, "OpenGL"},
    {"texture filter 0", &VivovaLauncherCSettings::texture_filter, 0, nullptr,
     STEP(launcher_model_toggle_texture_filter), launcher_model_texture_filter_label, "Nearest", 1, "Bilinear"},
};

#undef STEP
#undef DELTA

// The row's name goes into each failure message through the scoped trace, which is the only way to
// tell which row of the loop failed.
TEST(LauncherOptionCycles, EveryCycleStepsAndLabelsFromTheTable) {
    for (const CycleCase& c : kCycles) {
        SCOPED_TRACE(c.name);
        auto m = fresh();
        // The offers come before the start value, so a helper that changes settings cannot
        // overwrite the value under test.
        if (c.offers) c.offers(*m);
        m->settings.*c.field = c.start;
        // The label is read before the step as well, which checks how a value is shown even when
        // it is not on the list, such as supersampling 9 shown as 4x.
        if (c.label_before) {
            EXPECT_STREQ(c.label(m.get()), c.label_before);
        }
        c.step(m.get());
        EXPECT_EQ(m->settings.*c.field, c.next);
        if (c.label_after) {
            EXPECT_STREQ(c.label(m.get()), c.label_after);
        }
        // There is nothing to compare; the test passes if the call returns.
        c.step(nullptr);  // a null model is no fault
    }
}

// The return values do not follow one rule: it may be the old value, the new value or a sign that
// the walk started over. A caller must not take one for another.
TEST(LauncherOptionCycles, ReturnedValuesFollowEachOperationsRule) {
    auto m = fresh();
    m->settings.anti_aliasing = 4;
    EXPECT_EQ(launcher_model_cycle_aa(m.get()), 4);  // the old value
    m->settings.screen_kind = 3;
    // Kind 3 is the last without a profile, so the step goes to 0 and returns 1. The next step
    // goes from 0 to 1 and returns 0, so the result is not the new kind.
    EXPECT_EQ(launcher_model_cycle_screen_kind(m.get()), 1);  // wrapped
    EXPECT_EQ(launcher_model_cycle_screen_kind(m.get()), 0);
    m->settings.Deadzone = 37;
    m->settings.DeadzoneP2 = 5;
    // This one returns the new value: 37 is cut to 35, and one step of 5 makes 40.
    EXPECT_EQ(launcher_model_cycle_deadzone_pct(m.get()), 40);
    // The second player had 5 and would have reached 10 alone; it takes the first player's value
    // instead.
    EXPECT_EQ(m->settings.DeadzoneP2, 40);  // both players step together
    // The toggles return the new state, so two calls in a row on frame interpolation give 1 and
    // then 0.
    EXPECT_EQ(launcher_model_toggle_skip_fmv(m.get()), 1);
    EXPECT_EQ(launcher_model_toggle_turbo_loads(m.get()), 1);
    EXPECT_EQ(launcher_model_toggle_frame_interp(m.get()), 1);
    EXPECT_EQ(launcher_model_toggle_frame_interp(m.get()), 0);
}

// The filter shown as one row is kept in two settings, linear and sharp. The cycle and the plain
// linear toggle both write them, so the two must not end up set together.
TEST(LauncherOptionCycles, ScalingFilterWalksNearestLinearSharp) {
    auto m = fresh();
    launcher_model_cycle_scaling_filter(m.get());
    EXPECT_STREQ(launcher_model_scaling_filter_label(m.get()), "Nearest");  // not offered
    m->scaling_filter_offered = true;
    std::vector<std::string> seen;
    // Three steps go once round and end at Nearest, where the first began.
    for (int i = 0; i < 3; ++i) {
        launcher_model_cycle_scaling_filter(m.get());
        // Each label is copied into a string, so the list does not depend on the returned pointer
        // staying valid after the next call.
        seen.push_back(launcher_model_scaling_filter_label(m.get()));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Linear", "Sharp fractional", "Nearest"}));
    // Sets the sharp flag by hand after the walk has ended at Nearest, so the toggle has something
    // to clear when it turns linear on.
    m->settings.sharp_fractional = 1;
    launcher_model_toggle_filter(m.get());  // linear on clears sharp
    EXPECT_EQ(m->settings.LinearFiltering, 1);
    EXPECT_EQ(m->settings.sharp_fractional, 0);
    EXPECT_STREQ(launcher_model_scaling_filter_label(nullptr), "Nearest");
}

// Setters take a value from outside and must bring it into range: scale 9 becomes 6, fullscreen -3
// becomes 0 and run-ahead 7 becomes 4. Where an option has to be offered first, the same call is
// tried without the offer and must leave the setting alone.
TEST(LauncherOptionSetters, ClampAndRespectTheOffers) {
    auto m = fresh();
    launcher_model_set_scale(m.get(), 9);
    EXPECT_EQ(m->settings.WindowScale, 6);
    launcher_model_set_fullscreen(m.get(), -3);
    EXPECT_EQ(m->settings.Fullscreen, 0);
    launcher_model_set_run_ahead(m.get(), 3);
    EXPECT_EQ(m->settings.RunAhead, 0);  // not offered
    m->run_ahead_offered = true;
    launcher_model_set_run_ahead(m.get(), 7);
    EXPECT_EQ(m->settings.RunAhead, 4);
    // A valid value, so only the missing offer can keep the setting at 0.
    launcher_model_set_vsync(m.get(), 3);
    EXPECT_EQ(m->settings.VSync, 0);
    m->vsync_offered = true;
    launcher_model_set_vsync(m.get(), 3);
    // Nothing lies above 3, so the request for 4 leaves Adaptive in place.
    launcher_model_set_vsync(m.get(), 4);
    EXPECT_EQ(m->settings.VSync, 3);
    m->scanlines_offered = true;
    launcher_model_toggle_scanlines(m.get());
    EXPECT_EQ(m->settings.scanlines, 1);
    // No strength has been set yet, and the query answers with a default of 50.
    EXPECT_EQ(launcher_model_scanline_strength_pct(m.get()), 50);
    // The lowest strength is 1, so a request for 0 is raised to it.
    launcher_model_set_scanline_strength_pct(m.get(), 0);
    EXPECT_EQ(launcher_model_scanline_strength_pct(m.get()), 1);
    launcher_model_toggle_affine_filter(m.get());
    EXPECT_EQ(m->settings.affine_filter, 0);  // not offered
    m->screen_kind_offered = true;
    // With no profile there are four kinds, 0 to 3, so 9 is cut to 3.
    launcher_model_set_screen_kind(m.get(), 9);
    EXPECT_EQ(m->settings.screen_kind, 3);
}

const char* const k_aspects[3] = {"Native", "Wide", "Ultra"};

// Adaptive view is no entry of the host's list but a flag of its own, which the walk treats as one
// more place after the last aspect.
TEST(LauncherViewMode, AspectListEndsInAdaptiveAndComesBack) {
    auto m = fresh();
    m->aspects = k_aspects;
    m->aspect_count = 3;
    m->adaptive_view_offered = true;
    // Starts at the last of the three aspects, so the next step has to leave the list.
    m->settings.DisplayAspect = 2;
    launcher_model_cycle_view_mode(m.get());
    EXPECT_EQ(m->settings.adaptive_view, 1);
    EXPECT_STREQ(launcher_model_view_mode_label(m.get()), "Adaptive");
    launcher_model_cycle_view_mode(m.get());
    EXPECT_EQ(m->settings.adaptive_view, 0);
    // Leaving adaptive view also sets the aspect back to the first entry; otherwise the walk would
    // return to Ultra and never show the others.
    EXPECT_EQ(m->settings.DisplayAspect, 0);
    EXPECT_STREQ(launcher_model_view_mode_label(m.get()), "Native");
    // The aspect row does not move while adaptive view fills the screen.
    m->settings.adaptive_view = 1;
    // Both conditions are set here: adaptive view on and the window fullscreen. The aspect row
    // must then refuse the step and stay at 0.
    m->settings.Fullscreen = 1;
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.DisplayAspect, 0);
}

TEST(LauncherViewMode, SimpleAndMaskModesWalkTheirSequences) {
    auto simple = fresh();
    // Neither a list nor a mask of aspects is given, so the walk has just the fixed wide view and
    // the adaptive one beside Native.
    simple->widescreen_offered = simple->adaptive_view_offered = true;
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        launcher_model_cycle_view_mode(simple.get());
        seen.push_back(launcher_model_view_mode_label(simple.get()));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"16:9 fixed", "Adaptive", "Native"}));
    // The label alone could hide a flag left behind, so the setting itself is checked after the
    // walk is back at Native.
    EXPECT_EQ(simple->settings.widescreen_16_9, 0);

    auto mask = fresh();
    // Bits 1 and 2 allow 16:9 and 21:9, a mask of 6. Bit 3 is clear, so the offer query below says
    // no to aspect 3.
    mask->aspect_mask = (1 << 1) | (1 << 2);
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        launcher_model_cycle_view_mode(mask.get());
        seen.push_back(launcher_model_view_mode_label(mask.get()));
    }
    // Without adaptive view the walk goes back to 4:3.
    EXPECT_EQ(seen, (std::vector<std::string>{"16:9 (Widescreen)", "21:9 (Ultrawide)", "4:3 (Native)"}));
    // A value below the range must not be used as an index; the step brings it to 0, the native
    // aspect.
    mask->settings.DisplayAspect = -1;
    launcher_model_cycle_view_mode(mask.get());
    EXPECT_EQ(mask->settings.DisplayAspect, 0);
    EXPECT_TRUE(launcher_model_aspect_offered(mask.get(), 2));
    EXPECT_FALSE(launcher_model_aspect_offered(mask.get(), 3));
    // A null model still yields a text that can be printed.
    EXPECT_STREQ(launcher_model_view_mode_label(nullptr), "Native");
}

// The ids and the names below run in parallel: the same index means the same renderer in both. The
// middle name is left empty on purpose, to reach the fallback to the id.
const char* const k_renderer_ids[3] = {"sw", "gl", "vk"};
const char* const k_renderer_names[3] = {"Software", "", "Vulkan"};

// The choice is held twice, as an index and as an id, and each operation has to leave the two in
// step.
TEST(LauncherRenderer, HostIdsChooseIndexAndId) {
    auto m = fresh();
    m->renderer_offered = true;
    m->renderer_ids = k_renderer_ids;
    m->renderer_labels = k_renderer_names;
    m->renderer_count = 3;
    // The index is still that of a fresh model; applying the settings must find vk in the list and
    // set the index to 2 from it.
    std::strcpy(m->settings.Renderer, "vk");
    launcher_model_apply_renderer_settings(m.get());
    EXPECT_EQ(m->settings.renderer, 2);
    // From the last of three renderers the toggle goes back to index 0, and the id follows to sw.
    launcher_model_toggle_renderer(m.get());
    EXPECT_EQ(m->settings.renderer, 0);
    EXPECT_STREQ(launcher_model_renderer_id(m.get()), "sw");
    launcher_model_set_renderer_id(m.get(), "gl");
    EXPECT_EQ(m->settings.renderer, 1);
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "gl");  // an empty label shows the id
    // An id that is not in the list is ignored, so the choice stays at gl instead of falling back
    // to the first entry.
    launcher_model_set_renderer_id(m.get(), "none");
    EXPECT_EQ(m->settings.renderer, 1);
    // An index, unlike an unknown id, is brought into range: 7 becomes 2, the last one.
    launcher_model_set_renderer(m.get(), 7);
    EXPECT_EQ(m->settings.renderer, 2);
    EXPECT_STREQ(launcher_model_renderer_id(m.get()), "vk");
    // Index 3 is one past the end; the answer is an empty text and the list is not read there.
    EXPECT_STREQ(launcher_model_renderer_label_at(m.get(), 3), "");
    // A saved id may name a renderer the host no longer lists. Applying it falls back to the first
    // entry, and both the index and the id are rewritten.
    std::strcpy(m->settings.Renderer, "gone");
    launcher_model_apply_renderer_settings(m.get());
    EXPECT_EQ(m->settings.renderer, 0);
    EXPECT_STREQ(m->settings.Renderer, "sw");
}

TEST(LauncherRenderer, LabelsOnlyPreferOpenGLAndShaderPicksTheSecondRenderer) {
    const char* const labels[2] = {"Software", "OpenGL 3.3"};
    auto m = fresh();
    m->renderer_offered = true;
    m->renderer_labels = labels;
    m->renderer_count = 2;
    // Out of range for two labels. Without ids there is nothing to look up, so the entry labelled
    // OpenGL is taken, although its label has more text after that word.
    m->settings.renderer = 5;
    launcher_model_apply_renderer_settings(m.get());
    EXPECT_EQ(m->settings.renderer, 1);
    EXPECT_EQ(launcher_model_renderer_count(m.get()), 2);

    auto s = fresh();
    s->shader_offered = true;
    s->renderer_ids = k_renderer_ids;
    // Only one id is declared. The shader path selects renderer 1, which lies past that count, so
    // there is no id to give it and the stored id becomes empty.
    s->renderer_count = 1;
    std::strcpy(s->settings.Renderer, "sw");
    launcher_model_set_shader_path(s.get(), "crt.glslp");
    EXPECT_STREQ(s->settings.Shader, "crt.glslp");
    // Setting a shader path changes more than the path: the output method and the renderer move
    // with it, so a caller should expect three settings to differ afterwards.
    EXPECT_EQ(s->settings.OutputMethod, 2);
    EXPECT_EQ(s->settings.renderer, 1);
    EXPECT_STREQ(s->settings.Renderer, "");
    launcher_model_clear_shader_path(s.get());
    EXPECT_STREQ(s->settings.Shader, "");
}

// The setting holds a value such as 4, while the setter takes a position in the list. The two
// lists run in parallel, so position 2 means the value 4 and the label 4x.
TEST(LauncherRenderer, InternalResolutionFromTheHostLists) {
    const char* const labels[3] = {"1x", "2x", "4x"};
    const int32_t values[3] = {1, 2, 4};
    auto m = fresh();
    m->internal_resolution_labels = labels;
    m->internal_resolution_values = values;
    m->internal_resolution_count = 3;
    EXPECT_EQ(launcher_model_internal_resolution_count(m.get()), 0);  // not offered
    m->internal_resolution_offered = true;
    // The value 3 is in no entry, so the index is -1 and the label empty until the settings are
    // applied, which puts the first value, 1, in its place.
    m->settings.internal_resolution = 3;
    EXPECT_EQ(launcher_model_internal_resolution_index(m.get()), -1);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m.get()), "");
    launcher_model_apply_internal_resolution_settings(m.get());
    EXPECT_EQ(m->settings.internal_resolution, 1);
    launcher_model_set_internal_resolution(m.get(), 2);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m.get()), "4x");
    // Position 3 is past the end of the list, and the value stays at 4.
    launcher_model_set_internal_resolution(m.get(), 3);
    EXPECT_EQ(m->settings.internal_resolution, 4);
}

// The callback gets its target as an untyped pointer, which must be the address of a vector of
// strings. Storing into a string copies the label.
void collect(const char* label, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(label); }

// The labels of a row are found by running its own cycle function, so no second list has to be
// kept in step with it. The caller's model must come out unchanged.
TEST(LauncherCycleLabels, VsyncListsItsLabelsWithoutTouchingTheModel) {
    auto m = fresh();
    m->vsync_offered = true;
    m->settings.VSync = 1;
    std::vector<std::string> seen;
    EXPECT_EQ(launcher_model_each_cycle_label(m.get(), launcher_model_cycle_vsync, launcher_model_vsync_label, collect,
                                              &seen),
              3);
    // The list begins with the label of the present value, not with that of the first step.
    EXPECT_EQ(seen, (std::vector<std::string>{"On", "Off", "Adaptive"}));
    EXPECT_EQ(m->settings.VSync, 1);

    m->vsync_offered = false;
    seen.clear();
    // Without the offer the cycle does not move, so there is just one label to list and the walk
    // must still come to an end.
    EXPECT_EQ(launcher_model_each_cycle_label(m.get(), launcher_model_cycle_vsync, launcher_model_vsync_label, collect,
                                              &seen),
              1);
    // With no cycle function, or with no model, there is nothing to walk and the count is 0.
    EXPECT_EQ(launcher_model_each_cycle_label(m.get(), nullptr, launcher_model_vsync_label, collect, &seen), 0);
    EXPECT_EQ(launcher_model_each_cycle_label(nullptr, launcher_model_cycle_vsync, launcher_model_vsync_label,
                                              collect, &seen),
              0);
}

// A provider of three features: one off, one that fails to load, one that
// needs vsync off.
struct FakeFeatures {
    static int count(void*) { return 3; }
    static int get(void*, int index, VivovaLauncherCModFeature* f) {
        // A failed load in the middle shows that the search has to go on to the next feature,
        // since the one it must find comes after this.
        if (index == 1) return 0;
        std::snprintf(f->id, sizeof f->id, "pack.feature%d", index);
        // The name is written for feature 2 alone and only when the flag is set; otherwise the
        // record's name is left untouched.
        if (index == 2 && named) std::snprintf(f->name, sizeof f->name, "Uncapped frame rate");
        f->enabled = 1;
        f->vsync_off = index == 2 ? 1 : 0;
        // Feature 0 asks for vsync off but is not enabled. A search that looked only at the
        // request would stop here and name the wrong feature.
        if (index == 0) f->enabled = 0, f->vsync_off = 1;
        return 1;
    }
    // Static because the callbacks are plain functions, and the pointer they are handed goes
    // unused.
    static bool named;
};
bool FakeFeatures::named = false;

TEST(LauncherVsync, TheFirstEnabledVsyncOffFeatureNamesItself) {
    auto m = fresh();
    EXPECT_EQ(launcher_model_vsync_forced_off_by(m.get()), nullptr);
    VivovaLauncherCModProvider provider{};
    m->mod_provider = &provider;
    // A provider may leave its function slots empty; that counts as having no features and must
    // not lead to a call through null.
    EXPECT_EQ(launcher_model_vsync_forced_off_by(m.get()), nullptr);  // no feature slots
    provider.feature_count = FakeFeatures::count;
    provider.feature_get = FakeFeatures::get;
    // Set by hand because the flag outlives the test; a repeated run in the same process would
    // otherwise start with it true.
    FakeFeatures::named = false;
    // Features 0 and 1 are passed over, and feature 2 has no name yet, so its id is shown.
    EXPECT_STREQ(launcher_model_vsync_forced_off_by(m.get()), "pack.feature2");
    FakeFeatures::named = true;
    EXPECT_STREQ(launcher_model_vsync_forced_off_by(m.get()), "Uncapped frame rate");
}

TEST(LauncherInputLabel, SourcesNameTheirDevice) {
    auto m = fresh();
    m->mouse_offered = true;
    m->settings.mouse_pointer = 1;
    // Both players use the keyboard, but the mouse is added to the label of the first player only.
    m->settings.SourceP1 = 1;
    m->settings.SourceP2 = 1;
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 0), "Keyboard + Mouse");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "Keyboard");
    m->settings.SourceP2 = 2;
    // The pad's name decides in steps: the plain word Gamepad says little, so a stored id is shown
    // in its place when there is one, and a more telling name wins over the id.
    std::strcpy(m->pad_names[1], "Gamepad");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "Gamepad");
    std::strcpy(m->settings.GuidP2, "030000005e040000");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "030000005e040000");
    std::strcpy(m->pad_names[1], "Pro Controller");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "Pro Controller");
    // The first two players have fields of their own, so entry 0 of this array belongs to player
    // index 2.
    m->settings.source_more[0] = 9;  // player 3, clamped to gamepad
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 2), "Gamepad");
    // A negative player is brought to 0, so the first player's label comes back.
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), -4), "Keyboard + Mouse");
}

}  // namespace
