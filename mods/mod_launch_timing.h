// Launch timing: the timed stages of launching and committing content, read
// by the debug server from a process-wide ring of the last 256.
#pragma once
#include <cstdint>

namespace KelvaneV4 {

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

// Copies the most recent records, oldest first, up to `capacity` (none when
// `records` is null) and returns how many; `total` gets every record ever
// written, `overwritten` those the ring no longer holds.
uint32_t host_launch_timing_snapshot(HostLaunchTimingRecord* records, uint32_t capacity, uint64_t* total,
                                     uint64_t* overwritten);
// "unknown" above the last stage.
const char* host_launch_timing_stage_name(uint32_t stage);

}  // namespace KelvaneV4
