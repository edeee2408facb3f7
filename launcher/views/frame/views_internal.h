// What the launcher's views share: the run's globals, the shipped-file lookup,
// the view images and fonts, the backdrop, event routing and the calls one view
// makes into another. Every view includes this header; new views add to it.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_pad_info.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/services/mod_jobs.h"
#include "launcher/services/mod_list.h"
#include "launcher/views/controller/controller_view.h"
#include "launcher/views/dashboard/panel_registry.h"
#include "launcher/views/frame/main_frame.h"
#include "launcher/views/netplay/netplay_client.h"
#include "launcher/views/widgets/widgets.h"
#include "ui/launcher_theme.h"

union SDL_Event;
struct ImFont;
struct ImVec2;

// --- The run (launcher_window_loop.cpp) ---
extern const LauncherTheme* g_th;
extern LauncherModPreparation* g_launch_commit;
extern bool g_pad_nav_armed;
extern LauncherPadInfo g_pads[8];
extern int g_pad_count;

// True while the loop's commit job is queued or running.
bool views_commit_busy(void);
// The "Preparing game" modal drawn instead of the main frame during a commit.
void draw_commit_modal(void);

// --- Events and binding capture (launcher_input_events.cpp) ---
// Any key, pad, hotkey or camera capture waiting for input.
bool views_capture_active(const LauncherModel* m);
// One SDL event of the frame: to Dear ImGui or to the waiting capture.
void views_route_event(LauncherPlatform* p, LauncherModel* m, SDL_Event* e);
// Events handed to Dear ImGui so far. Tests only.
int views_events_to_imgui_for_test(void);
// Before a frame's events: key events held back from the last frame go in.
void views_begin_event_frame(void);

// --- Shipped files, images, fonts and style (launcher_assets.cpp) ---
// The full path of a file shipped beside the program ("" = the folder itself).
std::string asset(const char* relative);
// Where asset() looks: SDL's base path unless a test set another (empty: back
// to SDL's).
void views_set_asset_base_for_test(const char* base);

// The images the views draw: loaded for the model shown, freed with the window.
struct ViewTextures {
    LauncherTexture boxart, pad, pad_analog, pad_digital, brand, wordmark;
    LauncherTexture cart[5];  // empty, then the four colours
    LauncherTexture tpak, verdict_ok, verdict_warn, verdict_bad, verdict_none, memcard;
};
extern ViewTextures g_view_textures;
void views_load_textures(const LauncherModel* m);
void views_free_textures(void);

struct EmojiSprite {
    std::string text;    // the cluster's UTF-8 bytes
    uint32_t codepoint;  // U+F0000 + index
    int32_t width, height;
    std::vector<uint8_t> pixels;  // RGBA, straight alpha
    bool ready;
    int32_t atlas_rect;  // -1 until placed in the atlas
};
// Renders the sprite's cluster at `pixel_size` into its pixels; the bytes it
// now holds (0: not ready).
size_t emoji_sprite_render(EmojiSprite& s, int pixel_size);
// Debian's ImGui has 16-bit ImWchar: a sprite reaches the atlas only with a
// code point inside the first plane.
extern ImFont* g_emoji_font;
extern int32_t g_emoji_px;
extern uint64_t g_emoji_sprite_bytes;
extern bool g_emoji_atlas_dirty;
extern std::vector<EmojiSprite> g_emoji_sprites;
extern std::unordered_map<std::string, int> g_emoji_lookup;

// The four font files of a run, resolved at its start.
struct ViewFontPaths {
    std::string base, japanese, symbols, emoji;
};
extern ViewFontPaths g_font_paths;
void views_resolve_font_paths(void);
// True when the display scale moved since the last build or a sprite waits.
bool views_fonts_due(float display_scale);
// Rebuilds the atlas and the style; `gl_ready`: the OpenGL3 backend runs and
// its font texture is recreated.
void views_build_fonts_and_style(const LauncherTheme& theme, float display_scale, bool gl_ready);
// Forgets the last build's scale (a run starts with 0).
void views_reset_font_build(void);

// --- CRT backdrop (launcher_crt_backdrop.cpp) ---
void draw_crt_background(const ImVec2& position, const ImVec2& size);

// --- Main frame, panel registry and small widgets ---
// draw_ui and the frame's state (main_frame.h), the panel rows
// (panel_registry.h), the shared widgets and theme colour numbers (widgets.h),
// guarded calls into the host's netplay table (netplay_client.h).

// --- Panels of the registry ---
// The game card (panel_game.h), the controller panels (panel_controller.h),
// the save and pak panels (panel_save.h); video, audio, system, solar and
// identity are drawn in settings_panels.cpp.
void panel_game_draw(LauncherModel* m, const LauncherTheme& th);
void panel_controller_draw(LauncherModel* m, const LauncherTheme& th);
void panel_save_draw(LauncherModel* m, const LauncherTheme& th);
void panel_tpak_draw(LauncherModel* m, const LauncherTheme& th);
void panel_input_draw(LauncherModel* m, const LauncherTheme& th);
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme& th);
void panel_controller_config_draw(LauncherModel* m, const LauncherTheme& th);
void panel_identity_draw(LauncherModel* m, const LauncherTheme& th);
void panel_video_draw(LauncherModel* m, const LauncherTheme& th);
void panel_audio_draw(LauncherModel* m, const LauncherTheme& th);
void panel_system_draw(LauncherModel* m, const LauncherTheme& th);
void panel_solar_draw(LauncherModel* m, const LauncherTheme& th);

// --- The views and dialogs the frame draws ---

// The bodies of views 3, 4 and 7 to 9 (the footer band is footer.h's; 3, 8
// and 9 are netplay_pages.cpp's; 5 and 6 are controller_view.h's).
void draw_netplay(LauncherModel* m, const LauncherTheme& th);           // 3
void draw_mods_view(LauncherModel* m, const LauncherTheme& th);         // 4
void draw_lobby(LauncherModel* m, const LauncherTheme& th);             // 7
void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme& th); // 8
void draw_signin_page(LauncherModel* m, const LauncherTheme& th);       // 9

// The dialogs, each opened by its own model flag.
void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme& th);
void draw_bios_switch_modal(LauncherModel* m, const LauncherTheme& th);
void draw_bios_play_modal(LauncherModel* m, const LauncherTheme& th);
void draw_pgo_modal(LauncherModel* m, const LauncherTheme& th);
void draw_fmv_timing_modal(LauncherModel* m, const LauncherTheme& th);
void draw_builtin_picker_modal(LauncherModel* m, const LauncherTheme& th);
void draw_skip_launcher_modal(LauncherModel* m, const LauncherTheme& th);
void draw_player_name_modal(LauncherModel* m, const LauncherTheme& th);
void draw_network_settings_modal(LauncherModel* m, const LauncherTheme& th);
void draw_host_lobby_modal(LauncherModel* m, const LauncherTheme& th);
void draw_join_lobby_modal(LauncherModel* m, const LauncherTheme& th);
void draw_join_direct_modal(LauncherModel* m, const LauncherTheme& th);
void draw_automatch_modal(LauncherModel* m, const LauncherTheme& th);
void draw_match_found_modal(LauncherModel* m, const LauncherTheme& th);
void draw_moderation_list_modal(LauncherModel* m, const LauncherTheme& th);
void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme& th);
void draw_restore_defaults_modal(LauncherModel* m, const LauncherTheme& th);

// Emoji clusters of `text` as sprite code points in `out` (capacity bytes;
// emoji_text.h has the rest of the emoji text layer).
void emoji_display(const char* text, char* out, size_t capacity);

// --- Game panel pieces the loop calls (panel_game.cpp) ---
// True when the launch may go ahead; on failure the reason is in mods_message.
bool mod_commit_launch(LauncherModel* m);
struct ArtworkGallery {
    std::string key;
    std::vector<std::string> paths;
    std::vector<LauncherTexture> textures;
    size_t index = 0;
    bool open = false;
    void clear();
};
extern ArtworkGallery g_artwork;

// --- Controller view pieces (launcher_pad_labels.cpp, controller_view.h) ---
// SDL's gamepad button name with the launcher's renamings; "button" when none.
const char* settings_pad_button_label(int button);
