// Autocapture: the per-frame decision to freeze the RAM-code evidence, its
// background write, and the hand-over of the written capture to the code
// provider. The tick, the hand-over and shutdown run on the emulation thread;
// the writer thread touches only its frozen snapshot and the write state.
#include "runtime/overlay/overlay_autocapture.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/host_profile.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/shard_loader.h"

namespace {

// Each tick takes at most one stage of work, older work first: collect a finished write, restart a
// failed one, offer a written capture to the code provider, and finally sample activity for a new
// capture. A capture travels as a snapshot in s_ac.job to the writer thread, which leaves its
// content hash in the job, and that hash becomes s_ac.pending until the provider accepts it or it
// proves futile. Failures at either stage are retried with a growing delay. Of s_ac the writer
// touches just write_state, so the job must not be freed or reused before the writer is joined.
constexpr uint64_t kSampleFrames = 120;
constexpr uint64_t kSampleMs = 2000;
// Reaching either minimum within one sample is enough: 128 dispatches with few instructions pass,
// and so do 100000 instructions with few dispatches.
constexpr uint64_t kMinDispatches = 128;
constexpr uint64_t kMinInsns = 100000;
constexpr uint64_t kSpacingFrames = 300;
constexpr uint64_t kSpacingMs = 5000;
constexpr int kWriterNice = 5;  // below normal

// BUSY is set by the emulation thread before the writer starts, DONE by the writer as its last
// act; the way back to IDLE is again the emulation thread's, after joining.
enum : int { WRITE_IDLE = 0, WRITE_BUSY = 1, WRITE_DONE = 2 };

struct Autocap {
    int enabled = 0;
    std::atomic<int> write_state{WRITE_IDLE};
    CaptureSnapshot* job = nullptr;  // being written, or waiting for a retry
    bool job_waiting = false;        // a failed write waits for its retry
    // Whether a thread exists that has not been joined yet; write_state alone cannot tell, and
    // joining an invalid pthread_t is undefined.
    bool job_in_writer = false;
    pthread_t writer{};
    uint64_t last_check_frame = 0, last_check_ms = 0, last_sample_ms = 0;
    bool sampled = false;
    uint64_t last_dispatches = 0, last_insns = 0;
    uint64_t dispatch_delta = 0, insns_delta = 0;
    uint64_t next_frame = 0, next_ms = 0;
    // Content hash of the written capture the provider has still to accept; 0 means none, which
    // works because a commit returns 0 on failure.
    uint64_t pending = 0;
    uint64_t provider_retry_frame = 0;
    uint32_t provider_attempts = 0;
    // Hash and shard count at the last accepted request. The starting values 0 and -1 match no
    // real request, since a pending hash is nonzero.
    uint64_t request_signature = 0;
    int request_shards = -1;
    uint32_t backoff = 1;
    uint64_t futile = 0, triggers = 0;
    int last_gate = 0;
};

Autocap s_ac;
uint64_t (*s_now_ms)(void) = psx_host_mono_ms;
const PsxCodeProvider* s_test_provider = nullptr;
int s_use_test_provider = 0;
std::atomic<int> s_fail_writes{0};

const PsxCodeProvider* provider() { return s_use_test_provider ? s_test_provider : code_provider_active(); }
// A missing provider or callback counts as not busy, while the request below then counts as
// refused, so the capture stays pending.
int provider_busy() {
    const PsxCodeProvider* p = provider();
    return p && p->busy && p->busy() ? 1 : 0;
}
int provider_request() {
    const PsxCodeProvider* p = provider();
    return p && p->request && p->request() ? 1 : 0;
}

void* autocap_write_thread_main(void* arg) {
    // Thread names are cut to 15 characters by the system.
    pthread_setname_np(pthread_self(), "overlay-capture");
    (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWriterNice);
    CaptureSnapshot* job = static_cast<CaptureSnapshot*>(arg);
    // The hash must be stored before DONE is released, so that the tick's acquiring load also sees
    // it. A forced failure gives 0, just like a failed commit.
    job->hash = s_fail_writes.load() ? 0 : capture_snapshot_commit(job, "autocap");
    s_ac.write_state.store(WRITE_DONE, std::memory_order_release);
    return nullptr;
}

bool writer_start(CaptureSnapshot* job) {
    job->hash = 0;
    // BUSY has to precede pthread_create: a quick writer could otherwise store DONE first and have
    // it overwritten, and the tick would wait for ever.
    s_ac.write_state.store(WRITE_BUSY, std::memory_order_release);
    if (pthread_create(&s_ac.writer, nullptr, autocap_write_thread_main, job) != 0) {
        s_ac.write_state.store(WRITE_IDLE, std::memory_order_release);
        return false;
    }
    s_ac.job_in_writer = true;
    return true;
}

void writer_join() {
    if (!s_ac.job_in_writer) return;
    pthread_join(s_ac.writer, nullptr);
    s_ac.job_in_writer = false;
}

void clear_pending() {
    s_ac.pending = 0;
    s_ac.provider_retry_frame = 0;
    s_ac.provider_attempts = 0;
}

// Offers the pending hash to the provider. A busy provider costs no attempt and is asked again on
// the next tick; a refusal counts as an attempt and moves the retry frame.
void provider_request_try(uint64_t frame) {
    if (!s_ac.pending || frame < s_ac.provider_retry_frame) return;
    if (provider_busy()) return;
    const int shards = overlay_loader_registered_count();
    // The same evidence with the same number of registered shards means the last request for it
    // added none, so asking again is futile and the capture is dropped.
    if (s_ac.pending == s_ac.request_signature && shards == s_ac.request_shards) {
        ++s_ac.futile;
        // Doubles up to 128, as the status and the spacing expect.
        if (s_ac.backoff < 128) s_ac.backoff *= 2;
        // The first futile request raises the back-off from 1 to 2 and so allows the next capture
        // after 600 frames or 10000 ms; the limit of 128 gives 38400 frames or 640000 ms.
        s_ac.next_frame = frame + uint64_t(s_ac.backoff) * kSpacingFrames;
        s_ac.next_ms = s_now_ms() + uint64_t(s_ac.backoff) * kSpacingMs;
        clear_pending();
        return;
    }
    if (provider_request()) {
        s_ac.backoff = 1;
        s_ac.request_signature = s_ac.pending;
        s_ac.request_shards = shards;
        ++s_ac.triggers;
        clear_pending();
        return;
    }
    ++s_ac.provider_attempts;
    s_ac.provider_retry_frame = frame + overlay_autocapture_retry_frames(s_ac.provider_attempts);
}

void clear_all_evidence() {
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
}

}  // namespace

// Joins the writer before giving the job away, because the new owner may free a snapshot that the
// thread would still be reading.
extern "C" CaptureSnapshot* overlay_autocapture_take_held_job(void) {
    if (s_ac.write_state.load(std::memory_order_acquire) != WRITE_IDLE) writer_join();
    s_ac.write_state.store(WRITE_IDLE, std::memory_order_release);
    CaptureSnapshot* job = s_ac.job;
    s_ac.job = nullptr;
    s_ac.job_waiting = false;
    return job;
}

// Grows by 6 frames an attempt up to 60: attempt 1 waits 6, attempt 10 and later ones 60. The
// 64-bit product keeps a huge count from wrapping to a short delay.
extern "C" uint32_t overlay_autocapture_retry_frames(uint32_t attempts) {
    const uint64_t f = 6ull * attempts;
    return uint32_t(f < 60 ? f : 60);
}

extern "C" const char* overlay_autocapture_gate_label(int gate) {
    switch (gate) {
    case 1: return "write-join";
    case 2: return "write-retry";
    case 3: return "provider-pending";
    case 4: return "disabled";
    case 5: return "write-busy";
    case 6: return "interval";
    default: return "none";
    }
}

// Turning capture off stops new samples; a write, retry or hand-over already under way still runs
// to its end, as the tick tests the flag after them.
extern "C" void overlay_autocapture_set_enabled(int on) { s_ac.enabled = on ? 1 : 0; }

extern "C" void overlay_autocapture_tick(void) {
    const uint64_t frame = g_frame_count;
    if (s_ac.write_state.load(std::memory_order_acquire) == WRITE_DONE) {
        s_ac.last_gate = 1;
        writer_join();
        s_ac.write_state.store(WRITE_IDLE, std::memory_order_release);
        CaptureSnapshot* job = s_ac.job;
        if (job && job->hash != 0) {
            s_ac.job = nullptr;
            s_ac.job_waiting = false;
            s_ac.pending = job->hash;
            // Setting the retry frame to the current one lets the first request go out in this
            // same tick.
            s_ac.provider_retry_frame = frame;
            s_ac.provider_attempts = 0;
            provider_request_try(frame);
            capture_snapshot_free(job);
        } else if (job) {
            // Hash 0 marks a failed write. The snapshot is kept, since the live evidence it was
            // copied from has already been cleared.
            s_ac.job_waiting = true;
            ++job->attempts;
            job->retry_frame = frame + overlay_autocapture_retry_frames(job->attempts);
        }
        return;
    }
    if (s_ac.job && s_ac.job_waiting) {
        s_ac.last_gate = 2;
        // job_waiting stays set while the retry is being written, so this gate also covers the
        // running retry.
        if (s_ac.write_state.load(std::memory_order_acquire) != WRITE_IDLE || frame < s_ac.job->retry_frame) return;
        if (!writer_start(s_ac.job)) {
            ++s_ac.job->attempts;
            s_ac.job->retry_frame = frame + overlay_autocapture_retry_frames(s_ac.job->attempts);
        }
        return;
    }
    // While a capture is pending no new one is taken, which keeps a later hash from replacing it
    // before the provider has answered.
    if (s_ac.pending) {
        s_ac.last_gate = 3;
        provider_request_try(frame);
        return;
    }
    if (!s_ac.enabled || !overlay_capture_active()) {
        s_ac.last_gate = 4;
        return;
    }
    if (s_ac.write_state.load(std::memory_order_acquire) != WRITE_IDLE) {
        s_ac.last_gate = 5;
        return;
    }
    const uint64_t now = s_now_ms();
    // Either limit opens the gate: 50 frames after the last check is too early by frames, but
    // passes if 2000 ms have gone by.
    if (frame - s_ac.last_check_frame < kSampleFrames && now - s_ac.last_check_ms < kSampleMs) {
        s_ac.last_gate = 6;
        return;
    }
    s_ac.last_check_frame = frame;
    s_ac.last_check_ms = now;
    s_ac.last_sample_ms = now;
    s_ac.sampled = true;
    s_ac.last_gate = 0;
    // The marks move on at each sample, whatever is decided below, so activity does not add up:
    // two samples of 100 dispatches each both stay under 128.
    s_ac.dispatch_delta = g_dirty_window_dispatches - s_ac.last_dispatches;
    s_ac.insns_delta = g_dirty_ram_insns_run - s_ac.last_insns;
    s_ac.last_dispatches = g_dirty_window_dispatches;
    s_ac.last_insns = g_dirty_ram_insns_run;
    if (s_ac.dispatch_delta < kMinDispatches && s_ac.insns_delta < kMinInsns) return;
    if (cdrom_load_in_progress() || provider_busy()) return;
    // As with sampling, one of the two spacings running out is enough.
    if (frame < s_ac.next_frame && now < s_ac.next_ms) return;
    // The spacing is charged before the snapshot is made, so a failure to allocate or to start the
    // thread also waits before the next try.
    s_ac.next_frame = frame + kSpacingFrames;
    s_ac.next_ms = now + kSpacingMs;
    CaptureSnapshot* job = capture_snapshot_create(0, UINT32_MAX, 1);
    if (!job) return;
    s_ac.job = job;
    if (!writer_start(job)) {
        s_ac.job = nullptr;
        capture_snapshot_free(job);
        return;
    }
    // Comes last, once the writer holds its frozen copy: after any earlier return the evidence is
    // still there for a later capture.
    clear_all_evidence();
}

// Waits for the writer and drops its snapshot without offering the result to the provider. When no
// write is under way it returns at once, leaving a job held for a retry to
// overlay_autocapture_take_held_job.
extern "C" void overlay_autocapture_shutdown(void) {
    if (s_ac.write_state.load(std::memory_order_acquire) == WRITE_IDLE) return;
    writer_join();
    capture_snapshot_free(s_ac.job);
    s_ac.job = nullptr;
    s_ac.job_waiting = false;
    s_ac.write_state.store(WRITE_IDLE, std::memory_order_release);
}

extern "C" void overlay_autocapture_get_status(int* enabled, uint64_t* triggers, uint64_t* last_dispatch_delta) {
    if (enabled) *enabled = s_ac.enabled;
    if (triggers) *triggers = s_ac.triggers;
    if (last_dispatch_delta) *last_dispatch_delta = s_ac.dispatch_delta;
}

extern "C" uint64_t overlay_autocapture_last_insns_delta(void) { return s_ac.insns_delta; }

extern "C" void overlay_autocapture_get_futility(uint32_t* backoff, uint64_t* futile) {
    if (backoff) *backoff = s_ac.backoff;
    if (futile) *futile = s_ac.futile;
}

extern "C" const char* overlay_autocapture_gate_name(void) { return overlay_autocapture_gate_label(s_ac.last_gate); }

extern "C" uint64_t overlay_autocapture_ms_since_sample(void) {
    if (!s_ac.sampled) return 0;
    const uint64_t now = s_now_ms();
    // Gives 0 instead of a wrapped difference when the clock reads earlier than the sample, as it
    // can after the test clock is swapped.
    return now > s_ac.last_sample_ms ? now - s_ac.last_sample_ms : 0;
}

extern "C" void overlay_autocapture_get_gates(int* active, int* write_state, int* job_present,
                                              uint32_t* job_attempts, int* provider_pending,
                                              uint32_t* provider_attempts) {
    if (active) *active = overlay_capture_active();
    if (write_state) *write_state = s_ac.write_state.load(std::memory_order_acquire);
    // A first write in progress is not reported here; the job shows up once a write has failed.
    if (job_present) *job_present = s_ac.job && s_ac.job_waiting ? 1 : 0;
    if (job_attempts) *job_attempts = s_ac.job && s_ac.job_waiting ? s_ac.job->attempts : 0;
    if (provider_pending) *provider_pending = s_ac.pending ? 1 : 0;
    if (provider_attempts) *provider_attempts = s_ac.provider_attempts;
}

extern "C" uint64_t overlay_autocapture_pending_signature(void) { return s_ac.pending; }

extern "C" void overlay_autocapture_next_allowed(uint64_t* frame, uint64_t* ms) {
    if (frame) *frame = s_ac.next_frame;
    if (ms) *ms = s_ac.next_ms;
}

extern "C" void overlay_autocapture_reset_for_test(void) {
    // The join comes first, as the writer may still be using the job and would store DONE over the
    // fresh state.
    writer_join();
    capture_snapshot_free(s_ac.job);
    s_ac.job = nullptr;
    s_ac.job_waiting = false;
    s_ac.write_state.store(WRITE_IDLE);
    s_ac.enabled = 0;
    s_ac.last_check_frame = s_ac.last_check_ms = s_ac.last_sample_ms = 0;
    s_ac.sampled = false;
    s_ac.last_dispatches = s_ac.last_insns = 0;
    s_ac.dispatch_delta = s_ac.insns_delta = 0;
    s_ac.next_frame = s_ac.next_ms = 0;
    clear_pending();
    s_ac.request_signature = 0;
    s_ac.request_shards = -1;
    s_ac.backoff = 1;
    s_ac.futile = s_ac.triggers = 0;
    s_ac.last_gate = 0;
    s_now_ms = psx_host_mono_ms;
    s_test_provider = nullptr;
    s_use_test_provider = 0;
    s_fail_writes.store(0);
}

extern "C" void overlay_autocapture_set_clock_for_test(uint64_t (*now_ms)(void)) {
    s_now_ms = now_ms ? now_ms : psx_host_mono_ms;
}

extern "C" void overlay_autocapture_set_provider_for_test(const PsxCodeProvider* p, int use) {
    s_test_provider = p;
    s_use_test_provider = use;
}

extern "C" void overlay_autocapture_fail_writes_for_test(int fail) { s_fail_writes.store(fail); }
