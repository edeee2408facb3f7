// The guest-memory interface plug-ins reach the machine through: reads and
// writes of guest memory, the host-output rule that keeps netplay view
// sessions deterministic, the mod arenas, named commands and counters, the
// display size and the widescreen layer's tagging calls. Emulation thread
// only, except the command table, which has its own lock.
#pragma once
#include <cstdint>

#include "runtime/ext/mod_hooks.h"

extern "C" {

// Inside a host-output scope of a netplay view session reads peek without
// device action (0 where nothing answers) and writes are dropped; the reads
// are declared with the machine's mod hooks.
void psx_mod_write_byte(uint32_t address, uint8_t value);
// As psx_mod_write_word, and the word is marked as run-time code.
void psx_mod_write_code_word(uint32_t address, uint32_t instruction);
// Whether a plug-in write must be dropped now.
int mod_host_output_write_blocked(void);

// Zeroed blocks in the mod arena (0x9F000000 on) and the GPU-packet arena
// (0x80800000 on); 0 when full, on bad arguments or inside a host-output scope.
uint32_t psx_mod_alloc_guest_memory(uint32_t length, uint32_t alignment);
uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t length, uint32_t alignment);

// The memory callbacks of the CPU-state copy host-output hooks run on.
uint32_t ho_peek_word(uint32_t address);
uint32_t ho_peek_half(uint32_t address);
uint32_t ho_peek_byte(uint32_t address);
void ho_drop_word(uint32_t address, uint32_t value);
void ho_drop_half(uint32_t address, uint32_t value);
void ho_drop_byte(uint32_t address, uint32_t value);

// Named commands for the debug server: at most 16 names of at most 63
// characters. A handler gets the argument text, an output buffer and its size.
typedef int32_t (*PsxModCommandFn)(const char* args, char* out, int32_t out_size);
// 1 registered (or re-bound), 0 refused.
int psx_mod_register_command(const char* name, PsxModCommandFn handler);
// The handler's result, or -1; the buffer always ends NUL-terminated.
int32_t psx_mod_run_command(const char* name, const char* args, char* out, int32_t out_size);

// Named event counters (psx_mod_counter_add among the machine's mod hooks).
uint64_t psx_mod_counter_value(const char* name);  // 0 for a name never counted
// Copies the first min(count, capacity) counters in insertion order into the
// arrays that are not null; returns the full count.
int32_t psx_mod_counters_snapshot(const char** names, uint64_t* values, uint64_t* vblanks, int32_t capacity,
                                  uint64_t* overflow);
// VBlanks since process start; counters are stamped with it.
extern uint64_t g_mod_vblanks;

// The displayed width (at most 640) and visible height.
int32_t psx_mod_display_width(void);
int32_t psx_mod_display_height(void);

// Pass-throughs to the widescreen and HUD layer.
int32_t psx_mod_widescreen_x_margin(void);
int32_t psx_mod_widescreen_view_x_margin(void);
void psx_mod_set_widescreen_view_anchor(int32_t enable, int32_t anchor);
void psx_mod_tag_hud_primitive(uint32_t packet, int32_t side);  // side: <0 left, 0 centre, >0 right
void psx_mod_anchor_hud_primitive(uint32_t packet, uint32_t anchor);
void psx_mod_anchor_hud_primitive_projected(uint32_t packet, uint32_t anchor);
void psx_mod_set_gte_sxy_tracking(uint32_t on);
int psx_mod_gte_sxy_recent(uint32_t x, uint32_t y);
void psx_mod_tag_screen_mask_quad(uint32_t packet);
void psx_mod_tag_radial_screen_mask_quad(uint32_t packet, float scale);  // scale 1 to 64
void psx_mod_tag_world_primitive(uint32_t packet, uint32_t flag);
void psx_mod_tag_feedback_rect(uint32_t packet);
void psx_mod_set_adaptive_backdrop_preload(uint32_t on);

}  // extern "C"

namespace Kelvane {
// Host-output scopes open now; the hook dispatcher opens one around each
// host-output hook.
int32_t& mod_host_output_depth();
// Test only: no commands, no counters, no scope open.
void mod_guest_memory_reset_for_test();
}  // namespace Kelvane
