// Native-code coherence of guest RAM: what devices writing RAM report.
#pragma once
#include <cstdint>

extern "C" {
void dirty_ram_mark_executable_range(uint32_t address, uint32_t length);
}
