// Handlers of the mod and resident-pack status, overlay loader and autocompile,
// and disc, CD-ROM timing and load command families, with the test seams of
// the services they read.
#pragma once
#include <cstddef>
#include <cstdint>

// A forward declaration is enough because this header uses the type through a pointer alone. Code
// that calls through a provider has to include the full definition.
struct PsxCodeProvider;

extern "C" {
// The handlers share one signature: id is repeated in the reply so the client can match it to its
// request, and line is the request text from which the arguments are read.
void handle_mod_counters(int id, const char* line);
void handle_mod_cmd(int id, const char* line);
void handle_resident_status(int id, const char* line);
void handle_resident_events(int id, const char* line);
void handle_netplay_status(int id, const char* line);
void handle_kernel_bless(int id, const char* line);

// Several of the dump handlers here fill static buffers that the next call overwrites, so they
// must not run on two threads at once.
void handle_overlay_dump(int id, const char* line);
void handle_overlay_loader_status(int id, const char* line);
void handle_overlay_candidates(int id, const char* line);
void handle_overlay_static_entries(int id, const char* line);
void handle_overlay_native_ring(int id, const char* line);
void handle_overlay_irq_suppress_on(int id, const char* line);
void handle_overlay_irq_suppress_off(int id, const char* line);
void handle_overlay_irq_ratelimit(int id, const char* line);
void handle_overlay_native_event_granularity(int id, const char* line);
void handle_overlay_diff_on(int id, const char* line);
void handle_overlay_diff_off(int id, const char* line);
void handle_overlay_shadow_dump(int id, const char* line);
void handle_overlay_shadow_detail(int id, const char* line);
void handle_overlay_fp_dump(int id, const char* line);
void handle_overlay_native_on(int id, const char* line);
void handle_overlay_native_off(int id, const char* line);
void handle_overlay_native_block(int id, const char* line);
void handle_overlay_cps_probe(int id, const char* line);
void handle_overlay_capture_dump(int id, const char* line);
void handle_autocompile_status(int id, const char* line);
void handle_autocompile_run(int id, const char* line);
void handle_overlay_rescan(int id, const char* line);

void handle_cd_read_log(int id, const char* line);
void handle_runtime_menu(int id, const char* line);
void handle_disc_tray_log(int id, const char* line);
void handle_disc_select(int id, const char* line);
void handle_cd_reinsert(int id, const char* line);
void handle_cdrom_instant_rate(int id, const char* line);
void handle_cd_overwrite(int id, const char* line);
void handle_cdrom_bursts(int id, const char* line);
void handle_cdrom_timing(int id, const char* line);
void handle_turbo_loads(int id, const char* line);
void handle_turbo_audio_sink(int id, const char* line);
void handle_load_transitions(int id, const char* line);

// --- Test seams: each null argument restores the real service ---
typedef int (*ModCountersSnapshotFn)(const char** names, uint64_t* counts, uint64_t* last_frames, int max,
                                     uint64_t* overflow);
// A result of -1 means that no command has this name; other values are passed to the client as the
// command's result. The reply_size counts the terminator.
typedef int (*ModRunCommandFn)(const char* name, const char* args, char* reply, int reply_size);
// Both sources are set together, so passing null for one of them restores that one even if an
// earlier call had replaced it.
void debug_mod_set_source_for_test(ModCountersSnapshotFn snapshot, ModRunCommandFn run);
// Returns 0 when the report does not fit in capacity, and the caller then tries again with a
// larger buffer. Nonzero means the buffer holds the whole terminated text.
typedef int32_t (*ResidentStatusJsonFn)(char* buffer, int32_t capacity);
// Same contract as the status report. The handler passes UINT64_MAX as highest_frame when there is
// no upper bound, and max_entries is at least 1.
typedef int32_t (*ResidentEventsJsonFn)(char* buffer, int32_t capacity, uint64_t lowest_frame,
                                        uint64_t highest_frame, uint32_t max_entries);
void debug_resident_set_source_for_test(ResidentStatusJsonFn status, ResidentEventsJsonFn events);
// The provider autocompile_run asks; `use` 0 returns to code_provider_active.
void debug_autocompile_set_provider_for_test(const PsxCodeProvider* provider, int use);
}
