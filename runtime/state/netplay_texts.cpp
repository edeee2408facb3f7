// Netplay support functions that need no session (see netplay_texts.h).
#include "runtime/state/netplay_texts.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// netplay_bios_describe_crc searches this by checksum and takes the first match, so a checksum
// should stand here once.
constexpr NetplayKnownBios k_known_bios[] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u},
};

// The table in use. It and the count below must change together, or the search would run past the
// end of the rows.
const NetplayKnownBios* s_known = k_known_bios;
int s_known_count = int(sizeof k_known_bios / sizeof k_known_bios[0]);

// Also empties the buffer, so a caller that returns early after this check leaves an empty text
// and not old contents.
bool usable(char* buf, size_t size) {
    if (!buf || size == 0) return false;
    buf[0] = '\0';
    return true;
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that hex_digit accepted. Digits sort below letters in ASCII, and setting bit
// 0x20 folds upper case to lower: 'A' becomes 'a' and gives 10.
uint32_t hex_value(char c) {
    if (c <= '9') return uint32_t(c - '0');
    return uint32_t((c | 0x20) - 'a' + 10);
}

// Also rejects bytes from 0x80 up: they are negative where char is signed and above '~' where it
// is not. An empty string passes.
bool printable_ascii(const char* s) {
    for (; *s; ++s)
        if (*s < ' ' || *s > '~') return false;
    return true;
}

// A checksum of 0 stands for "none", as in the format and parse functions below.
bool qualifies(const BiosReport& r) { return r.reported && r.has_dump && r.dump_crc != 0; }

}  // namespace

extern "C" {

// Keeps the pointer and copies nothing, so the rows must outlive their use. Null rows or a
// negative count restore the built-in table; a count of 0 with rows gives an empty one.
void netplay_bios_set_known_table_for_test(const NetplayKnownBios* rows, int count) {
    if (!rows || count < 0) {
        s_known = k_known_bios;
        s_known_count = int(sizeof k_known_bios / sizeof k_known_bios[0]);
        return;
    }
    s_known = rows;
    s_known_count = count;
}

const char* netplay_bios_token(int kind) {
    if (kind == NETPLAY_BIOS_OPENBIOS) return "openbios";
    if (kind == NETPLAY_BIOS_DUMP) return "scph1001";
    return "";
}

// Zero leaves the text empty. Any other value gives eight lower-case digits, so the buffer needs 9
// bytes to hold them all.
void netplay_bios_format_crc(uint32_t crc, char* buf, size_t size) {
    if (!usable(buf, size)) return;
    if (crc) std::snprintf(buf, size, "%08x", crc);
}

// Accepts exactly eight hex digits with blanks around them and no "0x" prefix. 0 is the answer for
// bad text, and "00000000" gives the same, which fits 0 meaning "no checksum".
uint32_t netplay_bios_parse_crc(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    uint32_t crc = 0;
    for (int i = 0; i < 8; ++i, ++p) {
        // The terminator is not a hex digit, so a short text such as "1234" stops here at i = 4
        // and nothing beyond its end is read.
        if (!hex_digit(*p)) return 0;
        crc = crc << 4 | hex_value(*p);
    }
    for (; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return 0;
    return crc;
}

void netplay_bios_describe_crc(uint32_t crc, char* buf, size_t size) {
    if (!usable(buf, size)) return;
    for (int i = 0; i < s_known_count; ++i) {
        if (s_known[i].crc == crc) {
            std::snprintf(buf, size, "%s", s_known[i].label ? s_known[i].label : "");
            return;
        }
    }
    std::snprintf(buf, size, "BIOS %08x", crc);
}

// Looks for one dump that all players share, and falls back to OpenBIOS or a refusal if there is
// none. With reports whose checksums are A, A, B the reference is player 0, and player 2 breaks
// the match: first = 0, second = 2.
void netplay_bios_settle(BiosVerdict* verdict, const BiosReport* reports, int count) {
    if (!verdict) return;
    *verdict = BiosVerdict{NETPLAY_BIOS_OPENBIOS, 0, -1, -1};
    if (!reports || count <= 0) return;
    int reference = -1;
    bool broken = false;
    bool all_openbios = true, some_prefer_openbios = false, some_prefer_dump = false;
    for (int i = 0; i < count; ++i) {
        const BiosReport& r = reports[i];
        // Only the first obstacle is recorded, but the loop runs on because the OpenBIOS flags
        // below need the reports of all players.
        if (!broken) {
            if (!qualifies(r)) {
                broken = true;
                // second stays -1 here, which later makes netplay_bios_describe_refusal choose its
                // general sentence instead of naming two images.
                verdict->first = i;
            } else if (reference < 0) {
                reference = i;
            } else if (r.dump_crc != reports[reference].dump_crc) {
                broken = true;
                verdict->first = reference;
                verdict->second = i;
            }
        }
        // A player who never reported does not count against the OpenBIOS rule.
        if (!r.reported) continue;
        all_openbios = all_openbios && r.has_openbios;
        some_prefer_openbios = some_prefer_openbios || r.prefers_openbios;
        // A wish for the dump counts only from a player who has one and does not ask for OpenBIOS
        // as well.
        if (r.prefers_dump) some_prefer_dump = some_prefer_dump || (r.has_dump && !r.prefers_openbios);
    }
    if (!broken) {
        verdict->first = verdict->second = -1;
        // With a shared dump at hand, OpenBIOS wins only if someone prefers it, nobody's wish for
        // the dump counts and all have it. Without any preference the dump is used.
        if (!some_prefer_dump && some_prefer_openbios && all_openbios) return;
        verdict->kind = NETPLAY_BIOS_DUMP;
        // reference is valid here: count is above 0, and an unbroken run means that report 0
        // qualified and became the reference.
        verdict->crc = reports[reference].dump_crc;
        return;
    }
    // If nobody reported, all_openbios is still true, so the verdict is OpenBIOS and not a
    // refusal.
    if (!all_openbios) {
        verdict->kind = NETPLAY_BIOS_REFUSE;
        return;
    }
    // OpenBIOS settles the matter, so the players noted during the search are no longer to blame
    // and are cleared.
    verdict->first = verdict->second = -1;
}

void netplay_bios_describe_refusal(const BiosVerdict* verdict, const BiosReport* reports, int count, char* buf,
                                   size_t size) {
    if (!usable(buf, size)) return;
    if (!verdict || verdict->kind != NETPLAY_BIOS_REFUSE) return;
    // The indexes come from the verdict and the array from the caller, so both are checked against
    // count. The reports must be the ones the verdict was made from, or the wrong images would be
    // named.
    const bool named = reports && verdict->first >= 0 && verdict->first < count && verdict->second >= 0 &&
                       verdict->second < count;
    if (!named) {
        std::snprintf(buf, size,
                      "A player has no usable BIOS dump for this game (or an older build), and not everyone has "
                      "OpenBIOS.");
        return;
    }
    char a[32], b[32];
    netplay_bios_describe_crc(reports[verdict->first].dump_crc, a, sizeof a);
    netplay_bios_describe_crc(reports[verdict->second].dump_crc, b, sizeof b);
    std::snprintf(buf, size,
                  "Players use different BIOS images (%s and %s), and not everyone has OpenBIOS. Use the same BIOS "
                  "dump.",
                  a, b);
}

// Returns null for a null or unlisted reason; netplay_soft_exit then keeps the exit text it
// already has. The match is exact, and the result is a static string.
const char* netplay_exit_reason_text(const char* reason) {
    static const struct {
        const char* key;
        const char* text;
    } k_reasons[] = {
        {"netplay_boot_mismatch",
         "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
        {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
        {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
        {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
        {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
        {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
    };
    if (!reason) return nullptr;
    for (const auto& r : k_reasons)
        if (std::strcmp(reason, r.key) == 0) return r.text;
    return nullptr;
}

// Folds the numbers that different systems use for one bind failure into a kind: 1 the port is
// taken, 2 it is not allowed, 3 the address is not local, 0 anything else. Those from 10000 up are
// Winsock's.
int bind_error_kind(int code) {
    switch (code) {
    case 13:
    case 10013: return 2;
    case 48:
    case 98:
    case 10048: return 1;
    case 49:
    case 99:
    case 10049: return 3;
    default: return 0;
    }
}

void netplay_start_failure_text(int code, int have_engine, const char* bind, const char* peer, int stage,
                                int sys_error, const char* sys_text, char* buf, size_t size) {
    if (!usable(buf, size)) return;
    if (!bind) bind = "";
    if (!peer) peer = "";
    char host[64] = "", port[64] = "";
    // Splits at the last colon, so the colons within "[::1]:7777" stay in the host and the port is
    // "7777". Without a colon both parts stay empty.
    if (const char* colon = std::strrchr(bind, ':')) {
        const size_t host_len = size_t(colon - bind);
        // 63 characters are what host can hold beside its terminator. A longer host leaves both
        // parts empty instead of showing a cut address.
        if (host_len <= 63) {
            // ":7777" names no host, which is shown as the address for all interfaces.
            if (host_len == 0) std::snprintf(host, sizeof host, "0.0.0.0");
            else std::snprintf(host, sizeof host, "%.*s", int(host_len), bind);
            std::snprintf(port, sizeof port, "%.63s", colon + 1);
        }
    }
    char system[128];
    // The system's own words are added only if they are short, plain ASCII. 80 characters plus the
    // longest number and the fixed words come to 108, which fits the 128 bytes; in other cases the
    // number stands alone.
    if (sys_text && *sys_text && std::strlen(sys_text) <= 80 && printable_ascii(sys_text))
        std::snprintf(system, sizeof system, "(system error %d: %s)", sys_error, sys_text);
    else
        std::snprintf(system, sizeof system, "(system error %d)", sys_error);

    // Checked before the code, so without an engine this sentence is given whatever code and stage
    // say.
    if (!have_engine) {
        std::snprintf(buf, size, "This build has no netplay: it was built without the netplay library.");
        return;
    }
    // Only code -3 uses the stage. Within it, stage 1 is the one that also looks at the system
    // error, to tell the player what to change.
    if (code == -3) {
        switch (stage) {
        case 1:
            switch (bind_error_kind(sys_error)) {
            case 2:
                std::snprintf(buf, size,
                              "Netplay could not open UDP port %.5s on %.15s (system error %d). The operating system "
                              "does not allow this port. Choose another port and start again.",
                              port, host, sys_error);
                return;
            case 1:
                std::snprintf(buf, size,
                              "Netplay could not open UDP port %.5s on %.15s (system error %d). Another program or "
                              "the operating system holds that port. Choose another port and start again.",
                              port, host, sys_error);
                return;
            case 3:
                std::snprintf(buf, size,
                              "Netplay could not listen on %.15s (system error %d). That address is not one of this "
                              "computer's addresses. Check the listen address and start again.",
                              host, sys_error);
                return;
            default:
                std::snprintf(buf, size, "Netplay could not open UDP port %.5s on %.15s %s.", port, host, system);
                return;
            }
        case 3: std::snprintf(buf, size, "Netplay could not open a network socket %s.", system); return;
        case 2:
            std::snprintf(buf, size, "Netplay could not start: \"%.60s\" is not an address and a port to listen on.",
                          bind);
            return;
        case 4:
            std::snprintf(buf, size, "Netplay could not start: the other player's address \"%.60s\" could not be used.",
                          peer);
            return;
        default: std::snprintf(buf, size, "Netplay could not start its connection on %.60s.", bind); return;
        }
    }
    if (code == -4) {
        std::snprintf(buf, size, "Netplay could not start the online connection.");
        return;
    }
    std::snprintf(buf, size, "Netplay could not start (code %d).", code);
}

// Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. A
// since_ms of 0 means no mismatch, so it must be excluded or it would count as a very old one.
int netplay_boot_mismatch_final(uint32_t since_ms, uint32_t now_ms, uint32_t grace_ms) {
    return since_ms != 0 && uint32_t(now_ms - since_ms) >= grace_ms ? 1 : 0;
}

// The order of the tests is the rule: a outranks everything, then transport 2 or b, then c and d.
// -1 means no choice is possible. With a to d all 0, transport 1 gives 1 if f is set and 0 if not.
int psx_transport_decide(int transport, int a, int b, int c, int d, int e, int f) {
    if (a) return transport == 2 || !f ? -1 : 2;
    if (transport == 2 || b) return 0;
    if (c || d) return e ? 0 : -1;
    return transport == 1 && f ? 1 : 0;
}

// Gives each seat a slot from 1 up; slot 0 is never handed out. Success needs slots 1 to
// slot_count - 1 each used once, so 3 slots need exactly 2 seats. On failure slot_of_seat may
// already be partly filled.
int psx_ice_hub_map_seats(const int32_t* conn_ids, int by_id, int slot_count, int shift, const int32_t* seats,
                          int seat_count, int32_t* slot_of_seat, int* error) {
    if (error) *error = 0;
    auto fail = [error](int code) {
        if (error) *error = code;
        return -1;
    };
    // The upper limit of 32 slots matches the taken array below; a larger count would index past
    // its end.
    if (slot_count < 2 || slot_count > 32 || seat_count <= 0 || seat_count > 8 || !seats || !slot_of_seat ||
        (by_id && !conn_ids))
        return fail(1);
    bool taken[32] = {};
    for (int i = 0; i < seat_count; ++i) {
        const int32_t v = seats[i];
        if (v < 0) return fail(2);
        for (int k = 0; k < i; ++k)
            if (seats[k] == v) return fail(3);
        int slot = -1;
        if (by_id) {
            for (int j = 1; j < slot_count; ++j) {
                if (conn_ids[j] == v) {
                    slot = j;
                    break;
                }
            }
            if (slot < 0) return fail(2);
        } else {
            // Widened to 64 bits so that adding 1 to the largest seat number cannot overflow. With
            // shift, seat 0 gets slot 1; without it seat 0 would land on slot 0 and is refused.
            const int64_t s = int64_t(v) + (shift ? 1 : 0);
            if (s == 0 || s > INT_MAX || s >= slot_count) return fail(2);
            slot = int(s);
        }
        if (taken[slot]) return fail(3);
        taken[slot] = true;
        slot_of_seat[i] = slot;
    }
    // Catches a slot that no seat claimed, for example 4 slots with seats for only 1 and 2.
    for (int j = 1; j < slot_count; ++j)
        if (!taken[j]) return fail(4);
    return 0;
}

// The numbers are those psx_ice_hub_map_seats stores in *error, so a new failure code there needs
// a case here, or it reads as "unknown".
const char* psx_ice_hub_map_error_text(int code) {
    switch (code) {
    case 0: return "ok";
    case 1: return "bad arguments";
    case 2: return "a connected seat holds no session slot";
    case 3: return "two connections for one seat";
    case 4: return "a session slot has no connection";
    default: return "unknown";
    }
}

}  // extern "C"
