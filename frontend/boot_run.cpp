// A guest run bounded by a number of presented frames. The VBlank callback
// runs the host frame, counts frames and, at the last one, leaves the guest
// through the scheduler's long jump with the exit command.
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "frontend/boot.h"
#include "frontend/present/present_vblank.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu.h"

// The frame-bounded run in progress.
struct BootRunState {
    uint64_t target;
    uint64_t frames;
    BootFrameFn on_frame;
    void* user;
    int left_by_lobby;
};
static BootRunState s_run;
// Set from signal handlers; read at the next VBlank.
static volatile std::sig_atomic_t s_stop_requested;

static volatile std::sig_atomic_t s_stop_signal;

void boot_run_request_stop(void) { s_stop_requested = 1; }

void boot_run_request_stop_by_signal(int signo) {
    if (!s_stop_signal) s_stop_signal = signo;
    s_stop_requested = 1;
}

int boot_run_stop_signal(void) { return s_stop_signal; }

// The thread that runs the guest (it also does the orderly exit after the run);
// the park request and answer.
static std::atomic<int> s_run_thread_set{0};
static pthread_t s_run_thread;
static std::atomic<int> s_park_asked{0}, s_parked{0};
// The run thread is in the host's part of a VBlank, out of the guest; it looks
// at the park request before it goes back in.
static std::atomic<int> s_host_frame{0};

static bool on_run_thread(void) { return s_run_thread_set.load() && pthread_equal(s_run_thread, pthread_self()); }

void boot_run_park_now(void) {
    if (!on_run_thread()) return;
    s_parked.store(1);
    for (;;) ::pause();
}

void boot_run_park_point(void) {
    if (s_park_asked.load()) boot_run_park_now();
}

int boot_run_park_for_exit(int wait_ms, int (*blocked)(void)) {
    if (!s_run_thread_set.load() || on_run_thread()) return 0;
    s_park_asked.store(1);
    const auto now = [] { return std::chrono::steady_clock::now(); };
    const auto deadline = now() + std::chrono::milliseconds(wait_ms);
    // A wait that was about to end when its waker stopped ends within the
    // waiter's slice (100 ms): only one that lasts past it will never end.
    auto blocked_since = deadline;
    while (!s_parked.load()) {
        if (s_host_frame.load()) return 1;
        if (!blocked || !blocked())
            blocked_since = deadline;
        else if (blocked_since == deadline)
            blocked_since = now();
        else if (now() - blocked_since >= std::chrono::milliseconds(250))
            return 1;
        if (now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 1;
}

// Standard output went away: a write to it failed and the descriptor reports
// an error or a hang-up (a pipe or socket whose reader is gone), which a full
// disk or an ordinary write error never does. With SIGPIPE ignored this is how
// `brightmoor | head` learns that nobody reads any more.
static bool stdout_gone(void) {
    if (!std::ferror(stdout)) return false;
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

int boot_run_stop_requested(void) {
    if (!s_stop_requested && stdout_gone()) {
        psx_crash_trace_set_exit_origin("stdout_closed");
        s_stop_requested = 1;
    }
    return s_stop_requested ? 1 : 0;
}
void boot_run_power_on_reset(void) {
    s_run = BootRunState{};
    s_stop_requested = 0;
    s_stop_signal = 0;
}

// Leaves the guest. On a guest-thread fiber the jump must be taken by the main
// fiber, which the return-to-lobby request arranges; the request is undone once
// the scheduler has returned.
static void run_leave_guest(void) {
    if (!g_in_scheduler_run) return;
    if (g_main_fiber && psx_fiber_current() != g_main_fiber) {
        s_run.left_by_lobby = 1;
        psx_request_return_to_lobby();
        return;
    }
    g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_EXIT;
    g_sched_escape[PSX_SCHED_RESUME_PC] = 0;
    longjmp(g_scheduler_jmpbuf, 1);
}

static void run_present(void) {
    s_host_frame.store(1);
    boot_run_park_point();
    sdl_vblank_present();
    ++s_run.frames;
    if (s_run.on_frame) s_run.on_frame(s_run.frames, s_run.user);
    s_host_frame.store(0);
    boot_run_park_point();
    if (s_run.frames >= s_run.target || boot_run_stop_requested()) run_leave_guest();
}

void boot_run_frames(CPUState* cpu, uint64_t frames, BootFrameFn on_frame, void* user, BootRunResult* out) {
    s_run.target = frames;
    s_run.frames = 0;
    s_run.on_frame = on_frame;
    s_run.user = user;
    s_run.left_by_lobby = 0;
    if (frames > 0) {
        s_run_thread = pthread_self();
        s_run_thread_set.store(1);
        s_host_frame.store(0);  // a VBlank left by a long jump is over
        gpu_set_vblank_callback(run_present);
        psx_scheduler_run(cpu);
        gpu_set_vblank_callback(nullptr);
        if (s_run.left_by_lobby) psx_clear_return_to_lobby();
    }
    out->frames = s_run.frames;
    out->final_pc = cpu->pc;
    out->completed = s_run.frames >= frames ? 1 : 0;
    out->stopped = boot_run_stop_requested();
}

void boot_run_until_exit(CPUState* cpu, BootFrameFn on_frame, void* user, BootRunResult* out) {
    boot_run_frames(cpu, UINT64_MAX, on_frame, user, out);
}

// Bus steps count in both tallies; the dirty-RAM one alone holds every step once.
uint64_t boot_guest_instructions(void) { return g_dirty_ram_insns_run; }
