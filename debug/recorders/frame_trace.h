// Per-frame trace: one record per stereo pair attempt with the time of each
// render stage, kept in a ring and exported as JSON, Chrome trace events or CSV.
#pragma once
#include <cstdint>

extern "C" {

enum : uint32_t { FRAME_TRACE_STAGES = 29, FRAME_TRACE_MAX = 4096, FRAME_TRACE_DEFAULT = 2048 };

enum FrameTraceStage : uint32_t {
    FRAME_STAGE_GUEST_SIM = 0,
    FRAME_STAGE_PAIR_TOTAL,
    FRAME_STAGE_EYE_BEGIN_L,
    FRAME_STAGE_EYE_GUEST_L,
    FRAME_STAGE_EYE_END_L,
    FRAME_STAGE_EYE_RESTORE_L,
    FRAME_STAGE_EYE_BEGIN_R,
    FRAME_STAGE_EYE_GUEST_R,
    FRAME_STAGE_EYE_END_R,
    FRAME_STAGE_EYE_RESTORE_R,
    FRAME_STAGE_XR_WAIT_FRAME,
    FRAME_STAGE_XR_BEGIN_FRAME,
    FRAME_STAGE_XR_ACQUIRE,
    FRAME_STAGE_XR_WAIT_IMAGE,
    FRAME_STAGE_XR_COPY,
    FRAME_STAGE_XR_RELEASE,
    FRAME_STAGE_XR_END_FRAME,
    FRAME_STAGE_POSE_AGE,
    FRAME_STAGE_HUD_CAPTURE,
    FRAME_STAGE_HUD_DRAW,
    FRAME_STAGE_HUD_READBACK,
    FRAME_STAGE_GAME_ENV,
    FRAME_STAGE_GAME_WORLD,
    FRAME_STAGE_GAME_TEXT,
    FRAME_STAGE_GAME_TRAVERSE,
    FRAME_STAGE_GAME_ICON,
    FRAME_STAGE_GAME_SUBMIT,
    FRAME_STAGE_GAME_LASER,
    FRAME_STAGE_GAME_SELECT,
};

enum FrameTraceFlag : uint32_t {
    FRAME_FLAG_PUBLISHED = 0x001,
    FRAME_FLAG_STALE = 0x002,
    FRAME_FLAG_SHED = 0x004,
    FRAME_FLAG_FAILED = 0x008,
    FRAME_FLAG_XR_EMPTY = 0x010,
    FRAME_FLAG_SCENE = 0x020,
    FRAME_FLAG_IO = 0x040,
    FRAME_FLAG_NO_TELEMETRY = 0x080,
    FRAME_FLAG_BASELINE_REUSED = 0x100,
    FRAME_FLAG_XR_REPEAT = 0x200,
};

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

typedef uint64_t (*FrameTraceClock)(void);

void psx_frame_trace_configure_from_env(void);
int psx_frame_trace_enabled(void);
int psx_frame_trace_set_enabled(int on);
void psx_frame_trace_set_clock(FrameTraceClock fn);
void psx_frame_trace_session(const char* runtime, uint32_t target_period_us);
void psx_frame_trace_reset(void);

int psx_frame_trace_open(void);
void psx_frame_trace_add(uint32_t stage, uint32_t us);
void psx_frame_trace_ids(uint64_t guest_frame, uint64_t guest_cycle);
void psx_frame_trace_attempt(uint64_t attempt, uint32_t shed, uint32_t shed_ms);
void psx_frame_trace_result(int published, uint64_t pair_id, int eye_failed, const char* reason);
void psx_frame_trace_source(uint8_t source);
void psx_frame_trace_draw(int eye, uint32_t prims, uint32_t tex_prims);
void psx_frame_trace_eye_cycles(int eye, uint32_t cycles);
void psx_frame_trace_gpu(uint64_t bytes, uint32_t count);
void psx_frame_trace_xr_cadence(uint32_t delta_us, int fresh);
void psx_frame_trace_flag(uint32_t bits);
void psx_frame_trace_note(const char* text);
void psx_frame_trace_io(const char* text);
void psx_frame_trace_commit(void);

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
