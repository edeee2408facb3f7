// A machine with the overlay_call guest program loaded and a shard cache
// beside it: the program copies an overlay image to 0x80100000 and calls it,
// and fixture shards stand for that overlay.
#pragma once
#include "tests/runtime/core/cpu/interp_harness.h"
#include "tests/runtime/overlay/loader_fixture.h"

#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/overlay/native_dispatch.h"
#include "runtime/overlay/native_policy.h"

namespace dispatch_test {

using namespace loader_test;

inline constexpr uint32_t kOverlay = 0x80100000u;
inline constexpr uint32_t kResult = 0x80180000u;
inline constexpr uint32_t kImageBytes = 0x40;
// The value the fixture shard computes: a0 * 3 + 0x1234.
inline uint32_t shard_value(uint32_t a0, uint32_t mul = 3) { return a0 * mul + 0x1234u; }

enum Image : uint32_t { IMAGE_A = 0, IMAGE_B = 1, IMAGE_SAME = 2, IMAGE_KEEP = 3, IMAGE_DEV = 4, IMAGE_CALL = 5 };
inline constexpr int kPoke = 3;

class DispatchTest : public LoaderTest {
protected:
    CPUState cpu;
    uint32_t entry = 0;
    uint32_t table[6] = {};  // the images by Image, poke at kPoke

    void SetUp() override {
        LoaderTest::SetUp();
        interp_power_on_reset();
        psx_dispatch_power_on_reset();
        traps_power_on_reset();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        dirty_ram_boot_clear();
        psx_cycles_reset_for_boot();
        interp_test::init_cpu(&cpu);
        cpu.gpr[29] = 0x801FFF00;
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        interrupts_init();
        const PsxBiosBackend* bios = psx_bios_find("LLE (interpreted BIOS)");
        ASSERT_NE(bios, nullptr);
        ASSERT_TRUE(psx_bios_activate(bios));
        entry = load_guest("overlay_call");
        for (int i = 0; i < 6; ++i) table[i] = interp_test::ram_word(entry + 8 + 4 * uint32_t(i));
    }
    void TearDown() override {
        overlay_set_cps_mode_for_test(0);
        LoaderTest::TearDown();
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        psx_dispatch_reset_for_test();
    }

    uint32_t load_guest(const std::string& name) {
        auto exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path(name));
        EXPECT_GT(exe.size(), 2048u) << name;
        if (exe.size() <= 2048) return 0;
        uint32_t pc, addr;
        std::memcpy(&pc, &exe[0x10], 4);
        std::memcpy(&addr, &exe[0x18], 4);
        std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFFF), exe.data() + 2048, exe.size() - 2048);
        dirty_ram_mark_executable_range(addr & 0x1FFFFFFF, uint32_t(exe.size() - 2048));
        return pc;
    }

    // A manifest entry for the overlay as image `which` would lay it at kOverlay.
    ShardManifestEntry image_entry(Image which, uint32_t length = kImageBytes) const {
        ShardManifestEntry e = fn_entry(kOverlay, length);
        e.crc = crc32_compute(memory_get_ram_ptr() + (table[which] & 0x1FFFFFFFu), length);
        return e;
    }
    // One shard for the overlay, registered by start-up.
    void start_with(const char* variant, Image which = IMAGE_A, uint32_t length = kImageBytes) {
        ManifestSpec spec;
        spec.entries = {image_entry(which, length)};
        add_shard(tier_dir(), "00100000_00000000.dll", variant, spec);
        init();
        ASSERT_TRUE(overlay_loader_active());
    
    }
    // One run of the program; returns the value the call left.
    uint32_t call(Image which, uint32_t a0, uint32_t a1 = 0) {
        cpu.gpr[16] = which;
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[31] = interp_test::k_stop;
        cpu.pc = entry;
        for (int n = 0; n < 2000 && cpu.pc != interp_test::k_stop; ++n) {
            const uint32_t at = cpu.pc;
            if (at == 0) break;
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, at, interp_test::k_stop)) {
                ADD_FAILURE() << "refused at " << std::hex << at;
                return 0;
            }
        }
        EXPECT_EQ(cpu.pc, interp_test::k_stop);
        return interp_test::ram_word(kResult);
    }
    // Puts image bytes at the overlay address without the guest (as a DMA would).
    void place(Image which) {
        std::memcpy(memory_get_ram_ptr() + (kOverlay & 0x1FFFFFFFu), memory_get_ram_ptr() + (table[which] & 0x1FFFFFFFu),
                    kImageBytes);
        overlay_watch_note_write(kOverlay & 0x1FFFFFFFu, kImageBytes);
        dirty_ram_mark_executable_range(kOverlay & 0x1FFFFFFFu, kImageBytes);
    }
    static const NativeDispatchStats& st() { return *overlay_dispatch_stats(); }
    static NativeCandidate& cand(int i = 0) { return *overlay_loader_candidate(i); }
};

}  // namespace dispatch_test
