// GP0 command stream: word counts, parameter collection, polylines, CPU-to-VRAM
// data, and the pre-dispatch stage every complete command passes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/diag/hooks.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_decode.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"
#include "runtime/patches/text_xlate.h"
#include "runtime/patches/widescreen.h"

// Turns the stream of GP0 words into executed commands. gpu_write_gp0 hands each word to the
// handler for gp0_state: 0 idle, 1 collecting parameters, 2 upload data, 3 flat polyline, 4 shaded
// polyline. The first word fixes the length, and a complete command is counted, prepared for the
// wide view and then dispatched. Uploads write g_vram pixel by pixel and pass the finished
// rectangle to the backend at the end. The stream position lives in g_gp0, so the words must
// arrive in order.
static uint16_t vram_write_pixels[1024 * 512];
static uint64_t gp0_write_count, gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;
static uint32_t gp0_opcode_count[256];
extern "C" {
// Frame of the latest executed command; g_bg_phase_over becomes 1 once that frame has seen an
// opcode from 0x30 to 0x3F.
uint32_t g_bg_phase_frame;
uint8_t g_bg_phase_over;
}

// Total words including the command word; -1 marks a polyline, whose length is open, and 0 an
// unknown opcode. The tests run upwards, so each one relies on those before it. A textured quad
// such as 0x2C takes one colour word plus four pairs of vertex and texture words, 9 in all.
extern "C" int gp0_command_word_count(uint32_t opcode) {
    opcode &= 0xFF;
    if (opcode <= 0x01) return 1;
    if (opcode == 0x02) return 3;
    if (opcode <= 0x1F) return 1;
    if (opcode <= 0x23) return 4;
    if (opcode <= 0x27) return 7;
    if (opcode <= 0x2B) return 5;
    if (opcode <= 0x2F) return 9;
    if (opcode <= 0x33) return 6;
    if (opcode <= 0x37) return 9;
    if (opcode <= 0x3B) return 8;
    if (opcode <= 0x3F) return 12;
    if (opcode <= 0x47) return 3;
    if (opcode <= 0x4F) return -1;
    if (opcode <= 0x57) return 4;
    if (opcode <= 0x5F) return -1;
    if (opcode <= 0x63) return 3;
    if (opcode <= 0x67) return 4;
    if (opcode <= 0x6B) return 2;
    if (opcode <= 0x6F) return 3;
    if (opcode <= 0x73) return 2;
    if (opcode <= 0x77) return 3;
    if (opcode <= 0x7B) return 2;
    if (opcode <= 0x7F) return 3;
    if (opcode <= 0x9F) return 4;
    // For 0xA0 uploads this covers the header only; the pixel words are counted by
    // vram_write_remaining.
    if (opcode <= 0xDF) return 3;
    if (opcode <= 0xEF) return 1;
    if (opcode <= 0xFE) return 0;
    return 1;
}

extern "C" int gpu_gp0_command_word_count(uint32_t opcode) { return gp0_command_word_count(opcode); }

void gp0_stream_reset(void) {
    std::memset(&g_gp0, 0, sizeof g_gp0);
    // Zero would be a RAM address, so an unset source has all bits set.
    g_gp0.gp0_next_source_addr = 0xFFFFFFFFu;
    g_gp0.gp0_cmd_source_addr = 0xFFFFFFFFu;
}

// Applies to the next command: idle_word copies it when the first word arrives.
extern "C" void gpu_set_gp0_source(uint32_t addr) { g_gp0.gp0_next_source_addr = addr; }
extern "C" uint64_t gpu_get_gp0_count(void) { return gp0_write_count; }
extern "C" void gpu_get_gp0_stats(uint64_t* nop, uint64_t* fill, uint64_t* draw, uint64_t* env, uint64_t* copy) {
    if (nop) *nop = gp0_nop_count;
    if (fill) *fill = gp0_fill_count;
    if (draw) *draw = gp0_draw_count;
    if (env) *env = gp0_env_count;
    if (copy) *copy = gp0_copy_count;
}
extern "C" uint32_t gpu_get_opcode_count(uint32_t opcode) { return gp0_opcode_count[opcode & 0xFF]; }

void gp0_counters_reset(void) {
    gp0_write_count = gp0_nop_count = gp0_fill_count = gp0_draw_count = gp0_env_count = gp0_copy_count = 0;
    std::memset(gp0_opcode_count, 0, sizeof gp0_opcode_count);
    std::memset(vram_write_pixels, 0, sizeof vram_write_pixels);
    g_bg_phase_frame = 0;
    g_bg_phase_over = 0;
}

// --- Transfers ---

static void rect_from_words(uint32_t pos, uint32_t size, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h) {
    *x = (uint16_t)(pos & 0x3FF);
    *y = (uint16_t)((pos >> 16) & 0x1FF);
    // A size field of zero means the full extent, so size word 0 covers 1024 by 512. A width of
    // 1024 also masks to zero and comes out right.
    uint32_t ww = size & 0x3FF, hh = (size >> 16) & 0x1FF;
    *w = (uint16_t)(ww ? ww : 1024);
    *h = (uint16_t)(hh ? hh : 512);
}

void gp0_begin_cpu_to_vram(uint32_t pos_word, uint32_t size_word) {
    Gp0Stream& s = g_gp0;
    rect_from_words(pos_word, size_word, &s.vram_write_x, &s.vram_write_y, &s.vram_write_w, &s.vram_write_h);
    gr_vram_upload_begin(s.vram_write_x, s.vram_write_y, s.vram_write_w, s.vram_write_h);
    gpu_diag_a0_begin(s.vram_write_x, s.vram_write_y, s.vram_write_w, s.vram_write_h);
    s.vram_write_col = s.vram_write_row = 0;
    // Two pixels per word, rounded up: a 3 by 3 rectangle has 9 pixels and takes 5 words.
    s.vram_write_remaining = ((int32_t)s.vram_write_w * s.vram_write_h + 1) / 2;
    // From here on words are pixel data, whatever opcode they resemble.
    s.gp0_state = 2;
}

// Sets up the read cursor and leaves gp0_state alone, so the command stream carries on.
void gp0_begin_vram_to_cpu(uint32_t pos_word, uint32_t size_word) {
    Gp0Stream& s = g_gp0;
    rect_from_words(pos_word, size_word, &s.vram_read_x, &s.vram_read_y, &s.vram_read_w, &s.vram_read_h);
    gpu_diag_c0_begin(s.vram_read_x, s.vram_read_y, s.vram_read_w, s.vram_read_h);
    s.vram_read_col = s.vram_read_row = 0;
    s.vram_read_active = 1;
}

// Ends an upload. The rectangle is read back from g_vram rather than kept from the stream, so the
// backend receives the result after mask protection and mask setting.
static void gp0_commit_cpu_to_vram() {
    Gp0Stream& s = g_gp0;
    int x = s.vram_write_x, y = s.vram_write_y, w = s.vram_write_w, h = s.vram_write_h;
    for (int r = 0; r < h; r++) {
        const uint16_t* row = g_vram + ((y + r) & 511) * 1024;
        // Rows are packed w pixels apart, not 1024, while the source wraps at the VRAM edges.
        uint16_t* dst = vram_write_pixels + r * w;
        for (int c = 0; c < w; c++) dst[c] = row[(x + c) & 1023];
    }
    gr_vram_upload_commit(x, y, w, h, vram_write_pixels);
    // Only uploads at least 256 halfwords wide during 24-bit display, with no hold running, move
    // the edge that gpu_depth24_rgb_limit uses. The edge only grows here and stops at 1024: x =
    // 900 with w = 256 gives 1024, not 1156.
    if ((g_gpu.display_depth & 1) && w >= 256 && g_d24_present_hold <= 0) {
        int32_t right = x + w < 1024 ? x + w : 1024;
        if (g_d24_upload_x1 < right) g_d24_upload_x1 = right;
    }
    s.gp0_state = 0;
    s.vram_write_remaining = 0;
    text_xlate_vram_upload(x, y, w, h);
}

// One pixel of upload data; returns false once the rectangle is complete.
static bool upload_pixel(uint16_t p) {
    Gp0Stream& s = g_gp0;
    int tx = (s.vram_write_x + s.vram_write_col) & 1023;
    int ty = (s.vram_write_y + s.vram_write_row) & 511;
    // With mask checking on, a pixel whose bit 15 is set keeps its value. The cursor still
    // advances, so later data lands in the right place.
    if (!(g_gpu.check_mask_bit && (gr_vram_read(tx, ty) & 0x8000))) {
        g_vram[ty * 1024 + tx] = g_gpu.set_mask_bit ? (uint16_t)(p | 0x8000) : p;
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl((uint32_t)ty);
    }
    if (++s.vram_write_col >= s.vram_write_w) {
        s.vram_write_col = 0;
        if (++s.vram_write_row >= s.vram_write_h) {
            gp0_commit_cpu_to_vram();
            return false;
        }
    }
    return true;
}

// Feeds the low half first, then the high half.
static void upload_word(uint32_t word) {
    gpu_diag_a0_word(word);
    // With an odd pixel count the low half of the last word completes the rectangle, and its high
    // half is padding that must not be stored.
    if (!upload_pixel((uint16_t)word)) return;
    if (!upload_pixel((uint16_t)(word >> 16))) return;
    if (--g_gp0.vram_write_remaining <= 0) gp0_commit_cpu_to_vram();
}

// --- Polylines ---

static void polyline_vertex(uint32_t word, int32_t* x, int32_t* y) {
    *y = gpu_sext(word >> 16, 11);
    // Wide background packets carry a 16-bit x, because positions beyond 1023 do not fit in 11
    // signed bits: 1280 would become -768. y stays at 11 bits in both cases.
    bool wide_x = ws_bg2d_host_packet(g_gp0.gp0_cmd_source_addr) ||
                  (g_bg2d_host_size != 0 && ws_native_wide_configured() && !gpu_ws_present_native_43() &&
                   ws_tagged_world_primitive());
    *x = wide_x ? gpu_sext(word, 16) : gpu_sext(word, 11);
    *x += g_gpu.draw_offset_x;
    *y += g_gpu.draw_offset_y;
}

// Longer segments are skipped, as on the console. Callers still take the far vertex as the next
// start, so the line resumes from there.
static bool segment_in_reach(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    return dx <= 1023 && dy <= 511;
}

// Checks only the top four bits of each half, so 0x55555555 and 0x50005000 both match.
static bool is_terminator(uint32_t word) { return (word & 0xF000F000u) == 0x50005000u; }

// polyline_has_prev counts vertices and stops at 2. A terminator is accepted only from then on, so
// the first two words are taken as vertices whatever they look like.
static void flat_polyline_word(uint32_t word) {
    Gp0Stream& s = g_gp0;
    if (is_terminator(word) && s.polyline_has_prev >= 2) {
        s.gp0_state = 0;
        return;
    }
    int32_t x, y;
    polyline_vertex(word, &x, &y);
    if (s.polyline_has_prev > 0 && segment_in_reach(s.polyline_prev_x, s.polyline_prev_y, x, y))
        gr_draw_line(s.polyline_prev_x, s.polyline_prev_y, x, y, s.polyline_color);
    s.polyline_prev_x = x;
    s.polyline_prev_y = y;
    if (s.polyline_has_prev < 2) s.polyline_has_prev++;
}

// Here polyline_has_prev says what comes next: 0 the first vertex, 1 a colour, 2 a vertex, 3 a
// colour or the terminator. The first colour came with the command word, so the sequence runs 0,
// 1, 2, 3, 2, 3 until the end.
static void shaded_polyline_word(uint32_t word) {
    Gp0Stream& s = g_gp0;
    switch (s.polyline_has_prev) {
    case 0:
        polyline_vertex(word, &s.polyline_prev_x, &s.polyline_prev_y);
        // Each vertex keeps its own colour, so a segment blends from polyline_prev_c to
        // polyline_color.
        s.polyline_prev_c = s.polyline_color;
        s.polyline_has_prev = 1;
        break;
    case 2: {
        int32_t x, y;
        polyline_vertex(word, &x, &y);
        if (segment_in_reach(s.polyline_prev_x, s.polyline_prev_y, x, y))
            gr_draw_shaded_line(s.polyline_prev_x, s.polyline_prev_y, s.polyline_prev_c, x, y, s.polyline_color);
        s.polyline_prev_x = x;
        s.polyline_prev_y = y;
        s.polyline_prev_c = s.polyline_color;
        s.polyline_has_prev = 3;
        break;
    }
    case 3:
        if (is_terminator(word)) {
            s.gp0_state = 0;
            break;
        }
        [[fallthrough]];
    default:  // 1: a colour, even one that looks like a terminator
        s.polyline_color = gpu_color15(word);
        s.polyline_has_prev = 2;
        break;
    }
}

// --- Unknown commands ---

static const EnvFlag s_halt_unknown_switch{"PSX_GPU_HALT_UNKNOWN", ENV_FIRST_1, 0};

// Real hardware ignores words it does not know; keep running and say so once
// per opcode. PSX_GPU_HALT_UNKNOWN=1 stops instead, for debugging.
void gpu_report_unknown_command(const char* what, int port, uint32_t opcode, uint32_t word) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "%s 0x%02X (word 0x%08X)", what, opcode & 0xFF, word);
    // Tested before the seen mark, so an opcode that was already reported still halts.
    if (s_halt_unknown_switch.get() == 1) psx_fatal_halt(msg);
    uint8_t& seen = g_gpu_stats.unknown_seen[port & 1][opcode & 0xFF];
    if (seen) return;
    seen = 1;
    std::fprintf(stderr, "kelvane: %s, ignored\n", msg);
}

// --- Pre-dispatch ---

// Side margins of the wide surface are cleared once per frame (or host
// background generation) and drawing-area top line.
static void clear_wide_margins_once(const WsViewPacket& v, bool nw_wide) {
    const bool host = g_bg2d_host_size != 0;
    bool want;
    if (v.enabled) {
        want = host || ws_view_sides_recent();
    } else {
        GpuDisplayInfo d;
        gpu_get_display_info(&d);
        int32_t base = 0, w = 0;
        // Without a usable local viewport, the display width decides.
        if (!ws_local_viewport_layout(&base, &w, nullptr, nullptr) || w <= 0) w = d.width;
        want = host && nw_wide && w <= 384;
    }
    if (!want) return;
    const int32_t left = g_gpu.draw_area_left, top = g_gpu.draw_area_top;
    // top indexes the per-line tables below, so it must lie within 0 to 511.
    if (top < 0 || top >= 512 || !gpu_is_display_base(left)) return;
    if (host) {
        if (g_gpu_core.margin_clear_generation[top] == (int32_t)g_bg2d_host_generation + 1) return;
        // Stored plus one, so that a zero entry does not pass for generation 0; the frame table
        // does the same.
        g_gpu_core.margin_clear_generation[top] = (int32_t)g_bg2d_host_generation + 1;
    } else {
        int32_t frame = (int32_t)gpu_frame_number() + 1;
        if (g_gpu_core.margin_clear_frame[top] == frame) return;
        g_gpu_core.margin_clear_frame[top] = frame;
    }
    // The bottom line is inclusive: top 0 and bottom 239 clear 240 lines.
    gr_wide_clear_margins(left, top, g_gpu.draw_area_bottom - top + 1, 0, 3);
}

static void predispatch_wide_view(uint32_t opcode) {
    if (!ws_view_source_active()) return;
    bool nw_wide = ws_native_wide_configured() && !gpu_ws_present_native_43();
    if (nw_wide) ws_nw_configured_offset();
    WsViewPacket v{};
    ws_view_packet(&v);
    // Clearing comes before the draw is dispatched, so it cannot wipe what this command draws.
    if (opcode >= 0x20 && opcode <= 0x7F) clear_wide_margins_once(v, nw_wide);
    if (nw_wide) {
        // Drops the segment bits, so 0x80100000 and 0x00100000 compare as the same address.
        uint32_t phys = g_gp0.gp0_cmd_source_addr & 0x1FFFFFFFu;
        bool left_hud = phys >= ws_nw_left_hud_packet_lo && phys < ws_nw_left_hud_packet_hi;
        bool anchored = ws_explicit_hud_anchor_ex(nullptr, nullptr) && !(ws_tagged_world_primitive() && g_bg2d_host_size != 0);
        // Left HUD packets and anchored HUD elements stay in place instead of moving with the
        // view.
        if (left_hud || anchored) v.shift = 0;
    }
    gr_wide_set_view(v.enabled, v.shift, v.pad_left, v.pad_right);
}

// --- Primitive census (debug) ---

static constexpr uint64_t k_census_capacity = 2097152;
static_assert(sizeof(GpuCensusRecord) == 24, "census record layout");
static GpuCensusRecord* s_census = nullptr;  // allocated on first use, kept for the process

static void census_record(uint32_t opcode) {
    if (!gpu_ws_census_enabled()) return;
    if (!s_census) {
        s_census = new (std::nothrow) GpuCensusRecord[k_census_capacity];
        if (!s_census) {
            // A failed allocation switches the census off, so it is not tried again for every
            // primitive.
            gpu_ws_census_set(0);
            return;
        }
    }
    // The count keeps growing past the capacity; once it has wrapped, count % capacity is the
    // oldest record.
    GpuCensusRecord& r = s_census[g_gpu_stats.census_count % k_census_capacity];
    int32_t x, y, lo, hi;
    // For the opcodes passed in, word 1 is the first vertex.
    parse_vertex(g_gp0.gp0_cmd_buf[1], &x, &y);
    prim_sx_extent(opcode, &lo, &hi);
    r.frame = gpu_frame_number();
    r.source_addr = g_gp0.gp0_cmd_source_addr;
    r.guest_176 = (uint16_t)psx_read_half(0x1F800176u);
    r.guest_186 = (uint16_t)psx_read_half(0x1F800186u);
    r.x = (int16_t)x;
    r.y = (int16_t)y;
    r.sx_min = (int16_t)lo;
    r.sx_max = (int16_t)hi;
    r.draw_area_left = (int16_t)g_gpu.draw_area_left;
    r.opcode = (uint8_t)opcode;
    r.tagged = (uint8_t)(psx_ws_prim_is_tagged() ? 1 : 0);
    g_gpu_stats.census_count++;
}

extern "C" const GpuCensusRecord* gpu_census_ring(uint64_t* count, uint64_t* capacity) {
    if (count) *count = g_gpu_stats.census_count;
    if (capacity) *capacity = k_census_capacity;
    // Null until the first primitive has been recorded.
    return s_census;
}

// Runs one complete command from gp0_cmd_buf. Polylines and upload data do not come this way.
static void gp0_execute_command() {
    uint32_t opcode = g_gp0.gp0_cmd_buf[0] >> 24;
    gp0_opcode_count[opcode]++;

    uint32_t frame = gpu_frame_number();
    // The first command of a new frame clears the phase flag, which then stays set from the first
    // shaded polygon to the end of the frame.
    if (frame != g_bg_phase_frame) {
        g_bg_phase_frame = frame;
        g_bg_phase_over = 0;
    }
    if (opcode >= 0x30 && opcode <= 0x3F) {
        g_bg_phase_over = 1;
        ws_note_last_3d(frame);
    }

    // The view must be set before dispatch, since the drawing below depends on its shift and
    // padding.
    predispatch_wide_view(opcode);

    if (opcode >= 0x20 && opcode <= 0x7F) {
        census_record(opcode);
        ws_predispatch_draw(opcode, g_gp0.gp0_cmd_buf, g_gp0.gp0_words_needed, g_gp0.gp0_cmd_source_addr);
        gp0_draw_count++;
        // Draws one packet twice, with ws_shared_ui_copy telling the passes apart as 0 and 1; -1
        // restores the normal state. The packet counts as one draw, and the return avoids a third
        // dispatch.
        if (ws_split_shared_ui_twice(opcode, g_gp0.gp0_cmd_source_addr)) {
            ws_shared_ui_copy = 0;
            gp0_dispatch_command(opcode);
            ws_shared_ui_copy = 1;
            gp0_dispatch_command(opcode);
            ws_shared_ui_copy = -1;
            return;
        }
    } else if (opcode <= 0x01) {
        gp0_nop_count++;
    } else if (opcode == 0x02) {
        gp0_fill_count++;
    } else if (opcode >= 0x80 && opcode <= 0xDF) {
        gp0_copy_count++;
    } else if (opcode >= 0xE1 && opcode <= 0xE6) {
        gp0_env_count++;
    }
    gp0_dispatch_command(opcode);
}

static void idle_word(uint32_t word) {
    Gp0Stream& s = g_gp0;
    uint32_t opcode = word >> 24;
    int n = gp0_command_word_count(opcode);
    // The word is dropped and the stream stays idle, so the next word is read as a new command.
    if (n == 0) {
        gpu_report_unknown_command("GPU GP0 unknown command", 0, opcode, word);
        return;
    }
    if (n < 0) {
        s.polyline_semi_trans = (word >> 25) & 1;
        s.polyline_color = s.polyline_prev_c = gpu_color15(word);
        s.polyline_has_prev = 0;
        gr_set_semi_transparency(s.polyline_semi_trans, g_gpu.semi_transparency);
        // Bit 28 selects shading: opcode 0x58 goes to state 4 and 0x48 to state 3.
        s.gp0_state = (word & (1u << 28)) ? 4 : 3;
        // Counted here because a polyline bypasses gp0_execute_command.
        gp0_draw_count++;
        gp0_opcode_count[opcode]++;
        return;
    }
    s.gp0_cmd_buf[0] = word;
    s.gp0_cmd_source_addr = s.gp0_next_source_addr;
    s.gp0_words_collected = 1;
    s.gp0_words_needed = n;
    if (n == 1) {
        gp0_execute_command();
    } else {
        s.gp0_state = 1;
    }
}

extern "C" void gpu_write_gp0(uint32_t word) {
    gp0_write_count++;
    // The previous phase is put back on the way out, so a write made inside another phase does not
    // disturb it.
    int saved_phase = g_exec_phase;
    g_exec_phase = 4;
    Gp0Stream& s = g_gp0;
    switch (s.gp0_state) {
    case 0: idle_word(word); break;
    case 1:
        // Keeps writes within the buffer; the longest length from the table is 12.
        if (s.gp0_words_collected < 16) s.gp0_cmd_buf[s.gp0_words_collected] = word;
        if (++s.gp0_words_collected >= s.gp0_words_needed) {
            // Must come before the command runs: an upload command sets state 2, and resetting
            // afterwards would turn its pixel data into commands.
            s.gp0_state = 0;
            gp0_execute_command();
        }
        break;
    case 2: upload_word(word); break;
    case 3: flat_polyline_word(word); break;
    case 4: shaded_polyline_word(word); break;
    // An unexpected state drops this word and returns to idle.
    default: s.gp0_state = 0; break;
    }
    g_exec_phase = saved_phase;
}
