// Guest cycle scale state (scale 1 until configured) and the idle-skip loop
// tracking that a state load resets.
#include <cstdint>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_internal.h"

uint32_t g_psx_gcs_recip_q16 = 65536;
uint32_t g_psx_gcs_frac = 0;
uint32_t g_psx_gcs_batch = 0;

static uint32_t s_psx_gcs_cfg = 1;
static uint32_t s_psx_gcs_live = 1;
static uint32_t s_psx_gcs_gated = 0;
static uint32_t s_psx_gcs_open = 0;
static uint32_t s_psx_gcs_ram_n = 0;
static uint32_t s_psx_gcs_ram_open = 0;

static uint32_t recip_for(uint32_t live) { return live < 2 ? 65536u : (65536u + live / 2) / live; }

// Live rule: a closed gate forces scale 1.
static void recalculate(void) {
    uint32_t live = s_psx_gcs_cfg;
    if (s_psx_gcs_gated && !s_psx_gcs_open) live = 1;
    else if (s_psx_gcs_ram_n && !s_psx_gcs_ram_open) live = 1;
    if (live != s_psx_gcs_live) {
        s_psx_gcs_live = live;
        g_psx_gcs_recip_q16 = recip_for(live);
        g_psx_gcs_frac = 0;
    }
}

extern "C" uint32_t psx_guest_cycle_scale(void) { return s_psx_gcs_live; }
extern "C" uint32_t psx_guest_cycle_scale_config(void) { return s_psx_gcs_cfg; }

uint32_t psx_gcs_mod_gate_open(void) { return s_psx_gcs_open; }
uint32_t psx_gcs_ram_gate_open(void) { return s_psx_gcs_ram_open; }

void psx_gcs_restore_gates(uint32_t mod_open, uint32_t ram_open) {
    s_psx_gcs_open = mod_open ? 1 : 0;
    s_psx_gcs_ram_open = ram_open ? 1 : 0;
    recalculate();
}

// ---- idle-skip loop tracking ------------------------------------------------

static uint32_t s_idle_pc = 0;
static uint32_t s_idle_streak = 0;
static int s_idle_have_snap = 0;
static int32_t s_idle_progress_reg = -2;
static uint64_t s_idle_last_cycle = 0;

void psx_idle_skip_reset_tracking(uint64_t count) {
    s_idle_pc = 0;
    s_idle_streak = 0;
    s_idle_have_snap = 0;
    s_idle_progress_reg = -2;
    s_idle_last_cycle = count;
}
