// The launcher exchange: the user's choices handed to the launcher window, its
// result, what it changed taken back and saved; then the first steps of the
// launch commit. Also the overlay worker that runs while the window is open.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "frontend/boot_window.h"
#include "frontend/brightmoor_main.h"
#include "frontend/command_line.h"
#include "frontend/disc_bios.h"
#include "frontend/frontend_state.h"
#include "frontend/launch_paths.h"
#include "frontend/launch_prepare.h"
#include "frontend/launcher_host.h"
#include "frontend/launcher_setup.h"
#include "frontend/regional.h"
#include "frontend/startup_services.h"
#include "runtime/config/config_parsers.h"
#include "runtime/config/host_paths.h"
#include "runtime/config/run_settings.h"
#include "runtime/config/user_settings.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/diag/launch_timing.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/overlay/bios_module.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/config/run_settings_fill.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

// ---- The overlay worker ----

std::unique_ptr<Kelvane::OverlayWorkerArgs> s_worker_args;
// Joinable means started and not yet joined, and both start and join test it. The thread holds a
// bare pointer to the arguments above, so they may be freed just after the join. Destroying a
// joinable std::thread terminates the program, so each way out has to join first.
std::thread s_worker;
// Written by the worker and read after the join; the join orders the two, so no lock is needed.
std::exception_ptr s_worker_error;
// Read once when the thread is started, so a replacement affects the next start and not a running
// worker.
void (*s_worker_body)(const Kelvane::OverlayWorkerArgs&) = Kelvane::overlay_worker_run;

void worker_main(void (*body)(const Kelvane::OverlayWorkerArgs&), const Kelvane::OverlayWorkerArgs* args) {
    // An exception that left the thread function would terminate the program; it is stored
    // instead, and launch_join_overlay_worker reports it on the joining thread.
    try {
        body(*args);
    } catch (...) {
        s_worker_error = std::current_exception();
    }
}

// ---- Helpers ----

template <size_t N>
void put_text(char (&dst)[N], const std::string& src) {
    // Text longer than N - 1 bytes is cut and still terminated. Taking the array by reference
    // provides N, so a bare pointer does not compile.
    std::snprintf(dst, N, "%s", src.c_str());
}

std::string lower_trimmed(const std::string& text) {
    // The half-open range a..b shrinks from both ends: "  Keyboard " gives "keyboard", and text of
    // spaces alone gives an empty string.
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    std::string out = text.substr(a, b - a);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The launcher's source codes: 0 no device, 1 keyboard, 2 anything else, so "auto" and a
// particular pad's name both give 2. copy_back turns the same codes back into text.
int source_from_device(const std::string& device) {
    const std::string d = lower_trimmed(device);
    if (d.empty() || d == "none") return 0;
    return d == "keyboard" ? 1 : 2;
}

// Both numbers are compared exactly, so an unreduced 32:18 does not count.
bool is_16_9() { return run_settings().video.aspect_num == 16 && run_settings().video.aspect_den == 9; }

// A canonical form of an existing file; the absolute path when that fails.
fs::path canonical_or_absolute(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    if (ec) c = fs::absolute(p, ec);
    return c;
}

// One reason is enough: a selectable BIOS, an empty registry, or support for BIOS modules. The
// answer decides both whether seed_bios runs and whether copy_back accepts a BIOS path.
bool bios_choice_offered(const fs::path& exe_dir) {
    return psx_bios_has_selectable() != 0 || psx_bios_registry_seeded_count() == 0 ||
           psx_bios_module_supported(exe_dir.string().c_str()) != 0;
}

fs::path writable_dir_of(const CommandLine& cli, const LaunchValues& v, const char* argv0) {
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    // The command line comes first, then the configured folder, then the default for data files. A
    // relative folder is anchored on the executable folder in the first two cases.
    if (cli.memcard_dir) {
        const fs::path given(cli.memcard_dir);
        // lexically_normal tidies the text without touching the disk, so the folder need not exist
        // yet: "cards/../saves" becomes "saves".
        return (Kelvane::host_path_is_absolute(given) ? given : exe_dir / given).lexically_normal();
    }
    if (!v.writable_dir.empty()) return anchor_on_exe_dir(argv0, v.writable_dir);
    return kept_files_dir(argv0, KeptFiles::Data);
}

// ---- The exchange's records ----

// The working copy: the runtime's current choices, each marked present.
Kelvane::UserSettings working_copy(const LaunchValues& v, const fs::path& writable_dir) {
    Kelvane::UserSettings w;
    // Each has_ flag is set together with its value. Choices that may be missing, such as a name,
    // a disc or a card path, get their flag just when a value exists.
    w.has_vsync = true, w.vsync = run_settings().video.vsync;
    w.has_renderer = true, w.renderer = run_settings().video.renderer;
    w.has_render_thread = true, w.render_thread = run_settings().present.render_thread != 0;
    w.has_present_thread = true, w.present_thread = run_settings().present.present_thread != 0;
    w.has_frame_generation = true, w.frame_generation = run_settings().present.frame_generation != 0;
    w.has_fast_boot = true, w.fast_boot = v.fast_boot;
    w.has_bios_hle = true, w.bios_hle = v.bios_hle;
    w.has_fullscreen = true, w.fullscreen = run_settings().video.fullscreen;
    // Only a scale the user chose is kept; else the game's choice stays in force.
    if (v.internal_scale > 0) w.has_internal_scale = true, w.internal_scale = v.internal_scale;
    w.has_frame_interpolation = true, w.frame_interpolation = run_settings().present.frame_interpolation != 0;
    w.has_frame_interpolation_fps = true, w.frame_interpolation_fps = run_settings().present.frame_interpolation_fps;
    w.has_aspect_ratio = true, w.aspect_w = run_settings().video.aspect_num,
    w.aspect_h = run_settings().video.aspect_den;
    w.has_window_width = true, w.window_width = run_settings().video.window_width;
    w.auto_skip_fmv = run_settings().movies.auto_skip != 0;
    w.turbo_loads = run_settings().loads.turbo_loads != 0;
    w.has_rewind_pad = true, w.rewind_pad = run_settings().hotkeys.pad_rewind;
    w.has_save_state_menu_pad = true, w.save_state_menu_pad = run_settings().hotkeys.pad_save_state_menu;
    w.has_fast_forward_pad = true, w.fast_forward_pad = run_settings().hotkeys.pad_fast_forward;
    w.has_fast_forward_toggle_pad = true, w.fast_forward_toggle_pad = run_settings().hotkeys.pad_fast_forward_toggle;
    w.has_fast_forward_speed = true, w.fast_forward_speed = run_settings().present.fast_forward_speed;
    w.has_fast_forward_toggle = true, w.fast_forward_toggle = run_settings().present.fast_forward_toggles != 0;
    w.has_skip_launcher = true, w.skip_launcher = v.skip_launcher;
    w.has_freeze_heartbeat = true, w.freeze_heartbeat = v.freeze_heartbeat;
    if (v.player_name_set) w.has_player_name = true, w.player_name = v.player_name;
    if (!run_settings().launcher.lobby_url.empty())
        w.has_lobby_url = true, w.lobby_url = run_settings().launcher.lobby_url;
    if (!v.selected_disc.empty()) w.has_disc_path = true, w.disc_path = v.selected_disc;
    w.has_memcard_dir = true, w.memcard_dir = writable_dir;
    if (!v.card1.empty()) w.has_memcard_card1 = true, w.memcard_card1 = v.card1;
    if (!v.card2.empty()) w.has_memcard_card2 = true, w.memcard_card2 = v.card2;
    w.has_memcard_enable1 = true, w.memcard_enable1 = v.card1_enabled;
    w.has_memcard_enable2 = true, w.memcard_enable2 = v.card2_enabled;
    w.has_multitap = true, w.multitap = v.multitap;
    w.has_multitap_analog = true, w.multitap_analog = v.multitap_analog;
    w.has_pad_device[0] = true, w.pad_device[0] = v.p1_device;
    w.has_pad_mode[0] = true, w.pad_mode[0] = v.p1_mode;
    w.has_pad_deadzone[0] = true, w.pad_deadzone[0] = v.p1_deadzone;
    // The general dead zone follows the first pad's, and copy_back writes both again from one
    // number.
    w.has_deadzone = true, w.deadzone = v.p1_deadzone;
    w.has_language = true, w.language = v.language;
    return w;
}

// The BIOS the launcher shows: the explicit choice, else bios.cfg; a retail
// dump near the executable is adopted once in a fresh folder.
void seed_bios(Kelvane::UserSettings& w, const LaunchValues& v, const char* argv0) {
    fs::path seeded;
    // An explicit choice whose file is missing does not fall back to bios.cfg; it simply leaves no
    // BIOS shown.
    if (v.bios_explicit && !v.bios_path.empty()) seeded = v.bios_path;
    else seeded = read_cached_path(argv0, "bios.cfg");
    // Start from "none", so that just a path that resolves to an existing file is marked present.
    w.has_bios_path = false;
    w.bios_path.clear();
    if (!seeded.empty()) {
        const fs::path resolved = resolve_bios_path(seeded.string().c_str(), argv0);
        std::error_code ec;
        if (!resolved.empty() && fs::exists(resolved, ec)) {
            w.has_bios_path = true;
            w.bios_path = canonical_or_absolute(resolved);
        }
    }
    std::error_code ec;
    // The existence of bios.cfg counts, not its content. Once apply_working_copy has written the
    // file, even for a run without a chosen BIOS, nothing is adopted any more.
    if (!w.has_bios_path && !fs::exists(sidecar_cfg_path(argv0, "bios.cfg"), ec)) {
        const fs::path found = discover_retail_bios_near(argv0);
        if (!found.empty()) {
            w.has_bios_path = true;
            w.bios_path = found;
            // Recorded at once, before the window opens, so the adoption holds whatever result the
            // launcher returns.
            write_cached_path(argv0, "bios.cfg", found);
            std::fprintf(stderr, "kelvane: setup adopted retail BIOS %s\n", found.string().c_str());
        }
    }
}

int32_t language_index_of(const std::string& code, const GameStartup& start) {
    for (size_t i = 0; i < start.language_options.size(); ++i)
        if (start.language_options[i].code == code) return int32_t(i);
    // An unknown code shows the first option. With an empty option list the index is still 0,
    // which copy_back rejects through its range test.
    return 0;
}

void fill_launcher_settings(VivovaLauncherCSettings& r, const Kelvane::UserSettings& w, const LaunchValues& v,
                            const GameStartup& start, const fs::path& writable_dir, bool renderer_from_settings) {
    r.OutputMethod = 2;
    // A width below 1280 is divided by 320 with at least 1 as the result: 960 gives 3 and 200
    // gives 1. From 1280 up the scale is 4.
    r.WindowScale = run_settings().video.window_width < 1280
                        ? (run_settings().video.window_width / 320 < 1 ? 1 : run_settings().video.window_width / 320)
                        : 4;
    r.Fullscreen = run_settings().video.fullscreen;
    // What the run will take, also when the game's resolution is only
    // resolved into a scale at the boot.
    r.supersampling = boot_expected_internal_scale();
    r.IgnoreAspectRatio = 0;
    r.widescreen_16_9 = r.widescreen_hud_16_9 = is_16_9() ? 1 : 0;
    r.EnableAudio = 1;
    r.AudioFreq = 44100;
    r.Volume = host_volume_get();
    r.SourceP1 = source_from_device(v.p1_device);
    // Raw 0..32767 to percent, with half the divisor added so that it rounds to the nearest: 8191
    // gives 835483 / 32767 = 25.
    r.Deadzone = (v.p1_deadzone * 100 + 16383) / 32767;
    r.SkipLauncher = v.skip_launcher ? 1 : 0;
    r.freeze_heartbeat = v.freeze_heartbeat ? 1 : 0;
    r.Msu1Enabled = 0;
    r.Msu1Dir[0] = '\0';
    r.pad_mode = v.p1_mode;
    // The caller zeroes the record, so a name that was not set shows as empty.
    if (v.player_name_set) put_text(r.player_name, v.player_name);
    const std::string device = lower_trimmed(v.p1_device);
    // Just a particular device fills GuidP1. The general words leave it empty, which copy_back
    // reads as "no particular pad chosen".
    if (r.SourceP1 == 2 && !device.empty() && device != "auto" && device != "gamepad" && device != "controller")
        put_text(r.GuidP1, v.p1_device);
    // Cross-multiplying also recognises an unreduced ratio: 42:18 gives 378 on both sides and
    // counts as 21:9.
    r.DisplayAspect =
        is_16_9() ? 1 : (run_settings().video.aspect_num * 9 == run_settings().video.aspect_den * 21 ? 2 : 0);
    r.window_width = run_settings().video.window_width;
    // Value 2 is accepted just when the game offers Vulkan; a renderer outside the range becomes
    // 1, OpenGL.
    const int32_t max_renderer = start.offer_vulkan ? 2 : 1;
    r.renderer = (w.renderer >= 0 && w.renderer <= max_renderer) ? w.renderer : 1;
    // A software renderer the user did not choose shows as OpenGL.
    if (r.renderer == 0 && !renderer_from_settings) r.renderer = 1;
    r.render_thread = run_settings().present.render_thread ? 1 : 0;
    r.present_thread = run_settings().present.present_thread ? 1 : 0;
    r.frame_generation = run_settings().present.frame_generation ? 1 : 0;
    // Runtime 0 becomes 2, -1 becomes 3, and other values become 1. copy_back holds the reverse
    // table, and the two must change together.
    r.VSync = run_settings().video.vsync == 0 ? 2 : (run_settings().video.vsync == -1 ? 3 : 1);
    r.frame_interpolation = run_settings().present.frame_interpolation;
    r.frame_interpolation_fps = run_settings().present.frame_interpolation_fps;
    // copy_back validates the four hotkeys with the same second arguments; keep the two places in
    // step.
    r.hotkey_pad_rewind = validated_hotkey_code(run_settings().hotkeys.pad_rewind, 1272);
    r.hotkey_pad_save_state_menu = validated_hotkey_code(run_settings().hotkeys.pad_save_state_menu, 2040);
    r.hotkey_pad_fast_forward = validated_hotkey_code(run_settings().hotkeys.pad_fast_forward, 1528);
    r.hotkey_pad_fast_forward_toggle = validated_hotkey_code(run_settings().hotkeys.pad_fast_forward_toggle, 0);
    // The record holds tenths: 2.5 travels as 25 and copy_back divides by 10.0. Rounding keeps a
    // product just below a whole number from losing a tenth.
    r.fast_forward_speed = int32_t(std::lround(run_settings().present.fast_forward_speed * 10.0));
    r.fast_forward_toggle_mode = run_settings().present.fast_forward_toggles ? 1 : 0;
    r.auto_skip_fmv = run_settings().movies.auto_skip;
    r.turbo_loads = run_settings().loads.turbo_loads;
    r.language_index = language_index_of(v.language, start);
    if (w.has_bios_path) put_text(r.bios_path, w.bios_path.string());
    // Without a chosen card the window shows the default file in the writable folder. copy_back
    // takes any non-empty path, so a default that comes back becomes a stored choice.
    put_text(r.card1_path, (v.card1.empty() ? writable_dir / "card1.mcd" : v.card1).string());
    put_text(r.card2_path, (v.card2.empty() ? writable_dir / "card2.mcd" : v.card2).string());
    // Off is -1 and not 0; copy_back treats just values above 0 as enabled.
    r.card1_enabled = v.card1_enabled ? 1 : -1;
    r.card2_enabled = v.card2_enabled ? 1 : -1;
    r.selected_disc = v.selected_disc_number;
    r.multitap = v.multitap ? 1 : 0;
    r.multitap_analog = v.multitap_analog ? 1 : 0;
}

// The launcher's record back into the working copy and the runtime (results
// 0 and 1).
struct CopyBackContext {
    int result = 0;
    // Borrowed from the result buffer in launcher_exchange, which outlives the copy back.
    const char* disc_result = "";
    // When false, copy_back drops the BIOS path whatever the record holds.
    bool bios_offered = false;
    bool mode_locked = false;
    bool analog_locked_off = false;  // a locked digital pad mode switched it off
    bool game_config_in_use = false;
    std::string config_path;
    const GameStartup* start = nullptr;
    const char* argv0 = nullptr;
    int32_t scale_shown = 1;  // the record's scale when the window opened
    int32_t multitap_analog_shown = -1;  // and its multitap analog choice
};

void copy_back(const VivovaLauncherCSettings& r, const CopyBackContext& c, Kelvane::UserSettings& w,
               LaunchValues& v, int32_t& device_claim) {
    w.has_player_name = true, w.player_name = r.player_name;
    // Closing the window (result 1) keeps the other edits but not a disc change; a disc is taken
    // just when the user launches.
    if (c.result == 0) {
        if (c.disc_result[0]) w.has_disc_path = true, w.disc_path = c.disc_result;
        // A disc number has meaning just for a game with at least two discs; 0 or less means none
        // was picked.
        if (v.disc_roster.size() >= 2 && r.selected_disc > 0) {
            v.selected_disc_number = r.selected_disc;
            w.has_disc_selected = true, w.disc_selected = r.selected_disc;
        }
    }
    w.fullscreen = r.Fullscreen;
    // Just a scale the user changed is stored. If the window opened on 4 and closes on 4, nothing
    // is set, as otherwise the scale expected for this run would turn into a user choice and
    // outlast a change in the game's own.
    if (r.supersampling >= 1 && r.supersampling <= 32 && r.supersampling != c.scale_shown)
        w.has_internal_scale = true, w.internal_scale = r.supersampling;
    w.skip_launcher = r.SkipLauncher != 0;
    w.freeze_heartbeat = r.freeze_heartbeat != 0;
    // Values other than 1 and 2 become 4:3.
    if (r.DisplayAspect == 1) w.aspect_w = 16, w.aspect_h = 9;
    else if (r.DisplayAspect == 2) w.aspect_w = 21, w.aspect_h = 9;
    else w.aspect_w = 4, w.aspect_h = 3;
    // The order matters: a named pad wins over the stored text, and "gamepad" is written just when
    // the stored device is none or a keyboard. A stored device that already counts as a pad keeps
    // its text.
    if (r.SourceP1 == 0) w.pad_device[0] = "none";
    else if (r.SourceP1 == 1) w.pad_device[0] = "keyboard";
    else if (r.GuidP1[0]) w.pad_device[0] = r.GuidP1;
    else if (Kelvane::launcher_source_from_device(w.pad_device[0]) <= 1) w.pad_device[0] = "gamepad";
    // A locked game keeps its own mode and ignores the record's. A controller mode set by a mod
    // beats both.
    int32_t game_mode = c.start ? c.start->p1_mode : 1;
    if (!c.mode_locked) game_mode = r.pad_mode;
    const int32_t mode = g_mod_controller_mode_override >= 0 ? g_mod_controller_mode_override : game_mode;
    w.pad_mode[0] = mode;
    v.p1_mode = mode;
    // Percent back to the raw range, rounded down: 25 gives 819175 / 100 = 8191, which shows as 25
    // again next time. The 64-bit product cannot overflow, whatever 32-bit number the record
    // holds.
    const int32_t dz = int32_t(int64_t(r.Deadzone) * 32767 / 100);
    w.pad_deadzone[0] = dz;
    w.deadzone = dz;
    // A device claim applies just to a gamepad source; with the keyboard or no device it is
    // cleared.
    device_claim = r.SourceP1 == 2 ? r.device_claim : 0;
    w.window_width = r.window_width;
    w.renderer = r.renderer;
    w.render_thread = r.render_thread != 0;
    w.present_thread = r.present_thread != 0;
    w.frame_generation = r.frame_generation != 0;
    // The window has one value for both runtime 1 and 2, so a runtime 2 shown as 1 is kept as 2
    // instead of dropping to 1. A value outside 1..3 leaves vsync alone.
    if (r.VSync >= 1 && r.VSync <= 3) {
        const int vs = r.VSync == 1 ? (run_settings().video.vsync == 2 ? 2 : 1) : (r.VSync == 2 ? 0 : -1);
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = vs; });
        w.vsync = vs;
    }
    w.frame_interpolation = r.frame_interpolation != 0;
    w.frame_interpolation_fps = r.frame_interpolation_fps;
    w.rewind_pad = validated_hotkey_code(r.hotkey_pad_rewind, 1272);
    w.save_state_menu_pad = validated_hotkey_code(r.hotkey_pad_save_state_menu, 2040);
    w.fast_forward_pad = validated_hotkey_code(r.hotkey_pad_fast_forward, 1528);
    w.fast_forward_toggle_pad = validated_hotkey_code(r.hotkey_pad_fast_forward_toggle, 0);
    w.fast_forward_speed = fast_forward_speed_from(r.fast_forward_speed / 10.0);
    w.fast_forward_toggle = r.fast_forward_toggle_mode != 0;
    w.auto_skip_fmv = r.auto_skip_fmv != 0;
    w.turbo_loads = r.turbo_loads != 0;
    // The volume goes straight to the host instead of into the working copy, so it takes effect on
    // a plain close too.
    host_volume_set(r.Volume);
    if (c.bios_offered && r.bios_path[0]) {
        const fs::path resolved = resolve_bios_path(r.bios_path, c.argv0);
        std::error_code ec;
        w.has_bios_path = true;
        // A path that does not resolve to an existing file is kept as the launcher gave it, so the
        // user's entry is not lost.
        w.bios_path = (!resolved.empty() && fs::exists(resolved, ec)) ? canonical_or_absolute(resolved)
                                                                        : fs::path(r.bios_path);
    } else {
        // No offer or an emptied path means no chosen BIOS; on a launch apply_working_copy then
        // selects the OpenBIOS default.
        w.has_bios_path = false;
        w.bios_path.clear();
    }
    w.memcard_enable1 = r.card1_enabled > 0;
    w.memcard_enable2 = r.card2_enabled > 0;
    w.multitap = r.multitap != 0;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.pads.offline_count = 1; });
    // When the lock switched multitap analog off, neither the working copy, the pad code nor the
    // game's file is touched, so the forced state is not stored as a choice.
    if (!c.analog_locked_off) {
        w.multitap_analog = r.multitap_analog != 0;
        sio_set_multitap_analog(w.multitap_analog ? 1 : 0);
        // Only a choice the user changed goes into the game's own file.
        if (c.game_config_in_use && r.multitap_analog != c.multitap_analog_shown)
            Kelvane::upsert_game_toml_controller_bool(c.config_path, "multitap_analog", w.multitap_analog);
    }
    if (r.card1_path[0]) w.has_memcard_card1 = true, w.memcard_card1 = r.card1_path;
    if (r.card2_path[0]) w.has_memcard_card2 = true, w.memcard_card2 = r.card2_path;
    // The range test leaves the language as it was when the index is negative or the game has no
    // language list.
    if (c.start && r.language_index >= 0 && size_t(r.language_index) < c.start->language_options.size())
        w.language = c.start->language_options[size_t(r.language_index)].code;
}

// Result 0 with a netplay session from the lobby.
void netplay_launch(const VivovaLauncherCSettings& r, PsxNetplayConfig& np) {
    const VivovaLauncherCNetplayLaunch& n = r.netplay;
    // Without a session the netplay configuration stays as start-up built it.
    if (!n.active) return;
    np.enabled = 1;
    np.slot = n.slot;
    np.slots = n.slot_count;
    // A negative player means "take the lowest set bit of the mask": 0x6 gives 1. With an empty
    // mask the result is 0.
    int input = n.input_player;
    if (input < 0)
        for (int i = 0; i < 32 && input < 0; ++i)
            if (n.player_mask & (1u << i)) input = i;
    np.input_player = input < 0 ? 0 : input;
    // The precision bounds the read to the source field, which then needs no terminator; snprintf
    // terminates the copy.
    std::snprintf(np.bind, sizeof np.bind, "%.*s", int(sizeof n.bind), n.bind);
    std::snprintf(np.peer, sizeof np.peer, "%.*s", int(sizeof n.peer), n.peer);
    np.session_id = n.session;
    // In other cases the transport keeps its earlier value.
    if (ae_np_launch_is_ice_hub(&n)) np.transport = 1;
    std::printf("kelvane: launcher netplay slot=%d slots=%d mask=0x%x bind=%s peer=%s session=%u\n", np.slot,
                np.slots, n.player_mask, np.bind, np.peer, np.session_id);
    std::fflush(stdout);
}

// Result 0: the working copy becomes the runtime's choices and is saved.
void apply_working_copy(const Kelvane::UserSettings& w, LaunchValues& v, const char* argv0) {
    Kelvane::run_settings_fill_launcher(w);
    // Without a chosen scale the earlier value stays, so the game's resolution can still decide.
    if (w.has_internal_scale) v.internal_scale = w.internal_scale;
    v.fast_boot = w.fast_boot;
    v.bios_hle = w.bios_hle;
    v.freeze_heartbeat = w.freeze_heartbeat;
    v.skip_launcher = w.skip_launcher;
    if (w.has_bios_path && !w.bios_path.empty()) {
        v.bios_path = w.bios_path.string();
        // Marked explicit so that seed_bios prefers this path to bios.cfg from now on.
        v.bios_explicit = true;
        write_cached_path(argv0, "bios.cfg", w.bios_path);
    } else {
        v.bios_path = "bios/openbios.bin";
        v.bios_explicit = false;
        // Written even though there is no path: the old choice is replaced, and the presence of
        // the file keeps seed_bios from adopting a BIOS later.
        write_cached_path(argv0, "bios.cfg", fs::path());
    }
    if (w.has_disc_path && !w.disc_path.empty()) {
        // The normalised path goes into both the run's choice and disc.cfg, so the next start
        // finds the same disc.
        v.selected_disc = normalize_disc_path_for_launch(w.disc_path);
        write_cached_path(argv0, "disc.cfg", v.selected_disc);
    }
    v.card1_enabled = w.memcard_enable1;
    v.card2_enabled = w.memcard_enable2;
    // Relative card paths are anchored on the executable folder, so the current folder has no
    // influence on where cards are found.
    if (w.has_memcard_card1) v.card1 = anchor_on_exe_dir(argv0, w.memcard_card1);
    if (w.has_memcard_card2) v.card2 = anchor_on_exe_dir(argv0, w.memcard_card2);
    v.language = w.language;
    v.p1_device = w.pad_device[0];
    v.p1_mode = w.pad_mode[0];
    v.p1_deadzone = w.pad_deadzone[0];
    v.deadzone = w.deadzone;
    v.multitap = w.multitap;
    v.multitap_analog = w.multitap_analog;
}

// The disc is remembered for the game it was chosen for: without a game
// configuration that is the plain disc's own id, read off its facts.
void save_settings(Kelvane::UserSettings& w, const char* argv0, const std::string& game_id) {
    std::string id = game_id;
    // The disc is read just when no game id was given, which spares a configured game the disc
    // access.
    if (id.empty() && w.has_disc_path && !w.disc_path.empty()) {
        Kelvane::GameConfig facts;
        const std::string disc = normalize_disc_path_for_launch(anchor_on_exe_dir(argv0, w.disc_path)).string();
        if (game_config_from_disc(disc, facts)) id = facts.id;
    }
    // Both a disc and an id are required. When the id cannot be read, the field is cleared, so the
    // disc is not tied to the game of an earlier choice.
    w.has_disc_game = w.has_disc_path && !id.empty();
    w.disc_game = w.has_disc_game ? id : std::string();
    Kelvane::save_user_settings(kept_file(argv0, KeptFiles::Config, "settings.toml"), w);
}

}  // namespace

// ---- The overlay worker ----

void launch_start_overlay_worker(const StartupValues& values) {
    // A second call while a worker is unjoined does nothing; assigning to a joinable std::thread
    // would terminate the program.
    if (!values.start.overlay_cache || s_worker.joinable()) return;
    const GameStartup& s = values.start;
    // Held on the heap under a static owner, so the address stays valid after this function
    // returns.
    s_worker_args = std::make_unique<Kelvane::OverlayWorkerArgs>();
    Kelvane::OverlayWorkerArgs& a = *s_worker_args;
    a.argc = g_main_argc;
    a.argv = g_main_argv;
    a.project_root = s.project_root;
    a.game_id = s.game_id;
    a.config_hash = s.overlay_config_hash;
    a.native_block = s.overlay_native_block;
    a.backend = s.overlay_backend;
    a.autocompile_cmd_given = s.autocompile_cmd_given;
    a.autocompile_cmd = s.autocompile_cmd;
    a.autocompile_cmd_tcc_given = s.autocompile_cmd_tcc_given;
    a.autocompile_cmd_tcc = s.autocompile_cmd_tcc;
    a.capture_history = s.overlay_capture_history;
    a.capture_dir = s.overlay_capture_dir;
    a.config_path = values.config_path;
    // Cleared before the thread exists, because the worker may write it as soon as it runs.
    s_worker_error = nullptr;
    // A thread that cannot start throws std::system_error, which ends the program.
    s_worker = std::thread(worker_main, s_worker_body, s_worker_args.get());
}

int launch_join_overlay_worker() {
    // This makes repeated calls harmless: each exit path may join without knowing whether another
    // already did. A failure is returned once, and later calls give 0.
    if (!s_worker.joinable()) return 0;
    {
        Kelvane::HostLaunchTimingScope timing(Kelvane::k_launch_overlay_join, nullptr, nullptr);
        s_worker.join();
        timing.set_ok();
    }
    // The worker has ended by now, so nothing reads the arguments any more.
    s_worker_args.reset();
    // Taken and cleared before it is examined, so an old failure cannot be reported for a later
    // worker.
    const std::exception_ptr error = s_worker_error;
    s_worker_error = nullptr;
    if (!error) return 0;
    // Rethrowing is the way to reach the message behind an exception_ptr; the second handler
    // covers thrown values that are not std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvane: overlay cache init failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "kelvane: overlay cache init failed: %s\n", "unknown error");
    }
    return 1;
}

void launch_set_overlay_worker_body_for_test(void (*body)(const Kelvane::OverlayWorkerArgs&)) {
    s_worker_body = body ? body : Kelvane::overlay_worker_run;
}

// ---- The exchange ----

const LauncherHost& launcher_host_default() {
    // Static, because callers hold a reference to it. The initialisers follow the member order of
    // LauncherHost: window, relaunch, hand-over.
    static const LauncherHost host = {vivova_launcher_run_window, psx_game_codegen_relaunch_or_exit,
                                      Kelvane::regional::handoff};
    return host;
}

int launcher_exchange(const CommandLine& cli, StartupValues& values, const char* argv0, const LauncherHost& host) {
    LaunchValues& v = values.launch;
    const GameStartup& start = values.start;
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    const fs::path writable_dir = writable_dir_of(cli, v, argv0);
    vivova_launcher_set_preserve_sdl(1);

    // 1-3: the working copy, the BIOS it shows and the disc.
    Kelvane::UserSettings w = working_copy(v, writable_dir);
    // Asked once and used for both seeding and copying back, so the two steps agree.
    const bool bios_offered = bios_choice_offered(exe_dir);
    if (bios_offered) seed_bios(w, v, argv0);
    ae_vez_set_sidecar_paths(argv0);
    if (cli.disc && *cli.disc) {
        const fs::path d = normalize_disc_path_for_launch(cli.disc);
        std::error_code ec;
        // A command-line disc that does not exist leaves the remembered one in place.
        if (fs::exists(d, ec)) v.selected_disc = d;
    }

    // 4-5: the launcher's settings record and the bridge's values.
    VivovaLauncherCSettings record{};
    fill_launcher_settings(record, w, v, start, writable_dir, v.renderer_from_settings);
    g_lnch_expected_serial = start.game_id;
    g_lnch_expected_crc = start.disc_crc;
    g_lnch_has_crc = start.disc_crc_given;
    g_lnch_argv0 = argv0;

    // 6: the game information.
    std::vector<std::string> disc_paths;
    std::vector<VivovaLauncherCDisc> discs;
    if (v.disc_roster.size() >= 2) {
        // The strings are all stored before the next loop takes their c_str pointers; growing the
        // vector afterwards could move them and leave the pointers dangling.
        for (const fs::path& d : v.disc_roster) disc_paths.push_back(normalize_disc_path_for_launch(d).string());
        for (size_t i = 0; i < disc_paths.size(); ++i)
            discs.push_back({int32_t(i + 1), nullptr, disc_paths[i].c_str()});
    }
    std::vector<const char*> language_labels;
    // These pointers refer to the strings in `start`, which is not changed while the window is
    // open.
    for (const auto& o : start.language_options) language_labels.push_back(o.label.c_str());
    const std::string region =
        !start.game_region.empty() ? start.game_region : region_label_from_serial(start.game_id);
    VivovaLauncherCGameInfo info{};
    ae_fill_psx_launcher_game_info(&info, start.game_name.empty() ? nullptr : start.game_name.c_str(),
                                   region.empty() ? nullptr : region.c_str(), start.players,
                                   start.offer_vulkan ? 1 : 0, start.pad_mode_locked ? 1 : 0,
                                   start.device_locked ? 1 : 0, start.p1_mode, language_labels.data(),
                                   int32_t(language_labels.size()));
    // `info` borrows the disc list, the labels and the region text, so those locals must live
    // until run_window returns.
    info.discs = discs.empty() ? nullptr : discs.data();
    info.disc_count = int32_t(discs.size());
    // The conversion is offered just when its script is found in the executable folder or one
    // above it.
    if (!find_upward(exe_dir, fs::path("tools") / "prepare_disc.py").empty()) {
        info.prepare_disc = ae_prepare_disc;
        info.prepare_disc_label = "Convert 2448-byte dump\xE2\x80\xA6";
        info.prepare_disc_hint =
            "If you have a 2448-byte/sector Galdren ISO dump, convert it to a MODE2/2352 .bin/.cue under galdren/ "
            "(same as tools/prepare_disc.py).";
    }

    // 7: BIOS and disc readiness before the window opens.
    bool bios_ready = false;
    // A BIOS that passes the check is replaced in the record by its canonical path, cut to 511
    // bytes.
    if (record.bios_path[0]) {
        VivovaLauncherCBiosVerify b{};
        if (ae_bios_verify(record.bios_path, &b) && b.ok) {
            const fs::path resolved = resolve_bios_path(record.bios_path, argv0);
            std::error_code ec;
            if (!resolved.empty() && fs::exists(resolved, ec))
                put_text(record.bios_path, canonical_or_absolute(resolved).string().substr(0, 511));
            bios_ready = true;
        }
    }
    if (!bios_ready) {
        // A rejected path is removed, so the window does not show it as chosen, and readiness is
        // asked again without a path.
        record.bios_path[0] = '\0';
        VivovaLauncherCBiosVerify b{};
        bios_ready = ae_bios_verify("", &b) && b.ok;
    }
    std::string launcher_disc = v.selected_disc.string();
    // Works on a local copy: a disc that fails the check is hidden from the window, but
    // v.selected_disc is not erased. A disc that can be read needs setup just when no BIOS is
    // ready.
    bool needs_setup = launcher_disc.empty();
    if (!needs_setup) {
        std::error_code ec;
        const DiscImageCheck check = fs::exists(launcher_disc, ec) ? validate_disc_image(launcher_disc, start.game_id)
                                                                    : DiscImageCheck{};
        if (!check.opened || !check.iso_found) {
            launcher_disc.clear();
            needs_setup = true;
        } else {
            needs_setup = !bios_ready;
        }
    }
    info.disc_needs_setup = needs_setup ? 1 : 0;
    // Must come before the tests of setup_generate below, since this call gets `info` to fill in.
    psx_game_codegen_setup_apply(&info);
    g_lnch_can_regenerate = info.setup_generate != nullptr || psx_bios_registry_seeded_count() == 0;
    const bool modules = psx_bios_module_supported(exe_dir.string().c_str()) != 0;
    info.bios_offered = (modules || psx_bios_has_selectable() || g_lnch_can_regenerate) ? 1 : 0;
    // The module route is offered just when the build has no generate step of its own, so the user
    // sees one way to prepare a BIOS.
    if (modules && !info.setup_generate) {
        info.bios_prepare = ae_bios_prepare;
        info.bios_prepare_texts[0] = "Prepare this BIOS";
        info.bios_prepare_texts[1] =
            "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
            "machine, once (about a minute); no disc or rebuild is needed. Or use OpenBIOS to play now.";
        info.bios_prepare_texts[2] = "Prepare BIOS";
        info.bios_prepare_texts[3] = "Compiling your BIOS for this build\xE2\x80\xA6";
        info.bios_prepare_texts[4] = "BIOS ready \xE2\x80\x94 continue to the launcher.";
    }

    // 8: the window.
    launcher_boot_timing_mark("host:setup_checks_done");
    char result[1024] = {};
    // Noted before the window opens, because the window edits the same record; copy_back needs the
    // old values to tell a change from a default.
    const int32_t scale_shown = record.supersampling;
    const int32_t multitap_analog_shown = record.multitap_analog;
    const std::string title = (start.game_name.empty() ? std::string("PSX") : start.game_name) + " - Launcher";
    launcher_boot_timing_mark("host:before_run_window");
    const int code = host.run_window(title.c_str(), &record, &info, exe_dir.string().c_str(), launcher_disc.c_str(),
                                     result, sizeof result);
    launcher_boot_timing_mark("host:after_run_window");
    // Guarantees a terminator whatever the window wrote, as `result` is read as a C string from
    // here on.
    result[sizeof result - 1] = '\0';

    // 9: the result.
    if (code == 4) {
        // The hand-over leaves before the copy back, so edits made in the window are neither
        // applied nor saved. The worker is joined first, while its arguments still exist.
        launch_join_overlay_worker();
        return host.handoff();
    }
    if (code == 0 || code == 1) {
        CopyBackContext c;
        c.result = code;
        c.disc_result = result;
        c.bios_offered = bios_offered;
        c.mode_locked = start.pad_mode_locked;
        c.analog_locked_off = start.pad_mode_locked && start.p1_mode == 2;
        c.game_config_in_use = !values.config_path.empty();
        c.config_path = values.config_path;
        c.start = &start;
        c.argv0 = argv0;
        c.scale_shown = scale_shown;
        c.multitap_analog_shown = multitap_analog_shown;
        int32_t claim = 0;
        copy_back(record, c, w, v, claim);
        v.device_claim = claim;
    }
    if (code == 1) {
        // Closing saves settings.toml but skips apply_working_copy, so bios.cfg and disc.cfg keep
        // their content.
        save_settings(w, argv0, start.game_id);
        std::printf("kelvane: launcher closed; exiting.\n");
        launch_join_overlay_worker();
        return 0;
    }
    if (code == 3) {
        // The launcher's disc comes first, else the one that passed the check before the window
        // opened; it may be empty.
        const std::string disc = result[0] ? std::string(result) : launcher_disc;
        std::printf("kelvane: relaunch after generate/rebuild\n");
        std::fflush(stdout);
        // The worker has to end before another program takes over.
        launch_join_overlay_worker();
        host.relaunch(disc.c_str());
        // Reached just when the relaunch failed, hence an error code.
        return 1;
    }
    if (code == 0) {
        netplay_launch(record, values.netplay);
        // Applied before the save, which may still change the working copy by setting the game the
        // disc belongs to.
        apply_working_copy(w, v, argv0);
        save_settings(w, argv0, start.game_id);
    }
    // Result 2 arrives here with the record unused, so start-up goes on with the earlier choices.
    return -1;
}

int launch_decide_launcher(const CommandLine& cli, StartupValues& values, const char* argv0, bool no_launcher,
                           const LauncherHost& host) {
    // A forced launcher overrides all the reasons to skip: the environment variable, game mode,
    // the command line and the saved setting.
    const bool skipped = !cli.launcher_forced && (env_flag("PSX_NO_LAUNCHER", ENV_ANY, 0) || no_launcher ||
                                                  cli.launcher_skipped || values.launch.skip_launcher);
    if (!skipped) {
        const int code = launcher_exchange(cli, values, argv0, host);
        // Exit code 0 also ends start-up here; just a negative value goes on.
        if (code >= 0) return code;
    }
    // The launch commit's first steps; the disc choice follows.
    if (launch_join_overlay_worker() != 0) return 1;
    // Set after the exchange, because the user may have changed the language in the window.
    text_xlate_set_language(values.launch.language.c_str());
    return -1;
}

}  // namespace Kelvane
