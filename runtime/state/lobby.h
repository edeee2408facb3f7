// Lobby interface. This build has no lobby client: every call gives its
// "no lobby" answer. Only the endpoint is configurable (PSX_NET_LOBBY_URL).
#pragma once
#include <cstddef>
#include <cstdint>

// Declares the records and C-linkage calls through which the rest of the program talks to a lobby.
// Results travel in three ways: as an int status or count, as text copied into a caller's buffer
// of stated size, or as a pointer to a read-only record that the lobby code owns. The match record
// has a fixed layout held by size assertions, and it embeds an array of offered packages. The
// offer records carry a valid flag to be tested before their other fields.
struct PsxLobbyJoinInfo {
    char room[64];
    char host[64];
    int32_t slot;
    int32_t slots;
};
// Fixed arrays hold the texts inside the record, so copying the struct copies the credentials too.
// In this build the shared instance is all zero, which makes url, user and password empty strings.
struct PsxLobbyTurnCredentials {
    char url[128];
    char user[64];
    char password[64];
    uint32_t expires;
};
// One package of the host's offered mod plan; texts are NUL-terminated when
// the peer behaves, which a reader may not assume.
struct PsxLobbyOfferedPackage {
    // Bound every read by the array size: a peer may fill all 96 bytes and leave no terminator,
    // and an unbounded string call would then run on into version.
    char package_id[96];
    char version[96];
    char features[392];  // the package's feature list ("hud=scale~2,music")
};
// Sets the length of the packages array, and so the size of the match record: raising it to 13
// would add 584 bytes, giving 7772, and stop the build at the assertion below.
enum { PSX_LOBBY_MAX_OFFERED_PACKAGES = 12 };
// The record agreed for a match. Peer input: `package_count` may claim more
// than the twelve entries there are.
struct PsxLobbyMatchCaps {
    // Zero in the record psx_lobby_match_caps returns here, so nothing in the remaining fields
    // counts as agreed.
    int32_t valid;
    int32_t aspect_num;
    int32_t aspect_den;
    uint32_t flags;
    uint32_t mod_hash;
    uint32_t bios_crc;
    // Part of the layout: six 4-byte fields take 24 bytes and these 80 follow, which puts
    // plan_fingerprint at offset 104. A new field carved out of here must shrink the array by the
    // same number of bytes.
    uint8_t reserved[80];
    char plan_fingerprint[72];
    // Signed as well as unchecked, so limit it at both ends before using it as a loop bound: 13
    // would run past the array, and -1 would become huge if converted to an unsigned type.
    int32_t package_count;
    PsxLobbyOfferedPackage packages[PSX_LOBBY_MAX_OFFERED_PACKAGES];
};
// 96 + 96 + 392 = 584; the members are all char arrays, so no padding enters the sum.
static_assert(sizeof(PsxLobbyOfferedPackage) == 584, "offered package record");
// 24 bytes of numbers, 80 reserved, 72 of fingerprint and 4 of count make 180; twelve packages of
// 584 add 7008, giving 7188. Changing any member's size breaks the build here instead of silently
// shifting the fields after it.
static_assert(sizeof(PsxLobbyMatchCaps) == 7188, "match caps record");
struct PsxLobbyModOffer {
    int32_t valid;
    char name[64];
    uint32_t hash;
};
// Names an image only by its checksum; there is no size or text here, unlike the memory card and
// mod offers.
struct PsxLobbyBiosOffer {
    int32_t valid;
    uint32_t crc;
};
struct PsxLobbyMemcardOffer {
    int32_t valid;
    uint32_t crc;
    uint32_t bytes;
};

extern "C" {
// The built-in endpoint: a placeholder of this build, never contacted (there is no client).
extern const char k_psx_lobby_builtin_url[];
// PSX_NET_LOBBY_URL when set and non-empty, else the built-in endpoint.
const char* psx_lobby_default_url(void);

// connection
int psx_lobby_connect(const char* url);
void psx_lobby_disconnect(void);
void psx_lobby_pump(void);
void psx_lobby_set_last_error(const char* text);
int psx_lobby_connected(void);
int psx_lobby_connecting(void);
// identity
void psx_lobby_set_display_name(const char* name);
void psx_lobby_set_game_identity(const char* game, const char* version);
void psx_lobby_set_disc_fp(const char* fingerprint);
const char* psx_lobby_display_name(void);
const char* psx_lobby_player_id(void);
const char* psx_lobby_disc_fp(void);
const char* psx_lobby_game_version(void);
// room list
void psx_lobby_request_list(void);
int psx_lobby_list_count(void);
// Index and buffer size come from the caller, and 0 means nothing was delivered. The count call
// gives the upper limit for index, which is 0 here, so a loop over the list never runs.
int psx_lobby_list_get(int index, char* buf, size_t size);
int psx_lobby_online_count(void);
int psx_lobby_online_get(int index, char* buf, size_t size);
// rooms
void psx_lobby_set_max_slots(int slots);
int psx_lobby_create(const char* name);
int psx_lobby_join(const char* room);
int psx_lobby_leave(void);
int psx_lobby_kick(const char* player);
int psx_lobby_request_start(void);
int psx_lobby_ready_message(const char* text);
int psx_lobby_start_message(const char* text);
int psx_lobby_in_lobby(void);
int psx_lobby_is_host(void);
int psx_lobby_handoff_active(void);
int psx_lobby_launch_pending(void);
const char* psx_lobby_host_player_id(void);
// Points to storage the lobby code owns; read it, but do not free it or cast away const to fill it
// in.
const PsxLobbyJoinInfo* psx_lobby_join_info(void);
void psx_lobby_clear_launch_pending(void);
// room records: "this build has no lobby client" into buf; -1
int psx_lobby_replay_room(const char* room, char* buf, size_t size);
int psx_lobby_ingest_record(const char* record, char* buf, size_t size);
// members and seats
int psx_lobby_member_count(void);
int psx_lobby_member_get(int index, char* buf, size_t size);
int psx_lobby_member_is_host(int index);
int psx_lobby_seat_swap_incoming(void);
int psx_lobby_seat_swap_outgoing(void);
int psx_lobby_member_latency_ms(int index);
int psx_lobby_move_member(int index, int seat);
int psx_lobby_seat_move_self(int seat);
int psx_lobby_seat_swap_request(int seat);
int psx_lobby_seat_swap_respond(int accept);
int psx_lobby_local_wire_slot(void);
void psx_lobby_seat_swap_clear(void);
// Returns 1 for seats 0 to 7 and 0 otherwise, independent of any room's size.
int psx_lobby_seat_valid(int seat);
// spectators
void psx_lobby_set_allow_spectators(int on);
int psx_lobby_allow_spectators_pref(void);
int psx_lobby_allow_spectators(void);
int psx_lobby_max_spectators(void);
int psx_lobby_spectator_count(void);
int psx_lobby_local_is_spectator(void);
// A number base, not a count: it returns 64 even though psx_lobby_max_spectators returns 0.
int psx_lobby_spectator_slot_base(void);
int psx_lobby_spectator_slot(void);
// ready
int psx_lobby_local_ready(void);
int psx_lobby_all_ready(void);
int psx_lobby_set_ready(int ready);
// relay and ICE
void psx_lobby_set_relay_host_pref(int on);
void psx_lobby_host_relay_release_port(void);
void psx_lobby_set_relay_via_ice_pref(int on);
void psx_lobby_ice_discard(void);
void psx_lobby_ice_destroy_agent(void);
void psx_lobby_clear_signals(void);
void psx_lobby_set_ice_signal_accept(int on);
int psx_lobby_relay_host_pref(void);
int psx_lobby_host_relay_status(void);
int psx_lobby_relay_via_ice_pref(void);
int psx_lobby_ice_available(void);
int psx_lobby_host_ice_status(void);
int psx_lobby_ice_take_guest_agent(void);
int psx_lobby_poll_signal(char* buf, size_t size);
int psx_lobby_ice_take_hub(void);
int psx_lobby_send_signal(const char* to, const char* text);
int psx_lobby_request_turn_credentials(void);
const char* psx_lobby_ice_launch_error(void);
const PsxLobbyTurnCredentials* psx_lobby_turn_credentials(void);
// match capabilities
const PsxLobbyMatchCaps* psx_lobby_match_caps(void);
int psx_lobby_set_match_caps(const PsxLobbyMatchCaps* caps);
int psx_lobby_encode_match_caps(const PsxLobbyMatchCaps* caps, char* buf, size_t size);
// Returns 0 without touching out, so test the result before using the record.
int psx_lobby_decode_match_caps(const char* text, PsxLobbyMatchCaps* out);
void psx_lobby_set_local_match_caps(const PsxLobbyMatchCaps* caps);
// offers
void psx_lobby_set_mod_offer(const PsxLobbyModOffer* offer);
void psx_lobby_set_bios_offer(const PsxLobbyBiosOffer* offer);
void psx_lobby_set_memcard_offer(const PsxLobbyMemcardOffer* offer);
void psx_lobby_mod_xfer_cancel(void);
const PsxLobbyModOffer* psx_lobby_mod_offer(void);
const PsxLobbyBiosOffer* psx_lobby_bios_offer(void);
const PsxLobbyMemcardOffer* psx_lobby_memcard_offer(void);
int psx_lobby_need_mods_count(void);
int psx_lobby_need_mods_get(int index, char* buf, size_t size);
int psx_lobby_need_mods_can_transfer(void);
int psx_lobby_mod_xfer_start(void);
int psx_lobby_mod_xfer_progress(void);
// The 0 result means no failure to report, and buf is emptied when it has room.
int psx_lobby_mod_xfer_failed(char* buf, size_t size);
// session BIOS: "openbios" and kind 0, or -1 for a missing or short dst
int psx_lobby_settle_session_bios(char* dst, size_t len, int* kind, char* text, size_t text_size);
// chat
int psx_lobby_send_chat(const char* text);
int psx_lobby_report_chat(int index);
int psx_lobby_set_blocks(const char* list);
int psx_lobby_send_server_chat(const char* text);
int psx_lobby_chat_count(void);
int psx_lobby_chat_get(int index, char* buf, size_t size);
int psx_lobby_server_chat_count(void);
int psx_lobby_server_chat_get(int index, char* buf, size_t size);
void psx_lobby_chat_clear(void);
void psx_lobby_resume_waiting_room_rtt(void);
// automatch
int psx_lobby_automatch_request_rulesets(void);
// Returns -1, and the automatch state stays 0 afterwards, so a caller should take the refusal from
// this result and not poll for a match.
int psx_lobby_automatch_queue(int ruleset);
int psx_lobby_automatch_cancel(void);
int psx_lobby_automatch_accept(void);
int psx_lobby_automatch_available(void);
int psx_lobby_automatch_ruleset_count(void);
int psx_lobby_automatch_ruleset_get(int index, char* buf, size_t size);
int psx_lobby_automatch_state(void);
int psx_lobby_automatch_queued_secs(void);
int psx_lobby_automatch_pool(void);
int psx_lobby_automatch_found_get(char* buf, size_t size);
int psx_lobby_automatch_room(char* buf, size_t size);
void psx_lobby_automatch_refuse_local(void);
const char* psx_lobby_automatch_error(void);
// text helper: out made empty; 0
int psx_lobby_json_str(const char* json, const char* key, char* out, size_t size);
}
