// Guest thread, restore, status-register and probe traces. Only the thread
// context ring is filled (by the scheduler); the restore, thread-event and
// probe recorders record nothing and there is no status-register trace, so
// those commands accept their keys and answer their empty forms.
#include <initializer_list>

#include "debug/commands/exec_commands.h"
#include "debug/commands/exec_text.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/dispatch/scheduler.h"

using exec_cmd::ReplyText;

namespace {

constexpr int32_t k_ctx_default = 64;
// Only the stats reply uses this figure; no buffer of that size is set up here.
constexpr uint32_t k_sreg_capacity = 262144;

// tail is pasted straight after "available":0, so it must be empty or start with a comma and hold
// complete JSON members. The closing brace is added here, not by the caller.
void send_empty_list(int id, size_t buffer, const char* tail) {
    ReplyText t(buffer);
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0%s}", id, tail);
    debug_server_send_line(t.text());
}

}  // namespace

// Lists the newest records, oldest first. Records are numbered from 0 without wrapping and
// g_thread_ctx_ring_seq is the next number, so the newest one is total - 1.
extern "C" void handle_thread_ctx_ring(int id, const char* line) {
    int32_t count = json_get_int(line, "count", k_ctx_default);
    // Zero is allowed, unlike the count in handle_sreg_trace_dump, which is raised to 1.
    count = debug_cmd::clamp_i32(count, 0, int32_t(PSX_SCHED_RING_SIZE));
    // Read once, so that "total", "available" and the window below agree even if the counter moves
    // on meanwhile.
    const uint64_t total = g_thread_ctx_ring_seq;
    const uint64_t available = total < PSX_SCHED_RING_SIZE ? total : uint64_t(PSX_SCHED_RING_SIZE);
    const exec_cmd::Window w = exec_cmd::last_records(total, uint64_t(count), PSX_SCHED_RING_SIZE);
    // Sized from the window rather than the requested count: 240 bytes a row plus 256 for the
    // frame.
    ReplyText t(size_t(w.total - w.first) * 240 + 256);
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)available);
    // A separate flag is needed because the first record of the window may be skipped; testing s
    // against w.first would then leave a leading comma.
    bool first = true;
    for (uint64_t s = w.first; s < w.total; ++s) {
        // The slot is the record number modulo the ring size: in a ring of 8, record 13 would sit
        // in slot 5, where record 5 was before. The stored seq tells which of them is there now.
        const PsxThreadCtxEntry& e = g_thread_ctx_ring[s % PSX_SCHED_RING_SIZE];
        if (e.seq != s) continue;  // stale slot
        t.add("%s{\"seq\":%llu,\"frame\":%u,\"op\":\"%s\",\"tcb\":\"0x%08X\",\"resume_pc\":\"0x%08X\",\"sp\":\"0x%08X\","
              "\"ra\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\"}",
              first ? "" : ",", (unsigned long long)e.seq, e.frame, e.kind ? "restore" : "save", e.block, e.resume_pc,
              e.r29, e.r31, e.sr, e.epc);
        first = false;
    }
    t.add("]}\n");
    debug_server_send_line(t.text());
}

extern "C" void handle_restore_trace(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    send_empty_list(id, 256, ",\"entries\":[]");
}

// Needs byte_seq, unlike the plain restore listing. A missing key reads as -1, so 0 is a valid
// value, and a negative one gets the same error as a missing one.
extern "C" void handle_restore_trace_window(int id, const char* line) {
    const int32_t byte_seq = json_get_int(line, "byte_seq", -1);
    (void)json_get_int(line, "before", 0);
    (void)json_get_int(line, "after", 0);
    if (byte_seq < 0) return exec_cmd::send_error(id, "missing byte_seq");
    // 4u << 20 is 4,194,304 bytes, so the reply depends on an allocation of that size even though
    // its entry list is empty.
    ReplyText t(4u << 20);
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%d,\"entries\":[],\"emitted\":0}", id,
          byte_seq);
    debug_server_send_line(t.text());
}

extern "C" void handle_thread_trace(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    (void)json_get_int(line, "newest", 0);
    // The filter values are read and dropped; they have no effect on the reply.
    for (const char* key : {"seq_lo", "frame_lo", "frame_hi", "kind", "current_tcb", "target_tcb", "tcb"})
        exec_cmd::accept_number(line, key);
    send_empty_list(id, 256, ",\"entries\":[],\"emitted\":0,\"oldest_seq\":0");
}

extern "C" void handle_sreg_trace_dump(int id, const char* line) {
    // With nothing to list, count only sets the buffer size below: the default 256 asks for
    // 262,400 bytes and the maximum 4096 for 4,194,560.
    const int32_t count = debug_cmd::clamp_i32(json_get_int(line, "count", 256), 1, 4096);
    (void)json_get_int(line, "newest", 0);
    for (const char* key : {"seq_lo", "frame_lo", "frame_hi"}) exec_cmd::accept_number(line, key);
    // json_get_hex needs somewhere to store its result; the three keys share this one variable
    // because nobody reads it.
    uint32_t ignored = 0;
    for (const char* key : {"tcb", "func_lo", "func_hi"}) (void)json_get_hex(line, key, &ignored);
    send_empty_list(id, size_t(count) * 1024 + 256, ",\"oldest_seq\":0,\"entries\":[],\"emitted\":0");
}

extern "C" void handle_sreg_trace_find(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}", id);
}

extern "C" void handle_sreg_trace_stats(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"capacity\":%u}", id, k_sreg_capacity);
}

extern "C" void handle_probe_trace(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    // This send leaves the object and its array open and the next one closes them, so no other
    // reply may be sent in between.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[", id);
    debug_server_send_fmt("]}\n");
}

// The four clear commands have no records to drop, so they simply confirm.
extern "C" void handle_restore_trace_clear(int id, const char*) { send_ok(id); }
extern "C" void handle_thread_trace_clear(int id, const char*) { send_ok(id); }
extern "C" void handle_sreg_trace_clear(int id, const char*) { send_ok(id); }
extern "C" void handle_probe_clear(int id, const char*) { send_ok(id); }
