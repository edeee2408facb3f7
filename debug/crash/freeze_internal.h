// Shared between the freeze watchdog and the freeze dump writer.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "debug/crash/freeze_watchdog.h"
#include "runtime/devices/sio/sio.h"

// One pass's full sample: the ring fields and the rest of the header values.
struct FreezeFullSample {
    FreezeHeartbeatSample hb;
    uint32_t i_mask, dispatch_count, in_exc;
    uint64_t total_checks, cooldown, exception_entries;
    SioFreezeDiag sio;
    uint64_t tx_writes;
    uint32_t t1_target, t1_mode;
};

extern "C" {
void freeze_take_sample(FreezeFullSample* out);
// A dump is being written.
int freeze_dump_busy(void);
// Installs the stack-walk signal and warms the unwinder on the emulation thread.
void freeze_dump_prepare_stack_walk(void);
}

// The emulation thread (the one that started the watchdog); tid 0 before.
extern pthread_t g_freeze_main_thread;
extern std::atomic<long> g_freeze_main_tid;
