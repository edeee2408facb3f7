// The renderer's figures of render passes and stereo pairs: the last plan's
// admission, presentation counters, held images, the pair presenter's
// statistics and capture records, and the image dumps.
#pragma once
#include <cstdint>

struct GlPassPlanDiag {
    uint64_t plans, frame, zero_credit_refusals;
    double idle_ms, present_ms, prior_pass_ms, present_reserve_ms, spare_ms, frame_ms, cost_ms, budget_ms;
    uint32_t wanted, planned;
};

struct GlPassDiag {
    uint64_t promotions, pass_presents, blended_presents, expired, unmatched_flips, early_presents;
    uint64_t cost_us;
    uint64_t frame_images;
    uint64_t late_presents, cost_rewarms;
};

// The pair presenter's side of the stereo statistics; the eyes' own figures
// are the transactions' (RenderStereoStats).
struct StereoPairStats {
    uint64_t attempts, pairs, refused, failed, shed;
    uint64_t last_pair_id, last_guest_cycle;
    uint64_t last_failed_attempt;
    int32_t last_failed_eye;
    const char* last_failed_reason;
    uint64_t retained_pair_id;
    int32_t shedding;
    uint64_t shed_streak;
    uint32_t shed_streak_ms;
    uint64_t shed_streak_max, stale_frames, budget_resets;
    double budget_ms;
    uint32_t budget_source;
    uint64_t last_pair_age_ms;
    double last_pair_ms, avg_pair_ms;
};

struct GlStereoDiag {
    uint64_t pair_id, guest_cycle, presents;
    uint32_t valid, staged_mask, mode, width, height;
};

struct GlStereoCapture {
    uint64_t pair_id, guest_cycle;
    uint32_t width, height;
    int32_t view_offset[2][3];  // left eye, right eye
};

constexpr int k_stereo_captures_max = 100;
constexpr int k_render_dump_path_max = 399;

extern "C" {
void gl_renderer_pass_plan_diag(GlPassPlanDiag* out);
void gl_renderer_pass_diag(GlPassDiag* out);
uint64_t gl_renderer_pass_journaled(void);
// Image textures held; their bytes (w x h x 4 each) through `bytes`.
uint32_t gl_renderer_pass_image_textures(uint64_t* bytes);
uint64_t gl_renderer_pass_backups_reused(void);
// Non-zero refuses every render pass until called with 0.
void gl_renderer_pass_force_refuse(int on);
// Pass frames still to dump into the folder; 0 disarms. Returns the stored count.
int gl_renderer_pass_dump_arm(const char* folder, int count);

// A dump folder is one bare name of a folder that already exists in the
// working folder; otherwise one line to standard error and 0.
int render_dump_folder_ok(const char* folder, const char* what);

void render_stereo_pair_stats(StereoPairStats* out);
void gl_renderer_stereo_diag(GlStereoDiag* out);
// Copies at most `max` records; returns their number.
int gl_renderer_stereo_capture_records(GlStereoCapture* out, int max);
// Pairs still to dump (at most 100) into the folder; empties the records.
int gl_renderer_stereo_dump_arm(const char* folder, int count);
}
