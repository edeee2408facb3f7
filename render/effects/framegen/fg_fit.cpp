// The camera fit between two real frames: sourced vertices paired by key,
// a sampled consensus of three-point rigid fits per view, refinement on the
// inliers, plausibility limits, then each vertex of the newer list classified.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_state.h"

namespace {

// Estimates how the camera moved between two captured frames and decides how each vertex of the
// newer one should be placed. fg_cam_fit lists the distinct views of the newer list and runs
// fit_view on each: gather collects sorted source items, pair_items matches them by key, and
// fit_rigid is tried on random triples, then refined on the inliers. A model that passes the
// limits marks its vertices as camera or object, and post_passes then fills in neighbours. The
// sort order of src_cmp ties these steps together, because pairing and the later lookup both use
// binary search. If a large enough view fails, all placements go back to unchanged.
void* (*s_alloc)(size_t) = nullptr;

void* fit_alloc(size_t bytes) { return s_alloc ? s_alloc(bytes) : std::malloc(bytes); }

constexpr uint32_t k_seed_mix = 0x9e3779b9u;
// A cap only. The sweeps normally stop much earlier, when the off-diagonal part has vanished.
constexpr int k_jacobi_sweeps = 50;
constexpr int k_refinements = 2;
constexpr int k_depth_bins = 64;

// Unsigned arithmetic wraps modulo 2^32, which is what this generator needs. It holds no state of
// its own, so a fit can be repeated exactly.
uint32_t lcg(uint32_t s) { return 1664525u * s + 1013904223u; }

// Key 0 means the vertex has no source. One sourced vertex is enough for the triangle to count.
bool has_source(const FgPrim& p) { return p.source_key[0] || p.source_key[1] || p.source_key[2]; }

FgSourceItem item_of(const FgPrim& p, int k) {
    return FgSourceItem{p.source_key[k], p.view_pos[3 * k], p.view_pos[3 * k + 1], p.view_pos[3 * k + 2],
                        p.proj_dist[k]};
}

// Pairs of one view, in the newer items' sorted order.
struct Pairs {
    float* p;      // older X, Y, Z
    float* q;      // newer X, Y, Z
    double* tol2;  // squared inlier distance, from the newer depth and projection distance
    uint32_t* b;   // index into the newer items
    uint8_t* in;   // inlier of the final model
    uint32_t* idx; // scratch index list
    uint32_t count;
};

// Every working array of one view, released together.
struct ViewWork {
    // Sorted source items of the older list (a) and the newer list (b), filled by gather.
    FgSourceItem* a;
    FgSourceItem* b;
    Pairs pr;
    bool ok;
    // Sizes for the worst case of three sourced vertices per triangle. The pair arrays follow the
    // newer list, since each newer item yields at most one pair. The extra element avoids a
    // zero-byte request, whose null result would look like a failure. Users must check ok first.
    ViewWork(uint32_t na, uint32_t nb) : a(nullptr), b(nullptr), pr{}, ok(false) {
        a = static_cast<FgSourceItem*>(fit_alloc(sizeof(FgSourceItem) * (3 * size_t(na) + 1)));
        b = static_cast<FgSourceItem*>(fit_alloc(sizeof(FgSourceItem) * (3 * size_t(nb) + 1)));
        const size_t n = 3 * size_t(nb) + 1;
        pr.p = static_cast<float*>(fit_alloc(sizeof(float) * 3 * n));
        pr.q = static_cast<float*>(fit_alloc(sizeof(float) * 3 * n));
        pr.tol2 = static_cast<double*>(fit_alloc(sizeof(double) * n));
        pr.b = static_cast<uint32_t*>(fit_alloc(sizeof(uint32_t) * n));
        pr.in = static_cast<uint8_t*>(fit_alloc(n));
        pr.idx = static_cast<uint32_t*>(fit_alloc(sizeof(uint32_t) * n));
        ok = a && b && pr.p && pr.q && pr.tol2 && pr.b && pr.in && pr.idx;
    }
    // Also runs after a partly failed construction, as freeing null is harmless. Memory comes back
    // through std::free, so a replacement allocator must return blocks that std::free accepts.
    ~ViewWork() {
        std::free(a), std::free(b);
        std::free(pr.p), std::free(pr.q), std::free(pr.tol2), std::free(pr.b), std::free(pr.in), std::free(pr.idx);
    }
    // A copy would free the same arrays twice.
    ViewWork(const ViewWork&) = delete;
    ViewWork& operator=(const ViewWork&) = delete;
};

double dist3(const float* a, const float* b) {
    const double dx = double(a[0]) - b[0], dy = double(a[1]) - b[1], dz = double(a[2]) - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Keeps a B item's pair only when its nearest same-key A item is clearly
// nearer than the next one: a key repeated in A is otherwise ambiguous.
void pair_items(const FgSourceItem* a, uint32_t na, const FgSourceItem* b, uint32_t nb, float pixel_tolerance,
                Pairs* pr) {
    pr->count = 0;
    for (uint32_t i = 0; i < nb; ++i) {
        const FgSourceItem& q = b[i];
        const FgSourceItem* first =
            std::lower_bound(a, a + na, q.key, [](const FgSourceItem& it, uint32_t key) { return it.key < key; });
        const float qp[3] = {q.x, q.y, q.z};
        const FgSourceItem* best = nullptr;
        double d1 = INFINITY, d2 = INFINITY;
        uint32_t candidates = 0;
        for (const FgSourceItem* c = first; c < a + na && c->key == q.key; ++c, ++candidates) {
            const float cp[3] = {c->x, c->y, c->z};
            const double d = dist3(cp, qp);
            if (d < d1) {
                // The former best becomes the runner-up, so d2 stays the second smallest distance
                // seen.
                d2 = d1, d1 = d, best = c;
            } else if (d < d2) {
                d2 = d;
            }
        }
        // With several candidates the nearest must be at most half as far as the next: 3 against
        // 10 is kept, 6 against 10 is dropped. A lone candidate is kept at any distance, and the
        // consensus step sorts out wrong ones.
        if (!best || (candidates > 1 && !(d1 <= 0.5 * d2))) continue;
        const uint32_t j = pr->count++;
        pr->p[3 * j] = best->x, pr->p[3 * j + 1] = best->y, pr->p[3 * j + 2] = best->z;
        pr->q[3 * j] = q.x, pr->q[3 * j + 1] = q.y, pr->q[3 * j + 2] = q.z;
        // A pixel on screen is this far in view space at the vertex's depth.
        const double tol =
            std::max(std::fabs(double(q.z)), 1.0) * double(pixel_tolerance) / std::max(double(q.h), 1.0);
        pr->tol2[j] = tol * tol;
        pr->b[j] = i;
    }
}

// Moves the older point by the model and compares the squared error with the newer point, which
// saves a square root. The test is strict, and an error that is NaN counts as an outlier.
bool inlier(const Pairs& pr, uint32_t j, const double r[9], const double* t) {
    const float* p = &pr.p[3 * j];
    const float* q = &pr.q[3 * j];
    double ee = 0;
    for (int i = 0; i < 3; ++i) {
        const double e = r[3 * i] * p[0] + r[3 * i + 1] * p[1] + r[3 * i + 2] * p[2] + t[i] - q[i];
        ee += e * e;
    }
    return ee < pr.tol2[j];
}

// Inliers of a model, marked in pr->in.
uint32_t mark_inliers(Pairs* pr, const double model[7]) {
    double r[9];
    fg_quat_matrix(model, r);
    uint32_t n = 0;
    for (uint32_t j = 0; j < pr->count; ++j) {
        pr->in[j] = inlier(*pr, j, r, model + 4);
        n += pr->in[j];
    }
    return n;
}

// Inliers of a sampled model, or any count no greater than `beat` once the
// model can no longer have more than that.
uint32_t count_inliers(const Pairs& pr, const double model[7], uint32_t beat) {
    double r[9];
    fg_quat_matrix(model, r);
    uint32_t n = 0;
    for (uint32_t j = 0; j < pr.count; ++j) {
        // Stops when even a full run of hits could not beat the best. With beat at 40, 100 pairs
        // and 10 hits after 70 of them, at most 40 are possible, so it returns 10. The partial
        // count is fine because the caller tests for greater than beat.
        if (n + (pr.count - j) <= beat) return n;
        n += inlier(pr, j, r, model + 4);
    }
    return n;
}

// Approximates the median with a 64-bin histogram instead of sorting, so the result can be off by
// about one bin width. An empty list gives 0, and equal depths return that depth, which also
// avoids dividing by a zero span.
double median_depth(const FgSourceItem* items, uint32_t n) {
    if (n == 0) return 0;
    double zmin = 1e30, zmax = -1e30;
    for (uint32_t i = 0; i < n; ++i) zmin = std::min(zmin, double(items[i].z)), zmax = std::max(zmax, double(items[i].z));
    if (zmin >= zmax) return zmin;
    uint32_t hist[k_depth_bins] = {};
    const double span = zmax - zmin;
    for (uint32_t i = 0; i < n; ++i) {
        // A factor just under 64 keeps the largest depth in bin 63; the clamp covers rounding.
        const int bin = int((double(items[i].z) - zmin) / span * 63.999);
        ++hist[std::clamp(bin, 0, k_depth_bins - 1)];
    }
    uint32_t run = 0;
    int bin = 0;
    for (; bin < k_depth_bins; ++bin) {
        run += hist[bin];
        // Stops at the first bin where at least half the items have been passed. The 64-bit
        // product cannot overflow.
        if (2 * uint64_t(run) >= n) break;
    }
    // Returns the middle of the bin. For depths from 0 to 640 a bin is 10 wide, so bin 20 gives
    // 205.
    return zmin + (bin + 0.5) * span / k_depth_bins;
}

// The pair of a newer vertex, by the items' sort order; -1 when unpaired.
int64_t find_pair(const Pairs& pr, const FgSourceItem* b, const FgSourceItem& v) {
    uint32_t lo = 0, hi = pr.count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int c = src_cmp(&b[pr.b[mid]], &v);
        if (c == 0) return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// Distinct view keys in order of first appearance, with the number of sourced triangles for each.
// The index into these arrays is also the view number stored in the placements.
struct ViewScan {
    uint32_t keys[k_fg_fit_views];
    uint32_t sourced[k_fg_fit_views];
    uint32_t count;
    bool too_many;
};

ViewScan scan_views(const FgPrimList* b) {
    ViewScan s{};
    for (uint32_t i = 0; i < b->count; ++i) {
        const FgPrim& p = b->items[i];
        if (!has_source(p)) continue;
        uint32_t v = 0;
        while (v < s.count && s.keys[v] != p.view_key) ++v;
        if (v == s.count) {
            // Checked before the new key is written, so the arrays cannot overrun. The caller then
            // gives up on the whole fit, and the incomplete counts are not used.
            if (s.count == k_fg_fit_views) {
                s.too_many = true;
                return s;
            }
            s.keys[s.count++] = p.view_key;
        }
        ++s.sourced[v];
    }
    return s;
}

// One view: its model, inliers and verdict. Null when usable, else the reason.
const char* fit_view(const FgPrimList* a, const FgPrimList* b, const FgCamParams* prm, uint32_t g, FgFitView* fv,
                     FgVertexPlacement* pl) {
    // The rectangle comes from the first triangle with this key, whether or not that triangle has
    // sources.
    for (uint32_t i = 0; i < b->count; ++i)
        if (b->items[i].view_key == fv->key) {
            std::memcpy(fv->rect, b->items[i].area, sizeof fv->rect);
            break;
        }
    ViewWork w(a->count, b->count);
    if (!w.ok) return "out of memory";
    const uint32_t na = gather(a, fv->key, w.a);
    const uint32_t nb = gather(b, fv->key, w.b);
    fv->sources = nb;
    Pairs& pr = w.pr;
    pair_items(w.a, na, w.b, nb, prm->pixel_tolerance, &pr);
    fv->pairs = pr.count;
    if (pr.count < prm->min_pairs) return "few pairs";
    if (prm->iterations < 1) return "no consistent camera";

    // Seeded by the pair count, so the same lists always give the same model.
    uint32_t s = pr.count ^ k_seed_mix;
    double best[7] = {};
    uint32_t best_in = 0;
    for (uint32_t it = 0; it < prm->iterations; ++it) {
        // Three chained steps give three draws, and the last one seeds the next round, so the
        // sequence continues even when a sample is skipped.
        const uint32_t s1 = lcg(s), s2 = lcg(s1), s3 = lcg(s2);
        s = s3;
        // The low bits of such a generator repeat after short periods, so the draws use the upper
        // 24 bits.
        const uint32_t sample[3] = {(s1 >> 8) % pr.count, (s2 >> 8) % pr.count, (s3 >> 8) % pr.count};
        // A repeated pair would leave fewer than three points, too few to fix a rotation. The
        // skipped sample still uses up an iteration.
        if (sample[0] == sample[1] || sample[0] == sample[2] || sample[1] == sample[2]) continue;
        double model[7];
        if (!fit_rigid(pr.p, pr.q, sample, 3, model)) continue;
        const uint32_t n = count_inliers(pr, model, best_in);
        // The strict comparison keeps the earlier of two equally good models, so the outcome does
        // not depend on chance.
        if (n > best_in) best_in = n, std::memcpy(best, model, sizeof best);
    }
    if (best_in < 3) return "no consistent camera";

    // A three-point model carries the noise of its sample. Fitting again over its inliers averages
    // that out, and the second round uses the inliers of the improved model. If a refit fails, the
    // previous model stays.
    for (int round = 0; round < k_refinements; ++round) {
        mark_inliers(&pr, best);
        uint32_t n = 0;
        for (uint32_t j = 0; j < pr.count; ++j)
            if (pr.in[j]) pr.idx[n++] = j;
        double model[7];
        if (n >= 3 && fit_rigid(pr.p, pr.q, pr.idx, n, model)) std::memcpy(best, model, sizeof best);
    }
    // Must follow the last change to best: the classification below reads pr.in, which would
    // otherwise belong to an earlier model.
    fv->inliers = mark_inliers(&pr, best);
    std::memcpy(fv->rotation, best, sizeof fv->rotation);
    std::memcpy(fv->translation, best + 4, sizeof fv->translation);

    // Both limits apply: a share of the pairs, and an absolute minimum so that a small set cannot
    // pass on its share alone.
    if (float(fv->inliers) < float(pr.count) * prm->inlier_share || fv->inliers < prm->min_pairs)
        return "few inliers";
    // The turn is twice the arc cosine of |w|, in radians; a w of 0.9659 means about 30 degrees.
    // Capping at 1 keeps acos within its domain after rounding.
    if (2.0 * std::acos(std::min(std::fabs(best[0]), 1.0)) > double(prm->max_turn)) return "camera turned too far";
    const double m = median_depth(w.b, nb);
    const double shift = std::sqrt(best[4] * best[4] + best[5] * best[5] + best[6] * best[6]);
    // The allowed shift scales with the scene: a median depth of 2000 and a max_shift of 0.5
    // permit 1000 units. The test is skipped when the median is not positive, as there is no scale
    // to compare with.
    if (m > 0 && shift > m * double(prm->max_shift)) return "camera moved too far";

    for (uint32_t i = 0; i < b->count; ++i) {
        const FgPrim& p = b->items[i];
        if (p.view_key != fv->key) continue;
        for (int k = 0; k < 3; ++k) {
            if (!p.source_key[k]) continue;
            FgVertexPlacement& v = pl[3 * i + k];
            // The camera state is the default for a sourced vertex, even one without a partner in
            // the older list. The matched flag keeps the two cases apart for post_passes.
            v.state = k_fg_vert_camera;
            v.view = int8_t(g);
            const FgSourceItem it = item_of(p, k);
            const int64_t j = find_pair(pr, w.b, it);
            if (j < 0) {
                v.matched = 0;
                continue;
            }
            v.matched = 1;
            if (pr.in[j]) continue;
            // An outlier that moved a little is an object moving on its own;
            // one that moved far is more likely a mismatch.
            const float* old = &pr.p[3 * j];
            // The limit grows with depth, plus one unit so that it does not vanish near zero. With
            // a tolerance of 0.1 at depth 1000 it is 101 units. The distance is between the
            // recorded positions, so camera movement is included. An outlier beyond it stays with
            // the camera.
            if (dist3(old, &pr.q[3 * j]) < double(prm->object_tolerance) * std::fabs(double(it.z)) + 1.0) {
                v.state = k_fg_vert_object;
                std::memcpy(v.old_pos, old, sizeof v.old_pos);
            }
        }
    }
    return nullptr;
}

// The first pass handles triangles with an object vertex: corners that had no pair stop following
// the camera and become neighbours, so they are not pulled away from the moving part. The second
// pass deals with corners that have no source at all.
void post_passes(const FgPrimList* b, FgVertexPlacement* pl) {
    for (uint32_t i = 0; i < b->count; ++i) {
        FgVertexPlacement* v = &pl[3 * i];
        if (v[0].state != k_fg_vert_object && v[1].state != k_fg_vert_object && v[2].state != k_fg_vert_object)
            continue;
        for (int k = 0; k < 3; ++k)
            if (v[k].state == k_fg_vert_camera && !v[k].matched) v[k].state = k_fg_vert_neighbour;
    }
    for (uint32_t i = 0; i < b->count; ++i) {
        FgVertexPlacement* v = &pl[3 * i];
        const int placed = (v[0].state != 0) + (v[1].state != 0) + (v[2].state != 0);
        // With no corner placed there is nothing to follow, and with three there is nothing left
        // to fill. The rest have one or two corners without a source, which take over the view of
        // a placed corner.
        if (placed != 1 && placed != 2) continue;
        const int8_t view = v[2].view >= 0 ? v[2].view : v[1].view >= 0 ? v[1].view : v[0].view;
        for (int k = 0; k < 3; ++k)
            if (v[k].state == k_fg_vert_unchanged && b->items[i].source_key[k] == 0) {
                v[k].state = k_fg_vert_neighbour;
                v[k].view = view;
            }
    }
}

// Gives every vertex the unchanged state, no view (-1) and no match. It serves both as the
// starting point and as the way back after a failed fit.
void reset_placements(FgVertexPlacement* pl, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) pl[i] = FgVertexPlacement{k_fg_vert_unchanged, -1, 0, {0, 0, 0}};
}

}  // namespace

void fg_cam_defaults(FgCamParams* params) {
    *params = FgCamParams{64, 1.0f, 0.5f, 24, 0.35f, 0.5f, 0.25f, {0, 0}};
}

// Orders by key, then x, y and z. The projection distance is left out, so items that differ only
// there compare as equal. The search in pair_items relies on the key coming first.
int src_cmp(const FgSourceItem* a, const FgSourceItem* b) {
    if (a->key != b->key) return a->key < b->key ? -1 : 1;
    const float ka[3] = {a->x, a->y, a->z}, kb[3] = {b->x, b->y, b->z};
    for (int i = 0; i < 3; ++i) {
        if (ka[i] < kb[i]) return -1;
        if (ka[i] > kb[i]) return 1;
    }
    return 0;
}

// The items array needs room for three entries per triangle, because duplicates are removed only
// after everything has been written. The return value is the number left, sorted by src_cmp.
uint32_t gather(const FgPrimList* list, uint32_t view_key, FgSourceItem* items) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const FgPrim& p = list->items[i];
        if (p.view_key != view_key) continue;
        for (int k = 0; k < 3; ++k)
            if (p.source_key[k]) items[n++] = item_of(p, k);
    }
    // Stable, so the first recorded copy of a vertex is the one kept.
    std::stable_sort(items, items + n,
                     [](const FgSourceItem& x, const FgSourceItem& y) { return src_cmp(&x, &y) < 0; });
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (kept > 0) {
            const FgSourceItem& k = items[kept - 1];
            // Sorting puts equal items side by side, so comparing with the last kept one is
            // enough. Shared corners of adjoining triangles thus count once and do not gain extra
            // weight in the fit.
            if (k.key == items[i].key && k.x == items[i].x && k.y == items[i].y && k.z == items[i].z) continue;
        }
        items[kept++] = items[i];
    }
    return kept;
}

// Finds the rotation and shift that carry the p points onto the q points with the least squared
// error, using Horn's quaternion method: the best rotation is the eigenvector for the largest
// eigenvalue of a 4x4 matrix built from the covariance. Returns 0 without touching model when
// there are no points or the vector has no length.
int fit_rigid(const float* p, const float* q, const uint32_t* idx, uint32_t count, double model[7]) {
    if (count == 0) return 0;
    double cp[3] = {}, cq[3] = {};
    for (uint32_t i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a) cp[a] += p[3 * idx[i] + a], cq[a] += q[3 * idx[i] + a];
    // Removing the centroids separates the two problems: the rotation follows from the centred
    // points, the translation from the centroids afterwards.
    for (int a = 0; a < 3; ++a) cp[a] /= count, cq[a] /= count;
    double S[3][3] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const float* pi = &p[3 * idx[i]];
        const float* qi = &q[3 * idx[i]];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) S[a][b] += (pi[a] - cp[a]) * (qi[b] - cq[b]);
    }
    const double sxx = S[0][0], sxy = S[0][1], sxz = S[0][2], syx = S[1][0], syy = S[1][1], syz = S[1][2],
                 szx = S[2][0], szy = S[2][1], szz = S[2][2];
    double N[4][4] = {{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                      {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                      {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                      {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}};
    double V[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Jacobi's method: each rotation zeroes one off-diagonal pair of the symmetric matrix, until
    // the diagonal holds the eigenvalues. V collects the rotations, so its columns become the
    // eigenvectors.
    for (int sweep = 0; sweep < k_jacobi_sweeps; ++sweep) {
        double off = 0;
        for (int r = 0; r < 4; ++r)
            for (int c = r + 1; c < 4; ++c) off += N[r][c] * N[r][c];
        if (off < 1e-30) break;
        for (int r = 0; r < 4; ++r)
            for (int c = r + 1; c < 4; ++c) {
                // Skips entries that are practically zero, since theta divides by them.
                if (std::fabs(N[r][c]) < 1e-300) continue;
                const double theta = (N[c][c] - N[r][r]) / (2 * N[r][c]);
                // The smaller of the two possible tangents, so the angle stays within 45 degrees,
                // which keeps the iteration stable.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double cs = 1 / std::sqrt(t * t + 1), sn = t * cs;
                // Columns first, then rows: both halves are needed to keep N symmetric. V takes
                // the column step alone.
                for (int k = 0; k < 4; ++k) {
                    const double kr = N[k][r], kc = N[k][c];
                    N[k][r] = cs * kr - sn * kc;
                    N[k][c] = sn * kr + cs * kc;
                }
                for (int k = 0; k < 4; ++k) {
                    const double rk = N[r][k], ck = N[c][k];
                    N[r][k] = cs * rk - sn * ck;
                    N[c][k] = sn * rk + cs * ck;
                }
                for (int k = 0; k < 4; ++k) {
                    const double kr = V[k][r], kc = V[k][c];
                    V[k][r] = cs * kr - sn * kc;
                    V[k][c] = sn * kr + cs * kc;
                }
            }
    }
    int top = 0;
    for (int k = 1; k < 4; ++k)
        if (N[k][k] > N[top][top]) top = k;
    double qv[4] = {V[0][top], V[1][top], V[2][top], V[3][top]};
    const double len = std::sqrt(qv[0] * qv[0] + qv[1] * qv[1] + qv[2] * qv[2] + qv[3] * qv[3]);
    if (!(len > 0)) return 0;
    // q and -q describe the same rotation. Making w non-negative gives one fixed form.
    const double sign = qv[0] < 0 ? -1.0 : 1.0;
    for (double& c : qv) c = sign * c / len;
    double R[9];
    fg_quat_matrix(qv, R);
    for (int i = 0; i < 4; ++i) model[i] = qv[i];
    // The translation is whatever remains after the older centroid has been rotated, so the older
    // centroid lands exactly on the newer one.
    for (int i = 0; i < 3; ++i) model[4 + i] = cq[i] - (R[3 * i] * cp[0] + R[3 * i + 1] * cp[1] + R[3 * i + 2] * cp[2]);
    return 1;
}

// pl must have room for three entries per triangle of b, and they are reset before any early
// return. A null or empty list ends with a reason instead of a fit.
int fg_cam_fit(const FgPrimList* a, const FgPrimList* b, const FgCamParams* prm, FgFitResult* res,
               FgVertexPlacement* pl) {
    *res = FgFitResult{};
    res->reserved = int32_t(prm->reserved[0]);
    res->prims = b ? b->count : 0;
    const uint32_t nv = 3 * res->prims;
    reset_placements(pl, nv);
    if (!b || b->count == 0 || !a) {
        res->reason = "no projections";
        return 0;
    }
    const ViewScan scan = scan_views(b);
    if (scan.too_many || scan.count == 0) {
        res->reason = scan.too_many ? "too many views" : "no projections";
        return 0;
    }
    res->views = scan.count;
    bool failed = false;
    for (uint32_t g = 0; g < scan.count; ++g) {
        FgFitView* fv = &res->view[g];
        fv->key = scan.keys[g];
        const char* why = fit_view(a, b, prm, g, fv, pl);
        fv->ok = why == nullptr;
        fv->reason = why;
        // A view with few sourced triangles may fail without spoiling the frame. With a min_pairs
        // of 30, a failing view of 5 triangles leaves its vertices unchanged while the others keep
        // their models. The reason reported is that of the first failure that counts.
        if (why && scan.sourced[g] >= prm->min_pairs) {
            failed = true;
            if (!res->reason) res->reason = why;
        }
    }
    if (failed) {
        // Views fitted earlier in the loop have already written placements, which must not be
        // mixed with a failed one.
        reset_placements(pl, nv);
        return 0;
    }
    res->ok = 1;
    post_passes(b, pl);
    // Counted after post_passes, which changes states. The four counts add up to three per
    // triangle.
    for (uint32_t i = 0; i < nv; ++i) {
        switch (pl[i].state) {
            case k_fg_vert_camera: ++res->place_camera; break;
            case k_fg_vert_object: ++res->place_object; break;
            case k_fg_vert_neighbour: ++res->place_neighbour; break;
            default: ++res->place_unchanged; break;
        }
    }
    return 1;
}

int fg_verts_reserve(uint32_t n) {
    if (n <= g_fg.fit.verts_cap) return 1;
    // On failure realloc leaves the old block intact, so pointer and capacity are updated only
    // after success. Added entries are uninitialised until a fit resets them.
    auto* grown = static_cast<FgVertexPlacement*>(std::realloc(g_fg.fit.verts, sizeof(FgVertexPlacement) * size_t(n)));
    if (!grown) return 0;
    g_fg.fit.verts = grown;
    g_fg.fit.verts_cap = n;
    return 1;
}

void fg_fit_set_alloc_for_test(void* (*fn)(size_t)) { s_alloc = fn; }

void fg_fit_power_on_reset(void) {
    // Freed before the assignment below clears the pointer. Clearing s_alloc also drops a test
    // allocator, so later fits use malloc again.
    std::free(g_fg.fit.verts);
    g_fg.fit = {};
    s_alloc = nullptr;
}
