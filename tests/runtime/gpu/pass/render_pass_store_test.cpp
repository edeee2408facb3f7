// Where guest stores go while a render transaction runs, and which device
// reads end its callback.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/gpu/pass/render_pass.h"
#include "tests/support/power_on.h"

namespace {

// One store as it arrived at the device callback. Comparing whole vectors of these checks the
// number of writes as well as their contents.
struct DeviceWrite {
    uint32_t address, value, width;
    bool operator==(const DeviceWrite& o) const {
        return address == o.address && value == o.value && width == o.width;
    }
};
// The callback has no user pointer, so the record lives at file scope and has to be cleared before
// a case that inspects it.
std::vector<DeviceWrite> s_writes;
void record_write(uint32_t address, uint32_t value, uint32_t width) { s_writes.push_back({address, value, width}); }

// A result of -1 means the store was dealt with: written to memory, taken by the isolated cache or
// passed to the device callback. Another result is the class under which the store was refused,
// with memory and device untouched. The rows share one RAM and one scratchpad, whose contents are
// checked after the loop, so a new memory row must not overwrite the bytes of an earlier one.
TEST(RenderPassStore, RoutingTable) {
    // The outcome can hang on value and width as well as address. On 0x1F801814 a word with top
    // byte 0x10 or 0x04 passes, one with 0x08 is refused, and so is the half store.
    struct Case {
        const char* what;
        uint32_t address, value, width;
        int32_t result;
        bool reaches_device;
        bool isolated;
    } cases[] = {
        {"RAM mirror at 0x00200010", 0x00200010u, 0xBEEFu, 2, -1, false, false},
        {"RAM through KSEG0", 0x80000020u, 0x11223344u, 4, -1, false, false},
        {"RAM byte through KSEG1", 0xA0000031u, 0x5Au, 1, -1, false, false},
        {"scratchpad word", 0x1F800010u, 0xCAFEBABEu, 4, -1, false, false},
        {"scratchpad edge keeps its bytes", 0x1F8003FEu, 0x77665544u, 4, -1, false, false},
        {"isolated cache", 0x00000040u, 0xFFFFFFFFu, 4, -1, false, true},
        {"KSEG2", 0xC0000000u, 1, 4, RENDER_PASS_CLASS_OTHER, false, false},
        {"beyond RAM", 0x00900000u, 1, 4, RENDER_PASS_CLASS_OTHER, false, false},
        {"expansion 1", 0x1F000000u, 1, 4, RENDER_PASS_CLASS_OTHER, false, false},
        {"expansion 2", 0x1F802041u, 1, 1, RENDER_PASS_CLASS_OTHER, false, false},
        {"memory control", 0x1F801000u, 1, 4, RENDER_PASS_CLASS_OTHER, false, false},
        {"GPU info request on GP1", 0x1F801814u, 0x10000007u, 4, -1, true, false},
        {"DMA direction on GP1", 0x1F801814u, 0x04000002u, 4, -1, true, false},
        {"display mode on GP1", 0x1F801814u, 0x08000001u, 4, RENDER_PASS_CLASS_GPU, false, false},
        {"GP1 half", 0x1F801814u, 0x1000u, 2, RENDER_PASS_CLASS_GPU, false, false},
        {"GP0 word", 0x1F801810u, 0xE1000000u, 4, -1, true, false},
        {"GP0 byte", 0x1F801810u, 0xE1u, 1, RENDER_PASS_CLASS_GPU, false, false},
        {"I_STAT", 0x1F801070u, 0, 4, -1, true, false},
        {"I_MASK", 0x1F801074u, 1, 2, -1, true, false},
        {"DPCR", 0x1F8010F0u, 0x07654321u, 4, -1, true, false},
        {"DICR", 0x1F8010F4u, 0, 4, -1, true, false},
        {"GPU channel control", 0x1F8010A8u, 0x01000401u, 4, -1, true, false},
        {"GPU channel address", 0x1F8010A0u, 0x00100000u, 4, -1, true, false},
        {"OTC channel control", 0x1F8010E8u, 0x11000002u, 4, -1, true, false},
        {"MDEC-in channel control", 0x1F801088u, 0x01000201u, 4, RENDER_PASS_CLASS_DMA, false, false},
        {"CD-ROM channel", 0x1F8010B0u, 0, 4, RENDER_PASS_CLASS_DMA, false, false},
        {"SPU", 0x1F801C00u, 0x1234u, 2, RENDER_PASS_CLASS_SPU, false, false},
        {"SPU end", 0x1F801FFEu, 0, 2, RENDER_PASS_CLASS_SPU, false, false},
        {"CD-ROM", 0x1F801800u, 1, 1, RENDER_PASS_CLASS_CDROM, false, false},
        {"CD-ROM last", 0x1F801803u, 1, 1, RENDER_PASS_CLASS_CDROM, false, false},
        {"timers", 0x1F801100u, 0, 2, RENDER_PASS_CLASS_TIMERS, false, false},
        {"timers last", 0x1F80112Cu, 0, 4, RENDER_PASS_CLASS_TIMERS, false, false},
        {"after the timers", 0x1F801130u, 0, 4, RENDER_PASS_CLASS_OTHER, false, false},
        {"SIO", 0x1F801040u, 0, 1, RENDER_PASS_CLASS_OTHER, false, false},
    };
    std::vector<uint8_t> ram(0x200000, 0), pad(1024, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_writes.clear();
        // Copies taken before the store, so a row that must not touch memory is compared with what
        // earlier rows left there, not with zeros.
        std::vector<uint8_t> ram_before = ram, pad_before = pad;
        // Plain buffers and a recorder are enough for the routing, so no machine has to be booted.
        const RenderPassStoreContext ctx{ram.data(), uint32_t(ram.size()), pad.data(), 1024, c.isolated ? 1 : 0,
                                         record_write};
        EXPECT_EQ(render_pass_store_to(&ctx, c.address, c.value, c.width), c.result);
        if (c.reaches_device) {
            // The callback receives the address with its top three bits masked off, once per
            // store, with value and width unchanged.
            EXPECT_EQ(s_writes, (std::vector<DeviceWrite>{{c.address & 0x1FFFFFFFu, c.value, c.width}}));
        } else {
            EXPECT_TRUE(s_writes.empty());
        }
        // The classification offered to callers agrees for device registers.
        if ((c.address & 0x1FFFFFFFu) >= 0x1F801000u && (c.address & 0x1FFFFFFFu) <= 0x1F803FFFu) {
            // Rows for RAM, scratchpad, expansion 1 and KSEG2 fall outside this range after
            // masking; 0xC0000000, for example, becomes 0. For the registers -1 again means
            // accepted.
            EXPECT_EQ(render_pass_mmio_class(c.address, c.value, c.width), c.result);
        }
        // A store may change the buffers only when it was accepted, did not go to the device and
        // the cache was not isolated.
        const bool memory = c.result == -1 && !c.reaches_device && !c.isolated;
        if (!memory) {
            EXPECT_EQ(ram, ram_before);
            EXPECT_EQ(pad, pad_before);
        }
    }
    // 0x00200010 wraps at 2 MiB to 0x10, and 0xBEEF is stored low byte first: 0xEF, then 0xBE. The
    // byte at 0x12 stays 0.
    EXPECT_EQ(ram[0x10], 0xEF);
    EXPECT_EQ(ram[0x11], 0xBE);
    EXPECT_EQ(ram[0x200010 % 0x200000 + 2], 0) << "a half store writes two bytes";
    uint32_t w;
    std::memcpy(&w, &ram[0x20], 4);
    EXPECT_EQ(w, 0x11223344u);
    EXPECT_EQ(ram[0x31], 0x5A);
    std::memcpy(&w, &pad[0x10], 4);
    EXPECT_EQ(w, 0xCAFEBABEu);
    // 0x1F8003FE is two bytes before the end of the scratchpad, so of 0x77665544 only 0x44 and
    // 0x55 have room.
    EXPECT_EQ(pad[0x3FE], 0x44);
    EXPECT_EQ(pad[0x3FF], 0x55);
    EXPECT_EQ(ram[0x40], 0) << "the isolated cache took that store";
}

// With 8 MiB every address below 8 MiB is RAM itself.
TEST(RenderPassStore, NoMirrorWithEightMegabytes) {
    std::vector<uint8_t> ram(0x800000, 0), pad(1024, 0);
    const RenderPassStoreContext ctx{ram.data(), uint32_t(ram.size()), pad.data(), 1024, 0, record_write};
    // The address that wrapped to 0x10 in the routing table. Here it is below the RAM size of
    // 0x800000, so it is used as it stands and the byte at 0x10 stays 0.
    EXPECT_EQ(render_pass_store_to(&ctx, 0x00200010u, 0xBEEFu, 2), -1);
    EXPECT_EQ(ram[0x200010], 0xEF);
    EXPECT_EQ(ram[0x10], 0);
}

TEST(RenderPassStore, DeviceReadGate) {
    kelvane_test::power_on_all();
    // 0x1F801803 and 0x1F801804 mark the edge of a refused range. 0xBF801800 is 0x1F801800 through
    // KSEG1 and must be refused like it.
    struct Case {
        uint32_t address;
        int allowed;
    } cases[] = {
        {0x1F801800u, 0}, {0x1F801803u, 0}, {0x1F801040u, 0}, {0x1F80105Eu, 0}, {0x1F801820u, 0},
        {0x1F801824u, 0}, {0x1F801C00u, 0}, {0x1F801DAEu, 0}, {0xBF801800u, 0}, {0x1F801070u, 1},
        {0x1F801074u, 1}, {0x1F801814u, 1}, {0x1F801810u, 1}, {0x1F801100u, 1}, {0x1F8010F0u, 1},
        {0x1F801804u, 1}, {0x1F801060u, 1},
    };
    // These calls must not count as refused reads either, or the exact total below would not hold.
    for (const Case& c : cases) EXPECT_EQ(render_pass_mmio_read_allowed(c.address, 4), 1) << "no pass is active";
    g_psx_render_pass_active = 1;
    RenderPassStats s{};
    // Nine rows are refused, so device_reads ends at 10 with the memory read that follows the
    // loop.
    uint64_t refused = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(render_pass_mmio_read_allowed(c.address, 2), c.allowed) << std::hex << c.address;
        refused += c.allowed ? 0 : 1;
    }
    // Outside a callback there is no abort point: the read answers 0 instead.
    g_psx_render_pass_active = 1;
    // Goes through the memory map instead of asking the gate directly. It is the last refusal, so
    // its address and its width of 2 are what the statistics keep.
    EXPECT_EQ(psx_read_half(0x1F801800u), 0u);
    g_psx_render_pass_active = 0;
    render_pass_get_stats(&s);
    EXPECT_EQ(s.device_reads, refused + 1);
    EXPECT_EQ(s.last_device_read, 0x1F801800u);
    EXPECT_EQ(s.last_device_read_width, 2u);
    EXPECT_STREQ(s.last_failure.reason, "device_read");
    kelvane_test::power_on_all();
}

// The memory map counts what the routing dropped, by class.
TEST(RenderPassStore, DroppedStoresAreCountedByClass) {
    kelvane_test::power_on_all();
    // Setting the flag by hand makes the memory map route stores as during a transaction, without
    // a renderer or a checkpoint.
    g_psx_render_pass_active = 1;
    psx_write_word(0x1F801814u, 0x08000001u);
    psx_write_byte(0x1F801810u, 1);
    psx_write_half(0x1F801C00u, 1);
    psx_write_word(0x1F801088u, 0);
    g_psx_render_pass_active = 0;
    RenderPassStats s{};
    render_pass_get_stats(&s);
    // The two GPU drops are the display mode word on GP1 and the byte on GP0. The half at
    // 0x1F801C00 and the word at 0x1F801088 make one each for SPU and DMA.
    EXPECT_EQ(s.dropped[RENDER_PASS_CLASS_GPU], 2u);
    EXPECT_EQ(s.dropped[RENDER_PASS_CLASS_SPU], 1u);
    EXPECT_EQ(s.dropped[RENDER_PASS_CLASS_DMA], 1u);
    EXPECT_EQ(s.dropped[RENDER_PASS_CLASS_CDROM], 0u);
    // A session reset alone clears the counters; no power-on is needed.
    render_pass_reset_session();
    render_pass_get_stats(&s);
    EXPECT_EQ(s.dropped[RENDER_PASS_CLASS_GPU], 0u);
    kelvane_test::power_on_all();
}

}  // namespace
