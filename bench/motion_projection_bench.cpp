// Motion sets and projection replay: one frame's pairing and blend of 2,000
// tracked matrices, and one RTPT through the replaying projection hook.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "mods/session/mod_guest_memory.h"
#include "render/effects/trackers/motion.h"
#include "render/effects/trackers/projection.h"
#include "render/gl/gl_state.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/include/cpu_state.h"

namespace {

// Drives two trackers with synthetic guest data. The motion benchmark writes 2,000 matrices of 32
// bytes from this address, then tracks, pairs and blends them frame by frame. The projection
// benchmarks run the same 1,000 RTPT sites with and without a captured history, so their
// difference is the cost of replaying.
constexpr uint32_t k_base = 0x80100000;
constexpr int k_matrices = 2000;

// Matrix i turned a little further about z each frame, and moved.
void write_matrices(int frame) {
    for (int i = 0; i < k_matrices; ++i) {
        const double a = 0.01 * (i % 100) + 0.02 * frame;
        // A record is nine halfwords at bytes 0 to 17, two bytes of padding, and three translation
        // words from byte 20 to 31.
        const uint32_t at = k_base + 32u * uint32_t(i);
        // 4096 stands for 1.0. For i = 50 in frame 0 the angle is 0.5, giving c = 3595 and s =
        // 1964.
        const int16_t c = int16_t(std::lround(std::cos(a) * 4096)), s = int16_t(std::lround(std::sin(a) * 4096));
        const int16_t m[9] = {c, int16_t(-s), 0, s, c, 0, 0, 0, 4096};
        for (int k = 0; k < 9; ++k) psx_mod_write_half(at + 2u * k, uint16_t(m[k]));
        for (int k = 0; k < 3; ++k) psx_mod_write_word(at + 20u + 4u * k, uint32_t(i * 10 + frame * 3 + k));
    }
}

void BM_MotionPrepareApply2000(benchmark::State& st) {
    PSXMotionSet* set = psx_motion_set_create(k_matrices);
    int frame = 0;
    uint64_t pairs = 0;
    for (auto _ : st) {
        // Writing the matrices, opening the frame and tracking are left out of the timing, which
        // covers prepare and apply alone.
        st.PauseTiming();
        write_matrices(frame);
        // The matrices are written with the same frame number before the increment, and the set
        // must be opened before the tracking calls that fill it.
        psx_motion_begin(set, frame++);
        for (int i = 0; i < k_matrices; ++i)
            psx_motion_track(set, PSX_MOTION_MATRIX, k_base + 32u * uint32_t(i), int32_t(i));
        st.ResumeTiming();
        pairs += psx_motion_prepare(set, nullptr, nullptr);
        psx_motion_apply(set, 0.5);
    }
    st.counters["pairs_per_frame"] = double(pairs) / double(st.iterations());
    psx_motion_set_destroy(set);
}
BENCHMARK(BM_MotionPrepareApply2000)->Unit(benchmark::kMicrosecond);

constexpr int k_sites = 1000;
constexpr uint32_t k_rtpt = 0x0280030;

// Gives site i its own return address, 8 bytes from the last, and its own translation. Between
// frames x alone moves, by 4: site 10 has x = 10 in frame 0 and 14 in frame 1.
void set_site(CPUState* cpu, int i, int frame) {
    cpu->gpr[31] = 0x80020000u + 8u * uint32_t(i);
    // The GTE packs two matrix entries into a word, so these five words are the identity, with
    // 0x1000 as 1.0.
    const uint32_t rt[5] = {0x1000, 0, 0x1000, 0, 0x1000};
    for (uint8_t k = 0; k < 5; ++k) gte_write_ctrl(cpu, k, rt[k]);
    gte_write_ctrl(cpu, 5, uint32_t(i + frame * 4));
    gte_write_ctrl(cpu, 6, uint32_t(-i));
    // Vertex depths run from -300 to 900, so adding 3000 keeps all three points in front of the
    // viewer, at 2700 or more.
    gte_write_ctrl(cpu, 7, 3000);
}

void setup_gte(CPUState* cpu) {
    std::memset(cpu, 0, sizeof *cpu);
    // The screen offset is 16.16 fixed point: 0xA0 and 0x78 in the high halves centre the picture
    // at 160, 120. Register 26 holds the projection distance, 500.
    gte_write_ctrl(cpu, 24, 0x00A00000);
    gte_write_ctrl(cpu, 25, 0x00780000);
    gte_write_ctrl(cpu, 26, 500);
    // Each vertex is a word with y above x, then z: the first is (100, 50, 200), the second (128,
    // -100, -300), the third (32, 256, 900).
    const uint32_t data[6] = {0x00320064, 200, 0xFF9C0080, uint32_t(-300), 0x01000020, 900};
    for (uint8_t k = 0; k < 6; ++k) gte_write_data(cpu, k, data[k]);
}

// One pass over the sites; with `h` replaying, every RTPT is replaced.
void run_pass(benchmark::State& st, ProjectionHistory* h) {
    CPUState cpu;
    setup_gte(&cpu);
    // Two frames are captured before timing, with the sites moved between them. The plain
    // benchmark passes null and goes straight to the loop.
    if (h)
        for (int frame = 0; frame < 2; ++frame) {
            psx_projection_capture_begin(h);
            for (int i = 0; i < k_sites; ++i) {
                set_site(&cpu, i, frame);
                gte_execute(&cpu, k_rtpt);
            }
            psx_projection_capture_end(h, 1, 100.0);
        }
    // This flag is global, so it is cleared again at the end of the function.
    g_pass_active = 1;
    for (auto _ : st) {
        // Called with a null history too, so both benchmarks run the same loop.
        psx_projection_replay_begin(h, 32768);
        for (int i = 0; i < k_sites; ++i) {
            // Frame 1 repeats the return addresses and translations of the last captured frame.
            set_site(&cpu, i, 1);
            gte_execute(&cpu, k_rtpt);
        }
        psx_projection_replay_end(h);
        benchmark::DoNotOptimize(cpu.gte[14]);
    }
    PSXProjectionStats s;
    psx_projection_stats(h, &s);
    // Shows in the results whether the projections were in fact replayed.
    st.counters["replayed_per_pass"] = double(s.replayed);
    st.SetItemsProcessed(int64_t(st.iterations()) * k_sites);
    g_pass_active = 0;
}

void BM_ProjectionReplayRtpt(benchmark::State& st) {
    ProjectionHistory* h = psx_projection_create(k_sites);
    run_pass(st, h);
    psx_projection_destroy(h);
}
BENCHMARK(BM_ProjectionReplayRtpt);

// The same loop without a history: what the hook adds is the difference.
void BM_ProjectionPlainRtpt(benchmark::State& st) { run_pass(st, nullptr); }
BENCHMARK(BM_ProjectionPlainRtpt);

}  // namespace
