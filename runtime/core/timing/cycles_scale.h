// Guest cycle scale (gates, snapshot) and the idle-loop skip.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// ---- guest cycle scale ----------------------------------------------------------
enum : uint32_t { PSX_GCS_MAX_SCALE = 64, PSX_GCS_MAX_RAM_GATES = 8, PSX_GCS_SNAPSHOT_BYTES = 12 };
// 12 bytes little-endian: carry, mod gate open, RAM gate open.
struct GuestCycleScaleSnapshot {
    uint8_t bytes[PSX_GCS_SNAPSHOT_BYTES];
};
typedef uint32_t (*PsxGcsRamReadFn)(uint32_t address, uint32_t size);

void psx_guest_cycle_scale_set(uint32_t scale);
void psx_guest_cycle_scale_set_gated(int flag);
void psx_guest_cycle_scale_gate_open(int flag);
// Refused (nothing changed) while psx_mod_host_output_scope() answers non-zero;
// that answer is returned, else 0.
int psx_mod_set_guest_cycle_scale_gate(int flag);
uint32_t psx_mod_guest_cycle_scale(void);
void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReadFn reader);
int psx_guest_cycle_scale_ram_gate_add(uint32_t address, uint32_t size, uint32_t mask, uint32_t value);
void psx_guest_cycle_scale_ram_gate_clear(void);
void psx_guest_cycle_scale_snapshot(uint8_t* out);
uint32_t psx_guest_cycle_scale_restore(const uint8_t* in);

// ---- idle skip ------------------------------------------------------------------
enum : uint32_t { PSX_IDLE_MAX_COUNTER_SITES = 16, PSX_IDLE_MAX_EDGES = 8, PSX_IDLE_MAX_SKIP_CYCLES = 1200000 };
// The interpreter runs a loop's passes in runs of at most PSX_IDLE_OBSERVED_MAX
// and PSX_IDLE_OBSERVED_QUANTUM cycles between two idle notes.
// A loop on itself the interpreter enters runs its passes of the first
// PSX_IDLE_UNOBSERVED_ENTRY cycles before the notes observe it where they
// would only start their tracking there: less than the least jump a rest
// counts as promising, so a wait is found as soon after as its notes allow.
enum : uint32_t {
    PSX_IDLE_OBSERVED_QUANTUM = 0x6000,
    PSX_IDLE_OBSERVED_MAX = 1024,
    PSX_IDLE_UNOBSERVED_ENTRY = 0x100
};
typedef void (*PsxIdleHostWriteFn)(uint32_t address, uint32_t value);

extern int g_idle_skip_enabled;  // -1 until PSX_IDLE_SKIP is read
extern int g_idle_skip_ext;      // PSX_IDLE_SKIP_EXT
// What holds idle skip off for now whatever the switch says: a netplay session
// or a selfcheck, each setting its bit as it starts and clearing it as it stops.
enum : int { PSX_IDLE_HELD_NETPLAY = 1, PSX_IDLE_HELD_SELFCHECK = 2 };
extern int g_idle_skip_held;
void psx_idle_skip_hold(int who, bool held);
extern int g_idle_note_suppress;
extern uint64_t g_idle_skip_count;
extern uint64_t g_idle_skip_cycles;
extern uint32_t g_idle_skip_last_pc;
extern uint32_t g_idle_skip_last_quantum;

// The idle note of an interrupt check that finds nothing, made without the
// check when all it does is start tracking afresh (a device was touched, a
// store was made, another pc), take a loop's first snapshot or drop the
// loop; count is the guest cycle count
// then; the caller has found idle skip enabled. Answers 0, having changed
// nothing, when the full note must decide.
int psx_idle_note_quick(const CPUState* cpu, uint32_t pc, uint64_t count);
// The same where the transfer before, to pc as well, moved nothing and the
// chain left its note out (it would only have started tracking afresh): a
// note that starts afresh here takes the loop's snapshot too, as the note
// left out and this one would have.
int psx_idle_note_quick_still(const CPUState* cpu, uint32_t pc, uint64_t count);
void psx_idle_skip_set_host_writer(PsxIdleHostWriteFn fn);
void psx_idle_skip_set_store_tracker(int* track_switch, uint32_t* last_addr, uint32_t* last_val);
void psx_idle_skip_set_store_counter_sites(const uint32_t* sites, int count);

// Tracking, pattern, statistics, suppression and the installed writer, tracker
// and counter sites back to power-on (part of psx_cycles_power_on_reset).
void psx_idle_skip_power_on_reset(void);
}
