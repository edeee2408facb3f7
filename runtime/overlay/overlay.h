// Native overlay loader services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
// 1 when a shadow overlay run must abandon a guest thread switch (it then sets the call bail).
int overlay_loader_shadow_native_thread_switch_bail(void);
// Before every long jump out of the exception handler.
void overlay_loader_shadow_escape_fixup(uint64_t epoch);
}
