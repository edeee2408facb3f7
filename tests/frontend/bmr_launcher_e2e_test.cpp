// The program shows the game launcher before play: on a private X server the
// launcher window appears, Escape closes it, the program ends as a closed
// launcher does and the launcher's config.ini is beside the program, whatever
// folder it was started from; a closed launcher keeps the saved choices; a
// resolution clicked on its video tab (found on the screen) stays chosen and
// in force, and it shows the game's own resolution; the software renderer's
// fullscreen game window covers the desktop.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/loopback_client.h"
#include "tests/frontend/x_window.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

// Limits far above what a sanitized build on a loaded machine takes: for the
// launcher's window to show, for something to appear on the screen, for a
// closed launcher's program to end.
constexpr int k_window_limit_s = 180;
constexpr int k_screen_limit_s = 120;
constexpr int k_end_limit_s = 120;

// The launcher's X window id from xdotool, 0 while it is not mapped.
unsigned long launcher_window(const std::string& display) {
    const std::string cmd =
        "DISPLAY=" + display + " xdotool search --onlyvisible --name 'Setup & Configuration Launcher' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return 0;
    unsigned long id = 0;
    if (std::fscanf(p, "%lu", &id) != 1) id = 0;
    ::pclose(p);
    return id;
}

// A one-file disc around the pad view program in `dir`, its cue sheet and
// cfg/game.toml named `title` with `game_toml_tail` appended.
bool write_test_game(const std::string& dir, const std::string& title, const std::string& game_toml_tail) {
    const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
    const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                        {"PSX.EXE", read_file_bytes(guest_exe_path("pad_word_view"))}};
    return write_raw_image(dir + "/game.bin", build_iso_sectors(files, "KELVANE")) &&
           write_text(dir + "/game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n") &&
           write_text(dir + "/cfg/game.toml",
                      "[game]\nname = \"" + title + "\"\nexe = \"PSX.EXE\"\nload_address = \"0x80010000\"\n"
                      "entry_pc = \"0x0\"\ntext_size = \"0x800\"\n\n[codegen]\nseeds = \"s.toml\"\n" + game_toml_tail);
}

// The screen as the X server shows it, 0xRRGGBB per pixel.
struct Screen {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    bool is(int x, int y, int r, int g, int b, int tolerance = 6) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const uint32_t c = px[size_t(y) * size_t(w) + size_t(x)];
        return std::abs(int(c >> 16 & 0xff) - r) <= tolerance && std::abs(int(c >> 8 & 0xff) - g) <= tolerance &&
               std::abs(int(c & 0xff) - b) <= tolerance;
    }
};

bool grab_screen(const std::string& display, Screen& out) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    XImage* img = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (img) {
        out.w = a.width, out.h = a.height;
        out.px.resize(size_t(out.w) * size_t(out.h));
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) out.px[size_t(y) * size_t(out.w) + size_t(x)] = uint32_t(XGetPixel(img, x, y));
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return img != nullptr;
}

void xdo(const std::string& display, const std::string& args) {
    const std::string cmd = "DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1";
    std::system(cmd.c_str());
}

// The pointer on the banner, where nothing reacts to it, so no button shows
// hovered. SDL follows the pointer by its button events here, not by warps:
// the move ends with a click.
void park_mouse(const std::string& display) { xdo(display, "mousemove 5 5 click 1"); }

// The launcher's layout on a screen of w x h: the scale F and the right panel's left edge.
struct Layout {
    float f, panel;
};
Layout layout_for(int w, int h) {
    const float f = std::clamp(float(h) / 1080.0f, 0.8f, 2.5f);
    const float b = std::min(640.0f * f, std::max(380.0f * f, 0.32f * float(w)));
    return {f, b + 36.0f * f};
}

// The current tab's underline (the first orange run of 20 pixels from the top
// of the panel): its row and its ends; false when none.
bool tab_underline(const Screen& s, const Layout& l, int* y, int* x0, int* x1) {
    for (int row = 0; row < s.h / 2; ++row) {
        int run = 0;
        for (int x = int(l.panel); x < s.w; ++x) {
            run = s.is(x, row, 255, 118, 0, 2) ? run + 1 : 0;
            if (run == 20) {
                *y = row, *x0 = x - 19;
                int end = x;
                while (s.is(end + 1, row, 255, 118, 0, 2)) ++end;
                *x1 = end;
                return true;
            }
        }
    }
    return false;
}

// The screen once `ready` holds for it, polled within `seconds`: false when
// it never did (`s` then holds the last screen seen).
bool screen_until(const std::string& display, Screen& s, const std::function<bool(const Screen&)>& ready,
                  int seconds = k_screen_limit_s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (grab_screen(display, s) && ready(s)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The launcher drawn on `display`: its current tab's underline (row and ends
// in `at`), found at the same place on two screens in a row, as a first frame
// drawn before the window took the whole screen would place it elsewhere.
// False when it never was.
bool launcher_drawn(const std::string& display, Screen& s, int at[3]) {
    int last[3] = {-1, -1, -1};
    const bool drawn = screen_until(display, s, [&](const Screen& now) {
        int here[3] = {0, 0, 0};
        if (!tab_underline(now, layout_for(now.w, now.h), &here[0], &here[1], &here[2])) return false;
        const bool same = std::equal(here, here + 3, last);
        std::copy(here, here + 3, last);
        return same;
    });
    std::copy(last, last + 3, at);
    return drawn;
}

// The launcher's window once it shows, within the limit (0: it never did).
unsigned long wait_for_launcher_window(const std::string& display) {
    unsigned long win = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(k_window_limit_s);
    while (!win && std::chrono::steady_clock::now() < deadline) {
        win = launcher_window(display);
        if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return win;
}

// Escape in window `win` once the launcher has drawn itself there: a key
// pressed before its first frame may reach a window SDL has not set up.
void press_escape_in(const std::string& display, unsigned long win) {
    Screen s;
    int at[3];
    EXPECT_TRUE(launcher_drawn(display, s, at)) << "the launcher never drew its tabs";
    const std::string cmd = "DISPLAY=" + display + " xdotool windowfocus --sync " + std::to_string(win) + " key Escape";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The program `exe` started from `run_dir` on `x`'s display, with the boot ROM
// and `args`; the switches that would keep the launcher or the window away
// are left out.
pid_t start_on(const PrivateXServer& x, const std::string& exe, std::vector<std::string> args,
               const std::string& run_dir) {
    args.insert(args.begin(), {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin"});
    return start_program(
        {exe,
         args,
         run_dir,
         true,
         {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0"},
         {"PSX_NO_LAUNCHER", "PSX_HEADLESS", "PSX_INTERNAL_RESOLUTION"}});
}

// The arguments naming the game written in `dir`, then `more`.
std::vector<std::string> game_args(const std::string& dir, std::vector<std::string> more) {
    std::vector<std::string> args = {"--game", dir + "/cfg/game.toml", "--disc", dir + "/game.cue"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The program in `name`'s folder with the launcher up, then Escape: the run's
// outcome. game.toml gets `video_toml` appended; settings.toml is written when
// given. `working`, when given, is the folder below `name`'s the run starts
// from (and where its output goes).
struct LauncherRun {
    bool shown = false, ended = false;
    ToolRun run;
    std::string dir;
};

// The program `exe` with `args`, started from `run_dir` with the launcher up
// on `x`: `act` on the launcher's window once it shows, then the run's end.
// `dir` is the game's folder.
LauncherRun run_launcher(const PrivateXServer& x, const std::string& exe, const std::vector<std::string>& args,
                         const std::string& dir, const std::string& run_dir,
                         const std::function<void(unsigned long)>& act) {
    LauncherRun out;
    out.dir = dir;
    const pid_t child = start_on(x, exe, args, run_dir);
    if (child <= 0) return out;
    const unsigned long win = wait_for_launcher_window(x.display());
    if (win) act(win);
    out.shown = win != 0;
    out.ended = ends_within(child, k_end_limit_s);
    if (!out.ended) ::kill(child, SIGKILL);
    out.run = finish_program(child, run_dir);
    return out;
}

LauncherRun run_launcher_to_escape(const std::string& name, const std::string& video_toml,
                                   const std::string& settings_toml, const std::string& working = "",
                                   const std::string& config_ini = "") {
    LauncherRun out;
    PrivateXServer x;
    if (!x.start()) return out;
    const std::string dir = test_out_dir() + "/" + name;
    out.dir = dir;
    fs::remove_all(dir);
    fs::create_directories(dir + "/cfg");
    const std::string exe = program_beside(dir);
    if (!write_test_game(dir, "Launcher Test", video_toml)) return out;
    if (!settings_toml.empty()) write_text(dir + "/settings.toml", settings_toml);
    if (!config_ini.empty()) write_text(dir + "/config.ini", config_ini);
    const std::string run_dir = working.empty() ? dir : dir + "/" + working;
    fs::create_directories(run_dir);
    return run_launcher(x, exe, game_args(dir, {"--launcher"}), dir, run_dir,
                        [&](unsigned long win) { press_escape_in(x.display(), win); });
}

// Whether the launcher can be shown and driven here: an X display and
// xdotool. Without them the test has failed under CI or been skipped, and
// returns.
bool launcher_drivable() { return x_display_present() && x_tool_present("xdotool"); }

TEST(BmrLauncherProgram, TheProgramShowsTheLauncherAndEscapeEndsItWithTheSettingsSaved) {
    if (!launcher_drivable()) return;
    PrivateXServer x;
    if (!x.start()) {
        const char* req = std::getenv("KELVANE_GL_REQUIRED");
        if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start under CI";
        GTEST_SKIP() << "Xvfb did not start";
    }
    const std::string dir = test_out_dir() + "/bmr_launcher_e2e";
    fs::remove_all(dir);
    fs::create_directories(dir + "/cfg");
    const std::string exe = program_beside(dir);
    ASSERT_TRUE(write_test_game(dir, "Launcher Test", ""));
    const LauncherRun r = run_launcher(x, exe, game_args(dir, {"--launcher"}), dir, dir,
                                       [&](unsigned long win) { press_escape_in(x.display(), win); });
    const ToolRun& run = r.run;
    ASSERT_TRUE(r.shown) << "the launcher window never showed\n" << run.out << run.err;
    EXPECT_TRUE(r.ended) << "Escape did not close the launcher";
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("kelvane: launcher closed; exiting."), std::string::npos) << run.out;
    EXPECT_EQ(slurp(dir + "/config.ini").rfind("[General]\nSkipLauncher = 0\nDisc = ", 0), 0u)
        << slurp(dir + "/config.ini");
}

// A plain disc (no game.toml) left chosen in the launcher is remembered with
// the id its facts give, so another game's configuration never boots it.
TEST(BmrLauncherProgram, APlainDiscChosenInTheLauncherIsRememberedWithItsGameId) {
    if (!launcher_drivable()) return;
    PrivateXServer x;
    if (!x.start()) {
        const char* req = std::getenv("KELVANE_GL_REQUIRED");
        if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start under CI";
        GTEST_SKIP() << "Xvfb did not start";
    }
    const std::string dir = test_out_dir() + "/plain_disc_remembered";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exe = program_beside(dir);
    ASSERT_TRUE(write_boot_disc(dir, read_file_bytes(guest_exe_path("gpu_demo"))));
    const LauncherRun launched = run_launcher(x, exe, {"--disc", dir + "/game.cue", "--launcher"}, dir, dir,
                                              [&](unsigned long win) { press_escape_in(x.display(), win); });
    const ToolRun& run = launched.run;
    ASSERT_TRUE(launched.shown) << "the launcher window never showed\n" << run.out << run.err;
    EXPECT_TRUE(launched.ended);
    const std::string settings = slurp(dir + "/settings.toml");
    const size_t disc = settings.find("[disc]");
    ASSERT_NE(disc, std::string::npos) << settings;
    const std::string table = settings.substr(disc, settings.find("\n[", disc + 1) - disc);
    EXPECT_NE(table.find("path = "), std::string::npos) << table;
    EXPECT_NE(table.find("game = \""), std::string::npos) << "the disc is remembered for no game\n" << table;

    // Another game named on the command line mounts its own disc, not the one
    // picked in the launcher.
    fs::create_directories(dir + "/other");
    ASSERT_TRUE(write_boot_disc(dir + "/other", read_file_bytes(guest_exe_path("gpu_demo"))));
    fs::rename(dir + "/other/game.cue", dir + "/other/own.cue");
    ASSERT_TRUE(write_text(dir + "/other/game.toml",
                           "[game]\nname = \"Other\"\nid = \"SLUS-00020\"\nexe = \"PSX.EXE\"\n"
                           "load_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\ntext_size = \"0x800\"\n"
                           "disc = \"" + dir + "/other/own.cue\"\n\n[codegen]\nseeds = \"s.toml\"\n"));
    const int port = loopback::free_port();
    const pid_t other = start_program({exe,
                                       {"--headless", "--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin",
                                        "--game", "other/game.toml", "--no-launcher", "--debug-port",
                                        std::to_string(port)},
                                       dir,
                                       true,
                                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                                       {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT", "PSX_NO_LAUNCHER"}});
    ASSERT_GT(other, 0);
    const std::string reply = loopback::request_until(port, "{\"cmd\":\"disc_select\",\"id\":1}\n", "\"selected\":1")
                                  ? loopback::request(port, "{\"cmd\":\"disc_select\",\"id\":1}\n", 5000)
                                  : std::string();
    ::kill(other, SIGTERM);
    const ToolRun r = finish_program(other, dir);
    EXPECT_NE(reply.find("\"discs\":[\"" + dir + "/other/own.cue\"]"), std::string::npos) << reply << r.out << r.err;
    EXPECT_NE(r.out.find("kelvane: settings.toml [disc] was chosen for "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("game.cue"), std::string::npos) << r.out;
}

TEST(BmrLauncherProgram, OpeningAndClosingTheLauncherKeepsTheSavedWindowedModeAndThePgxpSwitch) {
    if (!launcher_drivable()) return;
    const LauncherRun r = run_launcher_to_escape("bmr_launcher_kept", "\n[video]\ngeometry_correction = false\n",
                                                 "[video]\nfullscreen = 0\n");
    ASSERT_TRUE(r.shown) << "the launcher window never showed\n" << r.run.out << r.run.err;
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.out << r.run.err;
    const std::string ini = slurp(r.dir + "/config.ini");
    EXPECT_NE(ini.find("Fullscreen = 0\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PGXP = 0\n"), std::string::npos) << ini;
    const std::string settings = slurp(r.dir + "/settings.toml");
    EXPECT_EQ(settings.find("fullscreen        = 1"), std::string::npos) << settings;
    EXPECT_NE(settings.find("fullscreen        = 0"), std::string::npos) << settings;
}

// A run without the launcher in `dir` (as the launcher run left it): its
// output once it has printed `awaited` (or the limit passed). `run_dir` is the
// folder it starts from, `dir` when empty.
ToolRun run_without_launcher(const std::string& dir, const std::string& awaited, std::string run_dir = "") {
    if (run_dir.empty()) run_dir = dir;
    PrivateXServer x;
    if (!x.start()) return {};
    // The launcher run put the program there.
    const pid_t child = start_on(x, dir + "/brightmoor", game_args(dir, {"--no-launcher"}), run_dir);
    if (child <= 0) return {};
    output_shows_within(run_dir, awaited, k_window_limit_s);
    ::kill(child, SIGTERM);
    if (!ends_within(child, k_end_limit_s)) ::kill(child, SIGKILL);
    return finish_program(child, run_dir);
}

TEST(BmrLauncherProgram, TheChosenScaleAndWindowedModeStayChosenAndAreInForceAtTheNextStart) {
    if (!launcher_drivable()) return;
    // 2x and windowed as the launcher saved them; no game.toml in the folder.
    const LauncherRun r =
        run_launcher_to_escape("bmr_launcher_scale", "", "[video]\nfullscreen = 0\ninternal_scale = 2\n");
    ASSERT_TRUE(r.shown) << "the launcher window never showed\n" << r.run.out << r.run.err;
    EXPECT_TRUE(r.ended);
    const std::string settings = slurp(r.dir + "/settings.toml");
    EXPECT_NE(settings.find("fullscreen        = 0\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("internal_scale    = 2\n"), std::string::npos) << settings;
    EXPECT_NE(slurp(r.dir + "/config.ini").find("Fullscreen = 0\n"), std::string::npos);

    const ToolRun next = run_without_launcher(r.dir, "kelvane: supersampling 2x");
    EXPECT_NE(next.out.find("kelvane: supersampling 2x"), std::string::npos) << next.out << next.err;
    EXPECT_EQ(slurp(r.dir + "/settings.toml"), settings);
}

// The video tab's rows of buttons each light their chosen option: fullscreen,
// then VSync, then the three resolution buttons, which wrap onto a second
// line when the panel is too narrow for them (the built-in font is wide).
// The resolution buttons in reading order, each its centre and whether lit;
// fewer than three when not found.
struct ShownButton {
    int x, y;
    bool lit;
};
std::vector<ShownButton> resolution_buttons(const Screen& s, const Layout& l) {
    const int x0 = int(l.panel + 320.0f * l.f), x1 = std::min(s.w, x0 + int(900.0f * l.f));
    const auto lit_px = [&](int x, int y) { return s.is(x, y, 243, 113, 2); };
    const auto back_px = [&](int x, int y) { return s.is(x, y, 16, 24, 40, 8); };
    // The buttons on line y: runs of anything but the panel's background.
    const auto buttons_on = [&](int y) {
        std::vector<ShownButton> out;
        for (int x = x0; x < x1; ++x) {
            if (back_px(x, y)) continue;
            int end = x, lit = 0;
            while (end + 1 < x1 && !(back_px(end + 1, y) && back_px(end + 2, y) && back_px(end + 3, y))) ++end;
            for (int k = x; k <= end; ++k) lit += lit_px(k, y);
            if (end - x > int(40.0f * l.f)) out.push_back({(x + end) / 2, y, lit > (end - x) / 3});
            x = end;
        }
        return out;
    };
    // Lines of lit pixels: the fullscreen and VSync rows come first.
    int lit_rows = 0, top = -1, y = 0;
    for (; y < s.h - int(120.0f * l.f) && lit_rows < 2; ++y) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += lit_px(x, y);
        const bool lit = n > int(40.0f * l.f);
        if (lit && top < 0) top = y;
        if (!lit && top >= 0) lit_rows += y - top > int(20.0f * l.f), top = -1;
    }
    std::vector<ShownButton> found;
    while (y < s.h - int(120.0f * l.f) && found.size() < 3) {
        if (buttons_on(y).empty()) {
            ++y;
            continue;
        }
        const int row_top = y;
        while (y < s.h && !buttons_on(y).empty()) ++y;
        for (const ShownButton& b : buttons_on((row_top + y) / 2))
            if (found.size() < 3) found.push_back(b);
    }
    return found;
}

// Which resolution button (0 4K, 1 1440p, 2 1080p) shows lit; -1 for none.
int lit_index(const std::vector<ShownButton>& buttons) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].lit) return int(i);
    return -1;
}

// The launcher on `display`, its video tab opened: which resolution button
// shows chosen (-1 none) once `click` (0..2, -1 none) was clicked. Each step
// waits for the screen that shows it taken.
int launcher_video_tab(const std::string& display, int click, std::string* why) {
    Screen s;
    int first[3];
    if (!launcher_drawn(display, s, first)) return *why = "no tab underline", -1;
    // The launcher fills the screen.
    const Layout l = layout_for(s.w, s.h);
    // The second tab starts 24F after the first; its button is 36F high above the line.
    const int tab_x = first[2] + int(24.0f * l.f) + 20, tab_y = first[0] - 2 - int(18.0f * l.f);
    // A click in the launcher's first moments is now and then not taken (seen
    // on a loaded machine): one that shows no effect is made again.
    const auto click_until = [&](int x, int y, const std::function<bool(const Screen&)>& shows) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(k_screen_limit_s);
        do {
            xdo(display, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
            park_mouse(display);
            if (screen_until(display, s, shows, 10)) return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    };
    // The underline under the second tab.
    std::vector<ShownButton> shown;
    const bool opened = click_until(tab_x, tab_y, [&](const Screen& now) {
        int y = 0, x0 = 0, x1 = 0;
        if (!tab_underline(now, l, &y, &x0, &x1) || x0 <= first[2]) return false;
        shown = resolution_buttons(now, l);
        return true;
    });
    if (!opened) return *why = "the video tab never opened", -1;
    if (shown.size() != 3) return *why = "no resolution row on the video tab", -1;
    if (click >= 0) {
        // Under the pointer a button shows hovered, not lit: it shows lit once
        // the pointer was parked too.
        const ShownButton target = shown[size_t(click)];
        click_until(target.x, target.y, [&](const Screen& now) {
            shown = resolution_buttons(now, l);
            return lit_index(shown) == click;
        });
    }
    return lit_index(shown);
}

// The program with the launcher up in `dir` (its game written already): the
// video tab looked at, `click` clicked, then Escape. The run's outcome and the
// button shown chosen.
struct VideoTabRun {
    LauncherRun run;
    int chosen = -1;
    std::string why;
};
VideoTabRun run_launcher_video_tab(const std::string& dir, int click) {
    VideoTabRun out;
    out.run.dir = dir;
    PrivateXServer x;
    if (!x.start()) return out;
    out.run = run_launcher(x, dir + "/brightmoor", game_args(dir, {"--launcher"}), dir, dir, [&](unsigned long win) {
        xdo(x.display(), "windowfocus --sync " + std::to_string(win));
        out.chosen = launcher_video_tab(x.display(), click, &out.why);
        xdo(x.display(), "windowfocus --sync " + std::to_string(win) + " key Escape");
    });
    return out;
}

TEST(BmrLauncherProgram, A2xClickedInTheLauncherStaysChosenAndIsInForceAtTheNextStart) {
    if (!launcher_drivable()) return;
    const std::string dir = test_out_dir() + "/bmr_launcher_click_2x";
    fs::remove_all(dir);
    fs::create_directories(dir + "/cfg");
    program_beside(dir);
    ASSERT_TRUE(write_test_game(dir, "Launcher Test", ""));
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nfullscreen = 0\n"));

    // 1x in force: the 1080p button shows chosen; the 4K (2x) one is clicked.
    const VideoTabRun first = run_launcher_video_tab(dir, 0);
    ASSERT_TRUE(first.run.shown) << "the launcher window never showed\n" << first.run.run.out << first.run.run.err;
    EXPECT_TRUE(first.run.ended);
    EXPECT_EQ(first.chosen, 0) << first.why;
    const std::string settings = slurp(dir + "/settings.toml");
    EXPECT_NE(settings.find("internal_scale    = 2\n"), std::string::npos) << settings;

    // The next launcher starts from it, and a run without one holds it.
    const VideoTabRun again = run_launcher_video_tab(dir, -1);
    ASSERT_TRUE(again.run.shown);
    EXPECT_EQ(again.chosen, 0) << again.why;
    EXPECT_EQ(slurp(dir + "/settings.toml"), settings) << "closing an untouched launcher changed settings.toml";
    const ToolRun next = run_without_launcher(dir, "kelvane: supersampling 2x");
    EXPECT_NE(next.out.find("kelvane: supersampling 2x"), std::string::npos) << next.out << next.err;
}

TEST(BmrLauncherProgram, TheLauncherShowsTheGamesOwnInternalResolutionBeforeTheRunSettlesIt) {
    if (!launcher_drivable()) return;
    const std::string dir = test_out_dir() + "/bmr_launcher_game_scale";
    fs::remove_all(dir);
    fs::create_directories(dir + "/cfg");
    program_beside(dir);
    // 480 lines: 2x of the native 240.
    ASSERT_TRUE(write_test_game(dir, "Launcher Test", "\n[video]\ninternal_resolution = \"480\"\n"));
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nfullscreen = 0\n"));
    const VideoTabRun r = run_launcher_video_tab(dir, -1);
    ASSERT_TRUE(r.run.shown) << r.run.run.out << r.run.run.err;
    EXPECT_EQ(r.chosen, 0) << "the launcher does not show the 2x the run takes; " << r.why;
    EXPECT_EQ(slurp(dir + "/settings.toml").find("internal_scale"), std::string::npos)
        << "the game's own choice was written over";
    const ToolRun next = run_without_launcher(dir, "kelvane: supersampling 2x");
    EXPECT_NE(next.out.find("kelvane: supersampling 2x"), std::string::npos) << next.out << next.err;
}

// Started from another folder (a desktop entry), the launcher saves the
// config.ini beside the program, keeping its [KeyMap], and the next run's key
// map reads that same file.
TEST(BmrLauncherProgram, StartedFromAnotherFolderTheLauncherSavesTheConfigIniTheRunReads) {
    if (!launcher_drivable()) return;
    const LauncherRun r = run_launcher_to_escape("bmr_launcher_elsewhere", "", "[video]\nfullscreen = 0\n", "elsewhere",
                                                 "[KeyMap]\nFullscreen = NoSuchKey\n");
    ASSERT_TRUE(r.shown) << "the launcher window never showed\n" << r.run.out << r.run.err;
    EXPECT_TRUE(r.ended);
    const std::string ini = slurp(r.dir + "/config.ini");
    EXPECT_EQ(ini.rfind("[General]\nSkipLauncher = 0\nDisc = ", 0), 0u) << ini;
    EXPECT_NE(ini.find("Fullscreen = 0\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[KeyMap]\nFullscreen = NoSuchKey\n"), std::string::npos) << ini;
    EXPECT_FALSE(fs::exists(r.dir + "/elsewhere/config.ini"));
    EXPECT_FALSE(fs::exists(r.dir + "/elsewhere/settings.toml"));

    const ToolRun next = run_without_launcher(r.dir, "host_keymap: unknown key 'NoSuchKey'", r.dir + "/elsewhere");
    EXPECT_NE(next.err.find("host_keymap: unknown key 'NoSuchKey'"), std::string::npos) << next.out << next.err;
}

// The game configuration in use: closing the launcher untouched leaves it
// byte for byte; a resolution clicked changes only the resolution's keys.
TEST(BmrLauncherProgram, TheLauncherWritesOnlyTheGameTomlKeysTheUserChanged) {
    if (!launcher_drivable()) return;
    const std::string dir = test_out_dir() + "/bmr_launcher_toml_kept";
    fs::remove_all(dir);
    fs::create_directories(dir + "/cfg");
    program_beside(dir);
    const std::string video = "\n[video]\naspect_ratio = \"4:3\"\ninternal_resolution = \"1440p\" # mine\n"
                              "supersample = 1.5\nvsync = \"on\"\ngeometry_correction = true\n";
    ASSERT_TRUE(write_test_game(dir, "Launcher Test", video));
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nfullscreen = 0\n"));
    const std::string toml = slurp(dir + "/cfg/game.toml");
    const std::string head = toml.substr(0, toml.size() - video.size());

    const VideoTabRun untouched = run_launcher_video_tab(dir, -1);
    ASSERT_TRUE(untouched.run.shown) << untouched.run.run.out << untouched.run.run.err;
    EXPECT_TRUE(untouched.run.ended);
    EXPECT_EQ(slurp(dir + "/cfg/game.toml"), toml) << "closing an untouched launcher changed game.toml";

    // The game's 1440p (6x) shows on the 4K button; the 1080p one is clicked.
    const VideoTabRun clicked = run_launcher_video_tab(dir, 2);
    ASSERT_TRUE(clicked.run.shown) << clicked.run.run.out << clicked.run.run.err;
    EXPECT_EQ(slurp(dir + "/cfg/game.toml"), head + "\n[video]\naspect_ratio = \"4:3\"\ninternal_resolution = \"1080p\"\n"
                                         "supersample = 1.0\nvsync = \"on\"\ngeometry_correction = true\n");
}

// The geometry xdotool gives a window: x, y, width, height.
bool window_geometry(const std::string& display, unsigned long win, int out[4]) {
    const std::string cmd = "DISPLAY=" + display + " xdotool getwindowgeometry --shell " + std::to_string(win);
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return false;
    char line[128];
    int found = 0;
    while (std::fgets(line, sizeof line, p)) {
        found += std::sscanf(line, "X=%d", &out[0]) + std::sscanf(line, "Y=%d", &out[1]) +
                 std::sscanf(line, "WIDTH=%d", &out[2]) + std::sscanf(line, "HEIGHT=%d", &out[3]);
    }
    ::pclose(p);
    return found == 4;
}

TEST(BmrLauncherProgram, TheSoftwareRendererInFullscreenCoversTheDesktop) {
    if (!launcher_drivable()) return;
    PrivateXServer x;
    ASSERT_TRUE(x.start());
    const std::string dir = test_out_dir() + "/bmr_sw_fullscreen";
    fs::remove_all(dir);
    fs::create_directories(dir + "/cfg");
    const std::string exe = program_beside(dir);
    ASSERT_TRUE(write_test_game(dir, "Fullscreen Test", ""));
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nfullscreen = 1\n"));
    const pid_t child = start_on(x, exe, game_args(dir, {"--no-launcher", "--renderer", "software"}), dir);
    ASSERT_GT(child, 0);
    // The window may be made, placed and made again as it goes fullscreen:
    // wait until the visible one covers the desktop, with a limit far above a
    // loaded machine's time.
    unsigned long win = 0;
    int g[4] = {-1, -1, -1, -1};
    bool have = false, covers = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!covers && std::chrono::steady_clock::now() < deadline) {
        const std::string cmd = "DISPLAY=" + x.display() +
                                " xdotool search --onlyvisible --name '.' 2>/dev/null";  // the one program on this server
        FILE* p = ::popen(cmd.c_str(), "r");
        if (p) {
            if (std::fscanf(p, "%lu", &win) != 1) win = 0;
            ::pclose(p);
        }
        int now[4] = {-1, -1, -1, -1};
        if (win && window_geometry(x.display(), win, now)) {
            have = true;
            std::copy(now, now + 4, g);
            covers = g[0] == 0 && g[1] == 0 && g[2] == 1280 && g[3] == 1024;
        }
        if (!covers) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(child, SIGTERM);
    if (!ends_within(child, 20)) ::kill(child, SIGKILL);
    const ToolRun run = finish_program(child, dir);
    ASSERT_TRUE(have) << "no game window\n" << run.out << run.err;
    EXPECT_EQ(g[0], 0) << run.out;
    EXPECT_EQ(g[1], 0);
    EXPECT_EQ(g[2], 1280);
    EXPECT_EQ(g[3], 1024);
}

}  // namespace
