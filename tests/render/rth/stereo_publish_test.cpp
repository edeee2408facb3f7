// The published stereo pair against the present side across the hand-over:
// the emulation thread publishes only while it holds the context (the take
// guard, as gl_renderer_stereo_publish does through gl_rth_acquire) and the
// render thread reads the pair while executing present records, as the
// side-by-side present does. Fake make-current and executor, no GL; built
// alone for the thread-check build too (label "threads").
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "render/gl/gl_present_frame.h"
#include "render/gl/rt_ring.h"

namespace {

// The pair state with the layout the renderer keeps: two pairs, the index of
// the published one and its valid flag.
struct PublishedPairs {
    int valid = 0, current = 0;
    GlStereoPair pair[2] = {};
    uint64_t id[2] = {};
};

PublishedPairs* g_pairs = nullptr;
std::atomic<int> g_torn{0}, g_stale{0}, g_presents{0}, g_context_users{0}, g_context_overlaps{0};

// What pair `id` holds in every field, so a torn read shows.
GlStereoPair pair_of(uint64_t id) {
    GlStereoPair p{};
    p.tex[0] = GLuint(2 * id + 1);
    p.tex[1] = GLuint(2 * id + 2);
    p.w[0] = p.w[1] = 320 + int(id % 7);
    p.h[0] = p.h[1] = 240;
    p.origin_x = int(id % 64);
    p.origin_y = int(id % 32);
    p.src_w = 320;
    p.src_h = 240;
    p.cycles = id * 564480;
    return p;
}

// Emulation thread, context held: fill the other pair, then flip to it.
void publish(uint64_t id) {
    PublishedPairs& s = *g_pairs;
    const int next = (s.current & 1) ^ 1;
    s.pair[next] = pair_of(id);
    s.id[next] = id;
    s.current = next;
    s.valid = 1;
}

// Render thread: a present record carries the id published before it was recorded.
void exec(void*, const RtRecordHeader* h, const uint8_t* payload) {
    if (h->opcode != RT_OP_PRESENT_VRAM || h->payload < 8) return;
    uint64_t at_record = 0;
    std::memcpy(&at_record, payload, 8);
    const PublishedPairs& s = *g_pairs;
    g_presents.fetch_add(1);
    if (!s.valid) {
        if (at_record) g_stale.fetch_add(1);
        return;
    }
    const int cur = s.current & 1;
    const uint64_t id = s.id[cur];
    const GlStereoPair want = pair_of(id), got = s.pair[cur];
    if (std::memcmp(&want, &got, sizeof want) != 0) g_torn.fetch_add(1);
    if (id < at_record) g_stale.fetch_add(1);
}

void make_current(void*, int on) {
    if (on) {
        if (g_context_users.fetch_add(1) != 0) g_context_overlaps.fetch_add(1);
    } else {
        g_context_users.fetch_sub(1);
    }
}

TEST(StereoPublish, ThePresentSideSeesWholePairsPublishedUnderTheTakeGuard) {
    PublishedPairs pairs;
    g_pairs = &pairs;
    g_torn = g_stale = g_presents = g_context_overlaps = 0;
    g_context_users = 0;
    make_current(nullptr, 1);  // the emulation thread holds the context before the start
    const RtConfig c = {k_rt_min_ring_bytes, 2, exec, make_current, nullptr, nullptr};
    ASSERT_EQ(rt_start(&c), 1);
    constexpr uint64_t k_frames = 3000;
    uint64_t published = 0;
    for (uint64_t frame = 1; frame <= k_frames; ++frame) {
        for (int i = 0; i < 2; ++i) {
            uint8_t* p = rt_cmd_begin(RT_OP_PRESENT_VRAM, 0, 8);
            ASSERT_NE(p, nullptr);
            std::memcpy(p, &published, 8);
            rt_cmd_commit();
        }
        rt_frame_end();
        if (frame % 3 != 0) {
            // A pair ends on the emulation thread: take the context, publish,
            // give it back at the frame boundary.
            rt_acquire("stereo_publish");
            publish(++published);
            rt_release();
        }
    }
    rt_drain();
    rt_stop();
    EXPECT_EQ(g_presents.load(), int(2 * k_frames));
    EXPECT_EQ(g_torn.load(), 0) << "a present saw half of one pair and half of another";
    EXPECT_EQ(g_stale.load(), 0) << "a present recorded after a publish saw an older pair";
    EXPECT_EQ(g_context_overlaps.load(), 0) << "the context was current on two threads";
    make_current(nullptr, 0);
    g_pairs = nullptr;
}

}  // namespace
