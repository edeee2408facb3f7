// Machine-event ring: the last 65,536 interrupt, DMA and device-scheduler
// events with the guest context they happened in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/diag/hooks.h"

extern "C" {

enum : uint32_t { EVENT_RING_CAPACITY = 65536, EVENT_RING_TAIL_MAX = 4000 };

enum EventRingMode : uint8_t {
    EVENT_MODE_STATIC = 1,          // compiled game or BIOS code
    EVENT_MODE_NATIVE_OVERLAY = 2,  // a native overlay function (wins over the interpreter)
    EVENT_MODE_INTERP = 3,          // the modified-RAM interpreter
};

struct EventRingRecord {
    uint64_t seq, cycle;
    uint32_t pc, func, ovl, istat, imask, aux;
    uint16_t kind;
    uint8_t mode, detail;
};

// Events are kept only while on (a reader can read them; off at start).
void event_ring_record_on(int on);
void event_ring_clear(void);
uint64_t event_ring_total(void);
// The slot of sequence number seq (no check that it is still retained).
const EventRingRecord* event_ring_slot(uint64_t seq);
const char* event_ring_kind_name(uint32_t kind);
const char* event_ring_mode_name(uint32_t mode);
// Retained events as a JSON array in a new file; null path: "event_ring.json".
// Events written, or -1 when the path exists or the file cannot be written
// whole (nothing is left then).
int event_ring_dump_file(const char* path);
// {"total":T,"events":[...]} of the last n (<= 0: 256) events; the length.
size_t event_ring_dump_json(char* buffer, size_t size, int n);
// Power-on: the ring emptied.
void event_ring_power_on_reset(void);

// Guest address of the native overlay function now running, 0 when none.
uint32_t overlay_loader_get_inprogress(void);
// Test seam: replaces the overlay probe (null restores it).
void event_ring_set_overlay_probe_for_test(uint32_t (*probe)(void));
}
