// Data shards until they are built: nothing is recorded.
#include "runtime/core/data_shards.h"

extern "C" void ds_note_thread_switch(void) {}
