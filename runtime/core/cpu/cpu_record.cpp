/*
 * Prepares a CPU record: the zeroing must come first, because the delay index 32, which names none
 * of registers 0..31, and the callbacks overwrite it.
 */
#include "runtime/core/cpu/cpu_record.h"

#include <cstring>

#include "runtime/core/timing/icache.h"
#include "runtime/core/memory/memory.h"

extern "C" void psx_cpu_state_construct(CPUState* cpu) {
    std::memset(cpu, 0, sizeof *cpu);
    cpu->delay_reg = 32;
    psx_icache_reset();
    cpu->read_word = psx_read_word;
    cpu->write_word = psx_write_word;
    cpu->read_half = psx_read_half;
    cpu->write_half = psx_write_half;
    cpu->read_byte = psx_read_byte;
    cpu->write_byte = psx_write_byte;
}
