// The plug-in entry points on devices and control flow: guest calls charged
// and uncharged, RAM writes, SPU uploads, VRAM uploads and texture banks, and
// the host-output rule over them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mods/session/mod_guest_memory.h"
#include "mods/session/mod_plugin_devices.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/runtime/core/cpu/interp_harness.h"

namespace interp_test {
namespace {
using namespace mips;
using namespace Kelvane;

// The two routines sit 0x100 bytes apart in RAM. They take two and six instruction words, so there
// is room to extend either before they overlap.
constexpr uint32_t k_func = 0x80030000;
constexpr uint32_t k_loop = 0x80030100;
// Register numbers of the MIPS calling convention: a0 and a1 carry arguments, v0 the result and ra
// the return address, while t0 is scratch.
constexpr uint32_t A0 = 4, A1 = 5, V0 = 2, T0 = 8, RA = 31;

// The table holds nothing but the interpreter entry, so guest calls in these tests run the
// instruction words that SetUp puts into RAM.
const PsxBiosDispatchTable k_table = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, interp_exec_bus};
void bus_dispatch(CPUState* cpu, uint32_t pc) { psx_dispatch_loop(&k_table, cpu, pc, 0); }
void bus_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop) { psx_dispatch_loop(&k_table, cpu, pc, stop); }
const PsxBiosImage k_image = {};
// Stands in for the active backend, with one dispatch function that has no stop address and one
// that returns at the address the caller gives.
const PsxBiosBackend k_backend = {&k_image, bus_dispatch, bus_dispatch_call, nullptr, 0, nullptr, 0};

// The offset counts words from the delay slot. In k_loop the branch is word 2 and its delay slot
// word 3, so -2 leads to word 1, the decrement, and the copy from a0 is not repeated.
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int32_t off) { return i(5, rs, rt, uint32_t(off)); }

class ModPluginDevices : public InterpTest {
protected:
    // Runs the base set-up first, then restarts the cycle count and swaps in the test backend.
    // Both guest routines compute v0 in the delay slot of jr ra, an instruction that still
    // executes before the return takes effect.
    void SetUp() override {
        InterpTest::SetUp();
        psx_cycles_power_on_reset();
        saved_backend = psx_bios_active;
        psx_bios_active = &k_backend;
        // v0 = a0 + a1
        put_words(k_func, {jr(RA), addu(V0, A0, A1)});
        // counts t0 down from a0, then v0 = 9
        put_words(k_loop, {addu(T0, A0, 0), addiu(T0, T0, -1), bne(T0, 0, -2), nop(), jr(RA), addiu(V0, 0, 9)});
    }
    // The backend pointer and the host-output depth are globals that outlive the fixture. Several
    // tests end inside the host-output scope, so the depth has to go back to 0 here.
    void TearDown() override {
        psx_bios_active = saved_backend;
        mod_host_output_depth() = 0;
    }
    // Sets the netplay view and the output depth together. While both are on, plug-in calls that
    // would change the guest or its devices are refused; the tests switch this on last, or switch
    // it off again before going on.
    void host_output_scope(bool on) {
        mod_runtime_state().netplay_view = on;
        mod_host_output_depth() = on ? 1 : 0;
    }
    const PsxBiosBackend* saved_backend = nullptr;
};

// Every register checked afterwards starts with a distinct value, so a swapped or forgotten one
// shows. The call passes 2 and 3 and gets 5 from v0, while a0, ra and pc, which the call itself
// must use, read as before.
TEST_F(ModPluginDevices, AGuestCallRunsTheGuestAndPutsTheRegistersBack) {
    cpu.gpr[A0] = 0x11;
    cpu.gpr[RA] = 0x22;
    cpu.gpr[T0] = 0x33;
    cpu.pc = 0x44;
    cpu.hi = 0x55;
    const uint64_t before = psx_get_cycle_count();
    EXPECT_EQ(5u, psx_mod_call_guest(&cpu, k_func, k_stop, 2, 3, 0, 0));
    EXPECT_EQ(0x11u, cpu.gpr[A0]);
    EXPECT_EQ(0x22u, cpu.gpr[RA]);
    EXPECT_EQ(0x33u, cpu.gpr[T0]);
    EXPECT_EQ(0x44u, cpu.pc);
    EXPECT_EQ(0x55u, cpu.hi);
    EXPECT_GT(psx_get_cycle_count(), before) << "charged as any guest code";

    host_output_scope(true);
    EXPECT_EQ(0u, psx_mod_call_guest(&cpu, k_func, k_stop, 2, 3, 0, 0));
    // Both counters start at 7, so reading 0 afterwards proves that a refused call still writes
    // its out parameters.
    uint32_t charged = 7;
    uint64_t cycles = 7;
    EXPECT_EQ(0u, psx_mod_call_guest_uncharged_counted(&cpu, k_func, k_stop, 2, 3, 0, 0, 0, &charged, &cycles));
    EXPECT_EQ(0u, charged);
    EXPECT_EQ(0u, cycles);
}

// k_loop runs its three-instruction loop 20000 times, which is well over 20000 cycles. With no
// budget those cycles are reported through the counter and the clock ends exactly where it began.
TEST_F(ModPluginDevices, UnchargedCallsGiveTheTimeBackUnlessTheBudgetRunsOut) {
    uint32_t charged = 7;
    uint64_t cycles = 0;
    const uint64_t before = psx_get_cycle_count();
    // Budget 0 has no limit, however long the guest runs.
    EXPECT_EQ(9u, psx_mod_call_guest_uncharged_counted(&cpu, k_loop, k_stop, 20000, 0, 0, 0, 0, &charged, &cycles));
    EXPECT_EQ(0u, charged);
    EXPECT_GT(cycles, 20000u);
    EXPECT_EQ(before, psx_get_cycle_count());

    // With a budget of 100 the guest is not cut short: it still returns 9. What changes is the
    // accounting, as charged becomes 1 and the clock moves on.
    EXPECT_EQ(9u, psx_mod_call_guest_uncharged(&cpu, k_loop, k_stop, 20000, 0, 0, 0, 100, &charged));
    EXPECT_EQ(1u, charged);
    EXPECT_GT(psx_get_cycle_count(), before) << "the cycles past the budget stay charged";

    // Inside another window the call belongs to that one.
    CycleFreezeState outer;
    // Opens an uncharged window by hand. The nested call must not open or close one of its own, so
    // it reports 0 cycles, and its time shows up in the count of the outer window.
    ASSERT_EQ(1, psx_cycle_uncharged_begin(&outer, 0));
    const uint64_t outer_start = psx_get_cycle_count();
    charged = 7;
    cycles = 7;
    EXPECT_EQ(5u, psx_mod_call_guest_uncharged_counted(&cpu, k_func, k_stop, 2, 3, 0, 0, 0, &charged, &cycles));
    EXPECT_EQ(0u, charged);
    EXPECT_EQ(0u, cycles);
    EXPECT_GT(psx_cycle_uncharged_counted(), 0u);
    EXPECT_EQ(1, psx_cycle_uncharged_end(&outer));
    // Closing the outer window gives back the nested call's cycles too, so the clock is where it
    // was when the window opened.
    EXPECT_EQ(outer_start, psx_get_cycle_count());
}

// The two rows at the end of the 2 MiB RAM mark the limit: 0x801FFFF9 plus 7 ends exactly at
// 0x80200000 and is accepted, while 0x801FFFFC plus 7 passes it by three bytes. Length 0 succeeds
// even with null data, since nothing is read.
TEST_F(ModPluginDevices, HostWriteRamRanges) {
    const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    struct Case {
        const char* name;
        uint32_t address;
        const uint8_t* data;
        uint32_t length;
        int result;
    } const cases[] = {
        {"unaligned start and end", 0x80040001, data, 7, 1},
        {"an uncached mirror", 0xA0040011, data, 7, 1},
        {"length 0", 0x80040021, nullptr, 0, 1},
        {"null data", 0x80040031, nullptr, 4, 0},
        {"the 0xC0000000 segment", 0xC0040000, data, 4, 0},
        {"past the end of RAM", 0x801FFFFC, data, 7, 0},
        {"up to the end of RAM", 0x801FFFF9, data, 7, 1},
        {"not RAM", 0x1F800000, data, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RAM is cleared for each row, so a byte left by the row before cannot pass for a result
        // of this one.
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        EXPECT_EQ(c.result, psx_mod_host_write_ram(c.address, c.data, c.length));
        // Dropping the top three address bits removes the segment, so 0xA0040011 is looked up at
        // offset 0x40011, the same place as its cached address.
        const uint8_t* at = memory_get_ram_ptr() + ((c.address & 0x1FFFFFFF) % g_psx_ram_size);
        // A refused row expects zeros throughout: a range is either written whole or not touched.
        const uint32_t n = c.result ? c.length : 0;
        for (uint32_t k = 0; k < c.length; ++k) EXPECT_EQ(k < n ? data[k] : 0, at[k]) << k;
    }
    // The same kind of write that succeeded above is now refused, and so are the DMA and resident
    // CD calls.
    host_output_scope(true);
    EXPECT_EQ(0, psx_mod_host_write_ram(0x80040000, data, 4));
    EXPECT_EQ(0, psx_mod_dma_write_ram(0x80040000, data, 4, -1));
    EXPECT_EQ(0, psx_mod_resident_cd_sector(0, data));
    EXPECT_EQ(0, psx_mod_resident_cd_read(0x80040000, data, 0, 1));
}

// The rejected arguments are an address that is not a multiple of 4, a count of 0, null data, and
// 0x200000 sectors, whose byte size of 0x200000 times 2048 is 2 to the power 32 and wraps to 0 in
// 32 bits.
TEST_F(ModPluginDevices, ResidentReadsAreRefusedOnBadArgumentsAndWithoutAPendingRead) {
    std::vector<uint8_t> sectors(2048 * 2, 0xCD);
    EXPECT_EQ(0, psx_mod_resident_cd_read(0x80040002, sectors.data(), 20, 2));
    EXPECT_EQ(0, psx_mod_resident_cd_read(0x80040000, sectors.data(), 20, 0));
    EXPECT_EQ(0, psx_mod_resident_cd_read(0x80040000, sectors.data(), 20, 0x200000));
    EXPECT_EQ(0, psx_mod_resident_cd_read(0x80040000, nullptr, 20, 2));
    // No disc in the drive: the drive refuses, nothing is copied.
    EXPECT_EQ(0, psx_mod_resident_cd_read(0x80040000, sectors.data(), 20, 2));
    EXPECT_EQ(0u, ram_word(0x80040000));
    EXPECT_EQ(0, psx_mod_resident_cd_sector(20, sectors.data()));
    // The same source and address work through the plain DMA write, so the refusals above were not
    // caused by the buffer or the target.
    EXPECT_EQ(1, psx_mod_dma_write_ram(0x80040000, sectors.data(), 8, -1));
    EXPECT_EQ(0xCDCDCDCDu, ram_word(0x80040004));
}

// Bits 4 and 5 of SPUCNT select the transfer mode. The register starts at 0xC03F with both set;
// after an upload that ends the transfer it reads 0xC00F, and after one with a last argument of 0
// it reads 0xC02F, the DMA-write mode.
TEST_F(ModPluginDevices, SpuUploadFeedsTheDmaPortAndRestoresSpucnt) {
    spu_power_on_reset();
    for (uint32_t k = 0; k < 16; ++k) put_words(0x80050000 + 4 * k, {0xA0000000u + k});
    spu_write(0x1F801DAAu, 0xC03F);
    ASSERT_EQ(1, psx_mod_spu_upload(0x1000, 0x80050000, 64, 1));
    uint32_t got[16];
    spu_ram_peek(0x1000, got, sizeof got);
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(0xA0000000u + k, got[k]) << k;
    EXPECT_EQ(0xC00Fu, spu_ctrl_read()) << "transfer mode off, the other bits kept";

    ASSERT_EQ(1, psx_mod_spu_upload(0x2000, 0x80050000, 8, 0));
    EXPECT_EQ(0xC02Fu, spu_ctrl_read()) << "left in DMA-write mode";
    // In order: an SPU address that is not a multiple of 8, one past the 512 KiB of sound RAM, a
    // misaligned guest address, a length that is not whole words, a length above the size of sound
    // RAM, a range running past the end of main RAM, and an address outside RAM.
    struct Refused {
        uint32_t spu, guest, bytes;
    } const refused[] = {{0x1004, 0x80050000, 8}, {0x80000, 0x80050000, 8}, {0x1000, 0x80050002, 8},
                         {0x1000, 0x80050000, 6}, {0x1000, 0x80050000, 0x80004}, {0x1000, 0x801FFFF8, 16},
                         {0x1000, 0xC0000000, 8}};
    for (const Refused& r : refused) EXPECT_EQ(0, psx_mod_spu_upload(r.spu, r.guest, r.bytes, 1)) << r.spu;
    host_output_scope(true);
    EXPECT_EQ(0, psx_mod_spu_upload(0x1000, 0x80050000, 8, 1));
    const uint8_t adpcm[16] = {};
    EXPECT_EQ(0, psx_mod_spu_sample_bank(1, adpcm, 16));
    host_output_scope(false);
    EXPECT_EQ(1, psx_mod_spu_sample_bank(1, adpcm, 16));
    EXPECT_EQ(1, psx_mod_spu_sample_bank(1, adpcm, 16)) << "the same bytes again";
    const uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0, 0, 0, 0};
    // Voice 3 is started outside the host-output scope so that the calls inside it have a live
    // voice to act on. The activity mask has one bit per voice.
    EXPECT_EQ(1, psx_mod_spu_private_voice_play(3, 1, regs, 0));
    EXPECT_EQ(1u << 3, psx_mod_spu_private_voice_active() & (1u << 3));
    host_output_scope(true);
    EXPECT_EQ(0, psx_mod_spu_private_voice_volume(3, 1, 1));
    EXPECT_EQ(0, psx_mod_spu_bind_voice_bank(3, 1));
    EXPECT_EQ(0, psx_mod_spu_private_voice_play(4, 1, regs, 0));
    EXPECT_EQ(1u << 3, psx_mod_spu_private_voice_active()) << "the query applies no host-output test";
    host_output_scope(false);
    // The same two calls now succeed, which shows that the scope alone refused them before.
    EXPECT_EQ(1, psx_mod_spu_private_voice_volume(3, 1, 1));
    EXPECT_EQ(1, psx_mod_spu_bind_voice_bank(3, 1));
}

// Pixel p of the source has the value p, since word k holds 2k in its low half and 2k+1 in its
// high half. Sizes 6 by 5 and 31 by 1 give 30 and 31 pixels, one on each side of the limit.
TEST_F(ModPluginDevices, LoadImageUploadsAndSetsTheDmaDirectionAbove30Pixels) {
    gpu_reset_state(1);
    for (uint32_t k = 0; k < 16; ++k) put_words(0x80060000 + 4 * k, {(2 * k + 1) << 16 | (2 * k)});
    struct Case {
        uint32_t w, h;
        uint32_t direction;  // GPUSTAT bits 29-30 afterwards
    } const cases[] = {{6, 5, 0}, {31, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * c.h);
        // Clears the DMA direction before each upload, so the bits read afterwards come from this
        // upload and not from the last one.
        gpu_write_gp1(0x04000000);
        const uint64_t words_before = gpu_get_gp0_count();
        ASSERT_EQ(1, psx_mod_psyq_load_image(100, 200, c.w, c.h, 0x80060000));
        // Four words go out besides the pixel data, and an odd pixel count is rounded up to a
        // whole word: 30 pixels make 19 words, 31 make 20.
        EXPECT_EQ(4 + (c.w * c.h + 1) / 2, gpu_get_gp0_count() - words_before);
        EXPECT_EQ(c.direction, (gpu_read_gpustat() >> 29) & 3);
        const uint16_t* vram = gpu_get_vram();
        for (uint32_t p = 0; p < c.w * c.h; ++p)
            EXPECT_EQ(p, vram[(200 + p / c.w) * 1024 + 100 + p % c.w]) << p;
    }
    // Position, size, alignment and source range are each broken in turn. The last row is valid as
    // a rectangle, but its 1 MiB of pixels would start 4096 bytes before the end of RAM.
    struct Refused {
        uint32_t x, y, w, h, address;
    } const refused[] = {{1024, 0, 1, 1, 0x80060000}, {0, 512, 1, 1, 0x80060000}, {0, 0, 0, 1, 0x80060000},
                         {0, 0, 1025, 1, 0x80060000}, {0, 0, 1, 513, 0x80060000}, {0, 0, 1, 1, 0x80060002},
                         {0, 0, 1, 1, 0xC0000000}, {0, 0, 1024, 512, 0x801FF000}};
    for (const Refused& r : refused) EXPECT_EQ(0, psx_mod_psyq_load_image(r.x, r.y, r.w, r.h, r.address));
}

int g_resolves = 0;
uint32_t g_resolved_id = 0;
// Looks up another unknown bank while it is itself being called. If that lookup resolved again,
// the two would call each other without end. It also leaves -1 in both sizes, which the caller
// must not see: the size has to come from the bank just defined.
void resolver(uint32_t id, int* w, int* h) {
    ++g_resolves;
    g_resolved_id = id;
    int ow, oh;
    mod_texture_bank_pixels(0x77, &ow, &oh);  // asks for another bank: no second resolve
    const std::vector<uint16_t> px(8, 0x1234);
    psx_mod_define_texture_bank(id, 4, 2, px.data());
    *w = *h = -1;
}

// A bank is keyed by the low 16 bits of its id, so 0x30005 and 0x70005 both mean bank 5, and
// 0x10000 means bank 0, which is refused. Redefinition succeeds only with the same size and
// pixels; 8 by 16 is refused although it has as many pixels as 16 by 8.
TEST_F(ModPluginDevices, TextureBanksAreDefinedOnceAndResolvedOnFirstUse) {
    // Each buffer holds only 128 pixels, so the rows that are too wide or too tall must be refused
    // before any pixel is read.
    const std::vector<uint16_t> a(16 * 8, 0x1111), b(16 * 8, 0x2222);
    struct Case {
        const char* name;
        uint32_t id, w, h;
        const uint16_t* px;
        int result;
    } const cases[] = {
        {"defined", 5, 16, 8, a.data(), 1},
        {"identical again", 5, 16, 8, a.data(), 1},
        {"same id above 16 bits", 0x30005, 16, 8, a.data(), 1},
        {"different pixels", 5, 16, 8, b.data(), 0},
        {"different size", 5, 8, 16, a.data(), 0},
        {"id 0", 0x10000, 16, 8, a.data(), 0},
        {"no pixels", 6, 16, 8, nullptr, 0},
        {"too wide", 6, 1025, 1, a.data(), 0},
        {"too tall", 6, 1, 513, a.data(), 0},
        {"empty", 6, 0, 8, a.data(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, psx_mod_define_texture_bank(c.id, c.w, c.h, c.px)) << c.name;
    int w = 0, h = 0;
    const uint16_t* p = mod_texture_bank_pixels(0x70005, &w, &h);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(16, w);
    EXPECT_EQ(8, h);
    EXPECT_EQ(0x1111, p[0]) << "the first definition stays";
    EXPECT_EQ(nullptr, mod_texture_bank_pixels(5, nullptr, &h));
    EXPECT_EQ(nullptr, mod_texture_bank_pixels(9, &w, &h));
    EXPECT_EQ(0, w);

    g_resolves = 0;
    psx_mod_set_texture_bank_resolver(resolver);
    // Id 9 was unknown above. The resolver defines it during this lookup, and the next lookup
    // finds it without another call.
    p = mod_texture_bank_pixels(0x20009, &w, &h);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, g_resolves);
    EXPECT_EQ(0x20009u, g_resolved_id) << "the resolver gets the full id";
    EXPECT_EQ(4, w);
    EXPECT_EQ(2, h);
    mod_texture_bank_pixels(0x20009, &w, &h);
    EXPECT_EQ(1, g_resolves);
    // The resolver is a global, so it is taken out before other tests look up banks.
    psx_mod_set_texture_bank_resolver(nullptr);
}

// The answer is 1 when the switch and the bank are nonzero, the mask is 0 and the blend mode is
// not 2, the subtracting one. The row with 7 shows that any nonzero switch counts and that the
// result is still 1.
TEST_F(ModPluginDevices, BatchingNeedsTheSwitchNoMaskAndNoSubtraction) {
    struct Case {
        int on, bank, mask, semi, result;
    } const cases[] = {{1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 1, 0, 2, 0}, {1, 1, 0, 3, 1},
                       {1, 1, 1, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {7, 1, 0, 0, 1}};
    for (const Case& c : cases) {
        psx_mod_set_texture_bank_batching(c.on);
        EXPECT_EQ(c.result, mod_texture_bank_batchable(c.bank, c.mask, c.semi))
            << c.on << c.bank << c.mask << c.semi;
    }
}

TEST_F(ModPluginDevices, PacketsInTheArenaCarryBanksAndPrecisionRecords) {
    // Starts with no arenas in use, which the count of sixteen at the end depends on.
    mod_memory_power_on_reset();
    EXPECT_EQ(0u, psx_mod_alloc_texture_packet_memory(39, 4));
    const uint32_t arena = psx_mod_alloc_texture_packet_memory(120, 4);
    ASSERT_NE(0u, arena);
    // A nine-word textured and shaded triangle. The bank id is split over the top bytes of words 3
    // and 6: 0xAB is the low half and 0x12 the high half, giving 0x12AB.
    uint32_t words[9] = {0x34000000, 0, 0, 0xAB000000, 0, 0, 0x12000000, 0, 0};
    EXPECT_EQ(0x12ABu, mod_texture_packet_bank(arena, words, 9));
    EXPECT_EQ(0x12ABu, mod_texture_packet_bank(arena + 84, words, 9)) << "36 bytes before the end";
    EXPECT_EQ(0u, mod_texture_packet_bank(arena + 88, words, 9));
    EXPECT_EQ(0u, mod_texture_packet_bank(0x80040000, words, 9)) << "not in an arena";
    EXPECT_EQ(0u, mod_texture_packet_bank(arena, words, 8));
    // Command 0x38 has no texture, so the bank bytes in the same places are ignored.
    words[0] = 0x38000000;
    EXPECT_EQ(0u, mod_texture_packet_bank(arena, words, 9));

    auto put_float = [](uint32_t a, float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        psx_mod_write_word(a, w);
    };
    // Writes a precision record behind the 36-byte packet: a tag at offset 36, three weights from
    // 40 and six coordinates from 52. It ends at offset 76, so a packet at arena + 44 just fits
    // the 120 bytes and one at arena + 48 does not.
    auto record = [&](uint32_t at, float w1) {
        psx_mod_write_word(at + 36, 0x48545031);
        put_float(at + 40, 0.5f);
        put_float(at + 44, w1);
        put_float(at + 48, 1.0f);
        const float pos[6] = {-2048.0f, 1.5f, 10.25f, 2048.0f, 0.0f, -3.0f};
        for (int k = 0; k < 6; ++k) put_float(at + 52 + 4 * k, pos[k]);
    };
    float weights[3] = {}, positions[6] = {};
    record(arena, 0.25f);
    ASSERT_EQ(1, mod_texture_packet_precision(arena, weights, positions));
    EXPECT_EQ(0.25f, weights[1]);
    EXPECT_EQ(2048.0f, positions[3]);
    EXPECT_EQ(-3.0f, positions[5]);
    // Cleared so that the 0.5 found later can come only from the call that fails.
    std::memset(weights, 0, sizeof weights);
    record(arena, 0.0f);
    EXPECT_EQ(0, mod_texture_packet_precision(arena, weights, positions));
    EXPECT_EQ(0.5f, weights[0]) << "values read before the bad one may be stored";
    record(arena + 44, 0.25f);
    EXPECT_EQ(1, mod_texture_packet_precision(arena + 44, weights, positions)) << "76 bytes to the end";
    EXPECT_EQ(0, mod_texture_packet_precision(arena + 48, weights, positions));
    // Writes a good record again before the next field is broken, because the one there still has
    // the zero weight.
    record(arena, 0.25f);
    // Offset 56 is the second coordinate. Exactly 2048 and -2048 were accepted above, so 2048.5 is
    // just outside the range.
    put_float(arena + 56, 2048.5f);
    EXPECT_EQ(0, mod_texture_packet_precision(arena, weights, positions));
    psx_mod_write_word(arena + 36, 0x48545030);
    EXPECT_EQ(0, mod_texture_packet_precision(arena, weights, positions));

    // The arena from the start of the test counts as the first, so fifteen more reach the limit of
    // sixteen.
    for (int k = 1; k < 16; ++k) EXPECT_NE(0u, psx_mod_alloc_texture_packet_memory(40, 4)) << k;
    EXPECT_EQ(0u, psx_mod_alloc_texture_packet_memory(40, 4)) << "a seventeenth arena";
}

}  // namespace
}  // namespace interp_test
