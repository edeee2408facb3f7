// Dirty-RAM interpreter state: counters, the per-PC table, page bitmaps,
// text-image verdicts and the last-event records, with two of those records
// saved as JSON files. Nothing here changes the interpreter's state.
#include <cstring>

#include "debug/commands/exec_commands.h"
#include "debug/commands/exec_text.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/coherence.h"

using exec_cmd::ReplyText;

namespace {

constexpr size_t k_stats_bytes = 65536;
// The reply is built with room to spare past its nominal size, so the fixed
// keys after the cut-off lists always fit and the line stays valid JSON.
constexpr size_t k_stats_room = 8192;
// Per-PC records stop once the text is longer than this, 2,049 bytes below k_stats_bytes, which
// leaves part of the nominal size to the bitmaps and counters that follow.
constexpr size_t k_per_pc_cut = 63487;
// Tested before each bitmap word after the first. A word takes 13 bytes with its comma, so a list
// can pass this mark by one word: at exactly 65,471 bytes one more is written and the text reaches
// 65,484.
constexpr size_t k_bitmap_cut = 65471;
constexpr size_t k_block_bytes = 4194304;
constexpr size_t k_flow_bytes = 2097152;
constexpr size_t k_insn_bytes = 16777216;
// 768 bytes below k_insn_bytes. A full instruction record takes about 560 bytes at its longest, so
// one that starts at this mark still fits together with the closing keys.
constexpr size_t k_insn_cut = 16776448;
constexpr size_t k_addr_field = 32;
constexpr size_t k_path_field = 512;

// When set, add_per_pc reads this table in place of the interpreter's own. Only the pointer is
// kept, so the table must outlive its use here and hold DIRTY_PC_TABLE_SIZE records.
const DirtyPcStats* s_test_pc_table = nullptr;

// Writes one key with a list of n words fetched through `word`. The first word goes in even past
// the cut, so a list is empty only when n is 0. A list that was cut has fewer words than n and
// carries no mark of it.
void add_bitmap(ReplyText& t, const char* key, uint32_t (*word)(uint32_t), uint32_t n) {
    t.add(",\"%s\":[", key);
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0 && t.size() > k_bitmap_cut) break;
        t.add("%s\"0x%08X\"", i ? "," : "", word(i));
    }
    t.add("]");
}

// Records in table order that pass the filter, the first `skip` of them left out.
void add_per_pc(ReplyText& t, uint32_t lo, uint32_t hi, uint64_t skip) {
    const DirtyPcStats* table = s_test_pc_table ? s_test_pc_table : dirty_ram_pc_table();
    uint64_t matching = 0, emitted = 0;
    t.add(",\"per_pc\":[");
    // With no table the loop does not run, and the reply still gets an empty list and three zero
    // counts.
    for (uint32_t i = 0; table && i < DIRTY_PC_TABLE_SIZE; ++i) {
        const DirtyPcStats& r = table[i];
        // The table's fields in order: entries counted per dispatch (hits),
        // instructions, resident checksum samples (entries), the checksum,
        // its valid flag and the last r31 (ext_ra).
        if (r.pc == 0 || r.entries == 0) continue;
        // The top three address bits are dropped, so the mirrors of one address compare equal:
        // 0x80012340 and 0xA0012340 both become 0x00012340. The range includes lo and leaves out
        // hi.
        const uint32_t phys = r.pc & 0x1FFFFFFFu;
        if (phys < lo || phys >= hi) continue;
        // A match is numbered before the skip and size tests, so per_pc_matching covers the whole
        // table even after the text is full.
        const uint64_t number = matching++;
        if (number < skip || t.size() > k_per_pc_cut) continue;
        t.add("%s{\"pc\":\"0x%08X\",\"hits\":%llu,\"insns\":%llu,\"entries\":%llu,\"occ_crc\":\"0x%08X\",\"occ_ok\":%u,"
              "\"ext_ra\":\"0x%08X\"}",
              emitted ? "," : "", r.pc, (unsigned long long)r.entries, (unsigned long long)r.insns,
              (unsigned long long)r.samples, r.resident_crc, unsigned(r.crc_valid), r.last_r31);
        ++emitted;
    }
    // With 4 matches and a skip of 10 this is 4, not 10. The text never shrinks here, so the
    // emitted records are one unbroken run, and a client gets the next page with skip set to
    // skipped plus emitted: 300 skipped and 250 emitted give 550.
    const uint64_t skipped = matching < skip ? matching : skip;
    t.add("],\"per_pc_matching\":%llu,\"per_pc_skipped\":%llu,\"per_pc_emitted\":%llu", (unsigned long long)matching,
          (unsigned long long)skipped, (unsigned long long)emitted);
}

// Leaves the seven extra fields out unless `full` is set. The record is built by two or three
// separate adds, each of which writes all of its text or none, so the caller must provide room for
// the whole record or the object may lose its middle or its end.
void add_insn_record(ReplyText& t, const DirtyInsnLogRecord& r, bool full) {
    t.add("{\"seq\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"next_pc\":\"0x%08X\",\"target\":\"0x%08X\","
          "\"before_s0\":\"0x%08X\",\"after_s0\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\","
          "\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\","
          "\"t1\":\"0x%08X\",\"t2\":\"0x%08X\"",
          (unsigned long long)r.seq, r.pc, r.insn, r.next_pc, r.target, r.before_s0, r.after_s0, r.sp, r.ra, r.v0,
          r.v1, r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.t2);
    if (full)
        t.add(",\"at\":\"0x%08X\",\"k0\":\"0x%08X\",\"k1\":\"0x%08X\",\"current_tcb\":\"0x%08X\",\"task_ptr\":\"0x%08X\","
              "\"task_mode\":\"0x%08X\",\"task_submode\":\"0x%08X\"",
              r.at, r.k0, r.k1, r.current_tcb, r.task_ptr, r.task_mode, r.task_submode);
    t.add(",\"frame\":%u,\"transferred\":%u}", r.frame, unsigned(r.transferred));
}

void add_block_record(ReplyText& t, const DirtyBlockLogRecord& r) {
    t.add("{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
          "\"a3\":\"0x%08X\",\"t0\":\"0x%08X\",\"t1\":\"0x%08X\",\"t2\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
          (unsigned long long)r.seq, r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.t0, r.t1, r.t2, r.sp, r.frame);
}

// Writes "[", the record when there is one, "]" and a newline to a new file
// named by the client (a plain name in the working folder).
void dump_file(int id, const char* line, const char* fallback, bool have_record, void (*render)(ReplyText&)) {
    char path[k_path_field];
    // The default is in place before the key is read, since nothing below checks whether the
    // request had a path.
    std::snprintf(path, sizeof path, "%s", fallback);
    json_get_str(line, "path", path, sizeof path);
    // Rendered in full before the file is opened, so running out of memory creates no file. The
    // short instruction record needs about 400 bytes and the block record less, so 1,024 holds
    // either.
    ReplyText object(1024);
    if (!object.ok()) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
        return;
    }
    if (have_record) render(object);
    // A name that fails either test is replaced before DumpFile sees it, so the client's text is
    // not used as a file name then. The cut test comes after the path was read because it concerns
    // that read.
    const bool usable = !debug_request_value_cut() && debug_bare_file_name(path);
    exec_cmd::DumpFile f(usable ? path : "");
    if (!f.opened()) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, debug_dump_open_error("open failed"));
        return;
    }
    // Without a record the object text is empty and the file holds just "[]" and a newline, which
    // is still a valid JSON list.
    f.put("[%s]\n", object.text());
    // The ok reply waits for the result of the close, so a client is told of a finished file only
    // after the close reported success.
    if (!f.close()) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"write failed\"}\n", id);
        return;
    }
    char escaped[k_path_field * 6];
    debug_json_escape(path, escaped, sizeof escaped);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, escaped, have_record ? 1 : 0);
}

// The result of read_address is not looked at: v starts as the fallback and keeps it unless the
// read stores a value.
uint32_t address_or(const char* line, const char* name, uint32_t fallback) {
    uint32_t v = fallback;
    exec_cmd::read_address(line, name, k_addr_field, &v);
    return v;
}

// Reports the log's counter and echoes the address range; the entry list is fixed as empty, so the
// range selects nothing. `available` is 1 once the counter has left zero.
void send_empty_log(int id, const char* line, size_t bytes, uint64_t total) {
    const uint32_t lo = address_or(line, "target_lo", 0);
    const uint32_t hi = address_or(line, "target_hi", 0xFFFFFFFFu);
    (void)json_get_int(line, "count", 0);
    ReplyText t(bytes);
    if (!t.ok()) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
        return;
    }
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\","
          "\"entries\":[],\"emitted\":0}\n",
          id, (unsigned long long)total, total ? 1 : 0, lo, hi);
    debug_server_send_line(t.text());
}

}  // namespace

extern "C" void handle_dirty_ram_stats(int id, const char* line) {
    uint32_t lo = 0, hi = 0xFFFFFFFFu;
    // Given bounds get the same mask as the PCs in add_per_pc, so a client may name either mirror.
    // The default upper bound stays unmasked at 0xFFFFFFFF, above every masked PC.
    if (exec_cmd::read_address(line, "lo", k_addr_field, &lo)) lo &= 0x1FFFFFFFu;
    if (exec_cmd::read_address(line, "hi", k_addr_field, &hi)) hi &= 0x1FFFFFFFu;
    const int32_t skip = json_get_int(line, "skip", 0);
    ReplyText t(k_stats_bytes + k_stats_room);
    if (!exec_cmd::have_buffer(id, t)) return;
    t.add("{\"id\":%d,\"ok\":true,\"blocks_run\":%llu,\"insns_run\":%llu,\"aborts\":%llu,\"guard_yields\":%llu,"
          "\"native_handoffs\":%llu,\"dirty_bitmap\":\"0x%08X\"",
          id, (unsigned long long)g_dirty_ram_blocks_run, (unsigned long long)g_dirty_ram_insns_run,
          (unsigned long long)g_dirty_ram_aborts, (unsigned long long)g_dirty_ram_guard_yields,
          (unsigned long long)g_dirty_ram_native_handoffs, dirty_ram_get_bitmap());
    // A negative skip counts as 0; cast directly it would become a huge number and hide every
    // record.
    add_per_pc(t, lo, hi, skip > 0 ? uint64_t(skip) : 0);
    // One word count serves all three bitmaps, so their words line up by index.
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    add_bitmap(t, "dirty_bitmap_words", dirty_ram_get_bitmap_word, words);
    uint64_t mismatches = 0;
    // Zeroed first, so the reply prints zeros for whatever the call leaves unset.
    TextExactMismatch last{};
    dirty_ram_text_exact_mismatch_stats(&mismatches, &last);
    t.add(",\"text_native_blocked\":%llu,\"text_diverged_pages\":%u,\"text_exact_mismatches\":%llu,"
          "\"text_exact_last_range\":\"0x%08X\",\"text_exact_last_len\":%u,\"text_exact_last_mismatch\":\"0x%08X\","
          "\"text_exact_last_live\":%u,\"text_exact_last_ref\":%u",
          (unsigned long long)dirty_ram_text_native_blocked(), dirty_ram_text_diverged_pages(),
          (unsigned long long)mismatches, last.range_start, last.range_len, last.first_diff, unsigned(last.ram_byte),
          unsigned(last.image_byte));
    add_bitmap(t, "text_modified_bitmap_words", dirty_ram_text_modified_bitmap_word, words);
    add_bitmap(t, "text_diverged_bitmap_words", dirty_ram_text_diverged_bitmap_word, words);
    t.add("}");
    debug_server_send_line(t.text());
}

extern "C" void handle_dirty_ram_unsupported(int id, const char*) {
    char reason[256];
    // The reason pointer may be null and then gives an empty text. The text is escaped because it
    // lands inside a JSON string.
    debug_json_escape(g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "", reason,
                      sizeof reason);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"aborts\":%llu,\"midblock\":%llu,\"entry\":\"0x%08X\","
                          "\"entry_ra\":\"0x%08X\",\"entry_sp\":\"0x%08X\",\"entry_insns\":%llu,\"last_pc\":\"0x%08X\","
                          "\"last_insn\":\"0x%08X\",\"reason\":\"%s\"}\n",
                          id, (unsigned long long)g_dirty_ram_aborts,
                          (unsigned long long)g_dirty_ram_unsupported_midblock, g_dirty_ram_last_unsupported_entry,
                          g_dirty_ram_last_unsupported_entry_ra, g_dirty_ram_last_unsupported_entry_sp,
                          (unsigned long long)g_dirty_ram_last_unsupported_insns, g_dirty_ram_last_unsupported_pc,
                          g_dirty_ram_last_unsupported_insn, reason);
}

extern "C" void handle_dirty_block_log(int id, const char* line) {
    send_empty_log(id, line, k_block_bytes, g_dirty_ram_block_log_seq);
}

extern "C" void handle_dirty_flow_log(int id, const char* line) {
    send_empty_log(id, line, k_flow_bytes, g_dirty_ram_flow_log_seq);
}

extern "C" void handle_dirty_insn_log(int id, const char* line) {
    const uint32_t lo = address_or(line, "pc_lo", 0);
    const uint32_t hi = address_or(line, "pc_hi", 0xFFFFFFFFu);
    const bool changed_only = json_get_int(line, "changed_only", 0) != 0;
    (void)json_get_int(line, "count", 0);
    ReplyText t(k_insn_bytes);
    if (!t.ok()) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
        return;
    }
    // The counter is read once, so `total`, `available` and the decision to show the record agree
    // within one reply.
    const uint64_t total = g_dirty_ram_insn_log_seq;
    const DirtyInsnLogRecord& r = g_dirty_ram_insn_log;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\","
          "\"changed_only\":%d,\"entries\":[",
          id, (unsigned long long)total, total ? 1 : 0, lo, hi, changed_only ? 1 : 0);
    // There is a single record, so `emitted` is 0 or 1. Its PC is compared as stored, without the
    // mask that the stats command applies, and pc_hi itself is outside the range. With
    // changed_only the record must also have changed s0.
    const bool show = total != 0 && r.pc >= lo && r.pc < hi && (!changed_only || r.before_s0 != r.after_s0) &&
                      t.size() <= k_insn_cut;
    if (show) add_insn_record(t, r, true);
    t.add("],\"emitted\":%d}\n", show ? 1 : 0);
    debug_server_send_line(t.text());
}

extern "C" void handle_dirty_insn_dump_file(int id, const char* line) {
    // The lambda captures nothing, which lets it convert to the plain function pointer dump_file
    // takes; one with captures would not compile here.
    dump_file(id, line, "dirty_insn_log.json", g_dirty_ram_insn_log_seq != 0,
              [](ReplyText& t) { add_insn_record(t, g_dirty_ram_insn_log, false); });
}

extern "C" void handle_dirty_block_dump_file(int id, const char* line) {
    dump_file(id, line, "dirty_block_log.json", g_dirty_ram_block_log_seq != 0,
              [](ReplyText& t) { add_block_record(t, g_dirty_ram_block_log); });
}

// Passing null returns handle_dirty_ram_stats to the interpreter's own table.
extern "C" void dirty_ram_commands_set_pc_table_for_test(const DirtyPcStats* table) { s_test_pc_table = table; }
