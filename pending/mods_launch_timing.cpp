// Launch timing until the mod runtime's ring is built: no stage is ever
// timed, so the ring stays empty.
#include "mods/mod_launch_timing.h"

namespace KelvaneV4 {

uint32_t host_launch_timing_snapshot(HostLaunchTimingRecord*, uint32_t, uint64_t* total, uint64_t* overwritten) {
    if (total) *total = 0;
    if (overwritten) *overwritten = 0;
    return 0;
}

const char* host_launch_timing_stage_name(uint32_t stage) {
    static const char* const k_names[] = {
        "provider_commit", "runtime_commit",   "commit",         "disc_hash",    "prepare_resources", "media_provider",
        "resolve",         "overlay_verify",   "derived_disc",   "save_state",   "build_disc_index",  "overlay_worker",
        "overlay_join",    "plugin_activation", "plugin_callback", "provider_netplay_commit"};
    return stage < sizeof k_names / sizeof k_names[0] ? k_names[stage] : "unknown";
}

}  // namespace KelvaneV4
