// The audio settings view in the headless harness: the sample-rate row by
// profile, the volume steps at their ends, the device list, the MSU-1 help
// mark and folder, and the localization block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/views/settings/audio_settings.h"
#include "tests/launcher/views/settings/panel_fixture.h"

namespace {

using LauncherAudioView = PanelTest;

// The audio panel is drawn headless from a model that each test fills in, then its texts are read
// and its controls pressed. Rows depend on what the model offers: the profile, the device list,
// the MSU-1 flag and the languages. A press goes through the same drawing function, and its effect
// is read from the settings.
TEST_F(LauncherAudioView, TheSampleRateRowIsLeftOutOnFixedRateProfiles) {
    const struct {
        const LauncherSystemProfile* profile;
        bool row;
    } cases[] = {{&kSystemProfilePsx, false}, {&kSystemProfileNes, false}, {&kSystemProfileSnes, true},
                 {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile ? c.profile->id : "none");
        model->profile = c.profile;
        model->settings.AudioFreq = 48000;
        panel(draw_audio_controls);
        EXPECT_EQ(shows("Sample rate"), c.row);
        EXPECT_EQ(shows("48000 Hz"), c.row);
        EXPECT_TRUE(shows("Volume"));
    }
}

TEST_F(LauncherAudioView, VolumeStepsByFiveAndStopsAtZeroAndOneHundred) {
    const struct {
        int start;
        const char* button;
        // Steps that would pass an end are clamped: 98 goes to 100 and not 103, and 3 goes to 0
        // and not -2.
        int want;
    } cases[] = {{100, "+", 100}, {0, "-", 0}, {80, "+", 85}, {80, "-", 75}, {98, "+", 100}, {3, "-", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + c.button);
        model->settings.Volume = c.start;
        panel(draw_audio_controls);
        EXPECT_TRUE(shows(std::to_string(c.start) + "%"));
        ASSERT_TRUE(press(draw_audio_controls, c.button));
        EXPECT_EQ(model->settings.Volume, c.want);
    }
}

TEST_F(LauncherAudioView, TheDeviceListSkipsEmptyNamesAndKeepsTheSystemDefaultFirst) {
    // The count passed below is 4, so the list has to step over both the empty and the null entry.
    static const char* const devices[] = {"Speakers", "", nullptr, "USB Headset"};
    panel(draw_audio_controls);
    EXPECT_FALSE(shows("Output device"));  // no devices, no row
    model->audio_devices = devices;
    model->audio_device_count = 4;
    std::snprintf(model->settings.audio_device, sizeof model->settings.audio_device, "%s", "USB Headset");
    panel(draw_audio_controls);
    EXPECT_TRUE(shows("Output device"));
    const std::optional<DrawnText> combo = find("USB Headset");
    ASSERT_TRUE(combo.has_value());
    ASSERT_TRUE(press(draw_audio_controls, "USB Headset"));
    // With the list open, whatever lies below the combo's lower edge is taken as an entry. These
    // runs carry no spaces, hence the joined words in the expected list.
    std::vector<std::string> entries;
    for (const DrawnText& t : texts())
        if (t.min.y > combo->max.y) entries.push_back(t.text);
    EXPECT_EQ(entries, (std::vector<std::string>{"(systemdefault)", "Speakers", "USBHeadset"}));
    ASSERT_TRUE(press(draw_audio_controls, "(system default)"));
    // Choosing the system default stores an empty name, not the label.
    EXPECT_STREQ(model->settings.audio_device, "");
}

TEST_F(LauncherAudioView, MsuHelpMarkOnlyWithHelpTextAndAnEmptyFolderReadsNotSet) {
    // The cast gives the null entry the same type as the literals; a bare `nullptr` would stop the
    // compiler from deducing one type for the braced list.
    for (const char* help : {"", "Place the .pcm tracks beside the ROM.", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(help ? help : "(null)");
        model->profile = &kSystemProfileSnes;
        model->msu1_offered = true;
        model->msu1_patch_note = help;
        panel(draw_audio_controls);
        EXPECT_TRUE(shows("Enable MSU-1 music"));
        EXPECT_TRUE(shows("(not set)"));
        EXPECT_TRUE(shows("Browse"));
        EXPECT_EQ(shows("(?)"), help && help[0]);
        // Only the case with real text goes on to hover over the mark.
        if (!shows("(?)")) continue;
        hover(draw_audio_controls, "(?)");
        EXPECT_TRUE(shows("Place the .pcm tracks")) << harness->all_text();
    }
    // The loop leaves the profile and the MSU-1 offer set, so one more frame is enough to show the
    // stored folder in place of the placeholder.
    std::snprintf(model->settings.Msu1Dir, sizeof model->settings.Msu1Dir, "%s", "/music/msu");
    panel(draw_audio_controls);
    EXPECT_TRUE(shows("/music/msu"));
}

TEST_F(LauncherAudioView, LocalizationShowsOnlyWithLanguagesAndHighQualitySpuOnlyWhenOffered) {
    static const char* const languages[] = {"English", "Deutsch"};
    // Both offers switch together, and the false pass also empties the language list.
    for (bool offered : {false, true}) {
        SCOPED_TRACE(offered);
        model->spu_hq_offered = offered;
        model->languages = offered ? languages : nullptr;
        model->language_count = offered ? 2 : 0;
        panel(draw_audio_controls);
        EXPECT_EQ(shows("LOCALIZATION"), offered);
        EXPECT_EQ(shows("English"), offered);
        EXPECT_EQ(shows("High-quality SPU"), offered);
    }
}

}  // namespace
