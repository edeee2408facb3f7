// Launch preparation: broken settings, the launcher disc check, game mode and
// the launcher decision.
#include "frontend/launch_prepare.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "frontend/brightmoor_main.h"
#include "frontend/command_line.h"
#include "frontend/disc_bios.h"
#include "frontend/host/host_platform.h"
#include "frontend/launch_paths.h"
#include "frontend/launcher_host.h"
#include "runtime/config/game_config.h"

namespace fs = std::filesystem;

namespace Kelvane {

std::string settings_set_aside(const fs::path& settings_path) {
    // The suffix goes after the whole name: settings.toml becomes settings.toml.bad in the same
    // folder, which keeps the rename within one file system.
    const fs::path bad = settings_path.string() + ".bad";
    // One rename replaces an older copy whole; deleting it first would lose
    // it when the move then fails.
    std::error_code ec;
    fs::rename(settings_path, bad, ec);
    const std::string detail = ec ? "The broken file was left at:\n" + settings_path.string()
                                  : "The broken file was preserved as:\n" + bad.string();
    return "settings.toml has a TOML syntax error, so ALL settings in it were ignored this run (renderer, BIOS/disc "
           "paths, everything).\n\n" +
           detail +
           "\n\nFix the syntax error and restore the file, or set your options again from the launcher (a fresh "
           "settings.toml will be written).";
}

int launcher_disc_check(const CommandLine& cli, const StartupValues& values, const char* argv0) {
    // A failed worker prints its own line here but does not change the exit code, which depends on
    // the disc alone.
    launch_join_overlay_worker();
    const std::string game_id = startup_expected_serial(values);
    // ae_disc_verify is handed just the path and the record, so the expected serial and CRC go
    // into these globals before the call.
    g_lnch_expected_serial = game_id;
    g_lnch_expected_crc = values.has_game ? values.game.disc_crc : 0;
    g_lnch_has_crc = values.has_game && values.game.has_disc_crc;
    g_lnch_argv0 = argv0;
    std::string disc;
    // A disc on the command line takes precedence over the remembered one.
    if (cli.disc && *cli.disc) disc = normalize_disc_path_for_launch(cli.disc).string();
    else disc = values.launch.selected_disc.string();
    VivovaLauncherCDiscVerify record{};
    const int filled = ae_disc_verify(disc.c_str(), &record);
    std::printf("launcher-disc-check expected=%s serial=%s verdict=%d iso=%d handoff=%d crc_required=%d config=%s\n",
                game_id.c_str(), record.serial, record.verdict, record.iso_found, record.regional_pick,
                g_lnch_has_crc ? 1 : 0, values.config_path.c_str());
    std::fflush(stdout);
    // All four conditions are needed for exit code 0: a record with verdict 1 and an ISO found
    // still gives 1 when regional_pick is set.
    return (filled && record.verdict == 1 && record.iso_found && !record.regional_pick) ? 0 : 1;
}

void launch_game_mode(const CommandLine& cli, const StartupValues& values, bool& no_launcher) {
    const PsxGameModeEnv env = psx_game_mode_env_from_process(cli.game_mode);
    const char* reason = "";
    // Without game mode, or in a run with no visible window, the caller's `no_launcher` stays as
    // it was.
    if (!psx_game_mode_detect(&env, &reason) || g_headless || g_hidden_window) return;
    const bool disc_arg = cli.disc && *cli.disc;
    const std::string selected = values.launch.selected_disc.string();
    std::error_code ec;
    // A command-line disc needs no existence test here, but a remembered one does: if its file is
    // gone and no launcher option was given, the launcher opens first.
    bool case_no_launcher;
    if (disc_arg) case_no_launcher = !cli.launcher_forced || cli.launcher_skipped;
    else if (!selected.empty()) case_no_launcher = (fs::exists(selected, ec) && !cli.launcher_forced) || cli.launcher_skipped;
    else case_no_launcher = cli.launcher_skipped;
    // This overwrites the caller's value both ways, so a true passed in becomes false when the
    // launcher is to open.
    no_launcher = case_no_launcher;
    std::printf("kelvane: game mode (%s): fullscreen, %s\n", reason,
                case_no_launcher ? "no launcher" : "launcher first (no disc set up yet)");
}

}  // namespace Kelvane
