// A guest run bounded by a number of presented frames. The VBlank callback
// counts frames and, at the last one, leaves the guest through the scheduler's
// long jump with the exit command.
#include <csetjmp>

#include "debug/debug_server.h"
#include "frontend/boot.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/gpu/core/gpu.h"

static uint64_t s_run_target = 0;
static uint64_t s_run_frames = 0;
static BootFrameFn s_run_on_frame = nullptr;
static void* s_run_user = nullptr;
static int s_run_left_by_lobby = 0;

// Leaves the guest. On a guest-thread fiber the jump must be taken by the main
// fiber, which the return-to-lobby request arranges; the request is undone once
// the scheduler has returned.
static void run_leave_guest(void) {
    if (!g_in_scheduler_run) return;
    if (s_main_fiber && psx_fiber_current() != s_main_fiber) {
        s_run_left_by_lobby = 1;
        psx_request_return_to_lobby();
        return;
    }
    g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_EXIT;
    g_sched_escape[PSX_SCHED_RESUME_PC] = 0;
    longjmp(g_scheduler_jmpbuf, 1);
}

static void run_present(void) {
    ++s_frame_count;
    ++s_run_frames;
    if (s_run_on_frame) s_run_on_frame(s_run_frames, s_run_user);
    if (s_run_frames >= s_run_target) run_leave_guest();
}

void boot_run_frames(CPUState* cpu, uint64_t frames, BootFrameFn on_frame, void* user, BootRunResult* out) {
    s_run_target = frames;
    s_run_frames = 0;
    s_run_on_frame = on_frame;
    s_run_user = user;
    s_run_left_by_lobby = 0;
    if (frames > 0) {
        gpu_set_vblank_callback(run_present);
        psx_scheduler_run(cpu);
        gpu_set_vblank_callback(nullptr);
        if (s_run_left_by_lobby) psx_clear_return_to_lobby();
    }
    out->frames = s_run_frames;
    out->final_pc = cpu->pc;
    out->completed = s_run_frames >= frames ? 1 : 0;
}

uint64_t boot_guest_instructions(void) { return g_dirty_ram_insns_run + g_interp_stats.bus_insns_run; }
