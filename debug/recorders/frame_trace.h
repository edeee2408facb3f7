// Per-frame trace: one record per stereo pair attempt with the time of each
// render stage, kept in a ring and exported as JSON, Chrome trace events or CSV.
#pragma once
#include <cstdint>

#include "runtime/diag/hooks.h"  // the stages, the flags and the recording calls

extern "C" {

enum : uint32_t { FRAME_TRACE_STAGES = 29, FRAME_TRACE_MAX = 4096, FRAME_TRACE_DEFAULT = 2048 };

struct FrameTraceRecord {
    uint64_t seq, open_ms, guest_frame, guest_cycle, attempt, pair_id, pair_age_ms;
    uint32_t stages_us[FRAME_TRACE_STAGES];
    uint32_t shed, shed_ms, prims, tex_prims, prims_l, prims_r, tex_prims_l, tex_prims_r, cycles_l, cycles_r;
    uint32_t vram_leaks;
    uint64_t tex_bytes;
    uint32_t xr_display_delta_us, flags;
    int32_t eye_failed;
    uint8_t source, xr_submit_fresh;
    char note[24];
    char failure[24];
};

int psx_frame_trace_set_enabled(int on);
void psx_frame_trace_session(const char* runtime, uint32_t target_period_us);

void psx_frame_trace_ids(uint64_t guest_frame, uint64_t guest_cycle);
void psx_frame_trace_source(uint8_t source);
void psx_frame_trace_xr_cadence(uint32_t delta_us, int fresh);
void psx_frame_trace_io(const char* text);

uint32_t psx_frame_trace_capacity(void);
uint64_t psx_frame_trace_committed(void);
uint64_t psx_frame_trace_missing(void);
uint64_t psx_frame_trace_dropped(void);
// Up to max of the newest retained records, oldest first; the number copied.
uint32_t psx_frame_trace_read(FrameTraceRecord* out, uint32_t max);
const char* psx_frame_trace_stage_name(int index);
const char* psx_frame_trace_flag_names(uint32_t flags, char* buf, int size);
// Measuring writers over the newest max records (0: all retained): with out
// null only the length is returned; otherwise at most size - 1 characters and
// a terminator are written and the full length is returned.
int psx_frame_trace_to_json(char* out, int size, int max);
int psx_frame_trace_to_chrome_json(char* out, int size, int max);
int psx_frame_trace_to_csv(char* out, int size, int max);

// Power-on: disabled, unconfigured, no clock, default capacity, empty ring.
void psx_frame_trace_power_on_reset(void);

void handle_frame_trace(int id, const char* line);
}
