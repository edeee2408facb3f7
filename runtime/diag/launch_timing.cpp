// The launch timing ring and its scopes.
#include "runtime/diag/launch_timing.h"

#include <chrono>
#include <cstring>

namespace Kelvane {

namespace {

// Measures nested launch stages and keeps the finished measurements in a ring. The scope
// constructor takes an id under the ring's mutex, links itself to the scope open on this thread
// through the thread-local t_parent and starts the clock; the destructor stops it and publishes
// the record. A record thus enters the ring when its scope closes, so a nested scope comes before
// its parent. Scopes must close on the thread that opened them, innermost first, because the
// destructor puts back the parent it saved.
struct Parent {
    HostLaunchTimingRing* ring = nullptr;
    uint64_t id = 0;
};
thread_local Parent t_parent;

uint64_t now_us() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return uint64_t(ns.count()) / 1000;
}

// Returns true when the label had to be cut.
bool copy_label(char (&out)[k_launch_timing_label_bytes], const char* label) {
    if (!label) return false;
    const size_t length = std::strlen(label);
    // A 63-byte label fits whole; one of 64 keeps 63 and counts as cut.
    const size_t kept = length < k_launch_timing_label_bytes ? length : k_launch_timing_label_bytes - 1;
    std::memcpy(out, label, kept);
    out[kept] = '\0';
    return length >= k_launch_timing_label_bytes;
}

// Indexed by HostLaunchStage, so the order must follow the enum.
const char* const k_stage_names[] = {
    "provider_commit",   "runtime_commit",    "commit",           "disc_hash",
    "prepare_resources", "media_provider",    "resolve",          "overlay_verify",
    "derived_disc",      "save_state",        "build_disc_index", "overlay_worker",
    "overlay_join",      "plugin_activation", "plugin_callback",  "provider_netplay_commit",
};

}  // namespace

HostLaunchTimingRing& host_launch_timing_ring() {
    static HostLaunchTimingRing ring;
    return ring;
}

HostLaunchTimingScope::HostLaunchTimingScope(uint32_t stage, const char* package, const char* feature,
                                             HostLaunchTimingRing& ring)
    : ring_(&ring), record_{}, previous_ring_(t_parent.ring), previous_id_(t_parent.id) {
    {
        std::lock_guard<std::mutex> lock(ring.mutex);
        // Ids start at 1, which leaves 0 to mean no parent.
        record_.scope_id = ++ring.last_scope_id;
    }
    // Ids count per ring, so an enclosing scope of another ring is no parent here.
    record_.parent_id = t_parent.ring == &ring ? t_parent.id : 0;
    record_.stage = stage;
    const bool cut_package = copy_label(record_.package, package);
    const bool cut_feature = copy_label(record_.feature, feature);
    if (cut_package || cut_feature) record_.labels_truncated |= 1u;
    record_.start_us = now_us();
    t_parent = {&ring, record_.scope_id};
}

HostLaunchTimingScope::~HostLaunchTimingScope() {
    // Read before locking, so waiting for the mutex is not timed.
    record_.duration_us = now_us() - record_.start_us;
    t_parent = {previous_ring_, previous_id_};
    std::lock_guard<std::mutex> lock(ring_->mutex);
    const uint64_t n = ring_->written;
    record_.seq = n + 1;
    // Record 257 has n = 256 and replaces slot 0.
    ring_->records[n % k_launch_timing_slots] = record_;
    ring_->written = n + 1;
}

uint32_t host_launch_timing_snapshot(HostLaunchTimingRecord* records, uint32_t capacity, uint64_t* total,
                                     uint64_t* overwritten) {
    HostLaunchTimingRing& ring = host_launch_timing_ring();
    std::lock_guard<std::mutex> lock(ring.mutex);
    const uint64_t written = ring.written;
    if (total) *total = written;
    if (overwritten) *overwritten = written > k_launch_timing_slots ? written - k_launch_timing_slots : 0;
    if (!records) return 0;
    uint64_t n = capacity;
    if (n > k_launch_timing_slots) n = k_launch_timing_slots;
    if (n > written) n = written;
    // With 300 written and room for 10, this copies indexes 290 to 299, slots 34 to 43.
    for (uint64_t i = 0; i < n; ++i) records[i] = ring.records[(written - n + i) % k_launch_timing_slots];
    return uint32_t(n);
}

const char* host_launch_timing_stage_name(uint32_t stage) {
    return stage < sizeof k_stage_names / sizeof k_stage_names[0] ? k_stage_names[stage] : "unknown";
}

void host_launch_timing_reset_for_test() {
    HostLaunchTimingRing& ring = host_launch_timing_ring();
    std::lock_guard<std::mutex> lock(ring.mutex);
    std::memset(static_cast<void*>(ring.records), 0, sizeof ring.records);
    ring.last_scope_id = 0;
    ring.written = 0;
}

}  // namespace Kelvane
