// The game's own setup window before play (frontend/host/bmr_launcher_window.cpp
// draws it): its state for one call, the presets, the disc search near the
// program, the browse and folder hooks, and the exit save into config.ini,
// game.toml and the caller's settings record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/launcher_bridge.h"
#include "runtime/overlay/setup_host/setup_entry.h"

struct PsxButtonMap;

constexpr size_t k_bmr_path_size = 260;  // 259 characters and the terminator

enum BmrResolution {
    BMR_RES_4K = 0,
    BMR_RES_1440P = 1,
    BMR_RES_1080P = 2
};
enum BmrAspect {
    BMR_ASPECT_4_3 = 0,
    BMR_ASPECT_16_9 = 1,
    BMR_ASPECT_21_9 = 2
};

// The game.toml choices as the window first showed them.
struct BmrTomlChoices {
    bool vsync;
    int resolution;
    bool pgxp;
    int aspect;
};

struct BmrLauncherState {
    char shown[k_bmr_path_size];
    char disc1[k_bmr_path_size];
    char disc2[k_bmr_path_size];
    int active_disc;  // 1 or 2
    int tab;          // 0 disc and presets, 1 video, 2 controls, 3 audio
    bool fullscreen;  // the game's setting, not the launcher window's
    bool vsync;
    int resolution;  // BmrResolution
    bool pgxp;
    int aspect;    // BmrAspect
    int volume;    // 0..100
    int deadzone;  // 0..30
    int window_scale;
    int preset;  // 0..3
    int result;  // 0 start, 1 quit
    int fullscreen_mode;  // the saved mode (0..2) the choice started from
    int scale_shown;      // the record's scale in force the choice started from (0 without a record)
    BmrTomlChoices started;  // what the window showed first; game.toml gets only the changes
};

struct BmrPreset {
    const char* badge;
    const char* name;
    const char* line;
    const char* note;
    int resolution;
    bool vsync;
    int aspect;
    bool pgxp_and_fullscreen;
};
extern const BmrPreset k_bmr_presets[4];

// What the window asks of the desktop, replaceable by tests.
struct BmrLauncherHooks {
    // 1 with a chosen file in out (size bytes), 0 when cancelled or no dialog
    // could be shown. start is the shown path (may be empty).
    int (*browse)(const char* start, char* out, size_t size);
    // 1 when the folder's opener was started; 0 with the reason in err.
    int (*open_folder)(const char* path, char* err, size_t err_size);
};
// Null puts the desktop's back (zenity, xdg-open).
void bmr_launcher_set_hooks_for_test(const BmrLauncherHooks* hooks);
// The files the exit save writes in place of the config.ini the run reads and
// the game configuration in use (tests only); null puts those back.
void bmr_launcher_set_save_files_for_test(const char* config_ini, const char* game_toml);
const BmrLauncherHooks& bmr_launcher_hooks();

// An existing file for `name` as it is, or behind "./", "../", "../../",
// "disc/", "../disc/" or "../../disc/"; out receives its absolute path (the
// candidate itself when the absolute form does not fit). False, out untouched,
// for an empty name, when nothing exists, or when no candidate fits in size.
bool try_resolve_disc_path(const char* name, char* out, size_t size);
// An existing regular file.
bool bmr_file_exists(const char* path);
// Initial state from the settings record (may be null) and the configured
// disc (may be null), with the disc search done.
void bmr_launcher_state_init(BmrLauncherState* s, const VivovaLauncherCSettings* settings, const char* disc_path);
// The banner's line: the resolution, PGXP, aspect and VSync choices as they
// stand ("PC Native Edition | 4K UHD / PGXP / 16:9 / 60 Hz").
std::string bmr_banner_line(const BmrLauncherState& s);
// Whether the state's choices are the preset's row (the card is then lit).
bool bmr_preset_in_force(const BmrLauncherState& s, int preset);
// A card's effect: the choices of its row, and the card selected.
void bmr_apply_preset(BmrLauncherState* s, int preset);
// 1 or 2: disc 2 when the path holds "Disc 2".
int bmr_disc_of_path(const char* path);
// Clicking a disc card: it becomes active and, when found, shown.
void bmr_select_disc(BmrLauncherState* s, int disc);
// A path from the browse button (kept whether it exists or not).
void bmr_take_browsed(BmrLauncherState* s, const char* path);

// What the disc identification makes of a shown path that exists.
enum BmrDiscKind {
    BMR_DISC_GAME = 0,     // boots as one of the game's two discs
    BMR_DISC_OTHER = 1,    // a disc, with another serial or none
    BMR_DISC_UNKNOWN = 2,  // no disc could be read from the file
};
struct BmrDiscCheck {
    int kind;           // BmrDiscKind
    std::string label;  // the serial, else the volume name, else the reason
};
BmrDiscCheck bmr_check_disc(const char* path);

// The controls table's keyboard column for `row` (0..8): the keys keybinds.ini
// binds to that row's pad input for player 1, as the keybind store holds them.
std::string bmr_controls_keys(int row);
// The keybind store reads keybinds.ini beside the program when nothing has
// read it yet and the file is there (exe_dir may be null or empty).
void bmr_read_keybinds(const char* exe_dir);

// The controls table's pad column for `row` (0..8): what input.ini binds to
// that row's pad input in `map` (PSX_MAP_INPUTS entries; null: the default map).
std::string bmr_controls_pad(int row, const PsxButtonMap* map);
// The pad maps read input.ini beside the program when nothing has read it yet
// and the file is there (exe_dir may be null or empty); nothing is written.
void bmr_read_pad_binds(const char* exe_dir);

// The UI scale: window height / 1080 within 0.8 .. 2.5.
float bmr_ui_scale(int window_h);
// Banner width: min(640F, max(380F, 0.32 W)).
float bmr_banner_width(float scale, float width);
// The poster's texture range that covers a box of box_w x box_h.
struct BmrUvRange {
    float u0, v0, u1, v1;
};
BmrUvRange bmr_poster_cover(int poster_w, int poster_h, float box_w, float box_h);

// One [video] line of game.toml that starts (after blanks) with `key` gets
// key + value in place of everything up to its line feed; false, text as it
// was, when no such line exists. Comments and other tables never match.
bool bmr_toml_replace_key(std::string& text, const char* key, const char* value);
// The whole internal scale a resolution button stands for (1 or 2).
int bmr_resolution_scale(int resolution);
// The scale the run takes for the state's choice: the scale it started from
// while the choice still shows it, else the chosen button's.
int bmr_chosen_scale(const BmrLauncherState& s);
// config.ini's text: the launcher's four sections with its keys, the user's
// other keys of those sections after them, and every other section as it was.
std::string bmr_config_ini_text(const BmrLauncherState& s, const std::string& old_text);
// The exit save: config.ini and game.toml in the working folder (each
// replaced atomically; a failure prints a line and the save goes on), the
// settings record (may be null) and the chosen disc into out_disc. game.toml
// gets only the keys of choices that differ from what the window first showed;
// with none it is not rewritten.
void save_bmr_config_all(const BmrLauncherState& s, VivovaLauncherCSettings* settings, char* out_disc, size_t out_size);

extern "C" {
// 1 with g_last_relaunch_exe in buffer (cut to size - 1); 0 for a null buffer,
// a zero size or no recorded path.
int vivova_launcher_relaunch_exe(char* buffer, size_t size);
}
