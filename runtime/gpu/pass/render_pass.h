// Render transactions: guest code run a second time from the current machine
// state to draw one VRAM rectangle, then the machine put back exactly as it
// was. The entry points mods call, the guest-access rules while a transaction
// runs, and the renderer's side of it as a table of operations the renderer
// registers at start-up.
#pragma once
#include <cstdint>

#include "runtime/gpu/pass/render_pass_bus.h"

struct CPUState;

extern "C" {

enum : int32_t {
    RENDER_PASS_KIND_PASS = -1,
    RENDER_PASS_KIND_LOCAL_VIEW = -2,
    // 0 and 1: the eye of a stereo pair.
};

// Admission answers of a transaction class.
enum : int32_t {
    RENDER_PASS_AVAILABLE = 0,
    RENDER_PASS_NO_PIPELINE = 1,
    RENDER_PASS_DISABLED = 3,
    RENDER_PASS_EXCLUDED = 4,
    RENDER_PASS_SKIPPED = 5,
    RENDER_PASS_BUSY = 6,
};

// Device classes of dropped stores, in the order of the dropped counters.
enum : int32_t {
    RENDER_PASS_CLASS_SPU = 0,
    RENDER_PASS_CLASS_CDROM = 1,
    RENDER_PASS_CLASS_TIMERS = 2,
    RENDER_PASS_CLASS_DMA = 3,
    RENDER_PASS_CLASS_GPU = 4,
    RENDER_PASS_CLASS_OTHER = 5,
    RENDER_PASS_CLASSES = 6,
};

enum : uint32_t {
    RENDER_PASS_REQUEST_MIN_SIZE = 16,
    RENDER_PASS_WATCHDOG_CYCLES = 8000000,
    RENDER_PASS_TRACE_STAGES = 29,
    RENDER_PASS_DETAIL_CHARS = 192,
    RENDER_PASS_SPAN_BUDGET = 1000000,
    RENDER_PASS_FAULT_LIMIT = 8,
};

struct RenderPassRequest {
    uint32_t struct_size;
    uint32_t alpha_q16;  // pass: 1..65535 of the planned window
    uint16_t x, y, w, h;
};

// Runs guest code for the pass; non-zero when it produced a frame.
typedef int (*RenderPassDrawFn)(CPUState* cpu, void* user, uint32_t alpha_q16);

// Why the renderer refused a begin, and what it was doing.
struct PassBeginDiag {
    const char* reason;
    const char* resource;
    int32_t status;
    int32_t fbo_status;
    int32_t gl_error_before;
    int32_t gl_error;
    int32_t active;
    int32_t open_gen;
    int32_t generation;
    int32_t valid;
    int32_t promoted;
    int32_t hr_scale;
    int32_t out_scale;
    int32_t source_path;
    int32_t wide;
    int32_t requested_w, requested_h;
    int32_t capture_w, capture_h;
    int32_t generation_rect[4];
};

struct RenderPassAttempt {
    const char* reason;
    uint64_t attempt;
    uint64_t plan;
    uint64_t guest_cycle;
    uint32_t status;
    uint32_t alpha_q16;
    uint32_t struct_size;
    uint16_t x, y, w, h;
    PassBeginDiag gl;
};

struct RenderPassStats {
    uint64_t plans, planned, wanted, refused;
    uint64_t pass_attempts;
    uint64_t argument_refused, status_refused, begin_refused, checkpoint_refused;
    RenderPassAttempt last_failure;
    uint64_t passes;
    uint64_t local_views;
    uint64_t local_attempts;
    uint64_t aborted;
    uint64_t discarded;
    uint64_t watchdog;
    uint64_t vram_leaks;
    uint64_t device_reads;
    uint32_t last_device_read, last_device_read_width;
    uint64_t nesting_repairs;
    char last_abort_detail[RENDER_PASS_DETAIL_CHARS];
    uint64_t verify_checks, verify_mismatch;
    uint64_t spans, span_failures;
    uint64_t dropped[RENDER_PASS_CLASSES];  // spu, cd, timer, dma, gpu, other
    double last_pass_ms, avg_pass_ms;
    double avg_begin_ms, avg_guest_ms, avg_end_ms, avg_restore_ms;
    uint64_t guest_cycles_last;
    int32_t disabled;
    int32_t watchdog_flag;  // during the current transaction only
};

// What every transaction counts for the eyes of a stereo pair.
struct RenderStereoStats {
    uint64_t eye_cycles[2];
    uint64_t eye_hashes[2];
    int32_t eye_view[2][3];
    int32_t last_eye;
    const char* last_failure;
    uint64_t checkpoint_saves;
    uint64_t checkpoint_reuses;
    uint64_t checkpoint_ram_bytes;
};

// ---- Transactions ----
int psx_mod_render_pass(CPUState* cpu, const RenderPassRequest* request, RenderPassDrawFn draw, void* user);
int psx_mod_render_local_view(CPUState* cpu, const RenderPassRequest* request, RenderPassDrawFn draw, void* user);
int render_transaction(CPUState* cpu, const RenderPassRequest* request, RenderPassDrawFn draw, void* user,
                       int32_t kind);
int32_t psx_mod_render_pass_status(void);
// Plans the passes of one window (period guest frames, offset frames after the
// current one): their phases; the first pass after it opens a generation.
uint32_t psx_mod_render_pass_plan(uint32_t period, uint32_t offset, uint32_t* phases, uint32_t capacity);
int32_t psx_mod_render_local_view_status(void);
int32_t psx_mod_render_stereo_status(void);
int psx_mod_set_render_pass_netplay(int on);
int render_pass_netplay_enabled(void);
// PSX_RENDER_PASS_VERIFY, read once.
int render_pass_verification_enabled(void);
void render_pass_get_stats(RenderPassStats* out);
void render_stereo_get_stats(RenderStereoStats* out);
// A new mod session: statistics, the disabled state and the renderer's pass state.
void render_pass_reset_session(void);
// The pair code tells the next eyes whether the pair only captures.
void render_pass_set_pair_mode(int capture_only, int capture_pair);

// ---- Guest access while a transaction runs ----
int render_pass_mmio_read_allowed(uint32_t address, uint32_t width);
// -1 for pass-through, else the class of the access.
int32_t render_pass_mmio_class(uint32_t address, uint32_t value, uint32_t width);
int psx_mod_render_view_offset(int32_t x, int32_t y, int32_t z);
// The 176-byte render pose (GteRenderPose), checked before it is set.
int psx_mod_render_view(const void* pose);
int psx_mod_run_guest_span(CPUState* cpu, uint32_t start_pc, uint32_t stop_pc);
int psx_mod_local_view_scope(void);
void psx_mod_frame_trace_note(const char* text);
void psx_mod_frame_trace_stage_begin(uint32_t stage);
void psx_mod_frame_trace_stage_end(uint32_t stage);

// ---- The renderer's side ----
struct RenderPassGlSide {
    int (*pass_unavailable)(void);
    int (*stereo_unavailable)(void);
    int (*local_view_unavailable)(void);
    int (*pass_begin)(int x, int y, int w, int h, int open, uint64_t period, int reuse);
    int (*local_view_begin)(int x, int y, int w, int h);
    int (*stereo_begin)(int x, int y, int w, int h, int reuse);
    void (*pass_end)(uint32_t alpha_q16, int commit);
    int (*local_view_end)(int commit);
    int (*stereo_end)(int eye, int commit);
    void (*begin_diag)(PassBeginDiag* out);
    uint64_t (*leaks)(void);
    // 1 when the surfaces read back as they were before the transaction.
    int (*verify_vram)(void);
    void (*note_cost)(uint64_t ticks);
    void (*service_presents)(void);
    int (*set_flip_shown)(int flag);
    void (*stereo_reset)(void);
    // Primitives (all and textured) and GPU work drawn so far, for the frame trace.
    void (*draw_counts)(uint64_t* primitives, uint64_t* textured, uint64_t* work);
};
// Null puts the renderer's own operations back.
void render_pass_set_gl_side(const RenderPassGlSide* side);

// What the renderer hands over at start-up: its GL side (the one
// render_pass_set_gl_side(null) puts back), the plan of a window's passes and
// the stereo pairs' state. Until it registers, every class answers
// RENDER_PASS_NO_PIPELINE and no window is planned.
struct RenderPassRenderer {
    const RenderPassGlSide* gl;
    // The phases of one window's passes and their number; `wanted` receives
    // how many the window asked for.
    int (*plan)(uint32_t period, uint32_t offset, uint32_t* phases, uint32_t capacity, uint32_t* wanted);
    // 1 while a stereo pair or a capture pair runs.
    int (*stereo_pair_busy)(void);
    // A new mod session: the pairs' statistics, the shed policy and its geometry.
    void (*stereo_reset_session)(void);
};
// Null: no renderer. Power-on keeps the record.
void render_pass_register_renderer(const RenderPassRenderer* renderer);

// Back to power-on: no session state, no checkpoint buffers.
void render_pass_power_on_reset(void);
}
