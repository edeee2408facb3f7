// PS-X EXE side-loading: the program is placed in RAM as the BIOS loader would
// leave it, without running the BIOS.
#include <cstdio>
#include <cstring>

#include "frontend/boot.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"

enum : uint32_t {
    EXE_INITIAL_GP = 0x014,
    EXE_STACK_BASE = 0x030,
    EXE_STACK_OFFSET = 0x034,
    MIPS_GP = 28,
    MIPS_SP = 29,
    MIPS_FP = 30,
    // The console's kernel keeps its own stack for a header that gives none.
    KERNEL_STACK = 0x801FFFF0u,
};

// Physical RAM offset of a KUSEG/KSEG0/KSEG1 address, and whether [address,
// address + length) lies inside the installed RAM.
static bool ram_span(uint32_t address, uint32_t length, uint32_t* offset) {
    const uint32_t phys = address & 0x1FFFFFFFu;
    const uint64_t ram = memory_get_ram_bytes();
    if (uint64_t(phys) + length > ram) return false;
    *offset = phys;
    return true;
}

int boot_sideload_exe(CPUState* cpu, const Kelvane::PS1Executable& exe, char* err, size_t err_size) {
    const Kelvane::PS1ExeHeader& h = exe.exe_header;
    const uint32_t load = h.load_address();
    const uint32_t text_size = uint32_t(exe.text.size());
    uint8_t* ram = memory_get_ram_ptr();
    if (!ram) {
        std::snprintf(err, err_size, "guest memory is not initialised");
        return 0;
    }
    uint32_t text_off = 0;
    if (text_size != h.text_size() || !ram_span(load, text_size, &text_off)) {
        std::snprintf(err, err_size, "program text 0x%08X+0x%X does not fit in %u bytes of RAM", load, text_size,
                      memory_get_ram_bytes());
        return 0;
    }
    const uint32_t bss = h.bss_address(), bss_size = h.bss_size();
    uint32_t bss_off = 0;
    if (bss_size != 0 && !ram_span(bss, bss_size, &bss_off)) {
        std::snprintf(err, err_size, "program BSS 0x%08X+0x%X does not fit in %u bytes of RAM", bss, bss_size,
                      memory_get_ram_bytes());
        return 0;
    }

    std::memcpy(ram + text_off, exe.text.data(), text_size);
    if (bss_size != 0) std::memset(ram + bss_off, 0, bss_size);
    // Code written by the host, like a DMA load, has no translated body to trust.
    dirty_ram_mark_executable_range(load, text_size);

    cpu->pc = h.initial_pc();
    cpu->gpr[MIPS_GP] = h.word(EXE_INITIAL_GP);
    const uint32_t stack = h.word(EXE_STACK_BASE);
    cpu->gpr[MIPS_SP] = stack != 0 ? stack + h.word(EXE_STACK_OFFSET) : KERNEL_STACK;
    cpu->gpr[MIPS_FP] = cpu->gpr[MIPS_SP];
    return 1;
}
