// settings.toml applied over the game configuration, then the environment's
// video and input overrides: game configuration < settings.toml < command
// line < environment.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/config/user_settings.h"

namespace Kelvane {
struct CommandLine;
struct GameStartup;
struct StartupValues;

// The launch values the launcher exchange and the boot read and change.
struct LaunchValues {
    std::string bios_path;
    bool bios_explicit = false;
    std::vector<std::filesystem::path> disc_roster;
    std::filesystem::path selected_disc;
    int32_t selected_disc_number = 1;
    std::filesystem::path writable_dir;
    std::filesystem::path card1, card2;
    bool card1_enabled = true, card2_enabled = true;
    bool multitap = true, multitap_analog = true;
    std::string p1_device = "keyboard";
    int32_t p1_mode = 1;
    int32_t p1_deadzone = 3277;
    int32_t deadzone = -1;
    std::string language = "en";
    std::string player_name;
    bool player_name_set = false;
    bool skip_launcher = false;
    bool freeze_heartbeat = false;
    bool fast_boot = false, bios_hle = true, keep_intro = false;
    bool bios_hle_asked = false;  // settings.toml names bios_hle
    int32_t device_claim = 0;  // the launcher's gamepad claim word, 0 for none
    bool renderer_from_settings = false;  // settings.toml chose the renderer
    int32_t internal_scale = 0;  // settings.toml's whole scale, 0 when it names none
};

// The launch values as the game configuration and the command line left them.
LaunchValues launch_values_from(const GameStartup& start, const CommandLine& cli);

// What the settings apply over the launch values and the globals.
struct SettingsContext {
    std::filesystem::path exe_dir;
    bool cli_bios = false;  // the command line named a BIOS
    bool cli_disc = false;  // --disc was given
    bool offer_vulkan = false;
    bool lock_mode = false;  // the game locks the pad mode
    int32_t game_pad_mode = 1;
    std::string game_id;  // the game being booted, "" when it has none
};
// Whether the remembered disc of `s` was chosen for another game while this
// one names discs of its own: then the game's roster is what boots.
bool remembered_disc_is_another_games(const Kelvane::UserSettings& s, const std::string& game_id,
                                      const LaunchValues& v);
void apply_user_settings(const Kelvane::UserSettings& s, const SettingsContext& ctx, LaunchValues& v);
// Values mods own and the game's controller lock (after the settings).
void apply_mod_owned_values(const SettingsContext& ctx, LaunchValues& v);

// The whole stretch: settings.toml beside the executable (a broken one is set
// aside with its message), its values, the mod-owned resets and the
// environment overrides, into values.launch.
void launch_apply_settings(const char* argv0, const CommandLine& cli, StartupValues& values);

// game_options.toml beside the game configuration arms the persistent game
// options, kept in `writable_dir` as "<game id>.options".
void launch_arm_game_options(const StartupValues& values, const std::filesystem::path& writable_dir);
// The mod runtime with the mods beside the executable; a refusal is said and
// the run goes on without mods.
void launch_init_mods(const char* argv0, const StartupValues& values);

}  // namespace Kelvane
