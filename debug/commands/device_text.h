// Pieces the device command families share: their error lines, the hex-text
// key reading they need and the walk over a device ring of numbered records.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "debug/commands/command_text.h"
#include "debug/server/debug_server_core.h"

namespace debug_cmd {

// The SPU and audio commands name their failure `err`.
inline void send_err(int id, const char* text) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\"}", id, text);
}

// Hex-text key whose unreadable text counts as 0 (not as absent): 1 when the
// key is there.
inline int hex_key_or_zero(const char* line, const char* name, uint32_t* out) {
    char buf[32];
    if (!json_get_str(line, name, buf, sizeof buf)) return 0;
    if (!json_get_hex(line, name, out)) *out = 0;
    return 1;
}

// A number key read with automatic base from its text (bare, quoted or 0x);
// `fallback` when absent.
inline int64_t auto_base_key(const char* line, const char* name, int64_t fallback) {
    char buf[32];
    if (!json_get_str(line, name, buf, sizeof buf)) return fallback;
    // json_get_str hands a bare decimal back as 0x text: the value is the same.
    return int64_t(std::strtoll(buf, nullptr, 0));
}

inline uint64_t ring_oldest(uint64_t total, uint64_t capacity) { return total >= capacity ? total - capacity : 0; }

// First of the newest `count` records a ring still holds.
inline uint64_t ring_tail_start(uint64_t total, uint64_t capacity, uint64_t count) {
    const uint64_t oldest = ring_oldest(total, capacity);
    return total > count && total - count > oldest ? total - count : oldest;
}

// Walks sequence numbers [from, to) upwards, or downwards from to - 1 when
// `down`, over a ring whose record s sits at s mod capacity and carries its
// number in `seq`. A slot holding another number is stale and skipped. `emit`
// writes one record after `sep` and answers 1 (written), 0 (filtered out) or
// -1 (it did not fit; the text is cut back). The walk ends after `count`
// records or once the text reaches `stop` bytes; returns the records written.
template <class Rec, class Emit>
uint32_t walk_ring(ReplyText& t, const Rec* ring, uint64_t capacity, uint64_t from, uint64_t to, bool down,
                   uint64_t count, size_t stop, Emit emit) {
    uint32_t written = 0;
    if (!ring || from >= to) return 0;
    for (uint64_t k = 0; k < to - from && written < count; ++k) {
        if (t.size() >= stop) break;
        const uint64_t s = down ? to - 1 - k : from + k;
        const Rec& r = ring[s % capacity];
        if (uint64_t(r.seq) != s) continue;
        const size_t mark = t.size();
        const int got = emit(r, written ? "," : "");
        if (got < 0) {
            t.cut(mark);
            break;
        }
        if (got > 0) ++written;
    }
    return written;
}

// The ring dump form as one line: head (`total`, `oldest`), the walked
// entries, `emitted`. The walk stops `entry_size` short of the buffer's end.
template <class Rec, class Emit>
void send_ring_dump(ReplyText& t, int id, const Rec* ring, uint64_t total, uint64_t capacity, uint64_t from, bool down,
                    uint64_t count, size_t entry_size, Emit emit) {
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)ring_oldest(total, capacity));
    const uint32_t emitted = walk_ring(t, ring, capacity, from, total, down, count, t.capacity() - entry_size, emit);
    t.add("],\"emitted\":%u}", emitted);
    debug_server_send_line(t.text());
}

}  // namespace debug_cmd
