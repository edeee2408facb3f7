// View affines of the camera fit.
#include <algorithm>
#include <cmath>

#include "render/effects/framegen/fg_fit.h"

// Turns a view's fitted rotation and translation into an affine for time t between two frames. The
// rotation is scaled about its own axis and the translation linearly. One affine carries older
// positions forward; the other first undoes the full motion on newer positions. Quaternions are
// ordered w, x, y, z and matrices are stored row by row.
void fg_quat_matrix(const double q[4], double m[9]) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[3] = 2 * (x * y + w * z);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - w * x);
    m[6] = 2 * (x * z - w * y);
    m[7] = 2 * (y * z + w * x);
    m[8] = 1 - 2 * (x * x + y * y);
}

void fg_quat_partial(const double q[4], double t, double m[9]) {
    const double c = std::min(std::fabs(q[0]), 1.0);
    const double a = std::acos(c);
    const double s = std::sqrt(std::max(1 - c * c, 0.0));
    // With almost no turn the axis would come from a division by nearly zero, so the identity is
    // returned; the negated test also catches NaN.
    if (!(s > 1e-9)) {
        for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? 1.0 : 0.0;
        return;
    }
    // A quaternion with w < 0 turns the other way round the same axis.
    const double sign = q[0] < 0 ? -1.0 : 1.0;
    // The half angle is scaled: a quarter turn has a = 45 degrees, so t = 0.5 gives 22.5, an
    // eighth turn.
    const double st = std::sin(t * a);
    const double qt[4] = {std::cos(t * a), sign * q[1] / s * st, sign * q[2] / s * st, sign * q[3] / s * st};
    fg_quat_matrix(qt, m);
}

namespace {

const FgFitView* view_of(const FgFitResult* fit, int view) {
    if (!fit || view < 0 || uint32_t(view) >= fit->views || view >= k_fg_fit_views) return nullptr;
    return &fit->view[view];
}

}  // namespace

void fg_view_motion(const FgFitView* fv, double t, double m[9], double v[3]) {
    double r[9], rt[9];
    fg_quat_matrix(fv->rotation, r);
    fg_quat_partial(fv->rotation, t, rt);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[3 * i + j] = rt[3 * i] * r[3 * j] + rt[3 * i + 1] * r[3 * j + 1] + rt[3 * i + 2] * r[3 * j + 2];
    const double* T = fv->translation;
    // With m = R(t) times R transposed, v = tT - mT subtracts T before turning back; at t = 1 the
    // result is the identity and zero.
    for (int i = 0; i < 3; ++i) v[i] = t * T[i] - (m[3 * i] * T[0] + m[3 * i + 1] * T[1] + m[3 * i + 2] * T[2]);
}

int fg_view_affine(const FgFitResult* fit, int view, float t, float m[9], float v[3]) {
    const FgFitView* fv = view_of(fit, view);
    if (!fv) return 0;
    double mm[9], vv[3];
    fg_view_motion(fv, t, mm, vv);
    for (int i = 0; i < 9; ++i) m[i] = float(mm[i]);
    for (int i = 0; i < 3; ++i) v[i] = float(vv[i]);
    return 1;
}

// Older positions have no motion to undo, so R(t) and tT serve directly.
int fg_view_affine_older(const FgFitResult* fit, int view, float t, float m[9], float v[3]) {
    const FgFitView* fv = view_of(fit, view);
    if (!fv) return 0;
    double rt[9];
    fg_quat_partial(fv->rotation, t, rt);
    for (int i = 0; i < 9; ++i) m[i] = float(rt[i]);
    for (int i = 0; i < 3; ++i) v[i] = float(double(t) * fv->translation[i]);
    return 1;
}
