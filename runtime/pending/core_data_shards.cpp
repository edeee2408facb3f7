// Data-shard state until data shards are built: never recording.
#include "runtime/core/data_shards.h"

int g_ds_recording = 0;
