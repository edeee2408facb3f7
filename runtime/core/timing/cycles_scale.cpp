// Guest cycle scale state (scale 1 until configured), its mod and RAM gates and
// the snapshot that travels with machine states.
#include <cstdint>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_internal.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/ext/mod_hooks.h"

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

// One RAM gate predicate: (read(address, size) & mask) == value.
struct GcsRamGate {
    uint32_t address;
    uint32_t size;
    uint32_t mask;
    uint32_t value;
};
static GcsRamGate s_ram_gates[PSX_GCS_MAX_RAM_GATES];
static PsxGcsRamReadFn s_ram_reader = nullptr;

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
extern "C" uint32_t psx_mod_guest_cycle_scale(void) { return s_gcs.live; }
extern "C" uint32_t psx_guest_cycle_scale_config(void) { return s_gcs.cfg; }

extern "C" void psx_guest_cycle_scale_set(uint32_t scale) {
    s_gcs.cfg = scale < 1 ? 1 : (scale > PSX_GCS_MAX_SCALE ? PSX_GCS_MAX_SCALE : scale);
    recalculate();
}

extern "C" void psx_guest_cycle_scale_set_gated(int flag) {
    s_gcs.gated = flag ? 1 : 0;
    recalculate();
}

extern "C" void psx_guest_cycle_scale_gate_open(int flag) {
    s_gcs.open = flag ? 1 : 0;
    recalculate();
}

extern "C" int psx_mod_set_guest_cycle_scale_gate(int flag) {
    const int scope = psx_mod_host_output_scope();
    if (scope) return scope;
    psx_guest_cycle_scale_gate_open(flag);
    return 0;
}

extern "C" void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReadFn reader) { s_ram_reader = reader; }

extern "C" int psx_guest_cycle_scale_ram_gate_add(uint32_t address, uint32_t size, uint32_t mask, uint32_t value) {
    if (s_gcs.ram_n >= PSX_GCS_MAX_RAM_GATES) return 0;
    if (size != 1 && size != 2 && size != 4) return 0;
    const uint32_t phys = address & 0x1FFFFFFFu;
    if ((phys & (size - 1)) != 0 || phys >= 0x800000u) return 0;
    const uint32_t cut = size == 4 ? 0xFFFFFFFFu : ((1u << (size * 8)) - 1);
    mask &= cut;
    s_ram_gates[s_gcs.ram_n++] = {phys, size, mask, value & mask};
    // Closed until a VBlank has seen every predicate hold.
    s_gcs.ram_open = 0;
    recalculate();
    return 1;
}

extern "C" void psx_guest_cycle_scale_ram_gate_clear(void) {
    s_gcs.ram_n = 0;
    s_gcs.ram_open = 0;
    recalculate();
}

extern "C" void psx_guest_cycle_scale_vblank(void) {
    if (!s_gcs.ram_n || !s_ram_reader) return;
    uint32_t open = 1;
    for (uint32_t i = 0; i < s_gcs.ram_n; ++i) {
        const GcsRamGate& g = s_ram_gates[i];
        if ((s_ram_reader(g.address, g.size) & g.mask) != g.value) {
            open = 0;
            break;
        }
    }
    if (open != s_gcs.ram_open) {
        s_gcs.ram_open = open;
        recalculate();
    }
}

static void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
static uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

extern "C" void psx_guest_cycle_scale_snapshot(uint8_t* out) {
    put_le32(out, g_psx_gcs_frac);
    put_le32(out + 4, s_gcs.open);
    put_le32(out + 8, s_gcs.ram_open);
}

extern "C" uint32_t psx_guest_cycle_scale_restore(const uint8_t* in) {
    psx_gcs_restore_gates(get_le32(in + 4), get_le32(in + 8));
    g_psx_gcs_frac = s_gcs.live == 1 ? 0 : (get_le32(in) & 0xFFFFu);
    return g_psx_gcs_recip_q16;
}

uint32_t psx_gcs_mod_gate_open(void) { return s_gcs.open; }
uint32_t psx_gcs_ram_gate_open(void) { return s_gcs.ram_open; }

void psx_gcs_restore_gates(uint32_t mod_open, uint32_t ram_open) {
    s_gcs.open = mod_open ? 1 : 0;
    s_gcs.ram_open = ram_open ? 1 : 0;
    recalculate();
}

void psx_gcs_power_on_reset(void) {
    s_gcs = k_gcs_power_on;
    g_psx_gcs_recip_q16 = 65536;
    g_psx_gcs_frac = 0;
    g_psx_gcs_batch = 0;
    s_ram_reader = nullptr;
    for (GcsRamGate& g : s_ram_gates) g = {};
    psx_idle_skip_power_on_reset();
}
