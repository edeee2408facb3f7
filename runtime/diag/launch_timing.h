// Launch timing: each long start-up stage is a scope that, when it closes,
// publishes one record into a process-wide ring of the last 256. The ring is
// shared by the main thread and the overlay worker under one mutex; each
// thread nests its own scopes.
#pragma once
#include <cstdint>
#include <mutex>

namespace Kelvane {

enum HostLaunchStage : uint32_t {
    k_launch_provider_commit = 0,
    k_launch_runtime_commit = 1,
    k_launch_commit = 2,
    k_launch_disc_hash = 3,
    k_launch_prepare_resources = 4,
    k_launch_media_provider = 5,
    k_launch_resolve = 6,
    k_launch_overlay_verify = 7,
    k_launch_derived_disc = 8,
    k_launch_save_state = 9,
    k_launch_build_disc_index = 10,
    k_launch_overlay_worker = 11,
    k_launch_overlay_join = 12,
    k_launch_plugin_activation = 13,
    k_launch_plugin_callback = 14,
    k_launch_provider_netplay_commit = 15,
};

inline constexpr uint32_t k_launch_timing_slots = 256;
inline constexpr uint32_t k_launch_timing_label_bytes = 64;  // 63 and the NUL

struct HostLaunchTimingRecord {
    uint64_t seq;
    uint64_t scope_id;
    uint64_t parent_id;
    uint64_t start_us;
    uint64_t duration_us;
    uint32_t stage;
    uint32_t ok;
    uint32_t labels_truncated;  // bit 0: a label was cut
    char package[k_launch_timing_label_bytes];
    char feature[k_launch_timing_label_bytes];
};

struct HostLaunchTimingRing {
    std::mutex mutex;
    HostLaunchTimingRecord records[k_launch_timing_slots] = {};
    uint64_t last_scope_id = 0;
    uint64_t written = 0;
};

HostLaunchTimingRing& host_launch_timing_ring();

class HostLaunchTimingScope {
public:
    HostLaunchTimingScope(uint32_t stage, const char* package, const char* feature,
                          HostLaunchTimingRing& ring = host_launch_timing_ring());
    ~HostLaunchTimingScope();
    HostLaunchTimingScope(const HostLaunchTimingScope&) = delete;
    HostLaunchTimingScope& operator=(const HostLaunchTimingScope&) = delete;

    // The stage succeeded; a scope closed without it is recorded as failed.
    void set_ok() { record_.ok = 1; }
    uint64_t scope_id() const { return record_.scope_id; }

private:
    HostLaunchTimingRing* ring_;
    HostLaunchTimingRecord record_;
    HostLaunchTimingRing* previous_ring_;
    uint64_t previous_id_;
};

// Copies the most recent records, oldest first, up to `capacity` (none when
// `records` is null) and returns how many; `total` gets every record ever
// written, `overwritten` those the ring no longer holds.
uint32_t host_launch_timing_snapshot(HostLaunchTimingRecord* records, uint32_t capacity, uint64_t* total,
                                     uint64_t* overwritten);
// "unknown" above the last stage.
const char* host_launch_timing_stage_name(uint32_t stage);
// Tests: an empty ring with scope ids from 1 again.
void host_launch_timing_reset_for_test();

}  // namespace Kelvane
