// Handlers of the host command families: host timing; host input and
// presentation; screenshots and the display ring; video settings, HD textures
// and dynamic resolution.
#pragma once
#include <cstdint>

extern "C" {
// Declares the entry points of the host, capture and video commands. Each handler takes the
// request id and the request line and returns nothing, so success or failure can only reach the
// client through a reply that the handler sends itself. C linkage makes the linker match them by
// plain name alone: a definition whose parameters drift from its declaration can still link unless
// its source includes this header, and no two handlers may share a name. The hash function at the
// end differs in shape: it takes no request and hands its 64-bit value straight back to the
// caller.
void handle_host_profile(int id, const char* line);
void handle_host_span_ring(int id, const char* line);
void handle_frame_wall_ring(int id, const char* line);
void handle_host_launch_timings(int id, const char* line);

void handle_capture_mark(int id, const char* line);
void handle_render_thread(int id, const char* line);
void handle_frame_gen(int id, const char* line);
void handle_display_aspect(int id, const char* line);
void handle_hd_uploads(int id, const char* line);
void handle_window_size(int id, const char* line);
void handle_debug_key(int id, const char* line);
void handle_host_pause(int id, const char* line);
void handle_host_key(int id, const char* line);
void handle_host_button(int id, const char* line);
void handle_menu_host(int id, const char* line);
void handle_host_mouse(int id, const char* line);
void handle_scanline(int id, const char* line);

void handle_screenshot(int id, const char* line);
void handle_screenshot_file(int id, const char* line);
void handle_screenshot_hires(int id, const char* line);
void handle_present_shot(int id, const char* line);
void handle_present_shot_seq(int id, const char* line);
void handle_host_osd_shot(int id, const char* line);
void handle_display_ring_get(int id, const char* line);
void handle_display_ring_aux(int id, const char* line);
void handle_display_ring_stats(int id, const char* line);
void handle_dump_buffer(int id, const char* line);
void handle_wide_full(int id, const char* line);
void handle_screenshot_wide_hires(int id, const char* line);
void handle_wide_shot(int id, const char* line);

void handle_video_info(int id, const char* line);
void handle_video_set(int id, const char* line);
void handle_display_timing(int id, const char* line);
void handle_hd_textures(int id, const char* line);
void handle_dynres(int id, const char* line);
void handle_dynres_force(int id, const char* line);
void handle_dynres_check(int id, const char* line);
// FNV-1a of VRAM as dynres_check takes it.
uint64_t debug_vram_hash(void);
}
