// Emulation-side recorders: the rings and tables the core fills at its hot
// spots for the debug commands, the crash report and the freeze dumps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/diag/hooks.h"
#include "runtime/include/cpu_state.h"

extern "C" {

enum : uint32_t {
    DEBUG_READ_WATCH_RECORDS = 400000,
    DEBUG_UNKNOWN_RING = 65536,
    DEBUG_UNKNOWN_UNIQUE = 1024,
    DEBUG_BIOSCALL_RING = 65536,
    DEBUG_BIOSCALL_UNIQUE = 2048,
    DEBUG_CYC_WATCH_RING = 1024,
    DEBUG_FRAME_HISTORY = 36000,
    DEBUG_DISP_RING = 64,
    DEBUG_FP_RING = 32768,
    DEBUG_READ_KIND_RAM = 4,
};

struct DebugReadRecord {
    uint8_t kind;
    uint32_t address, value, pc, ra;
    uint64_t cycle;
};
struct DebugUnknownRecord {
    uint64_t seq;
    uint32_t address, physical, ra, a0, a1, frame;
};
struct DebugUnknownUnique {
    uint32_t physical;  // 0: free slot
    uint64_t count;
};
struct DebugBiosCallRecord {
    uint64_t seq;
    uint32_t table, index, func, a0, a1, a2, a3, ra, current_func, frame;
    uint8_t in_exception;
};
struct DebugBiosCallUnique {
    uint32_t table, index;
    uint64_t count;  // 0: free slot
};
struct DebugCycWatchRecord {
    uint32_t hit;
    uint32_t physical;
    uint64_t cycles;
};

// One frame record, 920 bytes in natural alignment.
struct DebugFrameRecord {
    uint32_t frame;
    int32_t verify;  // -1
    uint32_t zero0;
    uint32_t gpr[32];
    uint32_t hi, lo, sr, cause, epc;
    uint32_t i_stat, i_mask;
    uint16_t disp_x, disp_y, disp_w, disp_h;
    uint8_t display_off;
    uint16_t pad_buttons, sio_stat, sio_ctrl;
    uint32_t dispatch_count;
    uint64_t total_dispatches;
    uint8_t zero1[32];
    char last_func[32];
    uint32_t snapshot_addr[4];
    uint8_t snapshot[4][128];
    uint8_t zero2[128];
};
static_assert(sizeof(DebugFrameRecord) == 920, "frame record layout");

enum : uint32_t { DEBUG_DISP_ROWS = 512, DEBUG_DISP_ROW_WORDS = 1024 };
struct DebugDispSlot {
    uint32_t frame;
    uint8_t valid;
    int32_t info[10];  // GpuDisplayInfo of the frame
    uint32_t* rows;    // the frame's VRAM: one shared row of the ring's row pool per line
};

enum : int { DEBUG_FP_WORDS = 9 };
struct DebugFpRecord {
    uint32_t frame;
    uint64_t v[DEBUG_FP_WORDS];
    uint64_t cycle;
};

struct DebugRecorders {
    // RAM read watch
    uint32_t rwatch_lo, rwatch_hi;
    int64_t rec_frame;  // -1: never
    uint32_t rec_count, rec_overflow;
    // unknown dispatches
    uint64_t unknown_seq;
    uint32_t unknown_unique_count;
    // BIOS calls
    uint64_t bioscall_seq;
    uint32_t bioscall_unique_count;
    // cycle watch
    uint32_t cyc_armed;
    uint32_t cyc_anchor, cyc_end, cyc_anchor_phys, cyc_end_phys;
    uint8_t cyc_in_region;
    uint64_t cyc_region_start;
    uint32_t cyc_max_hits, cyc_hits;
    uint32_t cyc_last_phys;
    uint64_t cyc_last_cycle;
    // dirty break
    uint32_t dirty_break_active, dirty_break_lo, dirty_break_hi;
    uint64_t dirty_break_hits;
    uint32_t dirty_target, dirty_ra, dirty_a0, dirty_a1, dirty_a2, dirty_a3, dirty_sp, dirty_frame;
    // trigger override, movie quiet mode
    uint32_t trigger_override, trigger_lt, trigger_rt;
    uint32_t fmv_quiet;
    // capture mark
    bool capture_frozen;
    uint64_t capture_mark_frame, capture_mark_count;
    char capture_wide_path[512];
    uint32_t capture_wide_ok;
    // frame history and snapshots
    uint64_t history_count;
    uint32_t snapshot_addrs[4], snapshot_active[4];
    // fingerprint
    uint64_t fp[DEBUG_FP_WORDS];
    uint32_t fp_head;
    uint64_t fp_total;
    bool fp_reset_on_load;
};
extern DebugRecorders g_debug_rec;
extern CPUState* g_recorder_cpu;


// Rings (read by commands and reports; null until first written).
const DebugReadRecord* debug_read_watch_records(void);
const DebugUnknownRecord* debug_unknown_ring(void);
const DebugUnknownUnique* debug_unknown_unique(void);
const DebugBiosCallRecord* debug_bioscall_ring(void);
const DebugBiosCallUnique* debug_bioscall_unique(void);
const DebugCycWatchRecord* debug_cyc_watch_ring(void);
const DebugDispSlot* debug_disp_ring(void);
// 1 once the display ring's pixel block exists (the recorder filled a slot).
int debug_disp_ring_started(void);
// The slot's 1 MiB of VRAM, 1024 words a row, gathered from its rows.
void debug_disp_slot_vram(const DebugDispSlot* slot, uint16_t* out);
const DebugFpRecord* debug_fp_ring(void);

// Recorders and hooks.
void crash_trace_unknown_get(DebugUnknownRecord* out, uint32_t index);
uint64_t crash_trace_unknown_seq_get(void);
void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1, uint32_t a2,
                         uint32_t a3, uint32_t ra);
void debug_server_log_call_entry_fn(uint32_t function);
int debug_server_dirty_break_maybe_pause(uint32_t pc, CPUState* cpu);
// Asks the interpreter for every guest address while a cycle watch or a
// dirty break is armed, and no longer once neither is.
void debug_break_watch_update(void);
void debug_server_note_savestate_loaded(void);
int debug_server_get_trigger_override(uint32_t* lt, uint32_t* rt);
void debug_server_set_fmv_quiet(int on);
int debug_server_fmv_quiet(void);
int debug_server_check_watchpoints(void);
void debug_server_record_frame(void);
// The display ring's step alone, for the presenters: the slot of this frame,
// while the debug server listens.
void debug_server_record_display(uint32_t frame);
void debug_server_capture_mark(void);
int ce_profile_json(char* buffer, size_t size);
uint32_t debug_guest_ra(void);
uint32_t debug_guest_sp(void);
void debug_server_log_probe(void);
void debug_server_trace_mmio_write(uint32_t address, uint32_t value, uint32_t width);
void debug_server_trace_mmio_read(uint32_t address, uint32_t value, uint32_t width);
void debug_server_cyc_observe(void);
void debug_server_log_call_entry_cpu(CPUState* cpu);
void debug_server_trace_write_check(void);

// Arming from start-up and the record-frame and cycle-watch commands.
void debug_read_watch_arm(int64_t frame, uint32_t lo, uint32_t hi);
void debug_cyc_watch_arm(uint32_t anchor, uint32_t end, uint32_t max_hits);
// Disarms the cycle watch and forgets its anchor, end and hits; the hit limit stays.
void debug_cyc_watch_clear(void);
// The unknown-dispatch count table rebuilt from the records the ring still holds.
void debug_unknown_unique_rebuild(void);

}
