// main's phases from entry to the game configuration; the later phases are
// reached through frontend_run_after_config.
#include "frontend/brightmoor_main.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "debug/crash/crash_report.h"
#include "frontend/command_line.h"
#include "frontend/disc_bios.h"
#include "frontend/frontend_power_on.h"
#include "frontend/frontend_state.h"
#include "frontend/launch_paths.h"
#include "frontend/startup_services.h"
#include "mods/plugins/mod_plugins.h"
#include "render/gl/gl_renderer.h"
#include "runtime/config/game_config.h"
#include "runtime/config/host_paths.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/machine/power_on.h"

namespace Kelvane {

namespace {

char s_stdout_buffer[512];
char s_stderr_buffer[512];

int run_plugin_audit(int argc, char** argv, int at) {
    std::vector<std::filesystem::path> folders;
    for (int i = at + 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] == '-') break;
        folders.emplace_back(argv[i]);
    }
    return Kelvane::mod_run_plugin_audit(folders);
}

// The game configuration path, or "" for none; -1 in `exit_code` when start-up
// goes on.
std::string locate_game_config(const CommandLine& cli, char** argv, int& exit_code) {
    exit_code = -1;
    if (cli.game) {
        if (Kelvane::host_path_is_absolute(cli.game)) return cli.game;
        std::string found = resolve_existing_runtime_path(cli.game, argv[0]);
        return found.empty() ? std::string(cli.game) : found;
    }
    if (!Kelvane::regional::profiles().empty()) {
        const std::filesystem::path p = Kelvane::regional::self().parent_path() / "game.toml";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec)) {
            std::fprintf(stderr, "Missing regional backend game.toml\n");
            exit_code = 1;
            return {};
        }
        return p.string();
    }
    return resolve_existing_runtime_path("game.toml", argv[0]);
}

}  // namespace

int host_pause_refuse_netplay(const char*) { return psx_netplay_active() != 0 ? 1 : 0; }

int brightmoor_main(int argc, char** argv, const char* build_identity) {
    // A reader that goes away (`brightmoor | head`) turns writes into EPIPE
    // errors, which stop the run in order, rather than killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Line buffering before anything can print, the router included.
    std::setvbuf(stdout, s_stdout_buffer, _IOLBF, sizeof s_stdout_buffer);
    std::setvbuf(stderr, s_stderr_buffer, _IOLBF, sizeof s_stderr_buffer);
    g_main_argc = argc;
    g_main_argv = argv;
    // The renderer's entry points reach the machine before anything can boot it.
    gl_renderer_register_backend();
    // Phase 1: the regional router may handle the whole start.
    const int routed = Kelvane::regional::startup(argc, argv);
    if (routed >= 0) return routed;

    // Phase 2: console and banner. UTF-8 is the locale here, so there is no
    // code-page warning.
    std::fprintf(stderr, "kelvane: main() entered\n");
    std::fprintf(stderr, "kelvane: execution=%s identity=%s\n", "ENHANCED", build_identity);
    std::fflush(stderr);

    // Phase 3.
    launcher_boot_timing_mark("host:main_enter");
    psx_host_pause_set_refuse_probe(host_pause_refuse_netplay);

    // Phase 4: the audit mode ends the process before anything else is read.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--audit-mod-plugins") == 0) return run_plugin_audit(argc, argv, i);

    // Phase 5.
    psx_game_codegen_forward_if_built(argc, argv);

    // Phase 6.
    psx_crash_trace_install_handlers();
    launcher_boot_timing_mark("host:crash_handlers");

    // Phase 7.
    StartupValues values;
    psx_netplay_config_defaults(&values.netplay);
    psx_netplay_apply_env(&values.netplay);

    // Phase 8.
    CommandLine cli;
    const std::string regional_disc = Kelvane::regional::selected_disc();
    parse_command_line(argc, argv, cli, values.netplay, regional_disc.c_str());
    if (cli.help) {
        std::fputs(k_command_line_usage, stdout);
        return 0;
    }
    if (!cli.refused.empty()) {
        std::fprintf(stderr, "%s\n", cli.refused.c_str());
        return 2;
    }
    // The last-run report goes where the program keeps its data, not to
    // whatever folder it was started from.
    psx_crash_trace_set_folder(kept_files_dir(argv[0], KeptFiles::Data).c_str());
    g_headless = cli.headless;
    g_headless_opengl = cli.headless_opengl;
    g_hidden_window = cli.hidden_window;

    // Phase 9.
    int exit_code = -1;
    values.config_path = locate_game_config(cli, argv, exit_code);
    if (exit_code >= 0) return exit_code;
    g_active_config_path = values.config_path;

    // Phase 10. The configuration's setters land on a machine at power-on.
    frontend_power_on_register();
    machine_power_on_reset();
    if (!values.config_path.empty()) {
        try {
            values.game = Kelvane::load_game_config(values.config_path);
            values.has_game = true;
            const Kelvane::GameConfig& config = values.game;
            frontend_apply_game_config(config, values);
            // A file may leave out the name or the id: no empty slot in the line.
            std::string what = config.name;
            if (!config.id.empty()) {
                if (!what.empty()) what += ", ";
                what += config.id;
            }
            std::printf("kelvane: loaded game config %s%s%s%s\n", values.config_path.c_str(), what.empty() ? "" : " (",
                        what.c_str(), what.empty() ? "" : ")");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kelvane: failed to load --game %s: %s\n", values.config_path.c_str(), e.what());
            return 1;
        }
    } else {
        // Without a game.toml the step still runs, on the defaults a disc's
        // facts carry, so a disc chosen later (launcher, remembered disc)
        // starts as one named with --disc does.
        const std::string disc = cli.disc && *cli.disc && !cli.launcher_disc_check
                                     ? normalize_disc_path_for_launch(cli.disc).string()
                                     : std::string();
        Kelvane::GameConfig defaults;
        values.has_game = game_config_from_disc(disc, values.game);
        values.game_from_disc = values.has_game;
        try {
            frontend_apply_game_config(values.has_game ? values.game : defaults, values);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kelvane: failed to apply the disc's game facts: %s\n", e.what());
            return 1;
        }
        // A name is no serial to check the disc against.
        if (values.has_game) values.start.game_id = startup_expected_serial(values);
    }
    launcher_boot_timing_mark("host:game_config_done");
    apply_picker_game_name(values.start);

    // Phases 11 to 27.
    const int result = frontend_run_after_config(argc, argv, cli, values);
    if (result < 0) {
        std::fprintf(stderr, "kelvane: booting a game is not available in this build\n");
        return 1;
    }
    return result;
}

}  // namespace Kelvane
