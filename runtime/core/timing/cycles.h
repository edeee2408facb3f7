// Guest time: the 64-bit cycle count, batched charges, the device catch-up
// with its deadline, frozen/uncharged/replay windows, load timing and the
// multiply/divide and GTE latencies, and the guest cycle scale variables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {

// ---- the count and its batch -------------------------------------------
extern uint64_t psx_cycle_count;  // written on the emulation thread only, by relaxed atomic stores
extern uint32_t g_psx_cyc_batch;        // charged, not yet in the count
extern uint32_t g_psx_cyc_batch_limit;  // fold-in size, set when a batch starts
extern int32_t g_psx_cyc_bb_defer;      // generated-function nesting; >0: batch unlimited
extern uint32_t* g_psx_cyc_local_acc;   // optional accumulator ahead of the batch
extern uint64_t psx_next_service_cycle; // device deadline; 0 = at the next charge
extern int psx_in_device_service;
extern uint64_t g_psx_cycle_fast_limit;
extern int g_event_step_conservative;
extern uint32_t g_psx_guest_time_frozen;   // render pass or uncharged window
extern int g_psx_render_pass_active;      // a render pass runs (set and cleared with the freeze)
extern uint32_t psx_cycle_sample_period;
typedef void (*PsxCycleSampleHook)(uint64_t now, uint32_t periods);
extern PsxCycleSampleHook psx_cycle_sample_hook;
extern int g_plp_cycle_diag;
extern uint64_t g_plp_svc_calls;
// Advances made while the post-load probe measures: calls, cycles, largest one.
extern uint64_t g_plp_adv_calls, g_plp_adv_sum;
extern uint32_t g_plp_adv_max_chunk;

// ---- guest cycle scale (65,536 = scale 1) ------------------------------
extern uint32_t g_psx_gcs_recip_q16;
extern uint32_t g_psx_gcs_frac;
extern uint32_t g_psx_gcs_batch;
uint32_t psx_guest_cycle_scale(void);
uint32_t psx_guest_cycle_scale_config(void);

// ---- charge primitives ---------------------------------------------------
void psx_cyc_charge(uint32_t n);
void psx_cpu_charge(uint32_t n);
void psx_advance_cycles(uint32_t n);
void psx_advance_cycles_slow(uint32_t n);
void psx_cyc_batch_flush(void);
uint64_t psx_get_cycle_count(void);
// The same without a call, for the interrupt check's and idle note's hot paths.
static inline uint64_t psx_cycle_count_now(void) {
    uint64_t c = psx_cycle_count + g_psx_cyc_batch;
    if (g_psx_cyc_local_acc) c += *g_psx_cyc_local_acc;
    return c;
}
void psx_cyc_bb_defer_flush(void);
void psx_cyc_bb_defer_cleanup(void);

// ---- device catch-up -----------------------------------------------------
void psx_devices_service_to_now(void);
// The catch-up a charge that reaches the deadline makes: the serial port's
// events alone when no other device's falls due (the rest keep their lag),
// else psx_devices_service_to_now. Whatever needs every device at now (a
// register access, a save) calls that instead.
void psx_devices_service_deadline(void);
void psx_devices_mmio_sync(void);
// The devices a register read may bring up to now alone.
enum PsxLeadDevice : uint32_t { PSX_LEAD_SIO, PSX_LEAD_CDROM, PSX_LEAD_DMA, PSX_LEAD_TIMERS, PSX_LEAD_COUNT };
// With no device event due by now (psx_devices_quiet_for_read answered 1):
// advances device d alone to the count, which the next catch-up of the rest
// then leaves out for it. The devices step between events alike in one step
// or in several, so the run is the one a catch-up of every device gives.
void psx_devices_catch_up_one(PsxLeadDevice d);
// The count device d has been advanced to (the synced cycle and its lead).
uint64_t psx_devices_advanced_to(PsxLeadDevice d);
// A serial-port register write with no device event due by now and no VBlank
// a card exchange holds: the port alone comes up to now (1), or nothing is
// done and the write takes the full catch-up (0).
int psx_devices_catch_up_for_sio_write(void);
// After such a write: only the port's next event may have moved, so only its
// distance is measured (the deadline and quiet horizon drawn in to it), and a
// byte the write moved counts as the exchange's progress now.
void psx_devices_sio_written(void);
// A drive register write with no device event due by now: the drive alone
// comes up to now (1), or nothing is done and the write takes the full
// catch-up (0). The caller makes sure no other device reads the drive's
// state between events (DMA channel 3 idle).
int psx_devices_catch_up_for_cdrom_write(void);
// After such a write: only the drive's next event may have moved, so only its
// distance is measured, the deadline and quiet horizon drawn in to it.
void psx_devices_cdrom_written(void);
// Set by whatever may move a device's next event outside the catch-up (a
// register access not known to be pure, a restore, new device operations):
// the next catch-up measures the event distances again instead of trusting
// the last measurement.
extern uint8_t g_psx_devices_deadline_stale;
uint32_t psx_devices_recalculate_deadline(void);
// The horizon and the deadline up to the nearest event the last measurement
// and the drive's writes since leave (cycles.cpp); nonzero where they moved.
// Only where g_psx_devices_horizon_behind is set: a drive write since left
// the drive's next event at or past the horizon (which may then stand behind).
int psx_devices_horizon_refresh(void);
extern uint8_t g_psx_devices_horizon_behind;
// The next device deadline as an absolute cycle: no device event falls before
// it, measured with the devices synced and nothing needing the exact catch-up
// (frozen time, conservative stepping, a replay, the post-load probe, a cycle
// sampler); 0 when not measured. Every measurement sets it; whatever moves a
// device's next event marks the measurement stale.
extern uint64_t g_psx_devices_quiet_until;
extern int g_ls_replay_active;  // the lockstep replay of dispatch/lockstep.h
// A register access whose answer does not depend on how far the devices have
// advanced, made while no device event is due: the catch-up is skipped and
// the devices keep their lag until the next deadline or timed access. `count`
// is the read's own count with the batch folded in.
// Its two halves: the modes under which every access takes the catch-up
// (non-zero: frozen time, conservative stepping, a replay, a device service
// running, the cycle diagnostics), and the horizon, which any access may move.
static inline uint32_t psx_devices_quiet_refused(void) {
    return g_psx_guest_time_frozen |
           uint32_t(g_event_step_conservative | g_ls_replay_active | psx_in_device_service | g_plp_cycle_diag);
}
static inline int psx_devices_quiet_horizon(uint64_t count) {
    return count < g_psx_devices_quiet_until && !g_psx_devices_deadline_stale;
}
static inline int psx_devices_quiet_at(uint64_t count) {
    return psx_devices_quiet_horizon(count) && !psx_devices_quiet_refused();
}
static inline int psx_devices_quiet_for_read(void) {
    if (g_psx_cyc_batch || g_psx_cyc_local_acc) psx_cyc_batch_flush();
    return psx_devices_quiet_at(psx_cycle_count);
}
// Whatever may have moved a device's next event (every register write, after
// it is made) calls this: the deadline is measured again at once (or, when the
// devices lag behind the count, at the next charge), so an event brought
// nearer than the old deadline is not caught up late; the measurement stays
// marked stale for the next access.
void psx_devices_rescheduled(void);
uint32_t psx_idle_cycles_to_next_observable_event(void);
uint32_t devices_cycles_to_next_idle_event(void);
void psx_cycles_watchdog_fire(void);
void psx_cycles_pc_sample_fire(void);

// Which distance to the next device event a caller wants.
enum PsxNextEventKind : uint32_t {
    PSX_NEXT_EVENT_ANY = 0,           // every device event, masks ignored: the catch-up step
    PSX_NEXT_EVENT_IDLE = 1,          // interrupts deliverable with the current I_MASK: the idle skip
    PSX_NEXT_EVENT_UNMASKED_IRQ = 2,  // interrupts I_MASK lets through: cycles_to_next_event
};
// The one place the devices are asked for their next event: the smallest of
// the VBlank (for UNMASKED_IRQ only with I_MASK bit 0), root counter, CD-ROM,
// DMA (internal, deliverable or unmasked by kind), SIO and, for ANY and for IDLE
// with I_MASK bit 9, SPU sample-event distances; 0xFFFFFFFF for none.
uint32_t psx_devices_cycles_to_next_event(PsxNextEventKind kind);

// The device operations the timing core calls. The default table reaches the
// real devices; tests install fakes.
struct PsxDeviceOps {
    void (*sio_advance)(uint32_t cycles);
    void (*cdrom_advance)(uint32_t cycles);
    void (*dma_advance)(uint32_t cycles);
    void (*timers_advance)(uint32_t cycles);
    void (*interrupts_advance_cycles)(uint32_t cycles);
    void (*spu_sample_event_service)(void);
    void (*interrupts_service_scheduled_events)(void);
    uint32_t (*interrupts_cycles_to_vblank)(void);
    uint32_t (*timers_cycles_to_irq)(uint32_t i_mask);
    uint32_t (*cdrom_cycles_to_irq)(uint32_t i_mask);
    uint32_t (*dma_cycles_to_internal_event)(void);
    uint32_t (*dma_cycles_to_deliverable_irq)(uint32_t i_mask);
    uint32_t (*sio_cycles_to_irq)(uint32_t i_mask);
    uint32_t (*spu_sample_event_cycles_to_next)(void);
    uint32_t (*i_mask)(void);
    void (*watchdog_check)(void);
    void (*pc_sample)(void);
    uint32_t (*dma_cycles_to_irq)(uint32_t i_mask);
    // What the scheduled events read: card-exchange progress and SPU control.
    uint32_t (*sio_get_seq)(void);
    int (*sio_card_protocol_active)(void);
    uint32_t (*spu_ctrl_read)(void);
};
const PsxDeviceOps* psx_cycles_default_device_ops(void);
// Null restores the default table; a null member keeps the device's own. The table is copied.
void psx_cycles_set_device_ops(const PsxDeviceOps* ops);

// ---- windows ---------------------------------------------------------------
struct CycleFreezeState {
    uint64_t count;
    uint64_t deadline;
    uint64_t fast_limit;
    uint32_t batch;
    uint32_t batch_limit;
    uint32_t* local_acc;
    uint32_t local_acc_value;
    int32_t in_service;
    int32_t bb_defer;
    uint32_t scale_frac;
    uint32_t mod_gate_open;
    uint32_t ram_gates_open;
};
typedef void (*PsxFreezeOverrunFn)(uint64_t budget);
int psx_cycle_freeze_begin(CycleFreezeState* record, uint64_t budget, PsxFreezeOverrunFn overrun);
void psx_cycle_freeze_end(CycleFreezeState* record);
int psx_cycle_uncharged_begin(CycleFreezeState* record, uint64_t budget);
uint64_t psx_cycle_uncharged_counted(void);
int psx_cycle_uncharged_end(CycleFreezeState* record);
int psx_cycle_replay_begin(uint64_t cycle);
uint64_t psx_cycle_replay_end(void);

// ---- lifecycle ---------------------------------------------------------------
void psx_cycles_resync_after_restore(CPUState* cpu);
// Count, batch, windows, deadlines, guest cycle scale, idle tracking, load
// timing, diagnostics and the device operations back to power-on. The
// PSX_EVENT_STEP_CONSERVATIVE value (g_event_step_conservative) is kept.
void psx_cycles_power_on_reset(void);
// Boot is power-on.
void psx_cycles_reset_for_boot(void);
void psx_event_step_conservative_env_init(void);
uint64_t psx_cycles_devices_synced_cycle(void);

// Machine-state section 6: the count, 8 bytes little-endian.
enum : uint32_t { PSX_CYCLES_STATE_BYTES = 8 };
// Flushes the batch first. 1 on success, 0 when size is not 8.
int psx_cycles_state_write(uint8_t* out, size_t size);
// The largest count a state may carry: 2^47 cycles, about 48 days of guest
// time at 33.8688 MHz, far past any real run. Device arithmetic that scales
// the count (sample clocks among them) overflows 64 bits not far above 2^48,
// after which no frame ever finishes.
enum : uint64_t { PSX_CYCLES_STATE_MAX_COUNT = uint64_t(1) << 47 };
// 1 when the section is 8 bytes and its count is within the largest.
int psx_cycles_state_valid(const uint8_t* in, size_t size);
// 1 when applied, 0 (nothing changed) when the section is not valid.
int psx_cycles_state_read(const uint8_t* in, size_t size);

// ---- load timing (first use reads the switches) --------------------------------
extern int32_t g_psx_load_delay;  // -1 until read
extern int32_t g_psx_mmio_wait;   // PSX_MMIO_WAIT, -1 until read
int psx_mmio_wait_enabled(void);
// The wait cycles a load of `size` bytes at physical p adds to its base.
static inline uint32_t psx_cyc_region_wait(uint32_t p, uint32_t size) {
    if (p < 0x800000u) return 3;
    if (p < 0x1F801000u || p > 0x1F802FFFu) return 0;
    int on = g_psx_mmio_wait;
    if (on < 0) on = psx_mmio_wait_enabled();
    if (!on) return 0;
    if (p >= 0x1F801C00u && p <= 0x1F801FFFu) return size == 4 ? 36 : 16;
    if (p >= 0x1F801800u && p <= 0x1F80180Fu) return 6 * size;
    if (p < 0x1F801024u || (p >= 0x1F801040u && p <= 0x1F80105Fu) || (p >= 0x1F801070u && p <= 0x1F801077u) ||
        (p >= 0x1F801080u && p <= 0x1F8010FFu) || (p >= 0x1F801810u && p <= 0x1F801817u) ||
        (p >= 0x1F801820u && p <= 0x1F801827u) || (p >= 0x1F801100u && p <= 0x1F80113Fu))
        return 1;
    return 0;
}
extern int32_t g_psx_poll_proof;  // PSX_POLL_PROOF cycles; -1 until read
uint32_t psx_poll_proof_cycles(void);  // reads the switch on first use
extern uint8_t* g_psx_ram_base;   // host RAM for the direct reads of the load fast paths
int psx_load_delay_enabled(void);
uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_load_half(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_load_word_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_load_half_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_load_byte(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
void psx_cyc_load_word_timing_only(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_lwc2_read(CPUState* cpu, uint32_t address);
void psx_cyc_load_timing(CPUState* cpu, uint32_t address, uint32_t size, uint32_t dest, uint32_t mask);
void psx_cyc_readmem(CPUState* cpu, uint32_t phys, uint32_t size, uint32_t base, uint32_t dest);
// Per-instruction credit protocol: consume, touch, commit.
void psx_cyc_step(CPUState* cpu, uint32_t mask);
// LWL/LWR: the aligned word merged into the old value of rt; returns the new rt.
uint32_t psx_lwl(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t mask);
uint32_t psx_lwr(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t mask);
void psx_swl(CPUState* cpu, uint32_t address, uint32_t value);
void psx_swr(CPUState* cpu, uint32_t address, uint32_t value);

// ---- execution-unit latencies -------------------------------------------------
extern const uint8_t PSX_MULT_TAB24[32];
extern const uint8_t PSX_GTE_LAT_M1[64];
uint32_t psx_mult_latency_s(uint32_t x);
uint32_t psx_mult_latency_u(uint32_t x);
void psx_muldiv_set(CPUState* cpu, uint32_t latency);
void psx_muldiv_stall(CPUState* cpu);
uint32_t psx_gte_cmd_latency(uint32_t command);
void psx_gte_set(CPUState* cpu, uint32_t latency);
void psx_gte_stall(CPUState* cpu);
void psx_gte_read(CPUState* cpu, uint32_t dest);

// Machine-state section 20: CPU timing, 48 bytes little-endian.
enum : uint32_t { PSX_CPU_TIMING_STATE_BYTES = 48 };
int psx_cpu_timing_state_write(const CPUState* cpu, uint8_t* out, size_t size);
// Refuses (0, nothing changed) a wrong size or slot bytes above 32; on success
// sets g_boot_state_cpu_timing_restored.
int psx_cpu_timing_state_read(CPUState* cpu, const uint8_t* in, size_t size);

// ---- idle skip and guest cycle scale ----------------------------------------------
int psx_idle_skip_is_enabled(void);
// Reads the switches (PSX_IDLE_SKIP and PSX_IDLE_SKIP_EXT) where they are still unread.
void psx_idle_skip_read_switches(void);
void psx_idle_note_check(CPUState* cpu, uint32_t pc);
// The same at count, the cycle now, where psx_idle_skip_is_enabled has just
// answered yes at an interrupt check that finds nothing pending.
void psx_idle_note_check_at(CPUState* cpu, uint32_t pc, uint64_t count);
void psx_guest_cycle_scale_vblank(void);
}
