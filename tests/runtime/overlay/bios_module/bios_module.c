/* A test BIOS module keeping the module ABI: nothing is translated, so every
   dispatch goes through the record's dirty_ram_dispatch after the same checks
   the built-in backend makes (mod guest functions, the BIOS HLE hook), in a
   dispatch loop of the built-in backend's shape. Definitions pick a variant:
   another ABI tag or codegen hash, an init that refuses, an incomplete
   descriptor, a missing export, another image. Plain C code, built as C++
   against the runtime's own ABI header, so the exports are extern "C". */
#include "runtime/include/psx_bios_module_abi.h"

#ifndef MODULE_ABI
#define MODULE_ABI 2
#endif
#ifndef MODULE_HASH
#define MODULE_HASH 0x1BF58ED4u
#endif
#ifdef MODULE_SCPH5500
#define MODULE_CRC 0xFF3EEB8Cu
#define MODULE_NAME "SCPH-5500"
#else
#define MODULE_CRC 0x37157331u
#define MODULE_NAME "SCPH-1001"
#endif

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

static PsxBiosModuleCallbacks s_rec;
static const PsxOverlayCallbacks* s_cb;

static const PsxBiosImage k_image = {
    0, 0, 0, 0, 0, 0x80000, MODULE_CRC, 0, "",
#ifdef MODULE_NO_NAME
    nullptr,
#else
    MODULE_NAME,
#endif
    0,
};

static void run_one(CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (*s_rec.mod_guest_functions && s_rec.mod_dispatch_guest_function(cpu, pc)) return;
    const PsxBiosHleHookFn hook = *s_rec.bios_hle_hook;
    if (hook && hook(cpu, phys)) {
        cpu->pc = cpu->gpr[31];
        return;
    }
    if (s_rec.dirty_ram_dispatch(cpu, pc, stop_pc)) return;
    s_cb->unknown_dispatch(cpu, pc, phys);
}

static int in_scratchpad(uint32_t sp) { return sp >= 0x1F800000u && sp <= 0x1F8003FFu; }

/* Runs until pc 0 (stop_pc 0) or the return to stop_pc at the entry's stack. */
static void run_loop(CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    const int outer = *s_rec.dispatch_depth == 0;
    ++*s_rec.dispatch_depth;
    const uint32_t sp0 = cpu->gpr[29];
    for (;;) {
        s_rec.fntrace_record(cpu, pc);
        cpu->pc = 0;
        run_one(cpu, pc, stop_pc);
        s_rec.rfe_escape_check(cpu);
        const uint32_t next = cpu->pc;
        if (*s_cb->call_bail) {
            if (stop_pc != 0 && next == stop_pc && cpu->gpr[29] == sp0) {
                *s_cb->call_bail = 0;
                ++*s_cb->bail_resolved;
                break;
            }
            if (!outer) {
                --*s_rec.dispatch_depth;
                return;
            }
            *s_cb->call_bail = 0;
            ++*s_rec.bail_flattened;
            pc = next;
            continue;
        }
        if (next == 0) {
            if (stop_pc == 0) {
                --*s_rec.dispatch_depth;
                if (outer) s_cb->ci(cpu);
                return;
            }
            if (cpu->gpr[29] == sp0 && cpu->gpr[31] == stop_pc) break;
            ++*s_cb->bail_first;
            *s_cb->call_bail = 1;
            cpu->pc = cpu->gpr[31];
            if (!outer) {
                --*s_rec.dispatch_depth;
                return;
            }
            *s_cb->call_bail = 0;
            ++*s_rec.bail_flattened;
            pc = cpu->gpr[31];
            continue;
        }
        if (next != stop_pc) {
            pc = next;
            continue;
        }
        if (cpu->gpr[29] == sp0) break;
        if (cpu->gpr[31] == stop_pc && in_scratchpad(sp0) != in_scratchpad(cpu->gpr[29])) break;
        pc = stop_pc;
    }
    cpu->pc = 0;
    --*s_rec.dispatch_depth;
    if (outer) {
        s_cb->ci_at(cpu, stop_pc);
        if (cpu->pc == stop_pc) cpu->pc = 0;
    }
}

static void module_dispatch(CPUState* cpu, uint32_t pc) { run_loop(cpu, pc, 0); }
[[maybe_unused]] static void module_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop_pc) { run_loop(cpu, pc, stop_pc); }

static const PsxBiosBackend k_backend = {
    &k_image, module_dispatch,
#ifdef MODULE_NO_DISPATCH_CALL
    nullptr,
#else
    module_dispatch_call,
#endif
    nullptr, 0, nullptr, 0,
};

MODULE_EXPORT int psx_bios_module_abi(void) { return MODULE_ABI; }
MODULE_EXPORT uint32_t psx_bios_module_codegen_hash(void) { return MODULE_HASH; }

MODULE_EXPORT int psx_bios_module_init(const PsxOverlayCallbacks* callbacks, const PsxBiosModuleCallbacks* bios) {
#ifdef MODULE_INIT_REFUSES
    (void)callbacks;
    (void)bios;
    return 0;
#else
    /* The record lives only for this call. */
    if (!callbacks || !bios || bios->size != PSX_BIOS_MODULE_CALLBACKS_SIZE) return 0;
    s_rec = *bios;
    s_cb = callbacks;
    return 1;
#endif
}

#ifndef MODULE_NO_BACKEND_EXPORT
MODULE_EXPORT const PsxBiosBackend* psx_bios_module_backend(void) { return &k_backend; }
#endif
