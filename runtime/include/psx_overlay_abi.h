// The native shard ABI: the exports a shard library carries and the table of
// runtime entry points it is handed at load time. Shards are built apart from
// the runtime and cannot link against it, so every service they use comes
// through this table; its slot order is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {

// The tag a shard's overlay_abi() must return.
inline constexpr uint32_t PSX_OVERLAY_ABI = 34;
// Counts slots 0 to 53. The size assertion at the end holds the table to this number, so a slot
// added without raising it stops the build.
inline constexpr int PSX_OVERLAY_CALLBACK_SLOTS = 54;

// The precise-geometry hooks, in this order (slot 43 points at one).
struct PsxPgxpHooks {
    // The hook gets the register file read-only, with the loaded value beside it, so it can follow
    // guest registers but not change them through this pointer.
    void (*load)(const uint32_t* regs, uint32_t word, uint32_t address, uint32_t value);
    void (*store)(const uint32_t* regs, uint32_t word, uint32_t address, uint32_t value);
    void (*alu)(const uint32_t* regs, uint32_t word, uint32_t result, uint32_t a, uint32_t b);
    // A multiply or divide yields two words, so the result comes as hi and lo where alu has a
    // single one. All are plain uint32_t, so a swapped pair still compiles.
    void (*muldiv)(const uint32_t* regs, uint32_t word, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b);
    // Here value comes before address, the reverse of load and store. Both are uint32_t, so a hook
    // copied from one of those would compile with the two mixed up.
    void (*cop2)(const uint32_t* regs, uint32_t word, uint32_t value, uint32_t address);
};

// A shard finds a service by its byte offset. Moving, removing or inserting a member changes what
// the later slots mean to a shard that is already built: a new member in front of cpu_charge would
// itself receive the calls meant for slot 3. Each member is one pointer, so offset is slot number
// times pointer size, and a new slot goes after the last.
struct PsxOverlayCallbacks {
    void (*dispatch_call_probed)(CPUState* ctx, uint32_t target, uint32_t return_address); // 0
    void (*ci)(CPUState* ctx);                                                              // 1
    void (*ci_at)(CPUState* ctx, uint32_t pc);                                              // 2
    void (*cpu_charge)(uint32_t cycles);                                                    // 3
    void (*gte_execute)(CPUState* ctx, uint32_t command);                                   // 4
    int (*syscall)(CPUState* ctx, uint32_t code);                                           // 5
    void (*unknown_dispatch)(CPUState* ctx, uint32_t pc, uint32_t key);                     // 6
    // Holds the place so that slots 8 and up keep their offsets. Being null, it must not be
    // called.
    void* reserved7;                                                                        // 7: always null
    void (*restore_state_escape)(void);                                                     // 8
    // This slot and the next two hold addresses of variables, not functions. A shard reaches the
    // variable through the pointer without a call, so both sides work on the same word.
    int* call_bail;                                                                         // 9
    uint64_t* bail_first;                                                                   // 10
    uint64_t* bail_resolved;                                                                // 11
    int32_t (*ws_backdrop_x)(int32_t v);                                                    // 12
    int32_t (*ws_x_margin)(void);                                                           // 13
    int (*ws_sprite_tag)(CPUState* ctx);                                                    // 14
    int32_t (*ws_backdrop_value)(int32_t sum, int subtract, int32_t magnitude);             // 15
    void (*native_bad_entry)(CPUState* ctx, uint32_t owner, uint32_t pc);                   // 16
    uint32_t (*cyc_load_word_slow)(CPUState* ctx, uint32_t address, uint32_t dest, uint32_t mask); // 17
    uint32_t (*cyc_load_half_slow)(CPUState* ctx, uint32_t address, uint32_t dest, uint32_t mask); // 18
    uint32_t (*cyc_load_byte)(CPUState* ctx, uint32_t address, uint32_t dest, uint32_t mask);      // 19
    uint32_t (*cyc_lwc2_read)(CPUState* ctx, uint32_t address);                             // 20
    void (*icache_fetch)(CPUState* ctx, uint32_t address);                                  // 21
    void (*muldiv_set)(CPUState* ctx, uint32_t latency);                                    // 22
    void (*muldiv_stall)(CPUState* ctx);                                                    // 23
    uint32_t (*mult_latency_s)(uint32_t x);                                                 // 24
    uint32_t (*mult_latency_u)(uint32_t x);                                                 // 25
    void (*gte_stall)(CPUState* ctx);                                                       // 26
    void (*gte_read)(CPUState* ctx, uint32_t dest);                                         // 27
    int (*slice_block)(CPUState* ctx, uint32_t block_pc, uint32_t instruction_count, int force); // 28
    uint32_t (*gte_read_data)(CPUState* ctx, uint8_t index);                                // 29
    uint32_t (*gte_read_ctrl)(CPUState* ctx, uint8_t index);                                // 30
    void (*gte_write_data)(CPUState* ctx, uint8_t index, uint32_t value);                   // 31
    void (*gte_write_ctrl)(CPUState* ctx, uint8_t index, uint32_t value);                   // 32
    void (*rfe_mark_escape)(void);                                                          // 33
    int32_t (*ws_player_x_bound)(int32_t v);                                                // 34
    void (*gte_precision_store_word)(uint32_t address, uint32_t index);                     // 35
    int32_t (*ws_depth_bound)(int32_t v);                                                   // 36
    int32_t (*ws_plane_nx)(int32_t v);                                                      // 37
    int32_t (*ws_xclip_bound)(int32_t v);                                                   // 38
    int32_t (*ws_cull_keep_result)(uint32_t status, int32_t forced);                        // 39
    // One slot written over two lines, so counting lines below this point no longer gives the slot
    // number.
    int32_t (*ws_aspect_cone_result)(uint32_t addr, uint32_t status, uint32_t object, int32_t x, int32_t z,
                                     int32_t y);                                            // 40
    uint32_t (*ws_angle_widen)(uint32_t angle);                                             // 41
    int (*game_text_native_ok)(uint32_t pc);                                                // 42
    // Points at a second table, so the five hooks take up one slot here. A change to PsxPgxpHooks
    // moves nothing in this table and does not trip the size assertion below.
    const PsxPgxpHooks* pgxp_hooks;                                                         // 43
    int32_t (*ws_screen_x_bound)(int32_t imm);                                              // 44
    int (*mod_function_entry)(CPUState* ctx, uint32_t pc);                                  // 45
    // Another data slot: the address of a 32-bit word, used by a load or store and not by a call.
    uint32_t* debug_last_store_pc;                                                          // 46
    int32_t (*ws_masked_reject)(int32_t value, uint32_t mask);                              // 47
    int (*ws_nclip_branch)(uint32_t pc, uint32_t word, uint32_t rs, int taken);             // 48
    int32_t (*ws_cull_scale)(int32_t v, uint32_t half);                                     // 49
    int (*gte_nclip_exact_sign)(int native, uint32_t site);                                 // 50
    void (*mod_instruction)(CPUState* cpu, uint32_t pc, uint32_t word);                     // 51
    uint32_t (*mod_memory_address)(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t address); // 52
    // The last slot. One added after it would be slot 54 and needs PSX_OVERLAY_CALLBACK_SLOTS
    // raised to 55.
    uint32_t (*mod_immediate_select)(uint32_t slot);                                        // 53
};

// The exports of a shard library, looked up by these names.
typedef uint32_t (*PsxOverlayAbiFn)(void);                                 // "overlay_abi"
// A lookup by name carries no type, so the compiler cannot compare this signature with the export.
// The 64-bit result must match on both sides; overlay_abi returns only 32 bits.
typedef uint64_t (*PsxOverlayPairIdFn)(void);                              // "overlay_pair_id"
typedef void (*PsxOverlayInitFn)(const PsxOverlayCallbacks* callbacks);    // "overlay_init"
// The name holds eight upper-case hex digits with leading zeros: 0x8001A2C0 gives func_8001A2C0
// and 0x1F00 gives func_00001F00. With no other argument and no result, guest values go in and out
// through ctx.
typedef void (*PsxOverlayFuncFn)(CPUState* ctx);                           // "func_%08X"
typedef void (*PsxOverlayFlushCyclesFn)(void);                             // "overlay_flush_cycles"

}

// With 8-byte pointers this is 54 * 8 = 432 bytes. It notices an added or dropped slot but not two
// that changed places; the offset checks below pin single slots for that.
static_assert(sizeof(PsxOverlayCallbacks) == PSX_OVERLAY_CALLBACK_SLOTS * sizeof(void*), "one pointer per slot");
static_assert(offsetof(PsxOverlayCallbacks, cpu_charge) == 3 * sizeof(void*), "slot 3");
static_assert(offsetof(PsxOverlayCallbacks, reserved7) == 7 * sizeof(void*), "slot 7");
static_assert(offsetof(PsxOverlayCallbacks, native_bad_entry) == 16 * sizeof(void*), "slot 16");
// Checks the stretch between slots 16 and 43: an insertion there balanced by a removal further
// down keeps the size but moves this offset from 344 bytes, with 8-byte pointers.
static_assert(offsetof(PsxOverlayCallbacks, pgxp_hooks) == 43 * sizeof(void*), "slot 43");
static_assert(offsetof(PsxOverlayCallbacks, debug_last_store_pc) == 46 * sizeof(void*), "slot 46");
// Together with the size check this proves that nothing follows slot 53. A new last slot needs its
// own line here.
static_assert(offsetof(PsxOverlayCallbacks, mod_immediate_select) == 53 * sizeof(void*), "slot 53");
