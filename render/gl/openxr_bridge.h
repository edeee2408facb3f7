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

extern "C" {
void psx_openxr_stats(OpenXrStats* out);
// Back to no stage text and no hand sequence.
void psx_openxr_power_on_reset(void);
// 1 for a request to disable (the records reset), 0 for one to enable.
int psx_openxr_enable(int on);
// Clears the recentre pose and the hand snapshot; the new hands sequence.
uint64_t psx_openxr_recenter(void);
void psx_openxr_input_snapshot(OpenXrInputSnapshot* out);
// 0 when the record's size member is not 240.
int psx_openxr_hands(OpenXrHands* inout);

// Refused (0) while a render pass runs or the bridge is not idle.
int psx_mod_openxr_enable(int on);
uint64_t psx_mod_openxr_recenter(void);
}
