// The built-in BIOS backend: no translated BIOS, so ROM, exception vectors and
// the kernel run through the interpreter's instruction executor with
// instructions fetched over the bus. Any 524,288-byte image is accepted.
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/cpu/interp.h"

static const PsxBiosImage k_interp_bios_image = {
    0, 0, 0,  // no kernel bless window: nothing translated to bless
    0,        // shell entry: unknown for an arbitrary image
    0,        // DeliverEvent return: unknown
    0x80000,
    0,  // crc32: any image
    0,  // word sum: any image
    "",
    "LLE (interpreted BIOS)",
    0,  // selectable: the user's own dump
};

static const PsxBiosDispatchTable k_interp_bios_table = {
    nullptr, 0,     // no translated functions
    0, 0, 0,        // no kernel copy in ROM to re-key
    0, 0,           // no bless window
    0, 0, 0,        // no shell window
    interp_exec_bus,  // fetches through the bus; 0 when the first instruction is unsupported
};

static void interp_bios_dispatch(CPUState* cpu, uint32_t pc) { psx_dispatch_loop(&k_interp_bios_table, cpu, pc, 0); }
static void interp_bios_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    psx_dispatch_loop(&k_interp_bios_table, cpu, pc, stop_pc);
}

static const PsxBiosBackend k_interp_bios_backend = {
    &k_interp_bios_image, interp_bios_dispatch, interp_bios_dispatch_call, nullptr, 0, nullptr, 0,
};

extern const PsxBiosBackend* const psx_bios_builtin_registry[] = {&k_interp_bios_backend};
extern const uint32_t psx_bios_builtin_registry_count = 1;
