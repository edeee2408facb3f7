// Render-pass arithmetic: phase placement, budget, cost model, generation
// slots, image selection and the stray-write journal.
#include "render/gl/pass/pass_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/gl/draw/rect_clip.h"

namespace {

// Turns measured times, costs and rectangles into decisions, with all state held in structures the
// caller passes in. Planning maps the presents of a window to ascending Q16 phases, and the
// selectors map a position in the window back onto that list as one image or a mixed pair. The
// cost model supplies the per-pass cost that planning divides into the budget. For writes outside
// the pass rectangle, the policy is asked first, the old pixels are journaled before the write,
// and rollback puts them back.
uint32_t q16(double p) {
    // Rounds to nearest, so 0.5 gives 32768. The clamp keeps a phase off 0 and 65536, the two ends
    // of the window.
    const double v = std::floor(p * 65536.0 + 0.5);
    return uint32_t(std::clamp(v, 1.0, 65535.0));
}

// Sorts copies with three compare-and-swap steps, so one outlier has no weight: 5, 90, 6 gives 6.
double median3(const double* s) {
    double a = s[0], b = s[1], c = s[2];
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    return b;
}

// Phases must ascend. Returns 0 with the outputs untouched when nothing can be chosen, and any
// output pointer may be null.
int select(const uint32_t* phases, int n, double x, int hold, bool limited, int* lower, int* upper,
           double* fraction) {
    // NaN fails every comparison below and would end up as the last image, so it is refused here.
    if (std::isnan(x) || (limited && x > 4.0) || !phases || n <= 0) return 0;
    int lo = 0, hi = 0;
    double t = 0.0;
    const double P = 65536.0 * x;
    if (P <= double(phases[0])) {
        lo = hi = 0;
    } else {
        // Stops at the first phase above P. Past the last phase the final image is held without
        // mixing.
        int i = 1;
        while (i < n && !(P < double(phases[i]))) ++i;
        if (i >= n) {
            lo = hi = n - 1;
        } else {
            const double a = phases[i - 1], b = phases[i];
            // With phases 16384 and 49152, x = 0.5 gives P = 32768 and f = 0.5, an even mix of
            // images 0 and 1.
            const double f = b > a ? (P - a) / (b - a) : 0.0;
            if (f <= 1.0 / 256.0) {
                lo = hi = i - 1;
            } else if (f >= 255.0 / 256.0) {
                lo = hi = i;
            } else {
                lo = i - 1;
                hi = i;
                t = f;
            }
        }
    }
    if (hold) {
        hi = lo;
        t = 0.0;
    }
    if (lower) *lower = lo;
    if (upper) *upper = hi;
    if (fraction) *fraction = t;
    return 1;
}

}  // namespace

// Returns the number of phases written, at most the smaller of max_passes and 16. When the budget
// allows no pass the result is 0, yet `wanted` still holds the candidate count.
extern "C" int render_pass_plan_phases(const PassPlanInput* in, uint32_t* phases, uint32_t* wanted) {
    if (wanted) *wanted = 0;
    if (!in || !phases || in->max_passes == 0) return 0;
    if (!std::isfinite(in->window_length) || !std::isfinite(in->present_period) || !std::isfinite(in->next_present) ||
        !std::isfinite(in->window_start) || in->window_length <= 0.0 || in->present_period <= 0.0)
        return 0;
    const double end = in->window_start + in->window_length;
    double t = in->next_present;
    // Moves an old present to the first one strictly after the window start: start 100, present 90
    // and period 4 step three periods to 102.
    if (t <= in->window_start) t += (std::floor((in->window_start - t) / in->present_period) + 1.0) * in->present_period;
    if (!(t < end)) return 0;
    double cand[k_pass_phase_candidates];
    int n = 0;
    for (; t < end && n < k_pass_phase_candidates; t += in->present_period) {
        const double p = (t - in->window_start) / in->window_length;
        // Rounding in the division can give 1.0 although t is below the end.
        if (p >= 1.0) break;
        if (p < 1.0 / 64.0) continue;
        cand[n++] = p;
    }
    if (n == 0) return 0;
    if (wanted) *wanted = uint32_t(n);
    uint32_t k = std::min({uint32_t(n), in->max_passes, k_pass_max_per_window});
    // A budget of 10 at cost 4 allows two passes. An unknown cost of 0 allows one pass if there is
    // any budget, and a negative budget sets no limit.
    if (in->budget >= 0.0) {
        double allowed;
        if (in->cost > 0.0) allowed = std::floor(in->budget / in->cost);
        else allowed = in->budget > 0.0 ? 1.0 : 0.0;
        allowed = std::max(allowed, 0.0);
        // Compared as doubles first, so a huge quotient is never converted to an integer.
        if (allowed < double(k)) k = uint32_t(allowed);
    }
    if (k == 0) return 0;
    if (k == uint32_t(n)) {
        for (int i = 0; i < n; ++i) phases[i] = q16(cand[i]);
        return n;
    }
    // Picks the candidate in the middle of each of k equal shares: five candidates thinned to two
    // keep indices 1 and 3.
    int written = 0, prev = -1;
    for (uint32_t j = 0; j < k; ++j) {
        int i = int(std::floor((double(j) + 0.5) * double(n) / double(k)));
        i = std::min(i, n - 1);
        if (i == prev) continue;
        prev = i;
        phases[written++] = q16(cand[i]);
    }
    return written;
}

extern "C" double render_pass_budget(double idle, double pass, double window, double fraction) {
    if (!(window > 0.0) || !(fraction > 0.0)) return 0.0;
    return std::min(window, (std::max(pass, 0.0) + std::max(idle, 0.0)) * std::min(fraction, 1.0));
}

// The first three accepted samples are collected and their median becomes the estimate; later ones
// move it by a quarter of the difference.
extern "C" void render_pass_cost_add(PassCostModel* m, double x, int allocated) {
    if (!m || !(x >= 0.0) || std::isinf(x)) return;
    // Ignores up to eight allocating passes in a row. The ninth is accepted, so a cost is still
    // learned when every pass allocates.
    if (allocated && m->skipped <= 7) {
        ++m->skipped;
        return;
    }
    m->skipped = 0;
    m->plans_since_warm = 0;
    if (m->sample_count >= 3) {
        m->estimate = m->estimate > 0.0 ? 0.75 * m->estimate + 0.25 * x : x;
        return;
    }
    m->samples[m->sample_count++] = x;
    if (m->sample_count < 3) return;
    m->estimate = median3(m->samples);
    // After a re-measurement, a drop to 75% of the old estimate or less restores the default
    // interval. Otherwise the interval grows 60, 120, 240, 480 and stays at 960.
    if (m->baseline > 0.0) {
        if (m->estimate <= 0.75 * m->baseline) m->rewarm_interval = 0;
        else if (m->rewarm_interval == 0) m->rewarm_interval = 60;
        else m->rewarm_interval = 2 * std::min(m->rewarm_interval, 480u);
        m->baseline = 0.0;
    }
}

// Also 0 while a re-measurement is collecting its samples, which planning takes as an unknown
// cost.
extern "C" double render_pass_cost_estimate(const PassCostModel* m) {
    return m && m->sample_count >= 3 ? m->estimate : 0.0;
}

// Counts plans since the last accepted sample. When the interval is reached, the estimate is kept
// as the baseline and the samples are emptied.
extern "C" int render_pass_cost_note_plan(PassCostModel* m) {
    if (!m || m->sample_count < 3) return 0;
    ++m->plans_since_warm;
    const uint32_t interval = m->rewarm_interval ? m->rewarm_interval : 30;
    if (m->plans_since_warm < interval) return 0;
    m->baseline = m->estimate;
    m->sample_count = 0;
    m->skipped = 0;
    m->plans_since_warm = 0;
    return 1;
}

extern "C" double render_pass_ema(double mean, double sample) {
    if (!(sample >= 0.0) || std::isinf(sample)) return mean;
    return mean > 0.0 ? 0.75 * mean + 0.25 * sample : sample;
}

extern "C" int render_pass_image_limit(int w, int h) {
    const int64_t area = int64_t(w) * int64_t(h);
    if (w <= 0 || h <= 0) return k_pass_images_max;
    // A 2048 x 2048 capture needs 50331648 bytes for one image in three slots, so five fit. The
    // 64-bit area avoids overflow.
    return int(std::min<int64_t>(k_pass_images_max, (int64_t(1) << 28) / (area * 12)));
}

// Takes the first slot without valid content, else the one with the lowest serial, and never the
// current one. Returns -1 when no other slot exists; count must not exceed the 32 mask bits.
extern "C" int render_pass_generation_write(int current, uint32_t valid_mask, const uint64_t* serials, int count) {
    if (count <= 0) return -1;
    for (int i = 0; i < count; ++i)
        if (i != current && !(valid_mask & (1u << i))) return i;
    int best = -1;
    for (int i = 0; i < count; ++i) {
        if (i == current) continue;
        if (best < 0 || (serials && serials[i] < serials[best])) best = i;
    }
    return best;
}

extern "C" int render_pass_generation_oldest(uint32_t mask, const uint64_t* serials, int count) {
    int best = -1;
    for (int i = 0; i < count; ++i) {
        if (!(mask & (1u << i))) continue;
        if (best < 0 || (serials && serials[i] < serials[best])) best = i;
    }
    return best;
}

extern "C" int render_pass_gen_flip_matches(int flip_rule, int slot_x, int slot_y, int slot_wide, int slot_w,
                                            int slot_h, int cur_x, int cur_y, int source_path, int cur_w,
                                            int cur_h) {
    if (slot_wide != source_path || slot_w != cur_w || slot_h != cur_h) return 0;
    const bool same_origin = slot_x == cur_x && slot_y == cur_y;
    // With a flip rule the slot must have a different origin from the current one; without it, the
    // same origin.
    return (flip_rule != 0) != same_origin ? 1 : 0;
}

extern "C" int render_pass_gen_select_mode(const uint32_t* phases, int count, double x, int hold, int* lower,
                                           int* upper, double* fraction) {
    return select(phases, count, x, hold, true, lower, upper, fraction);
}

extern "C" int render_pass_gen_select(const uint32_t* phases, int count, double x, int* lower, int* upper,
                                      double* fraction) {
    return select(phases, count, x, 0, true, lower, upper, fraction);
}

extern "C" int render_pass_select(const uint32_t* phases, int count, double x, int* lower, int* upper,
                                  double* fraction) {
    return select(phases, count, x, 0, false, lower, upper, fraction);
}

extern "C" int render_pass_vram_policy(const PassJournal* journal, int rx, int ry, int rw, int rh, int vram_w,
                                       int vram_h, int allow_journal, int* px, int* py, int* pw, int* ph) {
    int x = *px, y = *py, w = *pw, h = *ph;
    if (w <= 0 || h <= 0) return PASS_WRITE_ALLOW;
    rect_clip_to(x, y, w, h, vram_w, vram_h);
    *px = x;
    *py = y;
    *pw = w;
    *ph = h;
    if (w <= 0 || h <= 0) return PASS_WRITE_ALLOW;
    auto inside = [&](int ax, int ay, int aw, int ah) {
        return x >= ax && y >= ay && x + w <= ax + aw && y + h <= ay + ah;
    };
    if (inside(rx, ry, rw, rh)) return PASS_WRITE_ALLOW;
    const int n = journal ? journal->count : 0;
    // A rectangle within one saved entry needs no second copy, since rollback already restores it.
    // One that only straddles several entries gets its own.
    for (int i = 0; i < n; ++i)
        if (inside(journal->x[i], journal->y[i], journal->w[i], journal->h[i])) return PASS_WRITE_ALLOW;
    if (!allow_journal || n >= k_pass_journal_max) return PASS_WRITE_REFUSE;
    // The last free entry takes the whole VRAM, so once it is saved every later clipped write lies
    // inside it and the journal cannot run out.
    if (n == k_pass_journal_max - 1) {
        *px = *py = 0;
        *pw = vram_w;
        *ph = vram_h;
    }
    return PASS_WRITE_JOURNAL;
}

// Must run before the write, as it copies the pixels now in VRAM. The rectangle must already be
// clipped, and pitch counts pixels. Returns -1 when nothing was saved.
extern "C" int render_pass_journal_add(PassJournal* j, const uint16_t* vram, int pitch, int x, int y, int w, int h) {
    if (!j || !vram || w <= 0 || h <= 0 || j->count >= k_pass_journal_max) return -1;
    const int i = j->count;
    const uint64_t need = uint64_t(w) * uint64_t(h);
    // Buffers are reused between passes and only grow. The new block is obtained before the old
    // one is freed, so a failed allocation leaves the entry usable.
    if (j->capacity[i] < need || !j->buffer[i]) {
        void* p = std::malloc(size_t(need) * sizeof(uint16_t));
        if (!p) return -1;
        std::free(j->buffer[i]);
        j->buffer[i] = static_cast<uint16_t*>(p);
        j->capacity[i] = need;
    }
    for (int r = 0; r < h; ++r)
        std::memcpy(j->buffer[i] + size_t(r) * size_t(w), vram + size_t(y + r) * size_t(pitch) + size_t(x),
                    size_t(w) * sizeof(uint16_t));
    j->x[i] = x;
    j->y[i] = y;
    j->w[i] = w;
    j->h[i] = h;
    ++j->count;
    return i;
}

extern "C" void render_pass_journal_rollback(PassJournal* j, uint16_t* vram, int pitch) {
    if (!j) return;
    // Newest first: where entries overlap, the later one may hold pixels an earlier write had
    // changed, so the oldest copy must land last. Null VRAM just discards the entries.
    if (vram)
        for (int i = j->count - 1; i >= 0; --i)
            for (int r = 0; r < j->h[i]; ++r)
                std::memcpy(vram + size_t(j->y[i] + r) * size_t(pitch) + size_t(j->x[i]),
                            j->buffer[i] + size_t(r) * size_t(j->w[i]), size_t(j->w[i]) * sizeof(uint16_t));
    j->count = 0;
}

extern "C" void render_pass_journal_free(PassJournal* j) {
    if (!j) return;
    // Goes through all entries, not just `count`, because rollback clears the count but keeps the
    // buffers.
    for (int i = 0; i < k_pass_journal_max; ++i) {
        std::free(j->buffer[i]);
        j->buffer[i] = nullptr;
        j->capacity[i] = 0;
    }
    j->count = 0;
}
