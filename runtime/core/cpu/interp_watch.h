// Watch points of the interpreter that the debug server arms and reads
// directly: the instruction gate, the instruction freeze, freeze-on-target
// with its snapshot, the s3 smear watch and the ra load watch. Of these only
// the instruction freeze is counted (by the native-overlay dispatch, through
// interp_freeze_trigger_note); the others keep what the debugger stores and
// their snapshots stay invalid. The call/return watch sits in interp.h.
#pragma once
#include <cstdint>

extern "C" {

// Instruction gate: an address window.
extern uint32_t g_insn_gate_lo, g_insn_gate_hi;

// Instruction freeze: the log stops advancing at the nth dispatch into a
// native overlay candidate at the (29-bit) address; 0 never matches.
extern uint32_t g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count;

// Freeze on target and the snapshot it would take.
extern uint32_t g_insn_freeze_on_target;
extern uint32_t g_freeze_snap_valid, g_freeze_snap_pc, g_freeze_snap_insn, g_freeze_snap_tcb;
extern uint32_t g_freeze_snap_gpr[32];

// s3 smear watch: window, excluded address and the captured change of s3.
extern uint32_t g_s3_smear_lo, g_s3_smear_hi, g_s3_smear_excl;
extern uint32_t g_s3_smear_valid, g_s3_smear_pc, g_s3_smear_insn, g_s3_smear_old, g_s3_smear_new, g_s3_smear_tgt,
    g_s3_smear_frame;

// ra load watch: the watched value and the captured load.
extern uint32_t g_ra_load_watch;
extern uint32_t g_ra_load_snap_valid, g_ra_load_snap_pc, g_ra_load_snap_insn, g_ra_load_snap_before_ra,
    g_ra_load_snap_srcaddr;
extern uint32_t g_ra_load_snap_gpr[32];

// Sequence count of the instruction-marker log.
uint64_t dirty_ram_insn_log_seq(void);

// Every watch back to 0 (the call/return ring is reset with the interpreter's diagnostics).
void interp_watch_power_on_reset(void);
}
