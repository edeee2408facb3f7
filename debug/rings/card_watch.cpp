// Memory-card read summaries, the data-write watch and their commands.
#include "debug/rings/card_watch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/host/text_util.h"
#include "runtime/include/psx_contract.h"

// Keeps two separate logs of memory-card activity and answers the debug commands that print or
// empty them. The read log is a plain table that stops accepting rows when full. The write log is
// a ring fed by a one-shot watch: arming stores a byte value with its context, and the first
// checked store whose low byte matches is logged and disarms the watch. Both logs stamp their
// entries with the cycle count and the current function and store addresses.
uint32_t g_card_data_watch_armed = 0;

namespace {
CardReadSummary s_summaries[CARD_READ_SUMMARIES];
// The count and the sequence number advance together and are reset together, so a row's seq equals
// its index in the table.
uint32_t s_summary_count = 0;
uint64_t s_summary_seq = 0;

uint8_t s_arm_value = 0, s_arm_idx = 0, s_arm_slot = 0;
uint16_t s_arm_state = 0;
CardDataWrite s_writes[CARD_DATA_WRITE_RING];
// Next slot to write; once the ring has wrapped, it is also the oldest entry.
uint32_t s_head = 0;
uint64_t s_total = 0;

using Kelvane::put_whole;
}  // namespace

// Keeps the first 32 reads since the last reset, not the latest: when the table is full, the call
// returns without touching anything.
extern "C" void card_read_summary_record(uint32_t slot, uint8_t cmd, uint16_t sector, uint8_t checksum,
                                         uint32_t data_idx, const uint8_t* data) {
    if (s_summary_count >= CARD_READ_SUMMARIES) return;
    CardReadSummary& s = s_summaries[s_summary_count];
    // Clearing the row first leaves dest_ram at zero until card_read_summary_set_dest fills it,
    // and data_peek at zero when no data is given.
    s = CardReadSummary{};
    s.seq = s_summary_seq++;
    s.cyc = psx_get_cycle_count();
    s.current_func = g_debug_current_func_addr;
    s.last_store_pc = g_debug_last_store_pc;
    s.sector = sector;
    s.slot = uint8_t(slot);
    s.cmd = cmd;
    s.checksum = checksum;
    s.data_idx = uint8_t(data_idx);
    // A non-null data pointer must have at least 16 readable bytes.
    if (data) std::memcpy(s.data_peek, data, sizeof s.data_peek);
    ++s_summary_count;
}

// Hands out the live table rather than a copy, so later records and resets show through the
// pointer.
extern "C" uint32_t card_read_summary_get(const CardReadSummary** array) {
    if (array) *array = s_summaries;
    return s_summary_count;
}

// Changes the newest row only, so it has to follow the record call it belongs to before another
// read is recorded. With an empty table it does nothing.
extern "C" void card_read_summary_set_dest(uint32_t dest) {
    if (s_summary_count) s_summaries[s_summary_count - 1].dest_ram = dest;
}

extern "C" void card_read_summary_reset(void) {
    std::memset(s_summaries, 0, sizeof s_summaries);
    s_summary_count = 0;
    s_summary_seq = 0;
}

// Arming again replaces the pending watch. Only value takes part in the match; state, idx and slot
// are kept to label the entry that results.
extern "C" void card_data_writes_arm(uint8_t value, uint32_t state, uint32_t idx, uint32_t slot) {
    s_arm_value = value;
    s_arm_state = uint16_t(state);
    s_arm_idx = uint8_t(idx);
    s_arm_slot = uint8_t(slot);
    g_card_data_watch_armed = 1;
}

extern "C" int card_data_writes_check(uint32_t addr, uint32_t value, uint32_t width) {
    // Only the low byte is compared, whatever the width: a stored 0x12345680 matches an armed
    // 0x80.
    if (!g_card_data_watch_armed || (value & 0xFFu) != s_arm_value) return 0;
    CardDataWrite& w = s_writes[s_head];
    w.seq = s_total++;
    w.cyc = psx_get_cycle_count();
    w.addr = addr;
    w.store_pc = g_debug_last_store_pc;
    w.func = g_debug_current_func_addr;
    w.value = value;
    w.mc_state = s_arm_state;
    w.mc_idx = s_arm_idx;
    w.width = uint8_t(width);
    w.slot = s_arm_slot;
    s_head = (s_head + 1) % CARD_DATA_WRITE_RING;
    // Disarming here gives at most one entry per arming; without it, each later store of the same
    // byte value would fill the ring.
    g_card_data_watch_armed = 0;
    return 1;
}

// The return value is the number of valid entries, which stops at the ring size, while total goes
// on counting. The newest entry lies just before head, wrapping at the ring's end.
extern "C" uint32_t card_data_writes_get(const CardDataWrite** ring, uint64_t* total, uint32_t* head) {
    if (ring) *ring = s_writes;
    if (total) *total = s_total;
    if (head) *head = s_head;
    return s_total < CARD_DATA_WRITE_RING ? uint32_t(s_total) : CARD_DATA_WRITE_RING;
}

// Also cancels a pending watch. The armed value and labels stay behind but have no effect while
// the flag is zero.
extern "C" void card_data_writes_reset(void) {
    std::memset(s_writes, 0, sizeof s_writes);
    s_total = 0;
    s_head = 0;
    g_card_data_watch_armed = 0;
}

extern "C" void card_watch_power_on_reset(void) {
    card_read_summary_reset();
    card_data_writes_reset();
    s_arm_value = 0;
    s_arm_state = 0;
    s_arm_idx = 0;
    s_arm_slot = 0;
}

extern "C" void handle_card_read_summary(int id, const char*) {
    static char buf[16384];
    size_t pos = 0;
    put_whole(buf, sizeof buf, &pos, "{\"id\":%d,\"ok\":true,\"count\":%u,\"cap\":%u,\"entries\":[", id,
              s_summary_count, CARD_READ_SUMMARIES);
    // Starting an entry only at or below 15871 leaves at least 513 of the 16384 bytes for it and
    // the closing brackets.
    for (uint32_t i = 0; i < s_summary_count && pos <= 15871; ++i) {
        const CardReadSummary& s = s_summaries[i];
        char peek[33];
        for (int k = 0; k < 16; ++k) std::snprintf(peek + 2 * k, 3, "%02X", s.data_peek[k]);
        put_whole(buf, sizeof buf, &pos,
            "%s{\"seq\":%llu,\"cyc\":%llu,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":%u,\"checksum\":\"0x%02X\","
            "\"data_idx\":%u,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"dest_ram\":\"0x%08X\","
            "\"data_peek\":\"%s\"}",
            i ? "," : "", (unsigned long long)s.seq, (unsigned long long)s.cyc, s.slot, s.cmd, s.sector, s.checksum,
            s.data_idx, s.current_func, s.last_store_pc, s.dest_ram, peek);
    }
    put_whole(buf, sizeof buf, &pos, "]}");
    debug_server_send_line(buf);
}

extern "C" void handle_card_read_summary_reset(int id, const char*) {
    card_read_summary_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

extern "C" void handle_card_data_writes(int id, const char* line) {
    int32_t count = json_get_int(line, "count", 256);
    if (count < 1) count = 1;
    if (count > int32_t(CARD_DATA_WRITE_RING)) count = CARD_DATA_WRITE_RING;
    const uint32_t avail = s_total < CARD_DATA_WRITE_RING ? uint32_t(s_total) : CARD_DATA_WRITE_RING;
    const uint32_t n = uint32_t(count) < avail ? uint32_t(count) : avail;
    static char buf[65536];
    size_t pos = 0;
    put_whole(buf, sizeof buf, &pos,
              "{\"id\":%d,\"ok\":true,\"total_seq\":%llu,\"avail\":%u,\"count\":%u,\"entries\":[", id,
              (unsigned long long)s_total, avail, n);
    for (uint32_t i = 0; i < n && pos <= 65023; ++i) {
        // Walks the newest n entries, oldest first. With head 2 and n 3, the slots are 4095, 0 and
        // 1; adding the ring size keeps the subtraction from going below zero.
        const CardDataWrite& w = s_writes[(s_head + CARD_DATA_WRITE_RING - n + i) % CARD_DATA_WRITE_RING];
        put_whole(buf, sizeof buf, &pos,
            "%s{\"seq\":%llu,\"cyc\":%llu,\"addr\":\"0x%08X\",\"value\":\"0x%08X\",\"width\":%u,\"mc_state\":%u,"
            "\"mc_idx\":%u,\"slot\":%u,\"store_pc\":\"0x%08X\",\"func\":\"0x%08X\"}",
            i ? "," : "", (unsigned long long)w.seq, (unsigned long long)w.cyc, w.addr, w.value, w.width, w.mc_state,
            w.mc_idx, w.slot, w.store_pc, w.func);
    }
    put_whole(buf, sizeof buf, &pos, "]}");
    debug_server_send_line(buf);
}

extern "C" void handle_card_data_writes_reset(int id, const char*) {
    card_data_writes_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}
