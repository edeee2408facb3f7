// The exit trace written when the guest scheduler returns: final registers,
// the last function-trace records and the words around the stack pointer.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/core/dispatch/fntrace.h"
#include "runtime/include/cpu_state.h"

#define EXIT_TRACE_FILE_NAME "psx_cps_exit_trace.json"

enum : uint32_t { EXIT_TRACE_TAIL = 128, EXIT_TRACE_STACK_WORDS = 40 };

// Writes the JSON text. `ring` holds `ring_size` records, record s at s modulo
// ring_size; `seq` records were ever written (the ring may be null when 0).
// Stack words are read through the CPU record's read-word callback.
void exit_trace_write(std::FILE* f, const CPUState* cpu, const PsxFnTraceEntry* ring, uint64_t ring_size,
                      uint64_t seq);
// Writes EXIT_TRACE_FILE_NAME in `folder` from the function-trace ring; a
// file that cannot be created is skipped silently.
void exit_trace_write_file(const CPUState* cpu, const char* folder);
// The run an orderly exit leaves the trace of; armed before the guest runs.
void exit_trace_arm(const CPUState* cpu, const char* folder);
// Every orderly exit calls this: the first call of an armed run writes the
// trace, later ones (the end of run, then the shutdown) do nothing.
void exit_trace_write_once(void);
