// The screenshot hand-off. Each request keeps its own place in a queue, so a
// second request never replaces a first one that was not taken yet, and each
// sequence number stands for exactly one file.
#include "frontend/present/present_shot.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "debug/server/debug_server_core.h"
#include "frontend/command_line.h"
#include "runtime/gpu/core/gpu_backend.h"

namespace {

struct ShotQueue {
    char paths[PRESENT_SHOT_QUEUE][PRESENT_SHOT_PATH_MAX];
    int head, count;
    uint64_t queued;  // requests ever queued (tickets handed out)
};

std::mutex s_present_shot_mtx;
ShotQueue s_shots;
std::atomic<uint64_t> s_present_shot_seq{0};
std::atomic<int> s_present_shot_ok{0};
// Results of the latest shots, by sequence number modulo the size.
constexpr int k_result_ring = 64;
std::atomic<int8_t> s_results[k_result_ring];

bool vulkan_live() { return gr_backend() == 2; }

}  // namespace

extern "C" int present_shot_request_from(const char* path, int origin, uint64_t* ticket) {
    if (!path || !path[0] || g_headless || vulkan_live()) return 0;
    // Copied only after the bounds check: a long path is refused, never cut.
    const size_t n = strnlen(path, PRESENT_SHOT_PATH_MAX);
    if (n >= PRESENT_SHOT_PATH_MAX) return 0;
    if (origin != PRESENT_SHOT_LOCAL && !debug_bare_file_name(path)) return 0;
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    if (s_shots.count >= PRESENT_SHOT_QUEUE) return 0;
    char* slot = s_shots.paths[(s_shots.head + s_shots.count) % PRESENT_SHOT_QUEUE];
    std::memcpy(slot, path, n);
    slot[n] = 0;
    s_shots.count++;
    s_shots.queued++;
    if (ticket) *ticket = s_shots.queued;
    return 1;
}

extern "C" int present_shot_request(const char* path) {
    return present_shot_request_from(path, PRESENT_SHOT_LOCAL, nullptr);
}

extern "C" int psx_video_telemetry_capture(const char* path) {
    return present_shot_request_from(path, PRESENT_SHOT_LOCAL, nullptr);
}

extern "C" int present_shot_take(char* out, int size) {
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    if (s_shots.count == 0) return 0;
    const char* path = s_shots.paths[s_shots.head];
    if (out && size > 0) {
        const size_t n = strnlen(path, size_t(size) - 1);
        std::memcpy(out, path, n);
        out[n] = 0;
    }
    s_shots.head = (s_shots.head + 1) % PRESENT_SHOT_QUEUE;
    s_shots.count--;
    return 1;
}

extern "C" void present_shot_done(int ok) {
    s_present_shot_ok.store(ok ? 1 : 0);
    const uint64_t seq = s_present_shot_seq.load() + 1;
    s_results[seq % k_result_ring].store(int8_t(ok ? 1 : 0));
    s_present_shot_seq.fetch_add(1);
}

extern "C" uint64_t present_shot_seq(void) { return s_present_shot_seq.load(); }
extern "C" int present_shot_ok(void) { return s_present_shot_ok.load(); }

extern "C" int present_shot_result(uint64_t ticket) {
    const uint64_t seq = s_present_shot_seq.load();
    if (ticket == 0 || ticket > seq) return -1;
    if (seq - ticket >= uint64_t(k_result_ring)) return -2;
    return s_results[ticket % k_result_ring].load();
}

extern "C" int present_shot_pending(void) {
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    return s_shots.count;
}

extern "C" void present_shot_power_on_reset(void) {
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    s_shots = {};
    s_present_shot_seq.store(0);
    s_present_shot_ok.store(0);
    for (auto& r : s_results) r.store(0);
}
