// Netplay support that works without a session: the BIOS agreement between
// players, user texts for a failed start and an ended match, bind-error kinds,
// the boot-mismatch grace, the transport decision and the hub seat map.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int { NETPLAY_BIOS_OPENBIOS = 0, NETPLAY_BIOS_DUMP = 1, NETPLAY_BIOS_REFUSE = 2 };

// One player's BIOS information, six 32-bit fields in wire order.
struct BiosReport {
    uint32_t reported;
    uint32_t has_openbios;
    uint32_t has_dump;
    uint32_t prefers_openbios;
    uint32_t dump_crc;
    uint32_t prefers_dump;
};
static_assert(sizeof(BiosReport) == 24, "BiosReport is six 32-bit fields");

struct BiosVerdict {
    int32_t kind;    // NETPLAY_BIOS_*
    uint32_t crc;    // the agreed dump's CRC-32 for kind 1, else 0
    int32_t first;   // players that explain a refusal, -1 otherwise
    int32_t second;
};

// One known retail BIOS image, identified by the CRC-32 of its 524,288 bytes.
struct NetplayKnownBios {
    const char* token;
    const char* label;
    uint32_t crc;
};

extern "C" {
// "openbios", "scph1001", or empty for any other kind.
const char* netplay_bios_token(int kind);
void netplay_bios_format_crc(uint32_t crc, char* buf, size_t size);
// Eight hex digits between optional blanks; anything else gives 0.
uint32_t netplay_bios_parse_crc(const char* text);
void netplay_bios_describe_crc(uint32_t crc, char* buf, size_t size);
void netplay_bios_settle(BiosVerdict* verdict, const BiosReport* reports, int count);
void netplay_bios_describe_refusal(const BiosVerdict* verdict, const BiosReport* reports, int count, char* buf,
                                   size_t size);
// The user text of a match that ended, or null for an unknown reason.
const char* netplay_exit_reason_text(const char* reason);
void netplay_start_failure_text(int code, int have_engine, const char* bind, const char* peer, int stage,
                                int sys_error, const char* sys_text, char* buf, size_t size);
// 1 address in use, 2 not allowed, 3 not a local address, 0 anything else.
int bind_error_kind(int code);
int netplay_boot_mismatch_final(uint32_t since_ms, uint32_t now_ms, uint32_t grace_ms);
int psx_transport_decide(int transport, int a, int b, int c, int d, int e, int f);
// 0 with slot_of_seat filled, or -1 with *error set.
int psx_ice_hub_map_seats(const int32_t* conn_ids, int by_id, int slot_count, int shift, const int32_t* seats,
                          int seat_count, int32_t* slot_of_seat, int* error);
const char* psx_ice_hub_map_error_text(int code);

// The built-in table holds retail CRCs; tests put their own rows in its place
// (null restores the built-in table). The rows must outlive their use.
void netplay_bios_set_known_table_for_test(const NetplayKnownBios* rows, int count);
}
