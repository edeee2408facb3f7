// A recording renderer backend for GPU core tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/gpu/core/gpu_backend.h"

namespace gpu_test {

struct Call {
    std::string name;
    std::vector<int64_t> args;
};

// Every backend call since the last clear, in order.
std::vector<Call>& calls();
void clear_calls();
// Calls with this name.
std::vector<Call> calls_named(const std::string& name);

// The recording table; keeps VRAM reads/writes on the bound array.
// with_recorder fills the hd_texture_note and vram_upload_open slots.
const GpuBackend* fake_backend(bool with_recorder = false);

// Unsets the GPU's environment switches and forgets their cached values.
void forget_env_switches();

// Powers the switch and the core on afresh, installs the fake, runs gpu_init
// and forgets the init calls.
void install_and_init(bool with_recorder = false);

// Words into GP0 / GP1.
void gp0(std::initializer_list<uint32_t> words);
void gp1(uint32_t word);

}  // namespace gpu_test
