// The frame-generation capture step over a recorded stream of 20,000 mixed
// records (state, held positions, depths and sources, triangles of every kind,
// rectangles and fills), drawn alternately into two display buffers so that
// slots close as in a game.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/thread/rt_ring.h"

namespace {

// Builds a fixed stream of records once, then times the capture call over all of it. The headers,
// payloads and draw areas are parallel arrays: index i in each describes the same record, and only
// add appends to them, so they stay the same length. Each turn of make_stream writes a triangle's
// source, held position and depth records just before its draw. The timed loop replays the stream
// in order, setting the global draw area ahead of each capture call.
struct Stream {
    std::vector<RtRecordHeader> headers;
    std::vector<std::vector<int32_t>> payloads;
    std::vector<int> area_y;  // the draw area each record runs under
    int triangles = 0;
    void add(uint16_t op, std::vector<int32_t> w, int y) {
        RtRecordHeader h = {};
        h.opcode = op;
        // The payload size is in bytes, four per word, and has to be read before w is moved from
        // below.
        h.payload = uint32_t(w.size() * 4);
        headers.push_back(h);
        payloads.push_back(std::move(w));
        area_y.push_back(y);
        if ((op >= 9 && op <= 12) || op == RT_OP_PROJECTED_TRIANGLE) ++triangles;
    }
};

Stream make_stream(int count) {
    Stream s;
    int y = 0;
    // The limit counts records, not turns, and is tested only between turns, so a triangle is not
    // cut off from the records before it. A count of 20,000 is met exactly after 4,700 turns:
    // 18,800 triangle records, 1,176 modulations and rectangles, and 24 for the 12 frame starts.
    for (int i = 0; s.headers.size() < size_t(count); ++i) {
        if (i % 400 == 0) {
            // The first frame goes to 256 and the twelfth to 0, so the buffers still alternate
            // when the stream is replayed.
            y = y ? 0 : 256;  // the next frame, in the other buffer
            s.add(RT_OP_SET_DRAW_AREA, {0, y, 319, y + 239}, y);
            s.add(RT_OP_FILL_RECT, {0, y, 320, 240, 0}, y);
        }
        // Shapes stay inside the 320 x 240 area: x reaches at most 299 and the row offset 219, and
        // the largest shape adds 16.
        const int x = (i * 7) % 300, v = y + (i * 3) % 220;
        switch (i % 8) {
            case 0: s.add(RT_OP_SET_COLOR_MODULATION, {128, 128, 128, 0x808080}, y); break;
            case 1: s.add(RT_OP_DRAW_TEXTURED_RECT, {x, v, 16, 16, 0, 0, 16, 480, 7}, y); break;
            default: break;
        }
        const uint32_t key = 0x1000u + uint32_t(i);
        std::vector<int32_t> src = {int32_t(key), int32_t(key + 1), int32_t(key + 2), x, v, x + 10, v, x, v + 10};
        for (int k = 0; k < 12; ++k) src.push_back(100 + k);
        s.add(RT_OP_FG_SOURCE, src, y);
        s.add(RT_OP_SET_PRECISE_TRIANGLE, {1, x << 16, v << 16, (x + 10) << 16, v << 16, x << 16, (v + 10) << 16}, y);
        s.add(RT_OP_SET_DEPTH_TRIANGLE, {1, 0x447a0000, 0x447a0000, 0x447a0000}, y);
        switch (i % 5) {
            case 0: s.add(RT_OP_DRAW_FLAT_TRIANGLE, {x, v, x + 10, v, x, v + 10, 0x1234}, y); break;
            case 1: s.add(RT_OP_DRAW_GOURAUD_TRIANGLE, {x, v, 1, x + 10, v, 2, x, v + 10, 3}, y); break;
            case 2:
                s.add(RT_OP_DRAW_TEXTURED_TRIANGLE,
                      {x, v, 0, 0, x + 10, v, 10, 0, x, v + 10, 0, 10, 16, 480, 7}, y);
                break;
            case 3:
                s.add(RT_OP_DRAW_SHADED_TEXTURED_TRIANGLE,
                      {x, v, 0, 0, 1, x + 10, v, 10, 0, 2, x, v + 10, 0, 10, 3, 16, 480, 7, 0}, y);
                break;
            default: {
                // The 24 doubles, eight per vertex, fill words 0 to 47, so the integer fields
                // start at word 48.
                std::vector<int32_t> w(54, 0);
                const double tri[24] = {double(x), double(v), 1, 0, 0, 1, 1, 1, double(x + 10), double(v), 1, 10, 0,
                                        1, 1, 1, double(x), double(v + 10), 1, 0, 10, 1, 1, 1};
                std::memcpy(w.data(), tri, sizeof tri);
                w[48] = 7;
                w[49] = 16;
                w[50] = 480;
                s.add(RT_OP_PROJECTED_TRIANGLE, w, y);
                break;
            }
        }
    }
    return s;
}

void BM_FgCaptureStream(benchmark::State& state) {
    const Stream s = make_stream(20000);
    fg_power_on_reset();
    const int32_t a[4] = {0, 0, 320, 240}, b[4] = {0, 256, 320, 240};
    fg_note_display(a);
    fg_note_display(b);
    for (auto _ : state) {
        for (size_t i = 0; i < s.headers.size(); ++i) {
            const int y = s.area_y[i];
            g_gl_draw.area_x1 = 0;
            g_gl_draw.area_y1 = y;
            g_gl_draw.area_x2 = 319;
            g_gl_draw.area_y2 = y + 239;
            fg_capture_record(&s.headers[i], reinterpret_cast<const uint8_t*>(s.payloads[i].data()));
        }
    }
    const double records = double(s.headers.size()) * double(state.iterations());
    state.SetItemsProcessed(int64_t(records));
    // Inverting the rate gives seconds per record, which the console prints with an SI prefix:
    // 20,000 records in 1 ms show as 50n.
    state.counters["ns_per_record"] =
        benchmark::Counter(double(s.headers.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    state.counters["ns_per_triangle"] =
        benchmark::Counter(double(s.triangles), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
    state.counters["records"] = double(s.headers.size());
    state.counters["triangles"] = double(s.triangles);
    fg_power_on_reset();
}
BENCHMARK(BM_FgCaptureStream)->Unit(benchmark::kMicrosecond);

}  // namespace
