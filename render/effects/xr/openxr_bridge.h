// The XR bridge: the one interface to an XR runtime. No runtime is built in:
// the bridge keeps its records, validates and keeps what it is given, answers
// every frame operation with failure and reports the stage "not_compiled" once
// enabling was asked for. Callers hold the GL context (render thread, or the
// emulation thread while it owns the context) or are the debug server; the
// records are copied whole. Beside it, the pure XR-pose-to-GTE maths.
#pragma once
#include <cstddef>
#include <cstdint>

// One eye's view as the bridge last saw it.
struct OpenXrEyeView {
    float position_m[3];
    float orientation_xyzw[4];
    float fov_lrud[4];
    int32_t rotation_q12[9];
    int32_t translation[3];
    int32_t projection_q16[4];
};

struct PSXOpenXRStats {
    uint32_t compiled, enabled, initialized, running, state, tracking, frame_open;
    int32_t result;
    int32_t last_failure_result;
    uint32_t pad0;
    const char* last_failure;  // null: none
    uint64_t view_flags;
    const char* stage;  // null reads as "off"
    uint64_t waits, submitted, empty, failures, predicted_time, session_generation, submitted_session_generation;
    float ipd_m, origin_up_dot;
    uint32_t origin_inversion_streak, origin_ambiguous;
    double units_per_meter;
    uint64_t gl_version, min_gl_version, max_gl_version;
    int64_t swapchain_format;
    char runtime[128];
    // The per-eye view data of the debug server's views reply.
    uint64_t view_predicted_time, submitted_pair_id, submitted_guest_cycle, submitted_predicted_time;
    OpenXrEyeView eyes[2];
    uint8_t view_reserved[216];
    uint32_t submitted_layer;
    uint32_t pad1;
    uint64_t quad_submitted;
    double quad_distance_m, quad_width_m, quad_height_m;
    uint32_t submitted_source;
    uint32_t pad2;
    uint64_t native_submitted, submitted_native_frame, losses;
    uint32_t submitted_surfaces;
    uint32_t pad3;
    uint64_t surface_uploads, surface_failures;
};
static_assert(sizeof(PSXOpenXRStats) == 864);
static_assert(offsetof(PSXOpenXRStats, last_failure_result) == 32 && offsetof(PSXOpenXRStats, last_failure) == 40);
static_assert(offsetof(PSXOpenXRStats, stage) == 56 && offsetof(PSXOpenXRStats, predicted_time) == 96);
static_assert(offsetof(PSXOpenXRStats, submitted_session_generation) == 112 &&
              offsetof(PSXOpenXRStats, ipd_m) == 120 && offsetof(PSXOpenXRStats, units_per_meter) == 136);
static_assert(offsetof(PSXOpenXRStats, swapchain_format) == 168 && offsetof(PSXOpenXRStats, runtime) == 176);
static_assert(offsetof(PSXOpenXRStats, submitted_layer) == 768 && offsetof(PSXOpenXRStats, quad_submitted) == 776);
static_assert(offsetof(PSXOpenXRStats, quad_height_m) == 800 && offsetof(PSXOpenXRStats, submitted_source) == 808);
static_assert(offsetof(PSXOpenXRStats, native_submitted) == 816 && offsetof(PSXOpenXRStats, losses) == 832);
static_assert(offsetof(PSXOpenXRStats, submitted_surfaces) == 840 &&
              offsetof(PSXOpenXRStats, surface_uploads) == 848 && offsetof(PSXOpenXRStats, surface_failures) == 856);

struct PSXOpenXRInput {
    uint32_t size, focused, active[2], synthetic;
    float stick[2][2];
    uint64_t sequence;
    float trigger[2], squeeze[2];
    uint32_t trigger_active[2], squeeze_active[2], buttons[2], buttons_active[2];
};
static_assert(sizeof(PSXOpenXRInput) == 96);
static_assert(offsetof(PSXOpenXRInput, synthetic) == 16 && offsetof(PSXOpenXRInput, stick) == 20 &&
              offsetof(PSXOpenXRInput, sequence) == 40 && offsetof(PSXOpenXRInput, trigger) == 48);
static_assert(offsetof(PSXOpenXRInput, squeeze) == 56 && offsetof(PSXOpenXRInput, trigger_active) == 64 &&
              offsetof(PSXOpenXRInput, squeeze_active) == 72 && offsetof(PSXOpenXRInput, buttons) == 80 &&
              offsetof(PSXOpenXRInput, buttons_active) == 88);

struct OpenXrPose {
    uint32_t active, flags;
    float position_m[3];
    float orientation_xyzw[4];
};

struct PSXOpenXRHands {
    uint32_t size;  // must be 240 when passed in
    uint32_t focused, synthetic, origin_valid;
    uint64_t sequence, predicted_time;
    uint32_t age_ms;  // 0xFFFFFFFF: no pose
    float origin_position_m[3];
    float origin_orientation_xyzw[4];
    OpenXrPose pose[2][2];  // per hand: aim, grip
    uint8_t reserved[28];
};
static_assert(sizeof(PSXOpenXRHands) == 240);
static_assert(offsetof(PSXOpenXRHands, sequence) == 16 && offsetof(PSXOpenXRHands, age_ms) == 32 &&
              offsetof(PSXOpenXRHands, origin_position_m) == 36 && offsetof(PSXOpenXRHands, pose) == 64);

// An overlay surface a mod hands to the bridge.
struct PSXOpenXRSurface {
    uint32_t size;              // 64
    uint32_t index;             // eye slot, 0 or 1
    uint32_t pixel_w, pixel_h;  // 1..1024
    uint32_t flags;             // format: 0, or 1 to face the viewer
    float position_m[3];
    float orientation_xyzw[4];
    float width_m, height_m;
    const uint8_t* pixels;  // RGBA8
};
static_assert(sizeof(PSXOpenXRSurface) == 64 && offsetof(PSXOpenXRSurface, pixels) == 56);

enum : uint32_t { OPENXR_SURFACE_FACE_VIEWER = 1u };

struct GteRenderPose;

// Fills one eye of the XR frame into a swapchain texture; 1 on success.
typedef int (*OpenXrEyeCopyFn)(int eye, uint32_t texture, int width, int height);

extern "C" {
// 1 for a request to disable, 0 (refused) to enable; either way the surfaces,
// input, hands and statistics reset and the stage reads "not_compiled".
int psx_openxr_enable(int on);
// Surfaces, input and hands reset, enabled off; the new hands sequence.
uint64_t psx_openxr_shutdown(void);
// Clears the hand record; the new hands sequence.
uint64_t psx_openxr_recenter(void);
int psx_openxr_session_active(void);
void psx_openxr_stats(PSXOpenXRStats* out);
// A fresh empty input record with a new sequence; 0 unless out->size is 96.
int psx_openxr_input(PSXOpenXRInput* out);
void psx_openxr_input_snapshot(PSXOpenXRInput* out);
// 0 unless inout->size is 240.
int psx_openxr_hands(PSXOpenXRHands* inout);
int psx_openxr_surface_valid(const PSXOpenXRSurface* surface);
// Keeps a copy of a valid surface while tracking with a frame open; else 0.
int psx_openxr_surface(const PSXOpenXRSurface* surface);
// 1 with kept surface `index` copied out (only while a frame is open).
int psx_openxr_surface_get(int index, PSXOpenXRSurface* out);
int64_t psx_openxr_view(void);
int psx_openxr_begin(int width, int height, int64_t time);
int psx_openxr_quad(void);
// Ends the open frame, calling `copy` once per eye; 0 without a frame.
int psx_openxr_end(int submit, OpenXrEyeCopyFn copy);
// The stereo pair, or the guest frame, the frame ending next shows.
void psx_openxr_pair_metadata(uint64_t pair_id, uint64_t guest_cycle);
void psx_openxr_native_metadata(uint64_t guest_frame);
int psx_openxr_interp_gate(int a, int b, int c, int d);
// Back to the state of process start.
void psx_openxr_power_on_reset(void);
// Test only: the statistics record the bridge answers with from now on, as a
// runtime behind it would fill it.
void psx_openxr_set_stats_for_test(const PSXOpenXRStats* stats);

// The GTE render pose of an eye relative to a
// reference pose; quaternions (x, y, z, w), positions in metres, fov
// (left, right, up, down) in radians. 0 without writing on bad input.
int vr_pose_to_view(const float ref_q[4], const float ref_pos[3], const float eye_q[4], const float eye_pos[3],
                    const float fov[4], double units_per_meter, int width, int height, GteRenderPose* out);
// The view transform from an eye to the reference: nine doubles row-major and
// a translation.
int vr_pose_to_transform(const float ref_q[4], const float ref_pos[3], const float eye_q[4], const float eye_pos[3],
                         double units_per_meter, double out_matrix[9], double out_translation[3]);
}
