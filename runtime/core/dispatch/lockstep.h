// Lockstep compare: one run's bus accesses recorded, a second run of the same
// code replayed against them (reads answered from the trace, writes compared,
// guest memory untouched), for overlay shadows, compiled functions and blocks.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
extern int g_ls_mode;             // 0 off, 1 recording, 2 replaying
extern int g_ls_replay_active;    // a replay runs: devices hold still
extern int g_ls_suppress_record;  // non-zero: accesses are not recorded
extern int g_ls_dirty_observe;    // non-zero: the block compare does not start recordings

enum : uint32_t {
    LS_TRACE_CAPACITY = 65536,
    LS_DIV_TRACE_MAX = 48
};
enum : uint32_t {
    LS_FUNC_STEP_LIMIT = 250000,
    LS_BLOCK_STEP_LIMIT = 511
};

struct LsTraceEntry {
    uint8_t kind;  // 0 read, 1 write
    uint8_t size;  // bytes: 1, 2, 4
    uint32_t address;
    uint32_t value;
};

// First mismatch of a replay.
enum : uint32_t {
    LS_MISMATCH_READ_ADDR = 1,
    LS_MISMATCH_WRITE_ADDR = 2,
    LS_MISMATCH_WRITE_VALUE = 3
};

// Function-compare divergence kinds ("none", "gpr", ...), by index.
enum : uint32_t {
    LSF_NONE = 0,
    LSF_GPR = 1,
    LSF_HI = 2,
    LSF_LO = 3,
    LSF_PC = 4,
    LSF_WRITE_VAL = 5,
    LSF_READ_ADDR = 6,
    LSF_WRITE_ADDR = 7,
    LSF_TRACE_EXHAUSTED = 8,
    LSF_TRACE_LEFTOVER = 9,
    LSF_PATH_CAP = 10,
    LSF_UNSUPPORTED = 11,
};
// Block-compare divergence kinds, by index.
enum : uint32_t {
    LSB_NONE = 0,
    LSB_REG = 1,
    LSB_HI = 2,
    LSB_LO = 3,
    LSB_WRITE_VAL = 4,
    LSB_READ_ADDR = 5,
    LSB_WRITE_ADDR = 6,
    LSB_TRACE_EXHAUSTED = 7,
    LSB_COMPILED_EXTRA_OPS = 8,
    LSB_PATH_CAP = 9,
};

struct FunctionDivergence {
    uint32_t found, kind, frame, entry, pc, address, interp_value, compiled_value, reg;
    uint64_t checked, skipped_exception, skipped_overflow, skipped_unhandled, skipped_conflict, skipped_outside;
    uint32_t trace_entries, replayed_entries, steps;
};

struct BlockDivergence {
    uint32_t found, kind, frame, block, pc, address, interp_value, compiled_value;
    uint64_t blocks_checked;
};

// ---- the bus side ----
uint32_t ls_read_hook(uint32_t address, uint32_t size, uint32_t value);
void ls_write_hook(uint32_t address, uint32_t size, uint32_t value);
void ls_suppress_begin(void);
void ls_suppress_end(void);
void ls_note_exception_entry(void);

// ---- shadow protocol: record begin, run, record end, replay begin, run, replay end ----
// 0 when busy (another owner, a mode, a replay or a compare is active).
int ls_shadow_record_begin(void);
// 0 unless recording; 1 when the recording can be replayed (no overflow, replayable).
int ls_shadow_record_end(uint32_t* entries, uint32_t* saw_exception);
void ls_shadow_record_unreplayable(void);
// 0 when busy, or the recording overflowed or cannot be replayed.
int ls_shadow_replay_begin(void);
// 0 unless replaying; 1 when every entry was consumed, none asked past the
// end and nothing mismatched. Every pointer may be null.
int ls_shadow_replay_end(uint32_t* idx, uint32_t* kind, uint32_t* pc, uint32_t* address, uint32_t* expected,
                         uint32_t* actual);
void ls_shadow_abort(void);
// The instruction a replay is executing, for the mismatch report.
void ls_set_replay_pc(uint32_t pc);

// ---- function compare ----
void ls_func_set_window(uint32_t lo, uint32_t hi);
void ls_func_set_record_only(int on);
// Arm / close the function compare around a call of compiled game code;
// `enable` says the caller has a CPU record to give.
void ls_func_enter(uint32_t entry, int enable);
void ls_func_exit(uint32_t pc, CPUState* cpu, int ran);
void lsf_replay_and_compare(CPUState* cpu, uint32_t frame, uint32_t entry);
int ls_get_func_json(char* buf, int size);
const FunctionDivergence* ls_func_divergence(void);

// ---- block compare ----
void ls_set_window(uint32_t lo, uint32_t hi);
void ls_set_record_only(int on);
void ls_at_leader(uint32_t block, const CPUState* state);
int ls_get_diverge_json(char* buf, int size);
const BlockDivergence* ls_block_divergence(void);

// ---- trace inspection ----
uint32_t ls_trace_count(void);
int ls_trace_overflowed(void);
// 1 with the entry, 0 past the recorded entries.
int ls_trace_entry(uint32_t index, LsTraceEntry* out);

// Modes off, trace, windows, compares and divergences cleared.
void ls_power_on_reset(void);
}
