// The XR bridge without an XR runtime: its records, surface validation and
// copies, the fixed answers of every frame operation, and the pose maths.
#include "render/effects/xr/openxr_bridge.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "render/effects/framegen/fg_fit.h"
#include "runtime/core/cpu/gte_precision.h"

namespace {

const char* const k_stage_not_compiled = "not_compiled";

PSXOpenXRStats s_stats;
// Cleared together: the input record and the hand record that follows it.
struct InputAndHands {
    PSXOpenXRInput input;
    PSXOpenXRHands hands;
} s_io;
uint64_t s_hands_sequence = 0;

PSXOpenXRSurface s_surfaces[2];
uint8_t* s_surface_pixels[2] = {};
uint64_t s_surface_capacity[2] = {};
uint32_t s_surface_mask = 0;

void release_surfaces(void) {
    for (int i = 0; i < 2; ++i) {
        std::free(s_surface_pixels[i]);
        s_surface_pixels[i] = nullptr;
        s_surface_capacity[i] = 0;
        s_surfaces[i] = PSXOpenXRSurface{};
    }
    s_surface_mask = 0;
}

void clear_hands(void) {
    s_io.hands = PSXOpenXRHands{};
    s_io.hands.size = sizeof(PSXOpenXRHands);
    s_io.hands.sequence = ++s_hands_sequence;
    s_io.hands.age_ms = 0xFFFFFFFFu;
}

// The input sequence goes on across clears: a reader never sees it go back.
void clear_input(uint64_t sequence) {
    s_io.input = PSXOpenXRInput{};
    s_io.input.size = sizeof(PSXOpenXRInput);
    s_io.input.sequence = sequence;
}

bool finite_within(float v, double most) { return std::isfinite(v) && std::fabs(double(v)) <= most; }

// Row-major rotation of the quaternion (x, y, z, w); false when it is not
// finite or too far from unit length to be meant as a rotation.
bool rotation_of(const float* q, double* m) {
    if (!q) return false;
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(w)) return false;
    const double n = x * x + y * y + z * z + w * w;
    if (!(n >= 0.5 && n <= 1.5)) return false;
    const double r = 1.0 / std::sqrt(n);
    const double wxyz[4] = {w * r, x * r, y * r, z * r};
    fg_quat_matrix(wxyz, m);
    return true;
}

bool position_ok(const float* p) {
    return p && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// S x (Aᵀ x B) x S with S = diag(1, -1, -1): XR axes to the GTE's (y and z reversed).
void relative_rotation(const double* a, const double* b, double* out) {
    static const double k_s[3] = {1.0, -1.0, -1.0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0.0;
            for (int k = 0; k < 3; ++k) v += a[3 * k + i] * b[3 * k + j];
            out[3 * i + j] = k_s[i] * k_s[j] * v;
        }
}

// units x S x (Aᵀ x (to - from)); false when a component is not finite or beyond 65536.
bool relative_translation(const double* a, const float* from, const float* to, double units, double* out) {
    static const double k_s[3] = {1.0, -1.0, -1.0};
    const double d[3] = {double(to[0]) - from[0], double(to[1]) - from[1], double(to[2]) - from[2]};
    for (int i = 0; i < 3; ++i) {
        const double v = units * k_s[i] * (a[i] * d[0] + a[3 + i] * d[1] + a[6 + i] * d[2]);
        if (!std::isfinite(v) || std::fabs(v) > 65536.0) return false;
        out[i] = v;
    }
    return true;
}

bool units_ok(double u) { return std::isfinite(u) && u >= 1.0 && u <= 65536.0; }

int32_t round_to_i32(double v) { return int32_t(std::lround(v)); }

}  // namespace

extern "C" {

int psx_openxr_enable(int on) {
    release_surfaces();
    clear_input(s_io.input.sequence);
    clear_hands();
    s_stats = PSXOpenXRStats{};
    s_stats.stage = k_stage_not_compiled;
    return on ? 0 : 1;
}

uint64_t psx_openxr_shutdown(void) {
    release_surfaces();
    s_stats.enabled = 0;
    clear_input(s_io.input.sequence);
    clear_hands();
    return s_hands_sequence;
}

uint64_t psx_openxr_recenter(void) {
    clear_hands();
    return s_hands_sequence;
}

int psx_openxr_session_active(void) {
    return s_stats.compiled && s_stats.enabled && s_stats.initialized && s_stats.running ? 1 : 0;
}

void psx_openxr_stats(PSXOpenXRStats* out) {
    if (out) std::memcpy(out, &s_stats, sizeof s_stats);
}

int psx_openxr_input(PSXOpenXRInput* out) {
    if (!out || out->size != sizeof(PSXOpenXRInput)) return 0;
    clear_input(s_io.input.sequence + 1);
    clear_hands();
    std::memcpy(out, &s_io.input, sizeof s_io.input);
    return 1;
}

void psx_openxr_input_snapshot(PSXOpenXRInput* out) {
    if (out) std::memcpy(out, &s_io.input, sizeof s_io.input);
}

int psx_openxr_hands(PSXOpenXRHands* inout) {
    if (!inout || inout->size != sizeof(PSXOpenXRHands)) return 0;
    std::memcpy(inout, &s_io.hands, sizeof s_io.hands);
    inout->size = sizeof(PSXOpenXRHands);
    inout->age_ms = 0xFFFFFFFFu;
    return 1;
}

int psx_openxr_surface_valid(const PSXOpenXRSurface* s) {
    if (!s || s->size != sizeof(PSXOpenXRSurface) || s->index >= 2 || !s->pixels) return 0;
    if (s->pixel_w < 1 || s->pixel_w > 1024 || s->pixel_h < 1 || s->pixel_h > 1024 || s->flags >= 2) return 0;
    for (float p : s->position_m)
        if (!finite_within(p, 100.0)) return 0;
    double n = 0.0;
    for (float q : s->orientation_xyzw) {
        if (!std::isfinite(q)) return 0;
        n += double(q) * q;
    }
    if (std::fabs(n - 1.0) > 0.01) return 0;
    for (float e : {s->width_m, s->height_m})
        if (!std::isfinite(e) || e < 0.001f || e > 2.0f) return 0;
    return 1;
}

int psx_openxr_surface(const PSXOpenXRSurface* s) {
    if (!psx_openxr_surface_valid(s) || !s_stats.tracking || !s_stats.frame_open) return 0;
    const uint32_t i = s->index;
    const uint64_t bytes = uint64_t(s->pixel_w) * s->pixel_h * 4u;
    if (bytes > s_surface_capacity[i]) {
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(s_surface_pixels[i], size_t(bytes)));
        if (!grown) {
            ++s_stats.surface_failures;
            return 0;
        }
        s_surface_pixels[i] = grown;
        s_surface_capacity[i] = bytes;
    }
    std::memcpy(s_surface_pixels[i], s->pixels, size_t(bytes));
    s_surfaces[i] = *s;
    s_surfaces[i].pixels = s_surface_pixels[i];
    s_surface_mask |= 1u << i;
    ++s_stats.surface_uploads;
    return 1;
}

int psx_openxr_surface_get(int index, PSXOpenXRSurface* out) {
    if (index < 0 || index > 1 || !out || !(s_surface_mask & (1u << index)) || !s_stats.frame_open) return 0;
    *out = s_surfaces[index];
    return 1;
}

// No XR runtime: no view, no frame to begin, no layer to submit, nothing to end.
int64_t psx_openxr_view(void) { return 0; }
int psx_openxr_begin(int, int, int64_t) { return 0; }
int psx_openxr_quad(void) { return 0; }
int psx_openxr_end(int, OpenXrEyeCopyFn) { return 0; }
void psx_openxr_pair_metadata(uint64_t, uint64_t) {}
void psx_openxr_native_metadata(uint64_t) {}

int psx_openxr_interp_gate(int a, int b, int c, int d) { return a && b && c && d ? 1 : 0; }

void psx_openxr_power_on_reset(void) {
    release_surfaces();
    s_stats = PSXOpenXRStats{};
    s_io = InputAndHands{};
    s_hands_sequence = 0;
}

void psx_openxr_set_stats_for_test(const PSXOpenXRStats* stats) {
    if (stats) std::memcpy(&s_stats, stats, sizeof s_stats);
}

int vr_pose_to_view(const float ref_q[4], const float ref_pos[3], const float eye_q[4], const float eye_pos[3],
                    const float fov[4], double units_per_meter, int width, int height, GteRenderPose* out) {
    double r_ref[9], r_eye[9];
    if (!out || !rotation_of(ref_q, r_ref) || !rotation_of(eye_q, r_eye)) return 0;
    if (width < 1 || width > 1024 || height < 1 || height > 512 || !units_ok(units_per_meter)) return 0;
    if (!position_ok(ref_pos) || !position_ok(eye_pos) || !fov) return 0;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(fov[i]) || std::fabs(fov[i]) >= 1.56f) return 0;
    const double tl = std::tan(double(fov[0])), tr = std::tan(double(fov[1]));
    const double tu = std::tan(double(fov[2])), td = std::tan(double(fov[3]));
    if (!(tr - tl > 0.05) || !(tu - td > 0.05)) return 0;
    double rot[9], t[3];
    relative_rotation(r_ref, r_eye, rot);
    if (!relative_translation(r_ref, ref_pos, eye_pos, units_per_meter, t)) return 0;
    const double sx = width / (tr - tl), sy = height / (tu - td);
    const double proj[4] = {sx, sy, -tl * sx - width / 2.0, tu * sy - height / 2.0};
    for (double p : proj)
        if (!std::isfinite(p) || std::fabs(p) > 32767.0) return 0;

    GteRenderPose pose;
    std::memset(&pose, 0, sizeof pose);
    pose.enabled = int32_t(sizeof(GteRenderPose));
    for (int i = 0; i < 9; ++i) pose.m[i] = round_to_i32(rot[i] * 4096.0);
    for (int i = 0; i < 3; ++i) pose.view[i] = round_to_i32(t[i]);
    pose.projective = 1;
    pose.reference_h = 0;
    pose.x_scale = round_to_i32(proj[0] * 65536.0);
    pose.y_scale = round_to_i32(proj[1] * 65536.0);
    pose.x_offset = round_to_i32(proj[2] * 65536.0);
    pose.y_offset = round_to_i32(proj[3] * 65536.0);
    pose.matrix_mode = 1;
    std::memcpy(pose.camera, rot, sizeof rot);
    std::memcpy(pose.translation, t, sizeof t);
    std::memcpy(out, &pose, sizeof pose);
    return 1;
}

int vr_pose_to_transform(const float ref_q[4], const float ref_pos[3], const float eye_q[4], const float eye_pos[3],
                         double units_per_meter, double out_matrix[9], double out_translation[3]) {
    double r_ref[9], r_eye[9], t[3], m[9];
    if (!out_matrix || !out_translation || !rotation_of(ref_q, r_ref) || !rotation_of(eye_q, r_eye)) return 0;
    if (!units_ok(units_per_meter) || !position_ok(ref_pos) || !position_ok(eye_pos)) return 0;
    if (!relative_translation(r_eye, eye_pos, ref_pos, units_per_meter, t)) return 0;
    relative_rotation(r_eye, r_ref, m);
    std::memcpy(out_matrix, m, sizeof m);
    std::memcpy(out_translation, t, sizeof t);
    return 1;
}

}  // extern "C"
