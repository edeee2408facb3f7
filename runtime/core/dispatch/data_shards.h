// Data shards: recorded reads and writes of pure guest functions.
#pragma once
#include <cstdint>

extern "C" {
extern int g_ds_recording;  // non-zero while a call is being recorded
void ds_note_read(uint32_t address, uint32_t length);
void ds_note_write(uint32_t address, uint32_t length);
void ds_note_dma_write(void);
void ds_note_thread_switch(void);
}
