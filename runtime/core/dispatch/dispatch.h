// Dispatch entry points, the BIOS backend registry and the compiled game lookup.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_dispatch_tables.h"

extern "C" {

enum : uint32_t { PSX_BIOS_REGISTRY_MAX = 8 };

// Registry state (read by the bus, coherence and the debug server).
extern const PsxBiosBackend* psx_bios_registry[PSX_BIOS_REGISTRY_MAX];
extern uint32_t psx_bios_registry_count;
extern const PsxBiosBackend* psx_bios_active;
extern PsxBiosImage psx_bios_image;
extern const PsxKernelBody* psx_bios_kernel_bodies;
extern uint32_t psx_bios_kernel_body_count;
extern const PsxKernelPatchRange* psx_bios_kernel_patch_ranges;
extern uint32_t psx_bios_kernel_patch_range_count;

// Dispatch counters and the call-bail state.
extern int32_t g_psx_dispatch_depth;
extern uint64_t g_dispatch_static_hits;
extern uint32_t g_debug_current_func_addr;
extern int g_psx_call_bail;
// Nested guest call units the host is inside; render transactions compare it.
extern int32_t g_call_unit_depth;
extern uint64_t g_psx_bail_first;
extern uint64_t g_psx_bail_resolved;
extern uint64_t g_psx_bail_flattened;

void psx_dispatch(CPUState* cpu, uint32_t pc);
void psx_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop_pc);

// The dispatch loop of a table-driven backend (stop_pc 0 = run until pc 0).
void psx_dispatch_loop(const PsxBiosDispatchTable* table, CPUState* cpu, uint32_t pc, uint32_t stop_pc);

int psx_bios_register(const PsxBiosBackend* backend);
const PsxBiosBackend* psx_bios_find(const char* image_id);
const PsxBiosBackend* psx_bios_bundled(void);
int psx_bios_has_selectable(void);
int psx_bios_activate(const PsxBiosBackend* backend);
uint32_t psx_bios_registry_seeded_count(void);
void psx_bios_registry_ctor(void);

int psx_dispatch_game_compiled(CPUState* cpu, uint32_t pc);
int psx_game_text_native_ok(uint32_t pc);
int psx_game_text_native_ok_full(uint32_t pc);
int psx_game_is_function_entry(uint32_t pc);
int psx_game_address_in_text(uint32_t address);

// The game tables in use (the generated set unless replaced; null restores it).
const PsxGameTables* psx_game_tables(void);
void psx_set_game_tables(const PsxGameTables* tables);

void psx_game_codegen_forward_if_built(int argc, char** argv);

// Debugging interface that nothing calls: every operation answers 0
// (interp_break_add answers 0xFFFFFFFF).
uint32_t interp_init(void);
uint32_t interp_step(void);
uint32_t interp_run(void);
uint32_t interp_hit_breakpoint(void);
uint32_t interp_break_add(uint32_t address);
uint32_t interp_break_remove(uint32_t address);
uint32_t interp_break_clear_all(void);
uint32_t interp_trace_enable(uint32_t on);
uint32_t interp_trace_count(void);
uint32_t interp_trace_get(uint32_t index);

// Dispatch depth, the call bail and the dispatch counters back to power-on.
// The registry, the active backend and the game tables are configuration and stay.
void psx_dispatch_power_on_reset(void);
// Test seam: forgets the registry, the active backend and the counters.
void psx_dispatch_reset_for_test(void);
}
