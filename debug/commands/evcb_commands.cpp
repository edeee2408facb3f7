// The guest kernel's event control block table read live from guest RAM, the
// EvCB walk ring (no recorder fills it) and the I_MASK write trace. The
// multi-line replies are sent in pieces, one line each.
#include "debug/commands/exec_commands.h"
#include "debug/commands/exec_text.h"
#include "debug/server/debug_server_core.h"
#include "debug/server/debug_startup.h"
#include "runtime/core/memory/memory.h"
#include "runtime/diag/hooks.h"

namespace {

// Guest addresses of two words: the first holds the address of the table, the second its size in
// bytes.
constexpr uint32_t k_evcb_base_ptr = 0x120;
constexpr uint32_t k_evcb_bytes_ptr = 0x124;
constexpr uint32_t k_counter_7514 = 0x7514;
constexpr uint32_t k_flag_755a = 0x755A;
constexpr uint32_t k_flag_75c0 = 0x75C0;
// Seven words for each block. The snapshot reads the first five, but the step from block to block
// must cover all 28 bytes.
constexpr uint32_t k_evcb_size = 28;
constexpr uint32_t k_evcb_max = 32;
constexpr uint32_t k_evcb_ring_cap = 4096;
// Must equal the length of the ring behind memory_get_imask_trace, because handle_imask_trace
// wraps its slots with it.
constexpr int k_imask_ring = 4096;

// Puts the word together from single byte reads, lowest byte first, so the address need not be
// aligned: bytes 78 56 34 12 give 0x12345678.
uint32_t read_word_le(uint32_t address) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v |= psx_read_byte(address + i) << (8 * i);
    return v;
}

struct Evcb {
    uint32_t class_id, status, spec, mode, handler;
};

}  // namespace

// Reads the table first and sends it afterwards. The registers a0, a1 and v0 are those at the time
// of the command.
extern "C" void handle_evcb_snapshot(int id, const char*) {
    const CPUState* cpu = debug_cpu_ptr;
    if (!cpu) return exec_cmd::send_error(id, "no cpu ptr");
    const uint32_t base = read_word_le(k_evcb_base_ptr);
    const uint32_t bytes = read_word_le(k_evcb_bytes_ptr);
    const uint32_t counter = read_word_le(k_counter_7514);
    const uint32_t flag_byte = psx_read_byte(k_flag_755a) & 0xFFu;
    const uint32_t flag_word = read_word_le(k_flag_75c0);
    const uint32_t by_size = bytes / k_evcb_size;
    const uint32_t entry_count = by_size < k_evcb_max ? by_size : k_evcb_max;

    Evcb table[k_evcb_max] = {};
    // Turns the guest address into an offset in RAM by dropping the segment bits: with a 2 MB
    // mask, 0x8000E028 becomes 0xE028.
    const uint32_t offset = base & g_psx_ram_mask & 0x7FFFFFu;
    for (uint32_t i = 0; bytes >= k_evcb_size && i < entry_count; ++i) {
        // Computed in 64 bits so that the comparison with the RAM size cannot be fooled by
        // wrap-around.
        const uint64_t at = uint64_t(offset) + uint64_t(k_evcb_size) * i;
        if (at + k_evcb_size > g_psx_ram_size) break;  // would cross the end of RAM: stays zero
        const uint32_t a = uint32_t(at);
        table[i] = {read_word_le(a), read_word_le(a + 4), read_word_le(a + 8), read_word_le(a + 12),
                    read_word_le(a + 16)};
    }

    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"snapshot\":", id);
    // Both sequence numbers are fixed at the largest 64-bit value, because this snapshot is taken
    // live and has no place in the ring.
    debug_server_send_fmt("{\"seq\":18446744073709551615,\"fn_entry_seq\":18446744073709551615,\"tag\":\"entry\","
                          "\"evcb_base\":\"0x%08X\",\"evcb_total_bytes\":%u,\"entry_count\":%u,\"a0\":\"0x%08X\","
                          "\"a1\":\"0x%08X\",\"v0\":\"0x%08X\",\"counter_7514\":%u,\"flag_755A\":\"0x%08X\","
                          "\"flag_75C0\":\"0x%08X\",\"frame\":%u,\"entries\":[",
                          base, bytes, entry_count, cpu->gpr[4], cpu->gpr[5], cpu->gpr[2], counter, flag_byte,
                          flag_word, uint32_t(g_frame_count));
    // Below one whole EvCB the list stays empty; from two on, all that the
    // size holds (at most 32) are listed.
    uint32_t listed = 0;
    // A size of 27 bytes lists nothing, 28 lists one block, 448 lists 16, and anything from 896 up
    // lists 32. Blocks the loop above did not reach are listed as zeros.
    if (bytes >= k_evcb_size) listed = bytes >= 2 * k_evcb_size ? (by_size < k_evcb_max ? by_size : k_evcb_max) : 1;
    for (uint32_t i = 0; i < listed; ++i) {
        if (i) debug_server_send_fmt(",");
        const Evcb& e = table[i];
        debug_server_send_fmt("{\"i\":%u,\"class\":\"0x%08X\",\"status\":\"0x%08X\",\"spec\":\"0x%08X\","
                              "\"mode\":\"0x%08X\",\"fhandler\":\"0x%08X\"}",
                              i, e.class_id, e.status, e.spec, e.mode, e.handler);
    }
    debug_server_send_fmt("]}");
    debug_server_send_fmt("}");
}

extern "C" void handle_evcb_walk_dump(int id, const char* line) {
    (void)json_get_int(line, "count", 0);
    // The ring is only tested for being there; its contents are not read.
    if (!debug_ring_get(DEBUG_RING_EVCB)) return exec_cmd::send_error(id, "evcb ring not allocated");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"shown\":0,"
                          "\"snapshots\":[",
                          id);
    debug_server_send_fmt("]}");
}

extern "C" void handle_evcb_walk_stats(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"unwound_count\":0,"
                          "\"pending_active\":0,\"ring_cap\":%u,\"max_entries\":%u}\n",
                          id, k_evcb_ring_cap, k_evcb_max);
}

// Sends the last count mask writes, oldest first. With only_b7c, the filter works inside that
// window, so "count" gives the window size and can be larger than the number of entries listed.
extern "C" void handle_imask_trace(int id, const char* line) {
    int32_t count = json_get_int(line, "count", 64);
    const bool only_b7c = json_get_int(line, "only_b7c", 0) != 0;
    int next = 0, total = 0;
    const PsxImaskTraceRecord* ring = memory_get_imask_trace(&next, &total);
    if (count < 1) count = 1;
    int n = count < total ? count : total;
    // This limit also keeps the slot formula below from going negative.
    if (n > k_imask_ring) n = k_imask_ring;
    if (!ring) n = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"bit7_sets\":%u,\"bit7_clears\":%u,\"total\":%d,\"count\":%d,"
                          "\"entries\":[",
                          id, memory_get_imask_bit7_set_count(), memory_get_imask_bit7_clear_count(), total, n);
    bool first = true;
    for (int k = 0; k < n; ++k) {
        // next is taken as the slot after the newest record. With next 2 and n 5, the slots are
        // 4093, 4094, 4095, 0 and 1.
        const PsxImaskTraceRecord& r = ring[(next - n + k_imask_ring + k) % k_imask_ring];
        if (only_b7c && !r.bit7_cleared) continue;
        if (!first) debug_server_send_fmt(",");
        debug_server_send_fmt("{\"old\":\"0x%03X\",\"new\":\"0x%03X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"w\":%u,"
                              "\"b7s\":%u,\"b7c\":%u,\"exc\":%u}",
                              r.old_mask, r.new_mask, r.func_addr, r.store_pc, unsigned(r.width),
                              unsigned(r.bit7_set), unsigned(r.bit7_cleared), unsigned(r.in_exception));
        first = false;
    }
    debug_server_send_fmt("]}");
}
