// The table of runtime entry points every shard (and BIOS module) is handed,
// and the entry points that exist only for shards.
#pragma once
#include <cstdint>

#include "runtime/include/psx_overlay_abi.h"

extern "C" {
// Writes every slot (slot 7 null); the contents never change.
void init_callbacks(void);
// Fills the table and returns its address.
const PsxOverlayCallbacks* overlay_loader_callbacks(void);
// Slot 0: a guest call from shard code, run as a call from the runtime.
void overlay_dispatch_call_probed(CPUState* ctx, uint32_t target, uint32_t return_address);
// Slot 3: the core's own cycle charge of generated code.
void overlay_cpu_charge(uint32_t cycles);
}
