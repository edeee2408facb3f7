// The arithmetic of render passes: phase placement, budget, cost model,
// generation slots, image selection and the stray-write journal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/gl/pass/pass_gen.h"
#include "render/gl/pass/pass_plan.h"

namespace {

// One guest frame at 30 fps on a 1,200,000-tick counter, presents at 120 Hz.
constexpr double k_frame = 40000.0, k_present = 10000.0, k_start = 100000.0;

// Builds an input whose present period, window start and window length stay fixed, so a row varies
// only the first present, cost, budget and pass limit. A phase is the present's distance into the
// window in 1/65536 of its length: a present at k_start + 5000 gives 5000 / 40000 * 65536 = 8192,
// and the next ones follow 16384 apart.
PassPlanInput window(double next_present, double cost, double budget, uint32_t max_passes) {
    return PassPlanInput{next_present, k_present, k_start, k_frame, cost, budget, max_passes};
}

// A row holds the exact phases the planner must write and how many presents it wanted before
// budget and max_passes thinned them. The two differ whenever passes are dropped, as with four
// wanted and three planned.
struct PlanCase {
    const char* name;
    PassPlanInput in;
    std::vector<uint32_t> phases;
    uint32_t wanted;
};

// Thinning spreads the kept passes over the candidates instead of cutting the tail. The expected
// picks fit index floor((i + 0.5) * 4 / n): n = 2 keeps candidates 1 and 3, n = 3 keeps 0, 2 and
// 3, and n = 1 keeps 2, which is phase 40960. A budget of 3999 at cost 1000 pays for three whole
// passes, as the fraction is dropped.
TEST(PassPlan, PhasesOfOneWindowTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PlanCase cases[] = {
        {"four presents, budget for four", window(k_start + 5000, 1000, 4000, 16), {8192, 24576, 40960, 57344}, 4},
        {"max_passes 2 thins evenly", window(k_start + 5000, 1000, 4000, 2), {24576, 57344}, 4},
        {"budget for three of four", window(k_start + 5000, 1000, 3999, 16), {8192, 40960, 57344}, 4},
        {"a present on the window start is not planned", window(k_start, 1000, 1e9, 16), {16384, 32768, 49152}, 3},
        {"a present before the window moves past its start", window(k_start - 25000, 1000, 1e9, 16),
         {8192, 24576, 40960, 57344}, 4},
        {"no estimate, positive budget: one pass", window(k_start + 5000, 0, 1, 16), {40960}, 4},
        {"zero budget: none", window(k_start + 5000, 0, 0, 16), {}, 4},
        {"negative budget: no limit", window(k_start + 5000, 1000, -1, 16), {8192, 24576, 40960, 57344}, 4},
        {"below 1/64 skipped", {k_start + 100, k_present, k_start, k_frame, 0, -1, 16}, {16548, 32932, 49316}, 3},
        {"present after the window", window(k_start + k_frame, 1000, 1e9, 16), {}, 0},
        {"max_passes 0", window(k_start + 5000, 1000, 1e9, 0), {}, 0},
        {"window not finite", {k_start, k_present, k_start, nan, 1, 1, 4}, {}, 0},
        {"period not positive", {k_start, 0, k_start, k_frame, 1, 1, 4}, {}, 0},
    };
    for (const PlanCase& c : cases) {
        uint32_t out[64] = {};
        // Starts at a value no row expects, so the rows that want 0 also prove that the planner
        // writes the count when it rejects its input.
        uint32_t wanted = 99;
        const int n = render_pass_plan_phases(&c.in, out, &wanted);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.phases) << c.name;
        EXPECT_EQ(wanted, c.wanted) << c.name;
    }
    // Null pointers, outputs included, must yield zero passes rather than a crash.
    EXPECT_EQ(render_pass_plan_phases(nullptr, nullptr, nullptr), 0);
}

// Presents 100 ticks apart put hundreds of candidates in the 40000-tick window, so two caps show:
// the wanted count stops at 64 and the plan at 16, even though max_passes is 64 and the negative
// budget sets no limit.
TEST(PassPlan, AtMostSixteenOfSixtyFourCandidates) {
    PassPlanInput in = {k_start + 10, 100, k_start, k_frame, 0, -1, 64};
    uint32_t out[64] = {};
    uint32_t wanted = 0;
    const int n = render_pass_plan_phases(&in, out, &wanted);
    EXPECT_EQ(wanted, 64u);
    EXPECT_EQ(n, 16);
    // Neighbouring presents are only about 164 phase units apart, yet the thinned phases must
    // still rise strictly. They also stay within 1 to 65535, so none lands on either edge of the
    // window.
    for (int i = 1; i < n; ++i) EXPECT_GT(out[i], out[i - 1]);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(out[i] >= 1 && out[i] <= 65535);
}

// The budget is the fraction of idle time plus the time passes already take: (100 + 50) * 0.8 =
// 120. A negative idle or pass time counts as 0, giving 50 * 0.8 = 40 and 100 * 0.5 = 50. The
// result never exceeds the window, so 1800 * 1.5 becomes 1000, and a zero window or fraction gives
// 0.
TEST(PassPlan, BudgetRule) {
    struct Case {
        double idle, pass, window, fraction, budget;
    } cases[] = {
        {100, 50, 1000, 0.8, 120},  {-5, 50, 1000, 0.8, 40}, {100, -5, 1000, 0.5, 50}, {900, 900, 1000, 1.5, 1000},
        {100, 50, 0, 0.8, 0},       {100, 50, 1000, 0, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(render_pass_budget(c.idle, c.pass, c.window, c.fraction), c.budget);
}

// The steps share one model and depend on their order: each expected estimate, counter and
// interval builds on the samples before it.
TEST(PassPlan, CostModelLearnsSkipsAndRewarms) {
    PassCostModel m = {};
    render_pass_cost_add(&m, 5, 0);
    render_pass_cost_add(&m, 9, 0);
    // Two samples are not enough for an estimate, and 0 stands for unknown. The third sample sets
    // it to 7, the middle of 5, 9 and 7 and also their mean.
    EXPECT_EQ(render_pass_cost_estimate(&m), 0.0);
    render_pass_cost_add(&m, 7, 0);
    EXPECT_EQ(render_pass_cost_estimate(&m), 7.0);
    render_pass_cost_add(&m, 11, 0);
    // From here each sample moves the estimate a quarter of the way: 7 + (11 - 7) / 4 = 8.
    EXPECT_EQ(render_pass_cost_estimate(&m), 8.0);
    // Invalid samples change nothing; eight allocating passes are skipped, the ninth counts.
    render_pass_cost_add(&m, -1, 0);
    render_pass_cost_add(&m, std::numeric_limits<double>::infinity(), 0);
    render_pass_cost_add(&m, std::nan(""), 0);
    // The last argument marks a pass that allocated. Had even one of these samples of 1000
    // counted, the estimate would have jumped from 8 to 256.
    for (int i = 0; i < 8; ++i) render_pass_cost_add(&m, 1000, 1);
    EXPECT_EQ(render_pass_cost_estimate(&m), 8.0);
    EXPECT_EQ(m.skipped, 8u);
    // After eight skips in a row an allocating pass is accepted, so a cost that allocates every
    // time is still learned: 8 + (16 - 8) / 4 = 10. Accepting it clears the skip count.
    render_pass_cost_add(&m, 16, 1);
    EXPECT_EQ(render_pass_cost_estimate(&m), 10.0);
    EXPECT_EQ(m.skipped, 0u);

    // Every 30 plans a re-measurement; a cost still above 3/4 of the old doubles the interval.
    for (int i = 0; i < 29; ++i) EXPECT_EQ(render_pass_cost_note_plan(&m), 0);
    // The 30th plan saves the old estimate of 10 as the baseline and forgets the estimate, so the
    // next three samples measure from scratch.
    EXPECT_EQ(render_pass_cost_note_plan(&m), 1);
    EXPECT_EQ(m.baseline, 10.0);
    EXPECT_EQ(render_pass_cost_estimate(&m), 0.0);
    // A plan made while the model is still warming up asks for no second re-measurement, and it
    // does not count towards the next interval, which still takes a full 60 plans below.
    EXPECT_EQ(render_pass_cost_note_plan(&m), 0);
    // The new estimate is 10, above 3/4 of the baseline (7.5), so the interval goes from 30 to 60.
    // The comparison is then finished and the baseline returns to 0.
    for (double x : {9.0, 10.0, 11.0}) render_pass_cost_add(&m, x, 0);
    EXPECT_EQ(m.rewarm_interval, 60u);
    EXPECT_EQ(m.baseline, 0.0);
    for (int i = 0; i < 59; ++i) EXPECT_EQ(render_pass_cost_note_plan(&m), 0);
    EXPECT_EQ(render_pass_cost_note_plan(&m), 1);
    for (double x : {10.0, 10.0, 10.0}) render_pass_cost_add(&m, x, 0);
    EXPECT_EQ(m.rewarm_interval, 120u);
    // Sets the counters directly to reach the ceiling without hundreds of calls: one more plan
    // makes 960, and the interval must then stay at 960 instead of doubling again.
    m.rewarm_interval = 960;
    m.plans_since_warm = 959;
    EXPECT_EQ(render_pass_cost_note_plan(&m), 1);
    for (double x : {10.0, 10.0, 10.0}) render_pass_cost_add(&m, x, 0);
    EXPECT_EQ(m.rewarm_interval, 960u);
    // A cost that dropped below 3/4 goes back to every 30 plans.
    m.plans_since_warm = 959;
    EXPECT_EQ(render_pass_cost_note_plan(&m), 1);
    for (double x : {2.0, 3.0, 4.0}) render_pass_cost_add(&m, x, 0);
    // Zero selects the default interval, just as in the zero-initialised model at the top, whose
    // first re-measurement came after 30 plans. The new estimate of 3 is below 7.5.
    EXPECT_EQ(m.rewarm_interval, 0u);
    EXPECT_EQ(render_pass_cost_estimate(&m), 3.0);
}

// A previous mean of 0 means there is none yet, so the first sample is taken whole. Later samples
// weigh a quarter, 8 + (4 - 8) / 4 = 7, and a negative, NaN or infinite sample leaves the mean as
// it was.
TEST(PassPlan, PresentCostMean) {
    EXPECT_EQ(render_pass_ema(0, 8), 8.0);
    EXPECT_EQ(render_pass_ema(8, 4), 7.0);
    EXPECT_EQ(render_pass_ema(8, -1), 8.0);
    EXPECT_EQ(render_pass_ema(8, std::nan("")), 8.0);
    EXPECT_EQ(render_pass_ema(8, std::numeric_limits<double>::infinity()), 8.0);
}

// The limit is 256 MiB divided by three slots of 4-byte pixels, capped at 17 images. At 2048 x
// 1024 an image takes 8 MiB, three slots take 24 MiB, and 256 / 24 rounds down to 10. A zero width
// gives the cap instead of dividing by zero.
TEST(PassPlan, ImageLimitKeepsThreeSlotsWithin256MiB) {
    EXPECT_EQ(render_pass_image_limit(640, 480), 17);
    EXPECT_EQ(render_pass_image_limit(2048, 1024), 10);
    EXPECT_EQ(render_pass_image_limit(4096, 4096), 1);
    EXPECT_EQ(render_pass_image_limit(0, 480), 17);
    for (int w : {320, 1280, 2560, 4096}) {
        const int64_t bytes = int64_t(3) * render_pass_image_limit(w, w) * w * w * 4;
        // Below 17 the memory bound decided the result, so the total has to fit. For a 2560 x 2560
        // image that means 3 images in each of three slots.
        if (render_pass_image_limit(w, w) < 17) {
            EXPECT_LE(bytes, int64_t(256) << 20) << w;
        }
    }
}

// The first argument is the slot in use, which is never handed out for writing, and the mask marks
// slots that hold a generation. An unmarked slot wins; otherwise the marked slot with the lowest
// serial is reused. With slot 0 in use and all marked, serials 9 and 7 remain and slot 2 is
// chosen.
TEST(PassPlan, GenerationSlotsTable) {
    const uint64_t serials[3] = {5, 9, 7};
    EXPECT_EQ(render_pass_generation_write(1, 0b011, serials, 3), 2);
    EXPECT_EQ(render_pass_generation_write(1, 0b111, serials, 3), 0);
    EXPECT_EQ(render_pass_generation_write(0, 0b111, serials, 3), 2);
    EXPECT_EQ(render_pass_generation_write(-1, 0, serials, 3), 0);
    // Slot 2 is unmarked but in use, so it is passed over and the older of slots 0 and 1 is taken.
    // Equal serials, tested below, go to the lowest index.
    EXPECT_EQ(render_pass_generation_write(2, 0b011, serials, 3), 0);
    EXPECT_EQ(render_pass_generation_write(1, 0, serials, 0), -1);
    const uint64_t tie[3] = {4, 4, 4};
    EXPECT_EQ(render_pass_generation_write(1, 0b111, tie, 3), 0);

    EXPECT_EQ(render_pass_generation_oldest(0b110, serials, 3), 2);
    EXPECT_EQ(render_pass_generation_oldest(0b111, serials, 3), 0);
    EXPECT_EQ(render_pass_generation_oldest(0, serials, 3), -1);
}

// Rule 0 wants the display at the drawn position, while rule 1 wants it elsewhere, since the
// picture was drawn off screen. Under either rule the source path and the size have to agree as
// well.
TEST(PassPlan, FlipMatchingTable) {
    struct Case {
        int rule, sx, sy, wide, sw, sh, cx, cy, path, cw, ch, match;
    } cases[] = {
        {0, 0, 0, 0, 640, 480, 0, 0, 0, 640, 480, 1},    // shows the rectangle it drew
        {0, 0, 0, 0, 640, 480, 0, 240, 0, 640, 480, 0},  // display moved away
        {1, 0, 0, 0, 640, 480, 0, 240, 0, 640, 480, 1},  // drawn into the back buffer
        {1, 0, 0, 0, 640, 480, 0, 0, 0, 640, 480, 0},
        {0, 0, 0, 1, 640, 480, 0, 0, 0, 640, 480, 0},  // source path differs
        {0, 0, 0, 0, 640, 480, 0, 0, 0, 320, 480, 0},  // capture size differs
        {0, 0, 0, 0, 640, 480, 0, 0, 0, 640, 240, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render_pass_gen_flip_matches(c.rule, c.sx, c.sy, c.wide, c.sw, c.sh, c.cx, c.cy, c.path, c.cw, c.ch),
                  c.match)
            << c.rule << " " << c.cy << " " << c.wide << " " << c.cw << "x" << c.ch;
}

// Positions are fractions of the window, so the phases lie at 0, 0.25 and 0.5. Between two images
// the fraction is the linear weight of the upper one: 0.375 is halfway from 0.25 to 0.5. With hold
// set, the lower image is shown alone.
TEST(PassPlan, ImageSelectionTable) {
    const uint32_t phases[3] = {0, 16384, 32768};
    struct Case {
        double x;
        int hold, ok, lower, upper;
        double fraction;
    } cases[] = {
        {0.0, 0, 1, 0, 0, 0.0},      {-1.0, 0, 1, 0, 0, 0.0},    {0.25, 0, 1, 1, 1, 0.0},
        {0.375, 0, 1, 1, 2, 0.5},    {0.125, 0, 1, 0, 1, 0.5},   {0.375, 1, 1, 1, 1, 0.0},
        {0.25 + 1.0 / 2048, 0, 1, 1, 1, 0.0},  // within 1/256 of image 1
        {0.5 - 1.0 / 2048, 0, 1, 2, 2, 0.0},   // within 1/256 of image 2
        {0.75, 0, 1, 2, 2, 0.0},     {4.0, 0, 1, 2, 2, 0.0},     {4.01, 0, 0, -1, -1, -1.0},
    };
    for (const Case& c : cases) {
        // On failure the outputs must stay untouched, which is why the last row expects these
        // starting values back.
        int lo = -1, hi = -1;
        double f = -1.0;
        EXPECT_EQ(render_pass_gen_select_mode(phases, 3, c.x, c.hold, &lo, &hi, &f), c.ok) << c.x;
        EXPECT_EQ(lo, c.lower) << c.x;
        EXPECT_EQ(hi, c.upper) << c.x;
        EXPECT_DOUBLE_EQ(f, c.fraction) << c.x;
    }
    int lo = -1, hi = -1;
    double f = -1;
    EXPECT_EQ(render_pass_gen_select(phases, 3, std::nan(""), &lo, &hi, &f), 0);
    EXPECT_EQ(render_pass_gen_select(nullptr, 3, 0.5, &lo, &hi, &f), 0);
    EXPECT_EQ(render_pass_gen_select(phases, 0, 0.5, &lo, &hi, &f), 0);
    EXPECT_EQ(render_pass_gen_select(phases, 3, 4.01, &lo, &hi, &f), 0);
    // Unlike the gen variant, which gives up beyond position 4, this one keeps showing the last
    // image however late the position is.
    EXPECT_EQ(render_pass_select(phases, 3, 9.0, &lo, &hi, &f), 1);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 2);
}

// Only plain decimal digits that fit the result give a rate. Zero is returned both for "display"
// and for unusable text, so a caller cannot tell the two apart from the result.
TEST(PassPlan, RateOptionTextTable) {
    struct Case {
        const char* text;
        uint32_t rate;
    } cases[] = {{"display", 0}, {"120", 120}, {"90", 90}, {"12x", 0}, {" 120", 0}, {"", 0}, {nullptr, 0},
                 {"99999999999", 0}, {"Display", 0}};
    for (const Case& c : cases) EXPECT_EQ(render_pass_rate_from_text(c.text), c.rate) << (c.text ? c.text : "null");
}

TEST(PassJournal, WritePolicyTable) {
    PassJournal j = {};
    j.count = 1;
    j.x[0] = 0;
    j.y[0] = 0;
    j.w[0] = 16;
    j.h[0] = 16;
    struct Case {
        const char* name;
        int count, allow, x, y, w, h;
        int decision, cx, cy, cw, ch;
    } cases[] = {
        {"empty", 1, 1, 0, 0, 0, 5, PASS_WRITE_ALLOW, 0, 0, 0, 5},
        {"inside the pass", 1, 1, 64, 64, 320, 240, PASS_WRITE_ALLOW, 64, 64, 320, 240},
        {"inside a journaled rectangle", 1, 1, 2, 2, 8, 8, PASS_WRITE_ALLOW, 2, 2, 8, 8},
        {"outside: journaled", 1, 1, 500, 400, 8, 8, PASS_WRITE_JOURNAL, 500, 400, 8, 8},
        {"clipped at the origin", 1, 1, -4, -4, 30, 30, PASS_WRITE_JOURNAL, 0, 0, 26, 26},
        {"clipped at the far edges", 1, 1, 1020, 510, 16, 16, PASS_WRITE_JOURNAL, 1020, 510, 4, 2},
        {"nothing left after clipping", 1, 1, 1030, 0, 8, 8, PASS_WRITE_ALLOW, 1030, 0, -6, 8},
        {"the 64th widened to all of VRAM", 63, 1, 500, 400, 8, 8, PASS_WRITE_JOURNAL, 0, 0, 1024, 512},
        {"64 journaled: refused", 64, 1, 500, 400, 8, 8, PASS_WRITE_REFUSE, 500, 400, 8, 8},
        {"journaling not allowed", 1, 0, 500, 400, 8, 8, PASS_WRITE_REFUSE, 500, 400, 8, 8},
    };
    // Only the entry count changes per row; entry 0 keeps its 16 x 16 rectangle, and the entries
    // behind it are empty and cover nothing.
    for (const Case& c : cases) {
        j.count = c.count;
        int x = c.x, y = c.y, w = c.w, h = c.h;
        EXPECT_EQ(render_pass_vram_policy(&j, 64, 64, 320, 240, 1024, 512, c.allow, &x, &y, &w, &h), c.decision)
            << c.name;
        // A write that is allowed because nothing of it remains has no meaningful rectangle, so
        // its coordinates are not compared. Refused rows are compared and must come back
        // unchanged.
        if (c.decision != PASS_WRITE_ALLOW || c.cw > 0) {
            EXPECT_EQ(x, c.cx) << c.name;
            EXPECT_EQ(y, c.cy) << c.name;
            EXPECT_EQ(w, c.cw) << c.name;
            EXPECT_EQ(h, c.ch) << c.name;
        }
    }
}

// The two rectangles share columns 12 to 17 of rows 12 and 13. There the second entry saved
// 0x1111, so it has to be restored first and the first entry last; the opposite order would leave
// 0x1111 in those twelve cells.
TEST(PassJournal, RollbackRestoresNewestFirstAndBuffersStay) {
    std::vector<uint16_t> vram(1024 * 512);
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 7);
    const std::vector<uint16_t> before = vram;
    PassJournal j = {};
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 10, 10, 8, 4), 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) vram[size_t(10 + r) * 1024 + 10 + c] = 0x1111;
    // An overlapping later entry saves what the first write left.
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 12, 12, 8, 8), 1);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) vram[size_t(12 + r) * 1024 + 12 + c] = 0x2222;
    render_pass_journal_rollback(&j, vram.data(), 1024);
    EXPECT_EQ(j.count, 0);
    EXPECT_EQ(vram, before);
    EXPECT_NE(j.buffer[1], nullptr);
    // Rollback empties the journal but keeps the 8 * 8 = 64 cells of storage for the next pass.
    // Only render_pass_journal_free releases the buffers.
    EXPECT_EQ(j.capacity[1], 64u);

    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 0, 4), -1);
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 4, -1), -1);
    // A full journal refuses the entry instead of writing past its fixed arrays.
    j.count = k_pass_journal_max;
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 4, 4), -1);
    j.count = 0;
    render_pass_journal_free(&j);
    for (int i = 0; i < k_pass_journal_max; ++i) {
        EXPECT_EQ(j.buffer[i], nullptr);
        EXPECT_EQ(j.capacity[i], 0u);
    }
}

}  // namespace
