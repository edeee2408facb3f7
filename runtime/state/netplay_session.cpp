// Session entry points and engine hooks of a build without a netplay engine:
// each answers "no session", and the callers take their offline paths.
#include <cstring>

#include "runtime/state/netplay.h"

namespace {

// "off", cut to the buffer and always terminated.
void write_off(char* buf, size_t size) {
    // The size must be tested first: with size 0 the subtraction below would wrap to a huge value.
    if (!buf || size == 0) return;
    // Leaves one byte for the terminator. A size of 2 gives n = 1 and the text "o"; a size of 4 or
    // more gives the whole word.
    const size_t n = size - 1 < 3 ? size - 1 : 3;
    std::memcpy(buf, "off", n);
    buf[n] = '\0';
}

// Each pointer may be null on its own, so a caller can ask for just one of the values.
void zero(uint32_t* a, uint32_t* b) {
    if (a) *a = 0;
    if (b) *b = 0;
}

}  // namespace

extern "C" {

// Must stay negative: psx_netplay_startup_from_env takes a result of 0 or more as a successful
// start and would then report no failure.
int psx_netplay_start(const PsxNetplayConfig*) { return -1; }
int psx_netplay_active(void) { return 0; }
int psx_netplay_is_running(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }
// netplay_soft_exit calls this without first asking whether a session exists, so it has to be
// harmless when there is none.
void psx_netplay_shutdown(void) {}
void psx_netplay_cold_reset(void) {}
void psx_netplay_pump(void) {}
void psx_netplay_finish_frame(void) {}
void psx_netplay_poll_snap(CPUState*, uint32_t) {}
void psx_netplay_diag_tick(void) {}
void psx_netplay_bind_cpu(CPUState*) {}
void psx_netplay_bind_guest_saves(void) {}
void psx_netplay_on_rb_snap_loaded(void) {}

// No slot is -1 because 0 is a real slot, the one a zeroed config holds. The port below follows
// the same rule, as port 0 is the one psx_pad_apply_to_sio drives.
int psx_netplay_local_slot(void) { return -1; }
int psx_netplay_local_port(void) { return -1; }
int psx_netplay_input_player(void) { return 0; }
int psx_netplay_is_host(void) { return 0; }
int psx_netplay_is_spectator(void) { return 0; }
int psx_netplay_host_spectates(void) { return 0; }
// The count is zero rather than one: the local player takes no seat outside a session.
int psx_netplay_seat_count(void) { return 0; }
int psx_netplay_peer_seats(void) { return 0; }

uint32_t psx_netplay_sim_tick(void) { return 0; }
int psx_netplay_remote_lead(void) { return 0; }
// The same 2 that psx_netplay_config_defaults sets as input_delay. It is fixed here, so
// PSX_NET_DELAY does not change it.
int psx_netplay_input_delay(void) { return 2; }
int psx_netplay_catchup_budget(void) { return 0; }
void psx_netplay_catchup_consume_frame(void) {}
uint32_t psx_netplay_resolved_through(void) { return 0; }
uint32_t psx_netplay_hash_confirm_through(void) { return 0; }
// 0 agrees with the config's mode field, where 1 stands for rollback and 0 for delay.
int psx_netplay_rollback_mode(void) { return 0; }
// A fixed span in milliseconds; nothing in these functions measures time against it.
uint32_t psx_netplay_running_liveness_timeout_ms(void) { return 1500; }

void psx_netplay_stage_local(const PsxNetPad*) {}
void psx_netplay_pad_trace_dev(const char*) {}
int psx_netplay_needs_local_sample(void) { return 0; }
// The record is left unwritten, so a caller must look at the result before reading the pad.
int psx_netplay_sim_pad(int, PsxNetPad*) { return 0; }
int psx_netplay_input_desync(void) { return 0; }
int psx_netplay_live_pad_buttons(uint16_t* out) {
    // Buttons are active low, so all bits set means nothing is held. A zero here would read as
    // every button pressed at once.
    if (out) *out = 0xFFFF;
    return 0;
}

// A string literal, as are the other texts returned here: callers may keep the pointer but must
// not free or change it.
const char* psx_netplay_transport_name(void) { return "none"; }
int psx_netplay_ice_failed(void) { return 0; }
int psx_netplay_ice_stash_from_lobby(void) { return 0; }
int psx_netplay_ice_stash_held(void) { return 0; }
void psx_netplay_ice_stash_discard(void) {}
void psx_netplay_touch_peer_liveness(void) {}
void psx_netplay_wait_recv(uint32_t) {}
int psx_netplay_peer_disconnected(void) { return 0; }
// Unlike most of the queries here this answers 1, so a loop that polls for admission gets through
// on its first try instead of waiting for a peer.
int psx_netplay_poll_admit(void) { return 1; }

// Fills the outputs although the result is 0, so a caller that prints them without looking at the
// result still has a terminated text and defined numbers.
int psx_netplay_diag_snapshot(char* buf, size_t size, uint32_t* a, uint32_t* b) {
    write_off(buf, size);
    zero(a, b);
    return 0;
}
void psx_netplay_link_diag(char* buf, size_t size) { write_off(buf, size); }
// There is no result to check, so the text and both numbers are written wherever the caller gave
// room for them.
void psx_netplay_admit_wait_info(char* buf, size_t size, uint32_t* a, uint32_t* b) {
    write_off(buf, size);
    zero(a, b);
}

int psx_netplay_request_save(void) { return 0; }
int psx_netplay_request_load(void) { return 0; }
int psx_netplay_in_load_barrier(void) { return 0; }
int psx_netplay_consume_load_apply_failed(void) { return 0; }

int psx_netplay_local_view(void) { return 0; }
int psx_netplay_local_view_shed(void) { return 0; }
void psx_netplay_local_view_clear(void) {}
void psx_netplay_present_local_view(void) {}
int psx_netplay_content_note(const char*) { return 0; }

int psx_netplay_cd_bisect_active(void) { return 0; }
void psx_netplay_cd_bisect_arm(void) {}
void psx_netplay_hc_fork_recovery_restart(void) {}
void psx_netplay_hc_fork_recovery_clear(void) {}

void psx_netplay_rb_bind(CPUState*) {}
void psx_netplay_rb_start(void) {}
void psx_netplay_rb_shutdown(void) {}
void psx_netplay_rb_cold_reset(void) {}
void psx_netplay_rb_poll(CPUState*, uint32_t) {}
void psx_netplay_rb_flush_resume(void) {}
void psx_netplay_rb_request_snap(void) {}
void psx_netplay_rb_clear_fmv_desync_hold(void) {}
void psx_netplay_rb_request_post_fmv_heal_kf(void) {}
void psx_netplay_rb_poll_replay_stall(void) {}
void psx_netplay_rb_pump(void) {}
// Both boot digest notes are dropped, the local one and the peer's, so no mismatch can ever be
// found and the time reported further down stays 0.
void psx_netplay_rb_boot_dig0_note_local(uint32_t) {}
void psx_netplay_rb_boot_dig0_note_peer(uint32_t) {}
void psx_netplay_rb_tip_hold_block_quiet(void) {}
void psx_netplay_rb_finish_frame(void) {}
void psx_netplay_rb_ownership_step(void) {}

int psx_netplay_rb_top_level_resume_active(void) { return 0; }
// Answers "not recovered" and leaves the output untouched; the caller's own value stays in it.
int psx_netplay_rb_recover_null_pc(CPUState*, uint32_t*) { return 0; }
int psx_netplay_rb_begin_rewind(void) { return 0; }
int psx_netplay_rb_tip_extend(void) { return 0; }
int psx_netplay_rb_rewind_suppressed(void) { return 0; }
int psx_netplay_rb_fmv_defer_rewind(void) { return 0; }
int psx_netplay_rb_fmv_media_active(void) { return 0; }
int psx_netplay_rb_lockstep_no_invent(void) { return 0; }
int psx_netplay_rb_fmv_settle_active(void) { return 0; }
int psx_netplay_rb_fmv_desync_hold(void) { return 0; }
int psx_netplay_rb_post_fmv_heal_eligible(void) { return 0; }
int psx_netplay_rb_fmv_episode_unsafe(void) { return 0; }
int psx_netplay_rb_media_kf_probe_match(void) { return 0; }
int psx_netplay_rb_media_kf_on_ready(void) { return 0; }
int psx_netplay_rb_media_kf_busy(void) { return 0; }
int psx_netplay_rb_take_promote_sweep(void) { return 0; }
int psx_netplay_rb_fmv_unlock_grace_active(void) { return 0; }
int psx_netplay_rb_boot_dig0_gate(void) { return 0; }
// 0 means no mismatch was seen. netplay_soft_exit then keeps "netplay_peer_disconnect" as the
// reason instead of changing it to a boot mismatch, and netplay_boot_mismatch_final never turns
// true for it.
uint32_t psx_netplay_rb_boot_dig0_mismatch_since_ms(void) { return 0; }
int psx_netplay_rb_active(void) { return 0; }
int psx_netplay_rb_is_resimulating(void) { return 0; }
int psx_netplay_rb_tip_holding(void) { return 0; }
uint32_t psx_netplay_rb_episode_target(void) { return 0; }
int psx_netplay_rb_tip_hold_invent_slack(void) { return 0; }
int psx_netplay_rb_tip_hold_rereplay_pending(void) { return 0; }
uint32_t psx_netplay_rb_tip_hold_rereplay_from(void) { return 0; }
int psx_netplay_rb_tip_runway(void) { return 0; }
int psx_netplay_rb_ignore_peer_frame_commit(void) { return 0; }
int psx_netplay_rb_abort_resim_core_mismatch(void) { return 0; }
int psx_netplay_rb_load_pending(void) { return 0; }
int psx_netplay_rb_baseline_fork_cap(void) { return 0; }
// The opposite answer to psx_netplay_poll_admit: no rollback admission takes place, while the
// general poll lets the frame through.
int psx_netplay_rb_try_admit(void) { return 0; }
uint32_t psx_netplay_rb_confirmed_frontier(void) { return 0; }
uint32_t psx_netplay_rb_confirmed_remaining(void) { return 0; }
uint32_t psx_netplay_rb_episode_count(void) { return 0; }
uint32_t psx_netplay_rb_take_replay_ticks(void) { return 0; }
uint64_t psx_netplay_rb_replay_ticks_total(void) { return 0; }
int psx_netplay_rb_phase(void) { return 0; }
uint32_t psx_netplay_rb_snap_count(void) { return 0; }
uint32_t psx_netplay_rb_sticky_bb_pc(void) { return 0; }
uint32_t psx_netplay_rb_rtt_estimate_ms(void) { return 0; }

void np_sched_bind(void) {}
void np_sched_reset_session(void) {}
void np_sched_sync_delay_from_session(void) {}
void np_sched_note_remote_hit(uint32_t) {}
void np_sched_post_admit(uint32_t) {}
// The tag is not kept, which is why np_sched_admit_stall_tag further down can return a constant.
void np_sched_set_admit_stall(const char*) {}
void np_sched_clear_admit_stall(void) {}
void np_sched_note_mispredict(uint32_t) {}
void np_sched_note_episode_boundary(uint32_t) {}
void np_sched_arm_absurd_invent_catchup(void) {}
void psx_netplay_timesync_on_episode_boundary(uint32_t) {}
// The identity: tick 100 maps to 100. No input delay is added, although psx_netplay_input_delay
// reports 2.
uint32_t np_sched_wire_for_sim(uint32_t tick) { return tick; }
int np_sched_real_delay_enabled(void) { return 1; }
int np_sched_pre_admit(uint32_t) { return 0; }
// Sets the reason along with the result 1, so a caller that logs it has a valid string. The
// pointer may be null, and the literal needs no freeing.
int np_sched_on_remote_miss(uint32_t, int, uint32_t, uint32_t, int, const char** reason) {
    if (reason) *reason = "stub";
    return 1;
}
// Empty rather than null, so it can go straight to a %s.
const char* np_sched_admit_stall_tag(void) { return ""; }

}  // extern "C"
