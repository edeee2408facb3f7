/*
 * Runs the pause and menu loops against callbacks that read scripted input from one shared
 * FakeHost and record what the loops do to it. Each fake sleep moves the clock on and then calls
 * the test's script, which is where input can change while a loop is running. A limit on sleeps
 * and the fake exit both close whatever holds a loop open, so control returns to the test. The
 * fixture installs a fresh fake before each test and puts the default operations back afterwards.
 */
#include "tests/frontend/pause_loops_support.h"

#include <cstdlib>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/state/rewind.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace pause_test {

namespace {

// The callbacks take no context argument, so those that need state share this object.
FakeHost s_fake;

// Ends whatever loop runs, so a broken loop fails instead of hanging.
void stop_everything() {
    savestate_menu_open = 0;
    while (psx_host_pause_depth() > 0) psx_host_pause_pop();
    psx_runtime_menu_close();
    psx_rewind_cancel();
}

uint64_t ticks() { return s_fake.now; }
// The clock and the records are updated before the script runs, so it sees the time after the
// sleep. The limit is checked last, so a script that ends the loop must do so before that sleep
// count is reached.
void sleep_ms(uint32_t ms) {
    s_fake.now += ms;
    s_fake.sleeps += 1;
    s_fake.sleep_lengths.push_back(ms);
    if (s_fake.on_sleep) s_fake.on_sleep(s_fake);
    if (s_fake.sleeps >= s_fake.max_sleeps) {
        ADD_FAILURE() << "the loop did not end";
        stop_everything();
    }
}
uint32_t buttons() { return s_fake.buttons; }
int32_t left_x() { return s_fake.left_x; }
int32_t no_pad() { return -1; }
int key_held(int32_t named) { return s_fake.keys.count(named) ? 1 : 0; }
int bound_key() { return s_fake.bound_key ? 1 : 0; }
int gamepad_button() { return s_fake.gamepad_button ? 1 : 0; }
uint16_t word() { return s_fake.word; }
void nothing() {}
void present() { s_fake.presents.push_back(s_fake.now); }
void osd(const char* text, int) { s_fake.toasts.push_back(text); }
void audio(int paused) { s_fake.audio.push_back(paused); }
int fullscreen() { return s_fake.fullscreen; }
// A nonzero scripted result is returned with the mode left as it was, which lets a test play a
// refused change.
int set_fullscreen(int mode) {
    if (s_fake.fullscreen_result == 0) s_fake.fullscreen = mode;
    return s_fake.fullscreen_result;
}
void title(const char*) {}
const char* get_title() { return ""; }
void shutdown() { s_fake.calls.push_back("shutdown"); }
void save_options() { s_fake.calls.push_back("save_options"); }
void relaunch(int, const char* const*) { s_fake.calls.push_back("relaunch"); }
void relaunch_launcher() { s_fake.calls.push_back("relaunch launcher"); }
// Unlike a real exit this returns to its caller, so the loops have to be ended here or they would
// go on running.
void exit_process(int code) {
    s_fake.calls.push_back("exit " + std::to_string(code));
    stop_everything();
}

}  // namespace

FakeHost& fake() { return s_fake; }

void install_fake_host() {
    // Clears the script along with the records, so a test sets on_sleep after this call.
    // References from fake() stay valid because the object itself is kept.
    s_fake = FakeHost{};
    // Starts from the defaults, so any operation not replaced below keeps its real behaviour.
    PauseHostOps ops = *pause_host_default_ops();
    ops.ticks_ms = ticks;
    ops.sleep_ms = sleep_ms;
    ops.p1_buttons = buttons;
    ops.p1_left_x = left_x;
    ops.p1_pad_instance = no_pad;
    ops.key_held = key_held;
    ops.p1_bound_key_held = bound_key;
    ops.any_gamepad_button_held = gamepad_button;
    ops.p1_pad_word = word;
    ops.p1_stop_feedback = nothing;
    ops.p1_stop_rumble = nothing;
    ops.present = present;
    ops.osd = osd;
    ops.audio_paused = audio;
    ops.window_fullscreen = fullscreen;
    ops.set_fullscreen = set_fullscreen;
    ops.set_window_title = title;
    ops.window_title = get_title;
    ops.shutdown = shutdown;
    ops.save_options = save_options;
    ops.relaunch = relaunch;
    ops.relaunch_launcher = relaunch_launcher;
    ops.exit_process = exit_process;
    pause_host_set_ops_for_test(&ops);
}

void PauseLoopTest::SetUpTestSuite() {
    // Must come before the video subsystem starts, since SDL chooses its driver then.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
}

void PauseLoopTest::TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

void PauseLoopTest::SetUp() {
    // Pumping first brings pending events into the queue, so the flush removes those too.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    host_keymap_load(nullptr);
    install_fake_host();
}

void PauseLoopTest::TearDown() {
    pause_host_set_ops_for_test(nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    psx_runtime_menu_power_on_reset();
    psx_disc_tray_power_on_reset();
    cdrom_disc_roster_set(nullptr, 0, 0);
    cdrom_init(nullptr);
}

void mount_two_discs() {
    const std::string dir = kelvane_test::test_out_dir();
    static const char* const k_names[] = {"DISC ONE", "DISC TWO"};
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        const std::string p = dir + "/pause_disc" + std::to_string(i + 1) + ".bin";
        ASSERT_TRUE(kelvane_test::write_raw_image(
            p, kelvane_test::build_iso_sectors(kelvane_test::sample_iso_files(), k_names[i], 8)));
        paths.push_back(p);
    }
    // Built only after paths is complete: growing that vector could move the strings and leave
    // these pointers dangling.
    std::vector<const char*> c;
    for (const auto& p : paths) c.push_back(p.c_str());
    cdrom_init(paths[0].c_str());
    cdrom_disc_roster_set(c.data(), int32_t(c.size()), 1);
    psx_runtime_menu_init();
}

}  // namespace pause_test
