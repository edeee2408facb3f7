// The in-game menu host against a fake provider: the table, attachment and
// its refusals, every callback, restart bits, the debug JSON, the pause
// service applying posted requests, and the relaunch in a child process.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "debug/crash/crash_report.h"
#include "debug/debug_server.h"
#include "frontend/command_line.h"
#include "frontend/disc_tray.h"
#include "frontend/launch_paths.h"
#include "frontend/menu_host.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "mods/plugins/mod_host_enh.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/config/game_options.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/host/env.h"
#include "tests/debug/loopback_client.h"
#include "tests/frontend/pause_loops_support.h"
#include "tests/support/guest_exe.h"
#include "ui/tessel_ui_psx.h"

using namespace pause_test;

namespace {

// A file that can't be opened gives an empty string rather than an error; the relaunch test relies
// on that to tell that no report was written.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A relaunched test binary reports what it found at its start and ends at
// once, before any test runs: whether it is the same process, the descriptors
// it was handed, the options file's text and its own arguments.
const int s_relaunch_probe = [] {
    // The relaunch test sets these variables in its child just before it asks for the relaunch. In
    // an ordinary run the mark and options variables are absent, the initializer returns 0 and the
    // tests go ahead. Being a static initializer, it runs before main.
    const char* mark = std::getenv("KELVANE_TEST_RELAUNCH_MARK");
    const char* options = std::getenv("KELVANE_TEST_RELAUNCH_OPTIONS");
    const char* pid = std::getenv("KELVANE_TEST_RELAUNCH_PID");
    if (!mark || !options) return 0;
    // The descriptors first: what this report opens itself was not handed over.
    std::vector<int> fds;
    // Listing the directory opens a descriptor of its own, so dirfd(d) is left out along with the
    // "." and ".." entries.
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(d)) fds.push_back(std::atoi(e->d_name));
        closedir(d);
    }
    // Directory order is not numeric order, and the test looks for the exact text "fds: 0 1 2".
    std::sort(fds.begin(), fds.end());
    std::string fd_text;
    for (int fd : fds) fd_text += " " + std::to_string(fd);
    std::string cmdline = read_file("/proc/self/cmdline");
    // The kernel separates the arguments with NUL bytes; spaces make them one line of plain text
    // in the report.
    for (char& c : cmdline)
        if (c == 0) c = ' ';
    // Replacing the process image keeps the process id, so the id stored before the relaunch must
    // equal the current one. A newly spawned process would report "other".
    const bool same = pid && std::atol(pid) == long(getpid());
    // The report is written under a temporary name and renamed when complete, so the mark never
    // exists half written. The temporary stream is closed at the end of its statement, before the
    // rename.
    const std::string tmp = std::string(mark) + ".tmp";
    std::ofstream(tmp) << "pid: " << (same ? "same" : "other") << "\nfds:" << fd_text << "\nargv: " << cmdline
                       << "\noptions:\n"
                       << read_file(options);
    std::rename(tmp.c_str(), mark);
    // Status 0 is what the waiting death test expects. _exit also skips static destructors and
    // exit handlers, which have no business running this early in start-up.
    _exit(0);
}();

// Records what the host does to a provider and holds the answers it gets back. A test writes open
// directly to play the user opening or closing the menu; the host changes the same field through
// p_set_open.
struct FakeProvider {
    int attach_result = 1;
    int attach_calls = 0;
    const PsxMenuHost* host = nullptr;
    void* window = nullptr;
    int open = 0;
    std::vector<int> set_open_calls;
    int events = 0;
    int draws = 0, draw_w = 0, draw_h = 0;
};
FakeProvider s_p;

// Counts the call and keeps the host pointer before deciding, so a refused attachment still shows
// up in attach_calls. A null host or a version other than 1 is refused whatever attach_result
// says.
int p_attach(void* user, void* window, void*, const PsxMenuHost* host) {
    auto* p = static_cast<FakeProvider*>(user);
    p->attach_calls += 1;
    p->host = host;
    p->window = window;
    return host && host->version == 1 ? p->attach_result : 0;
}
// Returning 1 claims the event, which is why the input sink's dispatch reports true in the
// attachment test.
int p_event(void* user, const void*) {
    static_cast<FakeProvider*>(user)->events += 1;
    return 1;
}
int p_is_open(void* user) { return static_cast<FakeProvider*>(user)->open; }
// Keeps the history as well as the state: the list shows whether the host opened or closed the
// menu and how often, while open makes the next p_is_open agree with the last call.
void p_set_open(void* user, int open) {
    auto* p = static_cast<FakeProvider*>(user);
    p->set_open_calls.push_back(open);
    p->open = open;
}
void p_draw(void* user, int w, int h) {
    auto* p = static_cast<FakeProvider*>(user);
    p->draws += 1;
    p->draw_w = w;
    p->draw_h = h;
}

// The quotes inside the name are deliberate: the ready line must print them as they are and the
// debug JSON must escape them. &s_p comes back as the user argument of each callback.
PsxMenuProvider s_table = {1, "fake \"menu\"", &s_p, p_attach, p_event, p_is_open, p_set_open, p_draw, nullptr};

// Puts the process-wide state that attachment depends on into a known condition: no PSX_OVERLAY,
// OpenGL active, not headless. The refusal test then breaks these conditions one at a time.
class MenuHost : public PauseLoopTest {
protected:
    void SetUp() override {
        PauseLoopTest::SetUp();
        s_p = FakeProvider{};
        unsetenv("PSX_OVERLAY");
        g_host_present.gl_active = 1;
        g_headless = false;
    }
    // The menu host, its hooks and the lobby request are global, so they are put back here, before
    // the base fixture takes down its own part; otherwise an attached provider would carry over
    // into the next test.
    void TearDown() override {
        g_host_present.gl_active = 0;
        psx_clear_return_to_lobby();
        menu_host_power_on_reset();
        host_hooks_power_on_reset();
        PauseLoopTest::TearDown();
    }
    // Registration has to come before set-up, because set-up picks the provider. Standard output
    // is captured around set-up alone, so line holds just what set-up printed.
    void attach() {
        ASSERT_EQ(1, psx_menu_set_provider(&s_table));
        testing::internal::CaptureStdout();
        vivova_overlay_setup("/opt/game/brightmoor", "Brightmoor");
        line = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(g_menu_overlay.on);
    }
    std::string line;
};

TEST_F(MenuHost, TheTableIsVersionOneWithEveryCallback) {
    EXPECT_EQ(g_menu_host.version, 1u);
    const void* callbacks[] = {
        reinterpret_cast<const void*>(g_menu_host.set_paused),
        reinterpret_cast<const void*>(g_menu_host.netplay_active),
        reinterpret_cast<const void*>(g_menu_host.video_get),
        reinterpret_cast<const void*>(g_menu_host.video_apply),
        reinterpret_cast<const void*>(g_menu_host.mod_set),
        reinterpret_cast<const void*>(g_menu_host.reload_bindings),
        reinterpret_cast<const void*>(g_menu_host.request_exit),
        reinterpret_cast<const void*>(g_menu_host.disc_count),
        reinterpret_cast<const void*>(g_menu_host.disc_mounted),
        reinterpret_cast<const void*>(g_menu_host.disc_path),
        reinterpret_cast<const void*>(g_menu_host.disc_insert),
        reinterpret_cast<const void*>(g_menu_host.launcher_game_info),
        reinterpret_cast<const void*>(g_menu_host.launcher_settings_get),
        reinterpret_cast<const void*>(g_menu_host.launcher_settings_apply),
    };
    for (const void* c : callbacks) EXPECT_NE(c, nullptr);
    // The path is filled in at attachment, from the program's directory; until then it stays null.
    EXPECT_EQ(g_menu_host.assets_path, nullptr);
}

TEST_F(MenuHost, ARegisteredProviderAttachesAndTakesInputAndDraws) {
    mount_two_discs();
    attach();
    EXPECT_EQ(line, "kelvane: in-game menu ready (fake \"menu\")\n");
    EXPECT_EQ(s_p.host, &g_menu_host);
    // With a registered provider the default selection stays 0; the built-in provider, used when
    // none is registered, gives 1.
    EXPECT_EQ(g_menu_host.default_selection, 0);
    // The asset and settings paths are derived from the directory of argv[0], so the expected
    // values go through the same helper instead of being spelled out.
    const std::filesystem::path dir = exe_dir_from_argv("/opt/game/brightmoor");
    EXPECT_EQ(std::string(g_menu_host.assets_path), (dir / "assets").string());
    EXPECT_EQ(g_menu_overlay.keybinds, (dir / "keybinds.ini").string());
    EXPECT_EQ(g_menu_overlay.config, (dir / "config.ini").string());
    EXPECT_EQ(g_menu_overlay.argv0, "/opt/game/brightmoor");
    EXPECT_EQ(g_menu_overlay.name, "Brightmoor");
    // Only the type is set: the fake provider ignores the event's contents, and the test needs
    // only to see it delivered.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    EXPECT_TRUE(psx_host_input_sink_dispatch(&e));
    EXPECT_EQ(s_p.events, 1);
    psx_host_overlay_draw(640, 480);
    EXPECT_EQ(s_p.draws, 1);
    EXPECT_EQ(s_p.draw_w, 640);
    EXPECT_EQ(s_p.draw_h, 480);
    EXPECT_FALSE(psx_runtime_menu_open()) << "the fallback menu steps aside";
    // Set-up runs once: a second call attaches nothing more.
    vivova_overlay_setup("/elsewhere/brightmoor", "Other");
    EXPECT_EQ(s_p.attach_calls, 1);
    EXPECT_EQ(g_menu_overlay.name, "Brightmoor");
}

TEST_F(MenuHost, SetUpRefusesAndTheFallbackMenuStays) {
    // Each row spoils one condition and leaves the others good, so a failure points at one check.
    // attach_calls tells the two kinds of refusal apart: the first four rows stop before the
    // provider is asked, and only the last gets as far as its attach function and is turned down
    // there.
    const struct {
        const char* name;
        const char* overlay;  // PSX_OVERLAY, null unset
        bool registered, gl, headless;
        int attach_result;
        int default_selection;
        int attach_calls;
    } cases[] = {
        {"switched off", "0", true, true, false, 1, 0, 0},
        {"switched off by any leading 0", "0x", true, true, false, 1, 0, 0},
        {"no OpenGL", nullptr, true, false, false, 1, 0, 0},
        {"headless", nullptr, true, true, true, 1, 0, 0},
        {"attach refused", nullptr, true, true, false, 0, 0, 1},
    };
    mount_two_discs();
    for (const auto& c : cases) {
        // Set-up attaches once per power-on, so each row starts from a reset host. The resets come
        // before the registration below, which belongs to the row.
        menu_host_power_on_reset();
        host_hooks_power_on_reset();
        // A successful attachment switches the fallback menu off. Switching it on before each row
        // makes the later check speak for this row alone.
        psx_runtime_menu_set_fallback_enabled(1);
        s_p = FakeProvider{};
        s_p.attach_result = c.attach_result;
        if (c.overlay) setenv("PSX_OVERLAY", c.overlay, 1);
        else unsetenv("PSX_OVERLAY");
        env_reset_for_test();
        if (c.registered) psx_menu_set_provider(&s_table);
        g_host_present.gl_active = c.gl ? 1 : 0;
        g_headless = c.headless;
        vivova_overlay_setup("/opt/game/brightmoor", "Brightmoor");
        EXPECT_FALSE(g_menu_overlay.on) << c.name;
        EXPECT_EQ(g_menu_overlay.provider, nullptr) << c.name;
        EXPECT_EQ(psx_host_overlay_has_draw(), 0) << c.name;
        EXPECT_EQ(g_menu_host.default_selection, c.default_selection) << c.name;
        EXPECT_EQ(s_p.attach_calls, c.attach_calls) << c.name;
        // This really opens the fallback menu, so it is closed again before the next row.
        EXPECT_TRUE(psx_runtime_menu_open()) << c.name;
        psx_runtime_menu_close();
    }
    unsetenv("PSX_OVERLAY");
    env_reset_for_test();
    g_headless = false;
}

// No psx_menu_set_provider call is made here, so set-up has to fall back on the provider from
// tessel_ui_psx.
TEST_F(MenuHost, WithoutARegisteredProviderTheBuiltInOneServesEveryDisc) {
    const struct {
        const char* name;
        int discs;
        bool attached;
    } cases[] = {{"two discs", 2, true}, {"one disc", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mount_two_discs();
        // mount_two_discs runs for both rows because it also supplies the image files; the
        // one-disc row then replaces the roster with the first of those images.
        if (c.discs == 1) {
            const std::string first = kelvane_test::test_out_dir() + "/pause_disc1.bin";
            const char* const one[] = {first.c_str()};
            cdrom_disc_roster_set(one, 1, 1);
        }
        // A single disc is a roster of one.
        ASSERT_EQ(psx_disc_tray_disc_count(), c.discs);
        menu_host_power_on_reset();
        host_hooks_power_on_reset();
        tessel_ui_psx_power_on_reset();
        psx_runtime_menu_set_fallback_enabled(1);
        vivova_overlay_setup("/opt/game/brightmoor", "Brightmoor");
        EXPECT_EQ(g_menu_host.default_selection, 1);
        EXPECT_EQ(g_menu_overlay.on, c.attached);
        EXPECT_EQ(g_menu_overlay.provider, c.attached ? tessel_ui_psx_menu_provider() : nullptr);
        EXPECT_EQ(psx_host_overlay_has_draw(), c.attached ? 1 : 0);
        if (c.attached) {
            EXPECT_FALSE(psx_runtime_menu_open()) << "the fallback menu is switched off";
        }
        psx_runtime_menu_close();
        // The built-in provider is told to let go while the host still names it, before the next
        // row resets both sides and attaches anew.
        if (g_menu_overlay.provider) g_menu_overlay.provider->detach(g_menu_overlay.provider->user);
    }
}

// The callbacks only leave requests in g_menu_overlay; nothing is paused, closed or reloaded until
// host_pause_service picks them up. So the test checks the stored values and not their effects.
TEST_F(MenuHost, PauseAndExitRequestsFollowTheRules) {
    EXPECT_EQ(mh_set_paused(1), 1);
    EXPECT_EQ(g_menu_overlay.pause_wanted.load(), 1);
    EXPECT_EQ(mh_set_paused(0), 1);
    EXPECT_EQ(g_menu_overlay.pause_wanted.load(), 0);
    {
        // netplay is guarded by the overlay's mutex, unlike the atomic request fields. The block
        // ends the lock before the callbacks run.
        std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
        g_menu_overlay.netplay = true;
    }
    EXPECT_EQ(mh_netplay_active(), 1);
    EXPECT_EQ(mh_set_paused(1), 0) << "no pause during netplay";
    EXPECT_EQ(g_menu_overlay.pause_wanted.load(), 0);
    // Only asking for a pause is refused during netplay. Giving one up is still accepted, so a
    // menu can always withdraw its request.
    EXPECT_EQ(mh_set_paused(0), 1);
    // The stored value is the mode plus one, which leaves 0 free to mean no request: mode 2 is
    // stored as 3. A mode outside 0 to 2 is stored as 1, the same as mode 0, so 7 and -1 both
    // become a plain quit.
    const struct {
        int mode, stored;
    } exits[] = {{0, 1}, {1, 2}, {2, 3}, {7, 1}, {-1, 1}, {3, 1}};
    for (const auto& e : exits) {
        mh_request_exit(e.mode);
        // exchange(0) reads the request and clears it in one step, so each row sees only its own.
        EXPECT_EQ(g_menu_overlay.exit.exchange(0), e.stored) << e.mode;
    }
    mh_reload_bindings();
    EXPECT_EQ(g_menu_overlay.reload_binds.load(), 1);
}

TEST_F(MenuHost, DiscAnswersComeFromTheTrayAndInsertsWait) {
    EXPECT_EQ(mh_disc_count(), 0);
    EXPECT_EQ(mh_disc_insert(1), -1) << "no disc set";
    mount_two_discs();
    EXPECT_EQ(mh_disc_count(), 2);
    EXPECT_EQ(mh_disc_mounted(), 1);
    EXPECT_NE(std::string(mh_disc_path(2)).find("pause_disc2.bin"), std::string::npos);
    // Disc numbers start at 1, so with two discs both 0 and 3 are out of range. A refused number
    // must leave disc_request at 0, its value for no request.
    EXPECT_EQ(mh_disc_insert(0), -1);
    EXPECT_EQ(mh_disc_insert(3), -1);
    EXPECT_EQ(g_menu_overlay.disc_request.load(), 0);
    // Here 0 means accepted and -1 refused, the reverse of the callbacks that return 1 for
    // success.
    EXPECT_EQ(mh_disc_insert(2), 0);
    EXPECT_EQ(mh_disc_insert(1), 0);
    EXPECT_EQ(g_menu_overlay.disc_request.load(), 1) << "a later request replaces one not yet taken";
    EXPECT_EQ(mh_disc_mounted(), 1) << "the change waits for the emulation thread";
}

TEST_F(MenuHost, RestartBitsCompareWithTheSettingsInForceAndApplied) {
    // As the rows below show, the fields run: fullscreen, frame generation, renderer, internal
    // resolution, scale, render thread, present thread, supersampling. The last is in thousandths,
    // so 1000 is a factor of one.
    const PsxHostVideoSettings boot = {0, 0, 1, 2, 3, 0, 0, 1000};
    // Bit 1 stands for the renderer, 2 for scale, resolution or supersampling, 4 for either thread
    // setting, and bit 31 for a change held back until the netplay match ends. The row going back
    // to the applied resolution has 4 current and 2 at boot; asking for 2 gives 0, because the
    // running program already uses it.
    const struct {
        const char* name;
        PsxHostVideoSettings current;
        PsxHostVideoSettings request;
        bool netplay;
        uint32_t bits;
    } cases[] = {
        {"nothing", boot, boot, false, 0},
        {"renderer", boot, {0, 0, 0, 2, 3, 0, 0, 1000}, false, 1},
        {"scale", boot, {0, 0, 1, 2, 4, 0, 0, 1000}, false, 2},
        {"render thread", boot, {0, 0, 1, 2, 3, 1, 0, 1000}, false, 4},
        {"present thread", boot, {0, 0, 1, 2, 3, 0, 1, 1000}, false, 4},
        {"resolution needs the restart here", boot, {0, 0, 1, 4, 3, 0, 0, 1000}, false, 2},
        {"supersampling too", boot, {0, 0, 1, 2, 3, 0, 0, 2000}, false, 2},
        {"back to the applied resolution", {0, 0, 1, 4, 3, 0, 0, 1000}, boot, false, 0},
        {"fullscreen is live", boot, {1, 0, 1, 2, 3, 0, 0, 1000}, false, 0},
        {"fullscreen during netplay", boot, {1, 0, 1, 2, 3, 0, 0, 1000}, true, 0},
        {"frame generation waits for the match", boot, {0, 1, 1, 2, 3, 0, 0, 1000}, true, 1u << 31},
    };
    for (const auto& c : cases) {
        {
            // Settings and netplay flag are changed together under the lock, which is released
            // before the calls that work on the same state.
            std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
            g_menu_overlay.video_boot = boot;
            g_menu_overlay.video_current = c.current;
            g_menu_overlay.netplay = c.netplay;
        }
        EXPECT_EQ(mh_restart_bits(&c.request), c.bits) << c.name;
        // Applying returns the same bits as the plain query but also posts the request, and it
        // does so even when a restart is needed or nothing has changed.
        EXPECT_EQ(mh_video_apply(&c.request), c.bits) << c.name;
        PsxHostVideoSettings posted;
        {
            std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
            EXPECT_TRUE(g_menu_overlay.video_pending);
            posted = g_menu_overlay.video_post;
            // Taking the request by hand stands in for the pause service. Without this, the next
            // row's check of video_pending would pass on the old post.
            g_menu_overlay.video_pending = false;
        }
        EXPECT_EQ(std::memcmp(&posted, &c.request, sizeof posted), 0) << c.name;
    }
    // A null request gives no bits and a null destination is ignored; the menu may pass either
    // without a crash.
    EXPECT_EQ(mh_video_apply(nullptr), 0u);
    PsxHostVideoSettings out = {};
    mh_video_get(&out);
    EXPECT_EQ(out.internal_resolution, 2);
    mh_video_get(nullptr);
}

// The launcher knows fewer settings than the host, so its fields are laid over the current ones.
// Resolution 4, scale 3 and supersampling 1000 come through unchanged in both rows.
TEST_F(MenuHost, LauncherSettingsBecomeAVideoRequest) {
    const PsxHostVideoSettings current = {2, 0, 1, 4, 3, 0, 0, 1000};
    // In the first row a fullscreen field of 0 turns kind 2 into windowed. In the second a field
    // of 1 keeps the current kind 2 rather than forcing kind 1, and the flags given as 5 and 9
    // come out as 1.
    const struct {
        OvlLauncherVideo fields;
        PsxHostVideoSettings want;
    } cases[] = {
        {{0, 0, 1, 0, 0}, {0, 0, 1, 4, 3, 0, 0, 1000}},
        {{1, 5, 0, 1, 9}, {2, 1, 0, 4, 3, 1, 1, 1000}},
    };
    for (const auto& c : cases) {
        const PsxHostVideoSettings got = mh_launcher_video_request(&c.fields, &current);
        EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0);
    }
    const PsxHostVideoSettings windowed = {0, 0, 1, 4, 3, 0, 0, 1000};
    // A field of 2 means no more than "on": starting from windowed there is no kind to keep, so
    // the result is 1.
    const OvlLauncherVideo on = {2, 0, 1, 0, 0};
    EXPECT_EQ(mh_launcher_video_request(&on, &windowed).fullscreen, 1) << "windowed turns to kind 1";
    EXPECT_EQ(mh_launcher_settings_apply(nullptr), 0u);
    mh_launcher_settings_get(nullptr);
    mh_launcher_game_info(nullptr);
}

// The return value says whether the change can be taken live, not whether it was queued. All five
// calls return 0, yet the last two are queued; a null package, feature or value drops the change,
// while a null option is stored as an empty string.
TEST_F(MenuHost, ModChangesQueueInOrder) {
    EXPECT_EQ(mh_mod_set(nullptr, "f", "o", "v"), 0);
    EXPECT_EQ(mh_mod_set("m", nullptr, "o", "v"), 0);
    EXPECT_EQ(mh_mod_set("m", "f", "o", nullptr), 0);
    EXPECT_EQ(mh_mod_set("m", "feature", nullptr, "true"), 0);
    EXPECT_EQ(mh_mod_set("m", "feature", "speed", "3"), 0) << "the mod runtime applies nothing live";
    // Held to the end of the test because every check below reads the guarded queue.
    std::lock_guard<std::mutex> lock(g_menu_overlay.mu);
    ASSERT_EQ(g_menu_overlay.mod_posts.size(), 2u);
    EXPECT_EQ(g_menu_overlay.mod_posts[0].option, "");
    EXPECT_EQ(g_menu_overlay.mod_posts[0].value, "true");
    EXPECT_EQ(g_menu_overlay.mod_posts[1].option, "speed");
    EXPECT_EQ(g_menu_overlay.mod_posts[1].value, "3");
}

// The live applier is a plain function without a user pointer, so its count has to live at
// namespace scope.
int s_look_applied = 0;
void count_look(void) { ++s_look_applied; }

// A change made in the menu reaches the running plug-in at the next pause
// service: stored in the selection, taken live through the look applier (or
// withdrawn without one), and saved.
TEST_F(MenuHost, AModOptionChangeIsTakenLiveOrWithdrawn) {
    const std::string mods = kelvane_test::test_out_dir() + "/menu-mods";
    // An earlier run that stopped midway may have left a saved selection here, which would replace
    // the manifest's default of 40.
    std::filesystem::remove_all(mods);
    const std::string pkg = "psx.enhancement.crt-filter";
    std::filesystem::create_directories(mods + "/installed/" + pkg + "/1.0.0");
    std::ofstream(mods + "/installed/" + pkg + "/1.0.0/manifest.toml")
        << "format_version = 11\nid = \"" << pkg << "\"\nversion = \"1.0.0\"\nname = \"CRT\"\n[[target]]\n"
        << "game_id = \"*\"\n[[feature]]\nid = \"crt-filter\"\nname = \"CRT\"\ndefault_enabled = true\n"
        << "[[plugin]]\nfeature = \"crt-filter\"\nid = \"psx.crt-filter\"\n[[option]]\nfeature = \"crt-filter\"\n"
        << "id = \"scanline_strength\"\nlabel = \"S\"\ntype = \"integer\"\nmin = 1\nmax = 100\ndefault = 40\n";
    // A boot earlier in this program registers the session's appliers.
    psx_host_enh_reset_appliers_for_test();
    std::string error;
    ASSERT_TRUE(Kelvane::mod_runtime_initialize(mods, "GAME", 0, "", error)) << error;
    ASSERT_TRUE(Kelvane::mod_runtime_commit("", error, true)) << error;
    // The plug-in's requests are filled in from the selection at activation, hence the 40 read
    // back right after it.
    mod_runtime_activate_plugins();
    PsxHostEnhRequests r{};
    psx_host_enh_requests(&r);
    EXPECT_EQ(r.crt_scanline_strength, 40);
    attach();
    char value[16];
    // Reads the value the mod runtime currently reports. "<absent>" keeps a failed lookup distinct
    // from any real value in the failure message.
    const auto strength = [&] {
        return psx_mod_option_value(pkg.c_str(), "crt-filter", "scanline_strength", value, sizeof value)
                   ? std::string(value)
                   : std::string("<absent>");
    };

    EXPECT_EQ(mh_mod_set(pkg.c_str(), "crt-filter", "scanline_strength", "70"), 1) << "live capable";
    host_pause_service();  // no look applier: withdrawn, the selection keeps it
    EXPECT_EQ(strength(), "40");
    // The direct call returns 0 because no applier is set, confirming why the change to 70 was
    // withdrawn.
    EXPECT_EQ(psx_host_enh_apply_live(), 0);

    s_look_applied = 0;
    // The same change is now made with an applier in place. 80 differs from both 40 and the
    // withdrawn 70, so neither can pass for it.
    psx_host_enh_set_live_applier(count_look);
    EXPECT_EQ(mh_mod_set(pkg.c_str(), "crt-filter", "scanline_strength", "80"), 1);
    host_pause_service();
    EXPECT_EQ(s_look_applied, 1);
    EXPECT_EQ(strength(), "80");
    psx_host_enh_requests(&r);
    EXPECT_EQ(r.crt_scanline_strength, 80);
    // The service saves the selection itself, so the file is read straight after it, with no
    // separate save call.
    std::ifstream state(mods + "/state.toml");
    const std::string saved((std::istreambuf_iterator<char>(state)), {});
    EXPECT_NE(saved.find("\"scanline_strength\" = \"80\""), std::string::npos) << saved;

    // The applier, the requests and the mod runtime outlive the fixture. They are reset before the
    // directory they were loaded from is removed.
    psx_host_enh_reset_appliers_for_test();
    psx_host_enh_reset();
    Kelvane::mod_runtime_reset_for_test();
    std::filesystem::remove_all(mods);
}

TEST_F(MenuHost, TheDebugJsonNamesTheProviderEscaped) {
    char json[512];
    int n = psx_debug_menu_host_json(json, sizeof json);
    EXPECT_EQ(n, int(std::strlen(json)));
    // rfind with position 0 matches only at the start, so this is a prefix test; the remaining
    // fields are left to the full comparison further down.
    EXPECT_EQ(std::string(json).rfind("\"provider\":\"\",\"attached\":0,\"default_selection\":0,\"open\":0,", 0), 0u)
        << json;
    mount_two_discs();
    attach();
    s_p.open = 1;
    n = psx_debug_menu_host_json(json, sizeof json);
    EXPECT_EQ(std::string(json),
              "\"provider\":\"fake \\\"menu\\\"\",\"attached\":1,\"default_selection\":0,\"open\":1,\"paused\":0,"
              "\"pause_depth\":0,\"ui_capture\":0,\"netplay\":0,\"internal_resolution\":0,\"fullscreen\":0,"
              "\"render_thread\":0,\"frame_generation\":0,\"disc_count\":2,\"disc_mounted\":1");
    char small[16];
    // Works like snprintf: the result is the full length n even when the text is cut, and the
    // 16-byte buffer holds 15 characters and the terminator.
    EXPECT_EQ(psx_debug_menu_host_json(small, sizeof small), n) << "the full length, cut to the buffer";
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

// ---- the pause service ---------------------------------------------------------------------

TEST_F(MenuHost, TheServiceHoldsOnePauseWhileTheMenuIsOpen) {
    mount_two_discs();
    host_pause_service();  // nothing attached: nothing happens
    EXPECT_EQ(psx_host_pause_depth(), 0);
    attach();
    // A pause needs both halves: the menu must want it and must be open. The steps below supply
    // them one at a time and then take away each in turn.
    mh_set_paused(1);
    host_pause_service();
    EXPECT_EQ(psx_host_pause_depth(), 0) << "closed menu";
    s_p.open = 1;
    host_pause_service();
    // The second call finds the pause already held and must not push another level, since the host
    // would later pop only one.
    host_pause_service();
    EXPECT_EQ(psx_host_pause_depth(), 1) << "one level only";
    EXPECT_STREQ(psx_host_pause_reason(), "overlay");
    EXPECT_TRUE(psx_host_ui_capture_active());
    EXPECT_TRUE(g_menu_overlay.pause_held);
    mh_set_paused(0);
    host_pause_service();
    EXPECT_EQ(psx_host_pause_depth(), 0) << "no longer wanted";
    mh_set_paused(1);
    host_pause_service();
    // The request is still set here; closing the menu is enough to end the pause, so a provider
    // that forgets to withdraw it can't leave the game stopped.
    s_p.open = 0;
    host_pause_service();
    EXPECT_EQ(psx_host_pause_depth(), 0) << "menu closed";
    EXPECT_FALSE(psx_host_ui_capture_active());
}

TEST_F(MenuHost, AHostPauseLoopRunsUntilTheMenuCloses) {
    mount_two_discs();
    attach();
    mh_set_paused(1);
    s_p.open = 1;
    host_pause_service();
    ASSERT_EQ(psx_host_pause_depth(), 1);
    // The menu closes during the third sleep. The fourth pass sees that, pops the pause and still
    // sleeps once before the loop finds depth 0, which makes four sleeps.
    fake().on_sleep = [](FakeHost& f) {
        if (f.sleeps == 3) s_p.open = 0;
    };
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    host_pause_loop();
    EXPECT_EQ(psx_host_pause_depth(), 0);
    EXPECT_EQ(fake().sleeps, 4) << "the pass after the close pops the pause";
    EXPECT_EQ(s_p.events, 1) << "events go to the menu while paused";
    // The audio hook is called with 1 on the way in and 0 on the way out, not once per pass.
    EXPECT_EQ(fake().audio, (std::vector<int>{1, 0}));
}

TEST_F(MenuHost, DiscRequestsChangeTheDiscOrReopenTheMenu) {
    mount_two_discs();
    attach();
    ASSERT_EQ(mh_disc_insert(2), 0);
    testing::internal::CaptureStdout();
    host_pause_service();
    // The number after the arrow is the tray's result, 0 for a completed change. The disc changes
    // here, in the service, and not in mh_disc_insert.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kelvane: in-game menu disc 2 -> 0\n");
    EXPECT_EQ(psx_disc_tray_mounted_disc(), 2);
    EXPECT_TRUE(s_p.set_open_calls.empty());
    // A disc whose image went missing.
    std::remove((kelvane_test::test_out_dir() + "/pause_disc1.bin").c_str());
    ASSERT_EQ(mh_disc_insert(1), 0);
    testing::internal::CaptureStdout();
    host_pause_service();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kelvane: in-game menu disc 1 -> 4\n");
    EXPECT_EQ(s_p.set_open_calls, std::vector<int>{1});
    EXPECT_EQ(fake().toasts, std::vector<std::string>{"Disc unavailable. Check files and choose again."});
}

TEST_F(MenuHost, ExitRequestsReturnRelaunchOrQuit) {
    mount_two_discs();
    attach();
    // Return to the launcher: the game closes as on a quit, the options are
    // written, and the program starts again on its launcher; a failed start
    // ends with status 1.
    mh_set_paused(1);
    s_p.open = 1;
    host_pause_service();
    ASSERT_EQ(psx_host_pause_depth(), 1);
    mh_request_exit(1);
    testing::internal::CaptureStdout();
    host_pause_service();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kelvane: in-game menu -> launcher\n");
    EXPECT_EQ(psx_host_pause_depth(), 0);
    EXPECT_EQ(g_menu_overlay.pause_wanted.load(), 0);
    EXPECT_EQ(s_p.set_open_calls, std::vector<int>{0});
    EXPECT_EQ(psx_return_to_lobby_requested(), 0);
    // The fake operations only record their names and return. So the relaunch appears to fail and
    // the flow reaches "exit 1", which a relaunch that succeeds never does.
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"shutdown", "save_options", "relaunch launcher", "exit 1"}));
    fake().calls.clear();
    // Relaunch: the options are written before the new instance starts; a
    // failed relaunch ends with status 1.
    mh_request_exit(2);
    testing::internal::CaptureStderr();
    host_pause_service();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"shutdown", "save_options", "relaunch", "exit 1"}));
    // The match stops at the open bracket because the error text after it depends on errno, which
    // the fake does not set.
    EXPECT_NE(err.find("kelvane: relaunching\nkelvane: relaunch failed ("), std::string::npos) << err;
    EXPECT_STREQ(psx_crash_trace_exit_origin(), "menu_relaunch");
    // Quit.
    fake().calls.clear();
    mh_request_exit(0);
    host_pause_service();
    // A plain quit writes no options through this path and ends with status 0.
    EXPECT_EQ(fake().calls, (std::vector<std::string>{"shutdown", "exit 0"}));
    EXPECT_STREQ(psx_crash_trace_exit_origin(), "menu_quit");
}

// ---- the relaunch, in child processes ------------------------------------------------------

void arm_options(const std::string& path) {
    const uint32_t addr = 0x80010000;
    const uint8_t size = 1;
    const char* name = "volume";
    std::ofstream(path) << "format_version=1\nvolume=3\n";
    game_options_configure(path.c_str(), &addr, &size, &name, nullptr, nullptr, 1);
    std::remove(path.c_str());  // only a save brings it back
}

// The relaunch replaces the process image: the same process, which the
// waiting parent sees end, with the options already on disk and none of the
// program's descriptors (a mounted disc, the exit pipe, the debug server's
// listening and accepted sockets) left open in the new image.
// A client whose connection to the debug server is open from here on; the
// client's own end is the test's descriptor, not the program's.
void connect_and_ping(int port) {
    const int client = loopback::connect_to(port);
    if (client < 0) return;
    // Closed on exec, so the test's own end of the connection does not appear among the
    // descriptors the new image reports.
    fcntl(client, F_SETFD, FD_CLOEXEC);
    const char ping[] = "{\"cmd\":\"ping\",\"id\":1}\n";
    // sizeof counts the terminating NUL, which is not sent; the newline ends the command.
    if (send(client, ping, sizeof ping - 1, 0) <= 0) return;
    char c = 0;
    pollfd p{client, POLLIN, 0};
    // A reply proves that the server has accepted the connection, so its accepted socket really is
    // open when the relaunch happens. Reading stops at the newline, at a closed connection or
    // after 10 seconds without data.
    while (poll(&p, 1, 10000) > 0 && recv(client, &c, 1, 0) == 1 && c != '\n') {
    }
}

TEST_F(MenuHost, ARelaunchWritesTheOptionsThenStartsTheProgramAgain) {
    // This style starts the test binary afresh for the child and runs this test again up to
    // EXPECT_EXIT. The probe stays quiet in that start, as its variables are set only inside the
    // statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = kelvane_test::test_out_dir();
    const std::string options = dir + "/relaunch.options";
    const std::string mark = dir + "/relaunch.mark";
    std::remove(options.c_str());
    std::remove(mark.c_str());
    const int port = loopback::free_port();
    // The real host operations are in force here, so the image is truly replaced. Status 0 can
    // come only from the probe in the new image; 5 would mean that the pause service returned.
    EXPECT_EXIT(
        {
            // Only the standard streams come from outside; the rest is ours.
            close_range(3, ~0u, 0);
            pause_host_set_ops_for_test(nullptr);
            mount_two_discs();
            arm_options(options);
            attach();
            psx_crash_trace_install_handlers();
            debug_server_init(port);
            connect_and_ping(port);
            setenv("KELVANE_TEST_RELAUNCH_MARK", mark.c_str(), 1);
            setenv("KELVANE_TEST_RELAUNCH_OPTIONS", options.c_str(), 1);
            setenv("KELVANE_TEST_RELAUNCH_PID", std::to_string(getpid()).c_str(), 1);
            mh_request_exit(2);
            host_pause_service();
            std::_Exit(5);
        },
        testing::ExitedWithCode(0), "kelvane: relaunching");
    const std::string report = read_file(mark);
    ASSERT_FALSE(report.empty()) << "the program did not start again in this process";
    EXPECT_NE(report.find("pid: same\n"), std::string::npos) << report;
    EXPECT_NE(report.find("fds: 0 1 2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("test_frontend"), std::string::npos) << report;
    // The comment header must follow "options:" directly. arm_options wrote a file without one, so
    // finding it shows that the text is from the save.
    EXPECT_NE(report.find("options:\n# Persistent game options"), std::string::npos)
        << "the options were on disk before the new image started:\n"
        << report;
    EXPECT_NE(report.find("volume="), std::string::npos) << report;
}

TEST_F(MenuHost, AFailedRelaunchExitsWithStatusOneAfterSavingTheOptions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string options = kelvane_test::test_out_dir() + "/relaunch_failed.options";
    std::remove(options.c_str());
    mount_two_discs();
    // The operations are the default ones except for the relaunch, which sets errno and returns
    // just as a failed exec would. The brackets are escaped because the expected output is a
    // regular expression.
    EXPECT_EXIT(
        {
            PauseHostOps ops = *pause_host_default_ops();
            ops.relaunch = [](int, const char* const*) { errno = ENOENT; };
            pause_host_set_ops_for_test(&ops);
            arm_options(options);
            attach();
            mh_request_exit(2);
            host_pause_service();
            std::_Exit(5);
        },
        testing::ExitedWithCode(1), "kelvane: relaunch failed \\(No such file or directory\\)");
    // arm_options deleted the file inside the child, so the volume entry shows that the save went
    // ahead although the relaunch failed.
    EXPECT_NE(read_file(options).find("volume="), std::string::npos);
}

}  // namespace
