// Render passes, guest code run speculatively with guest time frozen: what
// the guest bus asks of them (render_pass_guest.cpp).
#pragma once
#include <cstdint>

// What a pass store outside the mod arenas needs to journal and perform it.
struct RenderPassStoreContext {
    uint8_t* ram;
    uint32_t ram_size;
    uint8_t* scratchpad;
    uint32_t scratchpad_size;
    int32_t isolated_cache_absorbed;
    void (*mmio_write)(uint32_t address, uint32_t value, uint32_t size);
};

extern "C" {
// Journals and performs a pass store in RAM, scratchpad or devices; a
// non-negative result names the bus counter to bump.
int32_t render_pass_store_to(const RenderPassStoreContext* context, uint32_t address, uint32_t value,
                             uint32_t size);
// Non-zero when a device register may be read during a render pass.
int render_pass_mmio_read_allowed(uint32_t address, uint32_t size);
// A pass store could not be journalled (and was dropped): the pass is not
// trustworthy. The flag stays set until cleared.
void render_pass_note_journal_failed(void);
int render_pass_journal_failed(void);
void render_pass_clear_journal_failed(void);
}
