// GPU timeline ring and the gpu_timeline command. Posted with plain stores on
// the emulation thread (the ring lives in zero pages until first touched).
#include "debug/rings/gpu_timeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/timing/cycles.h"

namespace {
GpuTimelineEvent s_ring[GPU_TIMELINE_RING];
uint64_t s_total = 0;
int s_frozen = 0;
}  // namespace

extern "C" void gpu_timeline_note(uint8_t kind, uint32_t a, uint32_t b) {
    if (s_frozen) return;
    GpuTimelineEvent& e = s_ring[s_total % GPU_TIMELINE_RING];
    e.cycle = psx_cycle_count;
    e.frame = uint32_t(g_frame_count);
    e.a = a;
    e.b = b;
    e.kind = kind;
    ++s_total;
}

extern "C" void gpu_timeline_set_frozen(int on) { s_frozen = on != 0; }
extern "C" int gpu_timeline_frozen(void) { return s_frozen; }
extern "C" uint64_t gpu_timeline_total(void) { return s_total; }

extern "C" int gpu_timeline_get(uint64_t index, GpuTimelineEvent* out) {
    if (index >= s_total || s_total - index > GPU_TIMELINE_RING) return 0;
    if (out) *out = s_ring[index % GPU_TIMELINE_RING];
    return 1;
}

extern "C" const char* gpu_timeline_kind_name(uint32_t kind) {
    static const char* const k_names[] = {"?",       "vblank",       "disp_start",   "draw_area", "ll_start",
                                          "ll_end", "present", "present_skip", "disp_capture", "fill"};
    return kind < 10 ? k_names[kind] : "?";
}

extern "C" void gpu_timeline_power_on_reset(void) {
    if (s_total) std::memset(s_ring, 0, sizeof s_ring);
    s_total = 0;
    s_frozen = 0;
}

extern "C" void handle_gpu_timeline(int id, const char* line) {
    const uint64_t oldest = s_total > GPU_TIMELINE_RING ? s_total - GPU_TIMELINE_RING : 0;
    GpuTimelineEvent first{}, last{};
    const bool any = gpu_timeline_get(oldest, &first) && gpu_timeline_get(s_total - 1, &last);
    const int64_t to = json_get_int(line, "to", any ? int32_t(last.frame) : 0);
    int64_t from = json_get_int(line, "from", int32_t(to - 7));
    if (from < 0) from = 0;
    if (to < from) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"to < from\"}", id);
        return;
    }
    const size_t cap = 327936;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"alloc failed\"}", id);
        return;
    }
    int n = std::snprintf(buf, cap, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"frames\":[%u,%u],\"events\":[", id,
                          (unsigned long long)s_total, any ? first.frame : 0, any ? last.frame : 0);
    size_t pos = size_t(n);
    uint32_t listed = 0;
    for (uint64_t i = oldest; i < s_total && pos <= 327807 && listed < 4096; ++i) {
        const GpuTimelineEvent& e = s_ring[i % GPU_TIMELINE_RING];
        if (int64_t(int32_t(e.frame)) < from || int64_t(int32_t(e.frame)) > to) continue;
        n = std::snprintf(buf + pos, cap - pos, "%s[%llu,%llu,%u,\"%s\",%u,%u]", listed ? "," : "",
                          (unsigned long long)i, (unsigned long long)e.cycle, e.frame, gpu_timeline_kind_name(e.kind),
                          e.a, e.b);
        if (n < 0 || size_t(n) >= cap - pos) break;
        pos += size_t(n);
        ++listed;
    }
    std::snprintf(buf + pos, cap - pos, "],\"truncated\":%s}", listed >= 4096 ? "true" : "false");
    debug_server_send_line(buf);
    std::free(buf);
}
