// Freeze watchdog: a host thread that samples guest progress every 100 ms,
// keeps the last 64 samples, rewrites psx_freeze_heartbeat.json and asks for a
// freeze dump when the guest wedges. Freeze dumps are numbered JSON files with
// the trigger, the sample ring, ring tails and the emulation thread's stack.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

enum : uint32_t {
    FREEZE_RING = 64,
    FREEZE_WINDOW = 20,
    FREEZE_WEDGE_NONE = 0,
    FREEZE_WEDGE_HARD = 1,
    FREEZE_WEDGE_REENTRY = 2,
    FREEZE_WEDGE_SLOW = 3,
    FREEZE_WEDGE_FATAL = 4,
    FREEZE_WEDGE_SPIN = 5,
    FREEZE_DUMP_LIMIT = 2,
};

struct FreezeHeartbeatSample {
    uint64_t frame, cycles, reentry_blocks, interp_insns;
    uint32_t current_func, last_store_pc, i_stat;
    uint16_t sio_stat, sio_ctrl;
    uint8_t in_exception, mc_max;
    uint64_t wall, tcp_stall;
    uint16_t t1_count;
    uint64_t t1_irq_fired;
    uint64_t gcp_total;
};

// One sample as the classifier sees it.
struct FreezeWindowSample {
    uint64_t frame, reentry_blocks, interp_insns;
    uint32_t current_func, last_store_pc;
};

struct FreezeDumpPolicy {
    uint32_t written, failed, suppressed, healthy, episode_kind, pending_kind;
    uint32_t fail_nonhard, fail_hard, block_nonhard, block_hard, episode_open;
};

struct FreezeDistinctSet {
    uint32_t values[9];
    uint32_t count;
};

typedef int (*FreezeBusyProbe)(uint32_t samples);
typedef int (*FreezeSampleFn)(uint64_t index, uint32_t* function, int* in_exception);

// Starts the watchdog once, from the emulation thread; backend names the files.
void freeze_heartbeat_start(const char* backend);
int freeze_heartbeat_started(void);
void freeze_heartbeat_set_paused(int paused);
// PSX_FREEZE_HEARTBEAT: -1 unset, 0 off (empty or starting with 0), 1 on.
int freeze_heartbeat_env_switch(void);

const char* freeze_wedge_kind_name(uint32_t kind);
uint32_t freeze_wedge_classify(const FreezeWindowSample* window, uint32_t count, int diversity,
                               FreezeBusyProbe busy_probe);
int freeze_window_fn_diversity(uint64_t from, uint64_t to, uint64_t oldest, FreezeSampleFn sample);
int freeze_distinct_add(FreezeDistinctSet* set, uint32_t value);
int gcp_sample_fn(uint64_t index, uint32_t* function, int* in_exception);
int freeze_dump_policy_observe(FreezeDumpPolicy* policy, uint32_t kind, int fatal);
void freeze_dump_policy_record_result(FreezeDumpPolicy* policy, int ok);

// The cpu, scratchpad and ram_peeks fragment shared by the heartbeat and dumps.
size_t hb_format_cpu_scratchpad(char* buffer, size_t size);
size_t hb_append_ram_peek(char* buffer, size_t length, size_t size, uint32_t address, uint32_t count);

// Dumps. A dump may be written in a fatal-signal handler: its text is
// formatted by hand into a buffer kept from start-up and written straight to
// its descriptor, with nothing allocated.
struct FreezeDumpOut;
// Appends printf text (integers and strings only) to a dump.
void freeze_dump_printf(FreezeDumpOut* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void freeze_dump_puts(FreezeDumpOut* out, const char* text);
int freeze_dump_write(uint64_t wall, uint64_t frame, uint64_t cycles, uint64_t reentry_blocks, uint32_t current_func,
                      uint32_t last_store_pc, uint32_t i_stat, uint32_t i_mask, uint32_t in_exception,
                      uint64_t total_checks, uint32_t dispatch_count, uint64_t exception_entries, uint32_t sio_stat,
                      uint32_t sio_ctrl, uint32_t sio_card_active, uint32_t mc_max_state, uint64_t tx_writes);
int freeze_dump_format_path(char* buffer, size_t size, const char* backend, long long wall, uint32_t number);
void freeze_heartbeat_fatal_dump(const char* reason);
void freeze_dump_main_stack_json(FreezeDumpOut* out);
void debug_server_freeze_dump_wtrace_all_json(FreezeDumpOut* out, uint32_t limit);
void debug_server_freeze_dump_wtrace_json(FreezeDumpOut* out, uint32_t limit);
void debug_server_freeze_dump_frame_history_json(FreezeDumpOut* out, uint32_t limit);
void debug_server_freeze_dump_sio_pc_json(FreezeDumpOut* out, uint32_t limit);
void debug_server_freeze_dump_thread_trace_json(FreezeDumpOut* out, uint32_t limit);
void debug_server_freeze_dump_restore_trace_json(FreezeDumpOut* out, uint32_t limit);
void debug_server_freeze_dump_fn_entry_json(FreezeDumpOut* out, uint32_t limit);
void debug_server_freeze_dump_dirty_block_json(FreezeDumpOut* out, uint32_t limit);

// Internals shared by the watchdog and the dump writer.
extern char g_backend[32];
extern uint32_t g_last_wedge_kind;
extern FreezeDumpPolicy g_dump_policy;
// Copies the retained samples oldest first; returns how many.
uint32_t freeze_heartbeat_ring_copy(FreezeHeartbeatSample* out, uint32_t max);
// One ring entry as the heartbeat file and the dumps print it.
int freeze_format_ring_entry(char* buffer, size_t size, const FreezeHeartbeatSample* s);

// --- Test seams ---
// Sample period in milliseconds (0 restores 100).
void freeze_heartbeat_set_period_for_test(uint32_t ms);
// Gap between the spin-freeze stack samples in milliseconds (0 restores 2).
void freeze_dump_set_sample_gap_for_test(uint32_t ms);
}
