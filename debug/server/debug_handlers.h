// Command handlers named in the command table; each family file defines its own.
#pragma once

extern "C" {
// Handlers share one signature so that run_request can call any table row the same way: `id` is
// already parsed (0 when the request has none), and `line` is the whole request text, from which a
// handler reads its own arguments. Nothing is returned; the reply goes out through
// debug_server_send_fmt or debug_server_send_line, and a malformed or cut argument replaces it
// with an error. A line with "cmd":"ping" and a readable or absent id is answered on the I/O
// thread and never gets here.
void handle_ping(int id, const char* line);
void handle_gcp_ring(int id, const char* line);
void handle_starv_ring(int id, const char* line);
void handle_fntrace_arm(int id, const char* line);
void handle_fntrace_arm_clear(int id, const char* line);
void handle_fntrace_armed(int id, const char* line);
void handle_fntrace_clear(int id, const char* line);
void handle_fntrace_dump(int id, const char* line);
void handle_dispatch_stats(int id, const char* line);
void handle_segment_misses(int id, const char* line);
void handle_event_ring_dump(int id, const char* line);
void handle_event_ring_tail(int id, const char* line);
void handle_event_ring_clear(int id, const char* line);
void handle_latency(int id, const char* line);
void handle_perf(int id, const char* line);
void handle_gpu_timeline(int id, const char* line);
void handle_present_image_ring_stats(int id, const char* line);
void handle_present_image_ring_get(int id, const char* line);
void handle_card_read_summary(int id, const char* line);
void handle_card_read_summary_reset(int id, const char* line);
void handle_card_data_writes(int id, const char* line);
void handle_card_data_writes_reset(int id, const char* line);
void handle_devtrace_ctl(int id, const char* line);
void handle_devtrace_dump(int id, const char* line);
void handle_parity_ctl(int id, const char* line);
void handle_parity_dump(int id, const char* line);
void handle_frame_trace(int id, const char* line);
}
