// Netplay interface. This build carries no session engine: every session entry
// point answers "no session" and every engine hook is inert. The configuration,
// the pad records, the Start-button traces and the digest CPU copy do real work.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct CPUState;

// Filled by psx_netplay_config_defaults and psx_netplay_apply_env, completed by
// the front end and handed to psx_netplay_start.
struct PsxNetplayConfig {
    int32_t enabled;
    int32_t slot;            // local seat
    int32_t host_spectates;
    int32_t slots;           // seats in the session
    int32_t input_player;
    int32_t input_delay;     // frames
    int32_t prediction;      // frames
    int32_t force_turn;      // force the relay
    int32_t transport;       // 0 default choice, 1 ICE, 2 LAN
    int32_t mode;            // 0 delay, 1 rollback
    int32_t guest_memcard;
    uint32_t session_id;
    char bind[64];
    char peer[64];
};

enum : uint8_t {
    PSX_NET_PAD_DIGITAL = 0,
    PSX_NET_PAD_ANALOG = 1,
    PSX_NET_PAD_JOGCON = 2,
    PSX_NET_PAD_NEGCON = 3,
};

// One pad sample. Buttons are active-low (bit 3 Start). Sticks: left X, left Y,
// right X, right Y; the JogCon dial is stick 0; the neGcon's are twist, L, I, II.
struct PsxNetPad {
    uint16_t buttons;
    uint8_t sticks[4];
    uint8_t type;
    uint8_t present;
};
static_assert(sizeof(PsxNetPad) == 8, "PsxNetPad is an 8-byte wire record");

extern "C" {
// ---- Working functions ----
// Zeroes the record, then the defaults; null is ignored.
void psx_netplay_config_defaults(PsxNetplayConfig* config);
// The PSX_NETPLAY / PSX_NET_* overrides, then the mod runtime's rollback veto.
void psx_netplay_apply_env(PsxNetplayConfig* config);
void psx_netplay_normalize_pad(PsxNetPad* pad);
// Only port 0 is acted on, through the pad setters.
void psx_pad_apply_to_sio(int port, const PsxNetPad* pad);
void psx_netplay_release_pads(void);
// Copies the CPU record with its pc zeroed, when both are given.
void psx_netplay_rb_cpu_for_present_digest(CPUState* dst, const CPUState* src);

// Start-button trace switches (each on only for the exact value "1").
int psx_start_bisect_enabled(void);
int psx_start_bisect_no_gc_update_in_admit(void);
int psx_start_bisect_no_tiphold_capture(void);
int psx_start_bisect_no_catchup(void);
int psx_start_bisect_no_replay_produce(void);
int psx_start_bisect_spin_log(void);
int psx_start_consumer_enabled(void);
// States are -1 for "not available", else 0 or 1.
void psx_start_bisect_log(const char* path, uint32_t sim, int sdl, int cap, int deb, int sio, int latch, int tip_hold,
                          int resim);
uint32_t psx_start_consumer_offline_frame(void);
void psx_start_consumer_note(int slot, uint32_t sim, uint16_t buttons);

// Trace counters back to power-on (the cached switches stay).
void psx_netplay_power_on_reset(void);

// Start-up as the front end does it: defaults, environment, and a start when
// netplay is asked for. Returns 1 with the start-failure text in `text` when
// a start was asked for and failed, else 0 (the run goes on offline).
int psx_netplay_startup_from_env(char* text, size_t size);

// ---- Session entry points ----
int psx_netplay_start(const PsxNetplayConfig* config);  // -1: no engine
// A session holds idle skip off while it runs: psx_idle_skip_hold(PSX_IDLE_HELD_NETPLAY, ...).
int psx_netplay_active(void);
int psx_netplay_is_running(void);
int psx_netplay_is_resimulating(void);
void psx_netplay_shutdown(void);
void psx_netplay_cold_reset(void);
void psx_netplay_pump(void);
void psx_netplay_finish_frame(void);
void psx_netplay_poll_snap(CPUState* cpu, uint32_t pc);
void psx_netplay_diag_tick(void);
void psx_netplay_bind_cpu(CPUState* cpu);
void psx_netplay_bind_guest_saves(void);
void psx_netplay_on_rb_snap_loaded(void);

int psx_netplay_local_slot(void);
int psx_netplay_local_port(void);
int psx_netplay_input_player(void);
int psx_netplay_is_host(void);
int psx_netplay_is_spectator(void);
int psx_netplay_host_spectates(void);
int psx_netplay_seat_count(void);
int psx_netplay_peer_seats(void);

uint32_t psx_netplay_sim_tick(void);
int psx_netplay_remote_lead(void);
int psx_netplay_input_delay(void);
int psx_netplay_catchup_budget(void);
void psx_netplay_catchup_consume_frame(void);
uint32_t psx_netplay_resolved_through(void);
uint32_t psx_netplay_hash_confirm_through(void);
int psx_netplay_rollback_mode(void);
uint32_t psx_netplay_running_liveness_timeout_ms(void);

void psx_netplay_stage_local(const PsxNetPad* pad);
void psx_netplay_pad_trace_dev(const char* tag);
int psx_netplay_needs_local_sample(void);
int psx_netplay_sim_pad(int slot, PsxNetPad* out);
int psx_netplay_input_desync(void);
// Writes 0xFFFF (nothing pressed) when out is given; returns 0.
int psx_netplay_live_pad_buttons(uint16_t* out);

const char* psx_netplay_transport_name(void);
int psx_netplay_ice_failed(void);
int psx_netplay_ice_stash_from_lobby(void);
int psx_netplay_ice_stash_held(void);
void psx_netplay_ice_stash_discard(void);
void psx_netplay_touch_peer_liveness(void);
void psx_netplay_wait_recv(uint32_t timeout_ms);
int psx_netplay_peer_disconnected(void);
int psx_netplay_poll_admit(void);

// Each writes "off" (cut to size, terminated) and zeroes the counters; any output may be null.
int psx_netplay_diag_snapshot(char* buf, size_t size, uint32_t* a, uint32_t* b);
void psx_netplay_link_diag(char* buf, size_t size);
void psx_netplay_admit_wait_info(char* buf, size_t size, uint32_t* a, uint32_t* b);

int psx_netplay_request_save(void);
int psx_netplay_request_load(void);
int psx_netplay_in_load_barrier(void);
int psx_netplay_consume_load_apply_failed(void);

int psx_netplay_local_view(void);
int psx_netplay_local_view_shed(void);
void psx_netplay_local_view_clear(void);
void psx_netplay_present_local_view(void);
int psx_netplay_content_note(const char* what);

// CD command bisect logging wanted.
int psx_netplay_cd_bisect_active(void);
void psx_netplay_cd_bisect_arm(void);
void psx_netplay_hc_fork_recovery_restart(void);
void psx_netplay_hc_fork_recovery_clear(void);

// ---- Rollback engine hooks ----
void psx_netplay_rb_bind(CPUState* cpu);
void psx_netplay_rb_start(void);
void psx_netplay_rb_shutdown(void);
void psx_netplay_rb_cold_reset(void);
void psx_netplay_rb_poll(CPUState* cpu, uint32_t pc);
void psx_netplay_rb_flush_resume(void);
void psx_netplay_rb_request_snap(void);
void psx_netplay_rb_clear_fmv_desync_hold(void);
void psx_netplay_rb_request_post_fmv_heal_kf(void);
void psx_netplay_rb_poll_replay_stall(void);
void psx_netplay_rb_pump(void);
void psx_netplay_rb_boot_dig0_note_local(uint32_t digest);
void psx_netplay_rb_boot_dig0_note_peer(uint32_t digest);
void psx_netplay_rb_tip_hold_block_quiet(void);
void psx_netplay_rb_finish_frame(void);
void psx_netplay_rb_ownership_step(void);

int psx_netplay_rb_top_level_resume_active(void);
// 1 with *out_pc set when the rollback layer supplies a replacement PC.
int psx_netplay_rb_recover_null_pc(CPUState* cpu, uint32_t* out_pc);
int psx_netplay_rb_begin_rewind(void);
int psx_netplay_rb_tip_extend(void);
int psx_netplay_rb_rewind_suppressed(void);
int psx_netplay_rb_fmv_defer_rewind(void);
int psx_netplay_rb_fmv_media_active(void);
int psx_netplay_rb_lockstep_no_invent(void);
int psx_netplay_rb_fmv_settle_active(void);
int psx_netplay_rb_fmv_desync_hold(void);
int psx_netplay_rb_post_fmv_heal_eligible(void);
int psx_netplay_rb_fmv_episode_unsafe(void);
int psx_netplay_rb_media_kf_probe_match(void);
int psx_netplay_rb_media_kf_on_ready(void);
int psx_netplay_rb_media_kf_busy(void);
int psx_netplay_rb_take_promote_sweep(void);
int psx_netplay_rb_fmv_unlock_grace_active(void);
int psx_netplay_rb_boot_dig0_gate(void);
uint32_t psx_netplay_rb_boot_dig0_mismatch_since_ms(void);
int psx_netplay_rb_active(void);
int psx_netplay_rb_is_resimulating(void);
int psx_netplay_rb_tip_holding(void);
uint32_t psx_netplay_rb_episode_target(void);
int psx_netplay_rb_tip_hold_invent_slack(void);
int psx_netplay_rb_tip_hold_rereplay_pending(void);
uint32_t psx_netplay_rb_tip_hold_rereplay_from(void);
int psx_netplay_rb_tip_runway(void);
int psx_netplay_rb_ignore_peer_frame_commit(void);
int psx_netplay_rb_abort_resim_core_mismatch(void);
int psx_netplay_rb_load_pending(void);
int psx_netplay_rb_baseline_fork_cap(void);
int psx_netplay_rb_try_admit(void);
uint32_t psx_netplay_rb_confirmed_frontier(void);
uint32_t psx_netplay_rb_confirmed_remaining(void);
uint32_t psx_netplay_rb_episode_count(void);
uint32_t psx_netplay_rb_take_replay_ticks(void);
uint64_t psx_netplay_rb_replay_ticks_total(void);
int psx_netplay_rb_phase(void);
uint32_t psx_netplay_rb_snap_count(void);
// 0: rollback offers no safe PC.
uint32_t psx_netplay_rb_sticky_bb_pc(void);
uint32_t psx_netplay_rb_rtt_estimate_ms(void);

// ---- Scheduler hooks ----
void np_sched_bind(void);
void np_sched_reset_session(void);
void np_sched_sync_delay_from_session(void);
void np_sched_note_remote_hit(uint32_t tick);
void np_sched_post_admit(uint32_t tick);
void np_sched_set_admit_stall(const char* tag);
void np_sched_clear_admit_stall(void);
void np_sched_note_mispredict(uint32_t tick);
void np_sched_note_episode_boundary(uint32_t tick);
void np_sched_arm_absurd_invent_catchup(void);
void psx_netplay_timesync_on_episode_boundary(uint32_t tick);
uint32_t np_sched_wire_for_sim(uint32_t tick);
int np_sched_real_delay_enabled(void);
int np_sched_pre_admit(uint32_t tick);
// Writes "stub" through `reason` when given; returns 1.
int np_sched_on_remote_miss(uint32_t tick, int slot, uint32_t have_through, uint32_t want, int attempt,
                            const char** reason);
const char* np_sched_admit_stall_tag(void);
}

// ---- The game session's glue ----
extern "C" {
// Prints why psx_netplay_start refused `code`; the text is kept as the exit text.
void netplay_start_failure(int code, const PsxNetplayConfig* config);
// What the player is told about the last match's end ("" none).
const char* netplay_exit_text(void);
// Ends the match: back to the lobby when it came from there, else the process
// ends with status 0 after the runtime shutdown.
void netplay_soft_exit(const char* reason);
extern int g_netplay_from_lobby;
// Returns when the frame is admitted (at once outside a match).
void netplay_barrier_admit(int ticket);
// Provided by the front end: the present's swap interval back from netplay's
// uncapped present, and the orderly runtime shutdown before the process ends.
void netplay_present_vsync_restore(void);
}
void shutdown_runtime(void);
