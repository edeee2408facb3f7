// The camera fit's result: per view, the rigid motion that maps a view-space
// point of the older real frame to the newer one, and the shared quaternion
// maths that the view affines and placement turn it into.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int k_fg_fit_views = 4;

struct FgCamParams {
    uint32_t iterations;    // three-point samples per view
    float pixel_tolerance;  // inlier distance on screen
    float inlier_share;     // of the pairs, at least
    uint32_t min_pairs;     // also the least inliers, and the view size that sinks the fit
    float max_turn;         // radians
    float max_shift;        // times the view's median depth
    float object_tolerance; // an outlier that moved less than this x depth + 1 is an object
    uint32_t reserved[2];
};

// A sourced vertex of one view: the same key in two frames is the same model
// vertex; X, Y, Z is its view-space position and H the projection distance.
struct FgSourceItem {
    uint32_t key;
    float x, y, z;
    float h;
};

struct FgFitView {
    uint32_t key;      // view key of the primitives
    uint32_t sources;  // distinct sourced vertices of the newer list
    uint32_t pairs;
    uint32_t inliers;
    int32_t ok;
    float rect[4];        // x0, y0, x1, y1, relative to the display
    double rotation[4];   // unit quaternion w, x, y, z with w >= 0
    double translation[3];
    const char* reason;
};

struct FgFitResult {
    int32_t ok;
    int32_t reserved;
    const char* reason;
    uint32_t views;
    uint32_t prims;
    uint32_t place_camera, place_object, place_neighbour, place_unchanged;
    uint32_t clamped, guessed;
    FgFitView view[k_fg_fit_views];
};

// How the fit classified one vertex of the newer list (index 3 x primitive +
// vertex).
enum : uint8_t { k_fg_vert_unchanged = 0, k_fg_vert_camera = 1, k_fg_vert_object = 2, k_fg_vert_neighbour = 3 };
struct FgVertexPlacement {
    uint8_t state;
    int8_t view;  // -1 none
    uint8_t matched;
    float old_pos[3];  // the older frame's X, Y, Z of an object vertex
};

struct FgPrimList;

void fg_cam_defaults(FgCamParams* params);
// The rigid motion per view carrying `first`'s sourced vertices onto
// `second`'s, and where each vertex of `second` goes (three placements per
// primitive). 1 and result->ok = 1 when usable; both outputs are always
// rewritten.
int fg_cam_fit(const FgPrimList* first, const FgPrimList* second, const FgCamParams* params, FgFitResult* result,
               FgVertexPlacement* placements);
// The distinct sourced vertices of the primitives with `view_key`, sorted by
// src_cmp; items has room for three per primitive plus one. Returns the count.
uint32_t gather(const FgPrimList* list, uint32_t view_key, FgSourceItem* items);
// Key (unsigned), then X, Y, Z ascending: -1, 0 or 1.
int src_cmp(const FgSourceItem* a, const FgSourceItem* b);
// Least-squares rotation and translation taking P[idx[i]] onto Q[idx[i]]
// (points of three floats): model = w, x, y, z, Tx, Ty, Tz with w >= 0. 0 when
// no rotation can be derived.
int fit_rigid(const float* p, const float* q, const uint32_t* idx, uint32_t count, double model[7]);

// Room for n placements; 0 when it cannot be had (the old array stays).
int fg_verts_reserve(uint32_t n);
// Allocation seam for the out-of-memory paths (null: malloc).
void fg_fit_set_alloc_for_test(void* (*fn)(size_t));
// Frees the placements and clears the fit.
void fg_fit_power_on_reset(void);
// Positions of every vertex of `list` at instant t (0 the older frame, 1 this
// one) into out_x/out_y, three per primitive; rewrites the fit's clamped and
// guessed counts; margins (left, top, right, bottom per view) when not null.
void fg_cam_place(const FgPrimList* list, FgFitResult* fit, const FgVertexPlacement* placements, float t,
                  float* out_x, float* out_y, float* margins);

// Row-major rotation matrix of the unit quaternion q = (w, x, y, z).
void fg_quat_matrix(const double q[4], double m[9]);
// The same axis turned by t times the angle; the identity when the rotation
// is too small to have a usable axis.
void fg_quat_partial(const double q[4], double t, double m[9]);

// M = R_t R^T and v = t T - M T of one view, in double precision.
void fg_view_motion(const FgFitView* view, double t, double m[9], double v[3]);

// Affine maps (M p + v, M row-major) of view `view` at instant t: from the
// newer frame's view space, and from the older frame's. 0 for a null fit or a
// view out of range.
int fg_view_affine(const FgFitResult* fit, int view, float t, float m[9], float v[3]);
int fg_view_affine_older(const FgFitResult* fit, int view, float t, float m[9], float v[3]);
