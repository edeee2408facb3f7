// Frame-generation control: the force switch, the method, holds, rates, the
// real share, the source record, the cost snapshot (also under
// ThreadSanitizer, against a writer thread) and the diagnostic JSON.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_pacing.h"
#include "render/effects/framegen/fg_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/thread/rt_ring.h"

namespace {

// Drives the frame-generation calls and the global g_fg state directly, then checks the fields,
// the returned values or the report text. The fixture replaces the clock with s_clock_ns, which
// moves only when a test adds to it, so hold ends and late boundaries come out as exact
// nanoseconds. The state is process-wide: the fixture resets it around each test, and the tests
// that raise g_rth_on lower it again themselves. One test runs the command ring with callbacks
// that copy its records, and another sets a writer thread against a reading loop.
uint64_t s_clock_ns = 0;
uint64_t clock_ns() { return s_clock_ns; }

class FgControl : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the test clock is installed, so the clock set here is the one the
        // test body runs with.
        fg_power_on_reset();
        fg_set_clock_for_test(clock_ns);
        // Set for each test, because a test may advance it. Starting at 100 s keeps every time
        // well away from 0, which the hold checks use to mean that no hold is set.
        s_clock_ns = 100'000'000'000ull;
        // The switch reads this variable, so a value inherited from the shell would change the
        // results.
        unsetenv("PSX_FRAME_GEN_FORCE");
    }
    void TearDown() override {
        unsetenv("PSX_FRAME_GEN_FORCE");
        fg_set_clock_for_test(nullptr);
        fg_power_on_reset();
    }
};

TEST_F(FgControl, ForceNeedsALeading1AndIsReadOnEverySwitch) {
    struct Case {
        const char* value;  // null: unset
        int forced;
    };
    // Only the first character counts, so "10" forces while "yes" and the empty text do not. A
    // forcing value comes before non-forcing ones, which shows that the flag also falls back to 0.
    const Case cases[] = {{"1", 1}, {"0", 0}, {"yes", 0}, {nullptr, 0}, {"10", 1}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("PSX_FRAME_GEN_FORCE", c.value, 1);
        else
            unsetenv("PSX_FRAME_GEN_FORCE");
        // The setting passed is 1 every time, so the variable has to be read even when the switch
        // itself does not change.
        gl_renderer_set_frame_generation(1);
        EXPECT_EQ(g_fg.ctl.force.load(), c.forced);
        // Forcing is kept apart from the setting: the getter reports 1 whatever the variable
        // holds.
        EXPECT_EQ(gl_renderer_frame_generation(), 1);
    }
}

TEST_F(FgControl, SwitchingAndMethodResetTheCapture) {
    // Gives each field that all_reset looks at a value other than its reset value. A field added
    // to one lambda needs adding to the other, or the check proves nothing for it.
    auto mark = [] {
        for (FgFrameSlot& s : g_fg.capture.slot) s.valid = 1;
        g_fg.capture.cur_buf = 1;
        g_fg.plan.partial = g_fg.plan.have_last = g_fg.ctl.broken = 1;
        g_fg.capture.nraw = 3;
        g_fg.capture.src_valid = g_fg.capture.pc_valid = 1;
    };
    auto all_reset = [] {
        for (const FgFrameSlot& s : g_fg.capture.slot)
            if (s.valid) return false;
        // The reset value of cur_buf is -1, not 0, so mark's 1 and a plain zeroing would both be
        // caught.
        return g_fg.capture.cur_buf == -1 && !g_fg.plan.partial && !g_fg.plan.have_last && !g_fg.ctl.broken && g_fg.capture.nraw == 0 &&
               !g_fg.capture.src_valid && !g_fg.capture.pc_valid;
    };
    mark();
    gl_renderer_set_frame_generation(1);
    EXPECT_TRUE(all_reset()) << "on";
    mark();
    // Method 0 is already in force after the power-on reset, so this call must leave the marks
    // alone. They then serve the real change to 1 below without a second mark().
    EXPECT_EQ(gl_renderer_set_frame_generation_method(0), 0);
    EXPECT_EQ(g_fg.capture.slot[0].valid, 1) << "an unchanged method keeps the slots";
    EXPECT_EQ(gl_renderer_set_frame_generation_method(1), 1);
    EXPECT_TRUE(all_reset()) << "method change";
    EXPECT_EQ(gl_renderer_frame_generation_method(), 1);
    // The method was 1 here, so an unknown number does not keep the old method but falls back to
    // 0.
    EXPECT_EQ(gl_renderer_set_frame_generation_method(7), 0) << "only 1 is reprojection";
    mark();
    gl_renderer_set_frame_generation(0);
    EXPECT_TRUE(all_reset()) << "off";
    EXPECT_EQ(gl_renderer_frame_generation(), 0);
}

TEST_F(FgControl, HoldsAndRates) {
    struct Case {
        const char* what;
        int on, reproject, kind;
        double seconds;
        // Counted from the test clock. With 0, the call must leave both the hold end and the
        // reason untouched.
        uint64_t until_after_ns;  // 0: ignored
        const char* reason;
    };
    // Kind selects the reason text, and the method alters the length: the same 0.25 s gives 250 ms
    // under redraw but 50 ms under reprojection. Kind 1 has no effect under reprojection, and a
    // length of 0 becomes 100 ms.
    const Case cases[] = {
        {"off ignores", 0, 0, 0, 0.25, 0, nullptr},
        {"kind 1 ignored under reprojection", 1, 1, 1, 0.1, 0, nullptr},
        {"kind 1 redraw", 1, 0, 1, 0.1, 100'000'000, "dynres over budget"},
        {"0.25 s under reprojection lasts 0.05 s", 1, 1, 0, 0.25, 50'000'000, "dynres stepped down"},
        {"0 s lasts 0.1 s", 1, 0, 0, 0.0, 100'000'000, "dynres stepped down"},
        {"0.25 s redraw", 1, 0, 0, 0.25, 250'000'000, "dynres stepped down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_fg.ctl.on.store(c.on);
        g_fg.ctl.reproject.store(c.reproject);
        // A hold can only be extended, so the end left by an earlier row would hide a shorter one
        // in the next row if it were not cleared.
        g_fg.ctl.hold_until.store(0);
        g_fg.ctl.hold_reason.store(nullptr);
        gl_renderer_frame_gen_hold(c.kind, c.seconds);
        EXPECT_EQ(g_fg.ctl.hold_until.load(), c.until_after_ns ? s_clock_ns + c.until_after_ns : 0);
        if (c.reason)
            EXPECT_STREQ(g_fg.ctl.hold_reason.load(), c.reason);
        else
            EXPECT_EQ(g_fg.ctl.hold_reason.load(), nullptr);
    }
    // A shorter hold never shortens a longer one.
    g_fg.ctl.on.store(1);
    g_fg.ctl.reproject.store(0);
    g_fg.ctl.hold_until.store(0);
    gl_renderer_frame_gen_hold(0, 0.25);
    // The first hold ends at +250 ms and this one would end at +100 ms. The later end stays, yet
    // the reason is still replaced.
    gl_renderer_frame_gen_hold(1, 0.1);
    EXPECT_EQ(g_fg.ctl.hold_until.load(), s_clock_ns + 250'000'000);
    EXPECT_STREQ(g_fg.ctl.hold_reason.load(), "dynres over budget") << "the reason is the latest";

    gl_renderer_frame_gen_configure(144.0, 0.5);
    EXPECT_EQ(g_fg.ctl.refresh_hz.load(), 144.0);
    // The two rates are taken separately: 144.0 is stored although the 0.5 beside it is refused,
    // which leaves the guest rate at its starting 59.94.
    EXPECT_EQ(g_fg.ctl.guest_hz.load(), 59.94) << "a guest rate of 1 Hz or less is not stored";
    gl_renderer_frame_gen_configure(60.0, 30.0);
    EXPECT_EQ(g_fg.ctl.guest_hz.load(), 30.0);
}

TEST_F(FgControl, RealShare) {
    struct Case {
        const char* what;
        int on, thread, flip_vb;
        double cost, swap, share;
    };
    // The first four rows each change one input of the fifth, and any one of them is enough for a
    // full share of 1.0. In the fifth, cost plus swap is 0.005 s at 30 real frames a second, so
    // 0.85 - 0.15 = 0.70. In the last, 0.031 x 30 = 0.93 would take the share below zero, so it
    // stops at 0.35.
    const Case cases[] = {
        {"off", 0, 1, 2, 0.004, 0.001, 1.0},
        {"no render thread", 1, 0, 2, 0.004, 0.001, 1.0},
        {"one VBlank per flip", 1, 1, 1, 0.004, 0.001, 1.0},
        {"no published cost", 1, 1, 2, 0.0, 0.001, 1.0},
        {"30 fps on 60 Hz", 1, 1, 2, 0.004, 0.001, 0.85 - 0.005 * 30},
        {"clamped low", 1, 1, 2, 0.03, 0.001, 0.35},
    };
    // Both rates are 60, so two VBlanks per flip mean 30 real frames a second, the factor used in
    // the expected share.
    gl_renderer_frame_gen_configure(60.0, 60.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_fg.ctl.on.store(c.on);
        g_rth_on.store(c.thread != 0);
        g_fg.plan.flip_vb.store(c.flip_vb);
        g_fg.ctl.cost_ema_pub.store(c.cost);
        g_fg.swap.cost_ema = c.swap;
        EXPECT_NEAR(gl_renderer_frame_gen_real_share(), c.share, 1e-9);
    }
    // Put back by hand so that a later test does not start with the render-thread flag up or with
    // a leftover swap cost.
    g_rth_on.store(false);
    g_fg.swap.cost_ema = 0.0;
}

TEST_F(FgControl, GuestBoundariesAndHandOvers) {
    // At 30 Hz a guest period is about 33.3 ms, the measure for the two clock steps below.
    gl_renderer_frame_gen_configure(60.0, 30.0);
    fg_note_guest_frame();
    EXPECT_EQ(g_fg.pacing.pace.started, 0u) << "off: nothing noted";
    g_fg.ctl.on.store(1);
    fg_note_guest_frame();
    // Just under one period, so the next boundary counts as on time.
    s_clock_ns += 33'000'000;
    fg_note_guest_frame();
    EXPECT_EQ(g_fg.plan.late.load(), 0);
    // The boundary was due after about 33.3 ms, so this one is some 86.7 ms overdue, beyond the
    // two periods of about 66.7 ms.
    s_clock_ns += 120'000'000;
    fg_note_guest_frame();
    EXPECT_EQ(g_fg.plan.late.load(), 1) << "more than two periods past the expected boundary";

    // The render thread gives the context away.
    g_fg.ctl.on.store(0);
    // With generation off, giving the context away must not mark the sequence as broken.
    fg_context_released();
    EXPECT_EQ(g_fg.ctl.broken, 0);
    g_fg.ctl.on.store(1);
    // Pending with k = 2 and n = 2 leaves one frame to show. The release has to clear pending and
    // count one flushed frame.
    g_fg.plan.pending = 1;
    g_fg.plan.k = 2;
    g_fg.plan.n = 2;
    fg_context_released();
    EXPECT_EQ(g_fg.ctl.broken, 1);
    EXPECT_EQ(g_fg.plan.pending, 0) << "the held real frame was shown";
    EXPECT_EQ(g_fg_stats.flushed.load(), 1u);
    g_fg.plan.pending = 1;
    // The release cleared pending, so it was set again; with k = 3 past n = 2 no frame remains,
    // and the flushed count must stay at 1.
    g_fg.plan.k = 3;
    fg_context_released();
    EXPECT_EQ(g_fg_stats.flushed.load(), 1u) << "no frames were left";
}

// The ring runs a fake executor that keeps the records.
std::vector<std::vector<uint8_t>> s_records;
// Runs parallel to s_records: the same index in both describes one record, in the order of
// execution.
std::vector<uint16_t> s_opcodes;
// Copies the payload bytes, so the test can still inspect them once the ring has stopped.
void keep(void*, const RtRecordHeader* h, const uint8_t* p) {
    s_opcodes.push_back(h->opcode);
    s_records.emplace_back(p, p + h->payload);
}
// The fake executor makes no GL calls, so there is nothing to do when the ring calls this.
void no_context(void*, int) {}

TEST_F(FgControl, SourceRecordCarriesTheLayout) {
    // These vectors are globals outside g_fg, so the fixture does not clear them; a repeated run
    // would otherwise see old records.
    s_records.clear();
    s_opcodes.clear();
    const RtConfig cfg = {k_rt_min_ring_bytes, 2, keep, no_context, nullptr, nullptr};
    ASSERT_EQ(rt_start(&cfg), 1);
    g_rth_on.store(true);
    // The inputs are nearly all distinct, so a swapped or shifted field shows up in the
    // word-by-word comparison.
    const uint32_t keys[3] = {0xA1, 0xB2, 0};
    const int32_t view[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int32_t dist[3] = {300, 301, 302};
    const int32_t vx[3] = {10, 20, 30}, vy[3] = {-1, -2, -3};
    gl_renderer_fg_source(keys, view, dist, vx, vy);  // off: nothing
    g_fg.ctl.on.store(1);
    gl_renderer_fg_source(keys, view, dist, vx, vy);
    // Leaves a record open between begin and commit. A source call made in that gap must be
    // dropped, without disturbing the open record.
    uint8_t* open = rt_cmd_begin(RT_OP_SET_DITHER, 0, 4);
    ASSERT_NE(open, nullptr);
    gl_renderer_fg_source(keys, view, dist, vx, vy);  // refused: nothing
    std::memset(open, 0, 4);
    rt_cmd_commit();
    // Lets the executor finish the committed records before recording is switched off and the ring
    // is stopped; the vectors are read only after that.
    rt_drain();
    g_rth_on.store(false);
    gl_renderer_fg_source(keys, view, dist, vx, vy);  // not recording: nothing
    rt_stop();
    // Of the four source calls only the second gets through, followed by the dither record.
    ASSERT_EQ(s_opcodes.size(), 2u);
    EXPECT_EQ(s_opcodes[0], RT_OP_FG_SOURCE);
    EXPECT_EQ(s_opcodes[1], RT_OP_SET_DITHER);
    // 21 words of 4 bytes: 3 keys, 6 vertex coordinates, 9 view values and 3 distances.
    ASSERT_EQ(s_records[0].size(), 84u);
    int32_t w[21];
    // Copied out because the record is a byte vector, which should not be read through an int32_t
    // pointer.
    std::memcpy(w, s_records[0].data(), sizeof w);
    // The layout differs from the argument order: the vertices come right after the keys, as x, y
    // pairs, and the view and distances follow.
    const int32_t want[21] = {0xA1, 0xB2, 0, 10, -1, 20, -2, 30, -3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 300, 301, 302};
    for (int k = 0; k < 21; ++k) EXPECT_EQ(w[k], want[k]) << k;
    // The capture takes it for the next triangle.
    fg_power_on_reset();
    // A header built by hand feeds the copied payload straight to the capture, with no ring
    // involved.
    RtRecordHeader h = {};
    h.opcode = RT_OP_FG_SOURCE;
    h.payload = 84;
    fg_capture_record(&h, s_records[0].data());
    EXPECT_EQ(g_fg.capture.src_valid, 1);
    EXPECT_EQ(std::memcmp(g_fg.capture.src, want, sizeof want), 0);
}

// The fake executor publishes measured generations while readers take
// snapshots: every snapshot is a pair the writer made (cost = 1000 x count).
TEST_F(FgControl, CostSnapshotIsConsistentAgainstAWriter) {
    std::atomic<bool> stop{false};
    std::atomic<bool> reading{false};
    std::thread writer([&] {
        // Under load the writer could otherwise finish before any snapshot.
        while (!reading.load()) std::this_thread::yield();
        for (uint64_t i = 1; i <= 20000; ++i) {
            fg_gen_cost_add(1000);
            // The plain counters are written as well, so that ThreadSanitizer sees the counts and
            // JSON calls read them while they change.
            g_fg_stats.generated.fetch_add(1, std::memory_order_relaxed);
            g_fg.ctl.cost_ema_pub.store(double(i) * 1e-6, std::memory_order_relaxed);
            g_fg_stats.src_seen.fetch_add(1, std::memory_order_relaxed);
        }
        stop.store(true);
    });
    char buf[4096];
    int snapshots = 0;
    // The body runs at least once, and its first step releases the waiting writer, so snapshots
    // overlap the writes.
    do {
        reading.store(true);
        uint64_t gen = 0, measured = 0, ns = 0;
        const uint64_t r = gl_renderer_frame_gen_costs(&gen, &measured, &ns);
        EXPECT_EQ(r, ns);
        // Every sample adds 1000 ns, so count and sum must agree: 5 samples with 4000 ns would
        // mean the two were read on either side of an update.
        ASSERT_EQ(ns, measured * 1000) << "a torn snapshot";
        ASSERT_GT(gl_renderer_frame_gen_json(buf, sizeof buf), 0);
        uint64_t g = 0, real = 0;
        gl_renderer_frame_gen_counts(&g, &real);
        // Both outputs may be null; the call must accept that while the writer runs.
        gl_renderer_frame_gen_counts(nullptr, nullptr);
        ++snapshots;
    } while (!stop.load());
    writer.join();
    uint64_t measured = 0;
    // After the join every sample is visible, so the total is exact: 20,000 x 1000 = 20,000,000
    // ns. The outputs not wanted are passed as null.
    EXPECT_EQ(gl_renderer_frame_gen_costs(nullptr, &measured, nullptr), 20000u * 1000u);
    EXPECT_EQ(measured, 20000u);
    EXPECT_GT(snapshots, 0);
}

// A strict reader of one flat object: members whose values are numbers,
// texts or arrays of numbers. The member names in order, or empty on a fault.
std::vector<std::string> members(const std::string& s) {
    // The lambdas share the cursor i, and each moves it past what it accepts. At i == s.size() a
    // std::string yields a null character, so cut-off input fails the next comparison.
    std::vector<std::string> out;
    size_t i = 0;
    auto fail = [&] { return std::vector<std::string>(); };
    auto number = [&] {
        const size_t b = i;
        if (s[i] == '-') ++i;
        while (i < s.size() && (std::isdigit(uint8_t(s[i])) || s[i] == '.')) ++i;
        return i > b;
    };
    // Takes everything up to the next quote and leaves i just behind it. Values are passed over
    // with a null t; only keys are kept.
    auto text = [&](std::string* t) {
        if (s[i] != '"') return false;
        const size_t e = s.find('"', i + 1);
        if (e == std::string::npos) return false;
        if (t) *t = s.substr(i + 1, e - i - 1);
        i = e + 1;
        return true;
    };
    if (s.empty() || s[i++] != '{') return fail();
    // One pass per member. For {"a":1,"b":[0,2]} the first pass stores a and steps over the comma;
    // the second stores b and ends at the brace.
    while (i < s.size()) {
        std::string key;
        if (!text(&key) || s[i++] != ':') return fail();
        if (s[i] == '"') {
            if (!text(nullptr)) return fail();
        } else if (s[i] == '[') {
            ++i;
            while (true) {
                // A number is required before the bracket is looked at, so an empty array is a
                // fault, as is a comma just before the closing bracket.
                if (!number()) return fail();
                if (s[i] == ']') break;
                if (s[i++] != ',') return fail();
            }
            ++i;
        } else if (!number()) {
            return fail();
        }
        out.push_back(key);
        // The brace must be the last character; anything after it makes the whole text a fault.
        if (s[i] == '}') return i + 1 == s.size() ? out : fail();
        if (s[i++] != ',') return fail();
    }
    return fail();
}

TEST_F(FgControl, JsonParsesWithItsMembersInOrder) {
    gl_renderer_set_frame_generation(1);
    gl_renderer_frame_gen_configure(144.0, 30.0);
    g_fg_stats.src_seen.store(12);
    // Makes the trip below set the breaker up afresh, so the report shows its first back-off and a
    // count of exactly one trip.
    g_fg.pacing.brk_init = 0;
    fg_trip("guest late");
    std::snprintf(g_fg.plan.noplan_why, sizeof g_fg.plan.noplan_why, "older list invalid");
    char buf[4096];
    const int n = gl_renderer_frame_gen_json(buf, sizeof buf);
    ASSERT_GT(n, 0);
    ASSERT_LT(n, int(sizeof buf));
    // The report holds only the members, without braces, so they are added here to form an object.
    const std::string json = "{" + std::string(buf) + "}";
    const std::vector<std::string> want = {
        "enabled", "active", "forced", "generated", "real", "flips", "dups", "flushed", "not_planned", "last_n",
        "slots", "flip_vblanks", "refresh_hz", "real_ms", "gen_ms", "gen_cpu_ms", "gen_gpu_ms", "swap_ms",
        "match_ms", "prims", "views", "pairs", "inliers", "src_triangles", "breaker_s", "trips", "last_trip",
        "held_s", "last_hold", "swaps", "gen_samples", "gen_cold", "gen_probes", "ignored_late", "ignored_bp",
        "real_cpu_ms", "real_gpu_ms", "ceiling", "trips_late", "trips_backed_up", "trips_behind", "place_camera",
        "place_object", "place_neighbour", "place_unchanged", "skip_unplaced", "rp_older", "pz_scale",
        "cam_angle_deg", "cam_shift", "clamped", "guessed", "verdict_ok", "rejected", "reject_why", "noplan_why",
        "rp_ms", "rp_zn", "reprojected", "reproject_fallback", "reproject", "np", "end_ahead", "end_bp",
        "end_phase", "repeated", "repeat_few_pairs", "repeat_no_room", "repeat_refused", "repeat_still", "repeat_why"};
    // A parse fault gives an empty list, so this one comparison covers the syntax, the names and
    // their order.
    EXPECT_EQ(members(json), want) << json;
    // These pin the values and the number of decimals. The closing comma matters: "trips":1 alone
    // would also match 12.
    for (const char* part : {"\"enabled\":1,", "\"active\":0,", "\"refresh_hz\":144.0,", "\"src_triangles\":12,",
                             "\"breaker_s\":0.50,", "\"trips\":1,", "\"last_trip\":\"guest late\"",
                             "\"last_hold\":\"\"", "\"ceiling\":15,", "\"trips_late\":1,", "\"cam_angle_deg\":0.000,",
                             "\"noplan_why\":\"older list invalid\"", "\"rp_ms\":[0.000,0.000,0.000]",
                             "\"np\":[0,0,0,0]"})
        EXPECT_NE(json.find(part), std::string::npos) << part;
    // A null buffer or a size of 0 gives 0, not the length that would have been needed.
    EXPECT_EQ(gl_renderer_frame_gen_json(nullptr, 0), 0);
    EXPECT_EQ(gl_renderer_frame_gen_json(buf, 0), 0);
}

// The report is read from other threads while planning runs on the render
// thread: it sets nothing up and changes nothing, even when the method moved
// on since the breaker was set up.
TEST_F(FgControl, JsonOnlyReadsTheRenderThreadsState) {
    char buf[4096];
    ASSERT_GT(gl_renderer_frame_gen_json(buf, sizeof buf), 0);
    // After a reset nothing is set up, and the report must leave it so while still giving the
    // starting ceiling of 15.
    EXPECT_EQ(g_fg.pacing.brk_init, 0);
    EXPECT_FALSE(g_fg.pacing.cost_init);
    EXPECT_FALSE(g_fg.pacing.ceil_init);
    EXPECT_NE(std::string(buf).find("\"ceiling\":15,"), std::string::npos) << "the ceiling it starts at";

    fg_trip("guest late");  // the breaker set up for redraw
    fg_cost_ready();
    ASSERT_EQ(g_fg.pacing.brk_init, 1);
    // Stored directly, not through the setter, so the breaker stays set up for redraw while the
    // method already says reprojection. That mismatch is what could tempt a reader into setting it
    // up again.
    g_fg.ctl.reproject.store(1);
    // Copies taken before the report; the fields compared below must still equal them afterwards.
    const FgBreaker brk = g_fg.pacing.brk;
    const FgCostEstimator cost = g_fg.pacing.cost;
    ASSERT_GT(gl_renderer_frame_gen_json(buf, sizeof buf), 0);
    EXPECT_EQ(g_fg.pacing.brk_init, 1) << "the breaker is not set up again";
    EXPECT_EQ(g_fg.pacing.brk.trips, brk.trips);
    EXPECT_EQ(g_fg.pacing.brk.open_until, brk.open_until);
    EXPECT_EQ(g_fg.pacing.brk.first_backoff, brk.first_backoff);
    EXPECT_EQ(g_fg.pacing.cost.cap_outliers, cost.cap_outliers) << "no estimator field written";
    EXPECT_EQ(g_fg.pacing.cost.estimate, cost.estimate);
    EXPECT_NE(std::string(buf).find("\"trips\":1,"), std::string::npos) << buf;
    g_fg.ctl.reproject.store(0);
}

}  // namespace
