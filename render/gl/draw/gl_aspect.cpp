#include "render/gl/draw/gl_aspect.h"

#include <algorithm>
#include <numeric>

#include "render/gl/gl_diag.h"
#include "render/gl/gl_state.h"
#include "render/gl/scale/gl_dynres.h"

long long wide_aspect_columns(int native_w, int num, int den) {
    const long long n = native_w, a = num, b = den;
    if (b <= 0 || 3 * a <= 4 * b) return n;
    return n + 2 * ((4 * b + n * (3 * a - 4 * b)) / (8 * b));
}

bool wide_aspect_fit(int native_w, int limit, int k, int* num, int* den) {
    if (!num || !den || limit <= 0 || native_w <= 0) return false;
    k = std::max(k, 1);
    const long long cap = limit < 512LL * k ? 1 : limit / k;
    if (wide_aspect_columns(native_w, *num, *den) <= cap) return false;
    if (native_w >= cap - 1) {
        *num = 4;
        *den = 3;
        return true;
    }
    const long long a = 4 * (cap - 1), b = 3LL * native_w;
    const long long g = std::gcd(a, b);
    *num = int(a / g);
    *den = int(b / g);
    return true;
}

extern "C" int gl_renderer_fit_wide_aspect(int native_w, int* num, int* den) {
    gl_rth_acquire("fit_wide_aspect");
    if (g_gl_scale.max_dimension <= 0 || !g_gl_context.pipeline_ready) return 0;
    return wide_aspect_fit(native_w, g_gl_scale.max_dimension, std::max({g_gl_scale.output, g_alloc_scale, 1}), num,
                           den)
               ? 1
               : 0;
}
