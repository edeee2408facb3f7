// The session and lobby entry points of a build without an engine or a
// client: their fixed answers, no file or socket ever opened, and psx-run
// turning a netplay request into the start-failure text and an offline run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/lobby.h"
#include "runtime/state/netplay.h"
#include "runtime/state/netplay_texts.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

// Calls the netplay and lobby interfaces of a build that has neither engine nor client and pins
// the answers they give. The calls sit in plain functions because the netplay and lobby sets serve
// twice: once for their answers, and once between two snapshots of the process's open descriptors.
// Many of them return nothing, and for those coming back is the check. The fixture drops cached
// environment values around each test, which the tests that change variables depend on. The last
// test starts psx-run as a child process and checks its output and exit code.
extern char** environ;

namespace {

// Every session answer of the interface, checked where there is one.
void call_every_netplay_function() {
    PsxNetplayConfig cfg;
    psx_netplay_config_defaults(&cfg);
    psx_netplay_apply_env(&cfg);
    CPUState cpu;
    std::memset(static_cast<void*>(&cpu), 0, sizeof cpu);
    cpu.pc = 0x80010000;
    // The counters start nonzero so that the zeros expected later must have been written by the
    // calls.
    uint32_t pc = 0x1234, a = 7, b = 7;
    uint16_t buttons = 0;
    char buf[16];
    PsxNetPad pad{};

    for (int transport = 0; transport < 3; ++transport) {
        cfg.enabled = 1;
        cfg.transport = transport;
        // Alternates the mode, so transports 0, 1 and 2 are tried with modes 0, 1 and 0; the
        // answer must be -1 each time.
        cfg.mode = transport & 1;
        EXPECT_EQ(-1, psx_netplay_start(&cfg));
    }
    EXPECT_EQ(-1, psx_netplay_start(nullptr));
    EXPECT_EQ(0, psx_netplay_active());
    EXPECT_EQ(0, psx_netplay_is_running());
    EXPECT_EQ(0, psx_netplay_is_resimulating());
    // None of these may depend on a running session, since no start above has succeeded.
    psx_netplay_shutdown();
    psx_netplay_cold_reset();
    psx_netplay_pump();
    psx_netplay_finish_frame();
    psx_netplay_poll_snap(&cpu, 0x80010000);
    psx_netplay_diag_tick();
    psx_netplay_bind_cpu(&cpu);
    psx_netplay_bind_guest_saves();
    psx_netplay_on_rb_snap_loaded();

    EXPECT_EQ(-1, psx_netplay_local_slot());
    EXPECT_EQ(-1, psx_netplay_local_port());
    EXPECT_EQ(0, psx_netplay_input_player());
    EXPECT_EQ(0, psx_netplay_is_host());
    EXPECT_EQ(0, psx_netplay_is_spectator());
    EXPECT_EQ(0, psx_netplay_host_spectates());
    EXPECT_EQ(0, psx_netplay_seat_count());
    EXPECT_EQ(0, psx_netplay_peer_seats());

    EXPECT_EQ(0u, psx_netplay_sim_tick());
    EXPECT_EQ(0, psx_netplay_remote_lead());
    EXPECT_EQ(2, psx_netplay_input_delay());
    EXPECT_EQ(0, psx_netplay_catchup_budget());
    psx_netplay_catchup_consume_frame();
    EXPECT_EQ(0u, psx_netplay_resolved_through());
    EXPECT_EQ(0u, psx_netplay_hash_confirm_through());
    EXPECT_EQ(0, psx_netplay_rollback_mode());
    EXPECT_EQ(1500u, psx_netplay_running_liveness_timeout_ms());

    psx_netplay_stage_local(&pad);
    psx_netplay_pad_trace_dev("t");
    EXPECT_EQ(0, psx_netplay_needs_local_sample());
    EXPECT_EQ(0, psx_netplay_sim_pad(0, &pad));
    EXPECT_EQ(0, psx_netplay_input_desync());
    // The answer is 0, yet the word is still filled: buttons went in as 0, which means every
    // button held, and must come back as 0xFFFF, none held.
    EXPECT_EQ(0, psx_netplay_live_pad_buttons(&buttons));
    EXPECT_EQ(0xFFFF, buttons);
    EXPECT_EQ(0, psx_netplay_live_pad_buttons(nullptr));

    EXPECT_STREQ("none", psx_netplay_transport_name());
    EXPECT_EQ(0, psx_netplay_ice_failed());
    EXPECT_EQ(0, psx_netplay_ice_stash_from_lobby());
    EXPECT_EQ(0, psx_netplay_ice_stash_held());
    psx_netplay_ice_stash_discard();
    psx_netplay_touch_peer_liveness();
    psx_netplay_wait_recv(1000);
    EXPECT_EQ(0, psx_netplay_peer_disconnected());
    // Unlike its neighbours this answers 1, so a caller that waits for a nonzero answer goes on at
    // once when there is no session.
    EXPECT_EQ(1, psx_netplay_poll_admit());

    // Both counters were 7 and must be zeroed along with the text being set. The null call further
    // down shows that the outputs are optional.
    EXPECT_EQ(0, psx_netplay_diag_snapshot(buf, sizeof buf, &a, &b));
    EXPECT_STREQ("off", buf);
    EXPECT_EQ(0u, a);
    EXPECT_EQ(0u, b);
    EXPECT_EQ(0, psx_netplay_diag_snapshot(nullptr, 0, nullptr, nullptr));
    // A size of 3 leaves room for two characters and the terminator, so "off" becomes "of"; a size
    // of 1 holds the terminator alone.
    std::strcpy(buf, "xyz");
    psx_netplay_link_diag(buf, 3);
    EXPECT_STREQ("of", buf);  // cut to the buffer, terminated
    psx_netplay_link_diag(buf, 1);
    EXPECT_STREQ("", buf);
    // Set again because the snapshot call above has already zeroed them.
    a = b = 7;
    psx_netplay_admit_wait_info(buf, sizeof buf, &a, &b);
    EXPECT_STREQ("off", buf);
    EXPECT_EQ(0u, a + b);
    psx_netplay_admit_wait_info(nullptr, 0, nullptr, nullptr);

    EXPECT_EQ(0, psx_netplay_request_save());
    EXPECT_EQ(0, psx_netplay_request_load());
    EXPECT_EQ(0, psx_netplay_in_load_barrier());
    EXPECT_EQ(0, psx_netplay_consume_load_apply_failed());
    EXPECT_EQ(0, psx_netplay_local_view());
    EXPECT_EQ(0, psx_netplay_local_view_shed());
    psx_netplay_local_view_clear();
    psx_netplay_present_local_view();
    EXPECT_EQ(0, psx_netplay_content_note("x"));
    EXPECT_EQ(0, psx_netplay_cd_bisect_active());
    psx_netplay_cd_bisect_arm();
    psx_netplay_hc_fork_recovery_restart();
    psx_netplay_hc_fork_recovery_clear();

    psx_netplay_rb_bind(&cpu);
    psx_netplay_rb_start();
    psx_netplay_rb_shutdown();
    psx_netplay_rb_cold_reset();
    psx_netplay_rb_poll(&cpu, 0x80010000);
    psx_netplay_rb_flush_resume();
    psx_netplay_rb_request_snap();
    psx_netplay_rb_clear_fmv_desync_hold();
    psx_netplay_rb_request_post_fmv_heal_kf();
    psx_netplay_rb_poll_replay_stall();
    psx_netplay_rb_pump();
    psx_netplay_rb_boot_dig0_note_local(1);
    psx_netplay_rb_boot_dig0_note_peer(2);
    psx_netplay_rb_tip_hold_block_quiet();
    psx_netplay_rb_finish_frame();
    psx_netplay_rb_ownership_step();
    using IntHook = int (*)(void);
    // Grouping by signature lets one loop hold every hook listed here to the same answer. A hook
    // that answers anything but 0 without a session has to be checked by itself.
    for (IntHook h : {psx_netplay_rb_top_level_resume_active, psx_netplay_rb_begin_rewind, psx_netplay_rb_tip_extend,
                      psx_netplay_rb_rewind_suppressed, psx_netplay_rb_fmv_defer_rewind, psx_netplay_rb_fmv_media_active,
                      psx_netplay_rb_lockstep_no_invent, psx_netplay_rb_fmv_settle_active,
                      psx_netplay_rb_fmv_desync_hold, psx_netplay_rb_post_fmv_heal_eligible,
                      psx_netplay_rb_fmv_episode_unsafe, psx_netplay_rb_media_kf_probe_match,
                      psx_netplay_rb_media_kf_on_ready, psx_netplay_rb_media_kf_busy,
                      psx_netplay_rb_take_promote_sweep, psx_netplay_rb_fmv_unlock_grace_active,
                      psx_netplay_rb_boot_dig0_gate, psx_netplay_rb_active, psx_netplay_rb_is_resimulating,
                      psx_netplay_rb_tip_holding, psx_netplay_rb_tip_hold_invent_slack,
                      psx_netplay_rb_tip_hold_rereplay_pending, psx_netplay_rb_tip_runway,
                      psx_netplay_rb_ignore_peer_frame_commit, psx_netplay_rb_abort_resim_core_mismatch,
                      psx_netplay_rb_load_pending, psx_netplay_rb_baseline_fork_cap, psx_netplay_rb_try_admit,
                      psx_netplay_rb_phase})
        EXPECT_EQ(0, h());
    using U32Hook = uint32_t (*)(void);
    for (U32Hook h : {psx_netplay_rb_boot_dig0_mismatch_since_ms, psx_netplay_rb_episode_target,
                      psx_netplay_rb_tip_hold_rereplay_from, psx_netplay_rb_confirmed_frontier,
                      psx_netplay_rb_confirmed_remaining, psx_netplay_rb_episode_count,
                      psx_netplay_rb_take_replay_ticks, psx_netplay_rb_snap_count, psx_netplay_rb_sticky_bb_pc,
                      psx_netplay_rb_rtt_estimate_ms})
        EXPECT_EQ(0u, h());
    EXPECT_EQ(0u, psx_netplay_rb_replay_ticks_total());
    // Answering 0 must leave the caller's pc alone, so the 0x1234 set at the top has to survive.
    EXPECT_EQ(0, psx_netplay_rb_recover_null_pc(&cpu, &pc));
    EXPECT_EQ(0x1234u, pc);

    np_sched_bind();
    np_sched_reset_session();
    np_sched_sync_delay_from_session();
    np_sched_note_remote_hit(1);
    np_sched_post_admit(1);
    np_sched_set_admit_stall("x");
    np_sched_clear_admit_stall();
    np_sched_note_mispredict(1);
    np_sched_note_episode_boundary(1);
    np_sched_arm_absurd_invent_catchup();
    psx_netplay_timesync_on_episode_boundary(1);
    // The tick passes through unchanged. 0xFFFFFFFF is a telling case because adding even one tick
    // of delay would wrap it to 0.
    for (uint32_t tick : {0u, 17u, 0xFFFFFFFFu}) EXPECT_EQ(tick, np_sched_wire_for_sim(tick));
    EXPECT_EQ(1, np_sched_real_delay_enabled());
    EXPECT_EQ(0, np_sched_pre_admit(5));
    const char* reason = nullptr;
    // The miss is answered with 1 and a fixed reason; the repeat with null shows that the reason
    // pointer may be left out.
    EXPECT_EQ(1, np_sched_on_remote_miss(1, 0, 0, 1, 0, &reason));
    EXPECT_STREQ("stub", reason);
    EXPECT_EQ(1, np_sched_on_remote_miss(1, 0, 0, 1, 0, nullptr));
    // The stall tag was set to "x" and then cleared above, so it must read empty.
    EXPECT_STREQ("", np_sched_admit_stall_tag());

    EXPECT_EQ(0, psx_netplay_active());  // nothing above started a session
}

void call_every_lobby_function() {
    char buf[64] = "junk";
    int kind = 5;
    // The address is whatever the environment or the built-in value gives. Connecting must fail
    // all the same and leave the state neither connected nor connecting.
    EXPECT_EQ(-1, psx_lobby_connect(psx_lobby_default_url()));
    psx_lobby_disconnect();
    psx_lobby_pump();
    psx_lobby_set_last_error("x");
    EXPECT_EQ(0, psx_lobby_connected());
    EXPECT_EQ(0, psx_lobby_connecting());
    // The setters are accepted but change nothing that can be read back: after "me" and "1.0" the
    // name is still empty and the version is "0.0.0".
    psx_lobby_set_display_name("me");
    psx_lobby_set_game_identity("game", "1.0");
    psx_lobby_set_disc_fp("fp");
    EXPECT_STREQ("", psx_lobby_display_name());
    EXPECT_STREQ("", psx_lobby_player_id());
    EXPECT_STREQ("", psx_lobby_disc_fp());
    EXPECT_STREQ("0.0.0", psx_lobby_game_version());
    psx_lobby_request_list();
    EXPECT_EQ(0, psx_lobby_list_count());
    EXPECT_EQ(0, psx_lobby_list_get(0, buf, sizeof buf));
    EXPECT_EQ(0, psx_lobby_online_count());
    EXPECT_EQ(0, psx_lobby_online_get(0, buf, sizeof buf));
    psx_lobby_set_max_slots(4);
    // From here to the host player id, room actions answer -1, while questions about the lobby's
    // state answer 0.
    EXPECT_EQ(-1, psx_lobby_create("room"));
    EXPECT_EQ(-1, psx_lobby_join("room"));
    EXPECT_EQ(-1, psx_lobby_leave());
    EXPECT_EQ(-1, psx_lobby_kick("p"));
    EXPECT_EQ(-1, psx_lobby_request_start());
    EXPECT_EQ(-1, psx_lobby_ready_message("r"));
    EXPECT_EQ(-1, psx_lobby_start_message("s"));
    EXPECT_EQ(0, psx_lobby_in_lobby());
    EXPECT_EQ(0, psx_lobby_is_host());
    EXPECT_EQ(0, psx_lobby_handoff_active());
    EXPECT_EQ(0, psx_lobby_launch_pending());
    EXPECT_STREQ("", psx_lobby_host_player_id());
    // The pointer must be valid even without a lobby, and the record behind it all zero; comparing
    // bytes covers its fields at once.
    const PsxLobbyJoinInfo zero_join = {};
    ASSERT_NE(nullptr, psx_lobby_join_info());
    EXPECT_EQ(0, std::memcmp(&zero_join, psx_lobby_join_info(), sizeof zero_join));
    psx_lobby_clear_launch_pending();
    // The two share a signature, so one loop checks the error text of both: whole in 64 bytes, cut
    // to four characters and a terminator at size 5, and skipped for a null buffer even though a
    // size of 10 is given.
    for (auto fn : {psx_lobby_replay_room, psx_lobby_ingest_record}) {
        std::strcpy(buf, "junk");
        EXPECT_EQ(-1, fn("r", buf, sizeof buf));
        EXPECT_STREQ("this build has no lobby client", buf);
        EXPECT_EQ(-1, fn("r", buf, 5));
        EXPECT_STREQ("this", buf);
        EXPECT_EQ(-1, fn("r", nullptr, 10));
    }
    EXPECT_EQ(0, psx_lobby_member_count());
    EXPECT_EQ(0, psx_lobby_member_get(0, buf, sizeof buf));
    EXPECT_EQ(0, psx_lobby_member_is_host(0));
    EXPECT_EQ(0, psx_lobby_seat_swap_incoming());
    EXPECT_EQ(0, psx_lobby_seat_swap_outgoing());
    EXPECT_EQ(-1, psx_lobby_member_latency_ms(0));
    EXPECT_EQ(-1, psx_lobby_move_member(0, 1));
    EXPECT_EQ(-1, psx_lobby_seat_move_self(1));
    EXPECT_EQ(-1, psx_lobby_seat_swap_request(1));
    EXPECT_EQ(-1, psx_lobby_seat_swap_respond(1));
    EXPECT_EQ(-1, psx_lobby_local_wire_slot());
    psx_lobby_seat_swap_clear();
    // Seat numbers are a range check that needs no lobby: 0 to 7 are valid, while -2, -1, 8 and 9
    // are not.
    for (int seat = -2; seat <= 9; ++seat) EXPECT_EQ(seat >= 0 && seat <= 7 ? 1 : 0, psx_lobby_seat_valid(seat)) << seat;
    psx_lobby_set_allow_spectators(1);
    EXPECT_EQ(0, psx_lobby_allow_spectators_pref());
    EXPECT_EQ(0, psx_lobby_allow_spectators());
    EXPECT_EQ(0, psx_lobby_max_spectators());
    EXPECT_EQ(0, psx_lobby_spectator_count());
    EXPECT_EQ(0, psx_lobby_local_is_spectator());
    // The base is 64 even without a lobby, well clear of seats 0 to 7, while the spectator slot
    // itself is -1.
    EXPECT_EQ(64, psx_lobby_spectator_slot_base());
    EXPECT_EQ(-1, psx_lobby_spectator_slot());
    EXPECT_EQ(0, psx_lobby_local_ready());
    EXPECT_EQ(0, psx_lobby_all_ready());
    EXPECT_EQ(-1, psx_lobby_set_ready(1));
    // Both relay preferences are set to 1 here, and the queries below must still report 0 for
    // them.
    psx_lobby_set_relay_host_pref(1);
    psx_lobby_host_relay_release_port();
    psx_lobby_set_relay_via_ice_pref(1);
    psx_lobby_ice_discard();
    psx_lobby_ice_destroy_agent();
    psx_lobby_clear_signals();
    psx_lobby_set_ice_signal_accept(1);
    EXPECT_EQ(0, psx_lobby_relay_host_pref());
    EXPECT_EQ(0, psx_lobby_host_relay_status());
    EXPECT_EQ(0, psx_lobby_relay_via_ice_pref());
    EXPECT_EQ(0, psx_lobby_ice_available());
    EXPECT_EQ(0, psx_lobby_host_ice_status());
    EXPECT_EQ(0, psx_lobby_ice_take_guest_agent());
    EXPECT_EQ(0, psx_lobby_poll_signal(buf, sizeof buf));
    EXPECT_EQ(-1, psx_lobby_ice_take_hub());
    EXPECT_EQ(-1, psx_lobby_send_signal("p", "s"));
    EXPECT_EQ(-1, psx_lobby_request_turn_credentials());
    EXPECT_STREQ("", psx_lobby_ice_launch_error());
    ASSERT_NE(nullptr, psx_lobby_turn_credentials());
    EXPECT_EQ(0u, psx_lobby_turn_credentials()->expires);
    EXPECT_STREQ("", psx_lobby_turn_credentials()->url);
    ASSERT_NE(nullptr, psx_lobby_match_caps());
    EXPECT_EQ(0, psx_lobby_match_caps()->valid);
    // The record is filled and marked valid, so the refusals that follow can't be put down to
    // empty input.
    PsxLobbyMatchCaps caps{};
    caps.valid = 1;
    caps.aspect_num = 2;
    caps.aspect_den = 3;
    caps.flags = 4;
    EXPECT_EQ(-1, psx_lobby_set_match_caps(&caps));
    EXPECT_EQ(0, psx_lobby_encode_match_caps(&caps, buf, sizeof buf));
    EXPECT_EQ(0, psx_lobby_decode_match_caps("x", &caps));
    // Local caps must not show through as match caps: valid stays 0 there although the record
    // passed in has it at 1.
    psx_lobby_set_local_match_caps(&caps);
    EXPECT_EQ(0, psx_lobby_match_caps()->valid);
    // Null is accepted as an offer. The getters below must still return readable records, since
    // they are dereferenced directly.
    psx_lobby_set_mod_offer(nullptr);
    psx_lobby_set_bios_offer(nullptr);
    psx_lobby_set_memcard_offer(nullptr);
    psx_lobby_mod_xfer_cancel();
    EXPECT_EQ(0, psx_lobby_mod_offer()->valid);
    EXPECT_EQ(0, psx_lobby_bios_offer()->valid);
    EXPECT_EQ(0, psx_lobby_memcard_offer()->valid);
    EXPECT_EQ(0, psx_lobby_need_mods_count());
    EXPECT_EQ(0, psx_lobby_need_mods_get(0, buf, sizeof buf));
    EXPECT_EQ(0, psx_lobby_need_mods_can_transfer());
    EXPECT_EQ(-1, psx_lobby_mod_xfer_start());
    EXPECT_EQ(-1, psx_lobby_mod_xfer_progress());
    // Refilled so that the empty text proves the call cleared the buffer although it answered 0.
    std::strcpy(buf, "junk");
    EXPECT_EQ(0, psx_lobby_mod_xfer_failed(buf, sizeof buf));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(0, psx_lobby_mod_xfer_failed(nullptr, 0));

    // Nine bytes is the exact fit: "openbios" has eight characters and a terminator. The later
    // call with size 8 must therefore fail with -1 rather than cut the name.
    char dst[9] = "";
    char text[8] = "junk";
    // This call succeeds without a lobby: 0 is its success answer and -1 its failure. Kind drops
    // from its initial 5 to 0, and the text is emptied.
    EXPECT_EQ(0, psx_lobby_settle_session_bios(dst, sizeof dst, &kind, text, sizeof text));
    EXPECT_STREQ("openbios", dst);
    EXPECT_EQ(0, kind);
    EXPECT_STREQ("", text);
    std::strcpy(text, "junk");
    EXPECT_EQ(0, psx_lobby_settle_session_bios(dst, sizeof dst, nullptr, text, 0));
    EXPECT_STREQ("junk", text);  // a zero size leaves the text alone
    EXPECT_EQ(-1, psx_lobby_settle_session_bios(dst, 8, &kind, text, sizeof text));
    EXPECT_EQ(-1, psx_lobby_settle_session_bios(nullptr, 64, &kind, text, sizeof text));

    EXPECT_EQ(-1, psx_lobby_send_chat("hi"));
    EXPECT_EQ(-1, psx_lobby_report_chat(0));
    EXPECT_EQ(-1, psx_lobby_set_blocks(""));
    EXPECT_EQ(-1, psx_lobby_send_server_chat("hi"));
    EXPECT_EQ(0, psx_lobby_chat_count());
    EXPECT_EQ(0, psx_lobby_chat_get(0, buf, sizeof buf));
    EXPECT_EQ(0, psx_lobby_server_chat_count());
    EXPECT_EQ(0, psx_lobby_server_chat_get(0, buf, sizeof buf));
    psx_lobby_chat_clear();
    psx_lobby_resume_waiting_room_rtt();
    EXPECT_EQ(-1, psx_lobby_automatch_request_rulesets());
    EXPECT_EQ(-1, psx_lobby_automatch_queue(0));
    EXPECT_EQ(-1, psx_lobby_automatch_cancel());
    EXPECT_EQ(-1, psx_lobby_automatch_accept());
    EXPECT_EQ(0, psx_lobby_automatch_available());
    EXPECT_EQ(0, psx_lobby_automatch_ruleset_count());
    EXPECT_EQ(0, psx_lobby_automatch_ruleset_get(0, buf, sizeof buf));
    EXPECT_EQ(0, psx_lobby_automatch_state());
    EXPECT_EQ(0, psx_lobby_automatch_queued_secs());
    EXPECT_EQ(0, psx_lobby_automatch_pool());
    EXPECT_EQ(0, psx_lobby_automatch_found_get(buf, sizeof buf));
    EXPECT_EQ(0, psx_lobby_automatch_room(buf, sizeof buf));
    psx_lobby_automatch_refuse_local();
    EXPECT_STREQ("", psx_lobby_automatch_error());
    std::strcpy(buf, "junk");
    // The key is present in this input, yet the answer is 0 and the buffer is emptied, so callers
    // can't rely on a lookup in this build.
    EXPECT_EQ(0, psx_lobby_json_str("{\"a\":\"b\"}", "a", buf, sizeof buf));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(0, psx_lobby_json_str(nullptr, nullptr, nullptr, 0));
}

// Runs the helpers that need no session, for the descriptor test. Their results are mostly
// dropped, because what counts there is whether a call leaves a file or socket open, not what it
// answers.
void call_every_support_function() {
    char buf[256];
    const BiosReport r[2] = {{1, 1, 1, 0, 0x11111111u, 0}, {1, 0, 1, 0, 0x22222222u, 0}};
    BiosVerdict v{};
    // Settling comes first because the refusal text below is made from this verdict.
    netplay_bios_settle(&v, r, 2);
    netplay_bios_describe_refusal(&v, r, 2, buf, sizeof buf);
    netplay_bios_describe_crc(0x12345678u, buf, sizeof buf);
    netplay_bios_format_crc(1, buf, sizeof buf);
    (void)netplay_bios_parse_crc("12345678");
    (void)netplay_bios_token(0);
    (void)netplay_exit_reason_text("netplay_link_stall");
    netplay_start_failure_text(-3, 1, "0.0.0.0:7777", "", 1, 98, "in use", buf, sizeof buf);
    (void)bind_error_kind(98);
    (void)netplay_boot_mismatch_final(1, 2, 3);
    (void)psx_transport_decide(1, 0, 0, 0, 0, 0, 1);
    const int32_t seats[] = {0, 1};
    int32_t slots[2];
    int error = 0;
    EXPECT_EQ(0, psx_ice_hub_map_seats(nullptr, 0, 3, 1, seats, 2, slots, &error));
    (void)psx_ice_hub_map_error_text(error);
    PsxNetPad pad{0xFFFF, {1, 2, 3, 4}, 1, 0};
    psx_netplay_normalize_pad(&pad);
    // This changes the real state of port 0, so the release right after it puts buttons and sticks
    // back to rest.
    psx_pad_apply_to_sio(0, &pad);
    psx_netplay_release_pads();
    CPUState a, b;
    // The source must be initialised before it is copied; b needs no such step, as the call fills
    // it.
    std::memset(static_cast<void*>(&a), 0, sizeof a);
    psx_netplay_rb_cpu_for_present_digest(&b, &a);
    (void)psx_start_bisect_enabled();
    (void)psx_start_consumer_offline_frame();
    psx_start_consumer_note(0, 1, 0xFFFF);
    psx_start_bisect_log("p", 1, 0, 0, 0, 0, 0, 0, 0);
    (void)psx_netplay_startup_from_env(buf, sizeof buf);
}

// Lists this process's open descriptors as number and target, such as "3 -> /dev/null"; a set
// makes the order of the directory listing irrelevant. The descriptor used for the listing appears
// in it too, and matches between two snapshots as long as nothing in between has taken its number.
std::set<std::string> open_descriptors() {
    std::set<std::string> fds;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, a link that can't be read is recorded as "?" instead of throwing out
        // of the test.
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec);
        fds.insert(e.path().filename().string() + " -> " + (ec ? std::string("?") : target.string()));
    }
    return fds;
}

class NetplaySession : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        unsetenv("PSX_NET_LOBBY_URL");
        unsetenv("PSX_NETPLAY");
        // Comes last so that values cached during the test are forgotten once the variables are
        // gone.
        reset();
    }
    static void reset() {
        env_reset_for_test();
    }
};

TEST_F(NetplaySession, EveryEntryPointAnswersNoSession) { call_every_netplay_function(); }

TEST_F(NetplaySession, EveryLobbyFunctionAnswersNoLobby) { call_every_lobby_function(); }

TEST_F(NetplaySession, NoFileOrSocketIsOpenedByAnyNetplayOrLobbyCall) {
    // The first calls read the environment; the descriptors must match around the whole set.
    setenv("PSX_NETPLAY", "1", 1);
    // Makes the new value count, so that the startup call among the support functions takes the
    // path of a requested start.
    reset();
    const std::set<std::string> before = open_descriptors();
    call_every_netplay_function();
    call_every_lobby_function();
    call_every_support_function();
    const std::set<std::string> after = open_descriptors();
    // Comparing targets as well as numbers also catches a descriptor that was closed and had its
    // number reused for something else.
    EXPECT_EQ(before, after);
}

TEST_F(NetplaySession, LobbyEndpointComesFromTheEnvironmentUnlessEmpty) {
    const struct {
        const char* value;  // null: unset
        std::string want;
    } cases[] = {
        {nullptr, k_psx_lobby_builtin_url},
        {"", k_psx_lobby_builtin_url},
        {"ws://127.0.0.1:9000/lobby", "ws://127.0.0.1:9000/lobby"},
    };
    for (const auto& c : cases) {
        if (c.value) setenv("PSX_NET_LOBBY_URL", c.value, 1);
        else unsetenv("PSX_NET_LOBBY_URL");
        // The address is read once and kept, so each case has to drop the cache after changing its
        // variable.
        env_reset_for_test();
        EXPECT_EQ(c.want, std::string(psx_lobby_default_url())) << (c.value ? c.value : "(unset)");
    }
    // rfind with position 0 can match only at the start, so this asks whether the built-in address
    // begins with the secure websocket scheme.
    EXPECT_EQ(0u, std::string(k_psx_lobby_builtin_url).rfind("wss://", 0));
    // No reset follows, so the answer must still be the address of the last case. That case
    // therefore has to stay last in the table.
    setenv("PSX_NET_LOBBY_URL", "ws://other", 1);
    EXPECT_EQ("ws://127.0.0.1:9000/lobby", std::string(psx_lobby_default_url()));  // read once
}

// The child sees no PSX_NET* switch of this process, only the ones a case adds.
kelvane_test::ToolRun run_psx_run(const std::vector<std::string>& args, const std::vector<std::string>& env_add,
                                  const std::string& dir) {
    // The prefix PSX_NET covers PSX_NETPLAY as well. The helper takes the directory before the
    // additions, the reverse of this wrapper.
    return kelvane_test::run_psx_run(args, dir, env_add, {"PSX_NET"});
}

TEST_F(NetplaySession, PsxRunReportsANetplayRequestAndRunsOffline) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::vector<std::string> args = {"--exe", kelvane_test::guest_exe_path("hello"), "--frames", "3"};
    const std::string text = "psx-run: This build has no netplay: it was built without the netplay library.\n";

    const kelvane_test::ToolRun asked = run_psx_run(args, {"PSX_NETPLAY=1"}, dir);
    // A failed netplay start is not a failed run: the exit code stays 0 and the program still runs
    // its three frames.
    EXPECT_EQ(0, asked.exit_code) << asked.err;
    // The boot ROM's console lines follow on stderr; the netplay line comes first.
    EXPECT_EQ(0u, asked.err.find(text)) << asked.err;
    EXPECT_NE(std::string::npos, asked.out.find("frames=3 cycles=")) << asked.out;

    // Both "0" and an empty value count as no request, so the child's stderr must not mention
    // netplay at all.
    for (const char* quiet : {"PSX_NETPLAY=0", "PSX_NETPLAY="}) {
        const kelvane_test::ToolRun offline = run_psx_run(args, {quiet}, dir);
        EXPECT_EQ(0, offline.exit_code) << quiet;
        EXPECT_EQ(std::string::npos, offline.err.find("netplay")) << quiet << offline.err;
        EXPECT_NE(std::string::npos, offline.out.find("frames=3 cycles=")) << offline.out;
    }
}

}  // namespace
