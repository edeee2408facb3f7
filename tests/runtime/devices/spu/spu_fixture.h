// Shared set-up for the SPU tests: a fresh SPU at cycle 0 and small helpers
// to drive guest time, registers and SPU RAM.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu.h"

namespace spu_test {

constexpr uint32_t kBase = 0x1F801C00u;
constexpr uint32_t kMainVolL = 0x1F801D80u, kMainVolR = 0x1F801D82u;
constexpr uint32_t kKonLo = 0x1F801D88u, kKonHi = 0x1F801D8Au, kKoffLo = 0x1F801D8Cu;
constexpr uint32_t kNonLo = 0x1F801D94u, kEonLo = 0x1F801D98u;
constexpr uint32_t kEndxLo = 0x1F801D9Cu, kRevBase = 0x1F801DA2u, kIrqAddr = 0x1F801DA4u;
constexpr uint32_t kXferAddr = 0x1F801DA6u, kXferFifo = 0x1F801DA8u, kSpucnt = 0x1F801DAAu;
constexpr uint32_t kSpustat = 0x1F801DAEu, kCdVolL = 0x1F801DB0u, kCdVolR = 0x1F801DB2u;

// Each voice has 16 bytes of registers: voice 17, offset 6 is 0x1F801C00 + 0x110 + 6 = 0x1F801D16.
inline uint32_t voice_reg(int voice, int offset) { return kBase + uint32_t(voice) * 16 + uint32_t(offset); }

// Gives each test an SPU whose clock stands at cycle 0. Tests write registers through w(), place
// samples with put_ram() and let time pass with advance(), which does the rendering.
class SpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        psx_cycles_reset_for_boot();
        i_stat = 0;
        // The gate and overlay are global hooks, so one left by an earlier test would otherwise
        // affect this one's output.
        spu_set_output_gate(nullptr);
        spu_set_pcm_overlay(nullptr);
        audio_trace_power_on_reset();
        spu_power_on_reset();
        spu_catch_up();  // anchors the clock at cycle 0
    }
    void TearDown() override { spu_power_on_reset(); }

public:

    static void w(uint32_t address, uint16_t value) { spu_write(address, value); }
    static uint16_t r(uint32_t address) { return spu_read(address); }
    // Renders n more frames.
    static void advance(uint64_t frames) {
        // One output frame lasts 768 CPU cycles, that is 33868800 / 44100. Moving the counter
        // renders nothing by itself; spu_catch_up() does the work.
        psx_cycle_count += frames * 768;
        spu_catch_up();
    }
    static void put_ram(uint32_t address, const std::vector<uint8_t>& bytes) {
        // Writes straight into SPU RAM, past the transfer registers. The length is not checked, so
        // address plus size must stay within 0x80000.
        std::memcpy(spu_get_ram_ptr() + address, bytes.data(), bytes.size());
    }
    static uint16_t ram16(uint32_t address) {
        const uint8_t* p = spu_get_ram_ptr() + address;
        return uint16_t(p[0] | (p[1] << 8));
    }
    static std::vector<int16_t> pop_all() {
        // Availability is counted in stereo frames, so the buffer holds two samples for each and
        // the pop count is halved again.
        std::vector<int16_t> out(size_t(spu_output_available()) * 2);
        spu_output_pop(out.data(), int32_t(out.size() / 2));
        return out;
    }
    // A 16-byte ADPCM block: header, flags, then 28 nibbles (low nibble first).
    static std::vector<uint8_t> block(uint8_t header, uint8_t flags, const std::vector<uint8_t>& nibbles) {
        std::vector<uint8_t> b(16, 0);
        b[0] = header;
        b[1] = flags;
        // Nibbles 3 and 0xA make the byte 0xA3. Nibbles past the 28th are ignored, and missing
        // ones stay zero.
        for (size_t i = 0; i < nibbles.size() && i < 28; ++i) b[2 + i / 2] |= uint8_t((nibbles[i] & 0xF) << ((i & 1) * 4));
        return b;
    }
    // Voice k keyed on at `start` with full-scale volume and a fast attack.
    static void setup_voice(int k, uint32_t start, uint16_t pitch, uint16_t adsr1 = 0x00FF, uint16_t adsr2 = 0x1FC0) {
        // Only the registers are written here; the voice stays silent until key_on(k) follows.
        w(voice_reg(k, 0), 0x3FFF);
        w(voice_reg(k, 2), 0x3FFF);
        w(voice_reg(k, 4), pitch);
        // The start register counts in 8-byte units, so address 0x1000 is written as 0x200.
        w(voice_reg(k, 6), uint16_t(start / 8));
        w(voice_reg(k, 8), adsr1);
        w(voice_reg(k, 0xA), adsr2);
    }
    static void key_on(int k) {
        // Voices 0 to 15 are in the low register and 16 to 23 in the high one.
        if (k < 16)
            w(kKonLo, uint16_t(1u << k));
        else
            w(kKonHi, uint16_t(1u << (k - 16)));
    }
};

}  // namespace spu_test
