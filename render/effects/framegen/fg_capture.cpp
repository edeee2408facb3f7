/*
 * Records the renderer's commands into per-frame slots and, when a frame closes, distils its
 * triangles into a list that can be matched with another frame's. fg_capture_record stores
 * commands and holds depths, precise positions and source data for the next triangle;
 * fg_capture_present supplies the display rectangles that tell which buffer a draw belongs to.
 * fg_rotate closes a frame, either when drawing moves to another known buffer or when the buffer
 * being drawn is presented. The state is shared through g_fg and changed without taking a lock, so
 * these calls must not overlap.
 */
#include "render/effects/framegen/fg_capture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"

namespace {

constexpr uint64_t k_cmd_first_cap = 1u << 20;
constexpr uint32_t k_offsets_first_cap = 8192;
constexpr int k_raw_first_cap = 4096;
constexpr uint32_t k_prims_first_cap = 1024;

void* (*s_realloc)(void*, uint64_t) = nullptr;

// A frame that never closes (a display that is never flipped) must not take
// all memory: past this an allocation counts as failed.
constexpr uint64_t k_max_alloc = 256ull << 20;

// As with realloc, a null result leaves the old block valid, so callers store the pointer and
// capacity only after checking it. Doubling from 1 MiB, the command buffer can reach exactly 256
// MiB; the step to 512 MiB is refused.
void* grow(void* p, uint64_t bytes) {
    if (bytes > k_max_alloc) return nullptr;
    return s_realloc ? s_realloc(p, bytes) : std::realloc(p, size_t(bytes));
}

// Copies with memcpy, so the payload needs no alignment. A word that does not fit whole reads as
// 0: with len 28, k = 6 ends at byte 28 and is read, k = 7 gives 0.
int32_t word(const uint8_t* p, uint32_t len, int k) {
    int32_t v = 0;
    if (uint32_t(4 * k + 4) <= len) std::memcpy(&v, p + 4 * k, 4);
    return v;
}

float fword(const uint8_t* p, uint32_t len, int k) {
    float v = 0.0f;
    if (uint32_t(4 * k + 4) <= len) std::memcpy(&v, p + 4 * k, 4);
    return v;
}

double dword(const uint8_t* p, uint32_t len, int k) {
    double v = 0.0;
    if (uint32_t(8 * k + 8) <= len) std::memcpy(&v, p + 8 * k, 8);
    return v;
}

bool captured(uint16_t op) {
    return (op >= 1 && op <= 7) || (op >= 9 && op <= 17) || op == 20 || op == 21 || (op >= 23 && op <= 28) ||
           op == 33 || op == 39 || op == 41;
}

bool draws(uint16_t op) { return op == RT_OP_FILL_RECT || (op >= 9 && op <= 17) || op == RT_OP_PROJECTED_TRIANGLE; }

bool triangle(uint16_t op) { return (op >= 9 && op <= 12) || op == RT_OP_PROJECTED_TRIANGLE; }

}  // namespace

void fg_state_snapshot(int32_t* s) {
    const int32_t v[k_fg_state_words] = {g_gl_draw.semi_enabled,
                                         g_gl_draw.semi_mode,
                                         g_gl_draw.mask_set,
                                         g_gl_draw.mask_check,
                                         g_gl_draw.tex_window_mask_x,
                                         g_gl_draw.tex_window_mask_y,
                                         g_gl_draw.tex_window_offset_x,
                                         g_gl_draw.tex_window_offset_y,
                                         g_gl_prim.modulate_r,
                                         g_gl_prim.modulate_g,
                                         g_gl_prim.modulate_b,
                                         g_gl_prim.modulate_raw,
                                         g_gl_draw.area_x1,
                                         g_gl_draw.area_y1,
                                         g_gl_draw.area_x2,
                                         g_gl_draw.area_y2,
                                         g_gl_prim.offset_x,
                                         g_gl_prim.offset_y,
                                         g_wide_cur ? 1 : 0,
                                         g_wide_cur_base,
                                         view_enabled,
                                         view_shift,
                                         view_pad_left,
                                         view_pad_right,
                                         g_rt_exec.flat_backdrop,
                                         g_rt_exec.viewport_w,
                                         g_rt_exec.full_composite};
    std::memcpy(s, v, sizeof v);
}

namespace {

// Empties the slot but keeps its buffers, so a frame of similar size needs no allocation. The
// snapshot is the state the recorded commands start from, since earlier state records are no
// longer in the slot.
void restart(FgFrameSlot* s) {
    s->cmd_bytes = 0;
    s->cmd_count = 0;
    s->valid = 0;
    fg_prims_reset(&s->prims);
    fg_state_snapshot(s->state);
    g_fg.capture.nraw = 0;
    g_fg.capture.pc_valid = g_fg.capture.src_valid = 0;
}

// Pads the payload to a multiple of 4 bytes, so 5 bytes take 8. Both buffers are grown before
// anything is written; on failure cmd_count and cmd_bytes still describe a whole list.
bool append(FgFrameSlot* s, const RtRecordHeader* h, const uint8_t* payload) {
    const uint64_t padded = (uint64_t(h->payload) + 3) & ~uint64_t(3);
    const uint64_t need = s->cmd_bytes + sizeof(FgCapturedHeader) + padded;
    if (need > s->cmd_cap) {
        uint64_t cap = s->cmd_cap ? s->cmd_cap : k_cmd_first_cap;
        while (cap < need) cap *= 2;
        void* p = grow(s->cmds, cap);
        if (!p) return false;
        s->cmds = static_cast<uint8_t*>(p);
        s->cmd_cap = cap;
    }
    if (s->cmd_count >= s->cmd_offsets_cap) {
        const uint32_t cap = s->cmd_offsets_cap ? s->cmd_offsets_cap * 2 : k_offsets_first_cap;
        void* p = grow(s->cmd_offsets, uint64_t(cap) * sizeof(uint32_t));
        if (!p) return false;
        s->cmd_offsets = static_cast<uint32_t*>(p);
        s->cmd_offsets_cap = cap;
    }
    const FgCapturedHeader ch{h->opcode, h->tag, h->payload};
    uint8_t* dst = s->cmds + s->cmd_bytes;
    std::memcpy(dst, &ch, sizeof ch);
    if (h->payload) std::memcpy(dst + sizeof ch, payload, h->payload);
    s->cmd_offsets[s->cmd_count++] = uint32_t(s->cmd_bytes);
    s->cmd_bytes = need;
    return true;
}

// The frame boundary: drawing into another known display buffer starts the
// next guest frame.
void detect_boundary(const RtRecordHeader* h, const uint8_t* p) {
    // A draw is placed by the top left corner of its drawing area, a fill by its own x and y. With
    // buffers (0,0,320,240) and (0,240,320,240), the point (0,240) misses the first, as 240 < 240
    // is false, and selects the second. A point outside the known buffers leaves the frame open.
    int32_t px = g_gl_draw.area_x1, py = g_gl_draw.area_y1;
    if (h->opcode == RT_OP_FILL_RECT) {
        px = word(p, h->payload, 0);
        py = word(p, h->payload, 1);
    }
    int found = -1;
    for (int i = 0; i < g_fg.capture.nbuf && found < 0; ++i) {
        const int32_t* b = g_fg.capture.buf[i];
        if (b[0] <= px && px < b[0] + b[2] && b[1] <= py && py < b[1] + b[3]) found = i;
    }
    if (found < 0 || found == g_fg.capture.cur_buf) return;
    // No buffer was being drawn, so the slot's contents have no known frame start and are thrown
    // away, not closed. Recording now begins at a frame start, hence partial is cleared.
    if (g_fg.capture.cur_buf == -1) {
        restart(&g_fg.capture.slot[g_fg.capture.cur]);
        g_fg.plan.partial = 0;
    } else {
        fg_rotate();
    }
    g_fg.capture.cur_buf = found;
}

uint32_t uv(int32_t u, int32_t v) { return uint32_t(u) | (uint32_t(v) << 16); }

// Builds the matching record of one triangle. Its identity is hashed without the positions, so a
// triangle that only moves keeps it. The id array is full at 8 words: three texture coordinates,
// the opcode and four arguments.
void add_raw(const RtRecordHeader* h, const uint8_t* p, int cmd_index) {
    const uint32_t n = h->payload;
    FgRawPrim r = {};
    r.cmd_index = cmd_index;
    uint32_t id[8];
    int nid = 0;
    int32_t ix[3] = {}, iy[3] = {};
    switch (h->opcode) {
        case RT_OP_DRAW_FLAT_TRIANGLE:
            for (int k = 0; k < 3; ++k) ix[k] = word(p, n, 2 * k), iy[k] = word(p, n, 2 * k + 1);
            id[nid++] = 9;
            id[nid++] = uint32_t(word(p, n, 6));
            break;
        case RT_OP_DRAW_GOURAUD_TRIANGLE:
            for (int k = 0; k < 3; ++k) ix[k] = word(p, n, 3 * k), iy[k] = word(p, n, 3 * k + 1);
            id[nid++] = 10;
            break;
        case RT_OP_DRAW_TEXTURED_TRIANGLE:
        case RT_OP_DRAW_SHADED_TEXTURED_TRIANGLE: {
            // Per vertex x, y, u, v (and a colour when shaded), then the arguments.
            const bool shaded = h->opcode == RT_OP_DRAW_SHADED_TEXTURED_TRIANGLE;
            const int stride = shaded ? 5 : 4, args = shaded ? 4 : 3;
            for (int k = 0; k < 3; ++k) {
                ix[k] = word(p, n, stride * k);
                iy[k] = word(p, n, stride * k + 1);
                id[nid++] = uv(word(p, n, stride * k + 2), word(p, n, stride * k + 3));
            }
            id[nid++] = h->opcode;
            for (int k = 0; k < args; ++k) id[nid++] = uint32_t(word(p, n, 3 * stride + k));
            break;
        }
        default: {  // the projected triangle: homogeneous x, y, w, then u, v per vertex
            // Each vertex takes eight doubles, so three fill 192 bytes and the trailing arguments
            // are words 48 to 51. A w of 0 leaves x and y undivided.
            for (int k = 0; k < 3; ++k) {
                const double w = dword(p, n, 8 * k + 2);
                const double x = dword(p, n, 8 * k), y = dword(p, n, 8 * k + 1);
                r.x[k] = float(w != 0.0 ? x / w : x);
                r.y[k] = float(w != 0.0 ? y / w : y);
                const uint32_t fu = uint32_t(int32_t(std::floor(16.0 * dword(p, n, 8 * k + 3))));
                const uint32_t fv = uint32_t(int32_t(std::floor(16.0 * dword(p, n, 8 * k + 4))));
                id[nid++] = fu | (fv << 16);
            }
            id[nid++] = 28;
            for (int k = 48; k < 52; ++k) id[nid++] = uint32_t(word(p, n, k));
            break;
        }
    }
    if (h->opcode != RT_OP_PROJECTED_TRIANGLE) {
        for (int k = 0; k < 3; ++k) {
            // Precise positions are 16.16 fixed point and replace the integer ones: 688128 gives
            // 10.5.
            r.x[k] = g_fg.capture.pc_valid ? float(g_fg.capture.pc[2 * k] / 65536.0) : float(ix[k]);
            r.y[k] = g_fg.capture.pc_valid ? float(g_fg.capture.pc[2 * k + 1] / 65536.0) : float(iy[k]);
        }
    }
    r.identity = fg_hash(k_fg_fnv_basis, id, nid);
    if (g_fg.capture.dz_valid)
        for (int k = 0; k < 3; ++k) r.depth[k] = g_fg.capture.dz[k] < 1.0f ? 0.0f : g_fg.capture.dz[k];
    if (g_fg.capture.src_valid) {
        // Source data is used only if its three screen positions, src[3] to src[8], lie within 1.5
        // pixels of this triangle's on both axes. Otherwise the keys, view positions and distances
        // stay 0, so another triangle's data is not attached.
        bool near = true;
        for (int k = 0; k < 3 && near; ++k)
            near = std::fabs(r.x[k] - float(g_fg.capture.src[3 + 2 * k])) <= 1.5f &&
                   std::fabs(r.y[k] - float(g_fg.capture.src[4 + 2 * k])) <= 1.5f;
        if (near) {
            for (int k = 0; k < 3; ++k) r.source_key[k] = uint32_t(g_fg.capture.src[k]);
            for (int k = 0; k < 9; ++k) r.view_pos[k] = float(g_fg.capture.src[9 + k]);
            for (int k = 0; k < 3; ++k) r.proj_dist[k] = float(g_fg.capture.src[18 + k]);
        }
    }
    r.area[0] = g_gl_draw.area_x1;
    r.area[1] = g_gl_draw.area_y1;
    r.area[2] = g_gl_draw.area_x2;
    r.area[3] = g_gl_draw.area_y2;
    if (g_fg.capture.nraw >= g_fg.capture.rawcap) {
        const int cap = g_fg.capture.rawcap ? g_fg.capture.rawcap * 2 : k_raw_first_cap;
        void* q = grow(g_fg.capture.raw, uint64_t(cap) * sizeof(FgRawPrim));
        if (!q) return;  // dropped
        g_fg.capture.raw = static_cast<FgRawPrim*>(q);
        g_fg.capture.rawcap = cap;
    }
    g_fg.capture.raw[g_fg.capture.nraw++] = r;
}

}  // namespace

// 32-bit FNV-1a, low byte of each word first. Passing an earlier result as the seed continues that
// hash, which is how fg_rotate adds the area to a triangle's identity.
uint32_t fg_hash(uint32_t seed, const uint32_t* words, int count) {
    uint32_t h = seed;
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ ((words[i] >> (8 * b)) & 0xffu)) * 16777619u;
    return h;
}

// Returns 0 with the list unchanged when it cannot grow. Growing may move the items, so pointers
// into the list do not survive a call.
int fg_prims_add(FgPrimList* list, const FgPrim* prim) {
    if (list->count >= list->capacity) {
        const uint32_t cap = list->capacity ? list->capacity * 2 : k_prims_first_cap;
        void* p = grow(list->items, uint64_t(cap) * sizeof(FgPrim));
        if (!p) return 0;
        list->items = static_cast<FgPrim*>(p);
        list->capacity = cap;
    }
    list->items[list->count++] = *prim;
    return 1;
}

void fg_prims_reset(FgPrimList* list) { list->count = 0; }

void fg_prims_free(FgPrimList* list) {
    std::free(list->items);
    *list = FgPrimList{};
}

void fg_capture_record(const RtRecordHeader* h, const uint8_t* p) {
    const uint16_t op = h->opcode;
    if (op == RT_OP_FRAME_MARK) return;
    if (op == RT_OP_FG_SOURCE) {
        if (h->payload < k_fg_source_payload) return;
        std::memcpy(g_fg.capture.src, p, k_fg_source_payload);
        g_fg.capture.src_valid = 1;
        g_fg_stats.src_seen.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (!captured(op)) return;
    // Must come before the slot and index are read, because it may rotate to another slot or empty
    // this one. The draw that reveals a new frame is thus recorded in that frame.
    if (draws(op)) detect_boundary(h, p);
    FgFrameSlot* s = &g_fg.capture.slot[g_fg.capture.cur];
    const int index = int(s->cmd_count);
    // A record that was not stored must not add a triangle, or its cmd_index would name the wrong
    // command.
    if (!append(s, h, p)) return;
    if (op == RT_OP_SET_DEPTH_TRIANGLE && word(p, h->payload, 0)) {
        for (int k = 0; k < 3; ++k) g_fg.capture.dz[k] = fword(p, h->payload, 1 + k);
        g_fg.capture.dz_valid = 1;
    } else if (op == RT_OP_SET_PRECISE_TRIANGLE && word(p, h->payload, 0)) {
        for (int k = 0; k < 6; ++k) g_fg.capture.pc[k] = word(p, h->payload, 1 + k);
        g_fg.capture.pc_valid = 1;
    }
    if (triangle(op)) {
        add_raw(h, p, index);
        // Held positions, depths and sources belong to this triangle only.
        g_fg.capture.pc_valid = g_fg.capture.dz_valid = g_fg.capture.src_valid = 0;
    }
}

void fg_flush_pending(void) {
    if (g_fg.plan.k <= g_fg.plan.n) g_fg_stats.flushed.fetch_add(1, std::memory_order_relaxed);
    fg_present_real();
}

// Closes the current slot, turns the raw triangles into its list, makes it the newer of the pair
// and starts recording in another slot. After a failed allocation here or a partial recording it
// still becomes the newer one, but with valid at 0.
void fg_rotate(void) {
    const int c = g_fg.capture.cur;
    FgFrameSlot* s = &g_fg.capture.slot[c];
    int32_t d[4] = {0, 0, 0, 0};
    if (g_fg.capture.cur_buf >= 0 && g_fg.capture.cur_buf < g_fg.capture.nbuf) std::memcpy(d, g_fg.capture.buf[g_fg.capture.cur_buf], sizeof d);
    s->valid = 1;
    std::memcpy(s->display, d, sizeof d);
    s->wide_width = g_gl_present_surfaces.wide_w;
    s->wide_offset = g_gl_present_surfaces.wide_off;
    s->out_scale = g_gl_scale.output;
    bool ok = true;
    if (int64_t(s->cmd_count) > s->remap_cap) {
        void* q = grow(s->remap, uint64_t(s->cmd_count) * sizeof(int32_t));
        if (q) {
            s->remap = static_cast<int32_t*>(q);
            s->remap_cap = int32_t(s->cmd_count);
        } else {
            ok = false;
        }
    }
    if (ok) {
        // remap leads from a command to its triangle in the list; -1 means it has none.
        for (uint32_t i = 0; i < s->cmd_count; ++i) s->remap[i] = -1;
        fg_prims_reset(&s->prims);
        for (int i = 0; i < g_fg.capture.nraw; ++i) {
            const FgRawPrim& r = g_fg.capture.raw[i];
            // Keeps triangles whose drawing area, right and bottom edges included, touches the
            // display. For a display at (0,240,320,240), an area ending at y = 239 fails 239 >=
            // 240 and is skipped.
            if (!(r.area[2] >= d[0] && r.area[0] < d[0] + d[2] && r.area[3] >= d[1] && r.area[1] < d[1] + d[3]))
                continue;
            FgPrim q = {};
            q.cmd_index = r.cmd_index;
            // Made relative to the display so that both buffers hash alike: area (0,240,319,479)
            // in a display at (0,240) becomes (0,0,319,239), as it would in a display at (0,0).
            const uint32_t rel[4] = {uint32_t(r.area[0] - d[0]), uint32_t(r.area[1] - d[1]),
                                     uint32_t(r.area[2] - d[0]), uint32_t(r.area[3] - d[1])};
            q.content_hash = fg_hash(r.identity, rel, 4);
            q.view_key = fg_hash(k_fg_fnv_basis, rel, 4);
            for (int k = 0; k < 4; ++k) q.area[k] = float(int32_t(rel[k]));
            for (int k = 0; k < 3; ++k) {
                q.source_key[k] = r.source_key[k];
                q.x[k] = r.x[k] - float(d[0]);
                q.y[k] = r.y[k] - float(d[1]);
                q.proj_dist[k] = r.proj_dist[k];
                q.depth[k] = r.depth[k];
            }
            std::memcpy(q.view_pos, r.view_pos, sizeof q.view_pos);
            if (!fg_prims_add(&s->prims, &q)) {
                ok = false;
                break;
            }
            if (r.cmd_index >= 0 && uint32_t(r.cmd_index) < s->cmd_count)
                s->remap[r.cmd_index] = int32_t(s->prims.count - 1);
        }
    }
    if (!ok) s->valid = 0;
    if (g_fg.plan.partial) {
        s->valid = 0;
        g_fg.plan.partial = 0;
    }
    g_fg.capture.older = g_fg.capture.newer;
    g_fg.capture.newer = c;
    // Finds a slot outside the newer and older pair and, if asked, outside the two slots of the
    // pending generation. The second search gives up that last condition, so k_fg_slots must be at
    // least 3 for it to succeed.
    auto pick = [](bool keep_pair) {
        for (int i = 0; i < k_fg_slots; ++i) {
            if (i == g_fg.capture.newer || i == g_fg.capture.older) continue;
            if (keep_pair && (i == g_fg.plan.pa || i == g_fg.plan.pb)) continue;
            return i;
        }
        return -1;
    };
    int next = pick(g_fg.plan.pending != 0);
    if (next < 0) {
        // Every slot is taken: the pending generation gives way.
        fg_flush_pending();
        next = pick(false);
    }
    g_fg.capture.cur = next;
    restart(&g_fg.capture.slot[next]);
}

// A change of size alone keeps the entry's index, so cur_buf stays right. When the table is full
// the oldest entry goes and the others move down one; cur_buf would then name the wrong buffer, so
// it becomes -1.
void fg_note_display(const int32_t* rect) {
    for (int i = 0; i < g_fg.capture.nbuf; ++i)
        if (std::memcmp(g_fg.capture.buf[i], rect, 4 * sizeof(int32_t)) == 0) return;
    for (int i = 0; i < g_fg.capture.nbuf; ++i)
        if (g_fg.capture.buf[i][0] == rect[0] && g_fg.capture.buf[i][1] == rect[1]) {
            g_fg.capture.buf[i][2] = rect[2];
            g_fg.capture.buf[i][3] = rect[3];
            return;
        }
    if (g_fg.capture.nbuf == k_fg_buffers) {
        std::memmove(g_fg.capture.buf[0], g_fg.capture.buf[1], sizeof(g_fg.capture.buf[0]) * (k_fg_buffers - 1));
        --g_fg.capture.nbuf;
        g_fg.capture.cur_buf = -1;
    }
    std::memcpy(g_fg.capture.buf[g_fg.capture.nbuf++], rect, 4 * sizeof(int32_t));
}

// Returns 1 for a new flip, 0 for a repeat of the last one and -1 for a repeat while a generation
// is pending. The payload must hold at least 60 bytes, since word 14 is read.
int fg_capture_present(uint16_t opcode, const uint8_t* payload) {
    // The present's arguments follow its 11-word header.
    const int32_t x = word(payload, 80, 11), y = word(payload, 80, 12);
    int32_t d[4] = {x, y, word(payload, 80, 13), word(payload, 80, 14)};
    // Here word 13 is the height, and the width is the wide surface less both margins: 426 - 2 *
    // 53 = 320.
    if (opcode == RT_OP_PRESENT_WIDE) {
        const int w = g_gl_present_surfaces.wide_w - 2 * g_gl_present_surfaces.wide_off;
        d[2] = w < 1 ? 320 : w;
        d[3] = word(payload, 80, 13);
    }
    if (g_fg.ctl.broken) {
        g_fg.ctl.broken = 0;
        fg_capture_break();
        g_fg.plan.have_last = 0;
    }
    fg_note_display(d);
    ++g_fg.capture.vblanks;
    if (g_fg.plan.have_last && x == g_fg.capture.last_dx && y == g_fg.capture.last_dy) {
        g_fg_stats.dups.fetch_add(1, std::memory_order_relaxed);
        return g_fg.plan.pending ? -1 : 0;
    }
    if (g_fg.plan.pending) fg_flush_pending();
    ++g_fg.swap.flips;
    // Presents per flip, capped at 4: a flip, one repeat and another flip give 2. Without an
    // earlier flip to count from it is 1.
    g_fg.plan.flip_vb.store(g_fg.plan.have_last ? (g_fg.capture.vblanks < 4 ? g_fg.capture.vblanks : 4) : 1, std::memory_order_relaxed);
    g_fg.capture.vblanks = 0;
    g_fg.plan.have_last = 1;
    g_fg.capture.last_dx = x;
    g_fg.capture.last_dy = y;
    // The buffer being drawn is now shown, so its frame is complete. With cur_buf at -1, the next
    // draw into a known buffer restarts the new slot instead of closing it as well.
    if (g_fg.capture.cur_buf >= 0 && g_fg.capture.cur_buf < g_fg.capture.nbuf && g_fg.capture.buf[g_fg.capture.cur_buf][0] == x &&
        g_fg.capture.buf[g_fg.capture.cur_buf][1] == y) {
        fg_rotate();
        g_fg.capture.cur_buf = -1;
    }
    return 1;
}

// Drops the captured frames and the current recording but keeps the memory and the known display
// rectangles.
void fg_capture_reset(void) {
    for (FgFrameSlot& s : g_fg.capture.slot) s.valid = 0;
    g_fg.plan.have_last = 0;
    g_fg.plan.partial = 0;
    g_fg.ctl.broken = 0;
    g_fg.capture.cur_buf = -1;
    restart(&g_fg.capture.slot[g_fg.capture.cur]);
}

// Unlike the reset, the current slot keeps its commands and goes on recording. partial makes
// fg_rotate mark it invalid, unless detect_boundary finds a fresh start first.
void fg_capture_break(void) {
    for (int i = 0; i < k_fg_slots; ++i)
        if (i != g_fg.capture.cur) g_fg.capture.slot[i].valid = 0;
    g_fg.plan.partial = 1;
}

// Null brings back std::realloc. Blocks are released with std::free, so fn must return memory that
// suits it.
void fg_set_realloc_for_test(void* (*fn)(void*, uint64_t)) { s_realloc = fn; }

// The buffers are freed first, since the final assignment drops the pointers to them. The plan and
// control state are left alone.
void fg_capture_power_on_reset(void) {
    for (FgFrameSlot& s : g_fg.capture.slot) {
        std::free(s.cmds);
        std::free(s.cmd_offsets);
        std::free(s.remap);
        fg_prims_free(&s.prims);
    }
    std::free(g_fg.capture.raw);
    g_fg.capture = {};
}
