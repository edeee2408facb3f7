// Render passes: guest code run speculatively with guest time frozen.
#pragma once
#include <cstdint>

extern "C" {
// Non-zero when a device register may be read during a render pass.
int render_pass_mmio_read_allowed(uint32_t address, uint32_t size);
// A pass store could not be journalled (and was dropped): the pass is not
// trustworthy. The flag stays set until cleared.
void render_pass_note_journal_failed(void);
int render_pass_journal_failed(void);
void render_pass_clear_journal_failed(void);
}
