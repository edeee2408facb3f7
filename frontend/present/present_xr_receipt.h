// The stereo readiness receipt: a one-line JSON file a test harness waits for,
// written once the XR session runs and submits frames (after the requested
// save-state load, when one was asked for), or at once when that load fails.
#pragma once
#include <cstdint>

struct PSXOpenXRStats;
struct SavestateStatus;

// The last save-state load request the start-up made.
struct OpenxrReadyLoadRequest {
    uint64_t id;         // never 0 once recorded
    uint64_t execution;  // g_openxr_ready_execution_generation at the request
    uint32_t status_generation;
    int32_t slot;       // -1: none or invalid
    const char* error;  // static text; null when the request was accepted
};

extern "C" {
// Changes (skipping 0) whenever a new execution of the guest begins.
extern uint64_t g_openxr_ready_execution_generation;
extern OpenxrReadyLoadRequest g_openxr_ready_load_request;

// Records a load request; answers the save-state status generation it saw.
uint32_t openxr_ready_record_load_request(int slot, const char* error);
// Once per host frame: checks the conditions and writes the receipt.
void openxr_ready_receipt_tick(void);
}

// What the receipt asks of the rest of the program. Tests replace it.
struct OpenxrReceiptOps {
    void (*xr_stats)(PSXOpenXRStats* out);
    void (*savestate_status)(SavestateStatus* out);
    int (*savestate_json)(char* buf, unsigned size);
    uint32_t (*ticks_ms)(void);
    uint64_t (*frame)(void);
    // 1 when written; on failure `why` (of `why_size`) holds the reason.
    int (*write)(const char* path, const char* text, unsigned length, char* why, unsigned why_size);
};
const OpenxrReceiptOps* openxr_receipt_default_ops(void);
// Null restores the defaults.
void openxr_receipt_set_ops_for_test(const OpenxrReceiptOps* ops);
// Forgets the environment and every receipt state, and the request record.
// The state is the process's, not the machine's, so no power-on reset touches it.
void openxr_receipt_reset_for_test(void);
