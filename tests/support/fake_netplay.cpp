/*
 * Fills a callback table whose entries log each call as text and answer from data a test sets on
 * the FakeNetplay. The constructor points every listed entry at Slot::call, then replaces those
 * that hand out records, buffers or labels with functions that log through the same Slot::call
 * before serving. user_data carries the fake, so each callback casts it back to reach the call
 * log, lists and maps. Plain integer and text answers are looked up by slot name, so the names
 * must be installed before the first call.
 */
#include "tests/support/fake_netplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

using Table = VivovaLauncherCNetplayCallbacks;

std::string arg(int v) { return std::to_string(v); }
std::string arg(int* p) { return p ? "out" : "null"; }
// Only says whether a buffer came in: its bytes may be unset, so they are not read as the const
// overload reads a text.
std::string arg(char* p) { return p ? "buffer" : "null"; }
std::string arg(const char* s) {
    if (!s) return "null";
    std::string quoted = "\"";
    quoted += s;
    quoted += '"';
    return quoted;
}
std::string arg(const char* const* ids) { return ids ? "ids" : "null"; }
std::string arg(const VivovaLauncherCSettings* s) { return s ? "settings" : "null"; }
std::string arg(const VivovaLauncherCNetplayLobbyInfo* row) {
    // The address may fill its array without a NUL, so strnlen bounds the read.
    return row ? "row " + std::string(row->address, strnlen(row->address, sizeof row->address)) : "null";
}
// Catches the remaining pointer types. The overloads above win on an exact match, so adding one
// for a specific record changes how that record is logged.
template <class T>
std::string arg(T* p) {
    return p ? "record" : "null";
}

bool zeroed(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

template <auto M>
struct Slot;
template <class R, class... P, R (*Table::*M)(void*, P...)>
struct Slot<M> {
    // One name per table member, shared by every FakeNetplay; it stays empty until a constructor
    // has run.
    static inline const char* name = "";
    static R call(void* user, P... p) {
        auto* f = static_cast<FakeNetplay*>(user);
        f->record(name, {arg(p)...});
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_same_v<R, const char*>)
            return f->text_answer(name);
        else
            return f->int_answer(name);
    }
};

template <class Rec>
int serve(FakeNetplay* f, const Rec* from, Rec* out) {
    if (!out) return 0;
    // Checked before anything is written, and even when there is nothing to serve, so a bad index
    // still exposes a record that was not cleared. Padding bytes count too.
    if (!zeroed(out, sizeof *out)) ++f->dirty_records;
    if (!from) return 0;
    if (f->overfill)
        std::memset(out, 'x', sizeof *out);
    else
        *out = *from;
    return 1;
}
template <class Rec>
int serve_at(FakeNetplay* f, const std::vector<Rec>& list, int index, Rec* out) {
    // The sign is tested first, since -1 cast to size_t would become a huge index.
    const bool in = index >= 0 && static_cast<size_t>(index) < list.size();
    return serve(f, in ? &list[static_cast<size_t>(index)] : nullptr, out);
}

FakeNetplay* me(void* user) { return static_cast<FakeNetplay*>(user); }

// The slots that fill records and buffers record their call the generic way,
// then serve.
template <auto M, class Rec, std::vector<Rec> FakeNetplay::*List>
int indexed(void* user, int index, Rec* out) {
    // Only the log entry is wanted here: the result of int_answer is dropped, so an `ints` value
    // for such a slot has no effect.
    Slot<M>::call(user, index, out);
    return serve_at(me(user), me(user)->*List, index, out);
}

template <auto M>
int into_buffer(void* user, char* buffer, int size) {
    FakeNetplay* f = me(user);
    Slot<M>::call(user, buffer, size);
    const auto it = f->buffers.find(Slot<M>::name);
    if (!buffer || size <= 0 || it == f->buffers.end()) return 0;
    if (f->overfill) {
        std::memset(buffer, 'x', static_cast<size_t>(size));
    } else {
        // Keeps one byte for the NUL: "abcdef" into size 4 copies 3 bytes and gives "abc", and
        // size 1 gives an empty text.
        const size_t n = std::min(it->second.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, it->second.data(), n);
        buffer[n] = '\0';
    }
    return 1;
}

// The launch stays set after being served, so each later call gets it again until the test resets
// the optional.
int take_launch(void* user, VivovaLauncherCNetplayLaunch* out) {
    Slot<&Table::take_launch>::call(user, out);
    return serve(me(user), me(user)->launch ? &*me(user)->launch : nullptr, out);
}

int offer_get(void* user, VivovaLauncherCNetplayMatchOffer* out) {
    Slot<&Table::automatch_offer_get>::call(user, out);
    return serve(me(user), me(user)->offer ? &*me(user)->offer : nullptr, out);
}

// Answers only with a usable name buffer; on a 0 return neither `name` nor `from_slot` is written.
int swap_incoming(void* user, char* name, int size, int* from_slot) {
    FakeNetplay* f = me(user);
    Slot<&Table::seat_swap_incoming>::call(user, name, size, from_slot);
    if (!f->swap_name || !name || size <= 0) return 0;
    if (f->overfill) {
        std::memset(name, 'x', static_cast<size_t>(size));
    } else {
        const size_t n = std::min(f->swap_name->size(), static_cast<size_t>(size) - 1);
        std::memcpy(name, f->swap_name->data(), n);
        name[n] = '\0';
    }
    if (from_slot) *from_slot = f->swap_from;
    return 1;
}

const char* connection_type_get(void* user, int index, int* id_out) {
    FakeNetplay* f = me(user);
    Slot<&Table::connection_type_get>::call(user, index, id_out);
    if (index < 0 || static_cast<size_t>(index) >= f->connection_types.size()) return nullptr;
    const auto& [label, id] = f->connection_types[static_cast<size_t>(index)];
    // The id is written even for an entry whose label is null, while an index out of range leaves
    // it untouched.
    if (id_out) *id_out = id;
    return label ? label->c_str() : nullptr;
}

}  // namespace

FakeNetplay::FakeNetplay() {
    table.user_data = this;
// Slot deduces result and argument types from the member's own type, so one macro fits every
// signature.
#define FAKE_NETPLAY_INSTALL(s)              \
    Slot<&Table::s>::name = #s;              \
    table.s = &Slot<&Table::s>::call;
    // The generic entries go in first; the assignments below must follow or they would be
    // overwritten.
    FAKE_NETPLAY_SLOTS(FAKE_NETPLAY_INSTALL)
#undef FAKE_NETPLAY_INSTALL
    table.lobby_get = indexed<&Table::lobby_get, VivovaLauncherCNetplayLobbyInfo, &FakeNetplay::lobbies>;
    table.member_get = indexed<&Table::member_get, VivovaLauncherCNetplayMember, &FakeNetplay::members>;
    table.host_address_get =
        indexed<&Table::host_address_get, VivovaLauncherCNetplayHostAddress, &FakeNetplay::host_addresses>;
    table.chat_get = indexed<&Table::chat_get, VivovaLauncherCNetplayChatLine, &FakeNetplay::chat>;
    table.server_chat_get = indexed<&Table::server_chat_get, VivovaLauncherCNetplayChatLine, &FakeNetplay::server_chat>;
    table.mod_plan_get = indexed<&Table::mod_plan_get, VivovaLauncherCNetplayModPlanEntry, &FakeNetplay::plan>;
    table.automatch_ruleset_get =
        indexed<&Table::automatch_ruleset_get, VivovaLauncherCNetplayRuleset, &FakeNetplay::rulesets>;
    table.online_player_get =
        indexed<&Table::online_player_get, VivovaLauncherCNetplayOnlinePlayer, &FakeNetplay::online_players>;
    table.local_address = into_buffer<&Table::local_address>;
    table.public_address = into_buffer<&Table::public_address>;
    table.mod_transfer_error = into_buffer<&Table::mod_transfer_error>;
    table.match_relay_text = into_buffer<&Table::match_relay_text>;
    table.take_launch = take_launch;
    table.automatch_offer_get = offer_get;
    table.seat_swap_incoming = swap_incoming;
    table.connection_type_get = connection_type_get;
}

int FakeNetplay::count(const std::string& slot) const {
    int n = 0;
    // The bracket ends the name, so counting "connect" does not pick up "connected()".
    const std::string head = slot + "(";
    for (const std::string& c : calls)
        if (c.compare(0, head.size(), head) == 0) ++n;
    return n;
}

int FakeNetplay::int_answer(const char* slot) const {
    const auto it = ints.find(slot);
    // A set value wins over the list size, even a set 0, so a test can make a count disagree with
    // its list.
    if (it != ints.end()) return it->second;
    const std::pair<const char*, size_t> sizes[] = {
        {"lobby_count", lobbies.size()},
        {"member_count", members.size()},
        {"chat_count", chat.size()},
        {"server_chat_count", server_chat.size()},
        {"mod_plan_count", plan.size()},
        {"automatch_ruleset_count", rulesets.size()},
        {"online_player_count", online_players.size()},
        {"connection_type_count", connection_types.size()},
    };
    for (const auto& [name, n] : sizes)
        if (std::strcmp(name, slot) == 0) return static_cast<int>(n);
    return 0;
}

const char* FakeNetplay::text_answer(const char* slot) const {
    const auto it = texts.find(slot);
    // The pointer belongs to the map entry and lasts until that text is changed or erased.
    return it == texts.end() ? nullptr : it->second.c_str();
}

void FakeNetplay::record(const char* slot, const std::vector<std::string>& args) {
    std::string line = std::string(slot) + "(";
    for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i];
    calls.push_back(line + ")");
}

VivovaLauncherCNetplayLobbyInfo fake_lobby(const char* address, const char* name, int players, int max_players) {
    // Zeroes every field not set below; snprintf then cuts long texts at their arrays and ends
    // them with a NUL.
    VivovaLauncherCNetplayLobbyInfo r{};
    std::snprintf(r.address, sizeof r.address, "%s", address);
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.players = players;
    r.max_players = max_players;
    r.latency_ms = -1;
    return r;
}

VivovaLauncherCNetplayMember fake_member(int slot, const char* name, bool is_self, bool host) {
    VivovaLauncherCNetplayMember r{};
    r.slot = slot;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.is_self = is_self;
    r.host = host;
    r.latency_ms = -1;
    return r;
}

VivovaLauncherCNetplayChatLine fake_chat_line(const char* name, const char* text, uint32_t serial) {
    VivovaLauncherCNetplayChatLine r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.text, sizeof r.text, "%s", text);
    r.serial = serial;
    return r;
}
