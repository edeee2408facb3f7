// Event ring: posted from hot device and interrupt paths on the emulation
// thread with plain stores into a static array (zero pages until touched).
#include "debug/rings/event_ring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/include/psx_contract.h"

namespace {
EventRingRecord s_ring[EVENT_RING_CAPACITY];
uint64_t s_total = 0;
bool s_reader = false;
uint32_t (*s_overlay_probe)(void) = overlay_loader_get_inprogress;

int render(char* buf, size_t size, const EventRingRecord& e) {
    return std::snprintf(buf, size,
                         "{\"seq\":%llu,\"cycle\":%llu,\"kind\":\"%s\",\"mode\":\"%s\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
                         "\"ovl\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"detail\":%u,\"aux\":\"0x%08X\"}",
                         (unsigned long long)e.seq, (unsigned long long)e.cycle, event_ring_kind_name(e.kind),
                         event_ring_mode_name(e.mode), e.pc, e.func, e.ovl, e.istat, e.imask, e.detail, e.aux);
}
}  // namespace

extern "C" void event_ring_record_aux(uint16_t kind, uint8_t detail, uint32_t aux) {
    if (!s_reader) return;
    // The probe's call first, with little live across it: devices post on their hot paths.
    const uint32_t ovl = s_overlay_probe();
    const uint64_t s = s_total++;
    EventRingRecord& e = s_ring[s & (EVENT_RING_CAPACITY - 1)];
    e.seq = s;
    e.cycle = psx_cycle_count_now();
    e.pc = g_debug_last_store_pc;
    e.func = g_debug_current_func_addr;
    e.ovl = ovl;
    e.istat = i_stat;
    e.imask = i_mask;
    e.aux = aux;
    e.kind = kind;
    e.mode = ovl ? EVENT_MODE_NATIVE_OVERLAY : g_dirty_interp_active ? EVENT_MODE_INTERP : EVENT_MODE_STATIC;
    e.detail = detail;
}

extern "C" void event_ring_record(uint16_t kind, uint8_t detail) { event_ring_record_aux(kind, detail, 0); }

extern "C" void event_ring_record_on(int on) { s_reader = on != 0; }

extern "C" void event_ring_clear(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_total = 0;
}

extern "C" void event_ring_power_on_reset(void) {
    // Only touched pages need zeroing; an untouched ring is zero already.
    if (s_total) event_ring_clear();
}

extern "C" uint64_t event_ring_total(void) { return s_total; }

extern "C" const EventRingRecord* event_ring_slot(uint64_t seq) { return &s_ring[seq & (EVENT_RING_CAPACITY - 1)]; }

extern "C" const char* event_ring_kind_name(uint32_t kind) {
    static const char* const k_names[] = {"NONE",      "IRQ_DELIVER", "IRQ_GATE", "ISTAT_RAISE", "ISTAT_CHANGE", "DMA_KICK",
                                          "DMA_DONE", "MODE",        "DMA_SCHED", "ENQ",        "DEQ"};
    return kind <= 10 ? k_names[kind] : "NONE";
}

extern "C" const char* event_ring_mode_name(uint32_t mode) {
    switch (mode) {
        case EVENT_MODE_STATIC: return "STATIC";
        case EVENT_MODE_NATIVE_OVERLAY: return "NATIVE_OVERLAY";
        case EVENT_MODE_INTERP: return "INTERP";
        default: return "UNKNOWN";
    }
}

extern "C" int event_ring_dump_file(const char* path) {
    const char* name = path ? path : "event_ring.json";
    std::FILE* f = debug_dump_open(name);
    if (!f) return -1;
    std::fputc('[', f);
    const uint64_t first = s_total > EVENT_RING_CAPACITY ? s_total - EVENT_RING_CAPACITY : 0;
    char line[512];
    for (uint64_t s = first; s < s_total; ++s) {
        render(line, sizeof line, *event_ring_slot(s));
        if (s != first) std::fputs(",\n", f);
        std::fputs(line, f);
    }
    std::fputs("]\n", f);
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) {
        std::remove(name);
        return -1;
    }
    return int(s_total - first);
}

extern "C" size_t event_ring_dump_json(char* buf, size_t size, int n) {
    if (!buf || size < 64) return 0;
    if (n <= 0) n = 256;
    if (n > int(EVENT_RING_CAPACITY)) n = EVENT_RING_CAPACITY;
    int w = std::snprintf(buf, size, "{\"total\":%llu,\"events\":[", (unsigned long long)s_total);
    size_t pos = w > 0 ? size_t(w) : 0;
    const uint64_t first = s_total > uint64_t(n) ? s_total - uint64_t(n) : 0;
    for (uint64_t s = first; s < s_total; ++s) {
        if (pos + 600 >= size) break;
        if (s != first) buf[pos++] = ',';
        w = render(buf + pos, size - pos, *event_ring_slot(s));
        if (w > 0) pos += size_t(w);
    }
    std::snprintf(buf + pos, size - pos, "]}");
    return pos + 2 < size ? pos + 2 : size - 1;
}

extern "C" void event_ring_set_overlay_probe_for_test(uint32_t (*probe)(void)) {
    s_overlay_probe = probe ? probe : overlay_loader_get_inprogress;
}

extern "C" void handle_event_ring_dump(int id, const char* line) {
    char path[256] = "event_ring.json";
    json_get_str(line, "path", path, sizeof path);
    char escaped[600];
    debug_json_escape(path, escaped, sizeof escaped);
    // Files go only to a new plain name in the working folder, as the client wrote it.
    const int n = !debug_request_value_cut() && debug_bare_file_name(path) ? event_ring_dump_file(path) : -1;
    if (n < 0) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id,
                              debug_dump_open_error("event_ring file open failed"));
        return;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}", id, escaped, n);
}

extern "C" void handle_event_ring_tail(int id, const char* line) {
    int32_t n = json_get_int(line, "n", 64);
    if (n < 1) n = 1;
    if (n > int32_t(EVENT_RING_TAIL_MAX)) n = EVENT_RING_TAIL_MAX;
    const size_t cap = size_t(n) * 256 + 512;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"alloc failed\"}", id);
        return;
    }
    int head = std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"ring\":", id);
    size_t pos = size_t(head);
    pos += event_ring_dump_json(buf + pos, cap - pos - 2, n);
    std::snprintf(buf + pos, cap - pos, "}");
    debug_server_send_line(buf);
    std::free(buf);
}

extern "C" void handle_event_ring_clear(int id, const char*) {
    event_ring_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cleared\":true}\n", id);
}
