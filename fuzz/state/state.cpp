// Whole machine-state file: a refused file leaves the machine (CPU record
// included) as it was; an accepted one saves back to a file that loads to the
// same machine.
//
// Powering the machine on costs far more than reading a file, so a fuzzer
// process does it once: it keeps the powered-on machine as a raw snapshot and
// loads that back only after an input changed the machine. Where other bodies
// share the process (the replay test), every input starts from a power-on.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "frontend/frontend_power_on.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/include/cpu_state.h"
#include "runtime/machine/power_on.h"
#include "runtime/state/savestate.h"

namespace {

constexpr uint64_t k_raw_start = 12u << 20;

struct Machine {
    bool ready = false;
    bool changed = true;       // the machine may differ from `canon`
    CPUState cpu{};            // the CPU record `canon` loads to
    std::vector<uint8_t> canon;  // the machine as it saves after a load of itself
    uint8_t* scratch = nullptr;  // one raw-save buffer for every input
    uint64_t scratch_cap = 0;
};
Machine s_m;

// A raw save into the reused buffer (no fresh pages per input); the bytes
// stay valid until the next save. Null when the save failed.
const uint8_t* save_raw(CPUState* cpu, size_t* len) {
    BootStateWriter w = {};
    w.raw = 1;
    w.buffer = s_m.scratch;
    w.capacity = s_m.scratch_cap;
    if (!w.buffer) {
        w.buffer = static_cast<uint8_t*>(std::malloc(k_raw_start));
        w.capacity = w.buffer ? k_raw_start : 0;
    }
    const int ok = w.buffer && boot_state_save_to(&w, cpu, k_fuzz_state_bios, k_fuzz_state_entry);
    s_m.scratch = w.buffer;
    s_m.scratch_cap = w.capacity;
    *len = ok ? size_t(w.used) : 0;
    return ok ? w.buffer : nullptr;
}

bool same_as_canon(CPUState* cpu) {
    size_t len = 0;
    const uint8_t* p = save_raw(cpu, &len);
    return p && len == s_m.canon.size() && std::memcmp(p, s_m.canon.data(), len) == 0;
}

// Loads as the programs do: an accepted state is followed by the resync that
// puts the device deadlines at its count.
int load(const uint8_t* data, size_t size, CPUState* cpu) {
    const int ok = boot_state_load_buffer(data, size, k_fuzz_state_bios, k_fuzz_state_entry, cpu);
    if (ok) {
        psx_cycles_resync_after_restore(cpu);
        interrupts_resync_after_restore();
    }
    return ok;
}

// The machine at `canon`, in *cpu.
void bring_up(CPUState* cpu) {
    if (!s_m.ready || !Kelvane::fuzz_own_process()) {
        CPUState fresh;
        fuzz_state_power_on(&fresh);
        // Raw saves then take VRAM from the host mirror, as rewind's do: no
        // read-back of the whole picture for every comparison.
        gpu_vram_dirty_set_tracking(1);
        size_t len = 0;
        const uint8_t* p = save_raw(&fresh, &len);
        KELVANE_FUZZ_CHECK("state", p != nullptr);
        if (!p) return;
        const std::vector<uint8_t> powered(p, p + len);
        KELVANE_FUZZ_CHECK("state", load(powered.data(), powered.size(), &fresh) == 1);
        p = save_raw(&fresh, &len);
        KELVANE_FUZZ_CHECK("state", p != nullptr);
        if (!p) return;
        s_m.canon.assign(p, p + len);
        s_m.cpu = fresh;
        s_m.ready = true;
    } else if (s_m.changed) {
        CPUState again = s_m.cpu;
        KELVANE_FUZZ_CHECK("state", load(s_m.canon.data(), s_m.canon.size(), &again) == 1);
        KELVANE_FUZZ_CHECK("state", same_as_canon(&again));
    }
    s_m.changed = false;
    *cpu = s_m.cpu;
}

}  // namespace

extern "C" void fuzz_state_power_on(CPUState* cpu) {
    frontend_power_on_register();
    machine_power_on_reset();
    gr_set_backend(0);
    gpu_init();
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    sio_init();
    spu_init();
    cdrom_init(nullptr);
    psx_cpu_state_construct(cpu);
}

extern "C" int fuzz_state(const uint8_t* data, size_t size) {
    CPUState cpu;
    bring_up(&cpu);
    const CPUState cpu_before = cpu;
    // A header the loader refuses ends the load before anything else is read.
    const bool header_ok =
        boot_state_check_buffer(data, size, k_fuzz_state_bios, k_fuzz_state_entry, nullptr, 0) == 1;
    s_m.changed = true;
    if (!load(data, size, &cpu)) {
        KELVANE_FUZZ_CHECK("state", std::memcmp(&cpu, &cpu_before, sizeof cpu) == 0);
        if (header_ok) KELVANE_FUZZ_CHECK("state", same_as_canon(&cpu));
        s_m.changed = false;
        return 0;
    }
    KELVANE_FUZZ_CHECK("state", header_ok);
    size_t len = 0;
    const uint8_t* p = save_raw(&cpu, &len);
    KELVANE_FUZZ_CHECK("state", p != nullptr);
    if (!p) return 0;
    const std::vector<uint8_t> first(p, p + len);
    KELVANE_FUZZ_CHECK("state", load(first.data(), first.size(), &cpu) == 1);
    p = save_raw(&cpu, &len);
    KELVANE_FUZZ_CHECK("state", p && len == first.size() && std::memcmp(p, first.data(), len) == 0);
    return 0;
}
