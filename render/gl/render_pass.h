// Render passes: guest code run speculatively with guest time frozen.
#pragma once
#include <cstdint>

extern "C" {
// Non-zero when a device register may be read during a render pass.
int render_pass_mmio_read_allowed(uint32_t address, uint32_t size);
}
