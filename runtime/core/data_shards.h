// Data shards: recorded guest reads of compiled functions.
#pragma once

extern "C" {
extern int g_ds_recording;  // a data shard records the reads of the running function
}
