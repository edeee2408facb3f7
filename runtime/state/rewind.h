// Rewind: raw snapshots every few frames with a thumbnail each, kept in a
// snapshot ring; the player steps back through them and loads one.
#pragma once
#include <cstdint>

struct CPUState;

// Rewind is on only through PSX_REWIND=1 or a mod that asks for it.
inline constexpr const char* k_rewind_off_toast = "Rewind is off \xE2\x80\x94 start with PSX_REWIND=1 to use it";

extern "C" {
enum : uint32_t { REWIND_THUMB_W = 128, REWIND_THUMB_H = 96 };

void psx_rewind_set_enabled(int flag);
void psx_rewind_set_depth(int depth);
void psx_rewind_set_interval(int interval);
int rewind_wanted(void);
void psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_pc);
void psx_rewind_shutdown(void);
int psx_rewind_discard_history(void);
void psx_rewind_set_title_blocked(int flag);
int psx_rewind_title_blocked(void);

int psx_rewind_enabled(void);
int psx_rewind_is_open(void);
uint32_t psx_rewind_snap_count(void);
// Effective settings (after resolving them).
uint32_t psx_rewind_interval(void);
uint32_t psx_rewind_fmv_interval(void);
uint32_t psx_rewind_depth(void);
uint32_t psx_rewind_frame(void);
// Tick of thumbnail record i, oldest first; 0 past the end.
uint32_t psx_rewind_tick_at(uint32_t index);
int psx_rewind_selected(void);

void psx_rewind_note_frame(void);
// psx_rewind_poll is declared with the other safe-point services.

// Opens or closes the browser; 0 with a toast when rewind cannot open
// (k_rewind_off_toast when it is off for the run).
int psx_rewind_toggle(void);
void psx_rewind_move(int delta);
int psx_rewind_accept(void);
int psx_rewind_cancel(void);
// The four navigation inputs as held now, with the caller's millisecond clock:
// edges act at once, a held left or right repeats after 280 ms, then every 70 ms.
void psx_rewind_nav_held(int left, int right, int accept, int cancel, uint32_t now_ms);
// Advances the slide animation (180 ms, eased) at each present.
void psx_rewind_present_tick(uint32_t now_ms);
int psx_rewind_needs_present(void);
float psx_rewind_slide(void);

// The 640 x 176 strip of snapshot thumbnails, redrawn only when it changed:
// 1 with the pixels while the slide is above 0.01, else 0 with null and zero sizes.
int psx_rewind_overlay_image(const uint32_t** out_pixels, int* out_width, int* out_height);
// Times the strip was drawn since power-on.
uint32_t psx_rewind_overlay_redraws(void);
void psx_rewind_overlay_power_on_reset(void);
// For the strip: a thumbnail's 128 x 96 pixels (null past the end) and the redraw mark.
const uint32_t* psx_rewind_thumb_pixels(uint32_t index);
int psx_rewind_panel_stale(void);
void psx_rewind_panel_drawn(void);

// Test only: the stored snapshot of a tick (null when absent), to damage it.
uint8_t* psx_rewind_snapshot_for_test(uint32_t tick, uint64_t* out_len);

// History, browser and counters back to power-on; the resolved settings stay.
void psx_rewind_power_on_reset(void);
// Test only: the power-on reset, with the settings unresolved and the
// preferences unset.
void psx_rewind_reset_for_test(void);
}
