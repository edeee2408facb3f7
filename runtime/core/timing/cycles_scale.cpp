// Guest cycle scale state (scale 1 until configured) and the idle-skip loop
// tracking that a state load resets.
#include <cstdint>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_internal.h"

uint32_t g_psx_gcs_recip_q16 = 65536;
uint32_t g_psx_gcs_frac = 0;
uint32_t g_psx_gcs_batch = 0;

// The configured and live scales and the two gates that force scale 1.
struct GuestCycleScaleState {
    uint32_t cfg;
    uint32_t live;
    uint32_t gated;
    uint32_t open;
    uint32_t ram_n;
    uint32_t ram_open;
};
static constexpr GuestCycleScaleState k_gcs_power_on = {.cfg = 1, .live = 1, .gated = 0, .open = 0, .ram_n = 0,
                                                          .ram_open = 0};
static GuestCycleScaleState s_gcs = k_gcs_power_on;

static uint32_t recip_for(uint32_t live) { return live < 2 ? 65536u : (65536u + live / 2) / live; }

// Live rule: a closed gate forces scale 1.
static void recalculate(void) {
    uint32_t live = s_gcs.cfg;
    if (s_gcs.gated && !s_gcs.open) live = 1;
    else if (s_gcs.ram_n && !s_gcs.ram_open) live = 1;
    if (live != s_gcs.live) {
        s_gcs.live = live;
        g_psx_gcs_recip_q16 = recip_for(live);
        g_psx_gcs_frac = 0;
    }
}

extern "C" uint32_t psx_guest_cycle_scale(void) { return s_gcs.live; }
extern "C" uint32_t psx_guest_cycle_scale_config(void) { return s_gcs.cfg; }

uint32_t psx_gcs_mod_gate_open(void) { return s_gcs.open; }
uint32_t psx_gcs_ram_gate_open(void) { return s_gcs.ram_open; }

void psx_gcs_restore_gates(uint32_t mod_open, uint32_t ram_open) {
    s_gcs.open = mod_open ? 1 : 0;
    s_gcs.ram_open = ram_open ? 1 : 0;
    recalculate();
}

// ---- idle-skip loop tracking ------------------------------------------------

// Idle-skip loop tracking; power-on is {} with no progress register.
struct IdleSkipTracking {
    uint32_t pc;
    uint32_t streak;
    int have_snap;
    int32_t progress_reg;  // -2: none
    uint64_t last_cycle;
};
static IdleSkipTracking s_idle = {0, 0, 0, -2, 0};

void psx_idle_skip_reset_tracking(uint64_t count) {
    s_idle = {};
    s_idle.progress_reg = -2;
    s_idle.last_cycle = count;
}

void psx_gcs_power_on_reset(void) {
    s_gcs = k_gcs_power_on;
    g_psx_gcs_recip_q16 = 65536;
    g_psx_gcs_frac = 0;
    g_psx_gcs_batch = 0;
    psx_idle_skip_reset_tracking(0);
}
