// GP0 rectangles and sprites, VRAM fill and copy, transfer headers and the
// environment commands E1-E6.
#include <algorithm>
#include <cstdlib>

#include "runtime/diag/hooks.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_decode.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen.h"

// Executes the GP0 fill, rectangle, copy, transfer and environment commands that
// gp0_dispatch_rect_fill_env is given, reading their words from g_gp0.gp0_cmd_buf, so a command
// must be fully collected before dispatch. Environment commands store page, clip, offset and mask
// state in g_gpu, and later rectangles take their page, culling and position from it. A rectangle
// is decoded into a Rect, adjusted for widescreen, moved by the draw offset, culled and drawn
// through the gr_ backend. Textured rectangles of variable size may then be continued into the
// wide margins.
static bool nw_frame() { return ws_native_wide_configured() && !gpu_ws_present_native_43(); }
// False when the ratio ws_xnum/ws_xden is 1, so callers skip transforms that would change nothing.
static bool x_scaled() { return ws_xnum != ws_xden && !gpu_ws_present_native_43(); }

// Packs the page in the bit layout gp0_exec_draw_mode unpacks: x in bits 0-3, y in bit 4, blend
// mode in 5-6 and colour depth in 7-8. feedback_copies reads the depth back from bits 7-8.
static int current_page() {
    return (g_gpu.texpage_x & 15) | (g_gpu.texpage_y & 1) << 4 | (g_gpu.semi_transparency & 3) << 5 |
           (g_gpu.texpage_colors & 3) << 7;
}

int gpu_is_display_base(int32_t x) {
    for (int i = 0; i < ws_fb_n && i < 4; i++)
        if (ws_fb_base[i] == x) return 1;
    return 0;
}

// x and y are game coordinates until draw_rectangle adds the draw offset, and VRAM coordinates
// after that. The widescreen steps may change w and h, while nominal_w and nominal_h keep the
// decoded size, which is also the number of texels to sample.
struct Rect {
    uint32_t cmd;
    int32_t x, y, w, h;
    int32_t nominal_w, nominal_h;
    int u, v, clut_x, clut_y, page;
    bool textured;
};

// Expects the draw offset to be added already. The rectangle is half-open and the limits are
// inclusive: x=10, w=5 covers columns 10 to 14, so it is dropped once left reaches 15. Horizontal
// limits come from gpu_cull_limits, vertical ones straight from the draw area.
static bool rect_culled(const Rect& r) {
    int32_t left, right;
    gpu_cull_limits(&left, &right);
    return left >= r.x + r.w || right < r.x || g_gpu.draw_area_top >= r.y + r.h || g_gpu.draw_area_bottom < r.y;
}

// Command bits 0-23 hold the colour, bit 24 selects the modulation flag and bit 25 blending. A
// flat rectangle leaves the modulation state alone because its colour travels with the draw call.
static void set_rect_state(const Rect& r) {
    if (r.textured)
        gr_set_color_modulation((int)(r.cmd & 0xFF), (int)((r.cmd >> 8) & 0xFF), (int)((r.cmd >> 16) & 0xFF),
                                (r.cmd >> 24) & 1);
    gr_set_semi_transparency((r.cmd >> 25) & 1, g_gpu.semi_transparency);
}

static void draw_rect_now(const Rect& r) {
    // A zero width or height is legal in a command and draws nothing.
    if (r.w < 1 || r.h < 1) return;
    set_rect_state(r);
    if (!r.textured) {
        gr_draw_flat_rect(r.x, r.y, r.w, r.h, gpu_color15(r.cmd));
    } else if (r.w == r.nominal_w && r.h == r.nominal_h) {
        gr_draw_textured_rect(r.x, r.y, r.w, r.h, r.u, r.v, r.clut_x, r.clut_y, r.page);
    } else {
        // The destination was resized but the texel range stays nominal, so a 64-texel sprite
        // squeezed to 48 pixels still samples u to u+64.
        gr_draw_textured_rect_scaled(r.x, r.y, r.w, r.h, r.u, r.v, r.u + r.nominal_w, r.v + r.nominal_h, r.clut_x,
                                     r.clut_y, r.page);
    }
}

// Split-screen divider drawn as a flat rectangle on the narrow surface.
static bool rect_divider(const Rect& r) {
    int32_t base = 0, vw = 0;
    // The mask demands a black colour and a clear blend bit, so any tint or transparency sends the
    // rectangle down the ordinary path.
    if (!nw_frame() || !ws_local_viewport_layout(&base, &vw, nullptr, nullptr) || (r.cmd & 0x2FFFFFF) != 0 || r.w == 0) return false;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    int32_t centre = d.x + d.width / 2, ox = g_gpu.draw_offset_x;
    // Accepts only a bar within one column of the display centre that covers the full height. With
    // d.x=0, width 320 and no offset the centre is 160, so x=159, w=2 passes. The rows are
    // compared before the draw offset is added.
    if (!(r.x + ox >= centre - 1 && r.x + r.w + ox <= centre + 1 && r.y <= 0 && r.y + r.h >= d.height)) return false;
    // The wide target has to be off before this draw, and ws_nw_sync_target must run after it so
    // that later draws get their target chosen again.
    gr_wide_disable_target();
    gr_set_semi_transparency(0, g_gpu.semi_transparency);
    gr_draw_flat_rect(r.x + ox, r.y + g_gpu.draw_offset_y, r.w, r.h, 0);
    ws_nw_sync_target();
    return true;
}

// Gives the physical address of the current command in RAM. All ones means no address, and
// unaligned addresses are refused. Dropping the top three bits turns 0x80012340 into 0x00012340.
// *phys is meaningful only when the result is true.
static bool source_in_ram(uint32_t* phys) {
    uint32_t src = g_gp0.gp0_cmd_source_addr;
    if (src == 0xFFFFFFFFu || (src & 3)) return false;
    *phys = src & 0x1FFFFFFFu;
    return *phys < g_psx_ram_size;
}

// Tiles of a repeating background laid into the wide margins.
static void repeat_tiling(const Rect& r, int32_t margin, int32_t span_d) {
    uint32_t phys;
    if (!source_in_ram(&phys)) return;
    // p is the repeat distance in pixels tagged for this command's address, length and frame; zero
    // means the rectangle does not repeat.
    int32_t p = ws_repeat_rect_tag_lookup(WS_TAG_REPEAT_RECT, phys, (uint32_t)g_gp0.gp0_words_needed,
                                          gpu_frame_number());
    if (p == 0) return;
    const int32_t L = g_gpu.draw_area_left, D = span_d, M = margin;
    // These bounds keep the arithmetic below small enough for its int16_t cast, and r.u + r.w <=
    // 256 keeps a tile inside one row of 8-bit texture coordinates.
    if (!(r.w >= 1 && r.w <= 256 && r.x >= -8192 && r.x <= 8192 && r.u + r.w <= 256 && L < 1024 && D - 1 < 1024 &&
          M <= 2048 && p <= 4096 && p > 0))
        return;
    // Plain division rounds toward zero, but tiles left of the origin need rounding down: -5 / 4
    // is -1, while this gives -2.
    auto floor_div = [](int32_t a, int32_t b) {
        int32_t q = a / b;
        if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
        return q;
    };
    // First and last tile numbers that touch the span including its margins. With x=0, w=64, p=64,
    // L=0, D=320 and M=53, kmin is -floor(116/64) = -1 and kmax is floor(372/64) = 5.
    int32_t kmin = -floor_div((int16_t)(r.x + r.w - 1 - (L - M)), p);
    int32_t kmax = floor_div(L + D + M - r.x - 1, p);
    if (kmax < kmin || kmax - kmin + 1 > 128) return;
    struct Piece {
        int32_t x, w, t;
    } pieces[128];
    int n = 0;
    // Only the two margin bands are filled; the native span between them is left to the game's own
    // rectangles.
    const int32_t bands[2][2] = {{L - M, L}, {L + D, L + D + M}};
    for (int32_t k = kmin; k <= kmax; k++) {
        int32_t t = r.x + k * p;
        for (const auto& band : bands) {
            int32_t a = std::max(t, band[0]), b = std::min(t + r.w, band[1]);
            if (b <= a) continue;
            // Nothing has been drawn yet at this point, so giving up here cannot leave a
            // half-finished row. One tile may yield two pieces if it reaches both bands.
            if (n >= 128) return;
            pieces[n++] = {a, b - a, t};
        }
    }
    int32_t left, right;
    gpu_cull_limits(&left, &right);
    set_rect_state(r);
    for (int i = 0; i < n; i++) {
        const Piece& pc = pieces[i];
        if (r.h == 0) continue;
        if (left >= pc.x + pc.w || right < pc.x) continue;
        if (!(g_gpu.draw_area_top < r.y + r.h && g_gpu.draw_area_bottom >= r.y)) continue;
        // A tile cut on its left starts further into the texture by the same amount. The tile at
        // -64 from the example is cut to x=-53, so it starts at u+11 and is 53 wide.
        gr_draw_textured_rect(pc.x, r.y, pc.w, r.h, r.u + (pc.x - pc.t), r.v, r.clut_x, r.clut_y, r.page);
    }
}

// Redraws strips of the previous frame's wide surface a game textures from.
static void feedback_copies(const Rect& r, int32_t margin, int32_t span_d) {
    uint32_t phys;
    if (!source_in_ram(&phys)) return;
    if (!ws_repeat_rect_tag_lookup(WS_TAG_FEEDBACK_RECT, phys, (uint32_t)g_gp0.gp0_words_needed, gpu_frame_number()))
        return;
    // Only 15-bit direct colour pages qualify, since there one texel is one VRAM pixel and the
    // texture position is also a framebuffer position.
    if (((r.page >> 7) & 3) != 2) return;
    // Pages are 64 VRAM columns apart: page 5 with u=10 reads column 330.
    int32_t ux = (g_gpu.texpage_x & 15) * 64 + r.u;
    int32_t base = 0;
    bool found = false;
    // Looks for the known display base whose native span holds that column; without one the source
    // is not a framebuffer and there is nothing to copy.
    for (int i = 0; i < ws_fb_n && i < 4; i++) {
        if (ws_fb_base[i] <= ux && ux < ws_fb_base[i] + span_d) {
            base = ws_fb_base[i];
            found = true;
            break;
        }
    }
    if (!found || base < 0) return;
    WsFeedbackSpan spans[2];
    int n = ws_feedback_rect_spans(r.x, r.w, ux, g_gpu.draw_area_left, span_d, margin, spans);
    // -1 stands for opaque, because 0 is a valid blend mode.
    int mode = ((r.cmd >> 25) & 1) ? g_gpu.semi_transparency : -1;
    for (int i = 0; i < n && i < 2; i++)
        gr_wide_feedback_rect(base, spans[i].src_x, r.v + 256 * (g_gpu.texpage_y & 1), spans[i].dst_x, r.y,
                              spans[i].width, r.h, (int)(r.cmd & 0xFF), (int)((r.cmd >> 8) & 0xFF),
                              (int)((r.cmd >> 16) & 0xFF), (r.cmd >> 24) & 1, mode);
}

// Clears the wide margins beside a tagged rectangle, over its rows only. It runs before
// draw_rectangle adds the draw offset, so the offset is added here.
static void reveal_clear(const Rect& r) {
    if (!nw_frame()) return;
    if (ws_hud_anchor_lookup_result_ex(WS_TAG_REVEAL_CLEAR, g_gp0.gp0_cmd_source_addr,
                                       (uint32_t)g_gp0.gp0_words_needed, gpu_frame_number()) != 1)
        return;
    int32_t left = g_gpu.draw_area_left;
    int32_t base = 0, vw = 0;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    // The left edge of the draw area must match a framebuffer: a noted display base, the local
    // viewport base or the current display start.
    bool ok = gpu_is_display_base(left) || (ws_local_viewport_layout(&base, &vw, nullptr, nullptr) && base == left) || d.x == left;
    if (!ok) return;
    // Both ends are inclusive, hence the +1 in the height. With y=200, h=60, no offset and a draw
    // area ending at 239, rows 200 to 239 are cleared, 40 in all.
    int32_t y0 = std::max(r.y + g_gpu.draw_offset_y, g_gpu.draw_area_top);
    int32_t y1 = std::min(r.y + g_gpu.draw_offset_y + r.h - 1, g_gpu.draw_area_bottom);
    if (y1 >= y0) gr_wide_clear_margins(left, y0, y1 - y0 + 1, 0, 3);
}

// Screen-tag repeat: a row of scaled copies across the wide span. False when
// the ordinary path must draw instead.
static bool screen_tag_repeat(const Rect& r, const WsScreenTag& tag) {
    if (tag.repeat_step <= 0) return false;
    int32_t m = draw_area_wide_x_margin();
    int32_t w = gpu_view_width();
    int32_t lo = -std::max(m, 0), hi = w + std::max(m, 0);
    // A tag without a tile width uses the full rectangle width.
    int32_t tile_w = tag.tile_w > 0 ? tag.tile_w : r.w;
    int32_t step = tag.repeat_step;
    // Positions in game coordinates whose scaled copy reaches the span.
    int32_t kfirst = 0, klast = 0;
    // Steps outward from copy 0 until the next copy would fall outside the span. The limit of 129
    // each way ends the search for tiny steps, and the count check then refuses rows of more than
    // 128 copies.
    while (kfirst > -129 && gpu_scale_about(r.x + (kfirst - 1) * step + tile_w, tag.anchor_x, ws_xnum, ws_xden) > lo)
        kfirst--;
    while (klast < 129 && gpu_scale_about(r.x + (klast + 1) * step, tag.anchor_x, ws_xnum, ws_xden) < hi) klast++;
    // Refused before any state is set or pixel drawn, so the caller can still draw the rectangle
    // normally.
    if (klast - kfirst + 1 > 128) return false;
    set_rect_state(r);
    int32_t left, right;
    gpu_cull_limits(&left, &right);
    for (int32_t k = kfirst; k <= klast; k++) {
        int32_t gx = r.x + k * step;
        int32_t x0 = gpu_scale_about(gx, tag.anchor_x, ws_xnum, ws_xden);
        // Scaling both edges, not the width, makes neighbours meet: when tile_w equals the step,
        // the right edge of copy k is computed from the same position as the left edge of copy
        // k+1, so rounding opens no gap.
        int32_t x1 = gpu_scale_about(gx + tile_w, tag.anchor_x, ws_xnum, ws_xden);
        int32_t dx = x0 + g_gpu.draw_offset_x, dy = r.y + g_gpu.draw_offset_y, dw = x1 - x0;
        if (dw < 1 || r.h < 1) continue;
        // Same test as rect_culled, made per copy because each has its own scaled position.
        if (left >= dx + dw || right < dx || g_gpu.draw_area_top >= dy + r.h || g_gpu.draw_area_bottom < dy) continue;
        gr_draw_textured_rect_scaled(dx, dy, dw, r.h, r.u, r.v, r.u + tile_w, r.v + r.nominal_h, r.clut_x, r.clut_y,
                                     r.page);
    }
    // Also true when every copy was culled, so the original is not drawn in addition.
    return true;
}

// Tries the most specific rule first: a tagged anchor, then the automatic UI transform, then the
// HUD rule. The first that applies ends the search, so a sprite is never scaled twice.
static void scale_textured_variable(Rect& r) {
    if (!x_scaled()) return;
    int32_t anchor = 0;
    if (ws_tagged_anchor(&anchor)) {
        r.x = gpu_scale_about(r.x, anchor, ws_xnum, ws_xden);
        r.w = gpu_scale_len(r.w, ws_xnum, ws_xden);
        return;
    }
    if (ws_auto_ui_transform_rect(&r.x, &r.y, &r.w, &r.h)) return;
    if (ws_hud_sprt) {
        int32_t base = 0, vw = 0;
        int32_t L, W;
        if (ws_local_viewport_layout(&base, &vw, nullptr, nullptr) && vw > 0) {
            L = base;
            W = vw;
        } else {
            GpuDisplayInfo d;
            gpu_get_display_info(&d);
            L = 0;
            W = d.width ? d.width : 320;
        }
        int32_t c = r.x + r.w / 2 - L;
        // The sprite's centre picks the left edge, middle or right edge as the fixed point. For
        // L=0, W=320 the thirds end at 106 and 213, so x=280, w=16 has its centre at 288 and is
        // scaled about 320.
        int32_t a = c < W / 3 ? L : (c <= 2 * W / 3 ? L + W / 2 : L + W);
        r.x = gpu_scale_about(r.x, a, ws_xnum, ws_xden);
        r.w = gpu_scale_len(r.w, ws_xnum, ws_xden);
    }
}

// Opcode bit 2 means textured and bits 3-4 choose the size. The widescreen steps work on x before
// the draw offset, while culling and drawing need it added, so their order matters.
static void draw_rectangle(uint32_t opcode) {
    const uint32_t* b = g_gp0.gp0_cmd_buf;
    Rect r{};
    r.cmd = b[0];
    r.textured = (opcode & 4) != 0;
    const int size_kind = (opcode >> 3) & 3;  // 0 variable, 1 1x1, 2 8x8, 3 16x16
    parse_vertex(b[1], &r.x, &r.y);
    if (r.textured) {
        r.u = (int)(b[2] & 0xFF);
        r.v = (int)((b[2] >> 8) & 0xFF);
        // The upper half of the word holds the palette position, x in units of 16 and y in lines:
        // 0x7812 gives x=288, y=480.
        r.clut_x = (int)((b[2] >> 12) & 0x3F0);
        r.clut_y = (int)((b[2] >> 22) & 0x1FF);
        r.page = current_page();
    }
    static const int32_t k_fixed[4] = {0, 1, 8, 16};
    if (size_kind == 0) {
        // Textured commands carry an extra texture word, which moves the size from word 2 to word
        // 3.
        uint32_t s = b[r.textured ? 3 : 2];
        if (r.textured) {
            // Oversized values wrap here but saturate for flat rectangles: a width of 1024 becomes
            // 0 when textured and 1023 when flat.
            r.w = (int32_t)(s & 0x3FF);
            r.h = (int32_t)((s >> 16) & 0x1FF);
        } else {
            r.w = std::min<int32_t>((int32_t)(s & 0xFFFF), 1023);
            r.h = std::min<int32_t>((int32_t)(s >> 16), 511);
        }
    } else {
        r.w = r.h = k_fixed[size_kind];
    }
    // Must be taken before any widescreen step, since draw_rect_now compares against it to choose
    // between plain and scaled drawing.
    r.nominal_w = r.w;
    r.nominal_h = r.h;

    bool host_sprite = false;
    if (size_kind != 0) {
        host_sprite = opcode >= 0x7C && ws_bg2d_host_packet(g_gp0.gp0_cmd_source_addr);
        // A negative result drops the sprite altogether. Host sprites skip this transform and keep
        // their decoded width.
        if (!host_sprite && ws_sprt_fixed_transform(&r.x, &r.w, r.nominal_w) < 0) return;
        r.x += ws_nw_hud_shift(r.x, r.w);
    } else if (!r.textured) {
        // Tested on the untouched rectangle, before expansion or scaling can move it off the
        // centre line.
        if (rect_divider(r)) return;
        ws_expand_fullscreen_rect(&r.x, &r.y, &r.w, &r.h);
        if (x_scaled()) {
            WsScreenTag tag{};
            if (ws_screen_tag(&tag)) {
                r.x = gpu_scale_about(r.x, tag.anchor_x, ws_xnum, ws_xden);
                r.w = gpu_scale_len(r.w, ws_xnum, ws_xden);
            } else {
                ws_auto_ui_transform_rect(&r.x, &r.y, &r.w, &r.h);
            }
        }
        r.x += ws_nw_hud_shift(r.x, r.w);
    } else {
        reveal_clear(r);
        WsScreenTag tag{};
        // If the repeat is refused, the rectangle carries on through normal scaling below.
        if (ws_screen_tag(&tag) && tag.repeat_step > 0 && screen_tag_repeat(r, tag)) return;
        scale_textured_variable(r);
        r.x += ws_nw_hud_shift(r.x, r.w);
    }

    r.x += g_gpu.draw_offset_x;
    r.y += g_gpu.draw_offset_y;

    // Textured 1x1 and flat 16x16 rectangles go to the backend even when outside the limits; other
    // kinds are dropped here.
    const bool no_cull = (size_kind == 1 && r.textured) || (size_kind == 3 && !r.textured);
    if (!no_cull && rect_culled(r)) return;

    if (host_sprite) {
        uint32_t src = g_gp0.gp0_cmd_source_addr;
        uint32_t hdr = psx_read_word(src + 24);
        uint32_t bank_word = psx_read_word(src + 12);
        // Bit 31 of the header word is a separate mirror flag, so it is masked out of the
        // comparison. The upper half of the bank word is the bank number, and zero means none.
        bool live = (hdr & 0x7FFFFFFFu) == 0x564B4248u && (bank_word >> 16) != 0;
        // A sprite that needs a live bank is skipped if the bank cannot be selected, as its texels
        // would come from the wrong place.
        if (live && (gr_backend() != 1 || !g_gpu_backend_entries->select_texture_bank_live_clut(bank_word >> 16)))
            return;
        set_rect_state(r);
        if (hdr & 0x80000000u) {
            // Mirrored by running u backwards to an exclusive end: u=32 starts at texel 47 and
            // stops before 31, still 16 texels.
            gr_draw_textured_rect_scaled(r.x, r.y, 16, 16, r.u + 15, r.v, r.u - 1, r.v + 16, r.clut_x, r.clut_y,
                                         r.page);
        } else {
            gr_draw_textured_rect(r.x, r.y, 16, 16, r.u, r.v, r.clut_x, r.clut_y, r.page);
        }
        // Bank selection outlasts the draw, so it is set back to 0 before the next rectangle.
        if (live) g_gpu_backend_entries->select_texture_bank_live_clut(0);
        return;
    }

    draw_rect_now(r);

    if (r.textured && size_kind == 0) {
        int32_t m = draw_area_wide_x_margin();
        int32_t base = 0, vw = 0;
        int32_t span_d;
        if (ws_local_viewport_layout(&base, &vw, nullptr, nullptr) && vw > 0) {
            span_d = vw;
        } else {
            GpuDisplayInfo d;
            gpu_get_display_info(&d);
            span_d = d.width ? d.width : 320;
        }
        // Margins are filled only when the draw area spans the whole view, such as columns 0 to
        // 319 for a span of 320; a narrower clip is probably not the full background.
        if (m > 0 && g_gpu.draw_area_right - g_gpu.draw_area_left + 1 == span_d) {
            repeat_tiling(r, m, span_d);
            feedback_copies(r, m, span_d);
        }
    }
}

// --- Fill, copy, environment ---

void gp0_exec_fill_rect(void) {
    const uint32_t* b = g_gp0.gp0_cmd_buf;
    // Fills work in blocks of 16 columns: x=37 moves down to 32 and a width of 33 grows to 48.
    // Draw offset and draw area are not applied.
    int x = (int)(b[1] & 0x3F0), y = (int)((b[1] >> 16) & 0x1FF);
    int w = (int)(((b[2] & 0x3FF) + 15) & ~15u), h = (int)((b[2] >> 16) & 0x1FF);
    uint16_t colour = gpu_color15(b[0]);
    gr_fill_rect(x, y, w, h, colour);
    gpu_vram_dirty_mark_rect(x, y, w, h);
    gpu_timeline_note(GPU_TL_FILL, b[1] & 0x1FF03F0u, (b[2] & 0x1FF0000u) | (uint32_t)w);
    if (!nw_frame()) return;
    // A fill starting at a display base is taken as a screen clear, so the same rows of the wide
    // surface are cleared too. Otherwise it must start at the base of a viewport that the draw
    // area overlaps.
    if (gpu_is_display_base(x)) {
        gr_wide_clear(x, y, h, colour);
        return;
    }
    int32_t base = 0, vw = 0;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    if (ws_local_viewport_layout(&base, &vw, nullptr, nullptr) && d.height > 0 && g_gpu.draw_area_left <= base + vw - 1 &&
        g_gpu.draw_area_right >= base && x == base)
        gr_wide_clear(x, y, h, colour);
}

// Records whether the frame used a left-half and a right-half draw area, the sign of a split
// screen. It runs after each corner command, so it can see one new corner beside an old one;
// inverted areas are ignored.
void split_trace_note_draw_area(void) {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    if ((d.width & 1) || d.width < 256 || d.height < 128 || d.is_24bit || d.disabled) return;
    if (d.x + d.width > 1024 || d.y + d.height > 512) return;
    const int32_t left = g_gpu.draw_area_left, right = g_gpu.draw_area_right;
    if (left >= right || g_gpu.draw_area_top >= g_gpu.draw_area_bottom) return;
    SplitTrace& t = split_trace_this;
    // Flags gathered for another display size in the same frame no longer apply.
    if (t.display_w != (uint16_t)d.width || t.display_h != (uint16_t)d.height) t.left_seen = t.right_seen = 0;
    t.display_w = (uint16_t)d.width;
    t.display_h = (uint16_t)d.height;
    // Tolerance around the expected edges. A 320-wide display at x=0 has m=10 and centre 160: a
    // left half may end at 149 to 169, a right half may start at 150 to 170 and must reach 309.
    int32_t m = d.width < 288 ? 8 : d.width / 32;
    int32_t c = d.x + d.width / 2;
    if (left <= d.x + m && right >= c - m - 1 && right <= c + m - 1) t.left_seen = 1;
    if (left >= c - m && left <= c + m && right >= d.x + d.width - m - 1) t.right_seen = 1;
}

// Only dithering is sent to the backend at once; page and blend mode are passed along with each
// rectangle instead.
void gp0_exec_draw_mode(void) {
    uint32_t w = g_gp0.gp0_cmd_buf[0];
    g_gpu.texpage_x = (int32_t)(w & 15);
    g_gpu.texpage_y = (int32_t)((w >> 4) & 1);
    g_gpu.semi_transparency = (int32_t)((w >> 5) & 3);
    g_gpu.texpage_colors = (int32_t)((w >> 7) & 3);
    g_gpu.dither_enabled = (int32_t)((w >> 9) & 1);
    gr_set_dither(g_gpu.dither_enabled);
    g_gpu.draw_to_display = (int32_t)((w >> 10) & 1);
    g_gpu.texture_disable = (int32_t)((w >> 11) & 1);
}

static void push_draw_area() {
    gr_set_draw_area(g_gpu.draw_area_left, g_gpu.draw_area_top, g_gpu.draw_area_right, g_gpu.draw_area_bottom);
}

// The backend takes all four edges together, so until the matching bottom-right command arrives it
// holds the new corner with the old opposite one.
void gp0_exec_draw_area_tl(void) {
    uint32_t w = g_gp0.gp0_cmd_buf[0];
    g_gpu.draw_area_left = (int32_t)(w & 0x3FF);
    g_gpu.draw_area_top = (int32_t)((w >> 10) & 0x3FF);
    split_trace_note_draw_area();
    push_draw_area();
    ws_nw_sync_target();
    gpu_timeline_note(GPU_TL_DRAW_AREA, (uint32_t)g_gpu.draw_area_left, (uint32_t)g_gpu.draw_area_top);
}

void gp0_exec_draw_area_br(void) {
    uint32_t w = g_gp0.gp0_cmd_buf[0];
    g_gpu.draw_area_right = (int32_t)(w & 0x3FF);
    g_gpu.draw_area_bottom = (int32_t)((w >> 10) & 0x3FF);
    split_trace_note_draw_area();
    push_draw_area();
    ws_nw_sync_target();
}

void gp0_exec_draw_offset(void) {
    uint32_t w = g_gp0.gp0_cmd_buf[0];
    // Offsets are signed 11-bit values from -1024 to 1023, so 0x7FF means -1.
    g_gpu.draw_offset_x = gpu_sext(w, 11);
    g_gpu.draw_offset_y = gpu_sext(w >> 11, 11);
    // Vertical range and count of offsets in this frame; gpu_vblank_tick saves and restarts them.
    g_doff_min_this = std::min(g_doff_min_this, g_gpu.draw_offset_y);
    g_doff_max_this = std::max(g_doff_max_this, g_gpu.draw_offset_y);
    g_doff_cnt_this++;
    gr_set_draw_offset(g_gpu.draw_offset_x, g_gpu.draw_offset_y);
}

// The caller must provide room for six values: four inclusive edges, then the two offsets.
extern "C" void gpu_get_draw_area(int32_t* out) {
    if (!out) return;
    out[0] = g_gpu.draw_area_left;
    out[1] = g_gpu.draw_area_top;
    out[2] = g_gpu.draw_area_right;
    out[3] = g_gpu.draw_area_bottom;
    out[4] = g_gpu.draw_offset_x;
    out[5] = g_gpu.draw_offset_y;
}

// Returns false for opcodes outside these groups without touching any state, so the caller can
// tell they were not handled.
bool gp0_dispatch_rect_fill_env(uint32_t opcode) {
    const uint32_t* b = g_gp0.gp0_cmd_buf;
    if (opcode == 0x02) {
        gp0_exec_fill_rect();
    } else if (opcode >= 0x60 && opcode <= 0x7F) {
        draw_rectangle(opcode);
    } else if (opcode >= 0x80 && opcode <= 0x9F) {
        // A size field of zero means the full extent, 1024 columns or 512 rows.
        uint32_t ww = b[3] & 0x3FF, hh = (b[3] >> 16) & 0x1FF;
        gr_copy_rect((int)(b[1] & 0x3FF), (int)((b[1] >> 16) & 0x1FF), (int)(b[2] & 0x3FF),
                     (int)((b[2] >> 16) & 0x1FF), ww ? (int)ww : 1024, hh ? (int)hh : 512);
    } else if (opcode >= 0xA0 && opcode <= 0xBF) {
        // Only the header is handled here; the pixel data follows as separate words.
        gp0_begin_cpu_to_vram(b[1], b[2]);
    } else if (opcode >= 0xC0 && opcode <= 0xDF) {
        gp0_begin_vram_to_cpu(b[1], b[2]);
    } else if (opcode == 0xE1) {
        gp0_exec_draw_mode();
    } else if (opcode == 0xE2) {
        g_gpu.texture_window_value = b[0] & 0xFFFFF;
        gr_set_texture_window(g_gpu.texture_window_value);
    } else if (opcode == 0xE3) {
        gp0_exec_draw_area_tl();
    } else if (opcode == 0xE4) {
        gp0_exec_draw_area_br();
    } else if (opcode == 0xE5) {
        gp0_exec_draw_offset();
    } else if (opcode == 0xE6) {
        g_gpu.set_mask_bit = (int32_t)(b[0] & 1);
        g_gpu.check_mask_bit = (int32_t)((b[0] >> 1) & 1);
        gr_set_mask_bits(g_gpu.set_mask_bit, g_gpu.check_mask_bit);
    } else {
        return false;
    }
    return true;
}
