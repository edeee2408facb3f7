// Screen-space element matching between two real frames.
#include "render/effects/framegen/fg_hud.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_capture.h"

namespace {

// How far ahead of the cursor a screen-space element is looked for.
constexpr int k_hud_lookahead = 8;
// Only elements this small (pixels, each way) count as moving.
constexpr float k_hud_max_extent = 48.0f;

// All three source keys must be zero, so a primitive with even one sourced vertex takes no part in
// the matching.
bool unsourced(const FgPrim& p) {
    return p.source_key[0] == 0 && p.source_key[1] == 0 && p.source_key[2] == 0;
}

float extent(const float v[3]) {
    float lo = v[0], hi = v[0];
    for (int k = 1; k < 3; ++k) {
        lo = v[k] < lo ? v[k] : lo;
        hi = v[k] > hi ? v[k] : hi;
    }
    return hi - lo;
}

}  // namespace

// Walks both lists in list order with one cursor into `other`, so matches never cross and no
// element of `other` serves twice. The negated comparisons also turn away a NaN f.
void fg_hud_lerp(const FgPrimList* self, const FgPrimList* other, float f, float* out_x, float* out_y,
                 float tolerance) {
    if (!(f > 0.0f) || !(f < 1.0f) || !self || !other || self->count == 0) return;
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < self->count; ++i) {
        const FgPrim& r = self->items[i];
        if (!unsourced(r)) continue;
        const FgPrim* match = nullptr;
        int looked = 0;
        // Only unsourced candidates use up the lookahead; sourced ones in between cost nothing.
        // When nothing matches, the cursor stays put, so an element absent from `other` does not
        // cost the following ones their partners.
        for (uint32_t j = cursor; j < other->count && looked < k_hud_lookahead; ++j) {
            const FgPrim& o = other->items[j];
            if (!unsourced(o)) continue;
            ++looked;
            if (o.content_hash == r.content_hash && o.view_key == r.view_key) {
                match = &o;
                // The partner is used up even if the move is rejected below. This keeps repeated
                // content paired in order: the second of two identical elements starts searching
                // after the first one's partner.
                cursor = j + 1;
                break;
            }
        }
        if (!match) continue;
        float dx[3], dy[3];
        bool within = true, moved = false;
        for (int k = 0; k < 3; ++k) {
            dx[k] = match->x[k] - r.x[k];
            dy[k] = match->y[k] - r.y[k];
            // One vertex beyond the tolerance on either axis keeps the whole primitive in place,
            // so it is never stretched.
            within = within && std::fabs(dx[k]) <= tolerance && std::fabs(dy[k]) <= tolerance;
            moved = moved || dx[k] != 0.0f || dy[k] != 0.0f;
        }
        if (!within || !moved) continue;
        for (int k = 0; k < 3; ++k) {
            out_x[3 * i + k] = r.x[k] + dx[k] * f;
            out_y[3 * i + k] = r.y[k] + dy[k] * f;
        }
    }
}

// Interpolates a copy of the positions to the midpoint and flags what came out different, so the
// matching rules stay those of fg_hud_lerp. The flags are cleared first and therefore stay valid,
// all zero, when `other` is null or an allocation fails.
void fg_hud_match(const FgPrimList* self, const FgPrimList* other, float tolerance, uint8_t* flags) {
    if (!self || self->count == 0) return;
    std::memset(flags, 0, self->count);
    if (!other) return;
    const size_t n = size_t(self->count) * 3;
    float* px = static_cast<float*>(std::malloc(n * sizeof(float)));
    float* py = static_cast<float*>(std::malloc(n * sizeof(float)));
    if (px && py) {
        for (uint32_t i = 0; i < self->count; ++i)
            for (int k = 0; k < 3; ++k) {
                px[3 * i + k] = self->items[i].x[k];
                py[3 * i + k] = self->items[i].y[k];
            }
        fg_hud_lerp(self, other, 0.5f, px, py, tolerance);
        for (uint32_t i = 0; i < self->count; ++i) {
            const FgPrim& p = self->items[i];
            // The size limit applies only here; fg_hud_lerp moves matched elements of any size.
            if (extent(p.x) > k_hud_max_extent || extent(p.y) > k_hud_max_extent) continue;
            bool changed = false;
            for (int k = 0; k < 3; ++k)
                changed = changed || px[3 * i + k] != p.x[k] || py[3 * i + k] != p.y[k];
            flags[i] = changed ? 1 : 0;
        }
    }
    std::free(px);
    std::free(py);
}
