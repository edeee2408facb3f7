// The interrupt bookkeeping a machine state carries beside the controller's
// lines: the hold after a handler returned and a thread switch the handler
// left for the next safe point. Without them a resumed run takes the next
// interrupt a few cycles away from where the run that never stopped took it.
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/state/section_io.h"

namespace {

// The longest hold a handler's return sets (a line still raised as it was).
constexpr uint32_t k_cooldown_max = 8192;

struct IrqTimingImage {
    uint32_t cooldown_left;  // cycles until a pending interrupt may be taken; 0 none
    uint8_t defer_pending;
    uint32_t defer_from, defer_target;
};

void irq_timing_fields(Kelvane::SectionIo& io, IrqTimingImage& v) {
    io.u32(v.cooldown_left);
    io.u8(v.defer_pending);
    io.pad(3);
    io.u32(v.defer_from);
    io.u32(v.defer_target);
    io.expect_offset(PSX_IRQ_TIMING_STATE_BYTES);
}

bool decode(const uint8_t* in, size_t size, IrqTimingImage* v) {
    if (!in || size != PSX_IRQ_TIMING_STATE_BYTES) return false;
    *v = {};
    Kelvane::SectionIo io = Kelvane::SectionIo::reader(in, size);
    irq_timing_fields(io, *v);
    return io.ok() && v->cooldown_left <= k_cooldown_max && v->defer_pending <= 1;
}

}  // namespace

extern "C" int interrupts_timing_state_write(uint8_t* out, size_t size) {
    if (!out || size != PSX_IRQ_TIMING_STATE_BYTES) return 0;
    const uint64_t now = psx_get_cycle_count();
    const uint64_t until = irq_relaxed_get(g_irq.cooldown_until);
    IrqTimingImage v = {};
    v.cooldown_left = until > now ? uint32_t(until - now > k_cooldown_max ? k_cooldown_max : until - now) : 0;
    v.defer_pending = g_irq.defer_pending ? 1 : 0;
    v.defer_from = g_irq.defer_from;
    v.defer_target = g_irq.defer_target;
    Kelvane::SectionIo io = Kelvane::SectionIo::writer(out, size);
    irq_timing_fields(io, v);
    return io.ok() ? 1 : 0;
}

extern "C" int interrupts_timing_state_valid(const uint8_t* in, size_t size) {
    IrqTimingImage v;
    return decode(in, size, &v) ? 1 : 0;
}

// What the last applied state carried, taken up by the resynchronisation that
// follows every load: the hold is counted from the cycle count the whole
// state set, whatever the order of its sections.
static IrqTimingImage s_restored = {};

extern "C" int interrupts_timing_state_read(const uint8_t* in, size_t size) {
    IrqTimingImage v;
    if (!decode(in, size, &v)) return 0;
    s_restored = v;
    return 1;
}

extern "C" void interrupts_timing_state_clear(void) { s_restored = {}; }

void irq_timing_take_restored(void) {
    const IrqTimingImage v = s_restored;
    s_restored = {};
    irq_relaxed_set(g_irq.cooldown_until, v.cooldown_left ? psx_get_cycle_count() + v.cooldown_left : uint64_t(0));
    g_irq.defer_pending = v.defer_pending;
    g_irq.defer_from = v.defer_from;
    g_irq.defer_target = v.defer_target;
}
