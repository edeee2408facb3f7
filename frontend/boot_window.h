// The renderer choice, the video options the environment can override, and
// the host side of a boot: audio, input, the game window with its OpenGL
// context or SDL 2D renderer, and the VBlank presentation hook.
#pragma once
#include <string>

#include "frontend/host/host_hooks.h"  // PsxHostVideoSettings
#include "runtime/config/run_settings.h"

// Video state settled at start-up and read later by the presenter; back to
// power-on with = {}.
struct BootWindowState {
    int requested_scale = 1;          // the scale the window asks the renderer for: the setting's or the
                                      // resolution choice's, within the backend's maximum
    bool scale_applies = true;        // false when a netplay simulation fixes 1x
    int internal_resolution_switch = 0;     // PSX_INTERNAL_RESOLUTION, 0 none
    int dynamic_resolution_switch = -1;     // PSX_DYNRES, -1 not set
    int dynamic_resolution_min_switch = 0;  // PSX_DYNRES_MIN, 0 none
    bool hidpi_window = false;
    // The renderer in force: 0 software, 1 OpenGL. The choice settles it, a
    // window or context that does not open leaves software; the setting keeps
    // the renderer asked for.
    int renderer = 0;
    // The video settings in force once the OpenGL context is up (valid after that).
    PsxHostVideoSettings video = {};
    bool video_valid = false;
};
extern BootWindowState g_boot_window;

extern "C" {
// Resolution presets: the label for 1, 720, 1080, 1440, 2160, 2880, 4320, -2
// and -1, else null.
const char* psx_ir_label_for(int value);
// The integer scale for a resolution choice (-2 automatic, -1 match display,
// 1 native, or lines) on a display of `display_lines`.
int psx_resolve_internal_scale_ss_cap(int choice, int ref_lines, int display_lines, int max_scale, int ss_milli,
                                      int match_max_lines);
// Supersampling in thousandths in force for the window's display (null: primary).
int display_supersample(void* window);
// The internal-resolution choice in force (environment, mod, setting; -2 as -1).
int psx_resolution_choice(void);
// Display lines of the window's display, capped by the match limit.
int match_display_px_h(void* window);
// The scale the window asks for, into g_boot_window.requested_scale: the
// chosen internal resolution's, else the setting's.
void apply_internal_resolution(int display_lines);
// The whole scale (at least 1) the run's window will take for the choices as
// they stand before the boot: the environment's resolution, the mod's, the
// settings' or the game's, else the scale already set. A choice that follows
// the display counts the display's lines only once SDL's video is up.
int boot_expected_internal_scale(void);
}

namespace Kelvane {

// The text of the box a fatal stop shows: first what happened in words a
// player can act on (the disc image is damaged or cut short, the game jumped
// where there is no code, the BIOS file is not one this build runs), read off
// the stop's message and the guest console's last lines; then the message's
// first line, for a report.
std::string fatal_box_text(const char* fatal, const std::string& console);

// What the boot asks of the host side.
struct BootHostRequest {
    const char* argv0 = "";
    std::string title;
    std::string game_name;
    bool headless = false;
    bool headless_opengl = false;
    bool hidden_window = false;
    bool netplay = false;
    int audio_buffer_ms = 180;
};

// Renderer backend choice and its line. 0, or the exit code 1 after the
// refusal line.
int boot_choose_renderer(bool headless, bool headless_opengl, bool netplay);
// The renderer in force (g_boot_window.renderer): 0 software, 1 OpenGL.
int boot_requested_backend(void);
// The video variables of the environment, the scale and the video lines.
void boot_video_options(bool netplay);
// Audio, input, window, context or SDL 2D renderer, and the VBlank hook. 0,
// or the exit code 1 after its line.
int boot_open_host(const BootHostRequest& request);
// Renderers, SDL objects and SDL, in that order; safe to call twice.
void boot_close_host(void);
// The bezel artwork a mod chose (a path beside the executable or absolute),
// for an active OpenGL context; its line either way.
void load_bezel_artwork(const char* argv0, const std::string& path, bool gl_active);

}  // namespace Kelvane

// The video state above and the requested backend back to power-on; the host
// objects stay (boot_close_host destroys them).
extern "C" void boot_window_power_on_reset(void);
