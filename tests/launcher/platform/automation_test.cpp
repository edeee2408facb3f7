// The automation script without a window: parsing, order, and what each
// command pushes into SDL's event queue.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "launcher/platform/launcher_automation.h"
#include "launcher/platform/launcher_platform.h"
#include "runtime/host/env.h"
#include "tests/launcher/model/model_fixture.h"

namespace {

// Runs automation scripts with a null platform pointer, so no window is needed. script() puts the
// text into QVL_SCRIPT and loads it, and launcher_debug_step then carries out one command per call
// against the fixture's model, returning 1 when the script quits. Results are read from the
// model's fields, from stderr, or from SDL's event queue through events() and drain(), which empty
// it. Environment, script state and queue outlive a test, so SetUp and TearDown bring them back to
// a known start.
class Automation : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Starting the video subsystem can queue events of its own, and these would be counted as
        // a command's output.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        VivovaLauncherCGameInfo g = host("PLAYSTATION");
        // Eight players make 7 the highest player index, the value that player:12 is clamped to.
        g.player_count = 8;
        init(&g);
    }
    void TearDown() override {
        // The variable goes before the reset, so that a later read cannot pick this script up
        // again.
        unsetenv("QVL_SCRIPT");
        env_reset_for_test();
        launcher_debug_reset_for_test();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ModelTest::TearDown();
    }
    // The order matters: the variable is set, the environment reader is reset, and only then does
    // launcher_debug_init read the script. A test may call this repeatedly, and the new script
    // replaces the last.
    void script(const char* text) {
        setenv("QVL_SCRIPT", text, 1);
        env_reset_for_test();
        launcher_debug_init();
    }
    // The events waiting in SDL's queue, which is emptied (polling leaves a
    // sentinel behind that ends the next poll, so one loop takes them all).
    static std::vector<SDL_Event> events() {
        std::vector<SDL_Event> out;
        SDL_Event e;
        while (SDL_PollEvent(&e)) out.push_back(e);
        return out;
    }
    static std::vector<uint32_t> drain() {
        std::vector<uint32_t> types;
        for (const SDL_Event& e : events()) types.push_back(e.type);
        return types;
    }
};

TEST_F(Automation, CommandsLoseTheirLeadingBlanksAndTheStepAfterTheLastQuits) {
    testing::internal::CaptureStderr();
    script("view:settings;   player:3; \tview:controller");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] script: 3 commands\n");
    ASSERT_EQ(launcher_debug_active(), 1);
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 0);
    EXPECT_EQ(model->view, 1);
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 0);
    EXPECT_EQ(model->config_player, 3);
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 0);
    EXPECT_EQ(model->view, 2);
    EXPECT_EQ(model->exit_action, 0);
    // Three steps used up the three commands, so the fourth finds none left and acts as a quit: it
    // returns 1 and exit_action goes from 0 to 2.
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 1);
    EXPECT_EQ(model->exit_action, 2);
    // Once the model leaves, the script does nothing more.
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 0);
}

TEST_F(Automation, ScriptsWithoutCommandsStayInactive) {
    for (const char* text : {"", ";;;", " ; \t;"}) {
        script(text);
        EXPECT_EQ(launcher_debug_active(), 0) << '"' << text << '"';
        // A script with no commands must not be taken for one that has run out, which would return
        // 1 and close the launcher.
        EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 0);
        EXPECT_EQ(model->exit_action, 0);
    }
}

struct PlayerCase {
    const char* command;
    int want;
};

TEST_F(Automation, PlayerIsClampedAndAnUnknownViewIsConsumedDoingNothing) {
    const PlayerCase cases[] = {{"player:12", 7}, {"player:-4", 0}, {"player:x", 0}, {"player:5", 5}};
    for (const PlayerCase& c : cases) {
        // 2 is not among the expected results, so a command that left the player alone would fail
        // its case.
        model->config_player = 2;
        script(c.command);
        launcher_debug_step(nullptr, model.get());
        EXPECT_EQ(model->config_player, c.want) << c.command;
    }
    // The unknown view uses up the second step and leaves view at 1. Had it stayed at the head of
    // the script, the third step could not reach quit and return 1.
    script("view:settings;view:nowhere;quit");
    launcher_debug_step(nullptr, model.get());
    launcher_debug_step(nullptr, model.get());
    EXPECT_EQ(model->view, 1);
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 1);
}

TEST_F(Automation, TheNetplayViewClearsItsPendingFlagFirst) {
    // Both flags start true, so the single step has to clear both of them.
    model->netplay_view_pending = model->lobby_list_requested = true;
    script("view:netplay");
    launcher_debug_step(nullptr, model.get());
    EXPECT_FALSE(model->netplay_view_pending);
    EXPECT_FALSE(model->lobby_list_requested);
}

struct PushCase {
    const char* command;
    std::vector<uint32_t> want;
};

TEST_F(Automation, PadKeyAndTextCommandsPushEventsAndOutOfRangeOnesPushNothing) {
    // The pairs sit on the limits: button 31 is accepted and 32 is not, axis 6 is one past SDL's
    // six axes (0 to 5), and 40000 does not fit the signed 16-bit axis value while -32768 just
    // does. An axis without a value or a click without a y pushes nothing at all.
    const PushCase cases[] = {
        {"padbutton:3", {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}},
        {"padbutton:31", {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}},
        {"padbutton:32", {}},
        {"padbutton:-1", {}},
        {"padaxis:1,-32768", {SDL_CONTROLLERAXISMOTION}},
        {"padaxis:0,40000", {}},
        {"padaxis:6,100", {}},
        {"padaxis:2", {}},
        {"key:escape", {SDL_KEYDOWN, SDL_KEYUP}},
        {"key:Return", {SDL_KEYDOWN, SDL_KEYUP}},
        {"text:hello", {SDL_TEXTINPUT}},
        {"click:10.5,20", {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}},
        {"click:10", {}},
    };
    for (const PushCase& c : cases) {
        script(c.command);
        // Clears what is already queued, so the drain after the step sees this command's events
        // alone.
        drain();
        launcher_debug_step(nullptr, model.get());
        EXPECT_EQ(drain(), c.want) << c.command;
    }
}

TEST_F(Automation, SyntheticEventsCarryThePadIdTheKeyAndTheWholeText) {
    synth_pad_axis(2, -5);
    std::vector<SDL_Event> got_events = events();
    ASSERT_EQ(got_events.size(), 1u);
    // Synthetic pad events carry 42 as their instance id.
    EXPECT_EQ(got_events[0].caxis.which, 42);
    EXPECT_EQ(got_events[0].caxis.axis, 2);
    EXPECT_EQ(got_events[0].caxis.value, -5);
    synth_key(nullptr, SDLK_a);
    got_events = events();
    ASSERT_EQ(got_events.size(), 2u);
    EXPECT_EQ(got_events[0].key.keysym.sym, SDLK_a);
    EXPECT_EQ(got_events[0].key.keysym.scancode, SDL_SCANCODE_A);
    // With no platform there is no window to name, so the event has window id 0.
    EXPECT_EQ(got_events[0].key.windowID, 0u);
    EXPECT_EQ(got_events[1].type, uint32_t(SDL_KEYUP));
    drain();
    // 40 characters with a two-byte one across SDL2's 31-byte event boundary.
    const std::string text = std::string(30, 'x') + "\xC3\xA9" + std::string(8, 'y');
    // The text is 30 + 2 + 8 = 40 bytes, and the two-byte character fills bytes 31 and 32. One
    // event holds 31 bytes at most, so two are needed, and their texts joined must give back the
    // input.
    synth_text(nullptr, text.c_str());
    std::string got;
    got_events = events();
    for (const SDL_Event& e : got_events) {
        EXPECT_EQ(e.type, uint32_t(SDL_TEXTINPUT));
        got += e.text.text;
    }
    EXPECT_EQ(got, text);
    EXPECT_EQ(got_events.size(), 2u);
}

TEST_F(Automation, UnknownCommandsAndKeysAreReportedAndSkipped) {
    script("jump:3;key:nosuchkey;quit");
    // Capturing starts after script(), which keeps the "[dbg] script" line out of the compared
    // text.
    testing::internal::CaptureStderr();
    launcher_debug_step(nullptr, model.get());
    launcher_debug_step(nullptr, model.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[dbg] unknown command: jump:3\n[dbg] unknown key: nosuchkey\n");
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 1);
}

TEST_F(Automation, WithoutAModelCommandsKeepTheirOrder) {
    script("wait:1;view:settings;wait:1;quit");
    // The first wait may run before the model: it skips one step.
    EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);
    // This call is the one step that wait:1 skips.
    EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);
    // The view needs the model, so the wait behind it cannot run either.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);
    EXPECT_EQ(model->view, 0);
    // The model is there now, so the view held back above runs first. If the later wait had
    // already been spent, quit would arrive two steps too soon.
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 0);
    EXPECT_EQ(model->view, 1);
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 0);  // wait:1
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 0);  // the skipped frame
    EXPECT_EQ(launcher_debug_step(nullptr, model.get()), 1);  // quit
}

TEST_F(Automation, AShotWithoutAContextOrSizeFails) {
    testing::internal::CaptureStderr();
    // The first call has a zero width; the second has a usable size but no GL context to read
    // from.
    EXPECT_EQ(launcher_capture_png("never.png", 0, 10), 0);
    EXPECT_EQ(launcher_capture_png("never.png", 4, 4), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] shot FAILED -> never.png\n[dbg] shot FAILED -> never.png\n");
    EXPECT_FALSE(std::filesystem::exists("never.png"));
}

}  // namespace
