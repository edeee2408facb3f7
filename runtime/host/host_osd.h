// On-screen display: toasts, the status line, two diagnostic lines and the
// volume bar, composed into ARGB images that presenters draw over the game;
// also the host master volume. Safe to call from the emulation thread and the
// presenting thread at once.
#pragma once
#include <cstdint>

extern "C" {
// Shows `text` (its first 63 characters) for `duration_ms`; 0 or less means
// 2000 ms. Null or empty text does nothing. A new toast replaces the current one.
void host_osd_push(const char* text, int duration_ms);
// The persistent line (the frame-rate readout); null or empty clears it.
void host_osd_set_status(const char* text);
// Two diagnostic lines (null counts as empty). 0 when both are unchanged,
// else whether either line is now non-empty.
int host_osd_set_diagnostics(const char* line1, const char* line2);
// Shows the volume bar at `percent` (clamped to 0..100); returns its expiry time.
uint64_t host_osd_show_volume(int percent, int duration_ms);

// Host output volume in percent (0..100); the audio output scales by it.
int host_volume_get(void);
void host_volume_set(int volume);
// Moves the volume by `delta` and shows the bar; returns the new volume.
int host_volume_adjust(int delta);

// Whether a presenter that could skip this frame must present: something is
// shown, or one more present must wipe what just disappeared.
bool host_osd_needs_present(void);
void host_osd_present_done(void);

// The composed text panel (at most 1032 x 56) and the 32 x 240 volume bar, as
// 0xAARRGGBB words; false with null and zeros when there is nothing to show.
// The pixels stay valid until the next call of the same function; a presenter
// on another thread than the one taking images uses the copying forms.
bool host_osd_image(const uint32_t** pixels, int* width, int* height);
bool host_osd_volume_image(const uint32_t** pixels, int* width, int* height);
// Copy the image into `out` (room for `capacity` pixels); false when there is
// nothing to show or it does not fit.
bool host_osd_image_copy(uint32_t* out, int capacity, int* width, int* height);
bool host_osd_volume_image_copy(uint32_t* out, int capacity, int* width, int* height);

// Where a presenter draws an image on a target of W x H pixels: the scale is
// H / 480 clamped to 1..8, the margin 8 x scale; the panel sits at the top
// left, the bar at the right edge, vertically centred (each falls back to the
// margin when it does not fit).
struct HostOsdPlacement {
    int x, y, w, h;
    int scale;
};
HostOsdPlacement host_osd_place_panel(int target_w, int target_h, int image_w, int image_h);
HostOsdPlacement host_osd_place_volume(int target_w, int target_h, int image_w, int image_h);

// Toasts, lines, the bar, the volume (100) and the caches back to start-up.
void host_osd_power_on_reset(void);
// Test only: the clock the OSD reads (milliseconds); null restores the host's.
typedef uint64_t (*HostOsdClockFn)(void);
void host_osd_set_clock_for_test(HostOsdClockFn clock);
}

#ifdef __cplusplus
// Durations are whole milliseconds: a seconds value here is a mistake.
void host_osd_push(const char* text, float seconds) = delete;
void host_osd_push(const char* text, double seconds) = delete;
#endif
