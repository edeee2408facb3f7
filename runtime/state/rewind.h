// Rewind: raw snapshots every few frames with a thumbnail each, kept in a
// snapshot ring; the player steps back through them and loads one.
#pragma once
#include <cstdint>

struct CPUState;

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

int psx_rewind_toggle(void);
void psx_rewind_move(int delta);
int psx_rewind_accept(void);
int psx_rewind_cancel(void);

// History, browser and counters back to power-on; the resolved settings stay.
void psx_rewind_power_on_reset(void);
// Test only: settings unresolved (PSX_REWIND* read again) and preferences unset.
void psx_rewind_env_reset_for_test(void);
}
