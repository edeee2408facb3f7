// Where each vertex of a real frame lies at an in-between instant: camera
// vertices follow their view's interpolated motion, object vertices their own,
// neighbours borrow from what they touch, and shared corners are welded.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_fit.h"

namespace {

// A count of 0 marks the slot as empty, so whoever inserts a key must raise count before the next
// lookup, or the slot is handed out again.
struct PlaceEntry {
    int32_t kx, ky;
    float sx, sy;
    uint32_t count;
};

// Open addressing over a power-of-two slot count, with mask one less than that count so a hash
// wraps with a bitwise and.
struct PlaceTable {
    PlaceEntry* e;
    uint32_t mask;
};

// Rounds the wish up to a power of two from 64: 200 gives 256 slots and mask 255. Callers ask for
// twice the keys they may insert, which leaves free slots to end a probe, and calloc makes the
// whole table start out empty.
bool table_init(PlaceTable* t, size_t want) {
    size_t size = 64;
    while (size < want) size <<= 1;
    t->e = static_cast<PlaceEntry*>(std::calloc(size, sizeof(PlaceEntry)));
    t->mask = uint32_t(size - 1);
    return t->e != nullptr;
}

// Probes linearly from the hashed slot until the key or a free slot turns up. A free slot is
// claimed when inserting and gives nullptr otherwise. The loop has no other exit, so the table
// must not fill up.
PlaceEntry* table_find(PlaceTable* t, int32_t kx, int32_t ky, bool insert) {
    uint32_t i = ((uint32_t(kx) * 73856093u) ^ (uint32_t(ky) * 19349663u)) & t->mask;
    for (;;) {
        PlaceEntry* e = &t->e[i];
        if (e->count == 0) {
            if (!insert) return nullptr;
            e->kx = kx, e->ky = ky;
            return e;
        }
        if (e->kx == kx && e->ky == ky) return e;
        i = (i + 1) & t->mask;
    }
}

// Sixteenths of a pixel, so corners that differ by rounding share a key: 10.0 and 10.03 both give
// 160, while 10.04 gives 161.
int32_t grid_key(float v) { return int32_t(std::nearbyint(16.0f * v)); }
// Cells are 16 pixels wide. The floor keeps negative positions in order: 35 falls in cell 2 and -1
// in cell -1, not 0.
int32_t cell_of(float v) { return int32_t(std::floor(v * 0.0625f)); }

bool placed(uint8_t state) { return state == k_fg_vert_camera || state == k_fg_vert_object; }

}  // namespace

// The outputs hold the captured positions until the last loop, because the edge search and both
// tables use them as keys; motion gathers apart in dx and dy. At t 1 the list's own frame is
// shown, and t 0 is the other frame's instant.
void fg_cam_place(const FgPrimList* list, FgFitResult* fit, const FgVertexPlacement* pl, float t, float* out_x,
                  float* out_y, float* margins) {
    if (margins) std::memset(margins, 0, sizeof(float) * 4 * k_fg_fit_views);
    if (fit) fit->clamped = fit->guessed = 0;
    if (!list) return;
    const uint32_t n = list->count * 3;
    // Filled before the checks below, so an early return leaves the unmoved picture in the
    // buffers.
    for (uint32_t i = 0; i < list->count; ++i)
        for (int k = 0; k < 3; ++k) {
            out_x[3 * i + k] = list->items[i].x[k];
            out_y[3 * i + k] = list->items[i].y[k];
        }
    // The negated test also catches a NaN t. From t 1 upwards there is nothing to move.
    if (!(t < 1.0f) || !fit || !fit->ok || n == 0) return;
    t = std::max(t, 0.0f);

    double rr[k_fg_fit_views][9], tt[k_fg_fit_views][3];  // R_t R^T, T_t - R_t R^T T
    const uint32_t views = std::min<uint32_t>(fit->views, k_fg_fit_views);
    for (uint32_t v = 0; v < views; ++v) fg_view_motion(&fit->view[v], t, rr[v], tt[v]);

    float* dx = static_cast<float*>(std::calloc(n, sizeof(float)));
    float* dy = static_cast<float*>(std::calloc(n, sizeof(float)));
    uint8_t* resolved = static_cast<uint8_t*>(std::calloc(n, 1));
    // Free accepts null, so one exit serves whichever allocation failed, and the captured
    // positions stand.
    if (!dx || !dy || !resolved) {
        std::free(dx), std::free(dy), std::free(resolved);
        return;
    }

    uint32_t neighbours = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const FgPrim& p = list->items[i];
        for (int k = 0; k < 3; ++k) {
            const uint32_t vi = 3 * i + uint32_t(k);
            const FgVertexPlacement& vp = pl[vi];
            if (vp.state == k_fg_vert_neighbour) ++neighbours;
            if (!placed(vp.state)) continue;
            const double q[3] = {p.view_pos[3 * k], p.view_pos[3 * k + 1], p.view_pos[3 * k + 2]};
            const double z = q[2], h = p.proj_dist[k];
            double P[3];
            if (vp.state == k_fg_vert_object) {
                // A straight line in view space: an old depth of 100 and a new one of 200 give 125
                // at t 0.25.
                for (int c = 0; c < 3; ++c) P[c] = vp.old_pos[c] + (q[c] - vp.old_pos[c]) * double(t);
            } else {
                // A camera vertex whose view was not fitted keeps a zero offset, and the matrix
                // arrays are not read out of range.
                if (vp.view < 0 || uint32_t(vp.view) >= views) continue;
                const double* m = rr[vp.view];
                for (int c = 0; c < 3; ++c) P[c] = m[3 * c] * q[0] + m[3 * c + 1] * q[1] + m[3 * c + 2] * q[2] + tt[vp.view][c];
            }
            if (z < 1) continue;
            // Coming too close to the eye would throw the vertex far across the screen. Depth is
            // held at a quarter of the captured depth and at least 16: a captured 400 allows 100,
            // so 60 becomes 100 and is counted. The planner refuses a fit with such a count.
            const double zmin = std::max(0.25 * z, 16.0);
            if (P[2] < zmin) {
                ++fit->clamped;
                P[2] = zmin;
            } else if (P[2] < 1) {
                continue;
            }
            // The difference of two projections, so the screen centre cancels out. With h 300,
            // going from x 50 at depth 200 to x 60 at depth 150 gives 120 - 75 = 45 pixels.
            dx[vi] = float(P[0] * h / P[2] - q[0] * h / z);
            dy[vi] = float(P[1] * h / P[2] - q[1] * h / z);
        }
    }

    if (neighbours) {
        // Neighbours lying on an edge between two placed ends take the edge's
        // motion at that point; a 16-pixel grid bounds the search.
        int32_t gx0 = INT32_MAX, gy0 = INT32_MAX, gx1 = INT32_MIN, gy1 = INT32_MIN;
        float* best = static_cast<float*>(std::malloc(n * sizeof(float)));
        for (uint32_t vi = 0; vi < n; ++vi) {
            if (pl[vi].state != k_fg_vert_neighbour) continue;
            // The starting distance doubles as the limit: an edge 0.75 pixels away or farther
            // cannot claim the vertex.
            if (best) best[vi] = 0.75f;
            const int32_t cx = cell_of(out_x[vi]), cy = cell_of(out_y[vi]);
            gx0 = std::min(gx0, cx), gx1 = std::max(gx1, cx), gy0 = std::min(gy0, cy), gy1 = std::max(gy1, cy);
        }
        // Clamping bounds the cell array at 193 by 193 however far off screen a vertex lies.
        // Neighbours outside it are left to the mean motion further down.
        gx0 = std::clamp(gx0, -64, 128), gx1 = std::clamp(gx1, -64, 128);
        gy0 = std::clamp(gy0, -64, 128), gy1 = std::clamp(gy1, -64, 128);
        const int32_t gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
        int32_t* head = static_cast<int32_t*>(std::malloc(size_t(gw) * size_t(gh) * sizeof(int32_t)));
        int32_t* next = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
        // If one of the three buffers is missing the edge search is skipped, and the neighbours
        // fall through to the mean motion.
        if (best && head && next) {
            std::fill(head, head + size_t(gw) * size_t(gh), -1);
            for (uint32_t vi = 0; vi < n; ++vi) {
                if (pl[vi].state != k_fg_vert_neighbour) continue;
                const int32_t cx = cell_of(out_x[vi]), cy = cell_of(out_y[vi]);
                if (cx < gx0 || cx > gx1 || cy < gy0 || cy > gy1) continue;
                const size_t c = size_t(cy - gy0) * size_t(gw) + size_t(cx - gx0);
                // Each cell is a linked list: head holds its latest vertex, next the one before,
                // and -1 ends the chain.
                next[vi] = head[c];
                head[c] = int32_t(vi);
            }
            for (uint32_t i = 0; i < list->count; ++i)
                for (int k = 0; k < 3; ++k) {
                    const uint32_t a = 3 * i + uint32_t(k), b = 3 * i + uint32_t((k + 1) % 3);
                    if (!placed(pl[a].state) || !placed(pl[b].state)) continue;
                    const float ax = out_x[a], ay = out_y[a], ex = out_x[b] - ax, ey = out_y[b] - ay;
                    const float len2 = ex * ex + ey * ey;
                    // An edge under a pixel long gives no usable direction, and len2 is divided by
                    // below.
                    if (!(len2 >= 1.0f)) continue;
                    const int32_t cx0 = std::max(cell_of(std::min(ax, out_x[b])), gx0);
                    const int32_t cx1 = std::min(cell_of(std::max(ax, out_x[b])), gx1);
                    const int32_t cy0 = std::max(cell_of(std::min(ay, out_y[b])), gy0);
                    const int32_t cy1 = std::min(cell_of(std::max(ay, out_y[b])), gy1);
                    if (cx1 < cx0 || cy1 < cy0) continue;
                    // Bounds the work for one huge edge. A box of 64 by 64 cells still passes.
                    if (int64_t(cx1 - cx0 + 1) * int64_t(cy1 - cy0 + 1) > 4096) continue;
                    for (int32_t cy = cy0; cy <= cy1; ++cy)
                        for (int32_t cx = cx0; cx <= cx1; ++cx)
                            for (int32_t vi = head[size_t(cy - gy0) * size_t(gw) + size_t(cx - gx0)]; vi >= 0;
                                 vi = next[vi]) {
                                const float vx = out_x[vi] - ax, vy = out_y[vi] - ay;
                                // The share of the way from a to b. For an edge from (0,0) to
                                // (10,0), a vertex at (4,0.5) has s 0.4 and distance 0.5; if the
                                // ends move 2 and 7 pixels in x, it moves 4. The nearest edge
                                // wins.
                                const float s = (vx * ex + vy * ey) / len2;
                                if (!(s > 0.0f && s < 1.0f)) continue;
                                const float px = vx - s * ex, py = vy - s * ey;
                                const float d = std::sqrt(px * px + py * py);
                                if (!(d < best[vi])) continue;
                                best[vi] = d;
                                dx[vi] = dx[a] + (dx[b] - dx[a]) * s;
                                dy[vi] = dy[a] + (dy[b] - dy[a]) * s;
                                resolved[vi] = 1;
                            }
                }
        }
        std::free(best), std::free(head), std::free(next);

        // The rest take the mean motion of the primitives they belong to.
        PlaceTable tab{};
        // Sums are keyed by position, so a neighbour corner shared by several primitives gets the
        // mean over those that have a placed corner.
        if (table_init(&tab, size_t(2) * neighbours)) {
            for (uint32_t i = 0; i < list->count; ++i) {
                float mx = 0, my = 0;
                int cnt = 0;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t vi = 3 * i + uint32_t(k);
                    if (placed(pl[vi].state) && !std::isnan(dx[vi])) mx += dx[vi], my += dy[vi], ++cnt;
                }
                if (!cnt) continue;
                mx /= float(cnt), my /= float(cnt);
                // The largest squared distance of a placed corner from the mean. Offsets of 0 and
                // 4 have mean 2 and spread 4, above 1, so the neighbours taking that mean count as
                // guessed.
                float spread = 0;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t vi = 3 * i + uint32_t(k);
                    if (!placed(pl[vi].state) || std::isnan(dx[vi])) continue;
                    const float ex = dx[vi] - mx, ey = dy[vi] - my;
                    spread = std::max(spread, ex * ex + ey * ey);
                }
                for (int k = 0; k < 3; ++k) {
                    const uint32_t vi = 3 * i + uint32_t(k);
                    if (pl[vi].state != k_fg_vert_neighbour || resolved[vi]) continue;
                    PlaceEntry* e = table_find(&tab, grid_key(out_x[vi]), grid_key(out_y[vi]), true);
                    e->sx += mx, e->sy += my, ++e->count;
                    if (spread > 1.0f) ++fit->guessed;
                }
            }
            for (uint32_t vi = 0; vi < n; ++vi) {
                if (pl[vi].state != k_fg_vert_neighbour || resolved[vi]) continue;
                const PlaceEntry* e = table_find(&tab, grid_key(out_x[vi]), grid_key(out_y[vi]), false);
                // With no entry, no primitive at this point had a placed corner, and the offset
                // stays zero.
                if (e) dx[vi] = e->sx / float(e->count), dy[vi] = e->sy / float(e->count);
            }
            std::free(tab.e);
        }
    }

    // Shared corners of one view move together.
    PlaceTable weld{};
    // Two slots per vertex. If the table cannot be had, the offsets stand unwelded.
    if (table_init(&weld, size_t(6) * list->count)) {
        for (uint32_t vi = 0; vi < n; ++vi) {
            if (!pl[vi].state) continue;
            PlaceEntry* e =
                table_find(&weld, grid_key(out_x[vi]) ^ (int32_t(pl[vi].view) << 24), grid_key(out_y[vi]), true);
            e->sx += dx[vi], e->sy += dy[vi], ++e->count;
        }
        for (uint32_t vi = 0; vi < n; ++vi) {
            if (!pl[vi].state) continue;
            const PlaceEntry* e =
                table_find(&weld, grid_key(out_x[vi]) ^ (int32_t(pl[vi].view) << 24), grid_key(out_y[vi]), false);
            // The entry is there, since the loop above inserted the same vertices under the same
            // keys.
            dx[vi] = e->sx / float(e->count), dy[vi] = e->sy / float(e->count);
        }
        std::free(weld.e);
    }

    for (uint32_t vi = 0; vi < n; ++vi) {
        const float x = out_x[vi], y = out_y[vi];
        out_x[vi] += dx[vi];
        out_y[vi] += dy[vi];
        if (!margins || !pl[vi].state || std::isnan(dx[vi])) continue;
        const int v = pl[vi].view;
        if (v < 0 || uint32_t(v) >= views) continue;
        const float* r = fit->view[v].rect;
        float* m = margins + 4 * v;
        // Measures how far a vertex on the view's border was pulled inwards, as left, top, right
        // and bottom strips. With the left border at 0, a vertex at 0.5 moved by 6 leaves a strip
        // of 6.5.
        if (x <= r[0] + 1) m[0] = std::max(m[0], x + dx[vi] - r[0]);
        if (y <= r[1] + 1) m[1] = std::max(m[1], y + dy[vi] - r[1]);
        if (x >= r[2] - 1) m[2] = std::max(m[2], r[2] - (x + dx[vi]));
        if (y >= r[3] - 1) m[3] = std::max(m[3], r[3] - (y + dy[vi]));
    }
    std::free(dx), std::free(dy), std::free(resolved);
}
