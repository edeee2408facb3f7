// Parity trace: every dispatch and thread switch of one guest thread with the
// watched words and who last wrote them, frozen when a dispatch reaches the
// trigger, so two runs of the game can be compared event by event.
#pragma once
#include <cstdint>

#include "runtime/diag/hooks.h"

extern "C" {

enum : uint32_t { PARITY_TRACE_RING = 131072, PARITY_WATCHES = 6 };

struct ParityTraceRecord {
    uint64_t seq;
    uint32_t frame, kind;
    uint64_t cycle;
    uint32_t cur_tcb, pc, ra, sp, epc, state, target;
    uint32_t w[PARITY_WATCHES];
    uint32_t wwpc[PARITY_WATCHES];
    uint64_t wwcy[PARITY_WATCHES];
    uint32_t wwf[PARITY_WATCHES];
    uint32_t wwt[PARITY_WATCHES];
};

void parity_trace_config(uint32_t thread_filter, uint32_t trigger, uint32_t epc_off, uint32_t state_off,
                         const uint32_t* watch, int n);
void parity_trace_arm(int on);
// Empties both rings and the last-writer state; configuration and arming stay.
void parity_trace_reset(void);
int parity_trace_is_frozen(void);
uint64_t parity_trace_total(void);
uint64_t parity_trace_reads_total(void);
const char* parity_kind_str(uint32_t kind);
// The guest word reader the per-dispatch hook hands to parity_trace_record.
uint32_t parity_rw_cb(CPUState* cpu, uint32_t address);
void parity_trace_note_read(uint32_t address, uint32_t value, uint32_t pc);
// The newest min(max, total, ring) records, oldest first; the number copied.
uint32_t parity_trace_get(ParityTraceRecord* out, uint32_t max);
uint32_t parity_trace_reads_get(ParityTraceRecord* out, uint32_t max);

// Start-up arming: PSX_PARITY_TRACE (with PSX_PARITY_TCB, PSX_PARITY_TRIGGER,
// PSX_PARITY_WATCH) arms the parity trace; it or PSX_DEVTRACE arms the device
// trace. Each arming is announced on standard output.
void psx_armed_traces_from_env(void);
// Power-on: empty, disarmed, unfrozen, the start-up configuration.
void parity_trace_power_on_reset(void);

void handle_parity_ctl(int id, const char* line);
void handle_parity_dump(int id, const char* line);
}
