// Fake devices for the cycle core: each holds a distance to its next event,
// counts it down as it is advanced, and logs every operation.
#pragma once
#include "runtime/core/cpu/cpu_record.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/host/env.h"
#include "runtime/state/savestate.h"

namespace cyc_test {

constexpr uint32_t kNone = 0xFFFFFFFFu;

enum Dev { kSio, kCdrom, kDma, kTimers, kIrq, kSpu, kDevCount };

struct Op {
    char kind;  // 'a' advance, 's' scheduled events, 'p' SPU sample service
    int dev;
    uint32_t cycles;
    bool operator==(const Op&) const = default;
};

struct FakeState {
    uint32_t distance[kDevCount];  // kIrq = VBlank distance
    uint32_t period[kDevCount];    // re-armed distance after an event, kNone = one-shot
    uint32_t i_mask;
    uint32_t deliverable_dma;
    uint32_t unmasked_dma;  // what the DMA answers to the interrupt-facing query
    uint64_t advanced[kDevCount];
    uint32_t events[kDevCount];
    uint32_t sched_calls;
    uint32_t watchdog_calls;
    uint32_t pc_sample_calls;
    std::vector<Op> log;
    bool logging;
};

inline FakeState& fake() {
    static FakeState s;
    return s;
}

inline void fake_advance(int dev, uint32_t k) {
    FakeState& f = fake();
    f.advanced[dev] += k;
    if (f.logging) f.log.push_back({'a', dev, k});
    if (f.distance[dev] == kNone) return;
    if (k >= f.distance[dev]) {
        f.events[dev]++;
        f.distance[dev] = f.period[dev];
    } else {
        f.distance[dev] -= k;
    }
}

inline PsxDeviceOps fake_ops() {
    PsxDeviceOps o{};
    o.sio_advance = [](uint32_t k) { fake_advance(kSio, k); };
    o.cdrom_advance = [](uint32_t k) { fake_advance(kCdrom, k); };
    o.dma_advance = [](uint32_t k) { fake_advance(kDma, k); };
    o.timers_advance = [](uint32_t k) { fake_advance(kTimers, k); };
    o.interrupts_advance_cycles = [](uint32_t k) { fake_advance(kIrq, k); };
    o.spu_sample_event_service = [] {
        if (fake().logging) fake().log.push_back({'p', kSpu, 0});
    };
    o.interrupts_service_scheduled_events = [] {
        fake().sched_calls++;
        if (fake().logging) fake().log.push_back({'s', kIrq, 0});
    };
    o.interrupts_cycles_to_vblank = [] { return fake().distance[kIrq]; };
    o.timers_cycles_to_irq = [](uint32_t m) { return (m & 0x70u) ? fake().distance[kTimers] : kNone; };
    o.cdrom_cycles_to_irq = [](uint32_t m) { return (m & 0x4u) ? fake().distance[kCdrom] : kNone; };
    o.dma_cycles_to_internal_event = [] { return fake().distance[kDma]; };
    o.dma_cycles_to_deliverable_irq = [](uint32_t m) { return (m & 0x8u) ? fake().deliverable_dma : kNone; };
    o.dma_cycles_to_irq = [](uint32_t m) { return (m & 0x8u) ? fake().unmasked_dma : kNone; };
    o.sio_cycles_to_irq = [](uint32_t m) { return (m & 0x80u) ? fake().distance[kSio] : kNone; };
    o.spu_sample_event_cycles_to_next = [] { return fake().distance[kSpu]; };
    o.i_mask = [] { return fake().i_mask; };
    o.watchdog_check = [] { fake().watchdog_calls++; };
    o.pc_sample = [] { fake().pc_sample_calls++; };
    return o;
}

inline void reset_fakes() {
    FakeState& f = fake();
    for (int d = 0; d < kDevCount; ++d) {
        f.distance[d] = kNone;
        f.period[d] = kNone;
        f.advanced[d] = 0;
        f.events[d] = 0;
    }
    f.i_mask = 0xFFFFFFFFu;
    f.deliverable_dma = kNone;
    f.unmasked_dma = kNone;
    f.sched_calls = f.watchdog_calls = f.pc_sample_calls = 0;
    f.log.clear();
    f.logging = false;
}

// Everything the cycle core keeps, back to a fresh boot, with fake devices.
inline void reset_cycle_core() {
    reset_fakes();
    psx_cycles_power_on_reset();
    PsxDeviceOps ops = fake_ops();
    psx_cycles_set_device_ops(&ops);
    g_event_step_conservative = 0;
    g_ls_replay_active = 0;
    g_ls_mode = 0;
    env_reset_for_test();
    // Device registers the programs touch through the bus start from reset.
    timers_init();
    dma_init();
}

// A CPUState as the front end builds it.
inline CPUState fresh_cpu() {
    CPUState c;
    psx_cpu_state_construct(&c);
    return c;
}

class CycleCore : public ::testing::Test {
protected:
    void SetUp() override {
        reset_cycle_core();
        psx_icache_power_on_reset();
        g_boot_state_cpu_timing_restored = 0;  // the state loader's flag
        cpu = fresh_cpu();
    }
    void TearDown() override { psx_cycles_set_device_ops(nullptr); }
    CPUState cpu;
};

}  // namespace cyc_test
