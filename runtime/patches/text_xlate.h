// In-game text translation: translations/*.toml tables, the dispatch hook that
// swaps Shift-JIS argument strings for translations, in-place RAM patches and
// VRAM patches.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
void text_xlate_on_dispatch(CPUState* cpu, uint32_t pc);
// Re-applies translated VRAM patches lying wholly inside an uploaded rectangle.
void text_xlate_vram_upload(int x, int y, int w, int h);

// Start-up: language (PSX_LANG wins), game_dir/translations, capture switch,
// then the first table load. Either text may be null.
void text_xlate_init(const char* game_dir, const char* language);
// The user's language setting; PSX_LANG still wins. Reloads on a change.
void text_xlate_set_language(const char* language);
// Debug server report: "stats" (also for null), "glyph", "reload", "vpatch",
// "todo", anything else lists every captured string. Returns the length
// written, never more than capacity - 1 characters plus the NUL.
int text_xlate_debug_json(const char* command, char* out, size_t capacity);

// Run-time state back to power-on: counters, scratch ring, captured strings,
// patched flags (pending again). The loaded tables are configuration and stay.
void text_xlate_power_on_reset(void);
}
