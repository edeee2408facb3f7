// Video telemetry: present counts, the current composition and the cadence of
// successful presents, written by the presenting thread and read lock-free.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/diag/hooks.h"  // psx_video_telemetry_compose and _present

extern "C" {

enum : uint32_t { VIDEO_INTERVAL_RING = 4096 };

struct PsxVideoCadence {
    uint32_t valid, swaps, mean_us, p50_us, p95_us, p99_us, max_us, hitches;
    double span_ms, fps;
};

struct PsxVideoTelemetrySnapshot {
    uint64_t presents, errors;
    uint32_t composition_valid;
    int32_t path, scale;
    uint32_t status_available;
    int32_t src_w, src_h, out_w, out_h, view_w, view_h;
};

void psx_video_telemetry_present_at(int status, uint64_t t_us);
void psx_video_telemetry_cadence(int window_ms, int reset, PsxVideoCadence* out);
size_t psx_video_telemetry_cadence_json(int window_ms, int reset, char* buffer, size_t size);
void psx_video_telemetry_snapshot(PsxVideoTelemetrySnapshot* out);
// Power-on: counters, composition and the interval ring cleared.
void psx_video_telemetry_power_on_reset(void);
}
