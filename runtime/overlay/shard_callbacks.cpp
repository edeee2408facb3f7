// The shard callback table: one static record whose slot order is the ABI
// between this runtime and every shard built against it.
#include "runtime/overlay/shard_callbacks.h"

#include "mods/session/mod_runtime.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"

namespace {

// Fills one static table with the runtime's functions and with pointers to a few of its globals,
// and hands out its address. Shards reach the runtime through these slots, so a slot's position
// and signature are part of the contract with shards already built. overlay_loader_callbacks fills
// the table before returning it, so a caller needs no separate set-up step. Most slots point
// straight at a runtime function; two lead to small adapters defined here.
PsxOverlayCallbacks s_callbacks;

// The table stores the address of this record, not a copy, so it needs static storage to stay
// valid for as long as shards use it.
constexpr PsxPgxpHooks kPgxpHooks = {psx_pgxp_load, psx_pgxp_store, psx_pgxp_alu, psx_pgxp_muldiv, psx_pgxp_cop2};

}  // namespace

// Notes the call before and after with the same arguments, the last one telling entry (0) from
// return (1). The previous phase is saved and put back instead of being reset to a constant,
// because calls can nest: an inner call made in phase 3 has to return to phase 3, the outermost
// one to whatever its caller had.
extern "C" void overlay_dispatch_call_probed(CPUState* ctx, uint32_t target, uint32_t return_address) {
    dirty_ram_xprobe_call_note(ctx, target, return_address, 0);
    const int phase = g_exec_phase;
    g_exec_phase = 3;
    psx_dispatch_call(ctx, target, return_address);
    g_exec_phase = phase;
    dirty_ram_xprobe_call_note(ctx, target, return_address, 1);
}

extern "C" void overlay_cpu_charge(uint32_t cycles) { psx_cpu_charge(cycles); }

extern "C" void init_callbacks(void) {
    // Slots are assigned by name, so the order of these lines has no effect; the order of the
    // members in PsxOverlayCallbacks is what shards depend on.
    PsxOverlayCallbacks& t = s_callbacks;
    t.dispatch_call_probed = overlay_dispatch_call_probed;
    t.ci = overlay_ci_wrapper;
    t.ci_at = overlay_ci_at_wrapper;
    t.cpu_charge = overlay_cpu_charge;
    t.gte_execute = gte_execute;
    t.syscall = psx_syscall;
    t.unknown_dispatch = psx_unknown_dispatch;
    // The slot is unused but keeps its place, because dropping it would shift the slots after it
    // for existing shards.
    t.reserved7 = nullptr;
    t.restore_state_escape = psx_restore_state_escape;
    // This slot and the next two hold addresses, so a shard sees the current value of each global
    // at every access and not the one from set-up.
    t.call_bail = &g_psx_call_bail;
    t.bail_first = &g_psx_bail_first;
    t.bail_resolved = &g_psx_bail_resolved;
    t.ws_backdrop_x = psx_ws_backdrop_x;
    t.ws_x_margin = psx_ws_x_margin;
    t.ws_sprite_tag = psx_ws_sprite_tag;
    t.ws_backdrop_value = psx_ws_backdrop_value;
    t.native_bad_entry = psx_native_bad_entry;
    t.cyc_load_word_slow = psx_cyc_load_word_slow;
    t.cyc_load_half_slow = psx_cyc_load_half_slow;
    t.cyc_load_byte = psx_cyc_load_byte;
    t.cyc_lwc2_read = psx_cyc_lwc2_read;
    t.icache_fetch = psx_icache_fetch_fn;
    t.muldiv_set = psx_muldiv_set;
    t.muldiv_stall = psx_muldiv_stall;
    t.mult_latency_s = psx_mult_latency_s;
    t.mult_latency_u = psx_mult_latency_u;
    t.gte_stall = psx_gte_stall;
    t.gte_read = psx_gte_read;
    t.slice_block = psx_slice_block_impl;
    t.gte_read_data = gte_read_data;
    t.gte_read_ctrl = gte_read_ctrl;
    t.gte_write_data = gte_write_data;
    t.gte_write_ctrl = gte_write_ctrl;
    t.rfe_mark_escape = psx_rfe_mark_escape;
    t.ws_player_x_bound = psx_ws_player_x_bound;
    t.gte_precision_store_word = gte_precision_store_word;
    t.ws_depth_bound = psx_ws_depth_bound;
    t.ws_plane_nx = psx_ws_plane_nx;
    t.ws_xclip_bound = psx_ws_xclip_bound;
    t.ws_cull_keep_result = psx_ws_cull_keep_result;
    t.ws_aspect_cone_result = psx_ws_aspect_cone_result;
    t.ws_angle_widen = psx_ws_angle_widen;
    t.game_text_native_ok = psx_game_text_native_ok;
    t.pgxp_hooks = &kPgxpHooks;
    t.ws_screen_x_bound = psx_ws_screen_x_bound;
    t.mod_function_entry = psx_mod_function_entry;
    t.debug_last_store_pc = &g_debug_last_store_pc;
    t.ws_masked_reject = psx_ws_masked_reject;
    t.ws_nclip_branch = psx_ws_nclip_branch;
    t.ws_cull_scale = psx_ws_cull_scale;
    t.gte_nclip_exact_sign = gte_nclip_exact_sign;
    t.mod_instruction = psx_mod_instruction;
    t.mod_memory_address = psx_mod_memory_address;
    t.mod_immediate_select = psx_mod_immediate_select;
}

extern "C" const PsxOverlayCallbacks* overlay_loader_callbacks(void) {
    // Filling the table again on each call writes the same values to the same address, so pointers
    // handed out earlier stay valid.
    init_callbacks();
    return &s_callbacks;
}
