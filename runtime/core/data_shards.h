// Data shards.
#pragma once

extern "C" {
void ds_note_thread_switch(void);
}
