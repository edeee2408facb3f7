// Host timing commands: where the host process spends its time, apart from
// the guest machine. Every ring is read through its own get, which refuses a
// record being written or already overwritten.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "debug/commands/host_video_handlers.h"
#include "debug/commands/host_video_text.h"
#include "debug/server/debug_server_core.h"
#include "runtime/diag/launch_timing.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/host_profile.h"

using debug_cmd::clamp_i32;
using debug_cmd::ReplyText;
using debug_cmd::send_error;
using Kelvane::host_launch_timing_snapshot;
using Kelvane::host_launch_timing_stage_name;
using Kelvane::HostLaunchTimingRecord;
using Kelvane::k_launch_timing_slots;

namespace {

// Used to work out the oldest sample still held, so it must match the sampler's real ring size. If
// it were larger, the walk would begin at records already overwritten; if smaller, it would miss
// held ones.
constexpr uint64_t k_sample_ring = 1048576;
constexpr int k_bins = 4096;
constexpr int k_modules = 24;
constexpr size_t k_label_limit = 384;

// One distinct code offset and the number of samples that hit it. The count is set to 0 once the
// bin has been printed.
struct ProfileBin {
    uint64_t offset;
    uint32_t count;
};
// Shared by all profile requests and never cleared. Only the first `used` entries mean anything,
// and each is assigned whole when a request first takes it.
ProfileBin s_bins[k_bins];

struct SampleRecord {
    uint64_t offset;
    uint32_t frame;
    uint32_t pass;
};
// host_sampler_get fills this struct through a pointer, so its layout must stay the one the
// sampler writes: 8 + 4 + 4 bytes with no padding.
static_assert(sizeof(SampleRecord) == 16);

struct ModuleSlot {
    char name[96];
    uint64_t count;
};

// The module holding a host address, named as the profile lists it.
void module_name(uint64_t offset, char* out, size_t size) {
    // Offset 0 stands for a sample outside the image, so it must be caught before it is added to
    // the base and looked up as a real address.
    if (offset == 0) {
        std::snprintf(out, size, "(non-image pc)");
        return;
    }
    const auto* base = static_cast<const char*>(host_sampler_image_base());
    Dl_info info{};
    // dladdr returns 0 when no loaded object contains the address.
    if (!base || !dladdr(base + offset, &info)) {
        std::snprintf(out, size, "(unknown)");
        return;
    }
    Dl_info self{};
    // Looks up this function's own address to learn where the module holding this code is loaded.
    // An equal load base means the sample lies in the same module, whatever its file is called.
    if (dladdr(reinterpret_cast<void*>(&module_name), &self) && self.dli_fbase == info.dli_fbase) {
        std::snprintf(out, size, "(exe)");
        return;
    }
    if (!info.dli_fname || !info.dli_fname[0]) {
        std::snprintf(out, size, "(unknown)");
        return;
    }
    // Keeps only the file name, so /usr/lib/libm.so.6 becomes libm.so.6.
    const char* slash = std::strrchr(info.dli_fname, '/');
    std::snprintf(out, size, "%s", slash ? slash + 1 : info.dli_fname);
}

// First sequence a ring walk visits: `from` when it is still held, else the oldest.
uint64_t walk_start(int32_t from, uint64_t oldest) {
    // A negative from means "from the oldest". With oldest at 250, a from of 100 starts at 250 and
    // a from of 300 starts at 300. A from past the end is returned as it is, and the callers'
    // loops then print nothing.
    return from >= 0 && uint64_t(from) > oldest ? uint64_t(from) : oldest;
}

}  // namespace

// Works in three passes: count the matching samples per offset, add those counts up per module,
// then print the most frequent offsets. The order matters because printing zeroes the counts that
// the module sums need. All filters are optional and combine, a negative value switching one off.
extern "C" void handle_host_profile(int id, const char* line) {
    const int32_t since = json_get_int(line, "since", -1);
    const int32_t frames = json_get_int(line, "frames", -1);
    const int32_t frame_lo = json_get_int(line, "frame_lo", -1);
    const int32_t frame_hi = json_get_int(line, "frame_hi", -1);
    const int32_t pass = json_get_int(line, "pass", -1);
    const int32_t top = clamp_i32(json_get_int(line, "top", 60), 1, 400);

    // An offset entry takes at most 34 characters, so 48 each leaves slack. The fixed part covers
    // the header and the module list.
    ReplyText t(size_t(top) * 48 + 3328);
    if (!t.ok()) return send_error(id, "oom");

    // Taken once, so samples that arrive during the walk are left out and the loop is sure to end.
    const uint64_t seq = host_sampler_seq();
    const uint64_t oldest = seq > k_sample_ring ? seq - k_sample_ring : 0;
    const uint64_t first = since >= 0 && uint64_t(since) > oldest ? uint64_t(since) : oldest;
    const uint64_t now_frame = g_frame_count;
    uint64_t samples = 0, unbinned = 0;
    int used = 0;
    for (uint64_t s = first; s < seq; ++s) {
        SampleRecord r{};
        if (!host_sampler_get(s, &r)) continue;
        // Written as a sum because now_frame - frames would wrap below zero early in a run. At
        // frame 1000 with frames 60, samples from frame 940 on are kept.
        if (frames > 0 && uint64_t(r.frame) + uint64_t(frames) < now_frame) continue;
        if (frame_lo >= 0 && r.frame < uint32_t(frame_lo)) continue;
        if (frame_hi >= 0 && r.frame > uint32_t(frame_hi)) continue;
        if (pass >= 0 && r.pass != uint32_t(pass)) continue;
        ++samples;
        // Linear search over the bins in use, so the cost grows with the number of distinct
        // offsets, up to 4096 comparisons per sample.
        int b = 0;
        while (b < used && s_bins[b].offset != r.offset) ++b;
        if (b < used) {
            ++s_bins[b].count;
        } else if (used < k_bins) {
            s_bins[used++] = ProfileBin{r.offset, 1};
        } else {
            // With the table full, a new offset is only tallied here, while offsets already binned
            // keep counting. The sample is already in samples, so samples equals the binned counts
            // plus unbinned.
            ++unbinned;
        }
    }

    ModuleSlot modules[k_modules];
    int module_count = 0;
    for (int b = 0; b < used; ++b) {
        char name[96];
        // Resolved once per distinct offset and not per sample, which keeps the number of dladdr
        // calls within the bin count.
        module_name(s_bins[b].offset, name, sizeof name);
        int m = 0;
        while (m < module_count && std::strcmp(modules[m].name, name) != 0) ++m;
        if (m == module_count) {
            if (module_count < k_modules) {
                std::snprintf(modules[module_count].name, sizeof modules[0].name, "%s", name);
                modules[module_count++].count = 0;
            } else {
                // Once all 24 slots are taken, further names are added to the last one, so the
                // module counts still sum to the binned samples.
                m = k_modules - 1;
            }
        }
        modules[m].count += s_bins[b].count;
    }

    t.add("{\"id\":%d,\"ok\":true,\"supported\":%d,\"seq\":%llu,\"image_base\":\"0x%llX\",\"samples\":%llu,"
          "\"unbinned\":%llu,\"top\":[",
          id, host_sampler_supported(), (unsigned long long)seq,
          (unsigned long long)reinterpret_cast<uintptr_t>(host_sampler_image_base()), (unsigned long long)samples,
          (unsigned long long)unbinned);
    // Picks the largest remaining bin on each round. The strict comparison lets the earlier bin
    // win a tie, so counts 5, 9, 9 print as bins 1, 2, 0. Once all counts are 0 the list ends,
    // even short of top.
    for (int n = 0; n < top; ++n) {
        int best = -1;
        for (int b = 0; b < used; ++b)
            if (s_bins[b].count && (best < 0 || s_bins[b].count > s_bins[best].count)) best = b;
        if (best < 0) break;
        t.add("%s[\"0x%llX\",%u]", n ? "," : "", (unsigned long long)s_bins[best].offset, s_bins[best].count);
        s_bins[best].count = 0;
    }
    t.add("],\"modules\":[");
    for (int m = 0; m < module_count; ++m) {
        char name[200];
        debug_json_escape(modules[m].name, name, sizeof name);
        t.add("%s[\"%s\",%llu]", m ? "," : "", name, (unsigned long long)modules[m].count);
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_host_span_ring(int id, const char* line) {
    const int32_t from = json_get_int(line, "from", -1);
    const int32_t n = clamp_i32(json_get_int(line, "n", 4096), 1, HOST_SPAN_RING);
    ReplyText t(size_t(n) * 96 + 160);
    if (!t.ok()) return send_error(id, "oom");
    const uint64_t total = host_span_total();
    const uint64_t oldest = total > HOST_SPAN_RING ? total - HOST_SPAN_RING : 0;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"now_us\":%llu,\"events\":[", id,
          (unsigned long long)total, (unsigned long long)oldest, (unsigned long long)host_clock_us());
    int printed = 0;
    // printed counts only delivered events, so refused records do not use up n. The room check
    // stops the walk while a whole event still fits, which keeps the JSON closed properly. Each
    // event starts with its sequence number, so a client can continue from the last one plus 1.
    for (uint64_t s = walk_start(from, oldest); s < total && printed < n && t.room() >= 128; ++s) {
        HostSpanRecord r{};
        if (!host_span_get(s, &r)) continue;
        t.add("%s[%llu,\"%s\",%llu,%u,%u,%u,%u]", printed ? "," : "", (unsigned long long)s,
              host_span_kind_name(r.kind), (unsigned long long)r.start_us, r.duration_us, r.frame,
              unsigned(r.on_emu_thread), r.argument);
        ++printed;
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

// The stamps form one flat array, six numbers each, as stride says: record k begins at element 6 *
// k. Refused stamps are skipped without a placeholder, so positions do not map to sequence
// numbers. The from in the reply is where the walk really began, which may be later than
// requested.
extern "C" void handle_frame_wall_ring(int id, const char* line) {
    const int32_t from = json_get_int(line, "from", -1);
    const int32_t n = clamp_i32(json_get_int(line, "n", 20000), 1, HOST_FRAME_RING);
    ReplyText t(size_t(n) * 64 + 192);
    if (!t.ok()) return send_error(id, "oom");
    const uint64_t total = host_frame_stamp_total();
    const uint64_t oldest = total > HOST_FRAME_RING ? total - HOST_FRAME_RING : 0;
    const uint64_t start = walk_start(from, oldest);
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"from\":%llu,\"now_us\":%llu,\"stride\":6,\"f\":[",
          id, (unsigned long long)total, (unsigned long long)oldest, (unsigned long long)start,
          (unsigned long long)host_clock_us());
    int printed = 0;
    // One stamp takes at most 76 characters: 50 for the five 32-bit numbers, 20 for the time and 6
    // commas. A remaining room of 96 therefore always holds one more.
    for (uint64_t s = start; s < total && printed < n && t.room() >= 96; ++s) {
        uint32_t frame = 0, a = 0, b = 0, faults = 0, kib = 0;
        uint64_t time_us = 0;
        if (!host_frame_stamp_get(s, &frame, &time_us, &a, &b, &faults, &kib)) continue;
        t.add("%s%u,%llu,%u,%u,%u,%u", printed ? "," : "", frame, (unsigned long long)time_us, a, b, faults, kib);
        ++printed;
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_host_launch_timings(int id, const char* line) {
    const uint32_t count = uint32_t(clamp_i32(json_get_int(line, "count", int32_t(k_launch_timing_slots)), 1,
                                              int32_t(k_launch_timing_slots)));
    // Plain heap memory with no owner object, so each return after this point has to free it
    // first.
    auto* records = static_cast<HostLaunchTimingRecord*>(std::calloc(count, sizeof(HostLaunchTimingRecord)));
    if (!records) return send_error(id, "alloc failed");
    uint64_t total = 0, overwritten = 0;
    const uint32_t got = host_launch_timing_snapshot(records, count, &total, &overwritten);
    // Sized by the records actually returned, not by the count requested. The two labels can take
    // 384 characters each, and the rest of the 1536 covers the field names and numbers.
    ReplyText t(size_t(got) * 1536 + 512);
    if (!t.ok()) {
        std::free(records);
        return send_error(id, "alloc failed");
    }
    t.add("{\"id\":%d,\"ok\":true,\"clock\":\"steady_us\",\"nested_durations_overlap\":true,\"capacity\":%d,"
          "\"total\":%llu,\"overwritten\":%llu,\"entries\":[",
          id, int(k_launch_timing_slots), (unsigned long long)total, (unsigned long long)overwritten);
    for (uint32_t i = 0; i < got; ++i) {
        const HostLaunchTimingRecord& r = records[i];
        char package[k_label_limit + 1], feature[k_label_limit + 1];
        // The record's label arrays may be full with no terminator, so each is copied here and
        // terminated before being escaped.
        char label[sizeof r.package + 1];
        std::memcpy(label, r.package, sizeof r.package);
        label[sizeof r.package] = '\0';
        debug_cmd::escape_upper(label, package, k_label_limit);
        std::memcpy(label, r.feature, sizeof r.feature);
        label[sizeof r.feature] = '\0';
        debug_cmd::escape_upper(label, feature, k_label_limit);
        t.add("%s{\"seq\":%llu,\"scope_id\":%llu,\"parent_id\":%llu,\"stage\":\"%s\",\"start_us\":%llu,"
              "\"duration_us\":%llu,\"ok\":%u,\"package\":\"%s\",\"feature\":\"%s\",\"labels_truncated\":%u}",
              i ? "," : "", (unsigned long long)r.seq, (unsigned long long)r.scope_id,
              (unsigned long long)r.parent_id, host_launch_timing_stage_name(r.stage),
              (unsigned long long)r.start_us, (unsigned long long)r.duration_us, r.ok, package, feature,
              r.labels_truncated);
    }
    t.add("]}");
    // The reply text already holds copies of everything, so the records can go before it is sent.
    std::free(records);
    debug_server_send_line(t.text());
}
