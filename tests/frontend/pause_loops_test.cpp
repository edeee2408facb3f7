// The pause and menu loops on SDL's dummy video driver with pushed events and
// a fake clock: the input guard, the host pause, the fallback game menu, the
// save-state and rewind browsers, the hot keys of the event drain, and quit
// events that end the run.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "debug/crash/crash_report.h"
#include "frontend/command_line.h"
#include "frontend/frontend_services.h"
#include "frontend/host/host_audio.h"
#include "frontend/menu_host.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_input.h"
#include "frontend/present/present_pacer.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/present/present_sw.h"
#include "runtime/config/game_options.h"
#include "runtime/config/run_settings.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/state/rewind.h"
#include "tests/frontend/pause_loops_support.h"
#include "tests/support/guest_exe.h"

using namespace pause_test;

namespace {

using PauseLoops = PauseLoopTest;

// ---- the input guard ---------------------------------------------------------------

TEST_F(PauseLoops, TheGuardHoldsNinetyMillisecondsThenWhileAnythingIsHeldUpTo700) {
    // Which input the case keeps down: a key from the fixed guard list, a key bound to the game, a
    // pad button, or none. The three sources are fed to the fake separately, so a guard that
    // misses one of them fails only the rows for that source.
    enum Held { k_nothing, k_cross_key, k_bound_key, k_pad_button };
    const struct Case {
        Held held;
        uint64_t released_at;  // offset from the arming; 0 = never
        uint64_t first_free;   // first offset at which the game sees input
    } cases[] = {
        {k_nothing, 0, 90},        // nothing held: the minimum only
        {k_cross_key, 0, 700},     // held throughout: the maximum
        {k_cross_key, 300, 300},   // released within the window
        {k_cross_key, 50, 90},     // released before the minimum
        {k_bound_key, 0, 700},
        {k_bound_key, 150, 150},
        {k_pad_button, 0, 700},
        {k_pad_button, 699, 699},
    };
    for (const Case& c : cases) {
        // A new fake for each case, so that keys, buttons and the clock set by the last case
        // cannot decide this one.
        install_fake_host();
        fake().now = 5000;
        savestate_input_guard_arm();
        // The two deadlines are absolute times: armed at 5000, the guard may not end before 5000 +
        // 90 = 5090 and may not last beyond 5000 + 700 = 5700.
        EXPECT_EQ(g_savestate_input_guard_min_until, 5090u);
        EXPECT_EQ(g_savestate_input_guard_max_until, 5700u);
        uint64_t first_free = 0;
        // The clock moves one millisecond per query up to 800, past the 700 maximum, so a guard
        // that never ends leaves first_free at 0 and fails. Zero doubles as "not found yet", which
        // works because no case expects the guard to be free at offset 0.
        for (uint64_t t = 0; t <= 800 && !first_free; ++t) {
            fake().now = 5000 + t;
            // The input counts as up from the release offset itself: with released_at 300 it is
            // down at 299 and up at 300, so 300 is the first free offset. With 50 the release
            // falls inside the minimum and the answer stays 90.
            const bool held = !c.released_at || t < c.released_at;
            fake().keys.clear();
            if (held && c.held == k_cross_key) fake().keys.insert(PAUSE_KEY_RETURN);
            fake().bound_key = held && c.held == k_bound_key;
            fake().gamepad_button = held && c.held == k_pad_button;
            // The query is more than a test: the call that finds the guard over also clears its
            // deadlines, which is why the maximum reads 0 after the loop.
            if (!psx_savestate_input_guard_active()) first_free = t;
        }
        EXPECT_EQ(first_free, c.first_free) << "held " << c.held << " released at " << c.released_at;
        EXPECT_EQ(g_savestate_input_guard_max_until, 0u) << "the guard ends cleared";
        EXPECT_FALSE(savestate_input_guard_active());
    }
}

TEST_F(PauseLoops, EachGuardKeyKeepsTheGuardUp) {
    for (int32_t key : {PAUSE_KEY_RETURN, PAUSE_KEY_KP_ENTER, PAUSE_KEY_SPACE, PAUSE_KEY_L}) {
        // Armed at 1000 and asked at 1200, the guard is past its minimum of 1090 and short of its
        // maximum of 1700, so the held key alone decides the answer. Releasing it at the same time
        // must end the guard, which also leaves it cleared for the next key.
        fake().now = 1000;
        savestate_input_guard_arm();
        fake().keys = {key};
        fake().now = 1200;
        EXPECT_TRUE(savestate_input_guard_active()) << key;
        fake().keys.clear();
        EXPECT_FALSE(savestate_input_guard_active()) << key;
    }
    fake().keys = {PAUSE_KEY_ESCAPE};
    savestate_input_guard_arm();
    // One step of 100 goes past the 90 minimum but stays far below 700. A guard still up here
    // could only be held by Escape.
    fake().now += 100;
    EXPECT_FALSE(savestate_input_guard_active()) << "Escape is not a guarded key";
}

// ---- host pause ------------------------------------------------------------------------

TEST_F(PauseLoops, AHostPausePresentsEveryEightMillisecondsAndResumesWithTheGuard) {
    ASSERT_EQ(1, psx_host_pause_push("debug"));
    // The hook runs inside the fake sleep, when the count already includes that sleep and the
    // clock has moved on. The pop in sleep 5 is therefore seen by the loop's next test, after five
    // whole passes.
    fake().on_sleep = [](FakeHost& f) {
        if (f.sleeps == 5) psx_host_pause_pop();
    };
    // These fields get values that differ from the ones expected after the pause. Without that,
    // the checks at the end would pass even if resuming reset nothing.
    g_sw_hold_valid = 1;
    g_present_vblank.pacer.next_deadline = 1234;
    g_audio_cycle_resync = 0;
    sdl_audio_fadein_left = 99;
    g_present_fastforward.skip = 3;
    host_pause_loop();
    EXPECT_EQ(fake().sleeps, 5);
    EXPECT_EQ(fake().sleep_lengths, std::vector<uint32_t>(5, 8));
    // Five passes from 1000, each presenting before its 8 millisecond sleep: the last present is
    // at 1032 and the loop leaves at 1040.
    EXPECT_EQ(fake().presents, (std::vector<uint64_t>{1000, 1008, 1016, 1024, 1032}));
    // One entry of 1 when the pause begins and one of 0 when it ends. A loop that paused the audio
    // on each pass would add more entries.
    EXPECT_EQ(fake().audio, (std::vector<int>{1, 0}));
    // Resumed at 1040: the guard and the stale presentation state.
    EXPECT_EQ(g_savestate_input_guard_min_until, 1130u);
    EXPECT_EQ(g_savestate_input_guard_max_until, 1740u);
    EXPECT_EQ(g_sw_hold_valid, 0);
    EXPECT_EQ(g_present_vblank.pacer.next_deadline, 0u);
    EXPECT_EQ(g_audio_cycle_resync, 1);
    EXPECT_EQ(sdl_audio_fadein_left, 0);
    EXPECT_EQ(g_present_fastforward.skip, 0);
}

TEST_F(PauseLoops, HeadlessPausesSleepOneMillisecondAndPresentNothing) {
    g_headless = true;
    ASSERT_EQ(1, psx_host_pause_push(nullptr));
    push_quit();  // headless loops never poll
    fake().on_sleep = [](FakeHost& f) {
        if (f.sleeps == 3) psx_host_pause_pop();
    };
    host_pause_loop();
    // The flag is global, so it is put back before the checks; otherwise the tests that follow
    // would run headless too.
    g_headless = false;
    EXPECT_EQ(fake().sleep_lengths, std::vector<uint32_t>(3, 1));
    EXPECT_TRUE(fake().presents.empty());
    EXPECT_TRUE(fake().calls.empty());
    SDL_PumpEvents();
    // Peeking with no buffer counts the matching events and leaves them in the queue. Finding the
    // one quit still there proves that the loop took no events, since a drain would have removed
    // it.
    EXPECT_EQ(1, SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT));
}

TEST_F(PauseLoops, WithoutAPauseTheLoopsReturnAtOnce) {
    host_pause_loop();
    runtime_menu_host_loop();
    savestate_menu_host_pause_loop();
    rewind_host_pause_loop();
    // Each loop has to test its own state before its first pass. Even one pass would show up as a
    // sleep, and pausing the audio first would leave an entry in the list.
    EXPECT_EQ(fake().sleeps, 0);
    EXPECT_TRUE(fake().audio.empty());
}

// ---- the fallback game menu ----------------------------------------------------------------

TEST_F(PauseLoops, TheOpenLauncherKeyOpensTheGameMenuAndClosesItAgain) {
    mount_two_discs();
    push_key(SDLK_F10);
    EXPECT_TRUE(drain_host_events());
    ASSERT_TRUE(psx_runtime_menu_is_open());
    // A repeat does not close it; a fresh press does.
    fake().on_sleep = [](FakeHost& f) {
        if (f.sleeps == 1) push_key(SDLK_F10, true, true);
        // The repeat pushed in sleep 1 is drained in pass 2 and changes nothing. The press pushed
        // in sleep 3 is drained in pass 4, which closes the menu but still presents and sleeps,
        // hence 4 sleeps and 4 presents.
        if (f.sleeps == 3) push_key(SDLK_F10);
    };
    runtime_menu_host_loop();
    EXPECT_FALSE(psx_runtime_menu_is_open());
    EXPECT_EQ(fake().sleeps, 4) << "each pass presents and sleeps before it tests the menu again";
    EXPECT_EQ(fake().presents.size(), 4u);
    EXPECT_EQ(fake().audio, (std::vector<int>{1, 0}));
    EXPECT_EQ(g_savestate_input_guard_min_until, fake().now + 90);
    EXPECT_EQ(g_savestate_input_guard_max_until, fake().now + 700);
}

// The menu opens on its page list (Disc, Game): back there closes it, and the
// pages' rows change the disc or resume.
TEST_F(PauseLoops, TheGameMenuFollowsItsKeysAndPadButtonsUntilItCloses) {
    struct Step {
        SDL_Keycode key;  // 0: press the pad buttons instead
        uint32_t buttons;
    };
    const struct Case {
        const char* name;
        // For example, inserting disc 2 takes four steps: Return enters the Disc page, Right picks
        // disc 2, Down moves to the row that acts, and Return inserts it and closes the menu.
        std::vector<Step> steps;  // one per loop pass; the last one closes the menu
        int disc;                 // mounted afterwards
    } cases[] = {
        {"Escape on the page list", {{SDLK_ESCAPE, 0}}, 1},
        {"Backspace on the page list", {{SDLK_BACKSPACE, 0}}, 1},
        {"East on the page list", {{0, PAUSE_PAD_EAST}}, 1},
        {"Escape leaves a page first", {{SDLK_RETURN, 0}, {SDLK_ESCAPE, 0}, {SDLK_ESCAPE, 0}}, 1},
        {"Resume on the Game page", {{SDLK_DOWN, 0}, {SDLK_RETURN, 0}, {SDLK_SPACE, 0}}, 1},
        {"disc 2 inserted from the keyboard", {{SDLK_RETURN, 0}, {SDLK_RIGHT, 0}, {SDLK_DOWN, 0}, {SDLK_RETURN, 0}}, 2},
        {"disc 2 inserted from the pad",
         {{0, PAUSE_PAD_SOUTH}, {0, PAUSE_PAD_RIGHT}, {0, PAUSE_PAD_DOWN}, {0, PAUSE_PAD_SOUTH}},
         2},
        {"left stays on disc 1", {{SDLK_RETURN, 0}, {SDLK_LEFT, 0}, {SDLK_DOWN, 0}, {SDLK_RETURN, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install_fake_host();
        mount_two_discs();
        ASSERT_TRUE(psx_runtime_menu_open());
        // Step i arrives during sleep i + 1, so a pad button is a fresh press
        // (the loop ignores buttons held when it starts).
        const std::vector<Step> steps = c.steps;
        fake().on_sleep = [steps](FakeHost& f) {
            const size_t i = size_t(f.sleeps - 1);
            // Once the steps run out the buttons stay as the last step left them, so the pass that
            // closes the menu still sees its button down.
            if (i >= steps.size()) return;
            if (steps[i].key) push_key(steps[i].key);
            // Assigned on each step, also for keys, where it is 0 and releases the pad. Pad steps
            // need no released pass between them because neighbouring steps use different buttons,
            // so each one is a new press.
            f.buttons = steps[i].buttons;
        };
        runtime_menu_host_loop();
        EXPECT_FALSE(psx_runtime_menu_is_open());
        // The first pass has no input, as step 0 arrives only in its sleep. One step therefore
        // takes 2 sleeps and four steps take 5. A smaller count means that an earlier step closed
        // the menu.
        EXPECT_EQ(fake().sleeps, int(c.steps.size()) + 1) << "closed by the last step, not before";
        EXPECT_EQ(psx_disc_tray_mounted_disc(), c.disc);
        EXPECT_EQ(fake().audio, (std::vector<int>{1, 0})) << "the guest and its audio resume";
        // The menu and the disc tray outlive the fake host. Without these resets a case that ends
        // on disc 2 would pass that disc on to the next one, which expects to start from disc 1.
        psx_runtime_menu_power_on_reset();
        psx_disc_tray_power_on_reset();
    }
}

TEST_F(PauseLoops, AChordHeldWhenTheMenuOpensDoesNotCloseItUntilPressedAgain) {
    mount_two_discs();
    ASSERT_TRUE(psx_runtime_menu_open());
    const uint32_t chord = PAUSE_PAD_BACK | PAUSE_PAD_LEFT_STICK;
    fake().buttons = chord;
    fake().on_sleep = [chord](FakeHost& f) {
        // The chord is down in passes 1 and 2 and must be ignored there. It is up in passes 3 and
        // 4, and the second press, made in sleep 4, closes the menu in pass 5.
        if (f.sleeps == 2) f.buttons = 0;
        if (f.sleeps == 4) f.buttons = chord;
    };
    runtime_menu_host_loop();
    EXPECT_FALSE(psx_runtime_menu_is_open());
    EXPECT_EQ(fake().sleeps, 5);
    EXPECT_EQ(g_present_input.menu_chord_was, 1) << "so the host frame does not reopen it at once";
}

TEST_F(PauseLoops, TheOpenLauncherKeyOpensNoMenuWhileABrowserIsOpen) {
    mount_two_discs();
    savestate_menu_open = 1;
    push_key(SDLK_F10);
    EXPECT_TRUE(drain_host_events());
    EXPECT_FALSE(psx_runtime_menu_is_open());
    savestate_menu_open = 0;
}

// ---- the save-state browser ---------------------------------------------------------------

struct BrowserCase {
    const char* name;
    std::vector<SDL_Keycode> keys;  // pressed in order while the browser is open
    int slot;                       // the slot selected afterwards
    // Whether the browser should still be open once the keys are handled, before the test closes
    // it with its own Escape.
    bool open;
};

TEST_F(PauseLoops, BrowserKeysSelectSlotsAndClose) {
    // There are twelve slots, 0 to 11, so left from 0 gives 11 and thirteen rights give 13 - 12 =
    // 1. Digit keys are one ahead of their slots: 3 selects slot 2, and 0 comes after 9 and
    // selects slot 9.
    const BrowserCase cases[] = {
        {"left from 0 wraps", {SDLK_LEFT}, 11, true},
        {"up is left", {SDLK_UP}, 11, true},
        {"right", {SDLK_RIGHT}, 1, true},
        {"down is right", {SDLK_DOWN, SDLK_DOWN}, 2, true},
        {"thirteen rights wrap", std::vector<SDL_Keycode>(13, SDLK_RIGHT), 1, true},
        {"digit 3", {SDLK_3}, 2, true},
        {"digit 0", {SDLK_0}, 9, true},
        {"minus", {SDLK_MINUS}, 10, true},
        {"equals", {SDLK_EQUALS}, 11, true},
        {"the opening key is ignored until released", {SDLK_F7}, 0, true},
        {"released then pressed it closes", {SDLK_UNKNOWN, SDLK_F7}, 0, false},
        {"escape", {SDLK_ESCAPE}, 0, false},
        {"backspace", {SDLK_5, SDLK_BACKSPACE}, 4, false},
        {"an empty slot loads nothing", {SDLK_RETURN}, 0, true},
    };
    for (const BrowserCase& c : cases) {
        install_fake_host();
        // The cases count from slot 0, whatever slot the last one ended on. The flush below drops
        // events that were pushed but not drained, such as an Escape that arrived after the
        // browser had already closed.
        pause_loops_power_on_reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Opened by its hot key through the event drain.
        push_key(SDLK_F7);
        ASSERT_TRUE(drain_host_events());
        ASSERT_EQ(savestate_menu_open, 1) << c.name;
        EXPECT_EQ(savestate_menu_open_key, SDLK_F7);
        // All the keys are queued before the loop starts and are drained in its first pass. The
        // first sleep is thus the earliest point where their joint result can be read.
        for (SDL_Keycode k : c.keys) {
            if (k == SDLK_UNKNOWN) push_key(SDLK_F7, false);  // the opening key's release
            else push_key(k);
        }
        int slot_seen = -1, open_seen = -1;
        fake().on_sleep = [&](FakeHost& f) {
            // Records the result first and only then pushes Escape, so that a browser left open by
            // the case's keys closes in the next pass and the loop can return.
            if (f.sleeps == 1) {
                slot_seen = savestate_menu_slot;
                open_seen = savestate_menu_open;
                push_key(SDLK_ESCAPE);
            }
        };
        savestate_menu_host_pause_loop();
        // If the keys themselves closed the browser, the loop may return without sleeping, and
        // then the hook has recorded nothing. The state after the loop is the result in that case.
        if (open_seen < 0) {
            slot_seen = savestate_menu_slot;
            open_seen = savestate_menu_open;
        }
        EXPECT_EQ(slot_seen, c.slot) << c.name;
        EXPECT_EQ(open_seen, c.open ? 1 : 0) << c.name;
        EXPECT_EQ(savestate_menu_open, 0) << c.name;
        ASSERT_FALSE(fake().toasts.empty()) << c.name;
        EXPECT_EQ(fake().toasts.back(), "Save states closed") << c.name;
        // Compared as a std::string because the name is a char pointer, and == on two pointers
        // would compare addresses. The answer to the load comes before the closing toast, so it is
        // the first in the list.
        if (std::string(c.name) == "an empty slot loads nothing") {
            EXPECT_EQ(fake().toasts.front(), "Slot 00 is empty");
        }
        EXPECT_EQ(g_savestate_input_guard_max_until, fake().now + 700) << c.name;
    }
}

TEST_F(PauseLoops, AHeldPadDirectionStepsAtOnceThenEvery160Milliseconds) {
    savestate_menu_open = 1;
    // Set as if the shortcut that opened the browser were still down. Nothing in this test holds
    // the shortcut, so the loop has to clear the flag by itself.
    savestate_menu_ignore_toggle_release = 1;
    fake().buttons = PAUSE_PAD_RIGHT;
    std::vector<uint64_t> steps;
    int last = 0;
    fake().on_sleep = [&](FakeHost& f) {
        if (savestate_menu_slot != last) {
            // The clock has already moved by the 8 millisecond sleep when the hook runs. Taking
            // off 8 and the start time of 1000 gives the offset at which the pass that moved the
            // slot began.
            steps.push_back(f.now - 8 - 1000);
            last = savestate_menu_slot;
        }
        if (f.sleeps == 30) f.buttons = PAUSE_PAD_LEFT;  // a change steps at once
        // Left is pressed in sleep 30, so pass 31 steps at 30 * 8 = 240. It is released in sleep
        // 40, at 320, before its repeat would fall due at 240 + 160 = 400. The slot goes 0, 1, 2
        // and back to 1.
        if (f.sleeps == 40) f.buttons = 0;
        if (f.sleeps == 45) f.buttons = PAUSE_PAD_EAST;  // cancel on its press edge
    };
    savestate_menu_host_pause_loop();
    EXPECT_EQ(steps, (std::vector<uint64_t>{0, 160, 240}));
    EXPECT_EQ(savestate_menu_slot, 1);
    EXPECT_EQ(savestate_menu_open, 0);
    EXPECT_EQ(savestate_menu_ignore_toggle_release, 0) << "the shortcut was seen released";
    EXPECT_EQ(fake().toasts, std::vector<std::string>{"Save states closed"});
}

TEST_F(PauseLoops, TheLeftStickStepsBeyondItsThreshold) {
    const struct {
        int32_t x;
        int slot;
    } cases[] = {{-16000, 0}, {-16001, 11}, {16000, 0}, {16001, 1}};
    // The threshold itself does not count: 16000 either way leaves slot 0 selected, and one unit
    // more steps once, to 1 on the right or round to 11 on the left.
    for (const auto& c : cases) {
        install_fake_host();
        pause_loops_power_on_reset();
        savestate_menu_open = 1;
        fake().left_x = c.x;
        fake().on_sleep = [&](FakeHost& f) {
            if (f.sleeps == 1) {
                EXPECT_EQ(savestate_menu_slot, c.slot) << c.x;
                // The check is done by now, so the stick is centred and East pressed to cancel;
                // without a cancel the loop would not return.
                f.left_x = 0;
                f.buttons = PAUSE_PAD_EAST;
            }
        };
        savestate_menu_host_pause_loop();
    }
}

TEST_F(PauseLoops, PadLoadOnAnEmptySlotSaysSoAndKeepsTheBrowser) {
    savestate_menu_open = 1;
    savestate_menu_slot = 4;
    fake().buttons = PAUSE_PAD_SOUTH;
    fake().on_sleep = [](FakeHost& f) {
        // South is down for passes 1 and 2, yet only one "is empty" toast is expected: the load
        // acts on the press and not while the button is held. East then replaces it and closes the
        // browser.
        if (f.sleeps == 2) f.buttons = PAUSE_PAD_EAST;
    };
    savestate_menu_host_pause_loop();
    EXPECT_EQ(fake().toasts, (std::vector<std::string>{"Slot 04 is empty", "Save states closed"}));
}

TEST_F(PauseLoops, SlotHelpersWrapAndMapKeys) {
    EXPECT_EQ(savestate_menu_step_slot(0, -1), 11);
    EXPECT_EQ(savestate_menu_step_slot(11, 1), 0);
    EXPECT_EQ(savestate_menu_step_slot(5, 1), 6);
    // The keys map in the order they have on the number row: 1 to 9 give slots 0 to 8, then 0,
    // minus and equals give 9, 10 and 11. Another key gives -1, which callers must not use as a
    // slot.
    EXPECT_EQ(savestate_menu_slot_for_key(PAUSE_KEY_0 + 1), 0);
    EXPECT_EQ(savestate_menu_slot_for_key(PAUSE_KEY_9), 8);
    EXPECT_EQ(savestate_menu_slot_for_key(PAUSE_KEY_0), 9);
    EXPECT_EQ(savestate_menu_slot_for_key(PAUSE_KEY_MINUS), 10);
    EXPECT_EQ(savestate_menu_slot_for_key(PAUSE_KEY_EQUALS), 11);
    EXPECT_EQ(savestate_menu_slot_for_key(PAUSE_KEY_L), -1);
}

// ---- the rewind browser ------------------------------------------------------------------

class RewindLoop : public PauseLoopTest {
protected:
    void SetUp() override {
        PauseLoopTest::SetUp();
        unsetenv("PSX_REWIND");
        // Has to come after unsetenv, so that a PSX_REWIND set in the shell that runs the tests
        // does not reach them.
        env_reset_for_test();
        psx_rewind_reset_for_test();
        psx_rewind_set_enabled(1);
        psx_rewind_configure(0x1234, 0x80010000);
    }
    void TearDown() override {
        // The rewind state is shut down before the base fixture is torn down, the reverse of the
        // order in SetUp, and the reset leaves nothing of it for tests outside this fixture.
        psx_rewind_shutdown();
        env_reset_for_test();
        psx_rewind_reset_for_test();
        PauseLoopTest::TearDown();
    }
};

TEST_F(RewindLoop, EveryCancelInputClosesTheBrowser) {
    const struct {
        const char* name;
        int32_t key;
        // The pad word is active low: 0xFFFF means nothing is pressed and a cleared bit is a
        // button that is down. 0xDFFF clears bit 13 for Circle and 0xFFFB clears bit 2 for R3.
        uint16_t word;
        uint32_t buttons;
    } cases[] = {
        {"escape", PAUSE_KEY_ESCAPE, 0xFFFF, 0},
        {"backspace", PAUSE_KEY_BACKSPACE, 0xFFFF, 0},
        {"circle", PAUSE_KEY_NONE, 0xDFFF, 0},
        {"select", PAUSE_KEY_NONE, 0xFFFE, 0},
        {"r3", PAUSE_KEY_NONE, 0xFFFB, 0},
        {"east", PAUSE_KEY_NONE, 0xFFFF, PAUSE_PAD_EAST},
        {"back", PAUSE_KEY_NONE, 0xFFFF, PAUSE_PAD_BACK},
        {"right stick", PAUSE_KEY_NONE, 0xFFFF, PAUSE_PAD_RIGHT_STICK},
    };
    for (const auto& c : cases) {
        install_fake_host();
        // A toggle opens only a closed browser, so the 1 expected here also shows that the last
        // case really closed it.
        ASSERT_EQ(1, psx_rewind_toggle()) << c.name;
        fake().on_sleep = [&](FakeHost& f) {
            if (f.sleeps != 2) return;
            // The rows that use the pad carry PAUSE_KEY_NONE, which is zero, and so add no key to
            // the held set.
            if (c.key) f.keys.insert(c.key);
            f.word = c.word;
            f.buttons = c.buttons;
        };
        rewind_host_pause_loop();
        EXPECT_EQ(0, psx_rewind_is_open()) << c.name;
        // Released at the first pass (the toggle's own keys), pressed after the second.
        EXPECT_EQ(fake().sleeps, 3) << c.name;
        EXPECT_EQ(fake().presents.size(), 3u) << c.name;
        EXPECT_EQ(g_savestate_input_guard_max_until, fake().now + 700) << c.name;
    }
}

TEST_F(RewindLoop, ConfirmWithoutSnapshotsKeepsItOpenAndTheRewindKeyCloses) {
    ASSERT_EQ(1, psx_rewind_toggle());
    fake().on_sleep = [](FakeHost& f) {
        // Cross goes down in sleep 1 and is handled in pass 2. With no snapshots there is nothing
        // to resume from, so the browser must still be open in sleep 3. The fresh F8 from sleep 5
        // closes it in pass 6.
        if (f.sleeps == 1) f.word = 0xBFFF;  // Cross
        if (f.sleeps == 3) {
            EXPECT_EQ(1, psx_rewind_is_open());
            push_key(SDLK_F8, true, true);  // a repeat does nothing
        }
        if (f.sleeps == 5) {
            EXPECT_EQ(1, psx_rewind_is_open());
            push_key(SDLK_F8);
        }
    };
    rewind_host_pause_loop();
    EXPECT_EQ(0, psx_rewind_is_open());
    EXPECT_EQ(fake().sleeps, 6);
}

TEST_F(RewindLoop, HeadlessItOnlyPollsTheNavigation) {
    g_headless = true;
    ASSERT_EQ(1, psx_rewind_toggle());
    fake().on_sleep = [](FakeHost& f) {
        // Escape is put in the held-key set and not pushed as an event. A headless loop drains no
        // events, so reading the key state is how it can be closed from the keyboard: pressed in
        // sleep 2, seen in pass 3.
        if (f.sleeps == 2) f.keys.insert(PAUSE_KEY_ESCAPE);
    };
    rewind_host_pause_loop();
    g_headless = false;
    EXPECT_EQ(0, psx_rewind_is_open());
    EXPECT_EQ(fake().sleep_lengths, std::vector<uint32_t>(3, 1));
    EXPECT_TRUE(fake().presents.empty());
}

// ---- hot keys of the event drain -----------------------------------------------------------

TEST_F(PauseLoops, HotKeysActOncePerPressVolumeRepeats) {
    host_osd_power_on_reset();
    const int volume = host_volume_get();
    push_key(SDLK_KP_MINUS);
    push_key(SDLK_KP_MINUS, true, true);
    push_key(SDLK_KP_MINUS, true, true);
    EXPECT_TRUE(drain_host_events());
    // One press and two repeats each take off 5, so 15 in all; had the repeats been ignored, the
    // drop would be 5.
    EXPECT_EQ(host_volume_get(), volume - 15);

    g_present_fastforward.manual_latched = 0;
    push_key(SDLK_F9);
    push_key(SDLK_F9, true, true);
    EXPECT_TRUE(drain_host_events());
    // The repeat must be ignored: if it counted, it would flip the latch back and leave 0 here.
    // The next fresh press does turn it off.
    EXPECT_EQ(g_present_fastforward.manual_latched, 1);
    push_key(SDLK_F9);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(g_present_fastforward.manual_latched, 0);

    float strength = 0;
    // The starting state is read and not assumed, so the check below expects the opposite of
    // whatever it was.
    const int scan = psx_video_get_scanlines(&strength);
    push_key(SDLK_F6);
    push_key(SDLK_F6, true, true);
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(psx_video_get_scanlines(&strength), scan ? 0 : 1);

    push_key(SDLK_m, true, false, KMOD_LCTRL);
    EXPECT_TRUE(drain_host_events());
    ASSERT_FALSE(fake().toasts.empty());
    EXPECT_EQ(fake().toasts.back(), "Capture mark needs a debug-tools build");
    psx_video_set_scanlines(scan, strength);
}

TEST_F(PauseLoops, TheFpsReadoutStartsFromItsSwitchAndFlips) {
    const struct {
        const char* value;  // null: unset
        const char* first;
    } cases[] = {
        {nullptr, "FPS readout on"}, {"1", "FPS readout off"}, {"0", "FPS readout on"}, {"", "FPS readout on"}};
    for (const auto& c : cases) {
        install_fake_host();
        if (c.value) setenv("PSX_FPS_TELEMETRY", c.value, 1);
        else unsetenv("PSX_FPS_TELEMETRY");
        // Comes after the change to the environment, so that the readout starts again from its
        // switch and not from where the last case left it.
        env_reset_for_test();
        push_key(SDLK_f);
        push_key(SDLK_f, true, true);
        EXPECT_TRUE(drain_host_events());
        push_key(SDLK_f);
        EXPECT_TRUE(drain_host_events());
        // Three events but two toasts, since the repeat does not flip the readout. With "1" it
        // starts on, so the first press says off and the second must say something else.
        ASSERT_EQ(fake().toasts.size(), 2u) << (c.value ? c.value : "unset");
        EXPECT_EQ(fake().toasts[0], c.first);
        EXPECT_NE(fake().toasts[1], c.first);
    }
    unsetenv("PSX_FPS_TELEMETRY");
    env_reset_for_test();
}

TEST_F(PauseLoops, FullscreenSwitchesToTheConfiguredKindAndBack) {
    const struct {
        // The kind of fullscreen set in the options, the mode the window starts in, and the answer
        // of the fake host: 0 accepts the change and -1 refuses it. With 0 configured, which is
        // windowed, the hot key still goes to mode 1.
        int configured, start, result;
        int mode;
        const char* toast;
    } cases[] = {
        {0, 0, 0, 1, "Fullscreen"},
        {2, 0, 0, 2, "Fullscreen"},
        {1, 1, 0, 0, "Windowed"},
        {1, 0, -1, 0, "Fullscreen change failed"},
    };
    for (const auto& c : cases) {
        install_fake_host();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.fullscreen = c.configured; });
        fake().fullscreen = c.start;
        fake().fullscreen_result = c.result;
        push_key(SDLK_RETURN, true, false, KMOD_LALT);
        EXPECT_TRUE(drain_host_events());
        EXPECT_EQ(fake().fullscreen, c.mode);
        EXPECT_EQ(fake().toasts, std::vector<std::string>{c.toast});
        // The hot key asked through the record; the window mode consumer keeps the answer.
        EXPECT_EQ(pause_window_mode_refused(), c.result);
        // Only an accepted change is checked against the recorded mode; after a refusal it is the
        // host's own mode, checked above, that has to stay unchanged.
        if (c.result == 0) {
            EXPECT_EQ(g_host_present.window_fullscreen.mode, c.mode);
        }
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.fullscreen = 0; });
    g_host_present.window_fullscreen = {};
}

// The in-game menu's window mode goes through the same consumer as the hot
// key: the host's op is asked, a refusal leaves the mode as it was.
TEST_F(PauseLoops, TheMenusWindowModeGoesThroughTheSameConsumer) {
    run_settings_change(0, [](Kelvane::RunSettings& rs) { rs.launcher.settings_path.clear(); });
    for (const int result : {0, -1}) {
        install_fake_host();
        g_host_present.window_fullscreen = {};
        fake().fullscreen = 0;
        fake().fullscreen_result = result;
        PsxHostVideoSettings req;
        // The request starts from the live settings, so that the window mode is the one thing that
        // differs when it is applied.
        psx_video_current(&req);
        req.fullscreen = 2;
        psx_video_apply_live(&req);
        EXPECT_EQ(fake().fullscreen, result == 0 ? 2 : 0);
        EXPECT_EQ(pause_window_mode_refused(), result);
        EXPECT_EQ(g_host_present.window_fullscreen.mode, result == 0 ? 2 : 0);
    }
    g_host_present.window_fullscreen = {};
}

TEST_F(PauseLoops, CtrlCReinsertsTheDisc) {
    mount_two_discs();
    push_key(SDLK_c, true, false, KMOD_LCTRL);
    push_key(SDLK_c, true, true, KMOD_RCTRL);  // acts on repeats too
    push_key(SDLK_c);                          // not without Ctrl
    EXPECT_TRUE(drain_host_events());
    EXPECT_EQ(fake().toasts, (std::vector<std::string>{"CD reinsert", "CD reinsert"}));
    const PsxDiscTrayLogEntry* log = nullptr;
    // Two entries for three key events: C without Ctrl reached neither the log nor the toasts. The
    // entry checked next is the second, which came from the repeat with the right Ctrl key.
    ASSERT_EQ(psx_disc_tray_log(&log), 2u);
    EXPECT_EQ(log[1].origin, PSX_DISC_TRAY_HOTKEY_REINSERT);
    EXPECT_EQ(log[1].requested, 0);
}

// ---- quit events end the run -------------------------------------------------------------------

// Each loop with a quit waiting: the fake exit stops it, after the shutdown.
TEST_F(PauseLoops, AQuitInAnyLoopShutsDownAndExitsWithZero) {
    const struct {
        const char* name;
        void (*open)(void);
        void (*loop)(void);
    } cases[] = {
        {"drain", [] {}, [] { drain_host_events(); }},
        {"host pause", [] { psx_host_pause_push("test"); }, host_pause_loop},
        {"game menu", [] { psx_runtime_menu_open(); }, runtime_menu_host_loop},
        {"save states", [] { savestate_menu_open = 1; }, savestate_menu_host_pause_loop},
        {"rewind",
         [] {
             // This fixture does not set up rewind as RewindLoop does, so the case enables and
             // configures it before the toggle; the matching shutdown follows the table's loop.
             psx_rewind_set_enabled(1);
             psx_rewind_configure(0x1234, 0x80010000);
             psx_rewind_toggle();
         },
         rewind_host_pause_loop},
    };
    mount_two_discs();
    for (const auto& c : cases) {
        install_fake_host();
        c.open();
        // Pushed once the state is open and before the loop runs, so the first drain in the loop
        // meets it. The fake exit returns to its caller, so the test can go on to check that the
        // shutdown came before the exit.
        push_quit();
        c.loop();
        EXPECT_EQ(fake().calls, (std::vector<std::string>{"shutdown", "exit 0"})) << c.name;
        EXPECT_STREQ(psx_crash_trace_exit_origin(), "sdl_window_close") << c.name;
    }
    psx_rewind_shutdown();
}

// The real exit: the process ends with 0 and the options are written on the way.
TEST_F(PauseLoops, ClosingTheWindowInTheGameMenuEndsTheProcessWithZero) {
    // In this style the child process runs the test again from its start up to the death
    // statement, so the discs are mounted and the real host operations chosen in the child as
    // well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mount_two_discs();
    const std::string options = kelvane_test::test_out_dir() + "/pause_quit.options";
    std::remove(options.c_str());
    pause_host_set_ops_for_test(nullptr);
    // The options file is written so that it can be loaded, then removed, so a file found
    // afterwards was written by the exit handler. If the loop returned, _Exit(5) would end the
    // child with the wrong code and skip the atexit handlers, failing both checks.
    EXPECT_EXIT(
        {
            const uint32_t addr = 0x80010000;
            const uint8_t size = 2;
            const char* name = "volume";
            std::ofstream(options) << "format_version=1\nvolume=3\n";
            game_options_configure(options.c_str(), &addr, &size, &name, nullptr, nullptr, 1);
            std::remove(options.c_str());
            std::atexit(game_options_save_now);
            psx_runtime_menu_open();
            push_quit();
            runtime_menu_host_loop();
            std::_Exit(5);
        },
        testing::ExitedWithCode(0), "");
    // The child's memory is gone, so the file is what the parent can check. If it was never
    // written, the stream reads as empty text and the search for "volume=" fails.
    std::ifstream in(options);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("volume="), std::string::npos) << "options saved at exit";
}

}  // namespace
