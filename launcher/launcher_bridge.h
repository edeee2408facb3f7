// Flat records and callbacks through which a launcher checks the user's disc,
// BIOS and memory-card files. Plain fields only: neither side sees the other's
// classes, and text handed out lives until the process ends. The launcher
// library owns this contract; the program's side of it (the callbacks it
// hands over and the window it runs) is frontend/launcher_host.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mods/mod_launcher_provider.h"

extern "C" {

struct VivovaLauncherCMemcard {
    uint8_t formatted;
    uint8_t reserved[3];
    uint32_t used_blocks;
    uint8_t block_used[15];
};

struct VivovaLauncherCDiscVerify {
    char serial[16];
    char region[8];
    int32_t iso_found;
    int32_t verdict;  // 1 expected game, 2 expected game with another image CRC, 3 refused
    int32_t reserved0;
    int32_t checked;
    char title[65];
    char message[160];
    int32_t reserved1;
    int32_t regional_pick;
};

struct VivovaLauncherCBiosVerify {
    int32_t ok;
    int32_t crc_mismatch;
    char message[160];
    int32_t action_needed;
    int32_t alt_ok;
};

struct VivovaLauncherCDisc {
    int32_t number;
    const char* label;
    const char* path;
};

typedef void (*VivovaLauncherProgressFn)(void* user, float fraction, const char* text);

// What the launcher's lobby leaves when the user starts a netplay session: a
// non-zero `active` starts the game with netplay.
struct VivovaLauncherCNetplayLaunch {
    int32_t active;
    int32_t slot;
    int32_t slot_count;
    uint32_t player_mask;
    int32_t input_player;  // -1: the first valid slot
    char bind[64];
    char peer[64];
    uint32_t session;
    int32_t peer_is_ice_hub;
};

// The user settings the launcher edits in place.
struct VivovaLauncherCSettings {
    int32_t OutputMethod;
    int32_t WindowScale;
    int32_t Fullscreen;
    int32_t IgnoreAspectRatio;
    int32_t LinearFiltering;
    int32_t widescreen_16_9;
    int32_t widescreen_hud_16_9;
    int32_t EnableAudio;
    int32_t AudioFreq;
    int32_t Volume;
    int32_t SourceP1, SourceP2;  // 0 none, 1 keyboard, 2 gamepad
    int32_t Deadzone, DeadzoneP2;  // percent
    int32_t SkipLauncher;
    int32_t Msu1Enabled;
    char Msu1Dir[512];
    int32_t pad_mode;  // 1 analog, 2 digital
    int32_t DisplayAspect;  // 0 4:3, 1 16:9, 2 21:9
    int32_t window_width;
    int32_t renderer;  // 0 software, 1 OpenGL, 2 Vulkan
    int32_t frame_interpolation;
    int32_t frame_interpolation_fps;
    int32_t auto_skip_fmv;
    int32_t turbo_loads;
    int32_t language_index;
    char bios_path[512];
    char card1_path[512];
    char card2_path[512];
    int32_t card1_enabled, card2_enabled;  // 1 enabled, -1 disabled
    char player_name[64];
    VivovaLauncherCNetplayLaunch netplay;
    char GuidP1[40], GuidP2[40];
    int32_t multitap, multitap_analog;
    int32_t fast_forward_speed;  // speed x 10
    int32_t hotkey_pad_rewind, hotkey_pad_save_state_menu, hotkey_pad_fast_forward, hotkey_pad_fast_forward_toggle;
    int32_t rewind_depth, rewind_interval;
    char Shader[512];
    int32_t VSync;  // 1 on, 2 off, 3 adaptive
    int32_t rewind_enabled;
    int32_t selected_disc;  // 1-based
    int32_t FrameBlend;
    int32_t RunAhead;
    char Renderer[64];
    int32_t device_claim;  // read back only for a gamepad source
    int32_t render_thread, present_thread, frame_generation, fast_forward_toggle_mode, freeze_heartbeat;
    // What only the launcher library edits. Players 1 and 2 (source, deadzone)
    // and player 1 (pad mode) live in the fields above; these hold the rest
    // (launcher/model/launcher_model.h reads them per player).
    int32_t source_more[6];    // players 3..8
    int32_t deadzone_more[6];  // players 3..8
    int32_t pad_mode_more[7];  // players 2..8
    int32_t display_layout;
    int32_t internal_resolution;
    int32_t supersampling;
    int32_t screen_kind;
    int32_t texture_filter;
    int32_t fmv_filter;
    int32_t sharp_fractional;
    int32_t widescreen_cells;
    int32_t adaptive_view;
    int32_t netplay_choice;
    int32_t assist_mode;
    int32_t assist_key[8];
    int32_t assist_pad_more[4];  // assists 5..8; 1..4 are the hotkey_pad_* words
    char audio_device[128];
    char tpak_rom_path[4][512];
    char tpak_save_path[4][512];
    int32_t tpak_choice[4];  // 1 on, -1 off, 0 automatic
    int32_t mouse_pointer;
    float mouse_sensitivity;
    int32_t mouse_invert_x, mouse_invert_y;
    int32_t mouse_buttons[3];  // -1 none
    float gyro_sensitivity;
    int32_t rom_patch_enabled;
    char rom_patch_path[512];
    char rom_patch_base_path[512];
    char rom_patch_sha1[41];
    char rom_patch_crc32[9];
    // Players 3..8's pad GUIDs; 1 and 2 are GuidP1/P2.
    char guid_more[6][40];
    int32_t pad_instance_plus_one[8];  // SDL instance id + 1, 0: no pad
    int32_t key_binds[8][24];  // per player and console button: scancode, 513..517 mouse, 0 none
    int32_t pad_binds[8][24];  // 0 none, button + 1, 100 + 2 x axis (+1 positive), 1000 + chord mask
    // Accessory options of other consoles (launcher/model/model_media.cpp).
    int32_t stylus;  // 0 default (on), 1 on, -1 off
    char solar_zip[16];
    char solar_country[8];
    int32_t solar_source;    // 0 live, 1 fixed
    int32_t solar_level;     // 0..8
    int32_t solar_full_sun;  // 300..1200 W/m2, 0: unset
    int32_t integer_scale, hdpack_enabled;
    char hdpack_dir[512];
    int32_t zapper_mouse, zapper_crosshair;  // 1 on, -1 off (bindings in settings)
    // Video and audio rows of the launcher's Settings view.
    int32_t affine_filter;
    int32_t anti_aliasing;  // 0, 2, 4 or 8 samples
    int32_t scanlines;
    int32_t scanline_strength;  // percent, 1..100
    int32_t spu_hq;
    int32_t render_pipeline;
};

typedef int (*VivovaLauncherDiscVerifyFn)(const char* path, VivovaLauncherCDiscVerify* out);
typedef int (*VivovaLauncherBiosVerifyFn)(const char* path, VivovaLauncherCBiosVerify* out);
typedef int (*VivovaLauncherMemcardFn)(const char* path, VivovaLauncherCMemcard* out);
typedef int (*VivovaLauncherPrepareDiscFn)(const char* source, char* out_path, size_t out_size, char* err,
                                           size_t err_size);
typedef int (*VivovaLauncherBiosPrepareFn)(const char* path, char* err, size_t err_size,
                                           VivovaLauncherProgressFn progress, void* user);
typedef int (*VivovaLauncherBiosVerifyExFn)(void* user, const char* bios_path, const char* image_path,
                                            VivovaLauncherCBiosVerify* out);
typedef void (*VivovaLauncherPersistSetupFn)(void* user, const char* image_path, const char* bios_path);
typedef void (*VivovaLauncherPersistDiscsFn)(void* user, const char* const* paths, int32_t count,
                                             const char* bios_path);
typedef int (*VivovaLauncherTpakInspectFn)(const char* rom_path, const char* save_path, void* info);
typedef int (*VivovaLauncherIdentifyFn)(void* user, const void* data, size_t size, char* buffer, size_t buffer_size);
typedef void (*VivovaLauncherNetplayViewFn)(int entered, int view, int browser);
typedef int (*VivovaLauncherJobFn)(const char* source, char* out, size_t out_size, char* err, size_t err_size,
                                   VivovaLauncherProgressFn progress, void* user);
typedef int (*VivovaLauncherToolchainEnsureFn)(int mode, const char* archive, char* err, size_t err_size,
                                               VivovaLauncherProgressFn progress, void* user);
typedef int (*VivovaLauncherToolchainReadyFn)(void);
typedef int (*VivovaLauncherToolchainUpdateFn)(char* installed, size_t installed_size, char* latest,
                                               size_t latest_size);
typedef const char* (*VivovaLauncherRepairNoteFn)(void);

// One dump of the host's catalogue of known images (hexadecimal texts).
struct VivovaLauncherCKnownDump {
    const char* name;
    const char* sha256;
    const char* sha1;
    const char* crc32;
    int32_t accepted;
    const char* note;
};

// The host's netplay and lobby client, reached only through this table. Every
// slot may be null and receives `user_data` first; texts are UTF-8 and a null
// text counts as empty. Records handed to a slot are zeroed by the caller, and
// their texts are NUL-terminated within their buffers.
struct VivovaLauncherCNetplayLobbyInfo {
    char address[40];  // the lobby's id; "lan:" + address and port for LAN / Direct IP
    char name[160];
    int32_t players;
    int32_t max_players;
    int32_t password_required;
    int32_t latency_ms;  // negative: unknown
    int32_t kind;        // 1 DIR-Irov, other standard
    char country[4];
    int32_t spectators_allowed;
    int32_t max_spectators;
    int32_t spectators;
    int32_t latency_estimated;
};

struct VivovaLauncherCNetplayOnlinePlayer {
    char name[64];
    char player_id[40];  // the moderation list's key
    char country[4];
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosts_lobby;
    int32_t is_self;
};

struct VivovaLauncherCNetplayMember {
    int32_t slot;  // player seat 0..7, or a spectator slot from spectator_slot_base
    char name[64];  // empty: the seat is free
    char player_id[40];
    int32_t ready;
    int32_t host;
    int32_t latency_ms;  // negative: not measured
    int32_t is_self;
    int32_t bios_known;
    int32_t has_scph_dump;
    int32_t uses_openbios;
    int32_t spectator;
    int32_t memcard_capable;
    int32_t memcard_has_card;
    int32_t memcard_offered;
    char country[4];
    int32_t files_known;
    int32_t missing_mods;
    int32_t missing_files;
    char file_keys[256];  // "package/feature" keys separated by ";"
};

struct VivovaLauncherCNetplayHostAddress {
    char address[64];
    char label[64];
};

struct VivovaLauncherCNetplayChatLine {
    char name[64];
    char line_id[40];
    char sender_id[40];
    char text[256];
    int32_t own;
    int32_t system;
    uint32_t serial;  // changes when new lines arrive
};

// Its first three fields lie as the first three of VivovaLauncherCModPackage.
struct VivovaLauncherCNetplayModPlanEntry {
    char package_id[96];
    char version[32];
    char package_name[64];
    int32_t installed;
    char status[96];
    int32_t builtin;
    int32_t reserved;
    char host_runs[192];    // feature lines separated by line feeds
    char feature_ids[192];  // separated by ","
};

struct VivovaLauncherCNetplayRuleset {
    char id[48];
    char label[64];
    char description[128];
    char release[52];
};

struct VivovaLauncherCNetplayMatchOffer {
    char opponent_name[64];
    char opponent_handle[64];
    char opponent_country[4];
    char queue_name[64];
    int32_t latency_ms;  // negative: unknown
    int32_t seconds_left;
};

struct VivovaLauncherCNetplayCallbacks {
    void* user_data;
    const char* (*lobby_url)(void* user);
    void (*set_lobby_url)(void* user, const char* url);
    void (*connect)(void* user);
    int (*connected)(void* user);
    void (*pump)(void* user);
    void (*set_display_name)(void* user, const char* name);
    // Also the name the model starts with when the player has none.
    const char* (*get_display_name)(void* user);
    void (*request_lobby_list)(void* user);
    int (*lobby_count)(void* user);
    int (*lobby_get)(void* user, int index, VivovaLauncherCNetplayLobbyInfo* row);
    int (*local_address)(void* user, char* buffer, int size);
    int (*public_address)(void* user, char* buffer, int size);
    int (*host_lobby)(void* user, const char* name, const char* endpoint, const char* password,
                      const VivovaLauncherCSettings* settings, int lan, int max_players);
    int (*join_lobby)(void* user, const VivovaLauncherCNetplayLobbyInfo* row, const char* password,
                      const char* bind_endpoint);
    void (*leave_lobby)(void* user);
    int (*in_room)(void* user);
    int (*is_host)(void* user);
    int (*member_count)(void* user);
    int (*member_get)(void* user, int index, VivovaLauncherCNetplayMember* member);
    int (*move_member)(void* user, int from_slot, int to_slot);
    void (*set_ready)(void* user, int ready);
    int (*start_match)(void* user, const VivovaLauncherCSettings* settings);
    int (*launch_pending)(void* user);
    void (*clear_launch)(void* user);
    int (*take_launch)(void* user, VivovaLauncherCNetplayLaunch* launch);
    int (*host_address_get)(void* user, int index, VivovaLauncherCNetplayHostAddress* entry);
    void (*kick_member)(void* user, int slot);
    const char* (*last_error)(void* user);
    void (*clear_last_error)(void* user);
    int (*input_delay)(void* user);
    void (*set_input_delay)(void* user, int frames);
    int (*relay_host_pref)(void* user);
    int (*room_max_players)(void* user);
    int (*relay_via_ice_pref)(void* user);
    int (*rollback_enabled)(void* user);
    void (*set_rollback_enabled)(void* user, int on);
    int (*input_prediction)(void* user);
    void (*set_input_prediction)(void* user, int frames);
    int (*multitap_analog)(void* user);
    void (*set_multitap_analog)(void* user, int on);
    int (*connecting)(void* user);
    void (*mod_download_cancel)(void* user);
    int (*mod_download_progress)(void* user);
    int (*mod_transfer_error)(void* user, char* buffer, int size);
    int (*link_available)(void* user);
    int (*lobby_kind)(void* user);
    void (*set_lobby_kind)(void* user, int kind);
    void (*mod_offer_changed)(void* user);
    int (*mod_plan_count)(void* user);
    int (*mod_plan_get)(void* user, int index, VivovaLauncherCNetplayModPlanEntry* entry);
    int (*mod_missing_count)(void* user);
    int (*mod_download_all)(void* user);
    // A download runs the host's code here: a client answers yes only after it
    // verifies each package's digest and the player consented; off by default.
    // The launcher shows download controls only when this slot, mod_download
    // and mod_download_all exist and this answers non-zero.
    int (*mod_can_transfer)(void* user);
    int (*mod_download)(void* user, int index);
    int (*mod_entry_progress)(void* user, int index);
    int (*seat_move_self)(void* user, int slot);
    int (*seat_swap_request)(void* user, int slot);
    int (*seat_swap_incoming)(void* user, char* name, int size, int* from_slot);
    void (*seat_swap_respond)(void* user, int accept);
    int (*seat_swap_outgoing)(void* user);
    void (*seat_swap_clear)(void* user);
    int (*spectators_allowed)(void* user);
    void (*set_spectators_allowed)(void* user, int allow);
    int (*allow_spectators)(void* user);
    int (*max_spectators)(void* user);
    int (*spectator_slot_base)(void* user, int reserved);
    void (*set_memcard_offer)(void* user, int has_card, int offer);
    int (*guest_memcards_allowed)(void* user);
    void (*set_guest_memcards_allowed)(void* user, int allow);
    int (*chat_send)(void* user, const char* text);
    int (*chat_count)(void* user);
    int (*chat_get)(void* user, int index, VivovaLauncherCNetplayChatLine* line);
    int (*host_may_spectate)(void* user);
    int (*online_player_count)(void* user);
    int (*online_player_get)(void* user, int index, VivovaLauncherCNetplayOnlinePlayer* player);
    int (*server_chat_send)(void* user, const char* text);
    int (*server_chat_count)(void* user);
    int (*server_chat_get)(void* user, int index, VivovaLauncherCNetplayChatLine* line);
    int (*check_name)(void* user, const char* text);
    int (*sign_in_offered)(void* user);
    int (*start_sign_in)(void* user);
    int (*sign_in_state)(void* user);
    const char* (*signed_in_name)(void* user);
    const char* (*signed_in_handle)(void* user);
    const char* (*sign_in_error)(void* user);
    void (*sign_out)(void* user);
    int (*set_account_name)(void* user, const char* name);
    int (*report_chat)(void* user, const char* const* line_ids, int count, const char* reason_key, const char* note);
    void (*set_blocked_list)(void* user, const char* text);
    void (*set_browse_mode)(void* user, int mode);
    int (*automatch_offered)(void* user);
    int (*automatch_ruleset_count)(void* user);
    int (*automatch_ruleset_get)(void* user, int index, VivovaLauncherCNetplayRuleset* ruleset);
    int (*automatch_queue)(void* user, const char* ruleset_id);
    void (*automatch_cancel)(void* user);
    int (*automatch_state)(void* user);
    int (*automatch_seconds)(void* user);
    int (*automatch_waiting)(void* user);
    int (*automatch_offer_get)(void* user, VivovaLauncherCNetplayMatchOffer* offer);
    void (*automatch_answer)(void* user, int accept);
    const char* (*automatch_error)(void* user);
    int (*connection_type_count)(void* user);
    const char* (*connection_type_get)(void* user, int index, int* id_out);
    int (*connection_type)(void* user);
    void (*set_connection_type)(void* user, int id);
    // What the model asks when it starts on the netplay page.
    int (*pending_join)(void* user);
    int (*seats)(void* user);
    int (*join_preference)(void* user);
    int (*room_player_limit)(void* user, int lan);
    int (*spectators)(void* user, int room_seats);  // negative: no answer
    int (*set_max_players)(void* user, int players);
    void (*startup_option_a)(void* user, int value);
    int (*match_relay_text)(void* user, char* buffer, int size);
    void (*set_can_launch)(void* user, int can);
    int (*ice_in_use)(void* user);
    void (*startup_option_b)(void* user, int value);
};

// The game's facts and this host's callbacks. Fields this host does not set
// (the setup host's jobs, resolution lists, netplay callbacks) stay zero.
struct VivovaLauncherCGameInfo {
    const char* title;
    const char* region_label;
    int32_t player_count;
    const char* system_name;
    const char* system_id;
    const char* config_ini_path;
    const char* keybinds_ini_path;
    int32_t option_word0;
    int32_t pad_mode_selectable;
    int32_t pad_mode;
    int32_t pad_device_locked;
    int32_t option_words[3];
    int32_t bios_offered;
    int32_t option_word1;
    const char* media_noun;
    const char* const* language_labels;
    int32_t language_count;
    VivovaLauncherDiscVerifyFn disc_verify;
    VivovaLauncherMemcardFn memcard_inspect;
    const char* const* renderer_labels;
    int32_t renderer_offer;
    int32_t disc_needs_setup;
    VivovaLauncherBiosVerifyFn bios_verify;
    VivovaLauncherPrepareDiscFn prepare_disc;
    const char* prepare_disc_label;
    const char* prepare_disc_hint;
    const VivovaLauncherCModProvider* mod_provider;
    int32_t rewind_offered;
    int32_t vsync_offered;
    int32_t host_shortcuts_offered;
    const char* const* host_shortcut_labels;
    int32_t host_shortcut_count;
    int32_t option_flag0;
    const int32_t* shortcut_key_defaults;
    const int32_t* shortcut_pad_defaults;
    int32_t range_words[2];
    const VivovaLauncherCDisc* discs;
    int32_t disc_count;
    const char* window_icon_path;
    int32_t option_flag1;
    int32_t render_pipeline_offered;
    VivovaLauncherBiosPrepareFn bios_prepare;
    const char* bios_prepare_texts[5];
    int32_t direct_shortcut_slot;
    int32_t launcher_word;
    int32_t disc_selection_locked;
    const char* artwork_dir;
    int32_t quick_controls;
    int32_t option_word2;
    // The setup host's generate/rebuild jobs (filled by psx_game_codegen_setup_apply).
    void* setup_generate;
    void* setup_user;
    // What only the launcher library and its other hosts set; this host leaves
    // it zero. The launcher reads the fields above as: region_label the
    // region, pad_mode_selectable pad modes offered, pad_mode the default pad
    // mode, option_words[2] the renderer offered, bios_offered the BIOS used,
    // renderer_offer the renderer count, disc_needs_setup the forced setup,
    // host_shortcut_* and shortcut_*_defaults the assists and their defaults,
    // direct_shortcut_slot the 1-based special assist, range_words the
    // fast-forward minimum and maximum, launcher_word its unit,
    // disc_selection_locked the image lock, setup_generate the generate job
    // and setup_user the persist user.
    const char* sidecar_name;
    int32_t widescreen_offered;
    int32_t msu1_offered;
    const char* msu1_patch_note;
    const char* msu1_patch_path;
    const char* password_label;
    int32_t integer_scale_offered;
    const char* password_text_path;
    const char* password_save_path;
    int32_t password_save_offset;
    int32_t zapper_offered;
    VivovaLauncherBiosVerifyExFn bios_verify_ex;
    void* bios_verify_user;
    int32_t host_persists_setup;
    VivovaLauncherPersistSetupFn persist_setup;
    VivovaLauncherPersistDiscsFn persist_setup_discs;
    int32_t pak_port_count;
    VivovaLauncherTpakInspectFn tpak_inspect;
    const char* const* audio_devices;
    int32_t audio_device_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    const char* const* internal_resolution_labels;
    const int32_t* internal_resolution_values;
    int32_t internal_resolution_count;
    const char* internal_resolution_note;
    int32_t mouse_offered, gyro_offered, scaling_filter_offered, affine_filter_offered, frame_blend_offered;
    int32_t run_ahead_offered, shader_offered, adaptive_view_offered, stylus_offered, pad_mode_per_player;
    int32_t pak_offered, window_size_offered, internal_resolution_offered, texture_filter_offered;
    int32_t fmv_filter_offered, screen_kind_offered, scanlines_offered, frame_interp_offered, spu_hq_offered;
    int32_t deadzone_offered, identity_offered, rom_patch_offered;
    int32_t netplay_offered;
    const VivovaLauncherCNetplayCallbacks* netplay;
    VivovaLauncherNetplayViewFn netplay_view_hook;
    const char* const* netplay_choices;
    int32_t netplay_choice_count;
    int32_t setup_supported;
    const char* rom_patch_note;
    const char* rom_patch_cache_dir;
    const char* rom_patch_expected_sha1;
    int32_t bindings_in_settings;
    const char* const* aspects;
    int32_t aspect_count;
    int32_t aspect_mask;  // bit 1 16:9, bit 2 21:9
    const char* const* display_layouts;
    int32_t display_layout_count;
    const char* assist_mode_label;
    int32_t has_built_from_crc32;
    uint32_t built_from_crc32;
    const uint8_t (*built_from_sha256)[32];
    int32_t built_from_sha256_count;
    const char* const* built_from_sha1;
    int32_t built_from_sha1_count;
    const VivovaLauncherCKnownDump* known_dumps;
    int32_t known_dump_count;
    const char* identify_note;
    VivovaLauncherIdentifyFn identify_unmatched;
    void* identify_user;
    const char* const* texture_filter_labels;
    const int32_t* texture_filter_values;
    int32_t texture_filter_count;
    const char* const* game_images;
    int32_t game_image_count;
    const char* bios_required_name;
    const char* const* bios_choices;
    int32_t bios_choice_count;
    const char* identity_note;
    int32_t save_panel_flag;
    int32_t start_on_netplay;
    const char* netplay_join_text;
    VivovaLauncherRepairNoteFn repair_note;
    const VivovaLauncherCSettings* defaults;
    VivovaLauncherJobFn rebuild;
    const char* setup_action_label;
    const char* setup_action_note;
    const char* prepare_title;
    const char* prepare_progress_text;
    const char* prepare_done_text;
    const char* rebuild_progress_text;
    const char* rebuild_done_text;
    int32_t setup_panel_flag;
    int32_t rebuild_after_prepare;
    int32_t restart_after_build;
    int32_t build_required;
    int32_t toolchain_supported;
    VivovaLauncherToolchainReadyFn toolchain_is_ready;
    VivovaLauncherToolchainEnsureFn toolchain_ensure;
    VivovaLauncherToolchainUpdateFn toolchain_update_available;
    VivovaLauncherJobFn pgo_optimize;
    VivovaLauncherJobFn fmv_timing_optimize;
    const char* pgo_progress_text;
    const char* pgo_done_text;
    const char* fmv_timing_progress_text;
    const char* fmv_timing_done_text;
    int32_t solar_offered, hdpack_offered;
    const char* battery_save_path;  // the game's battery save, null: none
    int32_t password_save_size;     // bytes of the password save file, 0: 2048
    int32_t display_aspect_offered;  // config.ini's DisplayAspect applies
    const char* credits;             // the Credits page's text, null: none
    int32_t settings_saved_note;     // Settings notes that changes are saved on Play or close
    int32_t bindings_hidden;         // the Controller view shows no binding, light-gun or shortcut cards
};

// The layouts the host and the launcher library share: the host's fields
// first, the library's after them.
static_assert(offsetof(VivovaLauncherCSettings, player_name) == 2156);
static_assert(offsetof(VivovaLauncherCSettings, netplay) == 2220);
static_assert(offsetof(VivovaLauncherCSettings, freeze_heartbeat) == 3108);
static_assert(offsetof(VivovaLauncherCSettings, source_more) == 3112);
static_assert(offsetof(VivovaLauncherCSettings, rom_patch_crc32) == 8621);
static_assert(offsetof(VivovaLauncherCSettings, guid_more) == 8630);
static_assert(offsetof(VivovaLauncherCSettings, stylus) == 10440);
static_assert(offsetof(VivovaLauncherCGameInfo, setup_user) == 368);
static_assert(offsetof(VivovaLauncherCGameInfo, sidecar_name) == 376);
static_assert(offsetof(VivovaLauncherCGameInfo, netplay) == 664);
static_assert(offsetof(VivovaLauncherCGameInfo, known_dumps) == 808);
static_assert(offsetof(VivovaLauncherCGameInfo, solar_offered) == 1112);
static_assert(offsetof(VivovaLauncherCDiscVerify, regional_pick) == 272);
static_assert(sizeof(VivovaLauncherCNetplayLaunch) == 156);
static_assert(sizeof(VivovaLauncherCNetplayLobbyInfo) == 240);
static_assert(offsetof(VivovaLauncherCNetplayLobbyInfo, country) == 220);
static_assert(sizeof(VivovaLauncherCNetplayOnlinePlayer) == 184);
static_assert(offsetof(VivovaLauncherCNetplayOnlinePlayer, in_lobby) == 172);
static_assert(sizeof(VivovaLauncherCNetplayMember) == 424);
static_assert(offsetof(VivovaLauncherCNetplayMember, ready) == 108);
static_assert(offsetof(VivovaLauncherCNetplayMember, country) == 152);
static_assert(offsetof(VivovaLauncherCNetplayMember, file_keys) == 168);
static_assert(sizeof(VivovaLauncherCNetplayHostAddress) == 128);
static_assert(sizeof(VivovaLauncherCNetplayChatLine) == 412);
static_assert(offsetof(VivovaLauncherCNetplayChatLine, own) == 400);
static_assert(sizeof(VivovaLauncherCNetplayModPlanEntry) == 684);
static_assert(offsetof(VivovaLauncherCNetplayModPlanEntry, installed) == 192);
static_assert(offsetof(VivovaLauncherCNetplayModPlanEntry, host_runs) == 300);
static_assert(offsetof(VivovaLauncherCNetplayModPlanEntry, feature_ids) == 492);
static_assert(offsetof(VivovaLauncherCNetplayModPlanEntry, package_id) == offsetof(VivovaLauncherCModPackage, id));
static_assert(offsetof(VivovaLauncherCNetplayModPlanEntry, version) == offsetof(VivovaLauncherCModPackage, version));
static_assert(offsetof(VivovaLauncherCNetplayModPlanEntry, package_name) == offsetof(VivovaLauncherCModPackage, name));
static_assert(sizeof(VivovaLauncherCNetplayModPlanEntry::package_id) == sizeof(VivovaLauncherCModPackage::id));
static_assert(sizeof(VivovaLauncherCNetplayModPlanEntry::version) == sizeof(VivovaLauncherCModPackage::version));
static_assert(sizeof(VivovaLauncherCNetplayRuleset) == 292);
static_assert(sizeof(VivovaLauncherCNetplayMatchOffer) == 204);
// user_data, then 116 slots in their order.
static_assert(sizeof(VivovaLauncherCNetplayCallbacks) == 117 * sizeof(void*));
static_assert(offsetof(VivovaLauncherCNetplayCallbacks, lobby_url) == 8);
static_assert(offsetof(VivovaLauncherCNetplayCallbacks, in_room) == 16 * 8);
static_assert(offsetof(VivovaLauncherCNetplayCallbacks, take_launch) == 25 * 8);
static_assert(offsetof(VivovaLauncherCNetplayCallbacks, sign_in_state) == 82 * 8);
static_assert(offsetof(VivovaLauncherCNetplayCallbacks, room_player_limit) == 109 * 8);
static_assert(offsetof(VivovaLauncherCNetplayCallbacks, startup_option_b) == 116 * 8);
}
