// GTE (COP2) register moves and commands.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// Lets CPU code run GTE commands and move 32-bit values to and from its data and control registers
// by index.
void gte_execute(CPUState* cpu, uint32_t command);
uint32_t gte_read_data(CPUState* cpu, uint8_t index);
uint32_t gte_read_ctrl(CPUState* cpu, uint8_t index);
void gte_write_data(CPUState* cpu, uint8_t index, uint32_t value);
void gte_write_ctrl(CPUState* cpu, uint8_t index, uint32_t value);
}
