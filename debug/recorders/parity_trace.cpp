// Parity trace, its start-up arming and the parity commands.
#include "debug/recorders/parity_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/rings/device_trace.h"
#include "debug/server/debug_server_core.h"
#include "runtime/host/env.h"

namespace {

struct Writer {
    uint32_t pc, frame, tcb;
    uint64_t cycle;
};

struct Parity {
    uint32_t filter, trigger, epc_off, state_off;
    int watch_count;
    uint32_t watch[PARITY_WATCHES];
    Writer writer[PARITY_WATCHES];
    uint32_t last_tcb;
    int armed, frozen;
    uint64_t total, reads_total;
};
constexpr Parity k_power_on = {0, 0, 136, 0, 0, {}, {}, 0, 0, 0, 0, 0};
Parity s_pt = k_power_on;

// Static so recording never allocates; the pages stay untouched until armed.
ParityTraceRecord s_ring[PARITY_TRACE_RING];
ParityTraceRecord s_reads[PARITY_TRACE_RING];

}  // namespace

extern "C" {

uint32_t g_parity_write_watch = 0;

}

namespace {

void refresh_write_watch(void) { g_parity_write_watch = s_pt.armed && !s_pt.frozen && s_pt.watch_count > 0; }

void copy_writers(ParityTraceRecord& r) {
    for (uint32_t i = 0; i < PARITY_WATCHES; ++i) {
        r.wwpc[i] = s_pt.writer[i].pc;
        r.wwcy[i] = s_pt.writer[i].cycle;
        r.wwf[i] = s_pt.writer[i].frame;
        r.wwt[i] = s_pt.writer[i].tcb;
    }
}

uint32_t get_newest(const ParityTraceRecord* ring, uint64_t total, ParityTraceRecord* out, uint32_t max) {
    if (!out || max == 0) return 0;
    uint64_t n = total < uint64_t(PARITY_TRACE_RING) ? total : uint64_t(PARITY_TRACE_RING);
    if (n > max) n = max;
    for (uint64_t i = 0; i < n; ++i) out[i] = ring[(total - n + i) % PARITY_TRACE_RING];
    return uint32_t(n);
}

// True when the 4-byte word at `watch` overlaps [a, end).
bool overlaps(uint32_t a, uint32_t end, uint32_t watch) {
    const uint32_t w = watch & 0x1FFFFFFFu;
    return a < w + 4 && end > w;
}

uint32_t env_number(const char* name, uint32_t fallback) {
    return uint32_t(env_int(name, fallback, INT64_MIN, INT64_MAX, ENV_BASE_PREFIX));
}

// Numbers with base prefix, empty items skipped, at most six.
int watch_list(const char* name, uint32_t* out) {
    int64_t items[PARITY_WATCHES];
    const int n = env_list(name, items, int(PARITY_WATCHES), ENV_BASE_PREFIX);
    for (int i = 0; i < n; ++i) out[i] = uint32_t(items[i]);
    return n;
}

}  // namespace

extern "C" void parity_trace_config(uint32_t thread_filter, uint32_t trigger, uint32_t epc_off, uint32_t state_off,
                                    const uint32_t* watch, int n) {
    s_pt.filter = thread_filter;
    s_pt.trigger = trigger;
    s_pt.epc_off = epc_off;
    s_pt.state_off = state_off;
    s_pt.watch_count = n < 0 ? 0 : n > int(PARITY_WATCHES) ? int(PARITY_WATCHES) : n;
    std::memset(s_pt.writer, 0, sizeof s_pt.writer);
    for (int i = 0; i < int(PARITY_WATCHES); ++i) s_pt.watch[i] = watch && i < s_pt.watch_count ? watch[i] : 0;
    s_pt.reads_total = 0;
    refresh_write_watch();
}

extern "C" void parity_trace_arm(int on) {
    s_pt.armed = on != 0;
    refresh_write_watch();
}

extern "C" void parity_trace_reset(void) {
    if (s_pt.total) std::memset(s_ring, 0, sizeof s_ring);
    if (s_pt.reads_total) std::memset(s_reads, 0, sizeof s_reads);
    s_pt.total = 0;
    s_pt.reads_total = 0;
    s_pt.frozen = 0;
    std::memset(s_pt.writer, 0, sizeof s_pt.writer);
    s_pt.last_tcb = 0;
    refresh_write_watch();
}

extern "C" int parity_trace_is_armed(void) { return s_pt.armed; }
extern "C" int parity_trace_is_frozen(void) { return s_pt.frozen; }
extern "C" uint64_t parity_trace_total(void) { return s_pt.total; }
extern "C" uint64_t parity_trace_reads_total(void) { return s_pt.reads_total; }

extern "C" const char* parity_kind_str(uint32_t kind) {
    static const char* const k_names[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger"};
    return kind < 7 ? k_names[kind] : "?";
}

extern "C" uint32_t parity_rw_cb(CPUState* cpu, uint32_t address) { return cpu->read_word(address); }

extern "C" void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t target,
                                    PsxParityReader read_word, CPUState* user) {
    if (!read_word || !s_pt.armed || s_pt.frozen) return;
    const uint32_t p = read_word(user, 0x108);
    const uint32_t c = p ? read_word(user, p) : 0;
    s_pt.last_tcb = c;
    if (s_pt.filter && s_pt.filter != c) return;
    ParityTraceRecord& r = s_ring[s_pt.total % PARITY_TRACE_RING];
    r.seq = s_pt.total;
    r.frame = uint32_t(parity_host_frame());
    r.kind = kind;
    r.cycle = parity_host_cycle();
    r.cur_tcb = c;
    r.pc = pc;
    r.ra = ra;
    r.sp = sp;
    r.epc = s_pt.filter ? read_word(user, s_pt.filter + s_pt.epc_off) : 0;
    r.state = s_pt.filter ? read_word(user, s_pt.filter + s_pt.state_off) : 0;
    r.target = target;
    for (int i = 0; i < int(PARITY_WATCHES); ++i)
        r.w[i] = i < s_pt.watch_count && s_pt.watch[i] ? read_word(user, s_pt.watch[i]) : 0;
    copy_writers(r);
    ++s_pt.total;
    if (s_pt.trigger && s_pt.trigger == target) {
        r.kind = PARITY_TRIGGER;
        s_pt.frozen = 1;
        refresh_write_watch();
    }
}

extern "C" void parity_trace_note_write(uint32_t address, uint32_t size, uint32_t store_pc) {
    if (!s_pt.armed || s_pt.frozen) return;
    const uint32_t a = address & 0x1FFFFFFFu;
    const uint32_t end = a + (size ? size : 1);
    for (int i = 0; i < s_pt.watch_count; ++i) {
        if (!s_pt.watch[i] || !overlaps(a, end, s_pt.watch[i])) continue;
        s_pt.writer[i] = {store_pc, uint32_t(parity_host_frame()), s_pt.last_tcb, parity_host_cycle()};
    }
}

extern "C" void parity_trace_note_read(uint32_t address, uint32_t value, uint32_t pc) {
    if (!s_pt.armed || s_pt.frozen) return;
    const uint32_t a = address & 0x1FFFFFFFu;
    for (int i = 0; i < s_pt.watch_count; ++i) {
        if (!s_pt.watch[i] || !overlaps(a, a + 4, s_pt.watch[i])) continue;
        ParityTraceRecord& r = s_reads[s_pt.reads_total % PARITY_TRACE_RING];
        r = {};
        r.seq = s_pt.reads_total;
        r.frame = uint32_t(parity_host_frame());
        r.kind = PARITY_DISPATCH;
        r.cycle = parity_host_cycle();
        r.pc = pc;
        r.epc = address;
        r.target = value;
        r.w[i] = value;
        r.wwpc[i] = s_pt.writer[i].pc;
        r.wwcy[i] = s_pt.writer[i].cycle;
        r.wwf[i] = s_pt.writer[i].frame;
        r.wwt[i] = s_pt.writer[i].tcb;
        ++s_pt.reads_total;
        return;
    }
}

extern "C" uint32_t parity_trace_get(ParityTraceRecord* out, uint32_t max) {
    return get_newest(s_ring, s_pt.total, out, max);
}
extern "C" uint32_t parity_trace_reads_get(ParityTraceRecord* out, uint32_t max) {
    return get_newest(s_reads, s_pt.reads_total, out, max);
}

extern "C" void psx_armed_traces_from_env(void) {
    const bool parity = env_flag("PSX_PARITY_TRACE", ENV_NONZERO, 0) != 0;
    if (parity) {
        const uint32_t tcb = env_number("PSX_PARITY_TCB", 0xA000E35Cu);
        const uint32_t trigger = env_number("PSX_PARITY_TRIGGER", 0x800CD3F8u);
        uint32_t watch[PARITY_WATCHES] = {0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u, 0x800CD3FCu, 0x800CD404u, 0x800200F4u};
        int n = int(PARITY_WATCHES);
        const char* list = env_text("PSX_PARITY_WATCH");
        if (list && list[0]) n = watch_list("PSX_PARITY_WATCH", watch);
        parity_trace_config(tcb, trigger, 136, 0, watch, n);
        parity_trace_arm(1);
        std::printf("kelvane: parity trace ARMED tcb=0x%08X trigger=0x%08X (%d watch)\n", tcb, trigger, n);
    }
    if (parity || env_flag("PSX_DEVTRACE", ENV_NONZERO, 0)) {
        device_trace_arm(1);
        std::printf("kelvane: device-event trace ARMED\n");
    }
    std::fflush(stdout);
}

extern "C" void parity_trace_power_on_reset(void) {
    parity_trace_reset();
    s_pt = k_power_on;
    refresh_write_watch();
}

extern "C" void handle_parity_ctl(int id, const char* line) {
    if (json_get_int(line, "reset", 0)) parity_trace_reset();
    const int32_t arm = json_get_int(line, "arm", -1);
    if (arm == 0 || arm == 1) parity_trace_arm(arm);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%s,\"frozen\":%s,\"total\":%llu}\n", id,
                          s_pt.armed ? "true" : "false", s_pt.frozen ? "true" : "false",
                          (unsigned long long)s_pt.total);
}

namespace {

constexpr size_t k_dump_text = 12582912;
constexpr size_t k_dump_fill = 12580864;

void append(char* buf, size_t* pos, const char* format, ...) __attribute__((format(printf, 3, 4)));
void append(char* buf, size_t* pos, const char* format, ...) {
    if (*pos >= k_dump_text) return;
    va_list ap;
    va_start(ap, format);
    const int w = std::vsnprintf(buf + *pos, k_dump_text - *pos, format, ap);
    va_end(ap);
    if (w > 0) *pos = *pos + size_t(w) < k_dump_text ? *pos + size_t(w) : k_dump_text - 1;
}

void append_hex6(char* buf, size_t* pos, const char* key, const uint32_t* v) {
    append(buf, pos, ",\"%s\":[", key);
    for (uint32_t i = 0; i < PARITY_WATCHES; ++i) append(buf, pos, "%s\"0x%08X\"", i ? "," : "", v[i]);
    append(buf, pos, "]");
}

// A dispatch that the next entry repeats in kind, epc, state and watched values.
bool same_run(const ParityTraceRecord& a, const ParityTraceRecord& b) {
    return a.kind == PARITY_DISPATCH && b.kind == a.kind && b.epc == a.epc && b.state == a.state &&
           std::memcmp(a.w, b.w, sizeof a.w) == 0;
}

}  // namespace

extern "C" void handle_parity_dump(int id, const char* line) {
    int32_t count = json_get_int(line, "count", int32_t(PARITY_TRACE_RING));
    if (count < 1) count = 1;
    if (count > int32_t(PARITY_TRACE_RING)) count = int32_t(PARITY_TRACE_RING);
    const bool transitions = json_get_int(line, "transitions", 0) != 0;
    auto* recs = static_cast<ParityTraceRecord*>(std::malloc(sizeof(ParityTraceRecord) * size_t(count)));
    char* buf = static_cast<char*>(std::malloc(k_dump_text));
    if (!recs || !buf) {
        std::free(recs);
        std::free(buf);
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}", id);
        return;
    }
    const uint32_t n = parity_trace_get(recs, uint32_t(count));
    size_t pos = 0;
    append(buf, &pos, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%s,\"frozen\":%s,\"count\":%u,\"entries\":[", id,
           (unsigned long long)s_pt.total, s_pt.armed ? "true" : "false", s_pt.frozen ? "true" : "false", n);
    uint32_t emitted = 0;
    uint32_t reps = 1;
    for (uint32_t i = 0; i < n && pos <= k_dump_fill; ++i) {
        const ParityTraceRecord& r = recs[i];
        if (transitions && i + 1 < n && same_run(r, recs[i + 1])) {
            ++reps;
            continue;
        }
        append(buf, &pos,
               "%s{\"seq\":%llu,\"frame\":%u,\"cycle\":%llu,\"reps\":%u,\"kind\":\"%s\",\"cur_tcb\":\"0x%08X\","
               "\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"epc\":\"0x%08X\",\"state\":\"0x%08X\","
               "\"target\":\"0x%08X\"",
               emitted ? "," : "", (unsigned long long)r.seq, r.frame, (unsigned long long)r.cycle, reps,
               parity_kind_str(r.kind), r.cur_tcb, r.pc, r.ra, r.sp, r.epc, r.state, r.target);
        append_hex6(buf, &pos, "w", r.w);
        append_hex6(buf, &pos, "wwpc", r.wwpc);
        append(buf, &pos, ",\"wwcy\":[");
        for (uint32_t k = 0; k < PARITY_WATCHES; ++k)
            append(buf, &pos, "%s%llu", k ? "," : "", (unsigned long long)r.wwcy[k]);
        append(buf, &pos, "],\"wwf\":[");
        for (uint32_t k = 0; k < PARITY_WATCHES; ++k) append(buf, &pos, "%s%u", k ? "," : "", r.wwf[k]);
        append(buf, &pos, "]");
        append_hex6(buf, &pos, "wwt", r.wwt);
        append(buf, &pos, "}");
        ++emitted;
        reps = 1;
    }
    append(buf, &pos, "],\"emitted\":%u}\n", emitted);
    debug_server_send_line(buf);
    std::free(recs);
    std::free(buf);
}
