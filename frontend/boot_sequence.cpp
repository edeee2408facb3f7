// From the game configuration to the end of the run: the writable-state
// folder and the disc choice, the machine brought up in its fixed order, the
// guest run, the exit trace and the shutdown.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "debug/crash/crash_report.h"
#include "debug/crash/freeze_watchdog.h"
#include "debug/debug_server.h"
#include "debug/rings/device_trace.h"
#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/boot_window.h"
#include "frontend/brightmoor_main.h"
#include "frontend/command_line.h"
#include "frontend/disc_bios.h"
#include "frontend/exit_trace.h"
#include "frontend/frontend_services.h"
#include "frontend/frontend_state.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_input_services.h"
#include "frontend/host/host_keymap.h"
#include "frontend/host/host_message_box.h"
#include "frontend/host/host_wayland_display.h"
#include "frontend/host/host_x_display.h"
#include "frontend/launch_paths.h"
#include "frontend/launch_prepare.h"
#include "frontend/launcher_host.h"
#include "frontend/netplay_session.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_video.h"
#include "frontend/present/present_xr_receipt.h"
#include "frontend/startup_services.h"
#include "mods/session/mod_plugin_devices.h"
#include "mods/session/mod_runtime.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/identify/disc_identify.h"
#include "runtime/cdrom/image/cue_sheet.h"
#include "runtime/config/game_options.h"
#include "runtime/config/host_paths.h"
#include "runtime/config/run_settings.h"
#include "runtime/patches/widescreen.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/icache.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/diag/fatal_notice.h"
#include "runtime/diag/hooks.h"
#include "runtime/diag/launch_timing.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/machine/power_on.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/state/lobby.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/savestate.h"
#include "runtime/state/savestate_owner.h"
#include "runtime/state/selfcheck.h"

namespace fs = std::filesystem;
using Kelvane::CommandLine;
using Kelvane::LaunchValues;
using Kelvane::StartupValues;

namespace {

// Boot number of this process: above 0 is a rematch.
int s_emu_session = 0;

void log_step(const char* step) { std::printf("kelvane runtime: %s initialised\n", step); }

// What the launch preparation settled for the boot.
struct LaunchChoice {
    fs::path writable_dir;
    std::string disc;  // empty: no disc
};

// The folder with its missing parents; an error when it is not a folder after.
std::error_code make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec && !fs::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    return ec;
}

// The writable-state folder: --memcard-dir, else the game configuration's,
// else the executable's folder. 1 when start-up must end (after its line).
int settle_writable_dir(const CommandLine& cli, const StartupValues& values, const char* argv0, LaunchChoice& out) {
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    if (cli.memcard_dir) {
        const fs::path given(cli.memcard_dir);
        out.writable_dir = (Kelvane::host_path_is_absolute(given) ? given : exe_dir / given).lexically_normal();
        const std::error_code ec = make_folder(out.writable_dir);
        if (ec) {
            std::fprintf(stderr, "kelvane: cannot create --memcard-dir %s: %s\n", out.writable_dir.c_str(),
                         ec.message().c_str());
            return 1;
        }
        std::printf("kelvane: CLI writable-state directory = %s\n", out.writable_dir.c_str());
        return 0;
    }
    if (!values.launch.writable_dir.empty()) {
        // The cards live here: a folder that cannot be made would leave them
        // unwritten while the run looks normal.
        out.writable_dir = anchor_on_exe_dir(argv0, values.launch.writable_dir);
        const std::error_code ec = make_folder(out.writable_dir);
        if (ec) {
            std::fprintf(stderr, "kelvane: cannot create [memcard] dir %s: %s\n", out.writable_dir.c_str(),
                         ec.message().c_str());
            return 1;
        }
        return 0;
    }
    out.writable_dir = kept_files_dir(argv0, KeptFiles::Data);
    return 0;
}

std::string normalized_disc(const std::string& path) { return normalize_disc_path_for_launch(path).string(); }

// The boot disc: --disc, then the game's first roster entry, then disc.cfg,
// then the file picker. 1 when start-up must end.
int choose_disc(const CommandLine& cli, const StartupValues& values, const char* argv0, LaunchChoice& out) {
    const std::string game_id = startup_expected_serial(values);
    std::string selected = values.launch.selected_disc.string();
    const bool wanted = (cli.disc && *cli.disc) || values.has_game || !selected.empty();
    if (!wanted) return 0;
    std::string disc;
    if (cli.disc && *cli.disc) {
        const std::string d = normalized_disc(cli.disc);
        if (validate_disc_for_launch(d, game_id)) disc = d;
    } else {
        std::error_code ec;
        if (!selected.empty() && !Kelvane::host_path_is_absolute(selected)) {
            const std::string found = resolve_existing_runtime_path(selected.c_str(), argv0);
            if (!found.empty()) selected = found;
        }
        if (!selected.empty()) {
            selected = normalized_disc(selected);
            if (fs::exists(selected, ec) && validate_disc_for_launch(selected, game_id)) disc = selected;
        }
        if (disc.empty()) {
            const fs::path cached = read_cached_path(argv0, "disc.cfg");
            if (!cached.empty()) {
                const std::string c = normalized_disc(cached.string());
                if (fs::exists(c, ec) && validate_disc_for_launch(c, game_id)) disc = c;
            }
        }
        if (disc.empty()) {
            const std::string title = "Select " + g_picker_game_name +
                                      " disc image (.cue / .bin / .img / .iso / .car / .chd)";
            std::string picked;
            while (pick_runtime_file(title.c_str(), PickFilter::Disc, picked, "--disc")) {
                const std::string p = normalized_disc(picked);
                if (!validate_disc_for_launch(p, game_id)) continue;
                disc = p;
                write_cached_path(argv0, "disc.cfg", p);
                break;
            }
        }
    }
    // A disc named on the command line that cannot be used ends start-up too:
    // the boot ROM would only stop at a disc it cannot read.
    if ((values.has_game || (cli.disc && *cli.disc)) && disc.empty()) {
        std::fprintf(stderr, "kelvane: no disc image selected; exiting.\n");
        return 1;
    }
    out.disc = disc;
    return 0;
}

// The text of the "Disc Could Not Be Mounted" box.
std::string mount_failure_text(const std::string& disc) {
    std::string text =
        "The disc image was found and verified, but the CD-ROM drive could not mount it, so the game would boot "
        "with an empty drive.\n\nSelected:\n" +
        disc;
    const Kelvane::DiscPathResolution r = Kelvane::resolve_disc_path(disc);
    if (!r.mount_path.empty() && r.mount_path != fs::path(disc)) text += "\nMounted as:\n" + r.mount_path.string();
    if (!r.message.empty()) text += "\n\n" + r.message;
    text += "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin "
            "directly also works.";
    return text;
}

int disc_speed_divisor(const std::string& text) {
    if (text == "instant") return 0;
    if (text == "4x") return 4;
    if (text == "2x") return 2;
    return 1;
}

// start_netplay's answer when the session did not start and the game is to
// run offline instead.
constexpr int k_netplay_offline = 2;

// The netplay start: the disc's fingerprint, the bind address, then the
// session. 1 when the boot must end (after its line); a failed start from the
// lobby goes back there and the boot goes on; any other failed start answers
// k_netplay_offline.
int start_netplay(PsxNetplayConfig& np, const std::string& disc) {
    if (!disc.empty()) {
        const std::string serial = expected_serial_for_disc(disc, g_lnch_expected_serial);
        const Kelvane::NetplayDiscExpect expect = netplay_expect_for_disc(disc);
        const Kelvane::DiscIdentity id =
            Kelvane::identify_disc(disc, serial, g_lnch_expected_crc, g_lnch_has_crc, false, &expect);
        g_session_disc_fp = id.toc_fingerprint;
        psx_lobby_set_disc_fp(g_session_disc_fp.c_str());
        g_session_netplay_disc_ok = id.netplay_ok && !g_session_disc_fp.empty();
        if (!g_session_netplay_disc_ok) {
            std::fprintf(stderr, "kelvane: netplay refused \xE2\x80\x94 disc mount not valid for online (%s)\n",
                         id.netplay_message.empty() ? "TOC fingerprint missing or policy failed"
                                                    : id.netplay_message.c_str());
            return 1;
        }
    } else if (!g_session_netplay_disc_ok || g_session_disc_fp.empty()) {
        std::fprintf(stderr, "kelvane: netplay refused \xE2\x80\x94 no verified disc TOC fingerprint (mount the "
                             "supported .cue dump)\n");
        return 1;
    }
    if (!np.bind[0]) {
        std::fprintf(stderr, "kelvane: netplay refused \xE2\x80\x94 empty bind (bind='%s' peer='%s' session=%u)\n",
                     np.bind, np.peer, np.session_id);
        return 1;
    }
    np.input_player = 0;
    np.slots = 1;
    const int rc = psx_netplay_start(&np);
    if (rc != 0) {
        netplay_start_failure(rc, &np);
        if (!g_netplay_from_lobby) return k_netplay_offline;
        netplay_soft_exit("netplay_start_failed");
        return 0;
    }
    apply_netplay_local_viewport_aspect(true);
    const char* transport = psx_netplay_transport_name();
    std::printf("kelvane: netplay transport=%s slot=%d input_player=%d delay=%d force_turn=%d bind=%s peer=%s "
                "session=%u\n",
                transport, np.slot, np.input_player, np.input_delay, np.force_turn ? 1 : 0, np.bind,
                std::strcmp(transport, "ice") == 0 ? "(ice)" : np.peer, np.session_id);
    return 0;
}

// PSX_LOAD_SLOT: a whole number 0..11, staged for the first safe point.
void load_slot_from_env(void) {
    const char* text = env_text("PSX_LOAD_SLOT");
    if (!text || !*text) return;
    const int64_t slot = env_int("PSX_LOAD_SLOT", -1, 0, 11, ENV_DIGITS);
    if (slot < 0) {
        openxr_ready_record_load_request(-1, "state_load_request_invalid");
        env_bad_text("PSX_LOAD_SLOT", text, "expected 0..11");
        return;
    }
    if (psx_netplay_active()) {
        openxr_ready_record_load_request(int(slot), "state_load_unavailable_netplay");
        std::printf("kelvane: PSX_LOAD_SLOT=%d ignored (use the save-state menu after netplay starts)\n", int(slot));
        return;
    }
    if (savestate_request_load(int(slot))) {
        openxr_ready_record_load_request(int(slot), nullptr);
        std::printf("kelvane: PSX_LOAD_SLOT=%d staged\n", int(slot));
    } else {
        openxr_ready_record_load_request(int(slot), "state_load_request_refused");
        std::fprintf(stderr, "kelvane: PSX_LOAD_SLOT=%d could not be staged\n", int(slot));
    }
}

// The config.ini the launcher writes, else defaults.
void load_host_keymap(const char* argv0) {
    std::error_code ec;
    const fs::path ini = kept_file(argv0, KeptFiles::Config, "config.ini");
    host_keymap_load(fs::is_regular_file(ini, ec) ? ini.string().c_str() : nullptr);
}

// Player 1 and the first SIO port from the launch values: the source from
// pad 1's device text, the mode and the deadzone.
void setup_pad1(const LaunchValues& lv, bool netplay) {
    PlayerInput& p = g_players[0];
    p.mode = lv.p1_mode;
    p.preferred_guid[0] = '\0';
    std::string text = lv.p1_device;
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.empty() || lower == "none") {
        p.source = 0;
    } else if (lower == "keyboard") {
        p.source = 1;
    } else {
        p.source = 2;
        if (lower != "auto" && lower != "gamepad" && lower != "controller")
            std::snprintf(p.preferred_guid, sizeof p.preferred_guid, "%s", text.c_str());
    }
    p.deadzone = lv.p1_deadzone;
    if (netplay) return;  // the netplay session configures the ports
    const int mode = effective_player_mode_for_sio(&p, 0);
    sio_set_pad_connected(0, dev_any_input_enabled() || p.source != 0 ? 1 : 0);
    sio_set_pad_analog(0, mode == 1 ? 1 : 0, 0x80, 0x80, 0x80, 0x80);
    sio_set_pad_config_capable(0, mode != 2 ? 1 : 0);
}

// A display server, or a video driver the user named: without either, SDL
// falls back to a surface nobody sees and the run never ends by itself.
bool window_possible(void) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

// SDL goes to the X server DISPLAY names unless Wayland or another driver is
// asked for.
bool x_display_expected(void) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return display && *display && !(wayland && *wayland) && (!driver || !*driver || std::strcmp(driver, "x11") == 0);
}

// SDL goes to the compositor WAYLAND_DISPLAY names unless another driver is
// asked for.
bool wayland_display_expected(void) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return wayland && *wayland && (!driver || !*driver || std::strcmp(driver, "wayland") == 0);
}

void on_stop_signal(int signo) {
    psx_crash_trace_set_exit_origin(psx_signal_exit_origin(signo));
    boot_run_request_stop_by_signal(signo);
    // SDL's own box waits for a click and never looks at the stop: the
    // signal's usual end then, as nothing is left to save while it is up.
    if (host_message_box_in_process()) {
        std::signal(signo, SIG_DFL);
        std::raise(signo);
    }
}

void install_stop_handlers(void) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed terminal ends the run the same way, with the exit work done.
    sigaction(SIGHUP, &sa, nullptr);
}

// A server asked for and never listening: the run went on without it, and its
// last line says so, as the console scrolls past the bind failure.
void say_debug_server_never_listened() {
    int listening = 0, port = 0, error = 0;
    debug_server_get_status(&listening, &port, &error);
    if (listening) return;
    std::fprintf(stderr, "kelvane: the debug server never listened on port %d: %s; the run went on without it\n", port,
                 error ? std::strerror(error) : "not started");
}

void start_debug_server(int port) {
    debug_server_init(port);
    int listening = 0;
    debug_server_get_status(&listening, nullptr, nullptr);
    if (!listening) psx_exit_set_last_line(say_debug_server_never_listened);
}

void poll_debug_server(uint64_t, void* user) {
    if (*static_cast<const int*>(user)) debug_server_poll();
}

}  // namespace

namespace Kelvane {

int boot_commit_mods(const StartupValues& values, const std::string& disc) {
    // Left unmarked (failed) on every early return.
    Kelvane::HostLaunchTimingScope timing(Kelvane::k_launch_runtime_commit, nullptr, nullptr);
    std::string error;
    if (values.netplay.enabled) {
        if (netplay_commit_mods(disc, error)) {
            timing.set_ok();
            return 0;
        }
        std::fprintf(stderr,
                     run_settings().netplay.content_negotiation ? "kelvane: cannot apply netplay mods: %s\n"
                                                                : "kelvane: cannot clear mods for netplay: %s\n",
                     error.c_str());
        return 1;
    }
    if (Kelvane::mod_runtime_commit(disc, error, true)) {
        timing.set_ok();
        return 0;
    }
    std::fprintf(stderr, "kelvane: cannot launch with selected mods: %s\n", error.c_str());
    return 1;
}

void boot_apply_disc_speed(const GameStartup& start) {
    int divisor = disc_speed_divisor(start.disc_speed);
    if (g_mod_disc_speed_divisor >= 0) divisor = g_mod_disc_speed_divisor;
    cdrom_set_game_speed(divisor);
    const int32_t rate = g_mod_disc_instant_rate > 0 ? g_mod_disc_instant_rate : start.instant_max_per_frame;
    if (rate > 0) cdrom_set_instant_rate(rate);
    if (divisor != 1)
        std::printf("kelvane: disc speed divisor=%d (applied post-BIOS, instant budget %d/frame)\n", divisor,
                    int(cdrom_get_instant_rate()));
}

void boot_arm_warm_routes(const std::vector<Kelvane::RuntimeConfig::WarmCdRoute>& routes) {
    for (const auto& route : routes) {
        const std::vector<uint32_t> lbas(route.lbas.begin(), route.lbas.end());
        cdrom_register_warm_route(route.arm_lba, lbas.data(), int32_t(lbas.size()), route.instant_max_per_frame);
        std::printf("kelvane: warm CD route armed at LBA %d (%zu entries, %d sectors/frame)\n", route.arm_lba,
                    lbas.size(), route.instant_max_per_frame);
    }
}

BootPlanValues boot_plan_values(const LaunchValues& launch, bool netplay) {
    BootPlanValues v{launch.bios_hle ? 1 : 0, launch.keep_intro ? 1 : 0, launch.fast_boot ? 1 : 0,
                     launch.bios_hle_asked ? 1 : 0};
    v.bios_hle = env_flag("PSX_BIOS_HLE", ENV_NONZERO, v.bios_hle);
    if (env_text("PSX_BIOS_HLE")) v.bios_hle_asked = 1;
    v.keep_intro = env_flag("PSX_BIOS_HLE_KEEP_INTRO", ENV_NONZERO, v.keep_intro);
    const PSXModNetplayProfile* profile = netplay ? psx_mod_netplay_profile() : nullptr;
    if (profile && profile->requires_boot_skip) v = {0, 0, 1, v.bios_hle_asked};
    return v;
}

}  // namespace Kelvane

void shutdown_runtime(void) {
    // Every orderly exit passes here, the menu's quit and a closed window too.
    exit_trace_write_once();
    psx_netplay_shutdown();
    memcard_flush_all();
    // A compile child and everything it started die with the run.
    autocompile_shutdown();
    // What ran without a native body reaches the next run's shard builds.
    overlay_capture_finish_at_exit();
    debug_server_shutdown();
}

namespace Kelvane {

namespace {

// boot_session's answer when netplay did not start and the game is to run
// offline.
constexpr int k_boot_offline = -2;

int boot_session(const char* argv0, const CommandLine& cli, StartupValues& values, LaunchChoice& launch,
                 bool offline_retry);

}  // namespace

int frontend_run_after_config(int, char** argv, CommandLine& cli, StartupValues& values) {
    const char* argv0 = argv[0];
    const Kelvane::GameConfig* game = values.has_game ? &values.game : nullptr;
    if (game && !game->name.empty()) g_picker_game_name = game->name;
    if (game) {
        g_openbios_allowed = game->runtime.openbios;
        g_lnch_expected_serial = startup_expected_serial(values);
    }

    g_lnch_argv0 = argv0;
    if (game) {
        g_lnch_expected_crc = game->disc_crc;
        g_lnch_has_crc = game->has_disc_crc;
    }

    // Launch preparation: the user settings over the game configuration.
    launch_apply_settings(argv0, cli, values);
    LaunchChoice launch;
    if (settle_writable_dir(cli, values, argv0, launch) != 0) return 1;
    launch_arm_game_options(values, launch.writable_dir);
    launch_init_mods(argv0, values);
    if (cli.launcher_disc_check) return launcher_disc_check(cli, values, argv0);
    if (!g_headless && !window_possible()) {
        std::fprintf(stderr, "kelvane: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "use --headless to run without one\n");
        return 2;
    }
    if (!g_headless && wayland_display_expected() && host_wayland_display_answers() == 0) {
        // A compositor that is not there: the X display where one answers, as
        // SDL would take it without WAYLAND_DISPLAY, else the same end as a
        // dead X display.
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (host_x_display_answers() != 1) {
            std::fprintf(stderr, "kelvane: cannot open the Wayland display %s (no compositor answers there); use "
                                 "--headless to run without one\n",
                         wayland);
            return 2;
        }
        std::printf("kelvane: the Wayland display %s does not answer; using the X display %s\n", wayland,
                    std::getenv("DISPLAY"));
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    if (!g_headless && x_display_expected() && host_x_display_answers() == 0) {
        std::fprintf(stderr, "kelvane: cannot open the display %s (no X server answers there); use --headless to "
                             "run without one\n",
                     std::getenv("DISPLAY"));
        return 2;
    }
    bool no_launcher = false;
    launch_game_mode(cli, values, no_launcher);
    if (const int code = launch_decide_launcher(cli, values, argv0, no_launcher); code >= 0) return code;

    // Launch commit: the boot disc. Its boxes and picker close on a stop
    // signal as every later one does, and the program ends with the signal.
    install_stop_handlers();
    const int chosen = choose_disc(cli, values, argv0, launch);
    if (const int signo = boot_run_stop_signal()) {
        std::printf("kelvane: stopped by %s before the game started\n", psx_signal_name(signo));
        std::fflush(stdout);
        return psx_signal_exit_code(signo);
    }
    if (chosen != 0) return 1;
    // A disc chosen after the configuration step (launcher, disc.cfg, picker)
    // still brings its facts, so save states and game start work on it.
    if (!values.has_game && !launch.disc.empty() && game_config_from_disc(launch.disc, values.game)) {
        values.has_game = true;
        values.game_from_disc = true;
        game = &values.game;
        values.start.entry_pc = values.game.entry_pc;
        g_lnch_expected_serial = startup_expected_serial(values);
        Kelvane::mod_runtime_set_game(startup_mod_game_id(values), values.game.entry_pc);
        // The widescreen mode the facts give, as a disc named on the command
        // line gets it: the same disc presents the same way however chosen.
        psx_ws_set_native_wide(values.game.native_wide ? 1 : 0);
    }
    int code = boot_session(argv0, cli, values, launch, false);
    if (code != k_boot_offline) return code;
    // The netplay commit left this player's own view, or no mods: the offline
    // game gets his own selection from a fresh boot without netplay.
    std::printf("kelvane: netplay did not start; booting offline\n");
    std::fflush(stdout);
    values.netplay.enabled = false;
    Kelvane::mod_runtime_end_netplay();
    code = boot_session(argv0, cli, values, launch, true);
    return code == k_boot_offline ? 1 : code;
}

namespace {

// One boot of the chosen disc, from the mod commit to the end of the run; the
// program's exit code, or k_boot_offline when netplay did not start and the
// host is closed again. `offline_retry`: the boot after such a failure.
int boot_session(const char* argv0, const CommandLine& cli, StartupValues& values, LaunchChoice& launch,
                 bool offline_retry) {
    const Kelvane::GameConfig* game = values.has_game ? &values.game : nullptr;
    // The first boot keeps the machine the configuration step set up; a later
    // one starts from power-on before the per-boot reset, so nothing resets
    // what the session's mods chose there. The boot after a netplay start
    // that failed is still the first: the guest never ran.
    if (s_emu_session > 0 && !offline_retry) machine_power_on_reset();
    if (boot_commit_mods(values, launch.disc) != 0) return 1;
    int pad_mode = values.launch.p1_mode;
    if (!frontend_per_boot_reset(values.netplay.enabled, &pad_mode)) return 1;
    values.launch.p1_mode = pad_mode;

    // Boot preparation.
    const int boot = s_emu_session++;
    const char* rematch = boot > 0 && !offline_retry ? " (rematch)" : "";
    // A stop signal from here on ends the run at its first VBlank, so the
    // shutdown and the card flush still run.
    install_stop_handlers();
    const fs::path bios =
        resolve_bios_for_runtime(values.launch.bios_path.c_str(), argv0, values.launch.bios_explicit,
                                 !launch.disc.empty());
    if (bios.empty()) {
        std::fprintf(stderr, "kelvane: no BIOS selected; exiting.\n");
        return 1;
    }
    const std::string disc = launch.disc.empty() ? std::string() : session_disc_path(launch.disc);
    std::printf("kelvane runtime: loading BIOS from %s%s\n", bios.c_str(), rematch);
    psx_cycles_reset_for_boot();
    if (!validate_bios_for_launch(bios)) {
        std::fprintf(stderr, "kelvane: BIOS activate failed for %s%s\n", bios.c_str(), rematch);
        return 1;
    }

    // Renderer choice, memory and devices, then the video options.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        if (cli.renderer >= 0) rs.video.renderer = cli.renderer;
    });
    if (boot_choose_renderer(g_headless, g_headless_opengl, values.netplay.enabled) != 0) return 1;
    const BootMachineOptions options{bios.c_str(), 0, 1};
    boot_machine_devices(&options, log_step);
    setup_pad1(values.launch, values.netplay.enabled);
    boot_video_options(values.netplay.enabled);

    cdrom_init(disc.empty() ? nullptr : disc.c_str());
    log_step("CD-ROM");
    if (!disc.empty() && !cdrom_has_disc()) {
        launcher_warning("Disc Could Not Be Mounted", mount_failure_text(disc));
        return 1;
    }
    if (!disc.empty()) std::printf("kelvane runtime: CD-ROM drive mounted %s\n", disc.c_str());
    // Every disc plays in a roster, a game of one disc or a plain disc in one
    // of its own: the menu's disc page and the disc change serve them all.
    if ((game && game->discs.size() >= 2) || !disc.empty()) {
        std::vector<std::string> roster;
        if (game && game->discs.size() >= 2)
            for (const fs::path& d : game->discs) roster.push_back(normalized_disc(d.string()));
        else
            roster.push_back(disc);
        std::vector<const char*> ptrs;
        for (const std::string& r : roster) ptrs.push_back(r.c_str());
        const int index = roster_index_for_disc(roster, disc);
        cdrom_disc_roster_set(ptrs.data(), int32_t(ptrs.size()), index >= 0 ? index + 1 : 1);
    }
    // A disc changed in the tray is remembered for this game: a plain disc's
    // id is the one its facts gave.
    frontend_services_on_boot(values.launch, launch.disc, kept_file(argv0, KeptFiles::Config, "settings.toml"),
                              !values.start.game_id.empty() ? values.start.game_id : game ? game->id : std::string());
    boot_arm_warm_routes(values.start.warm_cd_routes);
    bool pal = false;
    if (!disc.empty()) {
        const Kelvane::DiscIdentity id = Kelvane::identify_disc(
            disc, g_lnch_expected_serial, game ? game->disc_crc : 0, game && game->has_disc_crc, false, nullptr);
        pal = id.region == "PAL";
        if (!id.region.empty())
            std::printf("kelvane: disc region %s (serial %s)\n", id.region.c_str(), id.boot_serial.c_str());
    }
    gpu_set_power_on_video_mode(pal ? 1 : 0);
    // The drive sees the mods' disc changes only once it knows the disc.
    mod_runtime_enable_disc_patches();
    boot_apply_disc_speed(values.start);

    // Memory cards and the once-per-process services. --debug-port wins over
    // the game configuration's port.
    int debug_port = cli.debug_port;
    if (debug_port < 0 && game && game->runtime.debug_port_set) debug_port = int(game->runtime.debug_port);
    // --memcard-dir keeps both cards in its folder.
    const LaunchValues& lv = values.launch;
    const bool own_paths = cli.memcard_dir == nullptr;
    const std::string card1 = own_paths ? lv.card1.string() : std::string();
    const std::string card2 = own_paths ? lv.card2.string() : std::string();
    const MemcardConfig cards{{{card1.empty() ? nullptr : card1.c_str(), lv.card1_enabled ? 1 : 0},
                               {card2.empty() ? nullptr : card2.c_str(), lv.card2_enabled ? 1 : 0}}};
    memcard_init_slots(launch.writable_dir.c_str(), &cards);
    log_step("memory cards");
    if (boot == 0) {
        // Exit handlers run in reverse: the game options are written first.
        std::atexit(memcard_flush_all);
        std::atexit(game_options_save_now);
        if (debug_port >= 0) start_debug_server(debug_port);
        const int heartbeat = freeze_heartbeat_env_switch();
        if (heartbeat == 1 || (heartbeat < 0 && values.launch.freeze_heartbeat)) freeze_heartbeat_start("psx-runtime");
    }
    const uint32_t entry_pc = game ? game->entry_pc : 0;
    if (entry_pc != 0) fntrace_set_game_range(entry_pc, 0);

    // Host input and output, the window and the presentation hook.
    BootHostRequest host;
    host.argv0 = argv0;
    host.title = cli.window_title ? std::string(cli.window_title) : startup_window_title(values);
    host.game_name = values.start.game_name;
    host.headless = g_headless;
    host.headless_opengl = g_headless_opengl;
    host.hidden_window = g_hidden_window;
    host.netplay = values.netplay.enabled;
    host.audio_buffer_ms = values.start.audio_buffer_ms;
    if (boot_open_host(host) != 0) {
        boot_close_host();
        return 1;
    }

    if (values.netplay.enabled) {
        const int started = start_netplay(values.netplay, launch.disc);
        if (started != 0) {
            boot_close_host();
            return started == k_netplay_offline ? k_boot_offline : 1;
        }
    }

    // CPU record and BIOS high-level emulation.
    psx_icache_reset();
    CPUState cpu;
    boot_cpu_record_init(&cpu);
    const BootPlanValues plan = boot_plan_values(values.launch, values.netplay.enabled);
    psx_bios_hle_start_planned(plan.bios_hle, plan.keep_intro, plan.fast_boot, entry_pc != 0, plan.bios_hle_asked);

    load_host_keymap(argv0);

    // Save states, rewind and the load slot, for a game with an entry point.
    const uint32_t bios_checksum = memory_get_bios_checksum();
    if (entry_pc != 0) {
        const int32_t discs = cdrom_disc_roster_count();
        savestate_set_disc_scope(discs >= 2 ? int(cdrom_disc_selected()) : 0);
        const bool builtin = psx_bios_image.bundled != 0;
        savestate_configure(launch.writable_dir.string().c_str(), bios_checksum, entry_pc,
                            builtin ? "openbios" : "scph1001", builtin ? psx_bios_image.image_wordsum : 0);
        // A configured game owns its slots by id (its discs and its mods share
        // them); a plain disc by what is on it.
        const bool by_id = game && !values.game_from_disc && !game->id.empty();
        savestate_set_owner(by_id                ? ("game:" + game->id).c_str()
                            : launch.disc.empty() ? ""
                                                  : boot_disc_identity(launch.disc.c_str()).c_str());
        psx_rewind_set_enabled(g_rewind_enabled ? 1 : 0);
        int rewind_depth = 50, rewind_interval = 15;
        session_rewind_settings(&rewind_depth, &rewind_interval);
        psx_rewind_set_depth(rewind_depth);
        psx_rewind_set_interval(rewind_interval);
        psx_rewind_configure(bios_checksum, entry_pc);
        load_slot_from_env();
    }

    // Bindings and the start line.
    psx_netplay_bind_guest_saves();
    debug_server_set_cpu(&cpu);
    psx_netplay_bind_cpu(&cpu);
    psx_selfcheck_init(&cpu, bios_checksum, entry_pc);
    std::printf("kelvane runtime: executing from PC=0x%08X\n", cpu.pc);
    std::printf("kelvane: thread scheduler = %s (PSX_HLE_SCHEDULER)\n",
                psx_hle_scheduler_enabled() ? "HLE (deterministic TCB)" : "LLE (host fibers)");
    std::fflush(stdout);
    if (env_flag("PSX_DEVTRACE", ENV_NONZERO, 0)) {
        device_trace_arm(1);
        std::printf("kelvane: device-event trace ARMED\n");
        std::fflush(stdout);
    }

    // Run: the presentation stand-in counts frames and presents nothing.
    int polling = debug_port >= 0 ? 1 : 0;
    BootRunResult run{};
    exit_trace_arm(&cpu, kept_files_dir(argv0, KeptFiles::Data).c_str());
    boot_run_until_exit(&cpu, poll_debug_server, &polling, &run);

    // End of run.
    exit_trace_write_once();
    if (env_flag("PSX_EXIT_HALT", ENV_NONZERO, 0))
        psx_fatal_halt("top-level dispatch returned PC=0 (abnormal boot exit \xE2\x80\x94 inspect live)");
    std::printf("kelvane runtime: execution completed, PC=0x%08X\n", cpu.pc);
    std::printf(
        "kelvane runtime: [slice diag] slice_fired=%llu slice_irq_taken=%llu dirty_insns=%llu exit_pc=0x%08X "
        "reason=%u iter=%u dispatchable=%u dirty=%u in_text=%u want=%u\n",
        (unsigned long long)g_slice_fired, (unsigned long long)g_slice_irq_taken,
        (unsigned long long)g_dirty_ram_insns_run, g_slice_exit_pc, g_slice_exit_reason, g_slice_exit_iter,
        g_slice_exit_dispatchable, g_slice_exit_dirty, g_slice_exit_in_text, g_slice_exit_want);
    // The guest's own end is a success; an instruction the interpreter does not
    // run ended nothing the game asked for.
    char unsupported[160];
    const bool failed =
        !boot_run_stop_requested() && interp_unsupported_line(run.final_pc, unsupported, sizeof unsupported);
    if (failed) std::fprintf(stderr, "kelvane: %s\n", unsupported);
    std::fflush(stdout);
    shutdown_runtime();
    boot_close_host();
    if (failed) return 1;
    // A stopped run is no finished one.
    if (const int signo = boot_run_stop_signal()) {
        std::printf("kelvane: stopped by %s at frame %llu\n", psx_signal_name(signo), (unsigned long long)run.frames);
        std::fflush(stdout);
        return psx_signal_exit_code(signo);
    }
    return 0;
}

}  // namespace

}  // namespace Kelvane
