// Whole machine-state file: a refused file leaves the machine (CPU record
// included) as it was; an accepted one saves back to a file that loads to the
// same machine.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "frontend/frontend_power_on.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/machine/power_on.h"
#include "runtime/state/savestate.h"

namespace {

std::vector<uint8_t> snapshot(CPUState* cpu) {
    uint8_t* buf = nullptr;
    size_t len = 0;
    if (!boot_state_save_buffer_raw(cpu, k_fuzz_state_bios, k_fuzz_state_entry, &buf, &len)) return {};
    std::vector<uint8_t> out(buf, buf + len);
    std::free(buf);
    return out;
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
    fuzz_state_power_on(&cpu);
    const std::vector<uint8_t> before = snapshot(&cpu);
    const CPUState cpu_before = cpu;
    if (!boot_state_load_buffer(data, size, k_fuzz_state_bios, k_fuzz_state_entry, &cpu)) {
        KELVANE_FUZZ_CHECK("state", std::memcmp(&cpu, &cpu_before, sizeof cpu) == 0);
        KELVANE_FUZZ_CHECK("state", snapshot(&cpu) == before);
        return 0;
    }
    const std::vector<uint8_t> first = snapshot(&cpu);
    KELVANE_FUZZ_CHECK("state", boot_state_load_buffer(first.data(), first.size(), k_fuzz_state_bios,
                                                       k_fuzz_state_entry, &cpu) == 1);
    KELVANE_FUZZ_CHECK("state", snapshot(&cpu) == first);
    return 0;
}
