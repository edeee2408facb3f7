// Native overlay loader services used by the execution core.
#pragma once
#include <cstdint>

extern "C" {
int overlay_loader_shadow_native_thread_switch_bail(void);
void overlay_loader_shadow_escape_fixup(uint64_t epoch);
void overlay_loader_shadow_scheduler_escape_fixup(void);
}
