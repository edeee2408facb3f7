// Small probes and fixed reports of the profiling family.
#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/rings/segment_miss.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_server_core.h"

// Answers a bare ping line; a quoted "ping" never gets here, the I/O thread
// answers it.
extern "C" void handle_ping(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"dispatch_miss_total\":%llu,\"dispatch_miss_unique\":%u,"
        "\"segment_miss_total\":%llu}",
        id, (unsigned long long)s_frame_count, (unsigned long long)g_debug_rec.unknown_seq,
        g_debug_rec.unknown_unique_count, (unsigned long long)psx_segment_miss_total());
}
