// The BIOS module ABI: the four exports of a BIOS module library and the record
// of runtime entry points its init receives beside the shard callback table.
// Modules are built apart from the runtime and cannot link against it; the
// slot order is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_dispatch_tables.h"
#include "runtime/include/psx_overlay_abi.h"

extern "C" {

inline constexpr int PSX_BIOS_MODULE_ABI = 2;
inline constexpr uint32_t PSX_BIOS_MODULE_CODEGEN_HASH = 0x1BF58ED4u;
inline constexpr uint32_t PSX_BIOS_MODULE_CALLBACKS_SIZE = 192;

typedef int (*PsxBiosHleHookFn)(CPUState* cpu, uint32_t phys);

// 24 eight-byte slots. The record lives only for the init call: a module
// copies what it keeps.
struct PsxBiosModuleCallbacks {
    uint64_t size;                                                            // 0: 192, upper half zero
    void (*arith_overflow)(CPUState* cpu);                                    // 1
    void (*break_trap)(CPUState* cpu, uint32_t code, uint32_t pc);            // 2
    void (*unaligned_access)(CPUState* cpu, uint32_t address, uint32_t pc);   // 3
    void (*rfe_escape_check)(CPUState* cpu);                                  // 4
    int (*dirty_ram_dispatch)(CPUState* cpu, uint32_t pc, uint32_t stop_pc);  // 5: 1 when it ran
    int (*dirty_ram_is_dirty)(uint32_t address);                              // 6
    int (*dirty_ram_text_native_ok)(uint32_t address);                        // 7
    int (*kernel_bless_dispatchable)(uint32_t address);                       // 8
    int (*game_address_in_text)(uint32_t address);                            // 9
    int (*fntrace_is_game_started)(void);                                     // 10
    void (*fntrace_record)(CPUState* cpu, uint32_t pc);                       // 11
    void (*debug_server_trace_dispatch)(uint32_t key);                        // 12
    void (*debug_server_log_probe)(void);                                     // 13
    void (*segment_miss_record_kind)(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame,
                                     uint32_t kind);                          // 14
    PsxBiosHleHookFn* bios_hle_hook;                                          // 15
    int32_t* dispatch_depth;                                                  // 16
    uint64_t* dispatch_static_hits;                                           // 17
    uint32_t* debug_current_func_addr;                                        // 18
    uint64_t* bail_flattened;                                                 // 19
    uint32_t* ram_mask;                                                       // 20
    uint64_t* frame_count;                                                    // 21
    int* mod_guest_functions;                                                 // 22
    int (*mod_dispatch_guest_function)(CPUState* cpu, uint32_t pc);           // 23
};

// The exports, looked up by these names.
typedef int (*PsxBiosModuleAbiFn)(void);                     // "psx_bios_module_abi"
typedef uint32_t (*PsxBiosModuleCodegenHashFn)(void);        // "psx_bios_module_codegen_hash"
typedef int (*PsxBiosModuleInitFn)(const PsxOverlayCallbacks* callbacks,
                                   const PsxBiosModuleCallbacks* bios);  // "psx_bios_module_init": 0 refuses
typedef const PsxBiosBackend* (*PsxBiosModuleBackendFn)(void);  // "psx_bios_module_backend"

}  // extern "C"

static_assert(sizeof(PsxBiosModuleCallbacks) == PSX_BIOS_MODULE_CALLBACKS_SIZE, "24 slots of 8 bytes");
static_assert(offsetof(PsxBiosModuleCallbacks, dirty_ram_dispatch) == 5 * 8, "slot 5");
static_assert(offsetof(PsxBiosModuleCallbacks, segment_miss_record_kind) == 14 * 8, "slot 14");
static_assert(offsetof(PsxBiosModuleCallbacks, bios_hle_hook) == 15 * 8, "slot 15");
static_assert(offsetof(PsxBiosModuleCallbacks, frame_count) == 21 * 8, "slot 21");
static_assert(offsetof(PsxBiosModuleCallbacks, mod_dispatch_guest_function) == 23 * 8, "slot 23");
