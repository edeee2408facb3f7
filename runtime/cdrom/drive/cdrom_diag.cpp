// Diagnostics rings of the drive: trace, command history, sector history,
// timing records and read bursts. They never influence emulation.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/include/psx_contract.h"
#include "runtime/core/memory/memory.h"
#include "runtime/state/netplay.h"
#include "debug/debug_server.h"

namespace cdrom {

// The big rings are allocated on first use so a run without them stays small.
static CdromTraceRecord* s_trace = nullptr;
static uint64_t s_trace_seq = 0;
static CdromCommandRecord* s_history = nullptr;
static uint64_t s_history_seq = 0;
static CdromSectorHistoryRecord* s_sectors = nullptr;
static uint64_t s_sector_seq = 0;
static CdromTimingRecord s_timing[CDROM_TIMING_CAPACITY];
static uint64_t s_timing_total = 0;
static CdromBurstRecord s_bursts[CDROM_BURST_CAPACITY];
static uint32_t s_burst_count = 0;

template <class T>
static T* ring(T*& p, size_t n) {
    if (!p) p = static_cast<T*>(std::calloc(n, sizeof(T)));
    return p;
}

int32_t frame_now() { return int32_t(uint32_t(s_frame_count)); }

static int64_t host_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void trace(uint8_t kind, int32_t value, int32_t value2, uint8_t flag) {
    CdromTraceRecord* r = ring(s_trace, CDROM_RING_CAPACITY);
    if (!r) return;
    CdromTraceRecord& t = r[s_trace_seq & (CDROM_RING_CAPACITY - 1)];
    t.seq = s_trace_seq++;
    t.value = value;
    t.value2 = value2;
    t.func_addr = int32_t(g_debug_current_func_addr);
    t.store_pc = int32_t(g_debug_last_store_pc);
    t.frame = frame_now();
    t.i_stat = int32_t(i_stat);
    t.kind = kind;
    t.flag = flag;
    t.index_reg = s.index_reg;
    t.stat_reg = s.stat_reg;
    t.irq_enable = s.irq_enable;
    t.irq_flag = s.irq_flag;
    t.param_count = uint8_t(s.param_count);
    t.response_read = uint8_t(s.response_read);
    t.response_count = uint8_t(s.response_count);
    t.data_fifo_has_data = s.fifo.position < s.fifo.size;
    t.request_reg = s.request_reg;
    t.mode_reg = s.mode_reg;
    t.pending_cmd = s.pending.command;
    t.pending_active = uint8_t(s.pending.active);
    t.reading = uint8_t(s.reading);
    t.read_cmd = s.read_cmd;
    t.fifo_pos = s.fifo.position;
    t.fifo_size = s.fifo.size;
    const uint64_t n = now();
    const uint64_t left = s.pending.active && s.pending.due > n ? s.pending.due - n : 0;
    t.cycles_to_pending = int32_t(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
    t.read_delay = s.read_delay;
}

void record_command_history(uint8_t kind, uint8_t command, const uint8_t* params, int count) {
    CdromCommandRecord* r = ring(s_history, CDROM_COMMAND_HISTORY_CAPACITY);
    if (!r) return;
    CdromCommandRecord& h = r[s_history_seq & (CDROM_COMMAND_HISTORY_CAPACITY - 1)];
    std::memset(&h, 0, sizeof h);
    h.seq = s_history_seq++;
    h.cycle = now();
    h.frame = frame_now();
    h.func_addr = int32_t(g_debug_current_func_addr);
    h.store_pc = int32_t(g_debug_last_store_pc);
    h.i_stat = int32_t(i_stat);
    h.kind = kind;
    h.command = command;
    h.param_count = uint8_t(count > 16 ? 16 : count < 0 ? 0 : count);
    if (params) std::memcpy(h.params, params, h.param_count);
    h.stat_reg = s.stat_reg;
    h.request_reg = s.request_reg;
    h.irq_enable = s.irq_enable;
    h.irq_flag = s.irq_flag;
    h.mode_reg = s.mode_reg;
    h.seek_min = s.seek_min;
    h.seek_sec = s.seek_sec;
    h.seek_sect = s.seek_sect;
    h.read_min = uint8_t(s.read_min);
    h.read_sec = uint8_t(s.read_sec);
    h.read_sect = uint8_t(s.read_sect);
    h.read_cmd = s.read_cmd;
    h.reading = uint8_t(s.reading);
    h.pending_cmd = s.pending.command;
    h.pending_active = uint8_t(s.pending.active);
    h.queued_cmd = s.queued_cmd.command;
    h.queued_valid = uint8_t(s.queued_cmd.valid);
    h.response_count = uint8_t(s.response_count > 16 ? 16 : s.response_count);
    std::memcpy(h.response, s.response_fifo, h.response_count);
}

static void hex_list(char* out, size_t cap, const uint8_t* b, int n) {
    if (!b || n <= 0) {
        std::snprintf(out, cap, "-");
        return;
    }
    size_t used = 0;
    out[0] = 0;
    for (int i = 0; i < n && used + 4 < cap; ++i)
        used += size_t(std::snprintf(out + used, cap - used, i ? ",%02x" : "%02x", b[i]));
}

void cd_bisect_cmd_log(const char* tag, uint8_t command, const uint8_t* params, int count) {
    if (!psx_netplay_cd_bisect_active()) return;
    char ptxt[49], rtxt[49];
    hex_list(ptxt, sizeof ptxt, params, count > 16 ? 16 : count);
    hex_list(rtxt, sizeof rtxt, s.response_fifo, s.response_count);
    const int tracks = iso_handle ? int(iso_cdda_track_count(iso_handle)) : 0;
    const int td = (command == 0x14 && iso_handle) ? int(iso_cdda_sector_count(iso_handle)) : -1;
    std::fprintf(stderr,
                 "kelvane: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s "
                 "irq_f=%02x mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d "
                 "rMSF=%02d:%02d:%02d tracks=%d td_lba=%d resim=%d\n",
                 tag, 0u, (unsigned long long)now(), 0u, command, count, ptxt, s.stat_reg, s.response_count, rtxt,
                 s.irq_flag, s.mode_reg, s.reading, s.pending.active, s.pending.companion, s.pending.command,
                 s.seek_min, s.seek_sec, s.seek_sect, s.setloc_lba, s.read_min, s.read_sec, s.read_sect,
                 command == 0x13 ? tracks : 0, td, 0);
}

void diag_reset() {
    cdrom_debug_clear_trace();
    cdrom_debug_clear_command_history();
    cdrom_debug_clear_sector_history();
}

uint64_t cd_timing_begin_sector(int32_t lba) {
    const uint64_t seq = s_timing_total++;
    CdromTimingRecord& r = s_timing[seq & (CDROM_TIMING_CAPACITY - 1)];
    std::memset(&r, 0, sizeof r);
    r.seq = seq;
    r.actual = now();
    r.scheduled = s.timing_next_due ? s.timing_next_due : r.actual;
    r.frame = frame_now();
    r.lba = lba;
    return seq + 1;  // 0 means "no record" to callers
}

static CdromTimingRecord* timing_slot(uint64_t handle) {
    if (handle == 0) return nullptr;
    const uint64_t seq = handle - 1;
    CdromTimingRecord& r = s_timing[seq & (CDROM_TIMING_CAPACITY - 1)];
    return r.seq == seq && seq < s_timing_total ? &r : nullptr;
}

void cd_timing_arm_irq(uint64_t handle) {
    if (CdromTimingRecord* r = timing_slot(handle)) r->arm_cycle = now();
}

void cd_timing_flag(uint64_t handle, uint8_t flags) {
    if (CdromTimingRecord* r = timing_slot(handle)) r->flags |= flags;
}

void cd_timing_mark_exposed(uint64_t handle) {
    CdromTimingRecord* r = timing_slot(handle);
    if (r && !(r->flags & 0x20)) {
        r->flags |= 0x20;
        r->exposure_cycle = now();
    }
}

void burst_note_sector() {
    const int32_t frame = frame_now();
    if (s_burst_count > 0) {
        CdromBurstRecord& last = s_bursts[(s_burst_count - 1) % CDROM_BURST_CAPACITY];
        if (last.last_frame + 30 >= frame) {
            last.last_frame = frame;
            last.last_tick = host_ms();
            ++last.sectors;
            return;
        }
    }
    CdromBurstRecord& b = s_bursts[s_burst_count % CDROM_BURST_CAPACITY];
    std::memset(&b, 0, sizeof b);
    b.first_frame = b.last_frame = frame;
    b.first_tick = b.last_tick = host_ms();
    b.sectors = 1;
    b.rate = warm_route_active() ? warm_route_rate() : g_instant_max_per_frame;
    b.divisor = warm_route_active() ? 0 : g_disc_speed_divisor;
    ++s_burst_count;
}

void sector_history_note(int32_t lba, const uint8_t* data, int32_t length, uint8_t header_mode, const uint8_t* sub,
                         bool have_raw, bool delivered, bool xa_decoded, bool xa_filtered) {
    CdromSectorHistoryRecord* r = ring(s_sectors, CDROM_SECTOR_HISTORY_CAPACITY);
    if (!r) return;
    CdromSectorHistoryRecord& h = r[s_sector_seq & (CDROM_SECTOR_HISTORY_CAPACITY - 1)];
    std::memset(&h, 0, sizeof h);
    h.seq = s_sector_seq++;
    h.lba = lba;
    h.length = length;
    h.frame = frame_now();
    h.mode_reg = s.mode_reg;
    h.have_raw = have_raw;
    h.header_mode = header_mode;
    std::memcpy(h.subheader, sub, 4);
    h.delivered = delivered;
    h.xa_decoded = xa_decoded;
    h.xa_filtered = xa_filtered;
    h.excerpt_len = 128;
    if (data) std::memcpy(h.excerpt, data, size_t(length < 128 ? (length > 0 ? length : 0) : 128));
}

}  // namespace cdrom

using namespace cdrom;

extern "C" uint64_t cdrom_debug_get_trace(const CdromTraceRecord** out) {
    if (out) *out = s_trace;
    return s_trace_seq;
}
extern "C" uint64_t cdrom_debug_get_command_history(const CdromCommandRecord** out) {
    if (out) *out = s_history;
    return s_history_seq;
}
extern "C" uint64_t cdrom_debug_get_sector_history(const CdromSectorHistoryRecord** out) {
    if (out) *out = s_sectors;
    return s_sector_seq;
}
extern "C" void cdrom_debug_clear_trace(void) {
    if (s_trace) std::memset(s_trace, 0, sizeof(CdromTraceRecord) * CDROM_RING_CAPACITY);
    s_trace_seq = 0;
}
extern "C" void cdrom_debug_clear_command_history(void) {
    if (s_history) std::memset(s_history, 0, sizeof(CdromCommandRecord) * CDROM_COMMAND_HISTORY_CAPACITY);
    s_history_seq = 0;
}
extern "C" void cdrom_debug_clear_sector_history(void) {
    if (s_sectors) std::memset(s_sectors, 0, sizeof(CdromSectorHistoryRecord) * CDROM_SECTOR_HISTORY_CAPACITY);
    s_sector_seq = 0;
}
extern "C" const CdromTimingRecord* cdrom_timing_record(uint64_t seq) {
    const CdromTimingRecord& r = s_timing[seq & (CDROM_TIMING_CAPACITY - 1)];
    if (seq < s_timing_total && s_timing_total - seq <= CDROM_TIMING_CAPACITY && r.seq == seq) return &r;
    return nullptr;
}
extern "C" uint64_t cdrom_timing_total(void) { return s_timing_total; }
extern "C" uint32_t cdrom_get_burst_total(void) { return s_burst_count; }
extern "C" const CdromBurstRecord* cdrom_get_bursts(void) { return s_bursts; }

extern "C" int cdrom_load_in_progress(void) {
    if (s.xa_stream_active) return 0;
    if (s.reading) return 1;
    if (s_burst_count == 0) return 0;
    return s_bursts[(s_burst_count - 1) % CDROM_BURST_CAPACITY].last_frame + 30 >= frame_now() ? 1 : 0;
}

extern "C" void cdrom_debug_snapshot(CdromDebugSnapshot* o) {
    if (!o) return;
    std::memset(o, 0, sizeof *o);
    o->index_reg = s.index_reg;
    o->stat_reg = s.stat_reg;
    o->request_reg = s.request_reg;
    o->irq_enable = s.irq_enable;
    o->irq_flag = s.irq_flag;
    o->mode_reg = s.mode_reg;
    o->param_count = s.param_count;
    o->response_read = s.response_read;
    o->response_count = s.response_count;
    o->queued_cmd = s.queued_cmd.command;
    o->queued_valid = s.queued_cmd.valid;
    o->reading = s.reading;
    o->read_cmd = s.read_cmd;
    o->read_min = s.read_min;
    o->read_sec = s.read_sec;
    o->read_sect = s.read_sect;
    o->filter_file = s.filter_file;
    o->filter_channel = s.filter_channel;
    o->read_delay = s.read_delay;
    const uint64_t n = now();
    o->cycles_to_present = s.irq_present_due > n ? int64_t(s.irq_present_due - n) : 0;
    o->cycles_to_pending = s.pending.active && s.pending.due > n ? int64_t(s.pending.due - n) : 0;
    o->speed_divisor = g_disc_speed_divisor;
    o->int1_pended = s.int1_pended;
    o->int1_lost = s.int1_lost;
    o->ring_starved = s.ring_starved;
    o->ring_dropped = s.ring_dropped;
    o->consumer_waits = s.accel_consumer_waits;
    o->consumer_wait_cycles = s.accel_consumer_wait_cycles;
    o->pending_dataready = s.pending_dataready;
    o->i_stat = i_stat;
    o->last_lba = s.last_sector_lba;
    o->last_size = s.last_sector_size;
    o->last_frame = s.last_sector_frame;
    o->last_mode = s.last_sector_mode;
    o->last_have_raw = s.last_sector_have_raw;
    o->fifo_size = s.fifo.size;
    o->fifo_position = s.fifo.position;
    o->fifo_held = s.pending_dataready;
}
