// Data-shard services until data shards are built: never recording.
#include "runtime/core/dispatch/data_shards.h"

int g_ds_recording = 0;

extern "C" void ds_note_read(uint32_t, uint32_t) {}
extern "C" void ds_note_write(uint32_t, uint32_t) {}
extern "C" void ds_note_dma_write(void) {}
extern "C" void ds_note_thread_switch(void) {}
