// Debug server: what the core reads from it.
#pragma once
#include <cstdint>

#include "debug/rings/card_watch.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/segment_miss.h"
#include "runtime/include/cpu_state.h"

// Kinds of the event ring; the names are what its dumps print.
enum EventRingKind : uint16_t {
    EVENT_IRQ_DELIVER = 1,   // an interrupt is delivered to the guest
    EVENT_IRQ_GATE = 2,      // a pending interrupt is held back (detail: the gate)
    EVENT_ISTAT_RAISE = 3,   // VBlank raise, CD-ROM interrupt presentation
    EVENT_ISTAT_CHANGE = 4,  // I_STAT differs from its last observed value
    EVENT_DMA_KICK = 5,      // a transfer starts (detail: channel)
    EVENT_DMA_DONE = 6,      // a transfer completes (detail: channel)
    EVENT_MODE = 7,          // reserved name, never posted
    EVENT_DMA_SCHED = 8,     // a transfer step is scheduled (detail: channel)
    EVENT_ENQ = 9,           // a timed device event is scheduled (detail: EventSource)
    EVENT_DEQ = 10,          // a timed device event fires (detail: EventSource)
};

// Sources named by the detail of EVENT_ENQ and EVENT_DEQ.
enum EventSource : uint8_t {
    EVENT_SRC_DMA_BASE = 1,        // plus the DMA channel number
    EVENT_SRC_VBLANK = 16,
    EVENT_SRC_CDROM_COMMAND = 17,  // a command is accepted
    EVENT_SRC_CDROM_SECTOR = 18,   // the first sector of a read is due
    EVENT_SRC_CDROM_IRQ = 19,      // an interrupt is presented
    EVENT_SRC_TIMER_BASE = 24,     // plus the root counter number
    EVENT_SRC_SIO = 28,
};

extern "C" {
extern uint64_t s_frame_count;  // current frame number
// A RAM read watch is armed: direct RAM reads of the load routines go through the bus.
extern int g_ram_read_watch_active;
// Records a guest word read of RAM (physical offset) while the watch is armed.
void debug_server_trace_ram_read_watch(uint32_t address, uint32_t value);

// Starts the loopback server on the port (0 or less: 4370). Failures are logged
// and leave the server off; emulation runs on either way.
void debug_server_init(int port);
// Runs a pending request on the calling (emulation) thread; returns at once
// when the server never started.
void debug_server_poll(void);
void debug_server_shutdown(void);
// Each pointer may be null: listening 1/0, the port, the last socket errno.
void debug_server_get_status(int* listening, int* port, int* last_error);
int debug_server_is_connected(void);
uint64_t debug_server_get_tcp_stall_ms(void);
uint64_t debug_server_get_tcp_drops(void);
// Recorders, rings and start-up records back to power-on (the frame counter
// returns to 0); the listener and its thread are left alone, nothing is freed.
void debug_server_power_on_reset(void);
// Hands the server the CPU record its commands and recorders read.
void debug_server_set_cpu(CPUState* cpu);
// SIO and memory-card diagnostics.
void debug_server_log_sio_write(uint32_t address, uint32_t value, uint32_t width);
void starvation_ring_record(uint8_t kind, uint8_t a, uint8_t b, const void* sio_snapshot);
void debug_server_log_thread_event(int kind, CPUState* cpu, uint32_t a, uint32_t b, uint32_t extra);
void debug_server_log_restore_event(int kind, uint32_t pc, uint32_t value);
void event_ring_record(uint16_t kind, uint8_t detail);
void event_ring_record_aux(uint16_t kind, uint8_t detail, uint32_t value);
void psx_unknown_dispatch_record(uint32_t pc, uint32_t key, uint32_t ra, uint32_t a0, uint32_t a1);
uint64_t crash_trace_dispatch_seq_get(void);
uint32_t crash_trace_dispatch_ring_get(uint32_t index);
// Writes psx_last_run_report.json with the reason.
void psx_crash_trace_dump(const char* reason, const void* exception_record);

void debug_server_trace_dispatch(uint32_t key);

typedef uint32_t (*PsxParityReader)(CPUState* cpu, uint32_t address);
int parity_trace_is_armed(void);
void parity_trace_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t extra,
                         PsxParityReader reader, CPUState* cpu);
// The CPU record handed to the debug server; null before the CPU exists.
extern CPUState* debug_cpu_ptr;
void debug_server_wait_if_paused(void);
}
