// Shared set-up for the DMA and linked-list tests: a fresh controller on the
// bus, recording fakes for every device it reaches and a catch-up that steps
// the controller to the cycle count.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/dma/gpu_ll.h"

namespace dma_test {

constexpr uint32_t kDpcr = 0x1F8010F0u, kDicr = 0x1F8010F4u;
// Sets bit 3 of the seven 4-bit channel fields, the enable bit, and leaves the priorities at 0.
constexpr uint32_t kAllEnabled = 0x08888888u;
// Channel registers lie 16 bytes apart: channel 2 has MADR at 0x1F8010A0, BCR at 0x1F8010A4 and
// CHCR at 0x1F8010A8.
inline uint32_t madr(uint32_t c) { return 0x1F801080u + 16 * c; }
inline uint32_t bcr(uint32_t c) { return madr(c) + 4; }
inline uint32_t chcr(uint32_t c) { return madr(c) + 8; }

// Pairs a GP0 word with the address it was announced from, so a test can check where a transfer
// read as well as what it sent.
struct GpuWord {
    uint32_t source, word;
    bool operator==(const GpuWord&) const = default;
};

// What the fake devices hand out and what they were given. The read values count up by one with
// each read, so the words found in RAM show both their order and how many reads were made.
struct Fakes {
    std::vector<GpuWord> gpu;
    uint32_t pending_source = 0;
    uint32_t gpuread = 0x11110000u;
    std::vector<uint32_t> spu_in;
    uint32_t spu_out = 0x22220000u;
    bool mdec_in_ready = true, mdec_out_ready = true;
    std::vector<uint32_t> mdec_in;
    uint32_t mdec_out = 0x33330000u;
    uint32_t mdec_in_limit = 0xFFFFFFFFu;  // words the MDEC accepts in all
    std::vector<uint32_t> mdec_events;     // start/end notes: address, words
    std::deque<uint32_t> cd_words;
    bool cd_gate = true;
    uint32_t cd_sector_words = 512;
    int32_t cd_lba = 1234;
    std::vector<uint32_t> captures_before, captures_on;
};
inline Fakes g_fakes;

// Uses the source noted last, so the controller has to announce an address before it sends the
// word.
inline void f_gp0(uint32_t w) { g_fakes.gpu.push_back({g_fakes.pending_source, w}); }
inline void f_gp0_source(uint32_t a) { g_fakes.pending_source = a; }
inline uint32_t f_gpuread() { return g_fakes.gpuread++; }
inline void f_spu_write(uint32_t w) { g_fakes.spu_in.push_back(w); }
inline uint32_t f_spu_read() { return g_fakes.spu_out++; }
inline int f_mdec_in_ready() { return g_fakes.mdec_in_ready && g_fakes.mdec_in.size() < g_fakes.mdec_in_limit; }
inline int f_mdec_out_ready() { return g_fakes.mdec_out_ready; }
inline void f_mdec_word(uint32_t w) { g_fakes.mdec_in.push_back(w); }
// Takes only what still fits: with a limit of 20 and 10 words in, an offer of 30 takes 10. A test
// must not set the limit below the words already taken, or the unsigned subtraction wraps.
inline uint32_t f_mdec_words(const uint32_t* w, uint32_t n) {
    uint32_t room = g_fakes.mdec_in_limit - uint32_t(g_fakes.mdec_in.size());
    uint32_t take = n < room ? n : room;
    g_fakes.mdec_in.insert(g_fakes.mdec_in.end(), w, w + take);
    return take;
}
inline uint32_t f_mdec_read() { return g_fakes.mdec_out++; }
// Start notes add one entry and end notes two, and both MDEC directions share the list.
inline void f_mdec_start(uint32_t a) { g_fakes.mdec_events.push_back(a); }
inline void f_mdec_end(uint32_t a, uint32_t n) {
    g_fakes.mdec_events.push_back(a);
    g_fakes.mdec_events.push_back(n);
}
inline int f_cd_ready() { return g_fakes.cd_gate && !g_fakes.cd_words.empty(); }
inline uint32_t f_cd_read() {
    // Needs a queued word, since front() on an empty deque is undefined; f_cd_ready answers 0 in
    // that case.
    uint32_t w = g_fakes.cd_words.front();
    g_fakes.cd_words.pop_front();
    return w;
}
inline uint32_t f_cd_sector_words() { return g_fakes.cd_sector_words; }
inline int32_t f_cd_lba() { return g_fakes.cd_lba; }
inline void f_capture_before(uint32_t a, uint32_t n) {
    g_fakes.captures_before.push_back(a);
    g_fakes.captures_before.push_back(n);
}
inline void f_capture_on(uint32_t a, uint32_t n, const uint8_t* p) {
    g_fakes.captures_on.push_back(a);
    g_fakes.captures_on.push_back(n);
    // The pointer must lead into live guest RAM at that same address, not to a copy.
    EXPECT_EQ(p, memory_get_ram_ptr() + a);
}

// Filled by position, so the order must follow the fields of DmaDeviceOps. The MDEC start and end
// notes appear twice, once for each direction.
inline const DmaDeviceOps k_fake_ops = {
    f_gp0,         f_gp0_source,       f_gpuread,     f_spu_write,        f_spu_read,     f_mdec_in_ready,
    f_mdec_out_ready, f_mdec_word,     f_mdec_words,  f_mdec_read,        f_mdec_start,   f_mdec_start,
    f_mdec_end,    f_mdec_end,         f_cd_ready,    f_cd_read,          f_cd_sector_words, f_cd_lba,
    f_capture_before, f_capture_on,    nullptr,  // the cycle core's own catch-up
};

class DmaTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_fakes = Fakes{};
        psx_cycles_reset_for_boot();
        g_psx_render_pass_active = 0;
        g_psx_guest_time_frozen = 0;
        // Guest RAM outlives a test, and many checks expect 0 where nothing was stored.
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        interrupts_init();
        // The fakes go in before dma_init, so the controller never starts on the table an earlier
        // test left.
        dma_set_device_ops(&k_fake_ops);
        dma_init();
    }
    void TearDown() override { dma_set_device_ops(nullptr); }

    static void wr(uint32_t a, uint32_t v) { dma_write(a, v); }
    static uint32_t rd(uint32_t a) { return dma_read(a); }
    static void put(uint32_t a, uint32_t v) { psx_write_word(a, v); }
    static uint32_t get(uint32_t a) { return psx_read_word(a); }
    static bool line3() { return (i_stat >> 3) & 1u; }
    // Advances guest time and catches the devices up to it.
    static void run(uint32_t n) {
        // The devices see the n cycles as one step, so run(15) then run(1) brackets a completion
        // due at 16.
        psx_cycle_count += n;
        psx_devices_service_to_now();
    }
    static void enable_all_with_flags() {
        wr(kDpcr, kAllEnabled);
        // Bits 16 to 22 let the channels set their flags and bit 23 is the master enable.
        wr(kDicr, 0x00FF0000u);
    }
};

}  // namespace dma_test
