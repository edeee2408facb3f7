// Guest time: the count, batched charges and the event-bounded device catch-up.
#include "runtime/core/timing/cycles.h"

#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/timing/cycles_internal.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/core/timing/video_timing_internal.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/host/env.h"
#include "runtime/state/savestate.h"
#include "runtime/state/section_io.h"

uint64_t psx_cycle_count = 0;
uint32_t g_psx_cyc_batch = 0;
uint32_t g_psx_cyc_batch_limit = 0;
int32_t g_psx_cyc_bb_defer = 0;
uint32_t* g_psx_cyc_local_acc = nullptr;
uint64_t psx_next_service_cycle = 0;
int psx_in_device_service = 0;
uint64_t g_psx_cycle_fast_limit = 0;
int g_event_step_conservative = 0;
uint32_t g_psx_guest_time_frozen = 0;
int g_psx_render_pass_active = 0;
uint32_t psx_cycle_sample_period = 0;
PsxCycleSampleHook psx_cycle_sample_hook = nullptr;
int g_plp_cycle_diag = 0;
uint64_t g_plp_svc_calls = 0;
uint64_t g_plp_adv_calls = 0, g_plp_adv_sum = 0;
uint32_t g_plp_adv_max_chunk = 0;
uint8_t g_psx_devices_deadline_stale = 1;
uint64_t g_psx_devices_quiet_until = 0;
uint8_t g_psx_devices_horizon_behind = 0;

// The cycle core's own bookkeeping beside the globals above; power-on is {}.
struct CycleCoreState {
    uint64_t devices_synced_cycle;
    uint8_t cycle_replay_active;
    uint64_t cycle_replay_live;
    uint64_t freeze_start;
    uint64_t freeze_limit;
    PsxFreezeOverrunFn freeze_overrun;
    uint8_t uncharged_active;
    uint8_t uncharged_thawed;
    uint64_t next_watchdog;
    uint64_t next_pc_sample;
    uint64_t next_cycle_sample;
    // Absolute cycle of the nearest device event, measured with the devices
    // synced; 0 = not measured.
    uint64_t event_horizon;
    // The same apart: the nearest event of every device but the drive (0 =
    // not known apart) and the drive's own, as the last measurement and the
    // drive's writes since left them; and the latest deadline the
    // measurement allowed (psx_devices_horizon_refresh).
    uint64_t others_horizon;
    uint64_t cdrom_due;
    uint64_t service_cap;
    // How far each device a read caught up alone runs ahead of the synced cycle.
    uint32_t lead[PSX_LEAD_COUNT];
    // Kept as an OR of the leads or as 1, so it serves only as a flag; it spares the common step
    // four lead tests.
    uint32_t leads;  // any of them non-zero
};
static CycleCoreState s_cycles = {};

// Frozen time tests its budget only at these steps, so an overrun is noticed late: with a budget
// of 20000 and small charges, the test at 16384 passes and the one near 32768 catches it.
static constexpr uint64_t k_frozen_step = 0x4000;
// Longest stretch without a service, even when the nearest event is farther away.
static constexpr uint32_t k_max_deadline_step = 0x4000;
static constexpr uint64_t k_watchdog_period = 0x10000;
static constexpr uint64_t k_pc_sample_period = 0x100000;

// ---- device operations -----------------------------------------------------

static const PsxDeviceOps k_default_device_ops = {
    .sio_advance = sio_advance,
    .cdrom_advance = cdrom_advance,
    .dma_advance = dma_advance,
    .timers_advance = timers_advance,
    .interrupts_advance_cycles = interrupts_advance_cycles,
    .spu_sample_event_service = psx_spu_sample_event_service,
    .interrupts_service_scheduled_events = interrupts_service_scheduled_events,
    .interrupts_cycles_to_vblank = interrupts_cycles_to_vblank,
    .timers_cycles_to_irq = timers_cycles_to_irq,
    .cdrom_cycles_to_irq = cdrom_cycles_to_irq,
    .dma_cycles_to_internal_event = dma_cycles_to_internal_event,
    .dma_cycles_to_deliverable_irq = dma_cycles_to_deliverable_irq,
    .sio_cycles_to_irq = sio_cycles_to_irq,
    .spu_sample_event_cycles_to_next = psx_spu_sample_event_cycles_to_next,
    .i_mask = memory_get_imask,
    .watchdog_check = starvation_watchdog_check,
    .pc_sample = starvation_ring_pc_sample,
    .dma_cycles_to_irq = dma_cycles_to_irq,
    .sio_get_seq = sio_get_seq,
    .sio_card_protocol_active = sio_card_protocol_active,
    .spu_ctrl_read = spu_ctrl_read,
};
// Working copy of the table, which callers may override in part. Code here calls through it
// without null tests, so each entry must stay filled.
PsxDeviceOps g_timing_device_ops = k_default_device_ops;

extern "C" const PsxDeviceOps* psx_cycles_default_device_ops(void) { return &k_default_device_ops; }

// Installs a copy of the given table, or the defaults for null, and fills each null entry with its
// default. A test can thus replace one device and leave the rest real.
extern "C" void psx_cycles_set_device_ops(const PsxDeviceOps* ops) {
    g_timing_device_ops = ops ? *ops : k_default_device_ops;
    // The measured horizon came from the previous table's distances.
    g_psx_devices_deadline_stale = 1;
    const PsxDeviceOps& d = k_default_device_ops;
// A new member of PsxDeviceOps needs a line below as well as a default above, or a partial table
// would leave it null.
#define KEEP_DEFAULT(field) \
    if (!g_timing_device_ops.field) g_timing_device_ops.field = d.field
    KEEP_DEFAULT(sio_advance);
    KEEP_DEFAULT(cdrom_advance);
    KEEP_DEFAULT(dma_advance);
    KEEP_DEFAULT(timers_advance);
    KEEP_DEFAULT(interrupts_advance_cycles);
    KEEP_DEFAULT(spu_sample_event_service);
    KEEP_DEFAULT(interrupts_service_scheduled_events);
    KEEP_DEFAULT(interrupts_cycles_to_vblank);
    KEEP_DEFAULT(timers_cycles_to_irq);
    KEEP_DEFAULT(cdrom_cycles_to_irq);
    KEEP_DEFAULT(dma_cycles_to_internal_event);
    KEEP_DEFAULT(dma_cycles_to_deliverable_irq);
    KEEP_DEFAULT(sio_cycles_to_irq);
    KEEP_DEFAULT(spu_sample_event_cycles_to_next);
    KEEP_DEFAULT(i_mask);
    KEEP_DEFAULT(watchdog_check);
    KEEP_DEFAULT(pc_sample);
    KEEP_DEFAULT(dma_cycles_to_irq);
    KEEP_DEFAULT(sio_get_seq);
    KEEP_DEFAULT(sio_card_protocol_active);
    KEEP_DEFAULT(spu_ctrl_read);
#undef KEEP_DEFAULT
}

// The nearest event of every device but the serial port when without_sio
// (and but the drive when without_cdrom).
static uint32_t next_event_distance(PsxNextEventKind kind, bool without_sio, bool without_cdrom = false) {
    const PsxDeviceOps& d = g_timing_device_ops;
    const uint32_t mask = kind == PSX_NEXT_EVENT_ANY ? 0xFFFFFFFFu : d.i_mask();
    uint32_t best = 0xFFFFFFFFu;
    auto take = [&best](uint32_t distance) {
        if (distance < best) best = distance;
    };
    // A device a read caught up alone counts its distances from where it
    // runs ahead to; the drive's due times are absolute and need no lead.
    auto take_lead = [&take](uint32_t distance, PsxLeadDevice dev) {
        const uint32_t lead = s_cycles.lead[dev];
        take(distance == 0xFFFFFFFFu ? distance : distance > 0xFFFFFFFEu - lead ? 0xFFFFFFFEu : distance + lead);
    };
    if (kind != PSX_NEXT_EVENT_UNMASKED_IRQ || (mask & 1u)) take(d.interrupts_cycles_to_vblank());
    take_lead(d.timers_cycles_to_irq(mask), PSX_LEAD_TIMERS);
    if (!without_cdrom) take(d.cdrom_cycles_to_irq(mask));
    switch (kind) {
        case PSX_NEXT_EVENT_ANY: take_lead(d.dma_cycles_to_internal_event(), PSX_LEAD_DMA); break;
        case PSX_NEXT_EVENT_IDLE: take_lead(d.dma_cycles_to_deliverable_irq(mask), PSX_LEAD_DMA); break;
        case PSX_NEXT_EVENT_UNMASKED_IRQ: take_lead(d.dma_cycles_to_irq(mask), PSX_LEAD_DMA); break;
    }
    if (!without_sio) take_lead(d.sio_cycles_to_irq(mask), PSX_LEAD_SIO);
    if (kind == PSX_NEXT_EVENT_ANY || (kind == PSX_NEXT_EVENT_IDLE && (mask & 0x200u)))
        take(d.spu_sample_event_cycles_to_next());
    return best;
}

extern "C" uint32_t psx_devices_cycles_to_next_event(PsxNextEventKind kind) { return next_event_distance(kind, false); }

// ---- helpers -----------------------------------------------------------------

static inline bool service_due(void) {
    // A running catch-up sets its own deadline when it ends, so nothing is due inside one.
    return !psx_in_device_service &&
           (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle);
}

static inline void add_and_service(uint64_t n) {
    // The count moves before the test, so the service sees the whole charge as its target.
    psx_count_store(psx_cycle_count + n);
    if (service_due()) psx_devices_service_deadline();
}

// Lockstep replay and conservative stepping both need each charge to reach psx_advance_cycles_slow
// at once instead of waiting in a batch.
static inline bool exact_stepping(void) { return g_ls_replay_active || g_event_step_conservative; }

// Budget test of a frozen window, run whenever frozen time is serviced.
static void frozen_budget_check(void) {
    // A window that used exactly its budget is still within it.
    if (!s_cycles.freeze_limit || psx_cycle_count - s_cycles.freeze_start <= s_cycles.freeze_limit) return;
    // An uncharged window turns into ordinary time: the count stays, and deadline 0 makes the next
    // charge run the devices through everything the window counted.
    if (s_cycles.uncharged_active) {
        g_psx_guest_time_frozen = 0;
        s_cycles.freeze_limit = 0;
        s_cycles.uncharged_thawed = 1;
        psx_next_service_cycle = 0;
    } else if (s_cycles.freeze_overrun) {
        // A render pass stays frozen after the overrun call. The callback is cleared first, so
        // that neither a later step nor a charge made inside it calls it again.
        PsxFreezeOverrunFn fn = s_cycles.freeze_overrun;
        s_cycles.freeze_overrun = nullptr;
        fn(s_cycles.freeze_limit);
    }
}

static void frozen_service(void) {
    // The deadline must move before the budget test, since a thaw sets it to 0 and that value has
    // to last.
    psx_next_service_cycle = psx_cycle_count + k_frozen_step;
    g_psx_cycle_fast_limit = 0;
    g_psx_devices_deadline_stale = 1;
    frozen_budget_check();
}

// Folds a non-zero local accumulator into the count; the pointer comes back
// unless the caller is leaving the function that owns the accumulator.
static void fold_local_acc(bool keep_pointer) {
    uint32_t* p = g_psx_cyc_local_acc;
    if (!p) return;
    uint32_t v = *p;
    if (v) {
        *p = 0;
        // Emptied and detached before the charge: the advance may service devices, and nothing run
        // from there may add to the accumulator or fold the same cycles twice.
        g_psx_cyc_local_acc = nullptr;
        psx_advance_cycles(v);
    }
    // A caller about to leave the owning function passes false, or the global would point into a
    // dead frame.
    g_psx_cyc_local_acc = keep_pointer ? p : nullptr;
}

// The batch limit rule: below the limit the charge waits in the batch.
static void batch_limit_rule(uint32_t n) {
    uint32_t b = g_psx_cyc_batch;
    // The sum would wrap 32 bits, so the two parts are added to the count one after the other.
    if (uint32_t(b + n) < b) {
        psx_advance_cycles(n);  // folds b first, then n
        return;
    }
    // The limit is the distance to the deadline, at most 64. With the count at 1000 and the
    // deadline at 1040 it is 40: two charges of 16 wait at 32, the third makes 48, and the count
    // goes to 1048 and is serviced. A deadline of 0 or already passed gives 1, so any non-zero
    // charge goes straight through.
    if (b == 0) {
        uint64_t dl = psx_next_service_cycle;
        uint32_t limit = 1;
        if (dl != 0 && dl > psx_cycle_count) {
            uint64_t d = dl - psx_cycle_count;
            limit = d < 64 ? uint32_t(d) : 64u;
        }
        g_psx_cyc_batch_limit = limit;
    }
    // A batch that deferral filled from empty has limit 0, so the first charge here after it
    // flushes.
    if (b + n < g_psx_cyc_batch_limit) {
        g_psx_cyc_batch = b + n;
        return;
    }
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    add_and_service(uint64_t(b) + n);
}

// ---- charge primitives -------------------------------------------------------

static void plp_note_advance(uint32_t n) {
    ++g_plp_adv_calls;
    g_plp_adv_sum += n;
    if (n > g_plp_adv_max_chunk) g_plp_adv_max_chunk = n;
}

// Adds n to the count together with any waiting batch, bypassing the batch rules but not the local
// accumulator, which keeps its cycles. Exact stepping goes to the slow path; otherwise a service
// runs if the deadline is reached.
extern "C" void psx_advance_cycles(uint32_t n) {
    uint32_t b = g_psx_cyc_batch;
    if (b) {
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        // On a 32-bit wrap the old batch goes in alone first and n follows below.
        if (uint32_t(b + n) < b) {
            add_and_service(b);
        } else {
            n = b + n;
        }
    }
    if (g_plp_cycle_diag) [[unlikely]]
        plp_note_advance(n);
    if (exact_stepping()) {
        psx_advance_cycles_slow(n);
        return;
    }
    add_and_service(n);
}

extern "C" void psx_cpu_charge(uint32_t n) {
    // 65536 is a factor of one in 16-bit fixed point, so the scaling is skipped. A scaled charge
    // can come out as 0 and then has no effect.
    if (g_psx_gcs_recip_q16 != 65536u) {
        n = psx_gcs_scale(n);
        if (!n) return;
    }
    psx_advance_cycles(n);
}

// Main charge path, which picks the cheapest place for n: the count itself during a service, then
// the local accumulator, then the deferred batch, then the batch with its limit. Scaled charges
// never use the accumulator or the deferral.
extern "C" void psx_cyc_charge(uint32_t n) {
    if (g_psx_gcs_recip_q16 != 65536u) {
        if (!g_psx_gcs_batch) {
            // Takes the unscaled n, because psx_cpu_charge does the scaling itself.
            psx_cpu_charge(n);
            return;
        }
        n = psx_gcs_scale(n);
        if (!n) return;
        // When this fails, the already scaled n falls through to one of the next two branches,
        // both of which return.
        if (!exact_stepping() && !psx_in_device_service) {
            batch_limit_rule(n);
            return;
        }
    }
    if (exact_stepping()) {
        psx_advance_cycles(n);
        return;
    }
    if (psx_in_device_service) {
        // No deadline test here: the charge comes from inside a catch-up.
        psx_count_store(psx_cycle_count + n);
        return;
    }
    if (uint32_t* acc = g_psx_cyc_local_acc) {
        uint32_t v = *acc;
        // The accumulator stays at or below 0x0FFFFFFF. A charge that would pass this folds the
        // old value into the count and restarts the accumulator at n.
        if (uint32_t(v + n) >= v && v + n <= 0x0FFFFFFFu) {
            *acc = v + n;
            return;
        }
        *acc = 0;
        g_psx_cyc_local_acc = nullptr;
        psx_advance_cycles(v);
        g_psx_cyc_local_acc = acc;
        *acc = n;
        return;
    }
    // No limit test, so a deferred run can pass the deadline; the service comes with the cleanup
    // or the next fold.
    if (g_psx_cyc_bb_defer > 0) {
        uint32_t b = g_psx_cyc_batch;
        if (uint32_t(b + n) < b) {
            psx_advance_cycles(n);
            return;
        }
        g_psx_cyc_batch = b + n;
        return;
    }
    batch_limit_rule(n);
}

extern "C" void psx_cyc_batch_flush(void) {
    // Folding a non-zero accumulator takes the batch along, so the code below mostly matters when
    // the accumulator was empty or absent.
    fold_local_acc(true);
    uint32_t b = g_psx_cyc_batch;
    if (!b) return;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (exact_stepping()) {
        psx_advance_cycles_slow(b);
    } else {
        add_and_service(b);
    }
}

extern "C" uint64_t psx_get_cycle_count(void) { return psx_cycle_count_now(); }

// For leaving the function that owns the accumulator: its cycles are folded in and the pointer is
// dropped.
extern "C" void psx_cyc_bb_defer_flush(void) { fold_local_acc(false); }

extern "C" void psx_cyc_bb_defer_cleanup(void) {
    if (g_psx_cyc_bb_defer <= 0) return;
    // Only the outermost level flushes; inner ones just count down.
    if (--g_psx_cyc_bb_defer == 0) {
        fold_local_acc(false);
        psx_cyc_batch_flush();
    }
}

// A device a read caught up alone skips what it already ran of the next k cycles.
static inline void advance_lead(PsxLeadDevice d, uint32_t k, void (*advance)(uint32_t)) {
    uint32_t& lead = s_cycles.lead[d];
    // With a lead of 100, a step of 40 leaves 60 and runs nothing. With a lead of 30, a step of
    // 100 runs the device for 70 and clears the lead.
    if (lead >= k) {
        lead -= k;
        return;
    }
    k -= lead;
    lead = 0;
    advance(k);
}

static void advance_devices(uint32_t k) {
    // The count moves first, so a device that reads the time while advancing sees the end of the
    // step.
    psx_count_store(psx_cycle_count + k);
    const PsxDeviceOps& d = g_timing_device_ops;
    if (s_cycles.leads) [[unlikely]] {
        advance_lead(PSX_LEAD_SIO, k, d.sio_advance);
        advance_lead(PSX_LEAD_CDROM, k, d.cdrom_advance);
        advance_lead(PSX_LEAD_DMA, k, d.dma_advance);
        advance_lead(PSX_LEAD_TIMERS, k, d.timers_advance);
        s_cycles.leads = s_cycles.lead[0] | s_cycles.lead[1] | s_cycles.lead[2] | s_cycles.lead[3];
    } else {
        d.sio_advance(k);
        d.cdrom_advance(k);
        d.dma_advance(k);
        d.timers_advance(k);
    }
    // Interrupts and the SPU sample events have no lead and take the full step, after the four
    // devices.
    d.interrupts_advance_cycles(k);
    d.spu_sample_event_service();
}

static void forget_leads(void) {
    for (uint32_t& lead : s_cycles.lead) lead = 0;
    s_cycles.leads = 0;
}

// Runs one device up to the count and leaves the others behind. With devices synced at 1000, a
// lead of 20 and the count at 1100, it advances 80 and records a lead of 100. Waiting batch cycles
// are not seen, so the caller flushes them first if they matter.
extern "C" void psx_devices_catch_up_one(PsxLeadDevice d) {
    if (d >= PSX_LEAD_COUNT) return;
    const uint64_t now = psx_cycle_count, synced = s_cycles.devices_synced_cycle;
    if (now <= synced + s_cycles.lead[d]) return;
    const uint32_t k = uint32_t(now - synced - s_cycles.lead[d]);
    const PsxDeviceOps& o = g_timing_device_ops;
    // Charges made by the device must not start a full catch-up halfway through this one.
    psx_in_device_service = 1;
    switch (d) {
    case PSX_LEAD_SIO: o.sio_advance(k); break;
    case PSX_LEAD_CDROM: o.cdrom_advance(k); break;
    case PSX_LEAD_DMA: o.dma_advance(k); break;
    default: o.timers_advance(k); break;
    }
    psx_in_device_service = 0;
    s_cycles.lead[d] = uint32_t(now - synced);
    s_cycles.leads = 1;
}

// Answers 1 when bringing the port alone up to the count was enough, and 0 when the caller still
// needs a full catch-up; nothing has run in that case.
extern "C" int psx_devices_catch_up_for_sio_write(void) {
    if (!psx_devices_quiet_for_read()) return 0;
    // A held VBlank reads the port's state at each catch-up; a due sample
    // is recorded by the service a full catch-up makes.
    if (interrupts_get_cycles_since_vblank() >= g_psx_vblank_cycles) return 0;
    if (psx_cycle_sample_period && psx_cycle_count >= s_cycles.next_cycle_sample) return 0;
    psx_devices_catch_up_one(PSX_LEAD_SIO);
    return 1;
}

extern "C" void psx_devices_sio_written(void) {
    const PsxDeviceOps& o = g_timing_device_ops;
    // The catch-up that follows starts behind the port and would date the
    // byte there.
    if (o.sio_get_seq() != g_video_timing.last_sio_seq_seen) video_timing_note_sio_progress_now();
    const uint32_t e = o.sio_cycles_to_irq(0xFFFFFFFFu);
    if (e == 0xFFFFFFFFu) return;
    const uint64_t at = psx_cycle_count + (e ? e : 1u);
    if (at < s_cycles.event_horizon) s_cycles.event_horizon = g_psx_devices_quiet_until = at;
    if (at < s_cycles.others_horizon) s_cycles.others_horizon = at;
    if (psx_next_service_cycle && at < psx_next_service_cycle) psx_next_service_cycle = at;
}

extern "C" int psx_devices_catch_up_for_cdrom_write(void) {
    if (!psx_devices_quiet_for_read()) return 0;
    if (psx_cycle_sample_period && psx_cycle_count >= s_cycles.next_cycle_sample) return 0;
    psx_devices_catch_up_one(PSX_LEAD_CDROM);
    return 1;
}

// The drive stands at now, so its distance counts from now. An event the
// write made due at once (an enable over an old flag) has the rest brought
// up to now and everything measured, as after a fully synced write: a
// catch-up that began behind the drive would step to it cycle by cycle.
// The drive's own next event is kept apart as well, where it moves later
// (an acknowledge, a command answered later) too.
extern "C" void psx_devices_cdrom_written(void) {
    const uint32_t e = g_timing_device_ops.cdrom_cycles_to_irq(0xFFFFFFFFu);
    if (e == 0xFFFFFFFFu) {
        s_cycles.cdrom_due = UINT64_MAX;
        g_psx_devices_horizon_behind = 1;
        return;
    }
    if (e == 0) {
        psx_devices_mmio_sync();
        psx_devices_rescheduled();
        return;
    }
    const uint64_t at = psx_cycle_count + e;
    s_cycles.cdrom_due = at;
    if (at < s_cycles.event_horizon)
        s_cycles.event_horizon = g_psx_devices_quiet_until = at;
    else
        g_psx_devices_horizon_behind = 1;
    if (psx_next_service_cycle && at < psx_next_service_cycle) psx_next_service_cycle = at;
}

extern "C" uint64_t psx_devices_advanced_to(PsxLeadDevice d) {
    return s_cycles.devices_synced_cycle + (d < PSX_LEAD_COUNT ? s_cycles.lead[d] : 0u);
}

extern "C" void psx_advance_cycles_slow(uint32_t n) {
    if (g_ls_replay_active) {
        // In lockstep replay no device runs. The count moves only between psx_cycle_replay_begin
        // and psx_cycle_replay_end; other charges are dropped.
        if (s_cycles.cycle_replay_active) psx_count_store(psx_cycle_count + n);
        return;
    }
    if (n == 0) return;
    // Tested before conservative stepping, which would advance the devices and break the freeze.
    if (g_psx_guest_time_frozen) {
        psx_count_store(psx_cycle_count + n);
        if (psx_cycle_count >= psx_next_service_cycle) frozen_service();
        return;
    }
    if (g_event_step_conservative) {
        g_timing_device_ops.interrupts_service_scheduled_events();
        // One cycle at a time, with scheduled events served before the first step and after each,
        // so no event distance is relied on.
        for (uint32_t i = 0; i < n; ++i) {
            advance_devices(1);
            g_timing_device_ops.interrupts_service_scheduled_events();
        }
        s_cycles.devices_synced_cycle = psx_cycle_count;
        forget_leads();
        // Nothing was measured here, so the deadline is left as due.
        psx_next_service_cycle = 0;
        g_psx_devices_deadline_stale = 1;
        return;
    }
    add_and_service(n);
}

// ---- device catch-up ---------------------------------------------------------

static uint32_t min_event_distance(void) {
    uint32_t e = psx_devices_cycles_to_next_event(PSX_NEXT_EVENT_ANY);
    // An event due at once counts as one cycle away; a distance of 0 would keep the catch-up loop
    // and the deadline from moving forward.
    return e ? e : 1;
}

static void service_samples_due(uint64_t target) {
    if (target >= s_cycles.next_watchdog) {
        // Set from the target and not from the old due time, so a long jump gives one call and no
        // backlog.
        s_cycles.next_watchdog = target + k_watchdog_period;
        g_timing_device_ops.watchdog_check();
    }
    if (target >= s_cycles.next_pc_sample) {
        s_cycles.next_pc_sample = target + k_pc_sample_period;
        g_timing_device_ops.pc_sample();
    }
}

// A catch-up whose due events are all the serial port's: the port alone
// steps through them, each at its own cycle, and the rest keep their lag (no
// event of theirs falls before now). Its bytes date the exchange's progress
// as the scheduled events would; a VBlank a card exchange holds, a due
// sample or an unmeasured deadline take the full catch-up.
static bool sio_events_alone(uint64_t target) {
    // Most deadlines fall where nothing is due (the longest step).
    if (s_cycles.event_horizon - 1 >= target) return false;
    if (g_psx_devices_deadline_stale | g_psx_guest_time_frozen | g_event_step_conservative | g_ls_replay_active |
        psx_in_device_service | g_plp_cycle_diag)
        return false;
    const uint64_t synced = s_cycles.devices_synced_cycle;
    if (target <= synced) return false;
    if (interrupts_get_cycles_since_vblank() >= g_psx_vblank_cycles) return false;
    if (psx_cycle_sample_period && psx_cycle_sample_hook && target >= s_cycles.next_cycle_sample) return false;
    const uint32_t others = next_event_distance(PSX_NEXT_EVENT_ANY, true);
    if (others != 0xFFFFFFFFu && synced + (others ? others : 1u) <= target) return false;
    const PsxDeviceOps& o = g_timing_device_ops;
    g_psx_cycle_fast_limit = 0;
    psx_in_device_service = 1;
    uint32_t& lead = s_cycles.lead[PSX_LEAD_SIO];
    for (;;) {
        const uint64_t at = synced + lead;
        const uint32_t e = o.sio_cycles_to_irq(0xFFFFFFFFu);
        uint64_t stop = target;
        if (e != 0xFFFFFFFFu && at + (e ? e : 1u) < target) stop = at + (e ? e : 1u);
        psx_count_store(stop);
        if (stop > at) o.sio_advance(uint32_t(stop - at));
        lead = uint32_t(stop - synced);
        s_cycles.leads = 1;
        if (o.sio_get_seq() != g_video_timing.last_sio_seq_seen) video_timing_note_sio_progress_now();
        if (stop >= target) break;
    }
    psx_in_device_service = 0;
    const uint32_t e = o.sio_cycles_to_irq(0xFFFFFFFFu);
    uint64_t horizon = synced + (others ? others : 1u);
    if (e != 0xFFFFFFFFu && target + (e ? e : 1u) < horizon) horizon = target + (e ? e : 1u);
    s_cycles.event_horizon = g_psx_devices_quiet_until = horizon;
    s_cycles.others_horizon = 0;
    g_psx_devices_deadline_stale = 0;
    psx_next_service_cycle = target + (horizon - target > k_max_deadline_step ? k_max_deadline_step : horizon - target);
    service_samples_due(target);
    return true;
}

extern "C" void psx_devices_service_to_now(void) {
    if (g_psx_guest_time_frozen) {
        frozen_service();
        return;
    }
    if (psx_in_device_service) return;
    if (g_plp_cycle_diag) ++g_plp_svc_calls;
    g_psx_cycle_fast_limit = 0;
    psx_in_device_service = 1;
    const uint64_t target = psx_cycle_count;

    if (s_cycles.devices_synced_cycle < target) {
        // The count goes back to the synced cycle and climbs to the target again, so that each
        // event is served at its own time.
        psx_count_store(s_cycles.devices_synced_cycle);
        for (;;) {
            g_timing_device_ops.interrupts_service_scheduled_events();
            if (psx_cycle_count >= target) break;
            uint64_t remaining = target - psx_cycle_count;
            uint32_t e = min_event_distance();
            uint32_t step = remaining < e ? uint32_t(remaining) : e;
            if (!step) step = 1;
            // When the step ends on an event, the last cycle runs as a step of its own.
            if (step >= 2 && step == e) {
                advance_devices(e - 1);
                advance_devices(1);
            } else {
                advance_devices(step);
            }
        }
        s_cycles.devices_synced_cycle = target;
    }

    uint32_t period = psx_cycle_sample_period;
    if (period && psx_cycle_sample_hook) {
        if (s_cycles.next_cycle_sample == 0 || s_cycles.next_cycle_sample > target + period) {
            s_cycles.next_cycle_sample = target + period;
        } else if (target >= s_cycles.next_cycle_sample) {
            // Counts the periods covered and stays on the grid: due at 1000 with period 100 and
            // target 1250 gives k = 3 and the next sample at 1300.
            uint64_t k = (target - s_cycles.next_cycle_sample) / period + 1;
            s_cycles.next_cycle_sample += k * period;
            psx_cycle_sample_hook(target, k > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(k));
        }
    }

    psx_devices_recalculate_deadline();
    psx_in_device_service = 0;
    service_samples_due(target);
}

extern "C" void psx_devices_service_deadline(void) {
    if (!sio_events_alone(psx_cycle_count)) psx_devices_service_to_now();
}

extern "C" uint32_t psx_devices_recalculate_deadline(void) {
    const uint32_t others = next_event_distance(PSX_NEXT_EVENT_ANY, false, true);
    const uint32_t cd = g_timing_device_ops.cdrom_cycles_to_irq(0xFFFFFFFFu);
    uint32_t d = cd < others ? cd : others;
    if (d == 0) d = 1;
    if (s_cycles.devices_synced_cycle == psx_cycle_count && !g_psx_guest_time_frozen) {
        s_cycles.event_horizon = psx_cycle_count + d;
        s_cycles.others_horizon = psx_cycle_count + (others ? others : 1u);
        s_cycles.cdrom_due = cd == 0xFFFFFFFFu ? UINT64_MAX : psx_cycle_count + (cd ? cd : 1u);
        s_cycles.service_cap = psx_cycle_count + k_max_deadline_step;
        g_psx_devices_deadline_stale = 0;
    } else {
        s_cycles.event_horizon = s_cycles.others_horizon = 0;
        g_psx_devices_deadline_stale = 1;
    }
    g_psx_devices_quiet_until = s_cycles.event_horizon;
    g_psx_devices_horizon_behind = 0;
    // A due sample waits for the next service, which records it with the
    // periods it covers: stopping at each would break every quiet stretch.
    if (d > k_max_deadline_step) d = k_max_deadline_step;
    psx_next_service_cycle = psx_cycle_count + d;
    return d;
}

// A drive a game polls command after command keeps the first command's due
// time as the horizon and the deadline, though the acknowledge withdrew it:
// where the rest's and the drive's next events are known apart, the
// horizon and the deadline go up to what a measurement now would find (the
// deadline no later than the last measurement allowed). False where
// nothing moved.
extern "C" int psx_devices_horizon_refresh(void) {
    g_psx_devices_horizon_behind = 0;
    const uint64_t others = s_cycles.others_horizon, due = s_cycles.cdrom_due;
    if (!others || g_psx_devices_deadline_stale || psx_next_service_cycle == 0 || psx_devices_quiet_refused() ||
        (psx_cycle_sample_period && psx_cycle_sample_hook))
        return 0;
    const uint64_t h = due < others ? due : others;
    if (h <= s_cycles.event_horizon) return 0;
    s_cycles.event_horizon = g_psx_devices_quiet_until = h;
    const uint64_t dl = h < s_cycles.service_cap ? h : s_cycles.service_cap;
    if (dl > psx_next_service_cycle) psx_next_service_cycle = dl;
    return 1;
}

// The catch-up when no device event falls in (synced, now] and nothing has
// moved one since it was measured: the devices only advance; the deadline
// already lies at or before the event, so nothing fires late.
static inline bool quiet_catch_up(void) {
    const uint64_t now = psx_cycle_count, synced = s_cycles.devices_synced_cycle;
    if (g_psx_devices_deadline_stale || now <= synced || now >= s_cycles.event_horizon) return false;
    if (g_psx_guest_time_frozen | g_event_step_conservative | g_ls_replay_active | psx_in_device_service |
        g_plp_cycle_diag)
        return false;
    g_psx_cycle_fast_limit = 0;
    psx_in_device_service = 1;
    // advance_devices adds the step back, so the count ends at now again.
    psx_count_store(synced);
    g_timing_device_ops.interrupts_service_scheduled_events();
    advance_devices(uint32_t(now - synced));
    g_timing_device_ops.interrupts_service_scheduled_events();
    s_cycles.devices_synced_cycle = now;
    psx_in_device_service = 0;
    service_samples_due(now);
    return true;
}

extern "C" void psx_devices_mmio_sync(void) {
    // Waiting charges must be in the count first, or the access would see devices in the past.
    psx_cyc_batch_flush();
    if (quiet_catch_up()) return;
    if (g_psx_guest_time_frozen) {
        frozen_service();
    } else if (s_cycles.devices_synced_cycle == psx_cycle_count) {
        psx_devices_recalculate_deadline();
    } else {
        psx_devices_service_to_now();
    }
}

extern "C" void psx_devices_rescheduled(void) {
    g_psx_devices_deadline_stale = 1;
    // A running catch-up measures at its end; frozen time keeps its own deadline.
    if (psx_in_device_service || g_psx_guest_time_frozen) return;
    // Waiting charges mean the true time is later than the count, so measuring now would be too
    // early.
    if (s_cycles.devices_synced_cycle == psx_cycle_count && !g_psx_cyc_batch && !g_psx_cyc_local_acc) {
        psx_devices_recalculate_deadline();
        // The next access still measures again, as after any write.
        g_psx_devices_deadline_stale = 1;
    } else {
        psx_next_service_cycle = 0;  // the devices lag: served, and measured, at the next charge
    }
}

extern "C" uint32_t devices_cycles_to_next_idle_event(void) {
    uint32_t e = psx_devices_cycles_to_next_event(PSX_NEXT_EVENT_IDLE);
    return e ? e : 1;
}

extern "C" uint32_t psx_idle_cycles_to_next_observable_event(void) { return devices_cycles_to_next_idle_event(); }

extern "C" void psx_cycles_watchdog_fire(void) {}
extern "C" void psx_cycles_pc_sample_fire(void) {}

extern "C" uint64_t psx_cycles_devices_synced_cycle(void) { return s_cycles.devices_synced_cycle; }

// ---- windows -----------------------------------------------------------------

static void save_window(CycleFreezeState* r) {
    r->count = psx_cycle_count;
    r->deadline = psx_next_service_cycle;
    r->fast_limit = g_psx_cycle_fast_limit;
    r->batch = g_psx_cyc_batch;
    r->batch_limit = g_psx_cyc_batch_limit;
    r->local_acc = g_psx_cyc_local_acc;
    // The value is saved beside the pointer, since a window may not leave a trace in the
    // accumulator.
    r->local_acc_value = g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0;
    r->in_service = psx_in_device_service;
    r->bb_defer = g_psx_cyc_bb_defer;
    r->scale_frac = g_psx_gcs_frac;
    r->mod_gate_open = psx_gcs_mod_gate_open();
    r->ram_gates_open = psx_gcs_ram_gate_open();
}

static void open_window(uint64_t budget) {
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_local_acc = nullptr;
    // A window opened inside a service must still reach its own deadlines, where the budget is
    // tested.
    psx_in_device_service = 0;
    s_cycles.freeze_start = psx_cycle_count;
    s_cycles.freeze_limit = budget;
    g_psx_guest_time_frozen = 1;
    g_psx_devices_deadline_stale = 1;
    psx_next_service_cycle = psx_cycle_count + k_frozen_step;
    g_psx_cycle_fast_limit = 0;
}

// What every window end restores regardless of a thaw.
static void restore_batch_state(const CycleFreezeState* r) {
    g_psx_devices_deadline_stale = 1;
    g_psx_cyc_batch = r->batch;
    g_psx_cyc_batch_limit = r->batch_limit;
    g_psx_cyc_local_acc = r->local_acc;
    // Writes through the saved pointer, so the function owning the accumulator must still be
    // running.
    if (r->local_acc) *r->local_acc = r->local_acc_value;
    psx_in_device_service = r->in_service;
    g_psx_cyc_bb_defer = r->bb_defer;
}

extern "C" int psx_cycle_freeze_begin(CycleFreezeState* record, uint64_t budget, PsxFreezeOverrunFn overrun) {
    if (!record || g_psx_guest_time_frozen) return 0;
    save_window(record);
    open_window(budget);
    s_cycles.freeze_overrun = overrun;
    g_psx_render_pass_active = 1;
    return 1;
}

extern "C" void psx_cycle_freeze_end(CycleFreezeState* record) {
    g_psx_render_pass_active = 0;
    g_psx_guest_time_frozen = 0;
    s_cycles.freeze_overrun = nullptr;
    s_cycles.freeze_limit = 0;
    // Without a record the window closes but the count stays where it got to.
    if (!record) return;
    psx_count_store(record->count);
    psx_next_service_cycle = record->deadline;
    g_psx_cycle_fast_limit = record->fast_limit;
    restore_batch_state(record);
    psx_gcs_restore_gates(record->mod_gate_open, record->ram_gates_open);
    // Tested after the gates are back: without scaling there is no fraction to carry.
    g_psx_gcs_frac = g_psx_gcs_recip_q16 == 65536u ? 0 : record->scale_frac;
}

extern "C" int psx_cycle_uncharged_begin(CycleFreezeState* record, uint64_t budget) {
    if (!record || g_psx_guest_time_frozen) return 0;
    save_window(record);
    open_window(budget);
    s_cycles.freeze_overrun = nullptr;
    s_cycles.uncharged_active = 1;
    s_cycles.uncharged_thawed = 0;
    return 1;
}

extern "C" uint64_t psx_cycle_uncharged_counted(void) {
    if (!s_cycles.uncharged_active) return 0;
    // Includes the waiting batch, and goes on counting from the window's start after a thaw.
    return psx_cycle_count + g_psx_cyc_batch - s_cycles.freeze_start;
}

extern "C" int psx_cycle_uncharged_end(CycleFreezeState* record) {
    const bool thawed = s_cycles.uncharged_thawed != 0;
    g_psx_guest_time_frozen = 0;
    s_cycles.uncharged_active = 0;
    s_cycles.uncharged_thawed = 0;
    s_cycles.freeze_limit = 0;
    if (!record) return 0;
    // After a thaw the count and deadline stand, and the answer 0 tells the caller that the cycles
    // were charged.
    if (!thawed) {
        psx_count_store(record->count);
        psx_next_service_cycle = record->deadline;
        g_psx_cycle_fast_limit = record->fast_limit;
    }
    restore_batch_state(record);
    return thawed ? 0 : 1;
}

extern "C" int psx_cycle_replay_begin(uint64_t cycle) {
    // Works only in lockstep replay and does not nest, since a second begin would overwrite the
    // saved live count.
    if (!g_ls_replay_active || s_cycles.cycle_replay_active) return 0;
    s_cycles.cycle_replay_live = psx_cycle_count;
    g_psx_devices_deadline_stale = 1;
    psx_count_store(cycle);
    s_cycles.cycle_replay_active = 1;
    return 1;
}

extern "C" uint64_t psx_cycle_replay_end(void) {
    uint64_t reached = psx_cycle_count;
    if (s_cycles.cycle_replay_active) {
        psx_count_store(s_cycles.cycle_replay_live);
        s_cycles.cycle_replay_active = 0;
    }
    g_psx_devices_deadline_stale = 1;
    return reached;
}

// ---- lifecycle -----------------------------------------------------------------

extern "C" void psx_cycles_power_on_reset(void) {
    psx_count_store(0);
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
    g_psx_cyc_local_acc = nullptr;
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    g_psx_cycle_fast_limit = 0;
    g_psx_guest_time_frozen = 0;
    g_psx_render_pass_active = 0;
    psx_cycle_sample_period = 0;
    psx_cycle_sample_hook = nullptr;
    g_plp_cycle_diag = 0;
    g_plp_svc_calls = 0;
    g_plp_adv_calls = g_plp_adv_sum = 0;
    g_plp_adv_max_chunk = 0;
    s_cycles = {};
    g_psx_devices_deadline_stale = 1;
    g_psx_devices_quiet_until = 0;
    g_psx_devices_horizon_behind = 0;
    g_timing_device_ops = k_default_device_ops;
    psx_gcs_power_on_reset();
    psx_load_timing_power_on_reset();
}

extern "C" void psx_cycles_reset_for_boot(void) { psx_cycles_power_on_reset(); }

extern "C" void psx_cycles_resync_after_restore(CPUState* cpu) {
    g_psx_cyc_local_acc = nullptr;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
    // The restored count becomes the synced cycle, so the devices do not run through the gap
    // between the old and new times.
    s_cycles.devices_synced_cycle = psx_cycle_count;
    forget_leads();
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    g_psx_devices_deadline_stale = 1;
    psx_idle_skip_reset_tracking(psx_cycle_count);
    // Used when the state brought no CPU timing: units count as ready now, and no load credit
    // carries over.
    if (cpu && !g_boot_state_cpu_timing_restored) {
        cpu->gte_ready_cycle = psx_cycle_count;
        cpu->muldiv_ready_cycle = psx_cycle_count;
        std::memset(cpu->load_credit, 0, sizeof cpu->load_credit);
        cpu->credit_slot = 0;
        cpu->retired_slot = 32;
        cpu->delay_reg = 32;
        cpu->delay_credit = 0;
    }
    // The flag covers one restore only.
    g_boot_state_cpu_timing_restored = 0;
    g_psx_ram_base = memory_get_ram_ptr();
    dirty_ram_ld_delay_discard();
    dirty_ram_irq_ambient_resync_after_restore();
}

extern "C" void psx_event_step_conservative_env_init(void) {
    g_event_step_conservative = env_flag("PSX_EVENT_STEP_CONSERVATIVE", ENV_FIRST_1, 0);
}

// Section 6 holds the count alone.
static void cycles_fields(Kelvane::SectionIo& io, uint64_t& count) {
    io.u64(count);
    io.expect_offset(PSX_CYCLES_STATE_BYTES);
}

extern "C" int psx_cycles_state_write(uint8_t* out, size_t size) {
    if (!out || size != PSX_CYCLES_STATE_BYTES) return 0;
    // Puts waiting charges into the saved count; this can run a device service.
    psx_cyc_batch_flush();
    uint64_t count = psx_cycle_count;
    Kelvane::SectionIo io = Kelvane::SectionIo::writer(out, size);
    cycles_fields(io, count);
    return io.ok() ? 1 : 0;
}

static bool cycles_decode(const uint8_t* in, size_t size, uint64_t* count) {
    if (!in || size != PSX_CYCLES_STATE_BYTES) return false;
    Kelvane::SectionIo io = Kelvane::SectionIo::reader(in, size);
    cycles_fields(io, *count);
    // Both the check and the read go through here, so they accept the same data.
    return io.ok() && *count <= PSX_CYCLES_STATE_MAX_COUNT;
}

extern "C" int psx_cycles_state_valid(const uint8_t* in, size_t size) {
    uint64_t count = 0;
    return cycles_decode(in, size, &count) ? 1 : 0;
}

extern "C" int psx_cycles_state_read(const uint8_t* in, size_t size) {
    uint64_t count = 0;
    if (!cycles_decode(in, size, &count)) return 0;
    // Sets the count alone; psx_cycles_resync_after_restore brings the synced cycle and deadline
    // into line with it.
    psx_count_store(count);
    return 1;
}
