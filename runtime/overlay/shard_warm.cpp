// The image-warm thread: a few seconds after start-up it maps the images of
// small shards of the overlay region into the process, so that the loader's
// own load of one later finds it mapped already. It shares only its job list,
// one state word per index entry and two counters with the loader.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "runtime/core/memory/coherence.h"
#include "runtime/host/env.h"
#include "runtime/host/host_library.h"
#include "runtime/overlay/shard_loader.h"

// Queues small shards from the cache index and opens their libraries ahead of the loader.
// overlay_image_warm_start moves the chosen slots from WARM_IDLE to WARM_QUEUED, copies their
// paths into a job list and gives that list to a new thread. After the delay the thread opens each
// image still queued and marks its slot loaded or failed. Claim and release are the other side of
// the slot: both sides change its state by compare-exchange, so just one of them wins a queued
// entry. overlay_image_warm_stop ends and joins the thread, which has to happen before a reset.
std::atomic<int> g_overlay_image_warm_pending{0};
// Counts the modules that reached WARM_LOADED; a later release does not lower it.
std::atomic<int> g_overlay_image_warm_loaded{0};

// Holds its own copy of the path, so the thread does not read the cache index.
struct ImageWarmJob {
    int32_t entry;
    char path[kCachePathMax];
};

// Allocated with room for all jobs behind the header. The thread frees it, or
// overlay_image_warm_start does when no thread came to run.
struct ImageWarmJobs {
    int32_t count;
    ImageWarmJob job[1];  // count of them
};

namespace {

constexpr uint32_t kWarmRegion = 0x10000u;
constexpr uint32_t kWarmFloorLimit = 0x90000u;
constexpr int kWarmMaxFunctions = 8;
constexpr int kWarmNice = 5;  // below normal

// One slot per cache index entry. The module is stored before the state becomes WARM_LOADED, so
// whoever sees that state with acquire order also sees the module.
struct ImageWarmSlot {
    std::atomic<int32_t> state{WARM_IDLE};
    std::atomic<void*> module{nullptr};
};
ImageWarmSlot s_image_warm[kCacheIdxCap];

struct WarmThread {
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex.
    bool stop = false;
    std::chrono::steady_clock::time_point not_before;
    // Stays set after the thread has finished its jobs, until overlay_image_warm_stop joins and
    // deletes it.
    std::thread* thread = nullptr;
};
WarmThread s_warm;
std::atomic<uint32_t> s_warm_delay_ms{5000};
std::atomic<void (*)(int)> s_after_load_hook{nullptr};
bool s_atexit_registered = false;

ImageWarmJobs* alloc_jobs(int count) {
    // The struct already contains the first job, so three jobs need space for two more.
    const size_t bytes = sizeof(ImageWarmJobs) + sizeof(ImageWarmJob) * size_t(count > 1 ? count - 1 : 0);
    auto* jobs = static_cast<ImageWarmJobs*>(std::calloc(1, bytes));
    if (jobs) jobs->count = 0;
    return jobs;
}

// A value beginning with 0, N or n switches warming off; without the variable it stays on.
bool warm_switched_off() {
    const char* v = env_text("PSX_OVERLAY_IMAGE_WARM");
    return v && (v[0] == '0' || v[0] == 'N' || v[0] == 'n');
}

bool is_warm_job(const ShardCacheEntry& e) {
    return e.region == kWarmRegion && !e.suppressed && e.functions >= 1 && e.functions <= kWarmMaxFunctions;
}

// Returns false once a stop was asked for.
bool wait_until_due() {
    std::unique_lock<std::mutex> lock(s_warm.mutex);
    // The predicate covers spurious wake-ups and a stop that was asked for before the wait began.
    s_warm.wake.wait_until(lock, s_warm.not_before, [] { return s_warm.stop; });
    return !s_warm.stop;
}

bool stop_asked() {
    std::lock_guard<std::mutex> lock(s_warm.mutex);
    return s_warm.stop;
}

void stop_at_exit() { overlay_image_warm_stop(); }

}  // namespace

extern "C" void overlay_image_warm_main(ImageWarmJobs* jobs) {
    // A refusal to lower the priority changes nothing else.
    (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWarmNice);
    const bool run = wait_until_due();
    // Runs through the list even after a stop, so that the pending count drops for each job and
    // the list is freed.
    for (int i = 0; jobs && i < jobs->count; ++i) {
        const ImageWarmJob& job = jobs->job[i];
        ImageWarmSlot& slot = s_image_warm[job.entry];
        // An entry the loader has claimed by now is no longer queued and is passed over.
        if (run && !stop_asked() && slot.state.load(std::memory_order_acquire) == WARM_QUEUED) {
            void* module = host_library_open(job.path, nullptr, 0);
            slot.module.store(module, std::memory_order_release);
            // Runs between storing the module and settling the state, the window in which a test
            // can have the loader claim the entry.
            if (auto hook = s_after_load_hook.load(std::memory_order_acquire)) hook(job.entry);
            int32_t expected = WARM_QUEUED;
            // Succeeds only if nobody claimed the entry during the load. A failed open ends in
            // WARM_FAILED, which later starts do not queue again.
            if (slot.state.compare_exchange_strong(expected, module ? WARM_LOADED : WARM_FAILED,
                                                   std::memory_order_acq_rel)) {
                if (module) g_overlay_image_warm_loaded.fetch_add(1, std::memory_order_relaxed);
            } else {
                // The loader claimed the slot meanwhile: it loads on its own.
                slot.module.store(nullptr, std::memory_order_release);
                host_library_close(module);
                slot.state.store(WARM_IDLE, std::memory_order_release);
            }
        }
        g_overlay_image_warm_pending.fetch_sub(1, std::memory_order_acq_rel);
    }
    std::free(jobs);
}

extern "C" void overlay_image_warm_start(void) {
    // A second start does nothing until the first thread has been stopped.
    if (s_warm.thread) return;
    const bool off = warm_switched_off();
    // The delay counts from this call, not from when the thread begins to run.
    s_warm.not_before = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_warm_delay_ms.load());
    if (g_overlay_region_floor >= kWarmFloorLimit) return;
    // The first pass only counts, to size the job list; the second fills it using the same test.
    int candidates = 0;
    for (int i = 0; i < g_cache_idx_count; ++i)
        if (is_warm_job(g_cache_idx[i])) ++candidates;
    if (candidates < 1 || off || overlay_loader_capacity_warm_dropped() || overlay_loader_candidate_count() >= kCandCap)
        return;
    ImageWarmJobs* jobs = alloc_jobs(candidates);
    if (!jobs) return;
    for (int i = 0; i < g_cache_idx_count; ++i) {
        if (!is_warm_job(g_cache_idx[i])) continue;
        int32_t expected = WARM_IDLE;
        // Takes idle slots only, so an entry already loaded or failed is left out and the list can
        // end up shorter than candidates.
        if (!s_image_warm[i].state.compare_exchange_strong(expected, WARM_QUEUED, std::memory_order_acq_rel)) continue;
        ImageWarmJob& job = jobs->job[jobs->count++];
        job.entry = i;
        std::memcpy(job.path, g_cache_idx[i].path, sizeof job.path);
        // Counted before the thread exists, so its decrements cannot come first.
        g_overlay_image_warm_pending.fetch_add(1, std::memory_order_acq_rel);
    }
    if (jobs->count == 0) {
        std::free(jobs);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(s_warm.mutex);
        // An earlier overlay_image_warm_stop left the flag set, which would make the new thread
        // skip its jobs.
        s_warm.stop = false;
    }
    try {
        s_warm.thread = new std::thread(overlay_image_warm_main, jobs);
        // Registered once however often the thread is started; a failed registration is tried
        // again at the next start.
        if (!s_atexit_registered) s_atexit_registered = std::atexit(stop_at_exit) == 0;
    } catch (const std::exception&) {
        // No thread took the list, so the queued slots go back to idle and the pending count is
        // undone.
        for (int j = 0; j < jobs->count; ++j) {
            int32_t expected = WARM_QUEUED;
            s_image_warm[jobs->job[j].entry].state.compare_exchange_strong(expected, WARM_IDLE);
        }
        g_overlay_image_warm_pending.fetch_sub(jobs->count, std::memory_order_acq_rel);
        std::free(jobs);
        s_warm.thread = nullptr;
    }
}

extern "C" int overlay_image_warm_state(int entry) {
    if (entry < 0 || entry >= kCacheIdxCap) return WARM_IDLE;
    return s_image_warm[entry].state.load(std::memory_order_acquire);
}

// Returns 1 when the loader took a queued entry away from the warm thread and must load it itself.
// If the thread is in the middle of opening it, the thread closes its module and sets the slot
// back to idle.
extern "C" int overlay_image_warm_claim(int entry) {
    if (entry < 0 || entry >= kCacheIdxCap) return 0;
    int32_t expected = WARM_QUEUED;
    return s_image_warm[entry].state.compare_exchange_strong(expected, WARM_CLAIMED, std::memory_order_acq_rel);
}

// Drops the warm thread's hold on a loaded image and makes the slot idle again. In other states it
// does nothing.
extern "C" void overlay_image_warm_release(int entry) {
    if (entry < 0 || entry >= kCacheIdxCap) return;
    ImageWarmSlot& slot = s_image_warm[entry];
    int32_t expected = WARM_LOADED;
    if (!slot.state.compare_exchange_strong(expected, WARM_IDLE, std::memory_order_acq_rel)) return;
    host_library_close(slot.module.exchange(nullptr, std::memory_order_acq_rel));
}

void overlay_image_warm_stop(void) {
    std::thread* t = s_warm.thread;
    if (!t) return;
    {
        std::lock_guard<std::mutex> lock(s_warm.mutex);
        // Set under the mutex so that a thread about to wait cannot miss it between testing the
        // flag and going to sleep.
        s_warm.stop = true;
    }
    s_warm.wake.notify_all();
    // Waits for an image load already under way, since the thread checks the flag only between
    // jobs.
    if (t->joinable()) t->join();
    delete t;
    s_warm.thread = nullptr;
}

// Takes effect at the next start, where the due time is computed.
extern "C" void overlay_image_warm_set_delay_for_test(uint32_t ms) { s_warm_delay_ms.store(ms); }

extern "C" void overlay_image_warm_set_after_load_hook_for_test(void (*hook)(int entry)) {
    s_after_load_hook.store(hook, std::memory_order_release);
}

// Test reset: the thread is gone by now; every slot idle, its module unloaded.
void overlay_image_warm_reset(void) {
    for (ImageWarmSlot& slot : s_image_warm) {
        host_library_close(slot.module.exchange(nullptr));
        slot.state.store(WARM_IDLE);
    }
    g_overlay_image_warm_pending.store(0);
    g_overlay_image_warm_loaded.store(0);
    s_warm_delay_ms.store(5000);
    s_after_load_hook.store(nullptr);
}
