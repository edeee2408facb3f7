// The launcher's whole state in one plain record, and its lifecycle: init,
// commit, defaults, the current view, image selection and identity, and the
// disc set. Every operation accepts a null model and then does nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/launcher_bridge.h"
#include "launcher/model/system_profiles.h"

// The host's pak inspector fills it; the model only keeps it.
struct LauncherTpakInfo {
    uint8_t bytes[152];
};

struct LauncherLobbyForm {
    uint8_t allow;
    uint8_t flags[7];
    int32_t seats;
    int32_t second;
};

// The host's game facts come first, as the one record both sides fill
// (VivovaLauncherCGameInfo): init copies the ones the launcher reads and
// normalises them (a title and a sidecar name, 1..8 players, 0..8 discs, a
// list only with its pointer and a positive count, 0 or 1 in every flag,
// setup callbacks only with setup_supported); the rest stay zero. The fields
// below are what the launcher derives from them and its own state.
struct LauncherModel : VivovaLauncherCGameInfo {
    // 1. Game facts the launcher derives.
    const char* region;
    bool msu1_patch_pending, msu1_patch_done;
    bool password_offered;
    char password_text[128];
    uint16_t memcard_used_blocks[2];
    bool memcard_formatted[2], memcard_inspected[2];
    bool memcard_created[2];  // a new card was formatted here
    void* persist_user;
    // Setup callbacks and texts (only with setup_supported).
    VivovaLauncherJobFn generate;
    const char* bios_prepare_title;
    const char* bios_prepare_note;
    const char* bios_prepare_button;
    const char* bios_prepare_progress_text;
    const char* bios_ready_text;
    bool build_done;
    char built_exe_path[512];
    bool mods_blocked;
    LauncherTpakInfo tpak_info[4];
    bool tpak_info_valid[4];
    int32_t renderer_count;
    bool pad_modes_offered, renderer_offered;
    bool bios_used;
    // Display-view offers and texts the host record does not carry: off and
    // none until a host fills them.
    bool aa_offered, skip_fmv_offered, hides_linear_filter, aspect_experimental;
    const char* aspect_row_label;  // null or empty: "Aspect ratio"
    const char* aspect_tooltip;
    bool in_netplay_view;
    bool assist_mode_offered;
    const char* const* assist_actions;
    int32_t assist_count;
    int32_t assist_pad_special;
    int32_t assist_key_defaults[8];
    int32_t assist_pad_defaults[8];
    int32_t fast_forward_min, fast_forward_max, fast_forward_unit;
    int32_t default_pad_mode;
    // The BIOS picker's patterns and their description; none: "*.bin", "*.rom".
    const char* const* bios_patterns;
    int32_t bios_pattern_count;
    const char* bios_filter_text;
    const char* const* languages;
    const LauncherSystemProfile* profile;

    // 2. Selected image and its identity.
    bool image_selected;
    char image_path[512];
    char image_sha1[41];
    char image_name[128];
    char image_size_text[48];
    bool crc_match, sha256_match, sha1_match;
    int32_t verdict;  // 0..6
    char image_sha256[65];
    char image_crc32[9];
    char identified_as[128];
    char verdict_message[1024];
    // ROM patching: the published patched copy, its SHA-1 and the panel's
    // message.
    char patched_rom_path[512];
    char patched_sha1[41];
    char patch_status[256];

    // 3. Disc set.
    int32_t selected_disc;  // -1 without slots
    char disc_paths[8][512];
    char disc_labels[8][32];

    // 4. Disc identity.
    char disc_serial[16];
    char disc_version[8];
    bool disc_identified;
    int32_t disc_verdict;  // 0 none, 1 accepted, 2 with a warning, 3 not accepted
    int32_t disc_match;
    int32_t disc_examined;
    char disc_identity_text[65];
    char disc_message[160];

    // 5. Host-fixed facts.
    bool image_locked;

    // 6. Settings.
    VivovaLauncherCSettings settings;
    VivovaLauncherCSettings default_settings;
    bool has_defaults;

    // 7. Views and dialogs.
    int32_t view;  // 0..9
    int32_t exit_action;  // 0 stay, 1 play, 2 quit, 3 restart
    int32_t config_player;
    bool skip_confirm, pgo_confirm, fmv_timing_confirm, setup_open;
    int32_t setup_step;
    bool restore_confirm;

    // 8. Toolchain state.
    bool toolchain_auto_download, toolchain_ready, toolchain_update, toolchain_update_skipped;
    char toolchain_version[64];
    char toolchain_latest[64];
    char toolchain_zip_path[512];

    // 9. BIOS state.
    bool bios_ok, bios_warning, bios_needs_build;
    char bios_status[256];
    bool bios_builtin, bios_unusable, bios_confirm;
    char bios_staged_path[512];
    bool bios_return_to_setup, bios_has_previous;
    char bios_previous_path[512];
    bool bios_play_prompt;

    // 10. Job state.
    bool job_running;
    float job_phase;
    float job_progress;  // -1: no fraction
    char job_title[128];
    char job_progress_text[256];
    char job_message[256];

    // 11. Netplay page state.
    bool netplay_join_pending;
    int32_t lobby_selected;
    char player_name_shown[64];
    char lobby_url[256];
    char lobby_name[96];
    char host_port_text[16];
    char host_address[64];
    char preferred_address[64];
    int32_t host_address_state;
    char netplay_join_text[96];  // the host's text, copied (it hides the record's pointer)
    bool netplay_view_pending;
    char direct_host[64];
    char direct_port[16];
    LauncherLobbyForm lobby_form;
    int32_t room_max_players;
    // The frame's lobby routing and header: the in-room flag of clients without
    // in_room (LAN / Direct IP rooms), the Player Name dialog request with its
    // edit buffer and error line, and the lobby room's two popups.
    bool lobby_joined;
    bool name_dialog_open;
    char name_edit[64];
    char name_error[128];
    bool room_settings_open, room_mods_open;

    // 12. Input, binding capture and labels.
    int32_t pad_instance_ids[8];  // SDL instance id, 0: none
    char pad_names[8][64];
    bool capture_active;
    int32_t capture_index;  // console button or assist action
    int32_t capture_slot;   // 0 primary, 1 alternate key
    bool capture_pad;       // waiting for pad input, else keyboard
    bool map_all_active, map_all_pad;
    int32_t map_all_pos;  // 0..23
    bool capture_armed;   // set by every start; cleared once the pad is at rest
    bool camera_capture_active;
    int32_t camera_capture_index;  // 0..11
    bool assist_capture;
    bool hotkey_capture_active;
    int32_t hotkey_capture_index;  // 0..17
    char key_labels[8][24][32];
    char alt_key_labels[8][24][32];
    char pad_labels[8][24][32];
    char camera_labels[12][32];
    char hotkey_labels[18][32];
    bool zapper_mouse, zapper_crosshair;

    // 13. The window loop's run.
    bool in_game;  // opened over a running game: PLAY resumes, closing resumes with the committed mods
    const char* boxart_path;  // null or empty: assets/img/boxart.tga
    char mods_message[256];   // the Mods page's status line; the loop writes commit failures here
    uint8_t mods_view_mode;     // the Mods view: 0 Features, 1 Installed packages
    int32_t selected_feature;   // provider index of the feature in the Mods page's detail pane
    int32_t selected_package;   // provider index of the package in the packages list's detail pane
    char mod_search[96];        // the Mods view's search text (both modes)
    bool capture_accepts_mouse;  // the key capture also takes mouse buttons 1..5
    bool quick_mods_offered;       // the host shows a Quick Mods list during play (its quick_controls)
    bool launcher_hotkey_offered;  // the host offers the "Open launcher" hotkey

    // 14. The lobby pages' actions and the footer's netplay row. The address
    // chosen for hosting is host_address ("Unavailable" without any), the
    // network settings file's preferred address and port are
    // preferred_address and host_port_text.
    int32_t netplay_mode;     // 1 LAN / Direct IP, 2 online
    char lobby_status[256];   // the lobby pages' status line (the longest texts are 200 bytes)
    bool lobby_list_requested;
    char lan_room_endpoint[96];  // the LAN / Direct IP room's "address:port"
    int32_t room_seats;          // 0 unknown
    int32_t host_address_count;  // 0..8
    VivovaLauncherCNetplayHostAddress host_addresses[8];
    char join_password[64];
    bool join_password_open;
    bool name_dialog_forced;  // the server refused the name
    bool host_dialog_open;
    char host_name_error[128];
    char lobby_password[64];
    bool hosting_lan;
    bool network_dialog_open, join_direct_open, ruleset_picker_open;
    bool room_rollback;  // 1 rollback, 0 delay-sync
    int32_t room_input_delay;  // 2..20
    bool room_manual_delay;
    int32_t room_prediction;  // 2..16
    bool room_manual_prediction;

    // 15. The netplay pages, the server chat and the moderation dialogs.
    char server_chat_input[256];
    uint32_t server_chat_last_serial;
    bool server_chat_refocus;
    bool moderation_list_open;
    bool report_dialog_open;
    char report_line_id[40];
    char report_player_name[64];
    int32_t report_reason;  // 0..6
    char report_note[512];
    char report_status[160];

    // 16. The netplay dialogs and the lobby room: the automatch offer's
    // dialog, the room's public address and relay text, its relay choices and
    // the room chat's memory.
    bool match_found_shown;
    char public_ip[64];
    bool public_ip_fetched;
    char match_relay[200];
    bool room_relay_host, room_relay_ice;
    char chat_input[256];
    uint32_t chat_last_serial;
    bool chat_refocus;
};

extern "C" {
// Lifecycle.
void launcher_model_init(LauncherModel* m, const VivovaLauncherCSettings* settings,
                         const VivovaLauncherCGameInfo* info, const char* initial_path);
void launcher_model_commit(LauncherModel* m, VivovaLauncherCSettings* out);
bool launcher_model_can_restore_defaults(const LauncherModel* m);
void launcher_model_request_restore_defaults(LauncherModel* m);
void launcher_model_restore_defaults(LauncherModel* m);
void launcher_model_cancel_restore_defaults(LauncherModel* m);
void launcher_model_set_view(LauncherModel* m, unsigned view);
void launcher_model_open_config(LauncherModel* m, int player);
int32_t launcher_model_netplay_room_max_players(const LauncherModel* m, int want_browser);
int32_t launcher_model_pak_ports(const LauncherModel* m);
// Players shown: the PSX needs the multitap for more than two.
int32_t launcher_model_visible_player_count(const LauncherModel* m);
int lm_inspect_memcard(LauncherModel* m, int slot);
void launcher_model_password_reload(LauncherModel* m);
const char* launcher_view_name(unsigned view);
const char* launcher_button_name(unsigned index);
const char* launcher_hotkey_name(unsigned index);
const char* launcher_model_relay_error_text(const char* code, int flag);

// Image selection and identity.
void launcher_model_set_rom(LauncherModel* m, const char* path);
int lm_identify_rom(LauncherModel* m, const uint8_t* data, size_t size);
const char* launcher_model_rom_path(const LauncherModel* m);
const char* launcher_model_effective_rom_path(const LauncherModel* m);
bool launcher_model_rom_verified(const LauncherModel* m);
bool launcher_model_rom_has_fingerprint(const LauncherModel* m);
int launcher_model_rom_headline(const LauncherModel* m, char* buffer, size_t size);
int launcher_model_rom_report(const LauncherModel* m, char* buffer, size_t size);
int lm_rom_requirement(const LauncherModel* m, char buffer[640]);
int lm_appendf(char* buffer, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
int lm_load_cached_rom_path(const VivovaLauncherCGameInfo* info, const char* initial_path, char buffer[1024]);
int lm_try_cached_rom_name(const char* name, char buffer[1024]);
int lm_cache_candidate_path(const char* folder, const char* name, char* buffer, size_t capacity);
void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* content);
void lm_persist_setup_sidecars(LauncherModel* m);

// Disc set.
int32_t launcher_model_disc_count(const LauncherModel* m);
int32_t launcher_model_disc_selected(const LauncherModel* m);
int32_t launcher_model_disc_number(const LauncherModel* m, int slot);
const char* launcher_model_disc_label(LauncherModel* m, int slot);
const char* launcher_model_disc_path(const LauncherModel* m, int slot);
const char* launcher_model_disc_suggested_name(const LauncherModel* m, int slot);
int launcher_model_disc_ready(const LauncherModel* m, int slot);
int32_t launcher_model_discs_ready_count(const LauncherModel* m);
void launcher_model_select_disc(LauncherModel* m, int slot);
void launcher_model_set_disc_path(LauncherModel* m, int slot, const char* path);
int32_t launcher_model_autofill_sibling_discs(LauncherModel* m);

// Input sources and binding capture (players 0..7, clamped).
int launcher_model_cycle_player_src(LauncherModel* m, int player);
void launcher_model_set_source(LauncherModel* m, int player, int source, int32_t instance_id, const char* name,
                               const char* guid);
void launcher_model_set_pad_mode(LauncherModel* m, int player, int mode);
int launcher_model_active_button_count(const LauncherModel* m, int player);
int launcher_model_deadzone_delta(LauncherModel* m, int player, int delta);
void launcher_model_set_deadzone(LauncherModel* m, int player, int value);
void launcher_model_set_mouse_source(LauncherModel* m, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel* m, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel* m);
void launcher_model_toggle_mouse_invert_y(LauncherModel* m);
void launcher_model_set_mouse_bind(LauncherModel* m, int index, int32_t value);
void launcher_model_set_gyro_sensitivity(LauncherModel* m, float value);
void launcher_model_request_skip_toggle(LauncherModel* m);
void launcher_model_skip_confirm(LauncherModel* m);
void launcher_model_skip_cancel(LauncherModel* m);
int launcher_model_begin_capture(LauncherModel* m, int button);
int launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot);
int launcher_model_begin_pad_capture(LauncherModel* m, int button);
void launcher_model_begin_map_all(LauncherModel* m);
void launcher_model_map_all_advance(LauncherModel* m);
void launcher_model_begin_assist_capture(LauncherModel* m, int action, int pad);
void launcher_model_set_captured_key(LauncherModel* m, int32_t code);
void launcher_model_set_captured_pad(LauncherModel* m, int32_t code);
int32_t launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int action, int button);
void launcher_model_cancel_capture(LauncherModel* m);
void launcher_model_reset_player_bindings(LauncherModel* m, int player);
void launcher_model_reset_assist_bindings(LauncherModel* m);
void launcher_model_begin_hk_capture(LauncherModel* m, int hotkey);
void launcher_model_cancel_hk_capture(LauncherModel* m);
void launcher_model_begin_camera_capture(LauncherModel* m, int action);
void launcher_model_cancel_camera_capture(LauncherModel* m);
// The map-all visiting order of PSX buttons (24 steps).
extern const int32_t kPsxGamepadBindOrder[24];

// Owned by the renderer options and the BIOS staging code.
void launcher_model_apply_renderer_settings(LauncherModel* m);
void launcher_model_refresh_bios_status(LauncherModel* m);
}

// Per-player fields of the settings record (players 0..7); null outside.
int32_t* lm_settings_source(VivovaLauncherCSettings* s, int player);
int32_t* lm_settings_deadzone(VivovaLauncherCSettings* s, int player);
int32_t* lm_settings_pad_mode(VivovaLauncherCSettings* s, int player);
int32_t* lm_settings_assist_pad(VivovaLauncherCSettings* s, int index);
char* lm_settings_guid(VivovaLauncherCSettings* s, int player);  // 40 bytes
char* lm_settings_memcard_path(VivovaLauncherCSettings* s, int slot);
int32_t* lm_settings_memcard_enabled(VivovaLauncherCSettings* s, int slot);

// Tests: where the running executable's folder is taken from (empty: the
// process's own).
void lm_set_exe_dir_for_test(const char* dir);
