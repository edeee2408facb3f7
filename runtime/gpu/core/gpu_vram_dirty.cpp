// Which VRAM rows changed since each of their readers last looked: the state
// code's mirror and the debug server's display ring and thumbnails. Writers
// mark rows in one shared set while any reader keeps rows; a reader's look
// first hands the shared set to every reader, so none disturbs another.
#include <cstdlib>
#include <cstring>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"

// Collects changed VRAM rows as one bit per row and hands them out separately to three readers.
// Writers set bits in the shared set; fold moves these into the rows of the readers that are on,
// and a reader then clears its own copy. This global is nonzero while a reader is on, so writers
// can skip marking otherwise. Reader 0 also needs a first clear before its rows count as complete.
int g_psx_vram_dirty_tracking = 0;
static const EnvFlag s_verify_switch{"PSX_NET_VRAM_DIRTY_VERIFY", ENV_NONZERO, 0};

static constexpr int k_state_reader = 0;
static constexpr int k_readers = 3;

static void set_all() { std::memset(g_gpu_core.dirty_rows, 0xFF, sizeof g_gpu_core.dirty_rows); }

// Emptying the shared set is correct only because it was first merged into the readers that are
// on; a reader that is off misses these rows and starts from all rows later.
static void fold() {
    GpuCoreState& c = g_gpu_core;
    for (int r = 0; r < k_readers; ++r)
        if (c.reader_on[r])
            for (int i = 0; i < 8; ++i) c.reader_rows[r][i] |= c.dirty_rows[i];
    std::memset(c.dirty_rows, 0, sizeof c.dirty_rows);
}

static void set_reader(int reader, bool on) {
    GpuCoreState& c = g_gpu_core;
    // Pending marks go out under the old reader set before the change, so switching one reader
    // loses nothing for the others.
    fold();
    c.reader_on[reader] = on ? 1 : 0;
    std::memset(c.reader_rows[reader], on ? 0xFF : 0, sizeof c.reader_rows[reader]);
    int any = 0;
    for (uint8_t r : c.reader_on) any |= r;
    g_psx_vram_dirty_tracking = any;
}

extern "C" int gpu_vram_dirty_set_tracking(int on) {
    set_reader(k_state_reader, on != 0);
    // Switching on leaves no baseline, so changes are reported as everything until
    // gpu_vram_dirty_clear sets one.
    g_gpu_core.dirty_baseline = on ? 0 : 1;
    return on ? 1 : 0;
}

extern "C" int gpu_vram_dirty_tracking(void) { return g_gpu_core.reader_on[k_state_reader]; }

extern "C" void gpu_vram_dirty_mark_row_impl(uint32_t row) {
    // Rows wrap at 512: row 515 becomes row 3, and row 130 is bit 2 of word 2.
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
    // The mask also wraps negative rows, so y = -1 marks row 511.
    for (int k = 0; k < h; k++) gpu_vram_dirty_mark_row_impl((uint32_t)(y + k) & 511);
}

extern "C" void gpu_vram_dirty_mark_all(void) {
    if (g_psx_vram_dirty_tracking) set_all();
}

extern "C" void gpu_vram_dirty_clear(void) {
    if (!gpu_vram_dirty_tracking()) return;
    // Without this fold, marks made before the clear would come back to this reader at its next
    // look.
    fold();
    std::memset(g_gpu_core.reader_rows[k_state_reader], 0, sizeof g_gpu_core.reader_rows[k_state_reader]);
    g_gpu_core.dirty_baseline = 1;
}

extern "C" int gpu_vram_dirty_any(void) {
    if (!gpu_vram_dirty_tracking() || !g_gpu_core.dirty_baseline) return 1;
    fold();
    for (uint64_t w : g_gpu_core.reader_rows[k_state_reader])
        if (w) return 1;
    return 0;
}

extern "C" int gpu_vram_dirty_row_count(void) {
    if (!gpu_vram_dirty_tracking() || !g_gpu_core.dirty_baseline) return 512;
    fold();
    int n = 0;
    for (uint64_t w : g_gpu_core.reader_rows[k_state_reader]) n += __builtin_popcountll(w);
    return n;
}

// Returns the live array, which later folds and clears change, and ignores the baseline flag that
// the two queries above check.
extern "C" const uint64_t* gpu_vram_dirty_mask(void) {
    fold();
    return g_gpu_core.reader_rows[k_state_reader];
}

// Returns 1 when rows holds the changes since this reader's last take, and 0 when it holds every
// row because there was no history.
extern "C" int gpu_vram_dirty_take(int reader, uint64_t* rows) {
    if (reader <= k_state_reader || reader >= k_readers) {
        std::memset(rows, 0xFF, sizeof g_gpu_core.reader_rows[0]);
        return 0;
    }
    const bool known = g_gpu_core.reader_on[reader] != 0;
    if (known)
        fold();
    else
        set_reader(reader, true);  // every row, this once
    std::memcpy(rows, g_gpu_core.reader_rows[reader], sizeof g_gpu_core.reader_rows[reader]);
    std::memset(g_gpu_core.reader_rows[reader], 0, sizeof g_gpu_core.reader_rows[reader]);
    return known ? 1 : 0;
}

extern "C" void gpu_vram_dirty_release(int reader) {
    if (reader > k_state_reader && reader < k_readers && g_gpu_core.reader_on[reader]) set_reader(reader, false);
}

extern "C" int gpu_vram_dirty_take_active(int reader, uint64_t* rows) {
    if (gr_active_table() == &SW_BACKEND) return gpu_vram_dirty_take(reader, rows);
    // With another backend the rows are not tracked for this reader; releasing it makes its first
    // take after a switch back report every row.
    gpu_vram_dirty_release(reader);
    std::memset(rows, 0xFF, sizeof g_gpu_core.reader_rows[0]);
    return 0;
}

extern "C" int gpu_vram_dirty_verify_enabled(void) { return s_verify_switch.get(); }
