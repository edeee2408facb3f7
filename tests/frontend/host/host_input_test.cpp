// Gamepads as player 1's pad: input.ini, source lists, sticks, hot keys, a
// virtual SDL controller bound end to end, and the force-feedback switches.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/host/host_haptic.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_input_services.h"
#include "frontend/host/keybinds.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/env.h"
#include "tests/runtime/core/cpu/interp_harness.h"

namespace fs = std::filesystem;

namespace {

// Follows a gamepad from its mapping file to the pad word that a guest program reads. The plain
// cases write input.ini or keybinds.ini into a private folder, load them and look at the maps;
// others use fakes for the haptic device and environment settings for held buttons. VirtualPadTest
// adds a virtual SDL controller, which refresh_player_devices binds to player 1. Player table,
// maps and key binds are process-wide, so they are reset around the cases. Pad words are active
// low: 0xFFFF means nothing is pressed.
class HostInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side out of each other's folder;
        // leftovers under the same id are removed first.
        dir_ = fs::temp_directory_path() / ("kelvane_input_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        host_input_power_on_reset();
    }
    void TearDown() override {
        host_input_power_on_reset();
        // Loading input.ini loads the keyboard binds as well, so both sets of state must be reset.
        psx_keybinds_power_on_reset();
        fs::remove_all(dir_);
    }
    void load(const std::string& text) {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the loader opens the file.
        std::ofstream(dir_ / "input.ini") << text;
        testing::internal::CaptureStdout();
        // The loader is given the path of a program and looks for input.ini beside it. No such
        // program has to exist.
        load_input_config((dir_ / "brightmoor").string().c_str());
        testing::internal::GetCapturedStdout();
    }
    // A file that cannot be opened reads as an empty string.
    static std::string slurp(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    fs::path dir_;
};

std::vector<ControllerSource> parse(const char* s) { return parse_source_list(s); }

TEST_F(HostInputTest, SourceListParsing) {
    using V = std::vector<std::pair<int, int>>;
    // Kind 1 is a button, kind 2 the positive half of an axis and kind 3 the negative half.
    auto flat = [](const std::vector<ControllerSource>& v) {
        V out;
        for (auto& s : v) out.push_back({s.kind, s.index});
        return out;
    };
    struct Case {
        const char* text;
        V want;
    };
    // Names ignore case. A stick axis needs a sign, so plain "lefty" gives nothing, while a
    // trigger without one counts as positive. A sign after a button or a stick direction is
    // ignored, so "rsright-" is still positive right X. "none", "disabled", empty entries and
    // unknown names add no source.
    const Case cases[] = {
        {"a, rightshoulder", {{1, SDL_CONTROLLER_BUTTON_A}, {1, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}}},
        {"none", {}},
        {"disabled, , ", {}},
        {"lefttrigger-", {{3, SDL_CONTROLLER_AXIS_TRIGGERLEFT}}},
        {"RT", {{2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}}},
        {"lefty", {}},
        {"lefty-, LEFTX+", {{3, SDL_CONTROLLER_AXIS_LEFTY}, {2, SDL_CONTROLLER_AXIS_LEFTX}}},
        {"lsup, rsright-", {{3, SDL_CONTROLLER_AXIS_LEFTY}, {2, SDL_CONTROLLER_AXIS_RIGHTX}}},
        {"view, menu, guide", {{1, SDL_CONTROLLER_BUTTON_BACK}, {1, SDL_CONTROLLER_BUTTON_START}, {1, SDL_CONTROLLER_BUTTON_GUIDE}}},
        {"b-, dpadleft", {{1, SDL_CONTROLLER_BUTTON_B}, {1, SDL_CONTROLLER_BUTTON_DPAD_LEFT}}},
        {"misc1, paddle2", {{1, SDL_CONTROLLER_BUTTON_MISC1}, {1, SDL_CONTROLLER_BUTTON_PADDLE2}}},
        {"nosuchthing, +", {}},
    };
    for (const Case& k : cases) EXPECT_EQ(flat(parse(k.text)), k.want) << k.text;
}

TEST_F(HostInputTest, MissingInputIniIsCreatedWithTheDefaults) {
    testing::internal::CaptureStdout();
    load_input_config((dir_ / "brightmoor").string().c_str());
    testing::internal::GetCapturedStdout();
    std::ifstream f(dir_ / "input.ini");
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    EXPECT_EQ(text.rfind("; Kelvane input mapping. PSX buttons", 0), 0u);
    EXPECT_NE(text.find("may append +/\xE2\x88\x92; both"), std::string::npos);
    EXPECT_NE(text.find("\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\nup = dpup\n"),
              std::string::npos);
    // The last 20 characters are exactly this line with its two newlines, so nothing may follow
    // the final mapping.
    EXPECT_EQ(text.substr(text.size() - 20), "\nrs_right = rightx+\n");
    EXPECT_TRUE(fs::exists(dir_ / "keybinds.ini"));  // the keyboard binds load too
    EXPECT_EQ(controller_default_map()[4].sources.size(), 1u);
}

// Files that exist but cannot be read stay as they are; the defaults apply.
// Root reads anything, so the loader runs as an unprivileged user in a child.
TEST_F(HostInputTest, UnreadableFilesAreLeftAloneAndTheDefaultsApply) {
    // Both files ask for something other than the defaults, so if either were read after all, the
    // check in the child would notice.
    const std::string input = "[mapping]\ncross = y\n", binds = "[player1]\ncross = Q\n";
    std::ofstream(dir_ / "input.ini") << input;
    std::ofstream(dir_ / "keybinds.ini") << binds;
    const uid_t nobody = 65534;
    for (const char* name : {"input.ini", "keybinds.ini"}) {
        // Mode 0200 lets the owner write but not read. The loader could therefore overwrite the
        // file, and must choose not to.
        ASSERT_EQ(0, ::chmod((dir_ / name).c_str(), 0200));
        if (::getuid() == 0) {
            // The child gives up root, so it has to own the files for the owner's write permission
            // to apply to it.
            ASSERT_EQ(0, ::chown((dir_ / name).c_str(), nobody, nobody));
        }
    }
    // An open folder lets the child create and replace files, so a lack of rights there cannot be
    // what keeps the two files intact.
    ASSERT_EQ(0, ::chmod(dir_.c_str(), 0777));
    const std::string err_path = (dir_ / "stderr.txt").string();
    // Flushing before the fork keeps the child from starting with a copy of the parent's unwritten
    // output.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The log is opened before the change of user; the descriptor stays usable afterwards.
        const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(fd, 2);
        // The group has to change first, since after setuid the process no longer has the right to
        // do it. Status 3 tells a failed change of user from status 4, which means wrong defaults.
        if (::getuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) _exit(3);
        load_input_config((dir_ / "brightmoor").string().c_str());
        const bool defaults = controller_default_map()[4].sources.size() == 1 &&
                              controller_default_map()[4].sources[0].index == SDL_CONTROLLER_BUTTON_A &&
                              psx_keybinds_get_button(1, 4) == 27;
        // _exit leaves at once, without running the test program's exit handlers a second time in
        // the child.
        _exit(defaults ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Without read permission the comparison below would see empty strings when the tests do not
    // run as root.
    for (const char* name : {"input.ini", "keybinds.ini"}) ::chmod((dir_ / name).c_str(), 0644);
    EXPECT_EQ(input, slurp(dir_ / "input.ini"));
    EXPECT_EQ(binds, slurp(dir_ / "keybinds.ini"));
    const std::string err = slurp(err_path);
    EXPECT_NE(err.find("kelvane: cannot read " + (dir_ / "input.ini").string() +
                       " (Permission denied); using the default gamepad mapping\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[Keybinds] Cannot read " + (dir_ / "keybinds.ini").string() +
                       " (Permission denied); keeping the binds in memory\n"),
              std::string::npos)
        << err;
}

// A writer killed at any moment leaves the file it replaces whole: the old
// text, the new one, or (for a file it creates) none.
TEST_F(HostInputTest, KilledWritersLeaveWholeFiles) {
    struct Writer {
        const char* file;
        void (*write)(int round);
    };
    const fs::path exe = dir_ / "brightmoor";
    // The writers are plain function pointers, so their lambdas cannot capture; the path reaches
    // them through this static.
    static std::string s_exe;
    s_exe = exe.string();
    const Writer writers[] = {
        // keybinds.ini rewritten with two alternating sets of binds.
        {"keybinds.ini",
         [](int i) {
             for (int p = 1; p <= 5; ++p)
                 for (int b = 0; b < 24; ++b) psx_keybinds_set_button(p, b, i % 2 ? 4 + b : 30 + b);
             psx_keybinds_save();
         }},
        // input.ini created again and again.
        {"input.ini",
         [](int) {
             std::remove((fs::path(s_exe).parent_path() / "input.ini").c_str());
             load_input_config(s_exe.c_str());
         }},
    };
    testing::internal::CaptureStdout();
    psx_keybinds_init((dir_.string() + "/").c_str());
    std::vector<std::string> whole[2];
    // Rounds 0 and 1 produce the two full texts of keybinds.ini. After a kill the file must equal
    // one of them byte for byte.
    writers[0].write(0);
    whole[0].push_back(slurp(dir_ / "keybinds.ini"));
    writers[0].write(1);
    whole[0].push_back(slurp(dir_ / "keybinds.ini"));
    writers[1].write(0);
    // This writer deletes the file before creating it, so a missing file is a fair result here,
    // next to the complete default text.
    whole[1] = {"(missing)", slurp(dir_ / "input.ini")};
    testing::internal::GetCapturedStdout();
    for (int w = 0; w < 2; ++w) {
        for (int round = 0; round < 8; ++round) {
            std::fflush(nullptr);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                // The child never leaves this loop by itself; only the signal ends it.
                for (int i = 0;; ++i) writers[w].write(i);
            }
            // The wait grows from 2 ms to 23 ms over the eight rounds, so the kill lands at
            // different points of the writing.
            usleep(2000 + 3000 * round);
            // SIGKILL cannot be caught, so the writer gets no chance to tidy up a half-finished
            // file.
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            const fs::path f = dir_ / writers[w].file;
            const std::string now = fs::exists(f) ? slurp(f) : "(missing)";
            EXPECT_TRUE(now == whole[w][0] || now == whole[w][1])
                << writers[w].file << " round " << round << ": " << now.size() << " bytes";
        }
    }
}

TEST_F(HostInputTest, GuidSectionsCopyTheDefaultAsItStands) {
    // The order of sections matters. The GUID section takes its copy when it opens, after cross =
    // x but before square = b. Its name is found in lower case, the text after the semicolon is
    // dropped, and a dead zone of 99999 is cut to 32767. Entries 4 to 7 of a map are cross,
    // circle, square and triangle.
    load("[mapping]\ncross = x\n[MAPPING.03000000XYZ]\ncircle = a ; comment\n[mapping]\nsquare = b\n"
         "[mapping.]\ntriangle = b\n[controller]\ndeadzone = 99999\nenabled = maybe\n");
    const PsxButtonMap* def = controller_default_map();
    const PsxButtonMap* guid = controller_guid_map("03000000xyz");
    ASSERT_NE(guid, nullptr);
    EXPECT_EQ(controller_guid_map_count(), 1u);
    EXPECT_EQ(guid[4].sources[0].index, SDL_CONTROLLER_BUTTON_X);   // copied from the default
    EXPECT_EQ(guid[5].sources[0].index, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(guid[6].sources[0].index, SDL_CONTROLLER_BUTTON_X);   // later [mapping] does not reach it
    EXPECT_EQ(def[6].sources[0].index, SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(def[7].sources[0].index, SDL_CONTROLLER_BUTTON_Y);    // "[mapping.]" selects nothing
    EXPECT_EQ(controller_deadzone, 32767);
    EXPECT_FALSE(def[0].sources.empty());  // "maybe" keeps it on

    PlayerInput p{};
    std::snprintf(p.preferred_guid, sizeof p.preferred_guid, "03000000XYZ");
    EXPECT_EQ(controller_map_for(&p), guid);
    std::snprintf(p.preferred_guid, sizeof p.preferred_guid, "other");
    EXPECT_EQ(controller_map_for(&p), def);
}

TEST_F(HostInputTest, DisabledAnywhereClearsEveryMap) {
    // The GUID section comes after the switch and sets a source of its own, yet ends up empty too.
    // The negative dead zone becomes 0.
    load("[controller]\nenabled = false\n[mapping.abc]\ncross = a\n[controller]\ndeadzone = -5\n");
    for (int i = 0; i < PSX_MAP_INPUTS; ++i) {
        EXPECT_TRUE(controller_default_map()[i].sources.empty()) << i;
        EXPECT_TRUE(controller_guid_map("abc")[i].sources.empty()) << i;
    }
    EXPECT_EQ(controller_deadzone, 0);
    // A reload starts on again.
    load("[mapping]\ncross = b\n");
    EXPECT_EQ(controller_default_map()[4].sources.size(), 1u);
    EXPECT_EQ(controller_guid_map_count(), 0u);
}

TEST_F(HostInputTest, StickConversion) {
    struct Case {
        int16_t x, y;
        int32_t dz, anti;
        uint8_t bx, by;
    };
    // A centred stick reads 128. 3000 lies inside the dead zone of 3277 and stays there. 3500 is
    // just outside, and the anti value of 16384 lifts it to about half travel, 128 + 64 = 192. A
    // full diagonal is held to a circle: each axis gets about 0.707 of 128, or 90.5 below centre,
    // which gives 37.
    const Case cases[] = {
        {32767, 0, 3277, 0, 255, 128},   {3000, 0, 3277, 0, 128, 128},     {0, 0, 0, 0, 128, 128},
        {-32768, 0, 3277, 0, 0, 128},    {0, 32767, 3277, 0, 128, 255},    {0, -32768, 3277, 0, 128, 0},
        {20000, 0, 32767, 0, 128, 128},  {3500, 0, 3277, 16384, 192, 128}, {-32768, -32768, 0, 0, 37, 37},
    };
    for (const Case& k : cases) {
        // Starting at 1, a value no row expects, shows up an output that was never written.
        uint8_t x = 1, y = 1;
        psx_stick_to_dualshock(k.x, k.y, k.dz, k.anti, &x, &y);
        EXPECT_EQ(x, k.bx) << k.x << "," << k.y;
        EXPECT_EQ(y, k.by) << k.x << "," << k.y;
    }
}

TEST_F(HostInputTest, WheelNames) {
    struct Case {
        const char* name;
        int want;
    };
    // Matching ignores case and looks for known names inside the text. Empty and null names are
    // simply not wheels.
    for (const Case& k : {Case{"Logitech G29 Driving Force Racing Wheel", 1}, Case{"Thrustmaster T300RS", 1},
                          Case{"MOZA R5", 1}, Case{"Xbox 360 Controller", 0}, Case{"", 0}, Case{nullptr, 0},
                          Case{"FANATEC CSL", 1}, Case{"tx racing", 1}})
        EXPECT_EQ(psx_controller_name_is_wheel(k.name), k.want) << (k.name ? k.name : "(null)");
}

// A recording haptic backend stands in for a wheel.
struct Recorder {
    int plays = 0, stops = 0;
};
Recorder s_rec;
void rec_play(void*, const PsxJogconFfb*, uint32_t) { ++s_rec.plays; }
void rec_stop(void*) { ++s_rec.stops; }

TEST_F(HostInputTest, ForceFeedbackSwitchStopsAPlayingEffect) {
    PsxHapticBackend fake{nullptr, rec_play, rec_stop};
    psx_jogcon_set_backend_for_test(&fake);
    s_rec = {};
    testing::internal::CaptureStdout();
    psx_jogcon_ffb_set_player_enabled(true);
    psx_jogcon_ffb_set_player_enabled(true);  // same value: no line
    // The state of a playing effect is set by hand. Switching off must then stop the backend once
    // and clear both the flag and the last command.
    g_players[0].ffb_playing = 1;
    g_players[0].ffb_last = PsxJogconFfb{100, 0};
    psx_jogcon_ffb_set_player_enabled(false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "kelvane: EXPERIMENTAL JogCon wheel force feedback on (player setting)\n"
              "kelvane: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n");
    EXPECT_EQ(s_rec.stops, 1);
    EXPECT_EQ(g_players[0].ffb_playing, 0);
    EXPECT_EQ(g_players[0].ffb_last.constant, 0);
    // Closing a player with a playing effect stops it too.
    g_players[0].ffb_playing = 1;
    close_player(&g_players[0]);
    EXPECT_EQ(s_rec.stops, 2);
    EXPECT_EQ(g_players[0].jogcon.constant_id, -1);
    psx_jogcon_set_backend_for_test(nullptr);
    // Without a device the SDL backend does nothing, and opening needs a joystick.
    PsxHapticBackend real{};
    psx_jogcon_haptic_backend(&real, &g_players[0].jogcon);
    PsxJogconFfb cmd{0, 0};
    real.play(real.context, &cmd, 120);
    real.stop(real.context);
    EXPECT_EQ(psx_jogcon_haptic_open(&g_players[0].jogcon, nullptr), 0);
    EXPECT_EQ(psx_jogcon_haptic_open(nullptr, nullptr), 0);
}

// A fake wheel under the SDL haptic calls records what the backend asks of it.
struct FakeWheel {
    // Effect ids are handed out from 0 in the order of creation, so the recorded ids show which
    // effect was made first.
    unsigned int caps = 0;
    int next_id = 0;
    std::vector<std::string> calls;
};
FakeWheel s_wheel;
std::string effect_text(const SDL_HapticEffect* e) {
    if (e->type == SDL_HAPTIC_SPRING)
        return "spring " + std::to_string(e->condition.right_coeff[0]) + "/" + std::to_string(e->condition.left_coeff[0]) +
               " " + std::to_string(e->condition.length) + "ms";
    return "constant " + std::to_string(e->constant.level) + " " + std::to_string(e->constant.length) + "ms";
}
// The entries follow the field order of HostHapticCalls. The open call returns the address of
// s_wheel just as a non-null handle; the fakes never read through it and use the global instead.
const HostHapticCalls k_fake_wheel = {
    [] { return 1; },
    [](SDL_Joystick*) { return reinterpret_cast<SDL_Haptic*>(&s_wheel); },
    [](SDL_Haptic*) { return s_wheel.caps; },
    [](SDL_Haptic*, SDL_HapticEffect* e) {
        s_wheel.calls.push_back("new " + effect_text(e));
        return s_wheel.next_id++;
    },
    [](SDL_Haptic*, int id, SDL_HapticEffect* e) {
        s_wheel.calls.push_back("update " + std::to_string(id) + " " + effect_text(e));
        return 0;
    },
    [](SDL_Haptic*, int id, Uint32 n) {
        s_wheel.calls.push_back("run " + std::to_string(id) + " x" + std::to_string(n));
        return 0;
    },
    [](SDL_Haptic*, int id) {
        s_wheel.calls.push_back("stop " + std::to_string(id));
        return 0;
    },
    [](SDL_Haptic*) {
        s_wheel.calls.push_back("stop all");
        return 0;
    },
    [](SDL_Haptic*) { s_wheel.calls.push_back("close"); },
};

// Opening a wheel makes the effects it supports; each command then updates
// and runs an effect with a nonzero value and stops one with zero, so {0, 0}
// stops both and a spring-only wheel ignores the constant level.
TEST_F(HostInputTest, ForceFeedbackPlaysOnTheWheelsOwnEffects) {
    using Calls = std::vector<std::string>;
    struct Step {
        PsxJogconFfb command;
        Calls want;
    };
    // Ids depend on what the wheel supports. With spring alone the spring effect is 0, so {9000,
    // 0} only gives "stop 0"; with both kinds the constant effect is 0 and the spring is 1.
    // Effects are made with a length of 120 ms, and each play replaces that with its own 80 ms.
    const struct {
        const char* name;
        unsigned int caps;
        int opened;
        Calls open_calls;
        std::vector<Step> steps;
    } wheels[] = {
        {"spring only", SDL_HAPTIC_SPRING, 1, {"new spring 0/0 120ms"},
         {{{9000, 0}, {"stop 0"}},
          {{0, 5000}, {"update 0 spring 5000/5000 80ms", "run 0 x1"}},
          {{0, 0}, {"stop 0"}}}},
        {"constant and spring", SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SPRING, 1,
         {"new constant 0 120ms", "new spring 0/0 120ms"},
         {{{-7000, 0}, {"update 0 constant -7000 80ms", "run 0 x1", "stop 1"}},
          {{0, 0}, {"stop 0", "stop 1"}},
          {{100, 200}, {"update 0 constant 100 80ms", "run 0 x1", "update 1 spring 200/200 80ms", "run 1 x1"}}}},
        {"no effects", SDL_HAPTIC_SINE | SDL_HAPTIC_GAIN, 0, {"close"}, {}},
    };
    host_haptic_set_calls_for_test(&k_fake_wheel);
    for (const auto& w : wheels) {
        SCOPED_TRACE(w.name);
        s_wheel = FakeWheel{};
        s_wheel.caps = w.caps;
        PsxJogconHaptic rec{};
        ASSERT_EQ(w.opened, psx_jogcon_haptic_open(&rec, &s_wheel));
        EXPECT_EQ(w.open_calls, s_wheel.calls);
        // A device with neither effect is closed again while opening and leaves no handle, so
        // there is nothing to play or close.
        if (!w.opened) {
            EXPECT_EQ(rec.haptic, nullptr);
            continue;
        }
        // The constant effect is created first and gets id 0; -1 marks an effect the wheel does
        // not have.
        EXPECT_EQ(rec.constant_id, w.caps & SDL_HAPTIC_CONSTANT ? 0 : -1);
        PsxHapticBackend b{};
        psx_jogcon_haptic_backend(&b, &rec);
        for (const Step& st : w.steps) {
            s_wheel.calls.clear();
            b.play(b.context, &st.command, 80);
            EXPECT_EQ(st.want, s_wheel.calls) << st.command.constant << "," << st.command.spring;
        }
        s_wheel.calls.clear();
        b.stop(b.context);
        psx_jogcon_haptic_close(&rec);
        // The first "stop all" comes from b.stop. Closing stops everything once more before it
        // lets the device go.
        EXPECT_EQ((Calls{"stop all", "stop all", "close"}), s_wheel.calls);
        EXPECT_EQ(rec.haptic, nullptr);
        EXPECT_EQ(rec.spring_id, -1);
    }
    host_haptic_set_calls_for_test(nullptr);
}

TEST_F(HostInputTest, HeldPadWordsFromTheEnvironment) {
    // The words are hexadecimal pad words, one for each port. In 0xBFFF bit 0x4000 is clear, which
    // presses cross.
    setenv("PSX_HOLD_PADS", "bfff,7fff", 1);
    env_reset_for_test();
    testing::internal::CaptureStdout();
    env_pad_hold_apply();
    // Applying the words a second time must not print the line again.
    env_pad_hold_apply();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kelvane: PSX_HOLD_PADS 2 port(s)\n");
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBFFF);
    // Only port 0 is modelled: the second word has nowhere to go.
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFF);
    unsetenv("PSX_HOLD_PADS");
    env_reset_for_test();
}

// With a frame count the words are held from the first frame for that many
// frames; after that the frame's own input stays.
TEST_F(HostInputTest, HeldPadWordsAreLetGoAfterTheirFrames) {
    setenv("PSX_HOLD_PADS", "bfff", 1);
    setenv("PSX_HOLD_PADS_FRAMES", "3", 1);
    env_reset_for_test();
    testing::internal::CaptureStdout();
    // The hold counts from the first frame on which it is applied, whatever the counter reads
    // then, and not from frame 0.
    const uint64_t first = g_frame_count;
    for (uint64_t f = 0; f < 6; ++f) {
        g_frame_count = first + f;
        // Each frame writes its own idle input first, as a running program would. Without this the
        // held word would linger from the frame before and hide the release at frame 3.
        sio_set_pad_state_slot(0, 0xFFFF);
        env_pad_hold_apply();
        EXPECT_EQ(sio_get_pad_buttons_slot(0), f < 3 ? 0xBFFF : 0xFFFF) << "frame " << f;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kelvane: PSX_HOLD_PADS 1 port(s) for 3 frame(s)\n");
    g_frame_count = first;
    unsetenv("PSX_HOLD_PADS");
    unsetenv("PSX_HOLD_PADS_FRAMES");
    env_reset_for_test();
}

// A virtual SDL game controller stands in for a real one.
class VirtualPadTest : public HostInputTest {
protected:
    void SetUp() override {
        HostInputTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
        // The virtual button and axis setters need an open joystick, so the test keeps its own
        // handle beside the one that player 1 opens.
        js_ = SDL_JoystickOpen(index_);
        ASSERT_NE(js_, nullptr) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(index_));
    }
    void TearDown() override {
        // Player 1 has to let go of the controller before the joystick is closed, the virtual
        // device detached and the subsystem shut down.
        host_input_power_on_reset();
        if (js_) SDL_JoystickClose(js_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        HostInputTest::TearDown();
    }
    void press(int button, bool down) {
        SDL_JoystickSetVirtualButton(js_, button, down ? 1 : 0);
        // A virtual button just stores its new state; the update carries it into what the
        // controller functions report.
        SDL_GameControllerUpdate();
    }
    void axis(int a, int16_t v) {
        SDL_JoystickSetVirtualAxis(js_, a, v);
        SDL_GameControllerUpdate();
    }
    void bind() {
        g_players[0].source = 2;
        testing::internal::CaptureStdout();
        refresh_player_devices();
        log_ = testing::internal::GetCapturedStdout();
        // A failed assertion in a helper returns from the helper only, so the calling case still
        // runs on.
        ASSERT_NE(g_players[0].gamepad, nullptr);
    }
    uint16_t word(bool analog) {
        // The last argument is a mask of SDL buttons to leave out, as the case below shows with A.
        return controller_pad_buttons(controller_map_for(&g_players[0]), g_players[0].gamepad, analog, 0, 0);
    }
    int index_ = -1;
    SDL_Joystick* js_ = nullptr;
    std::string log_;
};

TEST_F(VirtualPadTest, BindsToPlayerOneAndReadsButtonsAndSticks) {
    // No attached pad has this GUID. Binding must take the pad that is there and store its GUID in
    // place of this one.
    std::snprintf(g_players[0].preferred_guid, sizeof g_players[0].preferred_guid, "ffffffffffffffffffffffffffffffff");
    bind();
    EXPECT_EQ(log_.rfind("kelvane runtime: opened controller for slot 1 (instance ", 0), 0u) << log_;
    EXPECT_STRNE(g_players[0].preferred_guid, "ffffffffffffffffffffffffffffffff");  // the pad's own GUID now
    EXPECT_EQ(g_players[0].instance_id, SDL_JoystickInstanceID(js_));
    EXPECT_EQ(sio_get_pad_connected(0), 1);

    EXPECT_EQ(word(true), 0xFFFF);
    press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(word(true), 0xFFFF & ~0x4000);
    EXPECT_EQ(controller_pad_buttons(controller_map_for(&g_players[0]), g_players[0].gamepad, true, 0,
                                     1u << SDL_CONTROLLER_BUTTON_A),
              0xFFFF);
    press(SDL_CONTROLLER_BUTTON_A, false);
    axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    EXPECT_EQ(word(true), 0xFFFF);            // analog: the stick is a stick
    EXPECT_EQ(word(false), 0xFFFF & ~0x0010);  // digital: ls_up presses d-pad up
    uint8_t sticks[4];
    // The first two bytes are left X and left Y: centred X gives 128 and full up gives 0.
    pad_sticks_for(&g_players[0], 1, sticks);
    EXPECT_EQ(sticks[0], 128);
    EXPECT_EQ(sticks[1], 0);
    axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_EQ(word(true), 0xFFFF & ~0x0100);  // triggers count in analog mode
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);

    uint8_t mod[4];
    // Slot 0 has the bound pad, while slot 1 has none and returns 0.
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, mod), 1);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(1, mod), 0);

    // Unplugged: the next refresh lets it go.
    SDL_JoystickClose(js_);
    // Clearing the handle here and the index below keeps TearDown from closing or detaching the
    // device twice.
    js_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
    index_ = -1;
    SDL_GameControllerUpdate();
    refresh_player_devices();
    EXPECT_EQ(g_players[0].gamepad, nullptr);
    EXPECT_EQ(g_players[0].instance_id, -1);
}

TEST_F(VirtualPadTest, HotKeyCodes) {
    bind();
    struct Case {
        std::vector<int> buttons;
        int hotkey;
        int32_t code;
        bool want;
    };
    const int A = SDL_CONTROLLER_BUTTON_A, X = SDL_CONTROLLER_BUTTON_X, BACK = SDL_CONTROLLER_BUTTON_BACK;
    // Codes above 1000 hold a button mask: 1005 is bits 0 and 2, A with X. A mask with a single
    // button also needs Back, as does the plain code 1 for A. Code 0, code 50 and masks with bit
    // 22 or 26 never fire here.
    const Case cases[] = {
        {{A, X}, 3, 1005, true},   {{A}, 3, 1005, false},   {{A}, 3, 1001, false},
        {{A, BACK}, 3, 1001, true}, {{A, BACK}, 3, 1, true}, {{A}, 3, 1, false},
        {{A, BACK}, 3, 0, false},   {{A, BACK}, 3, 50, false}, {{BACK}, 3, 1000 + (1 << 26), false},
        {{BACK}, 3, 1000 + (1 << 22), false},
    };
    for (const Case& k : cases) {
        for (int b : k.buttons) press(b, true);
        EXPECT_EQ(hotkey_shortcut_down(k.hotkey, k.code), k.want) << k.code;
        for (int b : k.buttons) press(b, false);
    }
    // Exempt hot keys skip Back; rewind (0) only while rewind may run.
    press(A, true);
    // The mask has one bit for each hot key, so this exempts 3 and 0.
    g_direct_shortcut_allowed = (1u << 3) | 1u;
    EXPECT_TRUE(hotkey_shortcut_down(3, 1001));
    EXPECT_FALSE(hotkey_shortcut_down(0, 1001));
    g_rewind_enabled = true;
    EXPECT_TRUE(hotkey_shortcut_down(0, 1001));
    g_rewind_enabled = false;
    g_direct_shortcut_allowed = 0;
    press(A, false);
    // Axis codes: 103 is axis 1 (left Y) above +16,000 with Back.
    press(BACK, true);
    axis(SDL_CONTROLLER_AXIS_LEFTY, 20000);
    EXPECT_TRUE(hotkey_shortcut_down(3, 103));
    EXPECT_FALSE(hotkey_shortcut_down(3, 102));
    // The stick is still pushed at this point, so the code fails for want of Back alone.
    press(BACK, false);
    EXPECT_FALSE(hotkey_shortcut_down(3, 103));
}

// This case needs the interpreter's fixture, so it attaches and frees the virtual pad itself
// rather than through VirtualPadTest.
class VirtualPadGuest : public interp_test::InterpTest {};

// The pressed virtual button reaches a guest program polling the pad port.
TEST_F(VirtualPadGuest, PressedButtonShowsInThePolledPadWord) {
    host_input_power_on_reset();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0);
    SDL_Joystick* js = SDL_JoystickOpen(index);
    sio_init();
    g_players[0].source = 2;
    g_players[0].mode = 2;
    testing::internal::CaptureStdout();
    refresh_player_devices();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(g_players[0].gamepad, nullptr);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_GameControllerUpdate();
    // The word is computed once, before the guest starts; nothing refreshes it while the guest
    // runs.
    sio_set_pad_state_slot(0, controller_pad_buttons(controller_map_for(&g_players[0]), g_players[0].gamepad, false,
                                                     0, 0));
    const uint32_t entry = load_guest("netplay_pad_poll");
    ASSERT_NE(0u, entry);
    ASSERT_TRUE(run(entry, interp_test::k_stop, 4000000));
    // The guest program leaves the bytes it polled at this offset in RAM.
    const uint8_t* log = memory_get_ram_ptr() + 0x100000;
    EXPECT_EQ(log[1], 0x41);               // a digital pad
    // Start is bit 3 of the low byte and active low, so the byte reads 0xF7; the high byte below
    // stays 0xFF because nothing else is pressed.
    EXPECT_EQ(log[3], 0xFF & ~0x08);       // Start pressed, low byte
    EXPECT_EQ(log[4], 0xFF);
    host_input_power_on_reset();
    SDL_JoystickClose(js);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
