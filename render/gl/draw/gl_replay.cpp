// The draw queue: a batch that also has to reach a window tile or a wide
// surface is kept with its vertices and drawn there when anything needs those
// surfaces to be current. Vertices are stored once and replayed per tile.
#include "render/gl/draw/gl_replay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/gl_filters.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_state.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_tags.h"

// Stores batch draws as commands over one shared vertex store and replays them later into window
// tiles and wide surfaces. The queue functions test which surfaces a batch reaches, copy its
// vertices with the drawing area and mask check of that moment, and fill in the wide placement. A
// flush serves the tiles one after another, then the tail draws the wide commands in queue order
// and empties the queue. Clears and copies flush first, so they land after the draws queued before
// them. Commands hold float offsets rather than pointers, because the store can move when it
// grows.
HiwCmd* g_hq = nullptr;
int g_hq_n = 0;
float* g_hq_v = nullptr;
size_t g_hq_vn = 0;
uint64_t g_bdg_applied = 0;

namespace {
int s_hq_cap = 0;
size_t s_hq_vcap = 0;
// Nonzero while commands are being drawn. hiw_flush_queue then returns at once, so a flush asked
// for from inside a draw cannot start the replay again.
int s_replaying = 0;
// The high-resolution copy scratch starts at 64 x 64.
int s_hcs_w = 64, s_hcs_h = 64, s_hcs_refused = 0;

// Capacity starts at 256 commands and doubles, so the 257th asks for 512. The array may move,
// which invalidates HiwCmd pointers handed out earlier; on failure the old block and its capacity
// stay.
bool grow_commands() {
    if (g_hq_n < s_hq_cap) return true;
    const int cap = s_hq_cap ? s_hq_cap * 2 : 256;
    void* p = std::realloc(g_hq, size_t(cap) * sizeof(HiwCmd));
    if (!p) return false;
    g_hq = static_cast<HiwCmd*>(p);
    s_hq_cap = cap;
    return true;
}

// `need` counts floats, not vertices. With 65000 stored and 1000 wanted, 66000 exceeds the first
// capacity of 65536 and the store doubles to 131072. A failed realloc leaves the stored vertices
// usable.
bool grow_vertices(size_t need) {
    if (g_hq_vn + need <= s_hq_vcap) return true;
    size_t cap = s_hq_vcap ? s_hq_vcap : 65536;
    while (cap < g_hq_vn + need) cap *= 2;
    void* p = std::realloc(g_hq_v, cap * sizeof(float));
    if (!p) return false;
    g_hq_v = static_cast<float*>(p);
    s_hq_vcap = cap;
    return true;
}

// glUniform1f writes to the program in use, so the program is made current first; 0 stands for a
// program that does not exist.
void set_placement(GLuint p, float shift, float xoff, float xhalf) {
    if (!p) return;
    g_glUseProgram(p);
    g_glUniform1f(g_glGetUniformLocation(p, "u_shift"), shift);
    g_glUniform1f(g_glGetUniformLocation(p, "u_xoff"), xoff);
    g_glUniform1f(g_glGetUniformLocation(p, "u_xhalf"), xhalf);
}

void set_stretch(GLuint p, float factor, float centre) {
    if (!p) return;
    g_glUseProgram(p);
    g_glUniform1f(g_glGetUniformLocation(p, "u_xscale"), factor);
    g_glUniform1f(g_glGetUniformLocation(p, "u_xcenter"), centre);
}

// The rows of a command's drawing area, clamped to VRAM; false when empty.
bool area_rows(const HiwCmd& c, int* y0, int* y1) {
    *y0 = std::max(c.ay1, 0);
    *y1 = std::min(c.ay2, 511);
    return *y0 <= *y1;
}

int s_replay_at[k_fbl_cap];

// `scale`: the bound target's, for the width of line records.
void draw_command(const HiwCmd& c, int scale) {
    if (c.kind == 1) {
        const int cls = (c.cls & 0x80) ? -1 : int(c.cls);
        gl_batch_draw_tex(reinterpret_cast<const GlTexVertex*>(g_hq_v + c.voff), int(c.vcount), cls, c.mask_set,
                          c.mask_check, c.depth, c.vram_tex, c.pal_tex, c.hd_tex, c.filtered);
    } else {
        const int semi = (c.cls & 0x80) ? -1 : int(c.cls);
        const int lines = std::min(int(c.line_records), k_fbl_cap);
        // The line starts lie behind the vertices and the line records, which take two vertices
        // each. With 12 vertices and 3 lines they begin (12 + 6) * 6 = 108 floats after voff.
        const float* at = g_hq_v + c.voff + (size_t(c.vcount) + 2 * size_t(lines)) * k_hq_geo_floats;
        for (int i = 0; i < lines; ++i) s_replay_at[i] = int(at[i]);
        gl_batch_draw_flat(reinterpret_cast<const GlGeoVertex*>(g_hq_v + c.voff), int(c.vcount),
                           c.lines ? GL_LINES : GL_TRIANGLES, semi, c.mask_set, c.mask_check, c.depth, c.b3d, lines,
                           lines ? s_replay_at : nullptr, scale);
    }
}

const EnvFlag s_wide_queue{"PSX_GL_WIDE_QUEUE", ENV_UNLESS_0, 1};

bool wide_queue_on() { return s_wide_queue.get() == 1; }

// The drawing area reaches a window tile.
bool tiles_reached() {
    if (!g_gl_scale.high_res_window || g_gl_present_surfaces.hiw_count <= 0 ||
        std::max(g_gl_draw.area_y1, 0) > std::min(g_gl_draw.area_y2, 511))
        return false;
    // Rows were settled above for all tiles, so the loop compares columns alone. The area's right
    // edge is inclusive and a tile's x1 exclusive: an area ending at 319 gives 320 and misses a
    // tile that starts at 320.
    for (int t = 0; t < g_gl_present_surfaces.hiw_count; ++t)
        if (std::max(g_gl_draw.area_x1, int(g_gl_present_surfaces.hiw_tiles[t].x0)) <
            std::min(g_gl_draw.area_x2 + 1, int(g_gl_present_surfaces.hiw_tiles[t].x1)))
            return true;
    return false;
}

// The batch has to be drawn into the current wide surface: not when the
// surface's 4:3 part is filled from the target anyway and the batch lies
// inside it.
bool wide_reached(const float* v, int n, int stride) {
    if (!g_wide_cur || g_gl_present_surfaces.wide_w <= 0 || wide_slot_of(g_wide_cur) < 0 || g_ws_ablate == 3 || n < 1)
        return false;
    if (g_ws_bd_stretch_on || !wide_centre_from_target()) return true;
    float x0 = v[0], x1 = v[0];
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, v[size_t(i) * size_t(stride)]);
        x1 = std::max(x1, v[size_t(i) * size_t(stride)]);
    }
    // Only x counts, the first float of each vertex. With wide_w 428, wide_off 54 and base 0 the
    // inner part runs from 0 to 320: a batch from 10 to 320 lies inside, one reaching 320.5 rounds
    // up to 321 and is drawn.
    const int inner = g_gl_present_surfaces.wide_w - 2 * g_gl_present_surfaces.wide_off;
    return std::floor(x0) < float(g_wide_cur_base) || std::ceil(x1) > float(g_wide_cur_base + inner);
}

// A command for the batch; a full queue is drained and asked once more.
HiwCmd* enqueue_batch(int kind, const float* v, int count, int floats_per_vertex, int depth) {
    // The flush resets the counts but keeps the memory, so the second try may fit without growing.
    // It can still return null, which the callers handle.
    if (HiwCmd* c = hiw_enqueue(kind, v, count, floats_per_vertex, depth)) return c;
    hiw_flush_queue();
    return hiw_enqueue(kind, v, count, floats_per_vertex, depth);
}

// Where the queue cannot take a batch meant for the wide surface alone, or
// wide draws are not queued: drawn into the surface now, after what is
// queued.
struct WideNow {
    int kind;
    const float* v;
    int n, stride;
    int cls, mask_set, depth, b3d;
    GLenum what;
    int lines;
    const int* line_at;
    GLuint vram, palette, hd;
    int filtered, gate;
};

void wide_draw_now(const WideNow& d) {
    if (g_hq_n) hiw_flush_queue();
    wide_stencil_ready();
    const GLuint target = g_wide_cur;
    // Moves VRAM columns into the surface: with wide_off 54, view_shift 0 and base 320 the offset
    // is -266, so column 320 lands at 54.
    const int xoff = g_gl_present_surfaces.wide_off + view_shift - g_wide_cur_base;
    float k = 1.0f, centre = 0.0f;
    wide_stretch_for(d.gate, &k, &centre);
    const int s = wide_target_begin(xoff);
    if (!s) return;
    if (k != 1.0f) hiw_stretch_programs(k, centre);
    if (d.kind == 1)
        gl_batch_draw_tex(reinterpret_cast<const GlTexVertex*>(d.v), d.n, d.cls, d.mask_set, g_gl_draw.mask_check,
                          d.depth, d.vram, d.palette, d.hd, d.filtered);
    else
        gl_batch_draw_flat(reinterpret_cast<const GlGeoVertex*>(d.v), d.n, d.what, d.cls, d.mask_set,
                           g_gl_draw.mask_check, d.depth, d.b3d, d.lines, d.line_at, s);
    wst_note_draw(target, d.v, d.n, d.stride, xoff, k, centre, 0);
    if (k != 1.0f) hiw_stretch_programs(1.0f, 0.0f);
    hiw_place_default();
    gl_state_settle();
}

void note_wide(const HiwCmd& c, int stride) {
    if (!c.wide_fbo) return;
    wst_note_draw(c.wide_fbo, g_hq_v + c.voff, int(c.vcount), stride, c.wide_xoff, c.stretch, c.centre, 0);
}
}  // namespace

void hiw_place_programs(float shift, float xoff, float xhalf) {
    set_placement(g_gl_programs.geometry, shift, xoff, xhalf);
    set_placement(g_gl_programs.textured, shift, xoff, xhalf);
    set_placement(gl_filters_program(), shift, xoff, xhalf);
    g_glUseProgram(0);
}

void hiw_stretch_programs(float factor, float centre) {
    set_stretch(g_gl_programs.geometry, factor, centre);
    set_stretch(g_gl_programs.textured, factor, centre);
    set_stretch(gl_filters_program(), factor, centre);
    g_glUseProgram(0);
}

void hiw_place_default(void) { hiw_place_programs(g_gl_scale.target_shift, 0.0f, 512.0f); }

// Both arrays are grown before a command is added, so a null return leaves the queued draws as
// they were. The pointer is good until a later enqueue moves the array. Drawing area and mask
// check are captured now, because the draw state may differ by the time of the replay.
HiwCmd* hiw_enqueue(int kind, const float* v, int count, int floats_per_vertex, int depth) {
    if (!v || count < 1 || floats_per_vertex < 1) return nullptr;
    const size_t need = size_t(count) * size_t(floats_per_vertex);
    if (!grow_commands() || !grow_vertices(need)) return nullptr;
    HiwCmd& c = g_hq[g_hq_n++];
    c = {};
    c.kind = uint8_t(kind);
    c.mask_check = uint8_t(g_gl_draw.mask_check ? 1 : 0);
    c.depth = uint8_t(depth);
    c.ax1 = g_gl_draw.area_x1;
    c.ay1 = g_gl_draw.area_y1;
    c.ax2 = g_gl_draw.area_x2;
    c.ay2 = g_gl_draw.area_y2;
    c.voff = g_hq_vn;
    c.vcount = uint32_t(count);
    c.stretch = 1.0f;
    std::memcpy(g_hq_v + g_hq_vn, v, need * sizeof(float));
    g_hq_vn += need;
    return &c;
}

bool wide_stretch_for(int gate, float* factor, float* centre) {
    *factor = 1.0f;
    *centre = 0.0f;
    if (g_gl_present_surfaces.wide_w <= 0 || !g_ws_bd_stretch_on || gate == 0 ||
        2 * g_gl_present_surfaces.wide_off >= g_gl_present_surfaces.wide_w)
        return false;
    const int inner = g_gl_present_surfaces.wide_w - 2 * g_gl_present_surfaces.wide_off;
    // A percentage of 1 or more replaces the computed factor. With wide_w 428 and wide_off 54 the
    // inner width is 320 and the factor 428 / 320 = 1.3375, centred 160 columns right of the base.
    float k = g_ws_bd_stretch_pct >= 1 ? float(g_ws_bd_stretch_pct) / 100.0f
                                       : float(g_gl_present_surfaces.wide_w) / float(inner);
    // Gate 2 takes a negative factor. Its size is the edge percentage if that is at least 1, else
    // the factor above: 150 gives -1.5.
    if (gate == 2) k = -(g_ws_tex_edge_pct >= 1 ? float(g_ws_tex_edge_pct) / 100.0f : k);
    *factor = k;
    *centre = float(inner) / 2.0f + float(g_wide_cur_base);
    if (k != 1.0f) ++g_bdg_applied;
    return true;
}

void hiw_wide_set(HiwCmd* c, int gate) {
    if (!c) return;
    c->wide_fbo = g_wide_cur;
    c->wide_xoff = g_gl_present_surfaces.wide_off + view_shift - g_wide_cur_base;
    wide_stretch_for(gate, &c->stretch, &c->centre);
    if (g_gl_scale.high_res_window) {
        c->vx = 0;
        c->vw = g_gl_present_surfaces.wide_w;
        // The last row is inclusive, hence the + 1. An area wholly below VRAM gives a height of 0
        // or less, which the tail skips.
        c->vy = std::max(c->ay1, 0);
        c->vh = std::min(c->ay2, 511) - c->vy + 1;
    } else {
        int y0 = c->ay1, y1 = c->ay2;
        // An active pass narrows the rows: area rows 0 to 239 with a pass at 16 of height 200
        // leave 16 to 215, so vh is 200.
        if (g_pass_active) {
            y0 = std::max(y0, g_gl_present_surfaces.pass_y);
            y1 = std::min(y1, g_gl_present_surfaces.pass_y + g_gl_present_surfaces.pass_h - 1);
        }
        c->vx = view_pad_left;
        c->vw = g_gl_present_surfaces.wide_w - view_pad_left - view_pad_right;
        c->vy = y0;
        c->vh = y1 - y0 + 1;
    }
}

// Tries the queue first; drawing at once is the fallback for the wide surface. With `line_at`
// given, `v` must hold n + 2 * lines vertices, because the records are copied along with the
// batch.
void hiw_queue_flat(const GlGeoVertex* v, int n, GLenum what, int semi, int mask_set, int depth, int b3d, int lines,
                    const int* line_at, int gate) {
    if (n < 1) return;
    static_assert(sizeof(GlGeoVertex) == k_hq_geo_floats * sizeof(float));
    const float* f = reinterpret_cast<const float*>(v);
    const bool tiles = tiles_reached(), wide = wide_reached(f, n, k_hq_geo_floats);
    if (!tiles && !wide) return;
    if (!line_at) lines = 0;
    if (tiles || wide_queue_on()) {
        // Line records follow the vertices, then where each one's quad starts.
        HiwCmd* c = enqueue_batch(2, f, n + 2 * lines, k_hq_geo_floats, depth);
        // The starts need room of their own. If that fails, the new command is still the last one,
        // so lowering the count and returning the vertex end to its voff removes it whole.
        if (c && lines && !grow_vertices(size_t(lines))) {
            --g_hq_n;
            g_hq_vn = c->voff;
            c = nullptr;
        }
        if (c) {
            for (int i = 0; i < lines; ++i) g_hq_v[g_hq_vn++] = float(line_at[i]);
            // hiw_enqueue counted the line records as vertices; the draw must see the batch's n
            // alone.
            c->vcount = uint32_t(n);
            c->cls = uint8_t(semi < 0 ? 0x80 : (semi & 3));
            c->mask_set = uint8_t(mask_set ? 1 : 0);
            c->lines = what == GL_LINES ? 1 : 0;
            c->b3d = uint8_t(b3d);
            c->line_records = lines;
            hiw_wide_set(c, gate);
            // These two fields steer the replay: the tail skips a command without a surface, the
            // tile loop one marked wide_only. A batch reaching both is drawn by both.
            if (!wide) c->wide_fbo = 0;
            if (!tiles) c->wide_only = 1;
            return;
        }
        if (!wide) return;
    }
    wide_draw_now({2, f, n, k_hq_geo_floats, semi, mask_set, depth, b3d, what, lines, line_at, 0, 0, 0, 0, gate});
}

// Gate 0 keeps these triangles unstretched. They are queued whatever PSX_GL_WIDE_QUEUE says and
// drawn at once if no command could be had.
void hiw_queue_wide_flat(const GlGeoVertex* v, int n, int semi, int mask_set) {
    if (!g_wide_cur || g_gl_present_surfaces.wide_w <= 0 || n < 1) return;
    HiwCmd* c = enqueue_batch(2, reinterpret_cast<const float*>(v), n, k_hq_geo_floats, 0);
    if (!c) {
        wide_draw_now({2, reinterpret_cast<const float*>(v), n, k_hq_geo_floats, semi, mask_set, 0, 0, GL_TRIANGLES, 0,
                       nullptr, 0, 0, 0, 0, 0});
        return;
    }
    c->cls = uint8_t(semi < 0 ? 0x80 : (semi & 3));
    c->mask_set = uint8_t(mask_set ? 1 : 0);
    c->wide_only = 1;
    hiw_wide_set(c, 0);
}

void hiw_queue_tex(const GlTexVertex* v, int n, int cls, int mask_set, int depth, GLuint vram, GLuint palette,
                   GLuint hd, int filtered, int gate) {
    if (n < 1) return;
    static_assert(sizeof(GlTexVertex) == k_hq_tex_floats * sizeof(float));
    const float* f = reinterpret_cast<const float*>(v);
    const bool tiles = tiles_reached(), wide = wide_reached(f, n, k_hq_tex_floats);
    if (!tiles && !wide) return;
    if (tiles || wide_queue_on()) {
        if (HiwCmd* c = enqueue_batch(1, f, n, k_hq_tex_floats, depth)) {
            c->cls = uint8_t(cls < 0 ? 0x80 : (cls & 0x7F));
            c->mask_set = uint8_t(mask_set ? 1 : 0);
            // The command keeps texture names, not texels: code that changes or deletes one of
            // these textures has to flush the queue first, or the replay samples the new content.
            c->vram_tex = vram;
            c->pal_tex = palette;
            c->hd_tex = hd;
            c->filtered = uint8_t(filtered ? 1 : 0);
            hiw_wide_set(c, gate);
            if (!wide) c->wide_fbo = 0;
            if (!tiles) c->wide_only = 1;
            return;
        }
        if (!wide) return;
    }
    wide_draw_now({1, f, n, k_hq_tex_floats, cls, mask_set, depth, 0, GL_TRIANGLES, 0, nullptr, vram, palette, hd,
                   filtered, gate});
}

void hiw_flush_queue(void) {
    if (!g_gl_context.pipeline_ready || !g_gl_context.handle) {
        g_hq_n = 0;
        g_hq_vn = 0;
        return;
    }
    if (s_replaying || !g_hq_n) return;
    s_replaying = 1;
    const int s = std::max(g_gl_scale.output, 1);
    if (g_gl_scale.high_res_window) {
        for (int t = 0; t < g_gl_present_surfaces.hiw_count; ++t) {
            const HiwTile& tile = g_gl_present_surfaces.hiw_tiles[t];
            bool bound = false;
            // With tiles as the outer loop each one is bound at most once, while its commands keep
            // queue order, on which blending and the mask check depend.
            for (int i = 0; i < g_hq_n; ++i) {
                const HiwCmd& c = g_hq[i];
                if (c.wide_only) continue;
                int y0, y1;
                const int c0 = std::max(c.ax1, int(tile.x0)), c1 = std::min(c.ax2 + 1, int(tile.x1));
                if (c0 >= c1 || !area_rows(c, &y0, &y1)) continue;
                if (!bound) {
                    g_glBindFramebuffer(GL_FRAMEBUFFER, tile.fbo);
                    g_glViewport(0, 0, s * (tile.x1 - tile.x0), 512 * s);
                    // Column x0 has to land at the tile's left edge: a tile from 320 to 640 gets
                    // offset -320 and half width 160.
                    hiw_place_programs(g_gl_scale.output_shift, -float(tile.x0), float(tile.x1 - tile.x0) / 2.0f);
                    bound = true;
                }
                g_glEnable(GL_SCISSOR_TEST);
                // The scissor is in window pixels: area columns 300 to 500 on a tile from 320 to
                // 640 give 320 to 501, at scale 4 x 0 and width 181 * 4 = 724.
                g_glScissor((c0 - tile.x0) * s, y0 * s, (c1 - c0) * s, (y1 - y0 + 1) * s);
                draw_command(c, s);
            }
        }
    }
    s_replaying = 0;
    hiw_flush_tail();
}

// Discards the whole queue after drawing the wide commands, so the window tiles must have been
// served before; hiw_flush_queue keeps that order.
void hiw_flush_tail(void) {
    if (!g_gl_context.pipeline_ready || !g_gl_context.handle) {
        g_hq_n = 0;
        g_hq_vn = 0;
        return;
    }
    s_replaying = 1;
    const int s = std::max(g_gl_scale.output, 1);
    GLuint cur = 0;
    bool drew = false;
    for (int i = 0; i < g_hq_n; ++i) {
        const HiwCmd& c = g_hq[i];
        if (!c.wide_fbo || wide_slot_of(c.wide_fbo) < 0 || g_gl_present_surfaces.wide_w <= 0 || g_ws_ablate == 3)
            continue;
        // A mask-checked draw reads the stencil, which earlier draws of this loop may have left
        // behind the colour, so it is rebuilt first. Setting cur to 0 forces the bind below,
        // whatever the rebuild left bound.
        if (c.mask_check) {
            const int slot = wide_stencil_slot(c.wide_fbo);
            if (slot >= 0) {
                wst_rebuild(slot, 0);
                cur = 0;
            }
        }
        if (c.wide_fbo != cur) {
            cur = c.wide_fbo;
            g_glBindFramebuffer(GL_FRAMEBUFFER, cur);
            g_glViewport(0, 0, s * g_gl_present_surfaces.wide_w, 512 * s);
        }
        // glScissor rejects a negative size and would keep the previous rectangle, so a command
        // with an empty view is passed over.
        if (c.vw <= 0 || c.vh <= 0) continue;
        g_glEnable(GL_SCISSOR_TEST);
        g_glScissor(c.vx * s, c.vy * s, c.vw * s, c.vh * s);
        hiw_place_programs(g_gl_scale.output_shift, float(c.wide_xoff), float(g_gl_present_surfaces.wide_w) / 2.0f);
        hiw_stretch_programs(c.stretch, c.centre);
        draw_command(c, s);
        note_wide(c, c.kind == 1 ? k_hq_tex_floats : k_hq_geo_floats);
        drew = true;
    }
    if (drew) hiw_stretch_programs(1.0f, 0.0f);
    hiw_place_default();
    gl_state_settle();
    g_hq_n = 0;
    g_hq_vn = 0;
    s_replaying = 0;
}

// Flushes first, since a draw queued before the clear would otherwise be replayed on top of it.
void hiw_clear_rect(int x, int y, int w, int h, float red, float green, float blue) {
    if (!g_gl_scale.high_res_window || !g_gl_context.pipeline_ready || w < 1 || h < 1) return;
    hiw_flush_queue();
    const int s = std::max(g_gl_scale.output, 1);
    for (int t = 0; t < g_gl_present_surfaces.hiw_count; ++t) {
        const HiwTile& tile = g_gl_present_surfaces.hiw_tiles[t];
        const int c0 = std::max(x, int(tile.x0)), c1 = std::min(x + w, int(tile.x1));
        const int r0 = std::max(y, 0), r1 = std::min(y + h, 512);
        if (c0 >= c1 || r0 >= r1) continue;
        g_glBindFramebuffer(GL_FRAMEBUFFER, tile.fbo);
        g_glViewport(0, 0, s * (tile.x1 - tile.x0), 512 * s);
        g_glEnable(GL_SCISSOR_TEST);
        g_glScissor((c0 - tile.x0) * s, r0 * s, (c1 - c0) * s, (r1 - r0) * s);
        g_glClearColor(red, green, blue, 0.0f);
        g_glClearStencil(0);
        // glClear obeys the write masks, so both are opened for it to reach alpha and the stencil
        // bits.
        g_glStencilMask(0xFF);
        g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g_glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    gl_state_settle();
}

namespace {
// The scissor would clip the blit on the draw side, hence the disable. Read and draw bindings are
// left different, so callers bind their target again.
void blit_nearest(GLuint src, GLuint dst, int sx0, int sy0, int sx1, int sy1, int dx0, int dy0, int dx1, int dy1) {
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    g_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
    g_glDisable(GL_SCISSOR_TEST);
    g_glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

// Works in chunks of columns. Each chunk is first gathered in the high-resolution scratch and then
// drawn into the tiles, so a tile can be both source and destination without being read while it
// is written.
void hiw_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (!g_gl_scale.high_res_window || !g_gl_present_surfaces.hiw_count || !g_gl_context.pipeline_ready ||
        !g_gl_surfaces.hires_copy_fbo || w < 1 || h < 1)
        return;
    hiw_flush_queue();
    const int s = std::max(g_gl_scale.output, 1);
    // A chunk at window scale must fit the texture limit: 4096 at scale 8 gives 512 columns, so a
    // copy 1000 wide takes chunks of 512 and 488. Without a positive limit it goes in one piece.
    const int chunk = g_gl_scale.max_dimension > 0 ? std::clamp(g_gl_scale.max_dimension / s, 1, w) : w;
    if (!stage_tex_grow(g_gl_surfaces.hires_copy_tex, &s_hcs_w, &s_hcs_h, chunk * s, h * s,
                        "high-resolution copy scratch", &s_hcs_refused))
        return;
    const GLuint p = g_gl_programs.blit_output;
    const GLint pass = g_glGetUniformLocation(p, "u_stp_pass"), src_off = g_glGetUniformLocation(p, "u_src_off");
    const GLint xoff = g_glGetUniformLocation(p, "u_xoff"), xhalf = g_glGetUniformLocation(p, "u_xhalf");
    // Right to left when the source lies left: no chunk reads columns an
    // earlier chunk wrote.
    const bool backwards = sx < dx;
    for (int k = 0; k < w; k += chunk) {
        // For 1000 columns in chunks of 512 run backwards, k = 0 gives off = 1000 - 0 - 512 = 488,
        // and k = 512 gives 1000 - 512 - 488 = 0.
        const int cw = std::min(chunk, w - k), off = backwards ? w - k - cw : k;
        const int src0 = sx + off, dst0 = dx + off;
        // The source at the window scale: the 1x copy upscaled, then every
        // tile's own pixels where it holds the columns.
        blit_nearest(g_gl_surfaces.scratch_fbo, g_gl_surfaces.hires_copy_fbo, off, 0, off + cw, h, 0, 0, cw * s, h * s);
        for (int t = 0; t < g_gl_present_surfaces.hiw_count; ++t) {
            const HiwTile& tile = g_gl_present_surfaces.hiw_tiles[t];
            const int a0 = std::max(src0, int(tile.x0)), a1 = std::min(src0 + cw, int(tile.x1));
            if (a0 >= a1) continue;
            blit_nearest(tile.fbo, g_gl_surfaces.hires_copy_fbo, (a0 - tile.x0) * s, sy * s, (a1 - tile.x0) * s,
                         (sy + h) * s, (a0 - src0) * s, 0, (a1 - src0) * s, h * s);
        }
        g_glDisable(GL_BLEND);
        g_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g_glUseProgram(p);
        g_glUniform1i(g_glGetUniformLocation(p, "u_src"), 0);
        g_glUniform1i(g_glGetUniformLocation(p, "u_src_div"), 1);
        g_glUniform1i(g_glGetUniformLocation(p, "u_maskset"), g_gl_draw.mask_set);
        g_glActiveTexture(GL_TEXTURE0);
        g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.hires_copy_tex);
        g_glBindVertexArray(g_gl_arrays.blit);
        g_glBindBuffer(GL_ARRAY_BUFFER, g_gl_arrays.blit_buffer);
        const float x1 = float(dst0), y1 = float(dy), x2 = float(dst0 + cw), y2 = float(dy + h);
        const float v[12] = {x1, y1, x2, y1, x2, y2, x1, y1, x2, y2, x1, y2};
        g_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        for (int t = 0; t < g_gl_present_surfaces.hiw_count; ++t) {
            const HiwTile& tile = g_gl_present_surfaces.hiw_tiles[t];
            const int c0 = std::max(dst0, int(tile.x0)), c1 = std::min(dst0 + cw, int(tile.x1));
            if (c0 >= c1) continue;
            g_glBindFramebuffer(GL_FRAMEBUFFER, tile.fbo);
            g_glViewport(0, 0, (tile.x1 - tile.x0) * s, 512 * s);
            g_glEnable(GL_SCISSOR_TEST);
            g_glScissor((c0 - tile.x0) * s, dy * s, (c1 - c0) * s, h * s);
            // Takes tile pixels back to scratch pixels: with dst0 300, a tile at 320 and scale 4
            // the offset is 80, so the tile's first column matches scratch column 80.
            g_glUniform2i(src_off, -(dst0 - tile.x0) * s, -dy * s);
            g_glUniform1f(xoff, -float(tile.x0));
            g_glUniform1f(xhalf, float(tile.x1 - tile.x0) / 2.0f);
            // The stencil reference is fixed for a whole draw call, so the copy takes two: pass 1
            // leaves the bit at mask_set, pass 2 at 1.
            for (int k2 = 1; k2 <= 2; ++k2) {
                g_glUniform1i(pass, k2);
                gl_copy_stencil(k2, g_gl_draw.mask_set, g_gl_draw.mask_check);
                g_glDrawArrays(GL_TRIANGLES, 0, 6);
            }
        }
        // Uniforms stay with the program, so the next user of it must find offset 0, the full VRAM
        // width and pass 0.
        g_glUniform2i(src_off, 0, 0);
        g_glUniform1f(xoff, 0.0f);
        g_glUniform1f(xhalf, 512.0f);
        g_glUniform1i(pass, 0);
        g_glUniform1i(g_glGetUniformLocation(p, "u_maskset"), 0);
        gl_state_settle();
    }
}

// stage_tex_grow goes by the recorded size, so one left from the old context would make it skip
// the allocation. The arrays are plain memory and stay, but queued commands name textures and
// framebuffers of that context.
void gl_replay_forget(void) {
    g_hq_n = 0;
    g_hq_vn = 0;
    // A new context makes the scratch at its first size again.
    s_hcs_w = s_hcs_h = 64;
    s_hcs_refused = 0;
}

// The scratch size and its refusal flag are left alone, because the texture they describe outlives
// this reset.
extern "C" void gl_replay_power_on_reset(void) {
    g_hq_n = 0;
    g_hq_vn = 0;
    s_replaying = 0;
    g_bdg_applied = 0;
}
