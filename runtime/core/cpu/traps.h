// Traps, system calls and unknown code, and the call-contract bail ledger.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// SYSCALL; 1 when the guest handler ran or the switch went to the overlay loader.
int psx_syscall(CPUState* cpu, uint32_t code);
// The same from the interpreter, which jumps to the guest's handler: 1 with
// cpu->pc at the vector (or where the switch goes) when raised.
int psx_syscall_jump(CPUState* cpu, uint32_t code);
[[noreturn]] void psx_break(CPUState* cpu, uint32_t code, uint32_t pc);
// BREAK at cpu->pc raised as the console raises it, into the guest's RAM
// exception vector, cpu->pc then at the vector; 0 (nothing done) unless switched on, the vector is there
// and the BREAK lies in RAM. Off at power-on: BREAK stops the run with its
// report, as a kernel that only hangs on it would give nothing to read. The
// runner switches it on under the project's boot ROM, whose kernel serves it.
int psx_break_raise(CPUState* cpu);
void psx_break_exceptions_set(int on);
// The same switch and conditions for the other faults such a kernel serves: an
// address error (code 4 load, 5 store, BadVaddr = address) and a reserved
// instruction, both at pc. 0 leaves the CPU as it was.
int psx_address_error_raise(CPUState* cpu, uint32_t pc, uint32_t address, uint32_t code);
int psx_reserved_raise(CPUState* cpu, uint32_t pc);
// The branch whose delay slot the interpreter is running, else 0; taken (and
// cleared) by the next exception raised.
extern uint32_t g_psx_delay_slot_branch;
// Enters exception `code` raised by the instruction at pc as the CPU does: EPC
// = pc, or the branch with Cause.BD set when pc is its delay slot; Cause's
// code; SR's mode stack pushed. Returns the vector the handler starts at.
uint32_t psx_exception_enter(CPUState* cpu, uint32_t pc, uint32_t code);
[[noreturn]] void psx_arith_overflow(CPUState* cpu);
[[noreturn]] void psx_unaligned_access(CPUState* cpu, uint32_t address, uint32_t pc);
// No route for pc: follows trampolines, else reports; returns with the next PC in cpu->pc.
void psx_unknown_dispatch(CPUState* cpu, uint32_t pc, uint32_t key);
// Writes the message to psx_crash.txt, then psx_fatal_halt.
[[noreturn]] void trap_crash(const char* message);

void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp);
void psx_bail_ledger_top(uint32_t* out_site_ra, uint32_t* out_wild_pc, uint32_t* out_site_sp,
                         uint32_t* out_guest_sp, uint64_t* out_hits, uint32_t* out_unique);
void psx_ra_tripwire(CPUState* cpu, uint32_t previous_ra, uint32_t pc, uint32_t site);

extern uint64_t g_sentinel_reach_traps;
extern uint64_t g_async_rfe_fire_count;
extern uint32_t g_sentinel_reach_async;

extern uint32_t g_bail_first_site_ra, g_bail_first_wild_pc, g_bail_first_site_sp, g_bail_first_guest_sp;
extern uint32_t g_bail_first_frame, g_bail_first_in_exc;
extern uint32_t g_ra_tw_latched, g_ra_tw_site, g_ra_tw_pc, g_ra_tw_prev_ra, g_ra_tw_frame, g_ra_tw_in_exc, g_ra_tw_sp;

// ---- test seams ----
// Where psx_crash.txt is written (default: the current directory); null restores the default.
void traps_set_crash_path(const char* path);
// Clears the bail ledger, the first-bail and tripwire latches, the sentinel
// counters and the report count. The crash path and cached switches are kept.
void traps_power_on_reset(void);
}
