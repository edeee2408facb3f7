// The arithmetic of render passes, free of GL and of the clock: where the
// in-between frames of a window fall and how many fit the budget, the learned
// cost of one pass, which generation slot to write or promote, which images a
// present shows, and the journal of VRAM writes outside the pass rectangle.
#pragma once
#include <cstdint>

constexpr int k_pass_phase_candidates = 64;
constexpr uint32_t k_pass_max_per_window = 16;
constexpr int k_pass_images_max = 17;
constexpr int k_pass_journal_max = 64;

// Doubles in performance-counter ticks.
struct PassPlanInput {
    double next_present, present_period;
    double window_start, window_length;
    double cost, budget;
    uint32_t max_passes;
};

// One capture size's measured cost of a pass.
struct PassCostModel {
    double estimate;
    double samples[3];
    uint32_t sample_count;
    uint32_t skipped;  // samples ignored in a row because the pass allocated GL objects
    uint32_t plans_since_warm;
    uint32_t rewarm_interval;  // plans between re-measurements; 0 reads as 30
    double baseline;           // the estimate when the last re-measurement began
};

// Saved processor-VRAM rectangles of the writes a pass let through outside
// its rectangle, in the order they were made.
struct PassJournal {
    int32_t count;
    int32_t x[k_pass_journal_max], y[k_pass_journal_max], w[k_pass_journal_max], h[k_pass_journal_max];
    uint16_t* buffer[k_pass_journal_max];
    uint64_t capacity[k_pass_journal_max];  // pixels
};

enum : int { PASS_WRITE_ALLOW = 0, PASS_WRITE_JOURNAL = 1, PASS_WRITE_REFUSE = 2 };

extern "C" {
// Q16 phases of the presents that fall in the window, thinned to what the
// budget and max_passes allow; `wanted` gets the count before thinning.
int render_pass_plan_phases(const PassPlanInput* in, uint32_t* phases, uint32_t* wanted);
double render_pass_budget(double idle, double pass, double window, double fraction);
void render_pass_cost_add(PassCostModel* m, double ticks, int allocated);
double render_pass_cost_estimate(const PassCostModel* m);
// 1 when this plan starts a re-measurement (the next three passes are timed afresh).
int render_pass_cost_note_plan(PassCostModel* m);
double render_pass_ema(double mean, double sample);

// Images one slot may hold for a capture of w x h: three slots of RGBA8 stay
// within 256 MiB.
int render_pass_image_limit(int w, int h);
int render_pass_generation_write(int current, uint32_t valid_mask, const uint64_t* serials, int count);
int render_pass_generation_oldest(uint32_t mask, const uint64_t* serials, int count);
int render_pass_gen_flip_matches(int flip_rule, int slot_x, int slot_y, int slot_wide, int slot_w, int slot_h,
                                 int cur_x, int cur_y, int source_path, int cur_w, int cur_h);
// The image pair (and the mix fraction) shown at position x of the window.
int render_pass_gen_select_mode(const uint32_t* phases, int count, double x, int hold, int* lower, int* upper,
                                double* fraction);
int render_pass_gen_select(const uint32_t* phases, int count, double x, int* lower, int* upper, double* fraction);
// The same, past the end of the window as well.
int render_pass_select(const uint32_t* phases, int count, double x, int* lower, int* upper, double* fraction);

// Decision for a write of (x, y, w, h) during a pass on (rx, ry, rw, rh);
// the request comes back clipped, or widened to the whole VRAM.
int render_pass_vram_policy(const PassJournal* journal, int rx, int ry, int rw, int rh, int vram_w, int vram_h,
                            int allow_journal, int* x, int* y, int* w, int* h);
int render_pass_journal_add(PassJournal* journal, const uint16_t* vram, int pitch, int x, int y, int w, int h);
void render_pass_journal_rollback(PassJournal* journal, uint16_t* vram, int pitch);
void render_pass_journal_free(PassJournal* journal);
}
