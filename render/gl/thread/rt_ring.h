// The render thread's record ring: one producer (the emulation thread) records
// renderer commands, one consumer (the render thread) executes them in commit
// order. The ring also counts guest frames and hands the GL context between
// the two threads (take, give back). It knows nothing of GL: the executor,
// make-current and tick callbacks bring that in.
//
// Producer side, in this order, one reservation open at a time:
//     uint8_t* p = rt_cmd_begin(RT_OP_FILL_RECT, 0, 20);   // null: not recorded
//     if (p) { write the 20 payload bytes; rt_cmd_commit(); }
//     ...
//     rt_frame_end();                                       // once per guest frame
#pragma once
#include <cstdint>

extern "C" {

// 16 bytes at a 16-byte aligned ring offset, the payload right after it.
struct RtRecordHeader {
    uint32_t size;      // header included, a multiple of 16
    uint16_t opcode;    // 0: padding or frame end
    uint16_t tag;       // classification bits; 0x8000 with opcode 0: frame end
    uint32_t payload;   // bytes as requested
    uint32_t sequence;
};
static_assert(sizeof(RtRecordHeader) == 16);

struct RtConfig {
    uint64_t ring_bytes;      // a power of two, at least 1 MiB
    int32_t frames_in_flight; // below 2 stored as 1
    // Every record whose opcode is not 0, on the render thread.
    void (*exec)(void* user, const RtRecordHeader* header, const uint8_t* payload);
    // on = 1 binds the GL context to the calling thread, 0 releases it.
    void (*make_current)(void* user, int on);
    void* user;
    // May be null: the next deadline in ns after the tick, 0 for none.
    uint64_t (*tick)(void* user, uint64_t now_ns);
};

enum RtOpcode : uint16_t {
    RT_OP_SET_SEMI_TRANSPARENCY = 1,
    RT_OP_SET_MASK_BITS = 2,
    RT_OP_SET_TEXTURE_WINDOW = 3,
    RT_OP_SET_COLOR_MODULATION = 4,
    RT_OP_SET_PRECISE_TRIANGLE = 5,
    RT_OP_SET_PERSPECTIVE_TRIANGLE = 6,
    RT_OP_FILL_RECT = 7,
    RT_OP_COPY_RECT = 8,
    RT_OP_DRAW_FLAT_TRIANGLE = 9,
    RT_OP_DRAW_GOURAUD_TRIANGLE = 10,
    RT_OP_DRAW_TEXTURED_TRIANGLE = 11,
    RT_OP_DRAW_SHADED_TEXTURED_TRIANGLE = 12,
    RT_OP_DRAW_FLAT_RECT = 13,
    RT_OP_DRAW_TEXTURED_RECT = 14,
    RT_OP_DRAW_TEXTURED_RECT_SCALED = 15,
    RT_OP_DRAW_LINE = 16,
    RT_OP_DRAW_SHADED_LINE = 17,
    RT_OP_VRAM_WRITE = 18,
    RT_OP_VRAM_TRANSFER_IN = 19,
    RT_OP_SET_DRAW_AREA = 20,
    RT_OP_SET_DRAW_OFFSET = 21,
    RT_OP_WIDE_CONFIGURE = 22,
    RT_OP_WIDE_SET_VIEW = 23,
    RT_OP_WIDE_SET_TARGET = 24,
    RT_OP_WIDE_DISABLE_TARGET = 25,
    RT_OP_WIDE_CLEAR = 26,
    RT_OP_WIDE_CLEAR_MARGINS = 27,
    RT_OP_PROJECTED_TRIANGLE = 28,
    RT_OP_WIDE_TRIANGLE_RECOVERY = 29,
    RT_OP_INTERPOLATION_SUSPENDED = 30,
    RT_OP_PRESENT_VRAM = 31,
    RT_OP_PRESENT_WIDE = 32,
    RT_OP_COMPOSITE_MODE = 33,
    RT_OP_FBO_PEEK = 34,
    // 35 is not used.
    RT_OP_DYNRES_STEP = 36,
    RT_OP_FRAME_MARK = 37,
    RT_OP_FG_SOURCE = 38,
    RT_OP_SET_DEPTH_TRIANGLE = 39,
    RT_OP_HD_TEXTURE_NOTE = 40,
    RT_OP_SET_DITHER = 41,
    RT_OP_WIDE_FEEDBACK_RECT = 42,
};

// Tag bits of a record.
enum : uint16_t {
    RT_TAG_PRIM = 0x0001,       // classified by the widescreen layer
    RT_TAG_TAGGED = 0x0002,     // a tagged primitive
    RT_TAG_BACKDROP_SHIFT = 2,  // bits 2-3: backdrop class 0..3 (phase mode)
    RT_TAG_FRAME_END = 0x8000,
};

constexpr uint64_t k_rt_min_ring_bytes = 1u << 20;
constexpr uint64_t k_rt_ring_bytes = 32u << 20;     // the GL side's ring
constexpr uint32_t k_rt_wake_bytes = 128u << 10;    // batched wake-ups
constexpr uint32_t k_rt_wake_records = 256;
constexpr int k_rt_spin_polls = 4096;
constexpr int k_rt_acquire_log = 64;

struct RtStats {
    uint64_t records, bytes, frames_produced, frames_consumed;
    uint64_t acquires, releases, oversize, frame_waits, space_waits;
    uint64_t frame_wait_ns, space_wait_ns, acquire_ns, render_busy_ns, render_idle_ns;
    uint64_t high_water;
    int32_t frames_in_flight, running, held;
};

struct RtAcquireEvent {
    uint64_t frame;      // frames produced when taken
    uint64_t wait_ns;
    const char* reason;  // a static string
};

// 1 when the render thread runs; 0 without side effects on a refusal.
int rt_start(const RtConfig* config);
// Executes what is left, ends the thread, frees the ring; the calling thread
// gets the context back unless it already held it.
void rt_stop(void);
int rt_running(void);
// The payload of a reserved record, or null (opcode 0, not running, a
// reservation already open, or too large: more than half the ring).
uint8_t* rt_cmd_begin(uint16_t opcode, uint16_t tag, uint32_t payload_bytes);
void rt_cmd_commit(void);
void rt_frame_end(void);
// Waits until every committed record has executed.
void rt_drain(void);
// Guest frames recorded beyond the one executing; never below 0.
int64_t rt_frames_ahead(void);
// Render thread only, non-zero only: lowers the tick deadline.
void rt_tick_at(uint64_t ns);
uint64_t rt_now_ns(void);
uint64_t rt_render_idle_ns(void);
uint64_t rt_backpressure_events(void);
void rt_get_stats(RtStats* out);

// The hand-over.
int rt_on_render_thread(void);
int rt_held(void);
// Takes the context for the calling thread; no effect when not running or
// already held. reason: a static string, or null ("?").
void rt_acquire(const char* reason);
void rt_release(void);
// Up to min(max, 64) log entries, newest first.
int rt_acquire_events(RtAcquireEvent* out, int max);

// A wait on the render thread that lasts is reported: one line after 1 s,
// then one every 10 s; the wait itself goes on (a context cannot be taken
// from a thread by force).
constexpr uint64_t k_rt_wait_first_note_ns = 1000000000ull;
constexpr uint64_t k_rt_wait_next_note_ns = 10000000000ull;
// Test seams: the clock the wait notes read and how often a waiter looks at
// it (null / 0: rt_now_ns, 100 ms); where the lines go (null: standard error);
// a render thread that does not park while held.
void rt_set_wait_clock_for_test(uint64_t (*now_ns)(void), int slice_ms);
void rt_set_wait_note_sink_for_test(void (*sink)(const char* line));
void rt_hold_park_for_test(int hold);
// The wait a producer is sleeping in ("park", "drain", ...), or null: an exit
// made on the render thread knows from it that the producer cannot run on.
const char* rt_current_wait(void);
}
