// Native dispatch: whether a registered shard function may run in place of
// the interpreter for a call into guest RAM, and the run itself (nesting, the
// pending cycle flush, the interrupt policy of shard code, the self-modifying
// write guard). Also the shadow comparison's entry points and the native call
// diagnostics. Emulation thread only; the guest path is C style.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/core/dispatch/dispatch.h"
#include "runtime/overlay/overlay.h"

struct NativeCandidate;

inline constexpr int kActiveStackCap = 64;

// Every counter of dispatch, in one record so diagnostics and tests read them.
struct NativeDispatchStats {
    uint64_t disp_native, disp_interp, would_run_native, native_calls_total;
    uint64_t segment_native, segment_alias_interp;
    uint64_t gen_fastpath, rehashes, rehash_miss, revalidations, invalidations, stale_blocked, selfmod;
    uint32_t last_write_pc, last_write_addr, last_write_size;
    uint64_t ci_skip_unit, ci_skip_supp, ci_skip_none, ci_skip_sr, ci_skip_deliv, ci_enter;
    uint64_t diffgate_interp;
};

extern "C" {
// 1 when generated code may be entered at any resume point (set by the
// static initialisers of code generated that way; the game here is not).
extern int g_psx_cps_mode;

// ---- Dispatch ----------------------------------------------------------------
// The best valid candidate whose ranges cover the address, or -1.
int overlay_find_by_range(uint32_t segment, uint32_t physical);
int range_candidate_matches(int candidate, uint32_t segment, uint32_t physical);
// The nesting state checkpoints save and restore: depth and in-progress entry.
uint32_t overlay_loader_native_inprogress(void);
uint32_t overlay_loader_get_inprogress(void);
int overlay_loader_call_unit_depth(void);
int overlay_loader_active_depth(void);
// Candidate number at a depth of the active stack (0 = outermost), or -1.
int overlay_loader_active_at(int depth);
void overlay_loader_bad_entry_stats(uint32_t* owner, uint32_t* pc, uint64_t* count);
void overlay_loader_cps_probe_set(uint32_t pc);
void overlay_loader_cps_probe_get(uint32_t* pc, uint64_t* count, uint32_t* found, int32_t* candidate,
                                  int32_t* ranges, int32_t* matched, int32_t* outcome, int32_t* candidates_in_range);
void overlay_loader_get_ci_skip_diag(uint64_t* unit, uint64_t* suppressed, uint64_t* none, uint64_t* sr,
                                     uint64_t* delivery, uint64_t* entered);
const NativeDispatchStats* overlay_dispatch_stats(void);

// ---- Shadow comparison ---------------------------------------------------------
int overlay_loader_set_diff_mode(int on);
void overlay_loader_get_shadow_summary(uint64_t* calls, uint64_t* divergences, uint32_t* detail_addr);
size_t overlay_loader_dump_shadow(char* buffer, size_t size);
size_t overlay_loader_dump_shadow_detail(char* buffer, size_t size);
void shadow_escape_cleanup(void);

// ---- Diagnostics ---------------------------------------------------------------
uint32_t overlay_regs_crc(const CPUState* ctx);
// Writes the fingerprint ring as JSON into f (the caller opens and closes it):
// the records written, or 0xFFFFFFFF when f is null or a write failed.
uint32_t overlay_loader_write_fp(FILE* f);
uint64_t overlay_loader_fp_count(void);
size_t overlay_loader_dump_native_ring(char* buffer, size_t size);
size_t overlay_loader_dump_candidates(char* buffer, size_t size);
size_t overlay_loader_dump_candidates_at(uint32_t address, char* buffer, size_t size);
size_t overlay_loader_dump_lazy_at(uint32_t address, char* buffer, size_t size);
uint64_t overlay_loader_take_hot_native(uint32_t* address);
void overlay_loader_get_status(int* active, int* registered, int* checked_count, char* cache_dir,
                               size_t cache_dir_size, char* game_id, size_t game_id_size, uint32_t* checked_list,
                               int checked_max, int* checked_written, uint32_t* last_crc, int* last_file_found);
void overlay_loader_get_counters(int* dlls, uint64_t* invalidations, uint32_t* no_manifest,
                                 uint64_t* native_dispatches, uint64_t* interpreted_dispatches,
                                 uint64_t* stale_blocked, uint32_t* last_write_pc, uint32_t* last_write_addr,
                                 uint32_t* last_write_size, int* dlls_again, uint64_t* revalidations);
void overlay_loader_get_load_timing(uint64_t* total_us, uint64_t* max_us, uint64_t* last_us);
void overlay_loader_get_reload_debug(int* registered, uint64_t* self_modified, int* candidates, int* dlls,
                                     uint32_t* last_crc, uint64_t* rehashes, uint64_t* rehash_misses,
                                     uint32_t* last_crc_again);
uint64_t overlay_loader_gen_fastpath(void);
uint64_t overlay_loader_segment_alias_interp(void);
uint64_t overlay_loader_segment_native(void);

// ---- Tests -------------------------------------------------------------------------
void overlay_set_cps_mode_for_test(int on);
}

// Seams between dispatch, the shadow comparison and the diagnostics.
struct ShadowRunState {
    int in_shadow;
    int shadow_cand;  // -1: no native replay running
};
extern ShadowRunState g_shadow_run;
// The candidate is due for a shadow comparison.
int shadow_candidate_due(int candidate);
// The first difference of two CPU records in the order of the divergence
// kinds (1 to 15); 0 when none. Every output may be null.
int shadow_first_difference(const CPUState* native, const CPUState* interp, uint64_t native_used, uint64_t interp_used,
                            int* index, int* reg, uint32_t* native_value, uint32_t* interp_value);
// Runs the comparison of an exact candidate; the reference run's effects stand.
int shadow_compare_run(int candidate, CPUState* ctx, uint32_t address);
// Runs candidate c natively with the run's bookkeeping; the address goes into
// the call ring. 1 when it ran, 0 when the shard reported a bad entry.
int native_run(int candidate, CPUState* ctx, uint32_t ring_address);
// The current page generation sum of the candidate's ranges in RAM.
uint32_t candidate_gen_sum(const NativeCandidate* k);
// The run's function with the flush hooks and phase 2 around it (no bookkeeping).
void native_call_bare(const NativeCandidate* k, CPUState* ctx);
// The call ring: the record's position, and its returned mark.
uint64_t native_ring_push(uint32_t address, uint32_t crc);
void native_ring_returned(uint64_t seq);
void native_hot_count(uint32_t entry);
void native_diag_reset(void);
void shadow_compare_reset(void);
void native_dispatch_reset(void);
// The first read of PSX_OVERLAY_FP_LOG, cached.
int overlay_fp_on(void);
