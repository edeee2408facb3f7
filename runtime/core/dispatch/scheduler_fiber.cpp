// Host fibers on ucontext: one stack per guest thread, switched explicitly on
// the emulation thread. Nothing ever long-jumps from one fiber's stack to another's.
#include <sys/mman.h>
#include <ucontext.h>

#include <cstddef>
#include <new>

#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/cpu/traps.h"

#if defined(__SANITIZE_ADDRESS__)
#define PSX_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PSX_FIBER_ASAN 1
#endif
#endif
#ifdef PSX_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace {
// One suspended or running host stack. ctx is filled by getcontext at creation, or by the first
// switch away for the converted thread, which keeps its native stack.
struct Fiber {
    ucontext_t ctx;
    void* stack;  // null for a converted thread
    size_t stack_size;
    const void* asan_bottom;  // stack bounds as the sanitizer knows them
    size_t asan_size;
    void (*entry)(void*);
    void* parameter;
};
}  // namespace

static Fiber* s_thread_fiber = nullptr;  // the converted emulation thread
static Fiber* s_current = nullptr;
// The fiber just left. note_arrival reads it on the new stack.
static Fiber* s_switch_from = nullptr;

static void note_arrival(void* fake_stack) {
#ifdef PSX_FIBER_ASAN
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
    // A created fiber knows its bounds from mmap. The converted thread's bounds are learned here,
    // when it is first left, and are needed to announce the switch back to it.
    if (s_switch_from && !s_switch_from->stack) {
        s_switch_from->asan_bottom = bottom;
        s_switch_from->asan_size = size;
    }
#else
    (void)fake_stack;
#endif
}

static void fiber_trampoline(void) {
    // A first arrival has no saved fake stack, hence null.
    note_arrival(nullptr);
    // makecontext passes only int arguments portably, so the fiber is found through s_current.
    Fiber* self = s_current;
    self->entry(self->parameter);
    // An entry that returns has nowhere to go.
    trap_crash("host fiber entry returned");
}

void* psx_fiber_convert_thread(void) {
    // Repeated calls return the running fiber and don't convert twice.
    if (s_current) return s_current;
    Fiber* f = new (std::nothrow) Fiber{};
    if (!f) return nullptr;
    s_thread_fiber = f;
    s_current = f;
    return f;
}

void* psx_fiber_current(void) { return s_current; }

void* psx_fiber_create(uint32_t stack_bytes, void (*entry)(void*), void* parameter) {
    if (!entry || stack_bytes == 0) return nullptr;
    Fiber* f = new (std::nothrow) Fiber{};
    if (!f) return nullptr;
    const size_t size = stack_bytes;
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        delete f;
        return nullptr;
    }
    // makecontext may only modify a context that getcontext has initialised, so this comes first;
    // a failure releases the stack and the record.
    if (getcontext(&f->ctx) != 0) {
        munmap(stack, size);
        delete f;
        return nullptr;
    }
    f->stack = stack;
    f->stack_size = size;
    f->asan_bottom = stack;
    f->asan_size = size;
    f->entry = entry;
    f->parameter = parameter;
    f->ctx.uc_stack.ss_sp = stack;
    f->ctx.uc_stack.ss_size = size;
    // With no successor context, returning from the trampoline would end the host thread.
    f->ctx.uc_link = nullptr;
    makecontext(&f->ctx, fiber_trampoline, 0);
    return f;
}

void psx_fiber_switch(void* fiber) {
    Fiber* to = static_cast<Fiber*>(fiber);
    Fiber* from = s_current;
    // A null target, an unconverted thread or a switch to itself does nothing and simply returns.
    if (!to || !from || to == from) return;
    s_switch_from = from;
    // Set before the swap, because the arriving side reads it at once.
    s_current = to;
#ifdef PSX_FIBER_ASAN
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, to->asan_bottom, to->asan_size);
    swapcontext(&from->ctx, &to->ctx);
    note_arrival(fake_stack);
#else
    swapcontext(&from->ctx, &to->ctx);
#endif
}

void psx_fiber_destroy(void* fiber) {
    Fiber* f = static_cast<Fiber*>(fiber);
    // The running fiber is left alone, since unmapping its stack would pull it from under this
    // call.
    if (!f || f == s_current) return;
    if (f->stack) munmap(f->stack, f->stack_size);
    if (f == s_thread_fiber) s_thread_fiber = nullptr;
    delete f;
}
