// The built-in BIOS backend: no translated BIOS, so ROM, exception vectors and
// the kernel run through the interpreter's instruction executor with
// instructions fetched over the bus. Any 524,288-byte image is accepted.
#include "runtime/core/dispatch.h"
#include "runtime/core/interp.h"
#include "runtime/core/irq.h"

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

// Runs straight-line code until control leaves through pc (then the
// dispatcher takes over again, as it does for translated code).
static int interp_bios_run(CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    for (uint32_t n = 0;; ++n) {
        const uint32_t word = cpu->read_word(pc);
        uint32_t next = pc + 4;
        g_unsupported_seen = 0;
        const int left = exec_one_fetched(cpu, pc, word, &next);
        if (g_unsupported_seen) {
            if (n == 0) return 0;
            // Let the dispatcher meet the instruction as a fresh address, so
            // it is reported as unknown there.
            cpu->pc = pc;
            return 1;
        }
        if (left) {
            if (cpu->pc != 0) psx_check_interrupts_at(cpu, cpu->pc);
            return 1;
        }
        pc = next;
        if (stop_pc != 0 && pc == stop_pc) {
            cpu->pc = pc;
            return 1;
        }
    }
}

static const PsxBiosDispatchTable k_interp_bios_table = {
    nullptr, 0,     // no translated functions
    0, 0, 0,        // no kernel copy in ROM to re-key
    0, 0,           // no bless window
    0, 0, 0,        // no shell window
    interp_bios_run,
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
