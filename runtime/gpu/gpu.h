// GPU ports.
#pragma once
#include <cstdint>

extern "C" {
uint32_t gpu_read_gpustat(void);
uint32_t gpu_read_gpuread(void);
void gpu_write_gp0(uint32_t word);
// Source tag of the GP0 word that follows.
void gpu_set_gp0_source(uint32_t addr);
void gpu_write_gp1(uint32_t word);
}
