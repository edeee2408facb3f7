// HD replacement images as GL textures in a bounded least-recently-used
// cache, mod texture banks, and HD texture mode (the processor copy of VRAM
// is the authority the HD session hashes).
#pragma once
#include <cstdint>

#include "render/gl/gl_entry.h"
#include "render/hd_textures/hd_textures.h"

constexpr int k_hd_gl_slots = 16384;
constexpr int k_hd_gl_hints = 32768;
// More deleted-entry markers than this rebuild the hints.
constexpr int k_hd_gl_marker_limit = 8192;
constexpr uint16_t k_hd_gl_hint_marker = 0xFFFF;

struct HdGlCacheEntry {
    uint64_t key2;  // session generation
    uint64_t key1;  // replacement key
    uint64_t last_use;
    int32_t texture;  // 0: free
    uint64_t bytes;
    int32_t width, height;
    int16_t prev, next;  // -1 when none
};

struct HdGlCacheStats {
    int entries;
    uint64_t bytes;
    int markers;
    int head, tail;
    uint64_t clock;
};

// Texture banks: the selected bank's texture (0 none) and whether it reads
// its palette from live VRAM.
extern GLuint g_selected_bank_tex;
extern int g_selected_bank_live_clut;
extern int g_hd_authority_pending;

// Budget in bytes from PSX_HD_GL_CACHE_MIB (null: unset).
uint64_t hd_gl_cache_budget_for(const char* mib);
// The same, read once.
uint64_t hd_gl_cache_budget(void);
void hd_gl_hint_insert(uint64_t key1, uint64_t key2, int slot);
// The cached texture for an image from the HD session, inserting it (and
// evicting to make room) on a miss; 0 leaves the primitive on VRAM.
GLuint hd_gl_texture_for(const GpuHdTextureImage* image);
// Frees the cache and the bank textures before the context goes.
void gl_hd_shutdown(void);
void hd_gl_cache_stats(HdGlCacheStats* out);

extern "C" {
void gl_renderer_clear_hd_texture_cache(void);
int gl_renderer_hd_texture_cached(uint64_t key1, uint64_t key2, int* width, int* height);
int gl_renderer_texture_banks_supported(void);
int gl_renderer_select_texture_bank(uint32_t bank);
int gl_renderer_select_texture_bank_live_clut(uint32_t bank);
void gl_renderer_set_hd_texture_mode(int on);
int gl_renderer_hd_texture_mode(void);

// Mod runtime: a bank's 16-bit pixels or null; netplay session state.
const uint16_t* mod_texture_bank_pixels(uint32_t bank, int* width, int* height);
// Whether primitives drawn with the selected bank may share a batch.
int mod_texture_bank_batchable(int bank_selected, int mask_check, int semi);
int psx_mod_netplay_is_active(void);
int psx_mod_netplay_requires_texture_banks(void);

// Test hook: banks come from `source` instead of the mod runtime (null: back).
typedef const uint16_t* (*GlBankSource)(uint32_t bank, int* width, int* height);
void gl_hd_bank_source_for_test(GlBankSource source);

// Cache, banks and HD texture mode back to power-on.
void gl_hd_power_on_reset(void);
}
