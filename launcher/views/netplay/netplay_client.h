// Guarded calls into the host's netplay table: a missing table or slot gives
// the caller's fallback, `user_data` goes first, records are zeroed before a
// slot fills them and their texts are cut at their buffers afterwards, and
// texts handed back are copied no further than the caller's buffer.
#pragma once
#include <cstddef>
#include <cstring>

#include "launcher/launcher_bridge.h"

namespace np {

using Table = VivovaLauncherCNetplayCallbacks;

template <size_t N>
inline void cut(char (&text)[N]) {
    text[N - 1] = '\0';
}
inline void cut(VivovaLauncherCNetplayLobbyInfo& r) {
    cut(r.address);
    cut(r.name);
    cut(r.country);
}
inline void cut(VivovaLauncherCNetplayOnlinePlayer& r) {
    cut(r.name);
    cut(r.player_id);
    cut(r.country);
    cut(r.lobby_name);
}
inline void cut(VivovaLauncherCNetplayMember& r) {
    cut(r.name);
    cut(r.player_id);
    cut(r.country);
    cut(r.file_keys);
}
inline void cut(VivovaLauncherCNetplayHostAddress& r) {
    cut(r.address);
    cut(r.label);
}
inline void cut(VivovaLauncherCNetplayChatLine& r) {
    cut(r.name);
    cut(r.line_id);
    cut(r.sender_id);
    cut(r.text);
}
inline void cut(VivovaLauncherCNetplayModPlanEntry& r) {
    cut(r.package_id);
    cut(r.version);
    cut(r.package_name);
    cut(r.status);
    cut(r.host_runs);
    cut(r.feature_ids);
}
inline void cut(VivovaLauncherCNetplayRuleset& r) {
    cut(r.id);
    cut(r.label);
    cut(r.description);
    cut(r.release);
}
inline void cut(VivovaLauncherCNetplayMatchOffer& r) {
    cut(r.opponent_name);
    cut(r.opponent_handle);
    cut(r.opponent_country);
    cut(r.queue_name);
}
inline void cut(VivovaLauncherCNetplayLaunch& r) {
    cut(r.bind);
    cut(r.peer);
}

// True when the table offers the slot.
template <class S>
bool has(const Table* t, S Table::*slot) {
    return t && t->*slot;
}

// A query or command with a result; `fallback` when the slot is missing.
template <class R, class... P, class... A>
R ask(const Table* t, R (*Table::*slot)(void*, P...), R fallback, A... args) {
    if (!t || !(t->*slot)) return fallback;
    return (t->*slot)(t->user_data, args...);
}

// A command without a result; nothing when the slot is missing.
template <class... P, class... A>
void tell(const Table* t, void (*Table::*slot)(void*, P...), A... args) {
    if (t && t->*slot) (t->*slot)(t->user_data, args...);
}

// Copies at most size - 1 bytes of `s` (null: "") into `out`.
inline void copy_cut(char* out, size_t size, const char* s) {
    const size_t n = s ? strnlen(s, size - 1) : 0;
    if (n) std::memcpy(out, s, n);
    out[n] = '\0';
}

// A text query copied into `out` (at most size - 1 bytes); a missing slot or a
// null text gives "". Returns `out`.
template <class... P, class... A>
const char* text_n(const Table* t, const char* (*Table::*slot)(void*, P...), char* out, size_t size, A... args) {
    if (!out || size == 0) return "";
    copy_cut(out, size, ask(t, slot, static_cast<const char*>(nullptr), args...));
    return out;
}
template <size_t N, class... P, class... A>
const char* text(const Table* t, const char* (*Table::*slot)(void*, P...), char (&out)[N], A... args) {
    return text_n(t, slot, out, N, args...);
}

// A record the slot fills: zeroed first, texts cut afterwards. 0 when the slot
// is missing or did not fill it.
template <class Rec>
int fill(const Table* t, int (*Table::*slot)(void*, Rec*), Rec& rec) {
    std::memset(&rec, 0, sizeof rec);
    const int r = ask(t, slot, 0, &rec);
    cut(rec);
    return r;
}
template <class Rec>
int fill(const Table* t, int (*Table::*slot)(void*, int, Rec*), int index, Rec& rec) {
    std::memset(&rec, 0, sizeof rec);
    const int r = ask(t, slot, 0, index, &rec);
    cut(rec);
    return r;
}

// A text the slot writes into a buffer of ours (local_address, match_relay_text
// and the like): emptied first, cut at its end afterwards.
template <size_t N>
int buffer(const Table* t, int (*Table::*slot)(void*, char*, int), char (&out)[N]) {
    static_assert(N <= 0x7fffffff);
    std::memset(out, 0, N);
    const int r = ask(t, slot, 0, static_cast<char*>(out), static_cast<int>(N));
    cut(out);
    return r;
}

// seat_swap_incoming: the asker's name (64 bytes) and wire slot, preset to -1.
inline int seat_swap_incoming(const Table* t, char (&name)[64], int& from_slot) {
    std::memset(name, 0, sizeof name);
    from_slot = -1;
    const int r = ask(t, &Table::seat_swap_incoming, 0, static_cast<char*>(name), 64, &from_slot);
    cut(name);
    return r;
}

// connection_type_get: false when the client gives no label (the type is
// skipped); else the label in `out` and the id the slot wrote.
inline bool connection_type_get(const Table* t, int index, int& id, char* out, size_t size) {
    id = 0;
    if (!out || size == 0) return false;
    out[0] = '\0';
    const char* label = ask(t, &Table::connection_type_get, static_cast<const char*>(nullptr), index, &id);
    if (!label) return false;
    copy_cut(out, size, label);
    return true;
}

}  // namespace np
