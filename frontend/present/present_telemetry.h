// Optional per-frame measurements printed as log lines: the frame report, the
// runtime cadence line with its benchmark window, the FPS readout in the title,
// the OSD and on standard error, netplay timing and the stack-depth profile.
// Each is switched by its own PSX_* variable, read once; off costs one cached
// test per frame.
#pragma once
#include <cstdint>

extern "C" {
// What the measurements read of the host. Tests inject the clocks.
struct TelemetryHostOps {
    uint64_t (*ticks_ms)(void);   // wall milliseconds
    uint64_t (*counter)(void);    // performance counter
    uint64_t (*frequency)(void);  // its ticks per second (0 read as 1)
    uint64_t (*mono_ns)(void);    // the clock of the host-frame end stamp
    uint64_t (*frames)(void);     // host frames so far
    int (*is_pal)(void);
};
const TelemetryHostOps* telemetry_default_host_ops(void);
// Null restores the defaults.
void telemetry_set_host_ops_for_test(const TelemetryHostOps* ops);

// Once per host frame, from the host frame's telemetry step.
void frame_telemetry_tick(void);
// Counter ticks spent where the host frame times them.
void telemetry_note_pacer_wait(uint64_t ticks);
void telemetry_note_autocapture(uint64_t ticks);
void telemetry_note_provider_poll(uint64_t ticks);
// 1 while the runtime performance diagnostics are on (a cached test).
int runtime_perf_enabled(void);
// Netplay guest and admission time of one frame, for the [FPS] line.
void telemetry_note_netplay_frame(uint64_t guest_ticks, uint64_t admit_ticks);
// The stack depth now, sampled into the profile; the host frame's tick calls it.
void stack_profile_tick(uint32_t frame);
// A state load restarts the FPS readout's stamps.
void fps_telemetry_restamp(void);
// Stamps, switches and samples back to power-on (switches are read again).
void present_telemetry_power_on_reset(void);
}
