// The OpenXR bridge: its state record, input and hand snapshots, and the
// mod-facing switches that steer it.
#pragma once
#include <cstdint>

struct OpenXrEyeView {
    float position_m[3];
    float orientation_xyzw[4];
    float fov_lrud[4];
    int32_t rotation_q12[9];
    int32_t translation[3];
    int32_t projection_q16[4];
};

struct OpenXrStats {
    uint32_t compiled, enabled, initialized, running, state, tracking, frame_open;
    int32_t result;
    const char* stage;  // null: none
    char runtime[128];
    char last_failure[256];
    int32_t last_failure_result;
    uint64_t view_flags, waits, submitted, empty, failures, session_generation, submitted_session_generation,
        predicted_time;
    float ipd_m, origin_up_dot;
    uint32_t origin_inversion_streak, origin_ambiguous;
    float units_per_meter;
    uint64_t gl_version, min_gl_version, max_gl_version;
    int64_t swapchain_format;
    uint32_t submitted_layer;
    uint64_t quad_submitted;
    uint32_t submitted_source;
    uint64_t native_submitted, submitted_native_frame;
    float quad_distance_m, quad_width_m, quad_height_m;
    uint64_t losses;
    uint32_t submitted_surfaces;
    uint64_t surface_uploads, surface_failures;
    uint64_t view_predicted_time, submitted_pair_id, submitted_guest_cycle, submitted_predicted_time;
    OpenXrEyeView eyes[2];
};

struct OpenXrInputSnapshot {
    uint32_t size, focused, active[2], synthetic;
    float stick[2][2];
    uint64_t sequence;
    float trigger[2], squeeze[2];
    uint32_t trigger_active[2], squeeze_active[2], buttons[2], buttons_active[2];
};
static_assert(sizeof(OpenXrInputSnapshot) == 96);

struct OpenXrPose {
    uint32_t active, flags;
    float position_m[3];
    float orientation_xyzw[4];
};

struct OpenXrHands {
    uint32_t size;  // must be sizeof(OpenXrHands) when passed in
    uint32_t synthetic, focused, origin_valid;
    uint64_t sequence, predicted_time;
    uint32_t age_ms;  // 0xFFFFFFFF: no sample
    float origin_position_m[3];
    float origin_orientation_xyzw[4];
    OpenXrPose pose[2][2];
    uint8_t reserved[28];
};
static_assert(sizeof(OpenXrHands) == 240);

// An overlay surface a mod hands to the bridge.
struct OpenXrSurface {
    uint32_t size;  // 64
    uint32_t index;  // 0 or 1
    uint32_t pixel_w, pixel_h;  // 1..1024
    uint32_t flags;  // bit 0: face the viewer
    float position_m[3];
    float orientation_xyzw[4];
    float width_m, height_m;
    const uint8_t* pixels;  // RGBA8
};
static_assert(sizeof(OpenXrSurface) == 64);

enum : uint32_t { OPENXR_SURFACE_FACE_VIEWER = 1u };

// Fills one eye of the XR frame into a swapchain texture; 1 on success.
typedef int (*OpenXrEyeCopyFn)(int eye, uint32_t texture, int width, int height);

extern "C" {
void psx_openxr_stats(OpenXrStats* out);
// The bridge's quad layer request; 0 without a session.
int psx_openxr_quad(void);
// Validates and keeps a surface; 0 without a session.
int psx_openxr_surface_set(const OpenXrSurface* surface);
// 1 with the held surface `index` copied out.
int psx_openxr_surface_get(int index, OpenXrSurface* out);
int psx_openxr_begin(int width, int height, int64_t time);
int64_t psx_openxr_view(void);
// The stereo pair the frame ending next shows.
void psx_openxr_frame_meta(uint64_t pair_id, uint64_t guest_cycle);
// Ends the open frame, calling `copy` once per eye; 0 without a frame.
int psx_openxr_end(int submit, OpenXrEyeCopyFn copy);
// Back to no stage text and no hand sequence.
void psx_openxr_power_on_reset(void);
// 1 for a request to disable (the records reset), 0 for one to enable.
int psx_openxr_enable(int on);
// Clears the recentre pose and the hand snapshot; the new hands sequence.
uint64_t psx_openxr_recenter(void);
void psx_openxr_input_snapshot(OpenXrInputSnapshot* out);
// 0 when the record's size member is not 240.
int psx_openxr_hands(OpenXrHands* inout);

// The mod entry points: nothing that changes XR state while a render
// transaction holds the GL backend.
// Refused (0) while a render pass runs or the bridge has a frame open.
int psx_mod_openxr_enable(int on);
uint64_t psx_mod_openxr_recenter(void);
int psx_mod_openxr_quad(void);
int psx_mod_openxr_surface(const OpenXrSurface* surface);
int psx_mod_openxr_native_surface(double distance_m, double width_m, double units);
int psx_mod_openxr_begin(int width, int height, int64_t time);
int64_t psx_mod_openxr_view(void);
int psx_mod_openxr_input(OpenXrInputSnapshot* out);
int psx_mod_openxr_hands(OpenXrHands* inout);
int psx_mod_openxr_end(int submit);
// One eye of the published stereo pair, with the held overlay surfaces drawn
// over it, into the swapchain texture.
int openxr_copy_eye(int eye, uint32_t texture, int width, int height);
// Where a surface corner lands for an eye: the six clip-space vertices (x, y,
// z, w, u, v) of the quad; 0 when the surface is not drawn for this eye.
int openxr_surface_quad(const OpenXrSurface* surface, const OpenXrEyeView* eye, const float between_eyes_m[3],
                        float out[6][6]);
// Back to no native surface and no frame pair.
void openxr_mod_power_on_reset(void);
}
