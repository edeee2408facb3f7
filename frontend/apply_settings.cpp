// The user's settings over the game's: each value only when the file holds
// it, in one fixed order, then what mods own, then the environment.
#include "frontend/apply_settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "frontend/apply_config.h"
#include "frontend/brightmoor_main.h"
#include "frontend/command_line.h"
#include "frontend/disc_bios.h"
#include "frontend/host/host_input.h"
#include "frontend/launch_paths.h"
#include "frontend/launch_prepare.h"
#include "frontend/startup_services.h"
#include "mods/session/mod_runtime.h"
#include "runtime/config/game_options.h"
#include "runtime/config/run_settings.h"
#include "runtime/config/run_settings_fill.h"
#include "runtime/config/run_settings_switches.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/host/env.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

// Reads the old value before storing the new one, so the message appears only on a real change;
// applying the same setting twice prints nothing the second time.
void apply_force_feedback(bool on) {
    const bool was = g_jogcon_ffb;
    g_jogcon_ffb = on;
    // No pad is open before SDL starts, so no effect can be running yet.
    if (was != on)
        std::printf("kelvane: EXPERIMENTAL JogCon wheel force feedback %s (player setting)\n", on ? "on" : "off");
}

// Puts the roster through the same normalization as the selected disc, so the two can be compared
// as text. The order is kept, which lets an index into the result serve as the disc number minus
// one.
std::vector<std::string> roster_texts(const std::vector<fs::path>& roster) {
    std::vector<std::string> out;
    for (const fs::path& p : roster) out.push_back(normalize_disc_path_for_launch(p).string());
    return out;
}

}  // namespace

// Fields not assigned here, such as the card paths, the player name and skip_launcher, keep the
// defaults of LaunchValues until the settings change them.
LaunchValues launch_values_from(const GameStartup& start, const CommandLine& cli) {
    LaunchValues v;
    // A std::string must not be built from a null pointer, so no BIOS path becomes an empty
    // string.
    v.bios_path = cli.bios ? cli.bios : "";
    v.bios_explicit = cli.bios_explicit;
    v.disc_roster = start.disc_roster;
    v.selected_disc = start.selected_disc;
    v.selected_disc_number = start.selected_disc_number;
    v.writable_dir = start.writable_dir;
    v.multitap = start.multitap;
    v.multitap_analog = start.multitap_analog;
    v.p1_device = start.p1_device;
    v.p1_mode = start.p1_mode;
    // The names cross over here: the first player's dead zone comes from start.deadzone, while the
    // general one comes from start.deadzone_given.
    v.p1_deadzone = start.deadzone;
    v.deadzone = start.deadzone_given;
    v.language = start.language;
    v.fast_boot = start.fast_boot;
    v.bios_hle = start.bios_hle;
    v.keep_intro = start.keep_bios_intro;
    return v;
}

// A file that records no game, or an empty one, gives false, and so does an empty roster, since
// there would be no other disc to boot instead. An empty game_id still differs from a recorded
// game, so with a roster present it gives true.
bool remembered_disc_is_another_games(const Kelvane::UserSettings& s, const std::string& game_id,
                                      const LaunchValues& v) {
    return s.has_disc_game && !s.disc_game.empty() && s.disc_game != game_id && !v.disc_roster.empty();
}

// Expects v as launch_values_from left it and overwrites only what the file names, guarded by the
// has_ flags. It must run before apply_mod_owned_values, which takes some of these values back.
void apply_user_settings(const Kelvane::UserSettings& s, const SettingsContext& ctx, LaunchValues& v) {
    run_settings_fill_user(s, ctx.offer_vulkan);
    v.renderer_from_settings = s.has_renderer;
    if (s.has_player_name && !s.player_name.empty()) {
        v.player_name = s.player_name;
        v.player_name_set = true;
    }
    // This only prints the notice; the run setting itself is cleared in apply_mod_owned_values.
    if (s.has_turbo_loads && s.turbo_loads)
        std::printf("kelvane: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the \"Fast "
                    "Loading (host pacing)\" mod instead. The stale key is dropped on the next settings save.\n");
    if (s.has_fast_boot) v.fast_boot = s.fast_boot;
    if (s.has_bios_hle) v.bios_hle = s.bios_hle;
    // Records that the file named the key, whatever its value, because v.bios_hle alone cannot
    // show where it came from.
    v.bios_hle_asked = s.has_bios_hle;
    if (s.has_internal_scale) v.internal_scale = s.internal_scale;
    if (s.has_bios_path && !s.bios_path.empty() && !ctx.cli_bios) {
        // A relative path is taken from the executable's directory: "bios/a.bin" under "/opt/game"
        // gives "/opt/game/bios/a.bin". An absolute path replaces exe_dir, as the path join
        // operator defines. The same holds for the disc and memory card paths below.
        v.bios_path = (ctx.exe_dir / s.bios_path).lexically_normal().string();
        v.bios_explicit = true;
    }
    // Worked out once, because the remembered path and the remembered number must be accepted or
    // refused together.
    const bool foreign_disc = remembered_disc_is_another_games(s, ctx.game_id, v);
    if (foreign_disc && s.has_disc_path && !ctx.cli_disc)
        std::printf("kelvane: settings.toml [disc] was chosen for %s; booting %s%s own disc\n", s.disc_game.c_str(),
                    ctx.game_id.empty() ? "this game's" : ctx.game_id.c_str(), ctx.game_id.empty() ? "" : "'s");
    // An empty path in the file clears the selection. Joining it to exe_dir would name the
    // directory itself instead of no disc.
    if (s.has_disc_path && !ctx.cli_disc && !foreign_disc)
        v.selected_disc = s.disc_path.empty() ? fs::path() : normalize_disc_path_for_launch(ctx.exe_dir / s.disc_path);
    if (s.has_disc_selected && !v.disc_roster.empty() && !foreign_disc) {
        const int32_t n = int32_t(v.disc_roster.size());
        // Disc numbers start at 1 and are held to 1..n. With three discs, 0 gives 1, 2 stays 2 and
        // 7 gives 3; the roster check above keeps n at 1 or more.
        v.selected_disc_number = s.disc_selected < 2 ? 1 : (s.disc_selected > n ? n : s.disc_selected);
    }
    // With several discs, the path and the number must name the same one, so one of them is
    // derived from the other. A disc given on the command line skips this and keeps its path.
    if (v.disc_roster.size() >= 2 && !ctx.cli_disc) {
        const std::vector<std::string> roster = roster_texts(v.disc_roster);
        // A number from the file leads and the path follows it; an empty answer leaves the path
        // alone.
        if (s.has_disc_selected && !foreign_disc) {
            const std::string r = resolve_selected_disc(roster, v.selected_disc_number, v.selected_disc.string());
            if (!r.empty()) v.selected_disc = normalize_disc_path_for_launch(r);
        } else {
            // Without a usable number from the file the path leads: a match at index 1 makes the
            // number 2, and a negative index leaves the number as it was.
            const int index = roster_index_for_disc(roster, normalize_disc_path_for_launch(v.selected_disc).string());
            if (index >= 0) v.selected_disc_number = index + 1;
        }
    }
    // Replaces the game's writable directory. The card paths below are still resolved against
    // exe_dir, not against this directory.
    if (s.has_memcard_dir) v.writable_dir = (ctx.exe_dir / s.memcard_dir).lexically_normal();
    if (s.has_memcard_card1) v.card1 = (ctx.exe_dir / s.memcard_card1).lexically_normal();
    if (s.has_memcard_card2) v.card2 = (ctx.exe_dir / s.memcard_card2).lexically_normal();
    if (s.has_memcard_enable1) v.card1_enabled = s.memcard_enable1;
    if (s.has_memcard_enable2) v.card2_enabled = s.memcard_enable2;
    if (s.has_multitap) v.multitap = s.multitap;
    if (s.has_jogcon_force_feedback) apply_force_feedback(s.jogcon_force_feedback);
    // The value goes both into v and to the pad layer at once, so code that overrides it later has
    // to change both, as apply_mod_owned_values does.
    if (s.has_multitap_analog) {
        v.multitap_analog = s.multitap_analog;
        sio_set_multitap_analog(s.multitap_analog ? 1 : 0);
    }
    if (s.has_language) v.language = s.language;
    if (s.has_pad_device[0]) v.p1_device = s.pad_device[0];
    if (s.has_pad_mode[0]) v.p1_mode = s.pad_mode[0];
    if (s.has_pad_deadzone[0]) v.p1_deadzone = s.pad_deadzone[0];
    if (s.has_deadzone) v.deadzone = s.deadzone;
    if (s.has_skip_launcher) v.skip_launcher = s.skip_launcher;
    if (s.has_freeze_heartbeat) v.freeze_heartbeat = s.freeze_heartbeat;
}

void apply_mod_owned_values(const SettingsContext& ctx, LaunchValues& v) {
    if (ctx.lock_mode) {
        // The settings may have replaced p1_mode, so a locked game gets its own mode back here.
        v.p1_mode = ctx.game_pad_mode;
        // Mode 2 also turns multitap analog off; with another locked mode the player's choice
        // stands.
        if (v.p1_mode == 2) {
            v.multitap_analog = false;
            sio_set_multitap_analog(0);
        }
    }
    // Runs after the user's settings have been filled in, and resets only nonzero values, so each
    // message means that something was really dropped.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        if (rs.movies.auto_skip != 0) {
            rs.movies.auto_skip = 0;
            std::printf("kelvane: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n");
        }
        if (rs.loads.turbo_loads != 0) {
            rs.loads.turbo_loads = 0;
            std::printf("kelvane: Turbo loads is mod-owned on PSX; ignoring the legacy value\n");
        }
        if (rs.present.frame_interpolation != 0 || rs.present.frame_interpolation_fps != 0) {
            rs.present.frame_interpolation = rs.present.frame_interpolation_fps = 0;
            std::printf(
                "kelvane: Frame interpolation is mod-owned for this title; ignoring the legacy Settings value\n");
        }
    });
}

// values.start must already hold the game's configuration, since both the launch values and the
// context are built from it. The order of the steps is the precedence: each later one may
// overwrite the earlier.
void launch_apply_settings(const char* argv0, const CommandLine& cli, StartupValues& values) {
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    const fs::path path = kept_file(argv0, KeptFiles::Config, "settings.toml");
    // The path is recorded before the file is read, so it is known even when the file turns out to
    // be broken.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.launcher.settings_path = path;
        rs.launcher.overlay_settings_path = path;
    });
    Kelvane::UserSettings settings = Kelvane::load_user_settings(path);
    if (settings.syntax_error) launcher_warning("Settings file ignored", settings_set_aside(path));
    if (settings.not_a_file)
        launcher_warning("Settings file ignored",
                         "settings.toml is not a regular file, so it was not read and every setting is at its default "
                         "this run. It was left as it is:\n" + path.string() +
                             "\n\nRemove it to let the launcher write a fresh settings.toml.");
    // Rebuilds the whole of values.launch, so anything stored in it before this call is lost.
    values.launch = launch_values_from(values.start, cli);
    SettingsContext ctx;
    ctx.exe_dir = exe_dir;
    ctx.cli_bios = cli.bios_from_command_line;
    // A null and an empty disc argument both count as not given.
    ctx.cli_disc = cli.disc && *cli.disc;
    ctx.offer_vulkan = values.start.offer_vulkan;
    ctx.lock_mode = values.start.pad_mode_locked;
    // Taken from start and not from launch, so it remains the game's own mode after the settings
    // have changed launch.p1_mode.
    ctx.game_pad_mode = values.start.p1_mode;
    ctx.game_id = values.start.game_id;
    apply_user_settings(settings, ctx, values.launch);
    apply_mod_owned_values(ctx, values.launch);
    run_settings_fill_display_switches();
}

// Does nothing without a configuration path or without declared options. An exception on the way
// is reported and swallowed, so a bad declaration file does not stop the launch.
void launch_arm_game_options(const StartupValues& values, const fs::path& writable_dir) {
    if (values.config_path.empty()) return;
    try {
        const fs::path declarations = fs::path(values.config_path).parent_path() / "game_options.toml";
        const Kelvane::GameOptions options = Kelvane::load_game_options(declarations);
        if (options.options.empty()) return;
        // A game without an id uses the file "game.options".
        const std::string id = values.start.game_id.empty() ? std::string("game") : values.start.game_id;
        const fs::path file = writable_dir / (id + ".options");
        // The five vectors are parallel: entry i of each describes the same option, so every pass
        // of the loop must push to all of them.
        std::vector<uint32_t> addrs;
        std::vector<uint8_t> sizes;
        std::vector<const char*> names;
        std::vector<int32_t> mins, maxs;
        for (const Kelvane::GameOption& o : options.options) {
            addrs.push_back(o.addr);
            sizes.push_back(uint8_t(o.size));
            // These pointers belong to the strings inside `options`, which must stay unchanged
            // through the configure call and is destroyed at the end of the try block.
            names.push_back(o.name.c_str());
            // An option without a range gets the full int32_t range, so the limits exclude no
            // 32-bit value.
            mins.push_back(o.has_range ? int32_t(o.min) : INT32_MIN);
            maxs.push_back(o.has_range ? int32_t(o.max) : INT32_MAX);
        }
        game_options_configure(file.string().c_str(), addrs.data(), sizes.data(), names.data(), mins.data(),
                               maxs.data(), unsigned(addrs.size()));
        std::printf("kelvane: game options persistence armed (%d field(s)) -> %s\n", int(addrs.size()),
                    file.string().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvane: game_options.toml ignored: %s\n", e.what());
    }
}

void launch_init_mods(const char* argv0, const StartupValues& values) {
    std::string error;
    if (!Kelvane::mod_runtime_initialize(kept_file(argv0, KeptFiles::Data, "mods"), startup_mod_game_id(values),
                                           values.start.entry_pc, values.start.exe_path, error))
        std::fprintf(stderr, "kelvane: mods unavailable: %s\n", error.c_str());
    launcher_boot_timing_mark("host:pre_overlay_worker");
    // Started after the mod runtime has been tried, and also when that failed.
    launch_start_overlay_worker(values);
}

}  // namespace Kelvane
