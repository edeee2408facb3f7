// The interpreter's debugger watch points and the instruction-freeze count.
#include "runtime/core/cpu/interp_watch.h"

#include <cstring>

#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_internal.h"
#include "runtime/core/dispatch/fntrace.h"

// Holds the watch state as plain globals and runs the counted freeze. Arming stores a masked
// address and an occurrence, and each noted entry is compared with them and counted. The matching
// entry raises g_insn_log_frozen, a flag shared with the rest of the interpreter, which arming
// again lowers.
uint32_t g_insn_gate_lo = 0, g_insn_gate_hi = 0;
uint32_t g_insn_freeze_addr = 0, g_insn_freeze_nth = 0, g_insn_freeze_count = 0;
uint32_t g_insn_freeze_on_target = 0;
uint32_t g_freeze_snap_valid = 0, g_freeze_snap_pc = 0, g_freeze_snap_insn = 0, g_freeze_snap_tcb = 0;
uint32_t g_freeze_snap_gpr[32];
uint32_t g_s3_smear_lo = 0, g_s3_smear_hi = 0, g_s3_smear_excl = 0;
uint32_t g_s3_smear_valid = 0, g_s3_smear_pc = 0, g_s3_smear_insn = 0, g_s3_smear_old = 0, g_s3_smear_new = 0,
         g_s3_smear_tgt = 0, g_s3_smear_frame = 0;
uint32_t g_ra_load_watch = 0;
uint32_t g_ra_load_snap_valid = 0, g_ra_load_snap_pc = 0, g_ra_load_snap_insn = 0, g_ra_load_snap_before_ra = 0,
         g_ra_load_snap_srcaddr = 0;
uint32_t g_ra_load_snap_gpr[32];

// Counting goes on once frozen; only the nth entry freezes the log.
void interp_freeze_trigger_note(uint32_t phys) {
    // Both sides are masked to 29 bits, so an entry through 0x80012340 matches a trigger set at
    // 0x00012340.
    if (g_insn_freeze_addr == 0 || (phys & 0x1FFFFFFFu) != g_insn_freeze_addr) return;
    // The increment comes first, so an occurrence of 1 freezes at the first match, while 0 matches
    // nothing until the 32-bit count wraps.
    if (++g_insn_freeze_count == g_insn_freeze_nth) g_insn_log_frozen = 1;
}

extern "C" {

void dirty_ram_freeze_trigger_set(uint32_t phys, uint32_t occurrence) {
    // An address whose low 29 bits are zero, such as 0x80000000, disarms the trigger.
    g_insn_freeze_addr = phys & 0x1FFFFFFFu;
    g_insn_freeze_nth = occurrence;
    // Entries counted for an earlier trigger must not count toward this one.
    g_insn_freeze_count = 0;
    g_insn_log_frozen = 0;
}

int dirty_ram_log_frozen(void) { return g_insn_log_frozen ? 1 : 0; }

void interp_watch_power_on_reset(void) {
    g_insn_gate_lo = g_insn_gate_hi = 0;
    g_insn_freeze_addr = g_insn_freeze_nth = g_insn_freeze_count = 0;
    g_insn_freeze_on_target = 0;
    g_freeze_snap_valid = g_freeze_snap_pc = g_freeze_snap_insn = g_freeze_snap_tcb = 0;
    std::memset(g_freeze_snap_gpr, 0, sizeof g_freeze_snap_gpr);
    g_s3_smear_lo = g_s3_smear_hi = g_s3_smear_excl = 0;
    g_s3_smear_valid = g_s3_smear_pc = g_s3_smear_insn = g_s3_smear_old = g_s3_smear_new = 0;
    g_s3_smear_tgt = g_s3_smear_frame = 0;
    g_ra_load_watch = 0;
    g_ra_load_snap_valid = g_ra_load_snap_pc = g_ra_load_snap_insn = g_ra_load_snap_before_ra = 0;
    g_ra_load_snap_srcaddr = 0;
    std::memset(g_ra_load_snap_gpr, 0, sizeof g_ra_load_snap_gpr);
}

}  // extern "C"
