// A booted bus with a synthetic BIOS image, and the knobs the bus tests turn.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/include/psx_contract.h"
#include "tests/support/guest_exe.h"

namespace kelvane_test {

// Word i of the synthetic BIOS image.
inline uint32_t bios_word(uint32_t i) { return 0xB1050000u ^ (i * 0x9E3779B9u); }

// Lays the words out in little-endian order, so byte 5 is bits 8 to 15 of word 1. The size need
// not be a multiple of four.
inline std::vector<uint8_t> bios_bytes(size_t size) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t(bios_word(uint32_t(i / 4)) >> (8 * (i % 4)));
    return out;
}

// The stream closes when the function returns, so the contents are flushed before a caller opens
// the path.
inline std::string write_file(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Starts each test with 2 MiB of RAM; a test that needs 8 MiB calls boot again.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_out_dir();
        bios_path_ = write_file(dir_, "bios.bin", bios_bytes(PSX_BIOS_BYTES));
        boot(false);
    }
    // Resets the globals a test may have changed, including the SR pointer, which could refer to a
    // variable of the finished test.
    void TearDown() override {
        memory_set_sr_ptr(nullptr);
        mod_memory_used = 0;
        mod_gpu_dma_memory_used = 0;
        psx_bios_image = {};
        fntrace_restore_game_started(0);
        memory_power_on_reset();
    }
    // Repeatable within a test. The RAM size is chosen before memory_init, and the tracking
    // globals are cleared after it.
    void boot(bool ram_8mb) {
        memory_power_on_reset();
        // The mod arenas belong to the mod runtime; clear what tests put there.
        std::memset(mod_memory, 0, sizeof mod_memory);
        std::memset(mod_gpu_dma_memory, 0, sizeof mod_gpu_dma_memory);
        psx_mod_set_main_ram_8mb(ram_8mb ? 1 : 0);
        memory_init(bios_path_.c_str());
        psx_write_word_raw(PSX_CACHE_CTRL_ADDR, 0);
        memory_set_sr_ptr(nullptr);
        mod_memory_used = 0;
        mod_gpu_dma_memory_used = 0;
        psx_bios_image = {};
        fntrace_restore_game_started(0);
        g_debug_last_store_pc = 0;
    }
    // Takes an offset into RAM, not a guest address, and reads around the bus. Four bytes must
    // remain at that offset.
    uint32_t ram_word(uint32_t phys) {
        uint32_t v = 0;
        std::memcpy(&v, memory_get_ram_ptr() + phys, 4);
        return v;
    }
    // Writes RAM directly, so nothing that a bus store triggers takes place.
    void set_ram_word(uint32_t phys, uint32_t v) { std::memcpy(memory_get_ram_ptr() + phys, &v, 4); }

    std::string dir_;
    std::string bios_path_;
};

}  // namespace kelvane_test
