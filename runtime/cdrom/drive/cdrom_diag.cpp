// Diagnostics rings of the drive: trace, command history, sector history,
// timing records and read bursts. They never influence emulation.
#include <time.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/include/psx_contract.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"
#include "runtime/state/netplay.h"
#include "runtime/diag/hooks.h"

namespace Kelvane {

// What a trace record keeps of the drive, written as it stands: three runs
// of the drive's state copied whole, the rest plain words. The readers' records
// are made from these only when the ring is read (cdrom_debug_get_trace).
struct CdromTraceRaw {
    uint8_t head[64];   // the drive's state from its first field (the registers, counts, pending command)
    uint8_t fifo[16];   // from the data FIFO's size (its position, the read delay)
    uint8_t read[8];    // from the reading flag (the read command)
    int32_t value, value2, func_addr, store_pc, frame, i_stat, cycles_to_pending;
    uint8_t kind, flag;
};

// The drive's diagnostic rings. The big ones are allocated on first use so a
// run without them stays small, and are cleared in place, never freed.
struct CdromRings {
    CdromTraceRaw* trace;
    uint64_t trace_seq;
    CdromTraceRecord* trace_read;  // the readers' records, made up to trace_read_seq
    uint64_t trace_read_seq;
    CdromCommandRecord* history;
    uint64_t history_seq;
    CdromSectorHistoryRecord* sectors;
    uint64_t sector_seq;
    CdromTimingRecord timing[CDROM_TIMING_CAPACITY];
    uint64_t timing_total;
    // Indexed by burst_count modulo the capacity, so once the ring is full a new burst replaces
    // the oldest.
    CdromBurstRecord bursts[CDROM_BURST_CAPACITY];
    uint32_t burst_count;
    // Statistics start at this sequence number and cycle. Moving the window leaves the older
    // records in place.
    uint64_t timing_reset_seq, timing_reset_cycle;  // the statistics window
};
static CdromRings s_rings;
bool g_cdrom_diag_reader = false;

// On for any text but empty or exactly "0".
static const EnvFlag s_bisect_switch{"PSX_RB_CD_BISECT", ENV_UNLESS_EXACTLY_0 | ENV_EMPTY_IS_UNSET, 0};
static const EnvFlag s_dma_trace_switch{"PSX_CD_DMA_TRACE", ENV_UNLESS_EXACTLY_0 | ENV_EMPTY_IS_UNSET, 0};

bool cdrom_env_bisect() { return s_bisect_switch.get() != 0; }
bool cdrom_env_dma_trace() { return s_dma_trace_switch.get() != 0; }

// Allocates n zeroed elements the first time. If that fails the pointer stays null, the caller
// drops its record, and the next call tries again.
template <class T>
static T* ring(T*& p, size_t n) {
    if (!p) p = static_cast<T*>(std::calloc(n, sizeof(T)));
    return p;
}

int32_t cdrom_frame_now() { return int32_t(uint32_t(g_frame_count)); }

// Monotonic host time, so changes to the wall clock cannot make a burst appear to run backwards. A
// time of 1 s and 500000000 ns gives 1500.
static int64_t host_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// While recording, every register access leaves a record: the first allocates the ring out of
// line and makes its record again, so the rest save no registers around a
// call they never make.
[[gnu::noinline, gnu::cold]] static void trace_ring_first(uint8_t kind, int32_t value, int32_t value2, uint8_t flag) {
    if (ring(s_rings.trace, CDROM_RING_CAPACITY)) trace_cdrom_write(kind, value, value2, flag);
}

void trace_cdrom_write(uint8_t kind, int32_t value, int32_t value2, uint8_t flag) {
    CdromTraceRaw* const r = s_rings.trace;
    if (!r) [[unlikely]]
        return trace_ring_first(kind, value, value2, flag);
    CdromTraceRaw& t = r[s_rings.trace_seq++ & (CDROM_RING_CAPACITY - 1)];
    std::memcpy(t.head, &g_cdrom, sizeof t.head);
    std::memcpy(t.fifo, &g_cdrom.fifo.size, sizeof t.fifo);
    std::memcpy(t.read, &g_cdrom.reading, sizeof t.read);
    t.value = value;
    t.value2 = value2;
    t.func_addr = int32_t(g_debug_current_func_addr);
    t.store_pc = int32_t(g_debug_last_store_pc);
    t.frame = cdrom_frame_now();
    t.i_stat = int32_t(i_stat);
    t.kind = kind;
    t.flag = flag;
    // The count is read only for a pending response: most records have none.
    uint64_t left = 0;
    if (g_cdrom.pending.active) {
        const uint64_t n = cdrom_now();
        left = g_cdrom.pending.due > n ? g_cdrom.pending.due - n : 0;
    }
    t.cycles_to_pending = int32_t(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
}

// A field of the drive's state out of the run a record copied from `base`.
#define TRACE_FIELD(run, base, field)                                                                      \
    ([&] {                                                                                                  \
        constexpr size_t at = offsetof(CdromState, field) - offsetof(CdromState, base);                     \
        static_assert(offsetof(CdromState, field) >= offsetof(CdromState, base) &&                          \
                      at + sizeof(CdromState{}.field) <= sizeof(run));                                      \
        decltype(CdromState{}.field) v;                                                                     \
        std::memcpy(&v, (run) + at, sizeof v);                                                              \
        return v;                                                                                           \
    }())

static void trace_record_make(const CdromTraceRaw& r, uint64_t seq, CdromTraceRecord& t) {
    t.seq = seq;
    t.value = r.value;
    t.value2 = r.value2;
    t.func_addr = r.func_addr;
    t.store_pc = r.store_pc;
    t.frame = r.frame;
    t.i_stat = r.i_stat;
    t.kind = r.kind;
    t.flag = r.flag;
    t.index_reg = TRACE_FIELD(r.head, index_reg, index_reg);
    t.stat_reg = TRACE_FIELD(r.head, index_reg, stat_reg);
    t.irq_enable = TRACE_FIELD(r.head, index_reg, irq_enable);
    t.irq_flag = TRACE_FIELD(r.head, index_reg, irq_flag);
    t.param_count = uint8_t(TRACE_FIELD(r.head, index_reg, param_count));
    t.response_read = uint8_t(TRACE_FIELD(r.head, index_reg, response_read));
    t.response_count = uint8_t(TRACE_FIELD(r.head, index_reg, response_count));
    t.request_reg = TRACE_FIELD(r.head, index_reg, request_reg);
    t.mode_reg = TRACE_FIELD(r.head, index_reg, mode_reg);
    t.pending_cmd = TRACE_FIELD(r.head, index_reg, pending.command);
    t.pending_active = uint8_t(TRACE_FIELD(r.head, index_reg, pending.active));
    t.reading = uint8_t(TRACE_FIELD(r.read, reading, reading));
    t.read_cmd = TRACE_FIELD(r.read, reading, read_cmd);
    t.fifo_pos = TRACE_FIELD(r.fifo, fifo.size, fifo.position);
    t.fifo_size = TRACE_FIELD(r.fifo, fifo.size, fifo.size);
    t.data_fifo_has_data = t.fifo_pos < t.fifo_size;
    t.cycles_to_pending = r.cycles_to_pending;
    t.read_delay = TRACE_FIELD(r.fifo, fifo.size, read_delay);
}
#undef TRACE_FIELD

// The readers' ring brought up to the records written since it was last read
// (the ring's capacity of them at most: older ones were overwritten).
static const CdromTraceRecord* trace_records_made() {
    if (!s_rings.trace) return nullptr;
    if (!ring(s_rings.trace_read, CDROM_RING_CAPACITY)) return nullptr;
    const uint64_t end = s_rings.trace_seq;
    uint64_t seq = s_rings.trace_read_seq;
    if (end - seq > CDROM_RING_CAPACITY) seq = end - CDROM_RING_CAPACITY;
    for (; seq < end; ++seq) {
        const uint32_t i = uint32_t(seq & (CDROM_RING_CAPACITY - 1));
        trace_record_make(s_rings.trace[i], seq, s_rings.trace_read[i]);
    }
    s_rings.trace_read_seq = end;
    return s_rings.trace_read;
}

[[gnu::noinline, gnu::cold]] static CdromCommandRecord* history_ring_first() {
    return ring(s_rings.history, CDROM_COMMAND_HISTORY_CAPACITY);
}

// The first n of 16 bytes, the rest zero: two words each way, masked, with no
// call for a count only known here.
static inline void copy16_counted(uint8_t* out, const uint8_t* src, uint32_t n) {
    uint64_t w[2] = {0, 0};
    if (n) std::memcpy(w, src, sizeof w);
    const auto keep = [](uint32_t bytes) { return bytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bytes)) - 1u; };
    w[0] &= keep(n);
    w[1] &= n > 8 ? keep(n - 8) : 0;
    std::memcpy(out, w, sizeof w);
}

void command_history_write(uint8_t kind, uint8_t command, const uint8_t* params, int count) {
    CdromCommandRecord* r = s_rings.history;
    if (!r) [[unlikely]] {
        r = history_ring_first();
        if (!r) return;
    }
    CdromCommandRecord& h = r[s_rings.history_seq & (CDROM_COMMAND_HISTORY_CAPACITY - 1)];
    // Every field is written below; of the two byte lists, what follows their counts is zero.
    h.seq = s_rings.history_seq++;
    h.cycle = cdrom_now();
    h.frame = cdrom_frame_now();
    h.func_addr = int32_t(g_debug_current_func_addr);
    h.store_pc = int32_t(g_debug_last_store_pc);
    h.i_stat = int32_t(i_stat);
    h.kind = kind;
    h.command = command;
    h.param_count = uint8_t(count > 16 ? 16 : count < 0 ? 0 : count);
    copy16_counted(h.params, params, params ? h.param_count : 0);
    h.stat_reg = g_cdrom.stat_reg;
    h.request_reg = g_cdrom.request_reg;
    h.irq_enable = g_cdrom.irq_enable;
    h.irq_flag = g_cdrom.irq_flag;
    h.mode_reg = g_cdrom.mode_reg;
    h.seek_min = g_cdrom.seek_min;
    h.seek_sec = g_cdrom.seek_sec;
    h.seek_sect = g_cdrom.seek_sect;
    h.read_min = uint8_t(g_cdrom.read_min);
    h.read_sec = uint8_t(g_cdrom.read_sec);
    h.read_sect = uint8_t(g_cdrom.read_sect);
    h.read_cmd = g_cdrom.read_cmd;
    h.reading = uint8_t(g_cdrom.reading);
    h.pending_cmd = g_cdrom.pending.command;
    h.pending_active = uint8_t(g_cdrom.pending.active);
    h.queued_cmd = g_cdrom.queued_cmd.command;
    h.queued_valid = uint8_t(g_cdrom.queued_cmd.valid);
    h.response_count = uint8_t(g_cdrom.response_count > 16 ? 16 : g_cdrom.response_count);
    copy16_counted(h.response, g_cdrom.response_fifo, h.response_count);
}

// Writes bytes as comma-separated hex, or "-" when there are none, so that the log field is never
// blank.
static void hex_list(char* out, size_t cap, const uint8_t* b, int n) {
    if (!b || n <= 0) {
        std::snprintf(out, cap, "-");
        return;
    }
    size_t used = 0;
    out[0] = 0;
    // Each further byte needs three characters and the terminator. Sixteen bytes take 2 + 15 * 3 =
    // 47 characters; before the last one used is 44, and 44 + 4 < 49 just holds. A buffer of 48
    // would lose that byte.
    for (int i = 0; i < n && used + 4 < cap; ++i)
        used += size_t(std::snprintf(out + used, cap - used, i ? ",%02x" : "%02x", b[i]));
}

[[gnu::noinline, gnu::cold]] void cd_bisect_cmd_print(const char* tag, uint8_t command, const uint8_t* params,
                                                      int count) {
    char ptxt[49], rtxt[49];
    hex_list(ptxt, sizeof ptxt, params, count > 16 ? 16 : count);
    hex_list(rtxt, sizeof rtxt, g_cdrom.response_fifo, g_cdrom.response_count);
    const int tracks = g_cdrom_host.image ? int(iso_cdda_track_count(g_cdrom_host.image)) : 0;
    const int td = (command == 0x14 && g_cdrom_host.image) ? int(iso_cdda_sector_count(g_cdrom_host.image)) : -1;
    std::fprintf(stderr,
                 "kelvane: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s "
                 "irq_f=%02x mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d "
                 "rMSF=%02d:%02d:%02d tracks=%d td_lba=%d resim=%d\n",
                 tag, 0u, (unsigned long long)cdrom_now(), 0u, command, count, ptxt, g_cdrom.stat_reg,
                 g_cdrom.response_count, rtxt, g_cdrom.irq_flag, g_cdrom.mode_reg, g_cdrom.reading,
                 g_cdrom.pending.active, g_cdrom.pending.companion, g_cdrom.pending.command, g_cdrom.seek_min,
                 g_cdrom.seek_sec, g_cdrom.seek_sect, g_cdrom.setloc_lba, g_cdrom.read_min, g_cdrom.read_sec,
                 g_cdrom.read_sect, command == 0x13 ? tracks : 0, td, 0);
}

// Clears the records and restarts every sequence at 0. The allocated rings are kept, and the
// statistics window goes back to 0 with the timing counter so that the difference between them
// cannot wrap.
void cdrom_diag_reset() {
    cdrom_debug_clear_trace();
    cdrom_debug_clear_command_history();
    cdrom_debug_clear_sector_history();
    std::memset(s_rings.timing, 0, sizeof s_rings.timing);
    s_rings.timing_total = 0;
    std::memset(s_rings.bursts, 0, sizeof s_rings.bursts);
    s_rings.burst_count = 0;
    s_rings.timing_reset_seq = s_rings.timing_reset_cycle = 0;
}

// Opens the timing record for one sector and returns a handle that the functions below use to fill
// in the rest.
uint64_t cd_timing_begin_sector(int32_t lba) {
    const uint64_t seq = s_rings.timing_total++;
    CdromTimingRecord& r = s_rings.timing[seq & (CDROM_TIMING_CAPACITY - 1)];
    std::memset(&r, 0, sizeof r);
    r.seq = seq;
    r.actual = cdrom_now();
    // Without a planned time the sector counts as exactly on schedule, because both fields then
    // hold the same cycle.
    r.scheduled = g_cdrom.timing_next_due ? g_cdrom.timing_next_due : r.actual;
    r.frame = cdrom_frame_now();
    r.lba = lba;
    return seq + 1;  // 0 means "no record" to callers
}

// Turns a handle back into its record, or null. The sequence comparison rejects a slot that a
// later sector has reused. The check against the total is needed too: after a reset slot 0 is all
// zeros and would otherwise match handle 1.
static CdromTimingRecord* timing_slot(uint64_t handle) {
    if (handle == 0) return nullptr;
    const uint64_t seq = handle - 1;
    CdromTimingRecord& r = s_rings.timing[seq & (CDROM_TIMING_CAPACITY - 1)];
    return r.seq == seq && seq < s_rings.timing_total ? &r : nullptr;
}

// Stores only the cycle. The statistics use it when flag 0x10 is set on the record as well.
void cd_timing_arm_irq(uint64_t handle) {
    if (CdromTimingRecord* r = timing_slot(handle)) r->arm_cycle = cdrom_now();
}

// Flags add up and are not removed here. The statistics read 0x01 as a data sector, 0x02 as a DMA
// refill, 0x04 as pended, 0x08 as lost, 0x10 as interrupt armed and 0x20 as exposed.
void cd_timing_flag(uint64_t handle, uint8_t flags) {
    if (CdromTimingRecord* r = timing_slot(handle)) r->flags |= flags;
}

// Only the first exposure sets the cycle; flag 0x20 makes later calls do nothing, so the delay is
// not stretched by repeats.
void cd_timing_mark_exposed(uint64_t handle) {
    CdromTimingRecord* r = timing_slot(handle);
    if (r && !(r->flags & 0x20)) {
        r->flags |= 0x20;
        r->exposure_cycle = cdrom_now();
    }
}

void cdrom_burst_note_sector() {
    const int32_t frame = cdrom_frame_now();
    if (s_rings.burst_count > 0) {
        CdromBurstRecord& last = s_rings.bursts[(s_rings.burst_count - 1) % CDROM_BURST_CAPACITY];
        // A gap of up to 30 frames continues the burst: with last_frame 100, a sector in frame 130
        // joins it and one in frame 131 starts a new one.
        if (last.last_frame + 30 >= frame) {
            last.last_frame = frame;
            last.last_tick = host_ms();
            ++last.sectors;
            return;
        }
    }
    CdromBurstRecord& b = s_rings.bursts[s_rings.burst_count % CDROM_BURST_CAPACITY];
    std::memset(&b, 0, sizeof b);
    b.first_frame = b.last_frame = frame;
    b.first_tick = b.last_tick = host_ms();
    b.sectors = 1;
    // Speed settings are taken once, when the burst opens, so a change halfway through does not
    // show. While a warm route is active its own rate is stored and the divisor is 0.
    b.rate = cdrom_warm_route_active() ? cdrom_warm_route_rate() : g_instant_max_per_frame;
    b.divisor = cdrom_warm_route_active() ? 0 : g_disc_speed_divisor;
    ++s_rings.burst_count;
}

// The sub argument must point to at least four bytes, because it is copied without a null check.
// The data pointer may be null, which leaves the excerpt zero.
void cdrom_sector_history_note(int32_t lba, const uint8_t* data, int32_t length, uint8_t header_mode,
                               const uint8_t* sub, bool have_raw, bool delivered, bool xa_decoded, bool xa_filtered) {
    CdromSectorHistoryRecord* r = ring(s_rings.sectors, CDROM_SECTOR_HISTORY_CAPACITY);
    if (!r) return;
    CdromSectorHistoryRecord& h = r[s_rings.sector_seq & (CDROM_SECTOR_HISTORY_CAPACITY - 1)];
    std::memset(&h, 0, sizeof h);
    h.seq = s_rings.sector_seq++;
    h.lba = lba;
    h.length = length;
    h.frame = cdrom_frame_now();
    h.mode_reg = g_cdrom.mode_reg;
    h.have_raw = have_raw;
    h.header_mode = header_mode;
    std::memcpy(h.subheader, sub, 4);
    h.delivered = delivered;
    h.xa_decoded = xa_decoded;
    h.xa_filtered = xa_filtered;
    // This is a fixed 128 even for a shorter sector; a reader has to use length to tell data from
    // the zero fill after it.
    h.excerpt_len = 128;
    if (data) std::memcpy(h.excerpt, data, size_t(length < 128 ? (length > 0 ? length : 0) : 128));
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" uint64_t cdrom_debug_get_trace(const CdromTraceRecord** out) {
    if (out) *out = trace_records_made();
    return s_rings.trace_seq;
}
extern "C" uint64_t cdrom_debug_get_command_history(const CdromCommandRecord** out) {
    if (out) *out = s_rings.history;
    return s_rings.history_seq;
}
extern "C" uint64_t cdrom_debug_get_sector_history(const CdromSectorHistoryRecord** out) {
    if (out) *out = s_rings.sectors;
    return s_rings.sector_seq;
}
extern "C" void cdrom_diag_record(int on) { g_cdrom_diag_reader = on != 0; }
extern "C" int cdrom_diag_recording(void) { return g_cdrom_diag_reader ? 1 : 0; }
extern "C" void cdrom_debug_clear_trace(void) {
    if (s_rings.trace) std::memset(s_rings.trace, 0, sizeof(CdromTraceRaw) * CDROM_RING_CAPACITY);
    if (s_rings.trace_read) std::memset(s_rings.trace_read, 0, sizeof(CdromTraceRecord) * CDROM_RING_CAPACITY);
    s_rings.trace_seq = s_rings.trace_read_seq = 0;
}
extern "C" void cdrom_debug_clear_command_history(void) {
    if (s_rings.history) std::memset(s_rings.history, 0, sizeof(CdromCommandRecord) * CDROM_COMMAND_HISTORY_CAPACITY);
    s_rings.history_seq = 0;
}
extern "C" void cdrom_debug_clear_sector_history(void) {
    if (s_rings.sectors)
        std::memset(s_rings.sectors, 0, sizeof(CdromSectorHistoryRecord) * CDROM_SECTOR_HISTORY_CAPACITY);
    s_rings.sector_seq = 0;
}
static const CdromTimingRecord* timing_held(uint64_t seq) {
    const CdromTimingRecord& r = s_rings.timing[seq & (CDROM_TIMING_CAPACITY - 1)];
    if (seq < s_rings.timing_total && s_rings.timing_total - seq <= CDROM_TIMING_CAPACITY && r.seq == seq) return &r;
    return nullptr;
}
extern "C" int cdrom_timing_record(uint64_t seq, CdromTimingRecord* out) {
    const CdromTimingRecord* r = timing_held(seq);
    if (!r) return 0;
    if (out) *out = *r;
    return 1;
}
extern "C" uint64_t cdrom_timing_total(void) { return s_rings.timing_total; }
extern "C" uint32_t cdrom_get_burst_total(void) { return s_rings.burst_count; }
extern "C" uint32_t cdrom_get_bursts(CdromBurstRecord* out, uint32_t max) {
    if (!out) return 0;
    uint32_t n = max < CDROM_BURST_CAPACITY ? max : CDROM_BURST_CAPACITY;
    if (n > s_rings.burst_count) n = s_rings.burst_count;
    for (uint32_t i = 0; i < n; ++i) out[i] = s_rings.bursts[(s_rings.burst_count - 1 - i) % CDROM_BURST_CAPACITY];
    return n;
}

// Starts a new statistics window without erasing records, so cdrom_timing_record can still return
// sectors from before it. The probe counts and sums start over as well.
extern "C" void cdrom_timing_reset(void) {
    s_rings.timing_reset_seq = s_rings.timing_total;
    s_rings.timing_reset_cycle = cdrom_now();
    g_cdrom_stats.stream_starts = 0;
    for (uint64_t* p : {g_cdrom_stats.probe_read_start, g_cdrom_stats.probe_pause, g_cdrom_stats.probe_seek,
                        g_cdrom_stats.probe_motor, g_cdrom_stats.probe_stop})
        p[0] = p[1] = 0;
}

namespace {
struct Spread {
    uint64_t count, sum, max;
    void add(uint64_t v) {
        ++count;
        sum += v;
        if (v > max) max = v;
    }
    // Whole-number average, rounded down; an empty set gives 0 and avoids a division by zero.
    uint64_t avg() const { return count ? sum / count : 0; }
};
}  // namespace

// Writes a list of JSON members without the surrounding braces, which the caller must supply. Text
// that does not fit is cut off, still with a terminator.
extern "C" void cdrom_timing_stats_json(char* buffer, int32_t size) {
    if (!buffer || size < 1) return;
    const uint64_t total = s_rings.timing_total;
    const uint64_t records = total - s_rings.timing_reset_seq;
    // Records in the window that newer ones have already overwritten. With ten more than the
    // capacity, dropped is 10 and the loop begins ten records after the window start.
    const uint64_t dropped = records > CDROM_TIMING_CAPACITY ? records - CDROM_TIMING_CAPACITY : 0;
    uint64_t data = 0, exact = 0, early = 0, pended = 0, lost = 0, refills = 0, over_sector = 0;
    uint64_t bins[5] = {0, 0, 0, 0, 0};
    Spread late{}, armed{}, exposed{};
    uint64_t first_scheduled = UINT64_MAX, last_actual = 0;
    for (uint64_t seq = s_rings.timing_reset_seq + dropped; seq < total; ++seq) {
        const CdromTimingRecord* r = timing_held(seq);
        // Records without the data flag 0x01 are left out of every figure below, though they do
        // count in records.
        if (!r || !(r->flags & 0x01)) continue;
        ++data;
        // Bin 0 is for exact sectors and bins 1 to 4 for late ones, up to 64, 1024 and 5000 cycles
        // and beyond: 65 late falls in bin 2, 5001 in bin 4. Early sectors are counted but get no
        // bin.
        if (r->actual == r->scheduled) {
            ++exact;
            ++bins[0];
        } else if (r->actual < r->scheduled) {
            ++early;
        } else {
            const uint64_t d = r->actual - r->scheduled;
            late.add(d);
            ++bins[d <= 64 ? 1 : d <= 1024 ? 2 : d <= 5000 ? 3 : 4];
        }
        // The subtraction is unsigned, so a record with flag 0x10 needs an arm_cycle at or after
        // its actual cycle. The exposure delay below has the same condition.
        if (r->flags & 0x10) armed.add(r->arm_cycle - r->actual);
        if (r->flags & 0x20) {
            const uint64_t d = r->exposure_cycle - r->actual;
            exposed.add(d);
            if (d > k_single_speed_sector) ++over_sector;
        }
        if (r->flags & 0x04) ++pended;
        if (r->flags & 0x08) ++lost;
        if (r->flags & 0x02) ++refills;
        if (r->scheduled < first_scheduled) first_scheduled = r->scheduled;
        if (r->actual > last_actual) last_actual = r->actual;
    }
    // Runs from the earliest planned time to the latest actual one. With no data sectors
    // first_scheduled still holds its starting maximum, and the span is 0.
    const uint64_t span = data && last_actual > first_scheduled ? last_actual - first_scheduled : 0;
    const CdromStats& st = g_cdrom_stats;
    // An upper bound for the waiting time, because arm_pending adds the whole delay in advance,
    // even if a later command cancels the response.
    const uint64_t upper = st.probe_read_start[1] + st.probe_pause[1] + st.probe_seek[1] + st.probe_motor[1] +
                           st.probe_stop[1];
    typedef unsigned long long ull;
    std::snprintf(
        buffer, size_t(size),
        "\"stream_starts\":%llu,\"records\":%llu,\"dropped\":%llu,\"data_sectors\":%llu,\"schedule_exact\":%llu,"
        "\"schedule_early\":%llu,\"schedule_late\":%llu,\"late_cycles_avg\":%llu,\"late_cycles_max\":%llu,"
        "\"late_bins\":[%llu,%llu,%llu,%llu,%llu],\"irq_armed\":%llu,\"arm_delay_avg\":%llu,\"arm_delay_max\":%llu,"
        "\"intc_exposed\":%llu,\"exposure_delay_avg\":%llu,\"exposure_delay_max\":%llu,"
        "\"exposure_over_1x_sector\":%llu,\"pended\":%llu,\"lost\":%llu,\"dma_refills\":%llu,"
        "\"data_span_cycles\":%llu,\"window_cycles\":%llu,\"read_start_count\":%llu,\"read_start_cycles\":%llu,"
        "\"pause_count\":%llu,\"pause_cycles\":%llu,\"seek_count\":%llu,\"seek_cycles\":%llu,"
        "\"motor_count\":%llu,\"motor_cycles\":%llu,\"stop_count\":%llu,\"stop_cycles\":%llu,"
        "\"latency_upper_cycles\":%llu",
        ull(st.stream_starts), ull(records), ull(dropped), ull(data), ull(exact), ull(early), ull(late.count),
        ull(late.avg()), ull(late.max), ull(bins[0]), ull(bins[1]), ull(bins[2]), ull(bins[3]), ull(bins[4]),
        ull(armed.count), ull(armed.avg()), ull(armed.max), ull(exposed.count), ull(exposed.avg()), ull(exposed.max),
        ull(over_sector), ull(pended), ull(lost), ull(refills), ull(span), ull(cdrom_now() - s_rings.timing_reset_cycle),
        ull(st.probe_read_start[0]), ull(st.probe_read_start[1]), ull(st.probe_pause[0]), ull(st.probe_pause[1]),
        ull(st.probe_seek[0]), ull(st.probe_seek[1]), ull(st.probe_motor[0]), ull(st.probe_motor[1]),
        ull(st.probe_stop[0]), ull(st.probe_stop[1]), ull(upper));
}

// The info block is filled before the copy is checked, so a caller can pass a null out to learn
// the size first and fetch the bytes afterwards.
extern "C" uint32_t cdrom_debug_copy_last_sector(uint32_t offset, uint32_t length, uint8_t* out,
                                                 CdromLastSectorInfo* info) {
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->fifo_has_data = g_cdrom.fifo.position < g_cdrom.fifo.size ? 1 : 0;
        info->fifo_position = g_cdrom.fifo.position;
        info->fifo_size = g_cdrom.fifo.size;
        info->last_lba = g_cdrom.last_sector_lba;
        info->last_size = g_cdrom.last_sector_size;
        info->last_frame = g_cdrom.last_sector_frame;
        info->last_mode = g_cdrom.last_sector_mode;
        info->have_raw = g_cdrom.last_sector_have_raw;
    }
    const uint32_t size = g_cdrom.last_sector_size > 0 ? uint32_t(g_cdrom.last_sector_size) : 0;
    if (!out || offset >= size) return 0;
    // Since offset is below size here, size - offset cannot wrap, whereas offset + length might.
    // With size 2048, offset 2000 and length 100, 48 bytes are copied.
    const uint32_t n = length < size - offset ? length : size - offset;
    std::memcpy(out, g_cdrom.last_sector_buffer + offset, n);
    return n;
}

// XA streaming does not count as loading, even while the drive reads. After reading stops the
// answer stays 1 for 30 more frames from the last burst sector, which bridges short pauses between
// reads.
extern "C" int cdrom_load_in_progress(void) {
    if (g_cdrom.xa_stream_active) return 0;
    if (g_cdrom.reading) return 1;
    if (s_rings.burst_count == 0) return 0;
    return s_rings.bursts[(s_rings.burst_count - 1) % CDROM_BURST_CAPACITY].last_frame + 30 >= cdrom_frame_now() ? 1
                                                                                                                 : 0;
}

// Copies the state without changing the drive. The block is zeroed first, so fields not assigned
// below read as 0.
extern "C" void cdrom_debug_snapshot(CdromDebugSnapshot* o) {
    if (!o) return;
    std::memset(o, 0, sizeof *o);
    o->index_reg = g_cdrom.index_reg;
    o->stat_reg = g_cdrom.stat_reg;
    o->request_reg = g_cdrom.request_reg;
    o->irq_enable = g_cdrom.irq_enable;
    o->irq_flag = g_cdrom.irq_flag;
    o->mode_reg = g_cdrom.mode_reg;
    o->param_count = g_cdrom.param_count;
    o->response_read = g_cdrom.response_read;
    o->response_count = g_cdrom.response_count;
    o->queued_cmd = g_cdrom.queued_cmd.command;
    o->queued_valid = g_cdrom.queued_cmd.valid;
    o->reading = g_cdrom.reading;
    o->read_cmd = g_cdrom.read_cmd;
    o->read_min = g_cdrom.read_min;
    o->read_sec = g_cdrom.read_sec;
    o->read_sect = g_cdrom.read_sect;
    o->filter_file = g_cdrom.filter_file;
    o->filter_channel = g_cdrom.filter_channel;
    o->read_delay = g_cdrom.read_delay;
    const uint64_t n = cdrom_now();
    // A time already reached gives 0, as the unsigned difference would otherwise wrap to a huge
    // count.
    o->cycles_to_present = g_cdrom.irq_present_due > n ? int64_t(g_cdrom.irq_present_due - n) : 0;
    o->cycles_to_pending = g_cdrom.pending.active && g_cdrom.pending.due > n ? int64_t(g_cdrom.pending.due - n) : 0;
    o->speed_divisor = g_disc_speed_divisor;
    o->int1_pended = g_cdrom_stats.int1_pended;
    o->int1_lost = g_cdrom_stats.int1_lost;
    o->ring_starved = g_cdrom_stats.ring_starved;
    o->ring_dropped = g_cdrom_stats.ring_dropped;
    o->consumer_waits = g_cdrom_stats.accel_consumer_waits;
    o->consumer_wait_cycles = g_cdrom_stats.accel_consumer_wait_cycles;
    o->pending_dataready = g_cdrom.pending_dataready;
    o->i_stat = i_stat;
    o->last_lba = g_cdrom.last_sector_lba;
    o->last_size = g_cdrom.last_sector_size;
    o->last_frame = g_cdrom.last_sector_frame;
    o->last_mode = g_cdrom.last_sector_mode;
    o->last_have_raw = g_cdrom.last_sector_have_raw;
    o->fifo_size = g_cdrom.fifo.size;
    o->fifo_position = g_cdrom.fifo.position;
    o->fifo_held = g_cdrom.pending_dataready;
    // Counts records written since the last clear, not those still held in the ring.
    o->trace_total = s_rings.trace_seq;
    o->seek_min = g_cdrom.seek_min;
    o->seek_sec = g_cdrom.seek_sec;
    o->seek_sect = g_cdrom.seek_sect;
    o->pending_cmd = g_cdrom.pending.command;
    o->disc_present = cdrom_disc_present() ? 1 : 0;
    o->sector_available = g_cdrom.fifo.size > 0 && g_cdrom.fifo.position < g_cdrom.fifo.size ? 1 : 0;
    o->muted = g_cdrom.cd_muted;
    o->pending_active = g_cdrom.pending.active;
    // arm_pending sets companion together with active, and both are cleared together on cancel and
    // on completion.
    o->pending_phase = g_cdrom.pending.companion;
}
