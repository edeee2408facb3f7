// The lobby interface without a lobby client: fixed "no lobby" answers.
#include "runtime/state/lobby.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/host/env.h"

namespace {

// Answers the lobby calls without keeping any state: setters and pumps drop their arguments,
// actions such as connect or join return -1, and queries give 0, -1, fixed text or a pointer to
// one of these zeroed records. Real work is left to the endpoint lookup, the seat range check, the
// session BIOS choice and the few calls that fill a text buffer through the two helpers below. No
// call changes what a later one answers, so callers may use them in any order.
const PsxLobbyJoinInfo k_join_info = {};
const PsxLobbyTurnCredentials k_turn_credentials = {};
const PsxLobbyMatchCaps k_match_caps = {};
const PsxLobbyModOffer k_mod_offer = {};
const PsxLobbyBiosOffer k_bios_offer = {};
const PsxLobbyMemcardOffer k_memcard_offer = {};

// Gives the room-record calls their shared result. The text is cut to fit and terminated, so a
// size of 5 yields "this"; a null buffer or zero size skips the text but still returns -1.
int no_client(char* buf, size_t size) {
    if (buf && size) std::snprintf(buf, size, "%s", "this build has no lobby client");
    return -1;
}

// Writes just the terminator, which is enough for a reader of C strings; bytes after it keep their
// old content. A null buffer or zero size is left alone.
void make_empty(char* buf, size_t size) {
    if (buf && size) buf[0] = '\0';
}

}  // namespace

extern "C" {

// The .invalid domain never resolves, so even a client added by mistake could not reach it.
const char k_psx_lobby_builtin_url[] = "wss://lobby.kelvane.invalid/v1";

// The result can be the static built-in array, so a caller must not free or modify it. An override
// is returned as it stands, with no check of its scheme or form.
const char* psx_lobby_default_url(void) {
    // Empty counts as unset.
    const char* v = env_text("PSX_NET_LOBBY_URL");
    return v && v[0] ? v : k_psx_lobby_builtin_url;
}

// Fails at once whatever the URL, and psx_lobby_connecting stays 0, so a caller must not wait for
// a connection to complete after this.
int psx_lobby_connect(const char*) { return -1; }
void psx_lobby_disconnect(void) {}
void psx_lobby_pump(void) {}
void psx_lobby_set_last_error(const char*) {}
int psx_lobby_connected(void) { return 0; }
int psx_lobby_connecting(void) { return 0; }

void psx_lobby_set_display_name(const char*) {}
void psx_lobby_set_game_identity(const char*, const char*) {}
void psx_lobby_set_disc_fp(const char*) {}
// Text queries return a string literal rather than null, so callers can read the result directly
// but must not write to it or free it.
const char* psx_lobby_display_name(void) { return ""; }
const char* psx_lobby_player_id(void) { return ""; }
const char* psx_lobby_disc_fp(void) { return ""; }
const char* psx_lobby_game_version(void) { return "0.0.0"; }

void psx_lobby_request_list(void) {}
int psx_lobby_list_count(void) { return 0; }
// Leaves the buffer untouched, as do the other indexed getters here; a caller must go by the 0
// result and not read the buffer after it.
int psx_lobby_list_get(int, char*, size_t) { return 0; }
int psx_lobby_online_count(void) { return 0; }
int psx_lobby_online_get(int, char*, size_t) { return 0; }

void psx_lobby_set_max_slots(int) {}
int psx_lobby_create(const char*) { return -1; }
int psx_lobby_join(const char*) { return -1; }
int psx_lobby_leave(void) { return -1; }
int psx_lobby_kick(const char*) { return -1; }
int psx_lobby_request_start(void) { return -1; }
int psx_lobby_ready_message(const char*) { return -1; }
int psx_lobby_start_message(const char*) { return -1; }
int psx_lobby_in_lobby(void) { return 0; }
int psx_lobby_is_host(void) { return 0; }
int psx_lobby_handoff_active(void) { return 0; }
int psx_lobby_launch_pending(void) { return 0; }
const char* psx_lobby_host_player_id(void) { return ""; }
// The record is static and shared, so the pointer is never null and stays valid for the whole run.
// Its slot is 0, which psx_lobby_seat_valid accepts, so the empty room text is the sign that no
// room was joined.
const PsxLobbyJoinInfo* psx_lobby_join_info(void) { return &k_join_info; }
void psx_lobby_clear_launch_pending(void) {}

int psx_lobby_replay_room(const char*, char* buf, size_t size) { return no_client(buf, size); }
int psx_lobby_ingest_record(const char*, char* buf, size_t size) { return no_client(buf, size); }

int psx_lobby_member_count(void) { return 0; }
int psx_lobby_member_get(int, char*, size_t) { return 0; }
int psx_lobby_member_is_host(int) { return 0; }
int psx_lobby_seat_swap_incoming(void) { return 0; }
int psx_lobby_seat_swap_outgoing(void) { return 0; }
// -1 keeps "no measurement" apart from 0, which would read as a real latency of zero milliseconds.
int psx_lobby_member_latency_ms(int) { return -1; }
int psx_lobby_move_member(int, int) { return -1; }
int psx_lobby_seat_move_self(int) { return -1; }
int psx_lobby_seat_swap_request(int) { return -1; }
int psx_lobby_seat_swap_respond(int) { return -1; }
// Slot 0 is a usable seat number, so the absence of a seat has to be -1.
int psx_lobby_local_wire_slot(void) { return -1; }
void psx_lobby_seat_swap_clear(void) {}
// A pure range check that asks nothing about occupancy: 0 and 7 pass, -1 and 8 fail, with or
// without a room.
int psx_lobby_seat_valid(int seat) { return seat >= 0 && seat <= 7 ? 1 : 0; }

void psx_lobby_set_allow_spectators(int) {}
int psx_lobby_allow_spectators_pref(void) { return 0; }
int psx_lobby_allow_spectators(void) { return 0; }
int psx_lobby_max_spectators(void) { return 0; }
int psx_lobby_spectator_count(void) { return 0; }
int psx_lobby_local_is_spectator(void) { return 0; }
// Spectator numbering starts at 64, well clear of seats 0 to 7, so psx_lobby_seat_valid rejects a
// number from that range.
int psx_lobby_spectator_slot_base(void) { return 64; }
int psx_lobby_spectator_slot(void) { return -1; }

int psx_lobby_local_ready(void) { return 0; }
int psx_lobby_all_ready(void) { return 0; }
int psx_lobby_set_ready(int) { return -1; }

void psx_lobby_set_relay_host_pref(int) {}
void psx_lobby_host_relay_release_port(void) {}
void psx_lobby_set_relay_via_ice_pref(int) {}
void psx_lobby_ice_discard(void) {}
void psx_lobby_ice_destroy_agent(void) {}
void psx_lobby_clear_signals(void) {}
void psx_lobby_set_ice_signal_accept(int) {}
int psx_lobby_relay_host_pref(void) { return 0; }
int psx_lobby_host_relay_status(void) { return 0; }
int psx_lobby_relay_via_ice_pref(void) { return 0; }
int psx_lobby_ice_available(void) { return 0; }
int psx_lobby_host_ice_status(void) { return 0; }
int psx_lobby_ice_take_guest_agent(void) { return 0; }
// 0 means no signal was taken and the buffer was not written, so a loop that drains signals until
// 0 ends on its first call.
int psx_lobby_poll_signal(char*, size_t) { return 0; }
// Fails with -1, while the guest-agent call above reports nothing with 0; the two results cannot
// be tested the same way.
int psx_lobby_ice_take_hub(void) { return -1; }
int psx_lobby_send_signal(const char*, const char*) { return -1; }
int psx_lobby_request_turn_credentials(void) { return -1; }
const char* psx_lobby_ice_launch_error(void) { return ""; }
const PsxLobbyTurnCredentials* psx_lobby_turn_credentials(void) { return &k_turn_credentials; }

const PsxLobbyMatchCaps* psx_lobby_match_caps(void) { return &k_match_caps; }
int psx_lobby_set_match_caps(const PsxLobbyMatchCaps*) { return -1; }
int psx_lobby_encode_match_caps(const PsxLobbyMatchCaps*, char*, size_t) { return 0; }
// The output record is not cleared on this path, so a caller must not read it after a 0 result
// unless it filled the record beforehand.
int psx_lobby_decode_match_caps(const char*, PsxLobbyMatchCaps*) { return 0; }
void psx_lobby_set_local_match_caps(const PsxLobbyMatchCaps*) {}

void psx_lobby_set_mod_offer(const PsxLobbyModOffer*) {}
void psx_lobby_set_bios_offer(const PsxLobbyBiosOffer*) {}
void psx_lobby_set_memcard_offer(const PsxLobbyMemcardOffer*) {}
void psx_lobby_mod_xfer_cancel(void) {}
const PsxLobbyModOffer* psx_lobby_mod_offer(void) { return &k_mod_offer; }
const PsxLobbyBiosOffer* psx_lobby_bios_offer(void) { return &k_bios_offer; }
const PsxLobbyMemcardOffer* psx_lobby_memcard_offer(void) { return &k_memcard_offer; }
int psx_lobby_need_mods_count(void) { return 0; }
int psx_lobby_need_mods_get(int, char*, size_t) { return 0; }
int psx_lobby_need_mods_can_transfer(void) { return 0; }
int psx_lobby_mod_xfer_start(void) { return -1; }
int psx_lobby_mod_xfer_progress(void) { return -1; }
// Unlike the indexed getters, this clears the buffer even though it returns 0, so the text may be
// shown without testing the result first.
int psx_lobby_mod_xfer_failed(char* buf, size_t size) {
    make_empty(buf, size);
    return 0;
}

int psx_lobby_settle_session_bios(char* dst, size_t len, int* kind, char* text, size_t text_size) {
    // "openbios" takes 8 characters plus the terminator, so 9 is the smallest size that holds it
    // whole; a length of 8 is refused rather than cut. On this return kind and text are not
    // written either.
    if (!dst || len < 9) return -1;
    std::snprintf(dst, len, "%s", "openbios");
    // kind and text are optional, and a null for either does not make the call fail.
    if (kind) *kind = 0;
    make_empty(text, text_size);
    return 0;
}

int psx_lobby_send_chat(const char*) { return -1; }
int psx_lobby_report_chat(int) { return -1; }
int psx_lobby_set_blocks(const char*) { return -1; }
int psx_lobby_send_server_chat(const char*) { return -1; }
int psx_lobby_chat_count(void) { return 0; }
int psx_lobby_chat_get(int, char*, size_t) { return 0; }
int psx_lobby_server_chat_count(void) { return 0; }
int psx_lobby_server_chat_get(int, char*, size_t) { return 0; }
void psx_lobby_chat_clear(void) {}
void psx_lobby_resume_waiting_room_rtt(void) {}

int psx_lobby_automatch_request_rulesets(void) { return -1; }
int psx_lobby_automatch_queue(int) { return -1; }
int psx_lobby_automatch_cancel(void) { return -1; }
int psx_lobby_automatch_accept(void) { return -1; }
int psx_lobby_automatch_available(void) { return 0; }
int psx_lobby_automatch_ruleset_count(void) { return 0; }
int psx_lobby_automatch_ruleset_get(int, char*, size_t) { return 0; }
int psx_lobby_automatch_state(void) { return 0; }
int psx_lobby_automatch_queued_secs(void) { return 0; }
int psx_lobby_automatch_pool(void) { return 0; }
int psx_lobby_automatch_found_get(char*, size_t) { return 0; }
int psx_lobby_automatch_room(char*, size_t) { return 0; }
void psx_lobby_automatch_refuse_local(void) {}
const char* psx_lobby_automatch_error(void) { return ""; }

// Parses nothing: the JSON and key are ignored, and 0 comes with an emptied output, so an earlier
// value left in the buffer cannot pass for a result.
int psx_lobby_json_str(const char*, const char*, char* out, size_t size) {
    make_empty(out, size);
    return 0;
}

}  // extern "C"
