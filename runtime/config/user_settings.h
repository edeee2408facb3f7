// settings.toml: the user's own choices, kept beside the executable. They
// override game.toml and the command line overrides them. Every setting
// carries a presence flag so only what the file really held overrides
// anything, and only that is written back.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace Kelvane {

struct UserSettings {
    static constexpr int k_players = 5;

    bool syntax_error = false;  // the file exists but is not valid TOML
    bool not_a_file = false;    // something that is not a regular file has the name: refused, left as it is

    bool has_renderer = false;
    int32_t renderer = 1;  // 0 software, 1 OpenGL, 2 Vulkan
    bool has_window_width = false;
    int32_t window_width = 1280;
    bool has_fov_scale = false;
    double fov_scale = 1.0;
    bool has_auto_skip_fmv = false;
    bool auto_skip_fmv = false;
    bool has_turbo_loads = false;
    bool turbo_loads = false;  // read, never written back
    bool has_fast_boot = false;
    bool fast_boot = false;
    bool has_bios_hle = false;
    bool bios_hle = false;
    bool has_fullscreen = false;
    int32_t fullscreen = 0;  // 0, 1 or 2
    bool has_internal_scale = false;
    int32_t internal_scale = 1;  // whole multiples of the native resolution, 1..32
    bool has_low_latency_input = false;
    bool low_latency_input = true;
    bool has_render_thread = false;
    bool render_thread = false;
    bool has_present_thread = false;
    bool present_thread = false;
    bool has_frame_generation = false;
    bool frame_generation = false;
    bool has_vsync = false;
    int32_t vsync = 1;  // -1 adaptive, 0 immediate, 1 on, 2 variable refresh
    bool has_frame_interpolation = false;
    bool frame_interpolation = false;
    bool has_frame_interpolation_fps = false;
    int32_t frame_interpolation_fps = 0;
    bool has_skip_launcher = false;
    bool skip_launcher = false;
    bool has_freeze_heartbeat = false;
    bool freeze_heartbeat = false;
    bool has_player_name = false;
    std::string player_name;
    bool has_lobby_url = false;
    std::string lobby_url;
    bool has_aspect_ratio = false;
    int32_t aspect_w = 4;
    int32_t aspect_h = 3;
    bool has_adaptive_view = false;
    bool adaptive_view = false;
    // Pad hot-key codes: 0 none, 1000 + a button mask for a combination.
    bool has_rewind_pad = false;
    int32_t rewind_pad = 1272;
    bool has_save_state_menu_pad = false;
    int32_t save_state_menu_pad = 2040;
    bool has_fast_forward_pad = false;
    int32_t fast_forward_pad = 1528;
    bool has_fast_forward_speed = false;
    double fast_forward_speed = 4.0;  // 1..5 in steps of 0.1
    bool has_fast_forward_toggle = false;
    bool fast_forward_toggle = false;  // false hold, true toggle
    bool has_fast_forward_toggle_pad = false;
    int32_t fast_forward_toggle_pad = 0;
    bool has_bios_path = false;
    std::filesystem::path bios_path;
    bool has_disc_path = false;
    std::filesystem::path disc_path;
    bool has_disc_selected = false;
    int32_t disc_selected = 1;  // 1-based
    // The game id the disc above was chosen for; another game with discs of
    // its own does not take it.
    bool has_disc_game = false;
    std::string disc_game;
    bool has_memcard_dir = false;
    std::filesystem::path memcard_dir;
    bool has_memcard_card1 = false;
    std::filesystem::path memcard_card1;
    bool has_memcard_card2 = false;
    std::filesystem::path memcard_card2;
    bool has_memcard_enable1 = false;
    bool memcard_enable1 = true;
    bool has_memcard_enable2 = false;
    bool memcard_enable2 = true;
    bool has_pad_device[k_players] = {};
    std::string pad_device[k_players] = {"keyboard", "none", "none", "none", "none"};
    bool has_pad_mode[k_players] = {};
    int32_t pad_mode[k_players] = {1, 1, 1, 1, 1};  // 1 analog, 2 digital
    bool has_pad_deadzone[k_players] = {};
    int32_t pad_deadzone[k_players] = {3277, 3277, 3277, 3277, 3277};  // of 32767
    bool has_deadzone = false;
    int32_t deadzone = 3277;
    bool has_multitap = false;
    bool multitap = true;
    bool has_multitap_analog = false;
    bool multitap_analog = true;
    bool has_jogcon_force_feedback = false;
    bool jogcon_force_feedback = false;
    bool has_language = false;
    std::string language = "en";
    bool has_mirradel_mode = false;
    std::string mirradel_mode = "stock";
    bool has_mirradel_extra_early = false;
    int32_t mirradel_extra_early = 0;  // 0..60
    bool has_mirradel_extra_late = false;
    int32_t mirradel_extra_late = 0;  // 0..60
};

// Never throws for anything in the file: a missing file gives the defaults,
// one that is not TOML gives the defaults with syntax_error set (and a log
// line with the reader's reason), a name that is not a regular file (a FIFO,
// a folder) gives them with not_a_file set, and a wrong type or value keeps
// the default.
UserSettings load_user_settings(const std::filesystem::path& path);

// Writes the present settings in the fixed layout. The file is replaced whole
// or not at all; false (with a log line) leaves the old file as it was, and
// a name that is not a regular file is never replaced.
bool save_user_settings(const std::filesystem::path& path, const UserSettings& settings);

// `path` relative to `folder` when it is an absolute path inside it,
// otherwise `path` unchanged.
std::filesystem::path relative_to_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// Sets `key` to true/false in the [controller] table of a game.toml by editing
// its text: comments and every other line stay as they are. True when the
// file was replaced.
bool upsert_game_toml_controller_bool(const std::filesystem::path& path, const char* key, bool value);

}  // namespace Kelvane
