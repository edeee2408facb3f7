// Guest cycle profile ring, its CSV export and the gcp_ring and starv_ring commands.
#include "debug/rings/guest_cycle_profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"

namespace {
GuestCycleSample* s_ring = nullptr;  // GCP_CAPACITY samples, allocated at install
uint64_t s_total = 0;

uint32_t read_period_switch(void) {
    return uint32_t(env_int("PSX_GCP_PERIOD", GCP_DEFAULT_PERIOD, INT64_MIN, INT64_MAX, ENV_BASE_PREFIX));
}
}  // namespace

extern "C" uint32_t guest_cycle_profile_install(void) {
    const uint32_t period = read_period_switch();
    if (period && !s_ring) s_ring = static_cast<GuestCycleSample*>(std::calloc(GCP_CAPACITY, sizeof(GuestCycleSample)));
    if (!s_ring) return 0;
    psx_cycle_sample_hook = gcp_record;
    psx_cycle_sample_period = period;
    return period;
}

extern "C" void gcp_record(uint64_t cycle, uint32_t weight) {
    if (!s_ring) return;
    GuestCycleSample& s = s_ring[s_total % GCP_CAPACITY];
    s.cycle = cycle;
    s.frame = uint32_t(g_frame_count);
    s.block = 0;  // no execution-core word keeps the current block in this system
    s.fn = g_psx_last_fn_entry;
    s.ra = debug_guest_ra();
    s.native = 0;  // no native overlay function ever runs in this system
    s.disp = g_debug_current_func_addr;
    s.weight = weight;
    s.phase = uint8_t(psx_exec_phase());
    s.flags = psx_get_in_exception() ? uint8_t(GCP_FLAG_IN_EXCEPTION) : uint8_t(0);
    ++s_total;
}

extern "C" uint32_t guest_cycle_profile_period(void) { return psx_cycle_sample_period; }
extern "C" uint64_t guest_cycle_profile_total(void) { return s_total; }
extern "C" uint32_t guest_cycle_profile_capacity(void) { return GCP_CAPACITY; }
extern "C" uint64_t guest_cycle_profile_oldest(void) { return s_total > GCP_CAPACITY ? s_total - GCP_CAPACITY : 0; }

extern "C" int guest_cycle_profile_get(uint64_t index, GuestCycleSample* out) {
    if (!s_ring || index >= s_total || s_total - index > GCP_CAPACITY) return 0;
    if (out) *out = s_ring[index % GCP_CAPACITY];
    return 1;
}

extern "C" int guest_cycle_profile_write_csv(const char* path, uint32_t frame_lo, uint32_t frame_hi, uint64_t* rows,
                                             uint64_t* weight) {
    std::FILE* f = debug_dump_open(path);
    if (!f) return 0;
    std::fputs("seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n", f);
    uint64_t n = 0, w = 0;
    for (uint64_t i = guest_cycle_profile_oldest(); i < s_total; ++i) {
        const GuestCycleSample& s = s_ring[i % GCP_CAPACITY];
        if (s.frame < frame_lo || s.frame > frame_hi) continue;
        std::fprintf(f, "%llu,%llu,%u,%u,%u,%u,%08X,%08X,%08X,%08X,%08X\n", (unsigned long long)i,
                     (unsigned long long)s.cycle, s.frame, s.weight, s.phase, s.flags, s.block, s.fn, s.ra, s.native,
                     s.disp);
        ++n;
        w += s.weight;
    }
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) {
        std::remove(path);
        return 0;
    }
    if (rows) *rows = n;
    if (weight) *weight = w;
    return 1;
}

extern "C" void guest_cycle_profile_power_on_reset(void) {
    if (s_ring) std::memset(s_ring, 0, sizeof(GuestCycleSample) * GCP_CAPACITY);
    s_total = 0;
}

extern "C" void starvation_ring_record(uint8_t, uint8_t, uint8_t, const void*) {}
extern "C" void starvation_watchdog_heartbeat(void) {}
extern "C" void starvation_watchdog_check(void) {}
extern "C" void starvation_ring_dump(void) {}
extern "C" void starvation_ring_reset(void) {}
extern "C" void starvation_ring_pc_sample(void) {}
extern "C" uint64_t starvation_ring_total(void) { return 0; }
extern "C" int starvation_ring_get(uint64_t, void*) { return 0; }

namespace {
uint32_t sample_field(const GuestCycleSample& s, char key) {
    switch (key) {
        case 'r': return s.ra;
        case 'n': return s.native;
        case 'b': return s.block;
        case 'd': return s.disp;
        default: return s.fn;
    }
}

constexpr uint32_t k_agg_slots = 16384;
}  // namespace

extern "C" void handle_gcp_ring(int id, const char* line) {
    int32_t lo = json_get_int(line, "frame_lo", 0);
    const int32_t hi_raw = json_get_int(line, "frame_hi", -1);
    if (lo < 0) lo = 0;
    const uint32_t frame_lo = uint32_t(lo), frame_hi = hi_raw < 0 ? 0xFFFFFFFFu : uint32_t(hi_raw);
    char path[512] = {}, key[16] = {};
    json_get_str(line, "path", path, sizeof path);
    json_get_str(line, "key", key, sizeof key);
    int32_t top = json_get_int(line, "top", 32);
    if (top < 1) top = 1;
    if (top > 256) top = 256;

    GuestCycleSample first{}, last{};
    const bool any = s_total > 0 && guest_cycle_profile_get(guest_cycle_profile_oldest(), &first) &&
                     guest_cycle_profile_get(s_total - 1, &last);
    char head[512];
    std::snprintf(head, sizeof head,
                  "{\"id\":%d,\"ok\":true,\"period\":%u,\"total\":%llu,\"capacity\":%u,\"oldest_frame\":%u,"
                  "\"newest_frame\":%u,\"oldest_cycle\":%llu,\"newest_cycle\":%llu",
                  id, guest_cycle_profile_period(), (unsigned long long)s_total, GCP_CAPACITY,
                  any ? first.frame : 0, any ? last.frame : 0, (unsigned long long)(any ? first.cycle : 0),
                  (unsigned long long)(any ? last.cycle : 0));
    if (path[0]) {
        uint64_t rows = 0, weight = 0;
        // Files go only to a new plain name in the working folder, as the client wrote it.
        if (debug_request_value_cut() || !debug_bare_file_name(path) ||
            !guest_cycle_profile_write_csv(path, frame_lo, frame_hi, &rows, &weight)) {
            debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id,
                                  debug_dump_open_error("cannot open path"));
            return;
        }
        debug_server_send_fmt("%s,\"rows\":%llu,\"weight\":%llu}", head, (unsigned long long)rows,
                              (unsigned long long)weight);
        return;
    }
    if (!key[0]) {
        debug_server_send_fmt("%s}", head);
        return;
    }
    uint32_t* addrs = static_cast<uint32_t*>(std::calloc(k_agg_slots, sizeof(uint32_t)));
    uint64_t* weights = static_cast<uint64_t*>(std::calloc(k_agg_slots, sizeof(uint64_t)));
    uint8_t* used = static_cast<uint8_t*>(std::calloc(k_agg_slots, 1));
    const size_t cap = size_t(top) * 96 + 1024;
    char* out = static_cast<char*>(std::malloc(cap));
    if (!addrs || !weights || !used || !out) {
        std::free(addrs);
        std::free(weights);
        std::free(used);
        std::free(out);
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}", id);
        return;
    }
    uint64_t rows = 0, total_weight = 0, drops = 0;
    for (uint64_t i = guest_cycle_profile_oldest(); i < s_total; ++i) {
        const GuestCycleSample& s = s_ring[i % GCP_CAPACITY];
        if (s.frame < frame_lo || s.frame > frame_hi) continue;
        ++rows;
        total_weight += s.weight;
        const uint32_t value = sample_field(s, key[0]);
        const uint32_t h = (value >> 2) * 14769u;
        bool placed = false;
        for (uint32_t p = 0; p < 64 && !placed; ++p) {
            const uint32_t slot = (h + p) % k_agg_slots;
            if (used[slot] && addrs[slot] == value) {
                weights[slot] += s.weight;
                placed = true;
            } else if (!used[slot]) {
                used[slot] = 1;
                addrs[slot] = value;
                weights[slot] = s.weight;
                placed = true;
            }
        }
        if (!placed) drops += s.weight;
    }
    char key_text[64];
    debug_json_escape(key, key_text, sizeof key_text);
    size_t pos = 0;
    int n = std::snprintf(out, cap, "%s,\"key\":\"%s\",\"rows\":%llu,\"weight\":%llu,\"drops\":%llu,\"top\":[", head,
                          key_text, (unsigned long long)rows, (unsigned long long)total_weight,
                          (unsigned long long)drops);
    pos = n > 0 && size_t(n) < cap ? size_t(n) : 0;
    for (int32_t t = 0; t < top; ++t) {
        int best = -1;
        for (uint32_t s = 0; s < k_agg_slots; ++s)
            if (used[s] && (best < 0 || weights[s] > weights[best])) best = int(s);
        if (best < 0) break;
        const double share = total_weight ? double(weights[best]) / double(total_weight) : 0.0;
        n = std::snprintf(out + pos, cap - pos, "%s{\"addr\":\"0x%08X\",\"weight\":%llu,\"share\":%.4f}",
                          t ? "," : "", addrs[best], (unsigned long long)weights[best], share);
        if (n > 0 && size_t(n) < cap - pos) pos += size_t(n);
        used[best] = 0;
    }
    std::snprintf(out + pos, cap - pos, "]}");
    debug_server_send_line(out);
    std::free(addrs);
    std::free(weights);
    std::free(used);
    std::free(out);
}

extern "C" void handle_starv_ring(int id, const char* line) {
    (void)json_get_int(line, "count", 128);
    (void)json_get_int(line, "kind", -1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"returned\":0,\"entries\":[]}", id);
}
