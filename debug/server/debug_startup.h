// Debug-server start-up: the environment switches it reads and the large
// diagnostic rings it makes available once the listener is up.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

enum DebugRingId : int {
    DEBUG_RING_FRAME_HISTORY,
    DEBUG_RING_WTRACE,
    DEBUG_RING_WTRACE_BOOT,
    DEBUG_RING_WTRACE_ALL,
    DEBUG_RING_WTRACE_TRANS,
    DEBUG_RING_FN_ENTRY,
    DEBUG_RING_FN_EXIT,
    DEBUG_RING_CALL_FOCUS,
    DEBUG_RING_EVCB,
    DEBUG_RING_MMIO_TRACE,
    DEBUG_RING_GP1_TRACE,
    DEBUG_RING_MMIO_RTRACE,
    DEBUG_RING_COUNT
};

struct DebugRingInfo {
    const char* name;
    uint32_t records;
    uint32_t record_bytes;
};
const DebugRingInfo* debug_ring_info(DebugRingId id);
// The ring, zero-filled on first use; null before the listener is up or when
// the allocation fails.
void* debug_ring_get(DebugRingId id);
// The ring if it was ever touched, else null (no allocation).
void* debug_ring_peek(DebugRingId id);
// Zeroes a ring that exists.
void debug_ring_clear(DebugRingId id);
// 1 once the listener is up: a ring not touched yet is then empty, not missing.
int debug_rings_ready(void);
// Test seam: as if the listener were up (1) or not yet (0).
void debug_rings_set_ready_for_test(int ready);

// Host-side override of the controller input, kept by the input-override
// commands and read by the pad side through the getters (a cold boot may
// preset it from PSX_DEBUG_INITIAL_PAD_TYPE).
enum : uint32_t { DEBUG_INPUT_ROUTE_STEPS = 4096 };
struct DebugInputRouteStep {
    uint32_t frames;  // at least 1
    uint16_t buttons;
};
struct DebugInputOverride {
    int32_t input_override;             // port-1 pad word; -1: none
    int32_t input_frames;               // frames left; 0: held until cleared
    int32_t pad_type_override;          // -1 automatic, else 0..2
    int32_t pad_connected_override[2];  // per port: -1 automatic, 0, 1
    int32_t axis_override;              // 1: the stick bytes apply
    uint8_t axis_st[4];                 // lx, ly, rx, ry (128 centre)
    int32_t input_override_p2;          // port-2 pad word; -1: none
    int32_t input_frames_p2;
    uint8_t host_layer;                 // 1: the host layer applies
    uint16_t host_buttons;
    uint8_t host_axes[4];
    uint8_t host_lt, host_rt;
    DebugInputRouteStep route[DEBUG_INPUT_ROUTE_STEPS];
    uint32_t route_count;
    uint32_t route_index;
    int32_t route_remaining;
    uint64_t route_start_frame;  // 0: at once
    uint8_t route_active;
    // The pad asks for the port-1 word at every exchange; the word counts down
    // once per frame, so the frame's first answer is kept for the others.
    uint64_t pad_word_frame;  // ~0: not asked yet
    int32_t pad_word;
};
// The record with nothing overridden.
DebugInputOverride debug_input_override_defaults(void);
extern DebugInputOverride g_debug_input_override;

// Function filter and the trace range tables: start-up sets them, the trace
// commands edit them. The 64 write-trace slots start empty and keep their
// numbers (a slot freed stays free until a new range takes it); start-up fills
// 2 of the 8 MMIO read-trace slots.
enum : uint32_t { DEBUG_WTRACE_RANGES_MAX = 64, DEBUG_RTRACE_RANGES_MAX = 8 };
struct DebugTraceSetup {
    uint32_t fn_filter_on, fn_filter_lo, fn_filter_hi;
    uint32_t wtrace_range_count;  // slots in use
    uint32_t wtrace_ranges[DEBUG_WTRACE_RANGES_MAX][2];
    uint8_t wtrace_slot_used[DEBUG_WTRACE_RANGES_MAX];
    uint32_t wtrace_boot_range_count, wtrace_trans_range_count;
    uint32_t wtrace_env_range_count;
    char wtrace_env_fault[96];
    uint32_t mmio_rtrace_range_count;
    uint32_t mmio_rtrace_ranges[DEBUG_RTRACE_RANGES_MAX][2];
};
extern DebugTraceSetup g_debug_trace_setup;

// Parsers of the switches (tables of cases test them directly).
// "lo,hi": 1 with both values when there is a comma.
int debug_parse_read_watch(const char* text, uint32_t* lo, uint32_t* hi);
// "start[-end]": 1 when start reads; end 0 when absent.
int debug_parse_cyc_watch(const char* text, uint32_t* start, uint32_t* end);
// PSX_CYC_WATCH_N: null or empty 16, else clamped to 1..1024.
uint32_t debug_parse_cyc_watch_n(const char* text);
// "lo<sep>hi", sep one of , - : ; with blanks around: 1 when both read and hi > lo.
int debug_parse_fn_filter(const char* text, uint32_t* lo, uint32_t* hi);
// Up to 8 "lo-hi" hex ranges: the count, or -1 with the fault text.
int debug_parse_wtrace_boot_ranges(const char* text, char* fault, size_t fault_size);
// PSX_DEBUG_INITIAL_PAD_TYPE: 1 with the value when it reads whole as 0..2.
int debug_parse_pad_type(const char* text, long* out);

// Start-up steps before the listener (pad type, read watch, cycle watch) and
// after it (rings, function filter, write-trace ranges).
void debug_startup_env_before_listen(void);
void debug_startup_after_listen(void);

// Rings emptied (kept allocated), setup records back to their defaults; the
// listener and its thread are not touched.
void debug_startup_power_on_reset(void);
}
