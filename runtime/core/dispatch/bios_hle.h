// BIOS call emulation: the kernel's event functions answered natively, the
// one-shot shell skip at boot, and the ring of A0/B0/C0 calls seen.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// Hook the BIOS dispatcher calls with the physical address (null = none).
typedef int (*PsxBiosHleHook)(CPUState* cpu, uint32_t phys);
extern PsxBiosHleHook g_psx_bios_hle_hook;

// The kernel's event control block in guest RAM (little-endian words).
struct BiosEventControlBlock {
    uint32_t ev_class;
    uint32_t status;  // 0 free, 0x1000 disabled, 0x2000 enabled, 0x4000 ready
    uint32_t spec;
    uint32_t mode;  // 0x1000 call the handler, 0x2000 mark ready
    uint32_t handler;
    uint32_t reserved[2];
};
static_assert(sizeof(BiosEventControlBlock) == 28);

struct BiosCallRecord {
    uint64_t seq;
    uint64_t first_cycle;
    uint64_t last_cycle;
    uint32_t vector;  // 0xA0, 0xB0, 0xC0, or the shell entry for a boot skip
    uint32_t function;
    uint32_t a0, a1, a2, a3;
    uint32_t ra;
    uint32_t result;
    uint32_t hits;
    uint32_t thread;  // current thread control block address
    uint8_t handled;  // 0 left to the BIOS, 1 handled, 2 boot skip
    uint8_t in_exception;
};

struct BiosHlePlanRequest {
    uint32_t call_hle_requested;
    uint32_t keep_intro;
    uint32_t boot_skip_requested;
    uint32_t has_deliver_event_anchor;
    uint32_t has_shell_entry_anchor;
    uint32_t boot_skip_permitted;
};

struct BiosHlePlan {
    uint32_t call_hle_on;
    uint32_t boot_skip_on;
    uint32_t call_hle_unavailable;
    uint32_t boot_skip_unavailable;
};

enum : uint32_t { BIOS_HLE_RING_SIZE = 16384 };

BiosHlePlan* psx_bios_hle_plan(BiosHlePlan* plan, const BiosHlePlanRequest* request);
void psx_bios_hle_configure(int call, int skip);
int bios_hle_dispatch(CPUState* cpu, uint32_t phys);
int psx_bios_hle_enabled(void);
int psx_bios_hle_boot_skip_enabled(void);
int psx_bios_hle_boot_turbo_active(void);
// "HLE (LLE fallback)", else the image id of an image that names how it runs
// ("LLE (interpreted BIOS)"), else "LLE (translated BIOS)".
const char* psx_bios_hle_backend_name(void);
uint64_t psx_hle_ring_seq(void);
const BiosCallRecord* psx_hle_ring_entry(uint64_t seq);
void hle_record(uint32_t vector, uint32_t function, CPUState* cpu, uint32_t result, uint8_t handled);
void hle_set_event_status(CPUState* cpu, uint32_t block_address, uint32_t status);

// Start-up: fills the request from the front end's settings (BIOS HLE,
// keep the intro, fast boot), PSX_BIOS_HLE and PSX_BIOS_HLE_KEEP_INTRO (each,
// when set, replaces its setting) and the active image's anchors; plans, logs
// on standard output what is unavailable and the backend in use, and
// configures. Boot skip is permitted when the game has an entry point.
BiosHlePlan psx_bios_hle_start(int call_hle, int keep_intro, int fast_boot, int boot_skip_permitted);
// The same with the values taken as they are: the caller has already laid its
// own overrides (switches, netplay) over the settings. What is unavailable is
// said only when `asked`: the player chose the request, so the line is news.
BiosHlePlan psx_bios_hle_start_planned(int call_hle, int keep_intro, int fast_boot, int boot_skip_permitted,
                                       int asked);

// Event calls refused for a handle outside the table.
uint64_t psx_bios_hle_bad_handles(void);

// Features off, ring emptied, shell not yet skipped, counters cleared.
void psx_bios_hle_power_on_reset(void);
}
