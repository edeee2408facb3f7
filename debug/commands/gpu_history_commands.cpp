// GPU command statistics and histories (opcode counts, the GP0 packet ring,
// the VRAM upload and read histories, the shaded-quad capture) and the GTE's
// registers and trace rings.
#include <cstdlib>
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/include/cpu_state.h"

using debug_cmd::ReplyText;
using debug_cmd::send_error;

namespace {

// The listing loops test the text length before an entry goes in, so the gap between a fill mark
// and its buffer has to hold one whole entry plus the closing brackets. That gap is 500 bytes for
// uploads, 300 for reads and 256 for quads. A new key in one of those entries uses up part of its
// gap.
constexpr size_t k_history_buffer = 65536;
constexpr size_t k_a0_fill = 65036;
constexpr size_t k_c0_fill = 65236;
constexpr size_t k_quads_buffer = 8192;
constexpr size_t k_quads_fill = 7936;
constexpr int32_t k_frame_dump_default = 8192, k_frame_dump_max = 65536;

// Counts below 2 become 1, larger ones stop at the range's top.
int32_t count_key(const char* line, const char* name, int32_t fallback, int32_t top) {
    const int32_t v = json_get_int(line, name, fallback);
    // The fallback goes through the same limits as a value from the request. Callers multiply the
    // result into a buffer size, so `top` also bounds the allocation: 4096 ring entries at 720
    // bytes plus 256 make a list buffer of 2,949,376 bytes.
    return v < 2 ? 1 : v > top ? top : v;
}

// A negative `offset` counts as 0.
int32_t offset_key(const char* line) {
    const int32_t v = json_get_int(line, "offset", 0);
    return v < 0 ? 0 : v;
}

// `newest` is false only for a numeric 0.
int newest_key(const char* line) { return json_get_int(line, "newest", 1) == 0 ? 0 : 1; }

// The owner's list text between square brackets; null buffer means "oom".
bool add_list(ReplyText& t, const char* list, int length) {
    // A negative length is treated as an empty list and gives "[]".
    if (length < 0) length = 0;
    if (!t.add("[")) return false;
    const size_t at = t.size();
    if (size_t(length) >= t.room()) return false;
    // The list is copied as raw bytes, which `add` knows nothing about. The size must therefore be
    // moved past them before the closing bracket is added, or the bracket would land on the list's
    // first character.
    std::memcpy(t.data() + at, list, size_t(length));
    t.set_size(at + size_t(length));
    return t.add("]");
}

// A GTE dump: the list the GTE writes into a buffer of `size`, wrapped in
// square brackets after the keys `head` adds.
template <class Dump, class Head>
void send_gte_list(int id, int size, const char* list_key, Dump dump, Head head) {
    char* list = static_cast<char*>(std::malloc(size_t(size)));
    if (!list) return send_error(id, "oom");
    // An empty string to start with, so a dump that writes nothing still ends as a valid empty
    // list.
    list[0] = '\0';
    // The dump runs before any reply text is made because `head` prints the number it returns, and
    // the head's keys stand ahead of the list.
    const int emitted = dump(list, size);
    // The length is found with strlen further down, so a terminator is forced into the last byte
    // whatever the dump wrote there.
    list[size - 1] = '\0';
    // The list is at most size - 1 characters long. The extra 256 bytes are for the id, the keys
    // from `head` and the brackets, so a longer head needs a larger allowance.
    ReplyText t(size_t(size) + 256);
    if (!t.ok()) {
        std::free(list);
        return send_error(id, "oom");
    }
    t.add("{\"id\":%d,\"ok\":true,", id);
    head(t, emitted);
    t.add("\"%s\":", list_key);
    add_list(t, list, int(std::strlen(list)));
    t.add("}");
    // The reply holds its own copy of the list by now, so the list can go before the line is sent.
    std::free(list);
    debug_server_send_line(t.text());
}

}  // namespace

// Opcodes with a zero count are skipped, so a reader must take an absent key as zero. With no
// counts at all the reply carries an empty object.
extern "C" void handle_gpu_opcodes(int id, const char*) {
    // The longest member, a comma with "0xFF":4294967295, takes 18 characters. 256 of those would
    // need 4608 bytes, more than this buffer has, which is why the loop watches the remaining
    // room.
    ReplyText t(4096);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"opcodes\":{", id);
    bool first = true;
    for (uint32_t op = 0; op < 256; ++op) {
        const uint32_t n = gpu_get_opcode_count(op);
        if (n == 0) continue;
        // Leave room for the closing braces; members that do not fit are left out.
        if (t.room() < 24) break;
        // `first` changes only after a member really went in, so a failed add cannot lead to a
        // comma straight after the opening brace.
        if (t.add("%s\"0x%02X\":%u", first ? "" : ",", op, n)) first = false;
    }
    t.add("}}");
    debug_server_send_line(t.text());
}

extern "C" void handle_gpu_ring_stats(int id, const char*) {
    uint64_t oldest = 0, newest = 0;
    gpu_gp0_ring_frame_span(&oldest, &newest);
    // The 64-bit counters are cast because %llu expects unsigned long long, while uint64_t is a
    // different type on some platforms.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"max_words\":%u,\"oldest_frame\":%llu,\"newest_frame\":%llu}",
        id, (unsigned long long)gpu_gp0_ring_total(), gpu_gp0_ring_capacity(), gpu_gp0_ring_max_words(),
        (unsigned long long)oldest, (unsigned long long)newest);
}

// Copies one frame's packets out of the GP0 ring and prints them from that copy. `frame` is
// required: an absent key reads as -1 and is refused like a negative number.
extern "C" void handle_gpu_frame_dump(int id, const char* line) {
    const int32_t frame = json_get_int(line, "frame", -1);
    if (frame < 0) return send_error(id, "missing frame");
    const int32_t count = count_key(line, "count", k_frame_dump_default, k_frame_dump_max);
    Gp0RingEntry* entries = static_cast<Gp0RingEntry*>(std::calloc(size_t(count), sizeof(Gp0RingEntry)));
    if (!entries) return send_error(id, "alloc failed");
    uint32_t n = gpu_gp0_ring_dump_frame(uint32_t(frame), entries, uint32_t(count));
    // `entries` has `count` slots, so the returned number is cut to that before it bounds the loop
    // or sizes the reply.
    if (n > uint32_t(count)) n = uint32_t(count);
    // The reply is sized from the entries found, not from the count asked for. At the maximum of
    // 65536 entries it takes 26,214,656 bytes.
    ReplyText t(size_t(n) * 400 + 256);
    if (!t.ok()) {
        std::free(entries);
        return send_error(id, "alloc failed");
    }
    const uint32_t max_words = gpu_gp0_ring_max_words();
    t.add("{\"id\":%d,\"ok\":true,\"frame\":%d,\"count\":%u,\"max_words\":%u,\"entries\":[", id, frame, n, max_words);
    // Two stop marks: a new entry starts only with more than 256 bytes left, and a further word is
    // added only with more than 32 left, which keeps space for the brackets that follow.
    const size_t entry_stop = t.capacity() - 256, word_stop = t.capacity() - 32;
    for (uint32_t i = 0; i < n && t.size() < entry_stop; ++i) {
        const Gp0RingEntry& e = entries[i];
        t.add("%s{\"seq\":%u,\"op\":\"0x%02X\",\"n\":%u,\"src\":\"0x%08X\",\"ot\":%u,\"pc\":\"0x%08X\","
              "\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"w\":[",
              i ? "," : "", e.seq, e.op, e.n, e.src, e.ot, e.pc, e.func, e.ra);
        // "n" reports the entry's own word count while at most 12 words are listed. An entry with
        // n = 40 shows "n":40 and twelve values, so a reader must not use "n" as the array's
        // length.
        const uint32_t words = e.n < 12 ? e.n : 12;
        for (uint32_t k = 0; k < words && t.size() < word_stop; ++k) t.add("%s\"0x%08X\"", k ? "," : "", e.w[k]);
        t.add("]");
        // "csp" and "bld" appear only on entries with op 0x80, so readers have to treat them as
        // optional keys.
        if (e.op == 0x80) {
            t.add(",\"csp\":\"0x%08X\",\"bld\":[", e.csp);
            // The list ends at its first zero or after six values. With {A, B, 0, C} it prints A
            // and B and drops C.
            for (uint32_t k = 0; k < 6 && e.bld[k] != 0; ++k) t.add("%s\"0x%08X\"", k ? "," : "", e.bld[k]);
            t.add("]");
        }
        t.add("}");
    }
    t.add("]}");
    std::free(entries);
    debug_server_send_line(t.text());
}

extern "C" void handle_a0_history(int id, const char*) {
    ReplyText t(k_history_buffer);
    if (!t.ok()) return send_error(id, "OOM");
    // "count" is written before the list. If the text reaches k_a0_fill first, the reply holds
    // fewer uploads than "count" says.
    const uint32_t count = gpu_get_a0_count();
    t.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"uploads\":[", id, count);
    for (uint32_t i = 0; i < count && t.size() < k_a0_fill; ++i) {
        uint16_t x = 0, y = 0, w = 0, h = 0;
        uint32_t fw0 = 0, fw1 = 0, words = 0, func = 0, sp = 0, ra = 0, s1 = 0, s2 = 0, a0 = 0, a1 = 0, frame = 0;
        uint32_t stk[10] = {};
        gpu_get_a0_history(i, &x, &y, &w, &h, &fw0, &fw1, &words);
        gpu_get_a0_extra(i, &func, &sp, &ra, &s1, stk);
        gpu_get_a0_src(i, &s2, &a0, &a1, &frame);
        // The rectangle is fetched as unsigned 16-bit values but printed signed, so 0xFFFF shows
        // as -1.
        t.add("%s{\"i\":%u,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"words\":%u,"
              "\"func\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\","
              "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"frame\":%u,\"stk\":",
              i ? "," : "", i, int16_t(x), int16_t(y), int16_t(w), int16_t(h), fw0, fw1, words, func, sp, ra, s1, s2,
              a0, a1, frame);
        // append_word_array writes straight into the buffer and advances its own position. That
        // position starts at the current size and is stored back afterwards; without the second
        // step the closing brace would overwrite the array.
        size_t pos = t.size();
        append_word_array(t.data(), t.capacity(), &pos, stk, 10);
        t.set_size(pos);
        t.add("}");
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_c0_history(int id, const char*) {
    ReplyText t(k_history_buffer);
    if (!t.ok()) return send_error(id, "OOM");
    const uint32_t count = gpu_get_c0_count();
    t.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"total\":%llu,\"reads\":[", id, count,
          (unsigned long long)gpu_get_c0_total());
    // The loop also stops at k_c0_fill, so "count" can be larger than the number of reads listed.
    for (uint32_t i = 0; i < count && t.size() < k_c0_fill; ++i) {
        uint16_t x = 0, y = 0, w = 0, h = 0;
        uint32_t func = 0, sp = 0, s1 = 0, fw0 = 0, fw1 = 0, reads = 0;
        gpu_get_c0_history(i, &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads);
        // Rectangle and read count are printed signed here: a `reads` of 0xFFFFFFFF comes out as
        // -1.
        t.add("%s{\"i\":%u,\"frame\":%u,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"func\":\"0x%08X\",\"sp\":\"0x%08X\","
              "\"s1\":\"0x%08X\",\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"reads\":%d}",
              i ? "," : "", i, gpu_get_c0_frame(i), int16_t(x), int16_t(y), int16_t(w), int16_t(h), func, sp, s1, fw0,
              fw1, int32_t(reads));
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

// Arms the capture and replies at once. The quads are fetched later with handle_get_quads, so this
// reply confirms the arming and says nothing about captured data.
extern "C" void handle_capture_quads(int id, const char*) {
    gpu_arm_shaded_quad_capture();
    send_ok(id);
}

extern "C" void handle_get_quads(int id, const char*) {
    GpuShadedQuad quads[GPU_SHADED_QUAD_CAPACITY];
    uint32_t n = gpu_get_shaded_quad_capture(quads);
    if (n > GPU_SHADED_QUAD_CAPACITY) n = GPU_SHADED_QUAD_CAPACITY;
    ReplyText t(k_quads_buffer);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"quads\":[", id, n);
    for (uint32_t i = 0; i < n && t.size() < k_quads_fill; ++i) {
        const GpuShadedQuad& q = quads[i];
        // Corners are flattened to x0, y0, x1, y1 and so on. Colours keep their low 24 bits, so
        // 0x38FF8040 prints as 0xFF8040.
        t.add("%s{\"v\":[%d,%d,%d,%d,%d,%d,%d,%d],\"c\":[\"0x%06X\",\"0x%06X\",\"0x%06X\",\"0x%06X\"]}", i ? "," : "",
              q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.colour[0] & 0xFFFFFFu,
              q.colour[1] & 0xFFFFFFu, q.colour[2] & 0xFFFFFFu, q.colour[3] & 0xFFFFFFu);
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_gte_state(int id, const char*) {
    const CPUState* cpu = g_recorder_cpu;
    if (!cpu) return send_error(id, "no cpu");
    ReplyText t(2048);
    if (!t.ok()) return send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"gte_exec\":%llu,\"gte_ctrl\":", id, (unsigned long long)gte_get_exec_count());
    size_t pos = t.size();
    // The state keeps both register files in one array, data in entries 0 to 31 and control in 32
    // to 63. The reply gives the control half first.
    append_word_array(t.data(), t.capacity(), &pos, cpu->gte + 32, 32);
    t.set_size(pos);
    t.add(",\"gte_data\":");
    // The position is read again because the "gte_data" key has moved the end of the text since
    // the first array.
    pos = t.size();
    append_word_array(t.data(), t.capacity(), &pos, cpu->gte, 32);
    t.set_size(pos);
    t.add("}");
    debug_server_send_line(t.text());
}

extern "C" void handle_gte_ring_dump(int id, const char* line) {
    const int32_t count = count_key(line, "count", 64, 4096);
    const int newest = newest_key(line);
    const int32_t frame = json_get_int(line, "frame", -1);
    const int32_t offset = offset_key(line);
    int32_t render = json_get_int(line, "render", -1);
    // Only 0 and 1 are kept as render choices. An absent key or another number, such as 5, becomes
    // -1.
    if (render != 0 && render != 1) render = -1;
    // 720 bytes are set aside per entry, so the default of 64 entries uses a list buffer of 46,336
    // bytes. The lambdas may capture locals by reference because send_gte_list calls them before
    // it returns.
    send_gte_list(
        id, count * 720 + 256, "entries",
        [&](char* list, int size) { return gte_rtp_ring_dump_json(list, size, count, newest, frame, offset, render); },
        [&](ReplyText& t, int emitted) {
            t.add("\"total\":%llu,\"emitted\":%d,", (unsigned long long)gte_rtp_ring_total(), emitted);
        });
}

extern "C" void handle_gte_intpl_dump(int id, const char* line) {
    const int32_t count = count_key(line, "count", 64, 512);
    const int newest = newest_key(line);
    const int32_t frame = json_get_int(line, "frame", -1);
    const int32_t offset = offset_key(line);
    send_gte_list(
        id, count * 420 + 256, "entries",
        [&](char* list, int size) { return gte_intpl_ring_dump_json(list, size, count, newest, frame, offset); },
        [&](ReplyText& t, int emitted) {
            // The offset is echoed after clamping: a request with -3 gets "offset":0 back.
            t.add("\"total\":%llu,\"emitted\":%d,\"offset\":%d,", (unsigned long long)gte_intpl_ring_total(),
                  emitted, offset);
        });
}

extern "C" void handle_gte_frame_stats(int id, const char* line) {
    const int32_t frames = count_key(line, "frames", 120, 512);
    // 96 bytes per frame, so the default of 120 frames uses an 11,776-byte list buffer. Here the
    // list key is "frames", where the other GTE dumps use "entries".
    send_gte_list(
        id, frames * 96 + 256, "frames", [&](char* list, int size) { return gte_fstat_dump_json(list, size, frames); },
        [&](ReplyText& t, int emitted) { t.add("\"emitted\":%d,", emitted); });
}

// Takes a count alone; frame, offset and newest keys in the request have no effect. The running
// total is called "latch_total" here, not "total" as in the two ring dumps.
extern "C" void handle_gte_latch_dump(int id, const char* line) {
    const int32_t count = count_key(line, "count", 64, 256);
    send_gte_list(
        id, count * 720 + 256, "entries", [&](char* list, int size) { return gte_latch_dump_json(list, size, count); },
        [&](ReplyText& t, int emitted) {
            t.add("\"latch_total\":%llu,\"emitted\":%d,", (unsigned long long)gte_latch_total(), emitted);
        });
}
