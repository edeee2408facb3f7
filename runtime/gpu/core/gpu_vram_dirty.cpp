// Which VRAM rows changed since the state code last mirrored VRAM.
#include <cstdlib>
#include <cstring>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"

int g_psx_vram_dirty_tracking = 0;
static const EnvFlag s_verify_switch{"PSX_NET_VRAM_DIRTY_VERIFY", ENV_NONZERO, 0};

static void set_all() {
    std::memset(g_gpu_core.dirty_rows, 0xFF, sizeof g_gpu_core.dirty_rows);
    g_gpu_core.dirty_baseline = 0;
}

extern "C" int gpu_vram_dirty_set_tracking(int on) {
    if (on) {
        set_all();
        g_psx_vram_dirty_tracking = 1;
        return 1;
    }
    std::memset(g_gpu_core.dirty_rows, 0, sizeof g_gpu_core.dirty_rows);
    g_gpu_core.dirty_baseline = 1;
    g_psx_vram_dirty_tracking = 0;
    return 0;
}

extern "C" int gpu_vram_dirty_tracking(void) { return g_psx_vram_dirty_tracking; }

extern "C" void gpu_vram_dirty_mark_row_impl(uint32_t row) {
    uint32_t r = row & 511;
    g_gpu_core.dirty_rows[r >> 6] |= 1ull << (r & 63);
}

extern "C" void gpu_vram_dirty_mark_rows(uint32_t first, int count) {
    if (!g_psx_vram_dirty_tracking || count <= 0) return;
    if (count >= 512) {
        set_all();
        return;
    }
    for (int k = 0; k < count; k++) gpu_vram_dirty_mark_row_impl((first + (uint32_t)k) & 511);
}

extern "C" void gpu_vram_dirty_mark_rect(int, int y, int w, int h) {
    if (!g_psx_vram_dirty_tracking || w <= 0 || h <= 0) return;
    if (h >= 512) {
        set_all();
        return;
    }
    for (int k = 0; k < h; k++) gpu_vram_dirty_mark_row_impl((uint32_t)(y + k) & 511);
}

extern "C" void gpu_vram_dirty_mark_all(void) {
    if (g_psx_vram_dirty_tracking) set_all();
}

extern "C" void gpu_vram_dirty_clear(void) {
    if (!g_psx_vram_dirty_tracking) return;
    std::memset(g_gpu_core.dirty_rows, 0, sizeof g_gpu_core.dirty_rows);
    g_gpu_core.dirty_baseline = 1;
}

extern "C" int gpu_vram_dirty_any(void) {
    if (!g_psx_vram_dirty_tracking || !g_gpu_core.dirty_baseline) return 1;
    for (uint64_t w : g_gpu_core.dirty_rows)
        if (w) return 1;
    return 0;
}

extern "C" int gpu_vram_dirty_row_count(void) {
    if (!g_psx_vram_dirty_tracking || !g_gpu_core.dirty_baseline) return 512;
    int n = 0;
    for (uint64_t w : g_gpu_core.dirty_rows) n += __builtin_popcountll(w);
    return n;
}

extern "C" const uint64_t* gpu_vram_dirty_mask(void) { return g_gpu_core.dirty_rows; }

extern "C" int gpu_vram_dirty_verify_enabled(void) { return s_verify_switch.get(); }
