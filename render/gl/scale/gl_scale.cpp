/*
 * Finds the largest whole scale at which the emulated VRAM surface fits both the GPU's dimension
 * limits and a memory budget. The planner first lowers the request until the full surface fits,
 * then searches separately for the largest scale of a 512-wide window surface, and picks the
 * window when that gives more or is forced. Two text parsers supply the limit and the budget, and
 * in both results zero switches the matching check off.
 */
#include "render/gl/scale/gl_scale.h"

#include <cstdio>

namespace {
constexpr uint64_t k_default_budget_mib = 2048;
// Digit reading stops once the value passes this, so a very long number cannot overflow, and the
// later multiplication by 4 stays in range.
constexpr uint64_t k_budget_read_cap = 16777216;

// Colour plus depth-stencil of the full-VRAM surface, in quarter MiB.
uint64_t full_cost_q(int s) { return uint64_t(s) * s * 16; }
// The 512-wide window surface: 1.25 MiB per s², in quarter MiB.
uint64_t window_cost_q(int s) { return uint64_t(s) * s * 5; }
}  // namespace

int gl_scale_limit(const GlScaleLimits& l, const char* max_dim) {
    int limit = 0;
    for (int v : {l.max_texture, l.max_renderbuffer, l.max_viewport_w, l.max_viewport_h})
        if (v > 0 && (limit == 0 || v < limit)) limit = v;
    if (max_dim && *max_dim) {
        long long v = 0;
        const char* p = max_dim;
        while (*p >= '0' && *p <= '9' && v <= 0x7fffffff) v = v * 10 + (*p++ - '0');
        // An override lowers the driver's limit or stands in for an unknown one, but cannot raise
        // it: with 16384 from the driver, "8192" gives 8192 and "32768" changes nothing. Text with
        // a trailing non-digit, zero, or a value beyond int is ignored.
        if (*p == 0 && v > 0 && v <= 0x7fffffff && (limit == 0 || v < limit)) limit = int(v);
    }
    return limit;
}

uint64_t gl_scale_budget_mib(const char* text) {
    if (!text || !*text) return k_default_budget_mib;
    uint64_t v = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9' && v <= k_budget_read_cap) v = v * 10 + uint64_t(*p++ - '0');
    // "512x" or "-1" falls back to the default, while a plain "0" passes through as no budget.
    if (*p) return k_default_budget_mib;
    return v;
}

GlScalePlan gl_scale_plan(const GlScaleLimits& limits, const GlScaleSwitches& sw, int request) {
    GlScalePlan p{};
    p.limit = gl_scale_limit(limits, sw.max_dim);
    p.budget_mib = gl_scale_budget_mib(sw.budget_mb);
    const int limit = p.limit;
    const uint64_t budget_q = p.budget_mib * 4;
    int c = request < 1 ? 1 : request > 32 ? 32 : request;
    if (request >= 33) p.reason |= k_gl_scale_ceiling;

    auto over_limit = [&](int s) { return limit > 0 && 1024LL * s > limit; };
    // With 2048 MiB the budget is 8192 quarters: scale 22 costs 7744 and fits, scale 23 costs 8464
    // and does not.
    auto over_budget = [&](int s) { return budget_q > 0 && full_cost_q(s) > budget_q; };
    int n = 1;
    if (c >= 2) {
        if (limit > 0 && budget_q > 0) {
            n = c;
            // Reasons accumulate over all the rejected scales, so both bits can be set. From 32
            // with a 16384 limit and 2048 MiB, 32 to 23 fail both checks, 22 to 17 fail the limit
            // alone, and n ends at 16.
            while (n > 1 && (over_limit(n) || over_budget(n))) {
                if (over_limit(n)) p.reason |= k_gl_scale_texture_limit;
                if (over_budget(n)) p.reason |= k_gl_scale_memory_budget;
                --n;
            }
        } else if (limit > 0 || budget_q > 0) {
            const unsigned bit = limit > 0 ? k_gl_scale_texture_limit : k_gl_scale_memory_budget;
            auto fits = [&](int s) { return !over_limit(s) && !over_budget(s); };
            n = 1;
            for (int s = c; s >= 2; --s)
                if (fits(s)) { n = s; break; }
            if (!fits(c)) p.reason |= bit;
        } else {
            n = c;
        }
    }
    p.n = n;
    // Saved here because choosing the window below overwrites reason.
    p.n_reason = p.reason;
    p.hr_scale = p.out_scale = n;

    const char* hw = sw.hires_window;
    const bool forced = hw && hw[0] == '1';
    const bool allowed = !(hw && hw[0] == '0');
    int w = 0;
    for (int s = c; s >= 2; --s) {
        if (limit > 0 && 512LL * s > limit) continue;
        if (budget_q > 0 && window_cost_q(s) > budget_q) continue;
        w = s;
        break;
    }
    p.w = w;

    char line[320];
    if (w >= 2 && allowed && (forced || w > n)) {
        std::snprintf(line, sizeof line,
                      "kelvane: GL internal scale %dx: the full-VRAM surface stops at %dx here (GPU max texture %d, "
                      "budget %llu MiB); keeping VRAM at 1x and the displayed area at %dx (high-resolution window)\n",
                      request, n, limit, (unsigned long long)p.budget_mib, w);
        p.message = line;
        p.hiw = 1;
        p.out_scale = w;
        p.hr_scale = 1;
        p.reason = w < request ? 1u : 0u;
    } else if (n != request) {
        std::snprintf(line, sizeof line,
                      "kelvane: GL internal scale %dx clamped to %dx (%s%s%s; GPU max texture %d, budget %llu MiB)\n",
                      request, n, (p.reason & k_gl_scale_texture_limit) ? "texture limit " : "",
                      (p.reason & k_gl_scale_memory_budget) ? "memory budget " : "",
                      (p.reason & k_gl_scale_ceiling) ? "ceiling " : "", limit, (unsigned long long)p.budget_mib);
        p.message = line;
    }
    return p;
}
