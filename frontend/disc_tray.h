// The disc tray: every disc change (menu, hot key, debug server, a mod's
// request) passes through here, is checked, mounted in the drive's roster and
// logged. Also the fallback "Game menu" that offers the swap while no in-game
// menu provider is attached. Emulation thread only.
#pragma once
#include <cstdint>

struct VivovaRuntimeUi;

extern "C" {

enum : int {
    PSX_DISC_TRAY_OK = 0,
    PSX_DISC_TRAY_NO_ROSTER = 1,
    PSX_DISC_TRAY_OUT_OF_RANGE = 2,
    PSX_DISC_TRAY_NETPLAY = 3,
    PSX_DISC_TRAY_OPEN_FAILED = 4,
};
enum : int {
    PSX_DISC_TRAY_MENU = 1,
    PSX_DISC_TRAY_HOTKEY_REINSERT = 2,
    PSX_DISC_TRAY_DEBUG_SELECT = 3,
    PSX_DISC_TRAY_DEBUG_REINSERT = 4,
    PSX_DISC_TRAY_DEBUG_MENU = 5,
    PSX_DISC_TRAY_AUTO = 6,
};

// One attempt of the log.
struct PsxDiscTrayLogEntry {
    uint64_t sequence;  // the total before the attempt
    uint64_t cycle;     // guest cycle count at the attempt
    int32_t origin;
    int32_t requested;
    int32_t before;
    int32_t after;
    int32_t result;
    int32_t discarded;  // rewind entries dropped
};
enum : int { PSX_DISC_TRAY_LOG_SIZE = 32 };

// Called after a successful change to a different disc.
typedef void (*PsxDiscTrayHostHook)(void* context, int disc, const char* path);

void psx_disc_tray_reset_session(void);
void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void* context);
// Disc numbers count from 1; a single disc is a set of one; with no disc
// there is no set and these answer 0 / null.
int psx_disc_tray_disc_count(void);
int psx_disc_tray_mounted_disc(void);
const char* psx_disc_tray_disc_path(int disc);
// Changes to `disc` (0 reinserts the current one); returns a result code.
// While the boot ROM still reads the disc (a game with a known entry that
// has not reached it) an accepted change waits, and the latest one is carried
// out by psx_disc_tray_boot_poll once the game runs: a lid opened under the
// boot ROM's reads would stop the run.
int psx_disc_tray_cycle(int disc, int origin);
// Once per host frame: carries out a change that waited for the boot. -1
// when none did, else its result code.
int psx_disc_tray_boot_poll(void);
// Once per host frame with the disc a mod asks for (0 none): -1 when nothing
// was attempted, else the result code. Each distinct request is tried once.
int psx_disc_tray_auto_poll(int requested, int allowed);
const char* psx_disc_tray_result_name(int code);
const char* psx_disc_tray_origin_name(int origin);
// The attempts so far; `*entries` points at the 32-entry ring (attempt n at n mod 32).
uint64_t psx_disc_tray_log(const PsxDiscTrayLogEntry** entries);
// Log, hook and automatic request back to start-up.
void psx_disc_tray_power_on_reset(void);

// The fallback game menu.
void psx_runtime_menu_init(void);
bool psx_runtime_menu_open(void);
void psx_runtime_menu_close(void);
bool psx_runtime_menu_is_open(void);
void psx_runtime_menu_input(int code, int repeat);
bool psx_runtime_menu_insert(void);
bool psx_runtime_menu_select_disc(int disc);
int psx_runtime_menu_selected_disc(void);
VivovaRuntimeUi* psx_runtime_menu_model(void);
void psx_runtime_menu_set_fallback_enabled(int on);
// The line under the title and the status text the menu shows.
const char* psx_runtime_menu_subtitle(void);
const char* psx_runtime_menu_status(void);
// A 640 x 480 ARGB image of the open menu.
bool psx_runtime_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
// Destroys the model and returns the menu to start-up.
void psx_runtime_menu_power_on_reset(void);
}
