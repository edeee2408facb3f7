// The rewind browser's pause loop over a real history: held arrows, the pad
// word and the left stick move the selection with the browser's repeat, and
// confirm accepts the chosen snapshot and closes the browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/pause_loops.h"
#include "runtime/host/env.h"
#include "runtime/state/rewind.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

using namespace state_test;

// Runs the real pause loop against a scripted host: the loop's clock, sleep and input calls all
// read or change one global Script. Each sleep ends a pass. It advances the clock, records the
// selection and then calls the test's hook, whose changes to the keys, pad word or stick are seen
// in the following pass. The state is global because the host operations are plain function
// pointers, so it must be reset before each scripted run.
struct Script {
    uint64_t now = 1000;
    int sleeps = 0;
    bool left_key = false, return_key = false;
    uint16_t word = 0xFFFF;
    int32_t left_x = 0;
    std::vector<int> selected;  // after each pass
    int (*at)(Script&) = nullptr;
};
Script s_script;

uint64_t ticks() { return s_script.now; }
// The selection is recorded before the hook runs, so an input set at sleep 1 first shows in
// selected[1], the second pass.
void sleep_ms(uint32_t ms) {
    s_script.now += ms;
    s_script.sleeps += 1;
    s_script.selected.push_back(psx_rewind_selected());
    if (s_script.at) s_script.at(s_script);
    // Turns a loop that would never end into a test failure; the cancel closes the browser so that
    // the loop can return.
    if (s_script.sleeps > 500) {
        ADD_FAILURE() << "the browser did not close";
        psx_rewind_cancel();
    }
}
int no_event(PauseEvent*) { return 0; }
int key_held(int32_t named) {
    return (named == PAUSE_KEY_LEFT && s_script.left_key) || (named == PAUSE_KEY_RETURN && s_script.return_key);
}
// Pad bits are active low: 0xFFFF is nothing pressed, 0xFF7F clears bit 7 for left and 0xFFDF
// clears bit 5 for right.
uint16_t word() { return s_script.word; }
int32_t left_x() { return s_script.left_x; }
uint32_t no_buttons() { return 0; }
void nothing() {}
void nothing_int(int) {}

class RewindLoop : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("PSX_REWIND");
        env_reset_for_test();
        psx_rewind_reset_for_test();
        s_script = Script{};
        // Starts from the default table, so operations not replaced below keep their usual
        // behaviour.
        PauseHostOps ops = *pause_host_default_ops();
        ops.poll = no_event;
        ops.ticks_ms = ticks;
        ops.sleep_ms = sleep_ms;
        ops.key_held = key_held;
        ops.p1_pad_word = word;
        ops.p1_left_x = left_x;
        ops.p1_buttons = no_buttons;
        ops.p1_stop_feedback = nothing;
        ops.present = nothing;
        ops.audio_paused = nothing_int;
        pause_host_set_ops_for_test(&ops);
    }
    void TearDown() override {
        pause_host_set_ops_for_test(nullptr);
        psx_rewind_shutdown();
        env_reset_for_test();
        psx_rewind_reset_for_test();
    }
    // Leaves the browser open on the newest of at least ten snapshots. It returns void because
    // ASSERT macros need that.
    void history(CPUState* cpu) {
        const uint32_t entry = boot_guest(cpu, "gpu_demo");
        ASSERT_NE(0u, entry);
        psx_rewind_set_enabled(1);
        psx_rewind_set_interval(4);
        psx_rewind_configure(k_bios, entry);
        run_frames(cpu, 60, [](uint64_t, void*) { psx_rewind_note_frame(); });
        ASSERT_GE(psx_rewind_snap_count(), 10u);
        ASSERT_EQ(1, psx_rewind_toggle());
    }
};

TEST_F(RewindLoop, EachSourceMovesTheSelectionWithTheBrowsersRepeat) {
    const struct {
        const char* name;
        void (*press)(Script&);
        int direction;
    } cases[] = {
        {"left arrow", [](Script& s) { s.left_key = true; }, -1},
        {"pad word left", [](Script& s) { s.word = 0xFF7F; }, -1},
        {"pad word right after a step left", [](Script& s) { s.word = 0xFFDF; }, +1},
        {"left stick", [](Script& s) { s.left_x = -20000; }, -1},
    };
    for (const auto& c : cases) {
        CPUState cpu{};
        history(&cpu);
        // The browser opens on the newest snapshot, where a step right would be stopped at the
        // end.
        if (c.direction > 0) psx_rewind_move(-5);  // room to move right
        const int start = psx_rewind_selected();
        s_script = Script{};
        // The hook cannot capture, so it reaches the case's press through a static. The assignment
        // is separate because a static initialiser would run for the first case only.
        static void (*press)(Script&);
        press = c.press;
        s_script.at = [](Script& s) {
            // The first pass sees no input, so the press counts as a fresh edge and not as a key
            // held since the browser opened.
            if (s.sleeps == 1) press(s);
            if (s.sleeps == 40) {  // 312 ms held: one step at once, one at 280 ms
                s.left_key = false;
                s.word = 0xFFFF;
                s.left_x = 0;
                psx_rewind_cancel();
            }
            return 0;
        };
        rewind_host_pause_loop();
        EXPECT_EQ(0, psx_rewind_is_open()) << c.name;
        ASSERT_EQ(s_script.selected.size(), 40u) << c.name;
        EXPECT_EQ(s_script.selected[1], start + c.direction) << c.name << ": the edge steps at once";
        EXPECT_EQ(s_script.selected[35], start + c.direction) << c.name;
        // A pass lasts 8 ms. The edge is seen in selected[1], and 35 passes later, at 280 ms, the
        // repeat shows in selected[36]; selected[35] is still at 272 ms.
        EXPECT_EQ(s_script.selected[36], start + 2 * c.direction) << c.name << ": the repeat after 280 ms";
        // Drops this case's history, so the next case builds its own.
        psx_rewind_shutdown();
    }
}

TEST_F(RewindLoop, ConfirmAcceptsTheSelectedSnapshotAndCloses) {
    CPUState cpu{};
    history(&cpu);
    s_script.at = [](Script& s) {
        if (s.sleeps == 1) s.word = 0xFF7F;  // one step back
        if (s.sleeps == 2) s.word = 0xFFFF;
        if (s.sleeps == 3) s.return_key = true;
        return 0;
    };
    const int newest = psx_rewind_selected();
    rewind_host_pause_loop();
    EXPECT_EQ(0, psx_rewind_is_open());
    // Return is set after the third pass and acted on in the fourth, which still ends with its
    // sleep.
    EXPECT_EQ(s_script.sleeps, 4);
    EXPECT_EQ(s_script.selected[2], newest - 1);
    // Only an accepted load closes the browser on confirm (an empty one stays
    // open); the load itself waits for the guest's next safe point.
    EXPECT_EQ(s_script.selected.back(), newest - 1);
}

}  // namespace
