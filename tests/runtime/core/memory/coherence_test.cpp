// Dirty pages, the text image guard, the kernel bless and the overlay watch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace {

// Checks when code in RAM may still run as its compiled form and when a write forces another look.
// Direct writes to RAM change bytes silently, and the separate note and mark calls tell the
// trackers about them; many tests do the two apart to show which one a verdict depends on. Pages
// are 4 KiB, with one bit each in bitmaps of 32-bit words, so a word covers 128 KiB. The kernel
// tests keep verdicts per function body against a ROM copy, and the last tests follow writes to
// watched or executed pages.
constexpr uint32_t k_img = 0x20000, k_img_len = 0x3000;

class Coherence : public ::testing::Test {
protected:
    std::vector<uint8_t> image;
    uint8_t* ram = memory_get_ram_ptr();
    void SetUp() override {
        memory_power_on_reset();
        dirty_ram_power_on_reset();
        image.resize(k_img_len);
        // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a small shift
        // would be noticed. The first byte is 3 and byte 5 is 38.
        for (uint32_t i = 0; i < k_img_len; ++i) image[i] = uint8_t(i * 7 + 3);
    }
    // Puts the image in RAM and registers the same bytes as the reference, so a test starts with
    // no difference between them.
    void arm_image() {
        std::memcpy(ram + k_img, image.data(), k_img_len);
        dirty_ram_register_text_image(k_img, image.data(), k_img_len);
    }
};

TEST_F(Coherence, DirtyRulesByRegion) {
    EXPECT_EQ(0, dirty_ram_is_dirty(0x80000100u)) << "kernel page starts clean";
    EXPECT_EQ(0, dirty_ram_is_dirty(0x80020000u)) << "game text starts clean";
    EXPECT_EQ(1, dirty_ram_is_dirty(0x800A0000u)) << "overlay region";
    EXPECT_EQ(0, dirty_ram_is_dirty(0x80800000u)) << "beyond RAM";
    EXPECT_EQ(1, dirty_ram_is_dirty(0x80300000u)) << "a RAM mirror of the overlay region";
    // Raising the start of the text image leaves page 0x20 below it, where no compiled text
    // vouches for the bytes. The global is set back to 0x10000 at the end of the test.
    g_text_image_lo = 0x30000;
    EXPECT_EQ(1, dirty_ram_is_dirty(0x80020000u)) << "between 64 KiB and the text image";
    g_text_image_lo = 0x10000;
}

TEST_F(Coherence, ForceInterpMakesEverythingAbove64KDirty) {
    setenv("PSX_FORCE_INTERP", "1", 1);
    // Needed after each change of the environment, so that the new value is picked up instead of
    // one read earlier.
    env_reset_for_test();
    EXPECT_EQ(1, dirty_ram_is_dirty(0x80020000u));
    EXPECT_EQ(0, dirty_ram_is_dirty(0x80000100u));
    EXPECT_EQ(0, dirty_ram_text_native_ok(0x20000));
    unsetenv("PSX_FORCE_INTERP");
    env_reset_for_test();
}

TEST_F(Coherence, MarkExecutableRangeSetsPagesAndBumpsGeneration) {
    uint32_t gen = g_dirty_ram_code_gen;
    // Eight bytes from 0x20FFC end at 0x21004, so two pages are marked. The generation still rises
    // by one, since it counts calls that mark something and not pages.
    dirty_ram_mark_executable_range(0x20FFC, 8);  // straddles two pages
    EXPECT_EQ(1, dirty_ram_is_dirty(0x20000));
    EXPECT_EQ(1, dirty_ram_is_dirty(0x21000));
    EXPECT_EQ(0, dirty_ram_is_dirty(0x22000));
    EXPECT_EQ(gen + 1, g_dirty_ram_code_gen);
    dirty_ram_mark_executable_range(0x20000, 0);
    // 0x300000 is not folded back into RAM here, unlike in the dirty query, which treats it as a
    // mirror.
    dirty_ram_mark_executable_range(0x300000, 16);
    EXPECT_EQ(gen + 1, g_dirty_ram_code_gen) << "empty or out-of-RAM ranges do nothing";
    // Adding this length to the start in 32 bits would wrap to 0x1FEFFF, below the start, and mark
    // nothing. The range has to be cut at the end of RAM instead.
    dirty_ram_mark_executable_range(0x1FF000, 0xFFFFFFFFu);  // saturates at the end of RAM
    EXPECT_EQ(1, dirty_ram_is_dirty(0x1FF000));
}

TEST_F(Coherence, KernelWritesMarkOnlyTheLow64K) {
    // Address 0x100 lies in page 0, which is bit 0 of the bitmap.
    dirty_ram_mark_kernel_write(0x100);
    EXPECT_EQ(1u, dirty_ram_get_bitmap() & 1);
    dirty_ram_mark_kernel_write(0x20000);
    EXPECT_EQ(0, dirty_ram_is_dirty(0x20000));
}

TEST_F(Coherence, BitmapWordsIn2MbMode) {
    ASSERT_EQ(0x200000u, g_psx_ram_size);
    // 2 MiB hold 512 pages of 4 KiB, which fill 16 words of 32 bits. Reading past them gives 0
    // instead of failing.
    EXPECT_EQ(16u, dirty_ram_get_bitmap_word_count());
    std::vector<uint32_t> words(64, 0xFFFFFFFFu);
    dirty_ram_set_bitmap_words(words.data(), 64);
    EXPECT_EQ(0xFFFFFFFFu, dirty_ram_get_bitmap_word(15));
    EXPECT_EQ(0u, dirty_ram_get_bitmap_word(16)) << "only 16 words copied";
    EXPECT_EQ(0u, dirty_ram_get_bitmap_word(64));
}

TEST_F(Coherence, ImageBaselineClearsTheTextRegion) {
    // Marks 0x10000 up to 0xA0000. The baseline clears the pages checked in the text region but
    // keeps the kernel mark at 0x100.
    dirty_ram_mark_executable_range(0x10000, 0x90000);
    dirty_ram_mark_kernel_write(0x100);
    dirty_ram_clear_image_baseline();
    EXPECT_EQ(0, dirty_ram_is_dirty(0x20000));
    EXPECT_EQ(0, dirty_ram_is_dirty(0x97000));
    EXPECT_EQ(1, dirty_ram_is_dirty(0x100));
}

TEST_F(Coherence, SameByteStoreLeavesModifiedBitClear) {
    arm_image();
    // The guard compares the stored value with the image, so writing the byte already there leaves
    // no trace.
    text_guard_note_write(k_img + 5, image[5], 1);
    EXPECT_EQ(0u, dirty_ram_text_modified_bitmap_word(k_img >> 17));
    text_guard_note_write(k_img + 5, uint8_t(image[5] + 1), 1);
    EXPECT_EQ(1u, dirty_ram_text_modified_bitmap_word(k_img >> 17)) << "page 0x20 is bit 0 of word 1";
    // The store never reached RAM here: the 256-byte compare finds it equal.
    EXPECT_EQ(1, dirty_ram_text_native_ok(k_img));
    // Changes RAM itself. The page already has its modified bit, so the next query compares the
    // bytes, finds the difference and marks the page diverged.
    ram[k_img + 5] ^= 0xFF;
    EXPECT_EQ(0, dirty_ram_text_native_ok(k_img));
    EXPECT_EQ(1u, dirty_ram_text_diverged_pages());
    EXPECT_EQ(1u, dirty_ram_text_native_blocked());
    // Beyond the 256 compared bytes the page is still judged by the compare.
    EXPECT_EQ(0, dirty_ram_text_native_ok(k_img + 0x400)) << "diverged is per page";
}

TEST_F(Coherence, DivergedPageStaysBlockedUntilResync) {
    arm_image();
    ram[k_img + 0x10] ^= 1;
    text_guard_note_write(k_img + 0x10, ram[k_img + 0x10], 1);
    EXPECT_EQ(0, dirty_ram_text_native_ok(k_img));
    // The bytes match again, but a diverged page is refused without another compare. Only the
    // resync call below clears the modified and diverged state.
    ram[k_img + 0x10] ^= 1;  // the guest puts the original byte back
    EXPECT_EQ(0, dirty_ram_text_native_ok(k_img));
    overlay_watch_invalidate_after_ram_restore();
    EXPECT_EQ(1, dirty_ram_text_native_ok(k_img));
    EXPECT_EQ(0u, dirty_ram_text_modified_bitmap_word(k_img >> 17));
}

TEST_F(Coherence, BlessAdoptsAPatchedText) {
    arm_image();
    uint8_t patch[4] = {1, 2, 3, 4};
    std::memcpy(ram + k_img + 0x20, patch, 4);
    // The value is the patch read as a little-endian word, so its lowest byte, 1, belongs to the
    // lowest address.
    text_guard_note_write(k_img + 0x20, 0x04030201u, 4);
    EXPECT_EQ(0, dirty_ram_text_native_ok(k_img));
    // Takes the patch into the reference image and lifts the block, so the patched bytes are what
    // RAM is compared with from now on. The address may carry the 0x80000000 segment bit.
    dirty_ram_text_bless(0x80000000u | (k_img + 0x20), patch, 4);
    EXPECT_EQ(0u, dirty_ram_text_diverged_bitmap_word(k_img >> 17));
    EXPECT_EQ(1, dirty_ram_text_native_ok(k_img));
}

TEST_F(Coherence, RangesWithZeroLengthAreRefused) {
    arm_image();
    // The list holds pairs of address and length, and the count passed with it is the number of
    // pairs. One empty pair spoils the whole list, and a count of 0 is refused as well.
    uint32_t ranges[] = {0x80020000u, 0x100, 0x80020100u, 0};
    EXPECT_EQ(0, dirty_ram_text_native_ok_ranges_from(ranges, 2));
    EXPECT_EQ(1u, dirty_ram_text_native_blocked());
    EXPECT_EQ(1, dirty_ram_text_native_ok_ranges_from(ranges, 1));
    EXPECT_EQ(0, dirty_ram_text_native_ok_ranges_from(ranges, 0));
}

TEST_F(Coherence, RangeMismatchRecordsTheFirstDifferingByte) {
    arm_image();
    // The image byte here is 0x18, so RAM gets 0x42. The range starts at 0x21000, which makes its
    // fourth byte the first to differ.
    ram[k_img + 0x1003] = uint8_t(image[0x1003] ^ 0x5A);
    text_guard_note_write(k_img + 0x1003, ram[k_img + 0x1003], 1);
    uint32_t ranges[] = {0x80021000u, 0x40};
    EXPECT_EQ(0, dirty_ram_text_native_ok_ranges(ranges, 1));
    uint64_t count = 0;
    TextExactMismatch m;
    dirty_ram_text_exact_mismatch_stats(&count, &m);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(k_img + 0x1003, m.first_diff);
    EXPECT_EQ(image[0x1003], m.image_byte);
    EXPECT_EQ(0u, dirty_ram_text_diverged_pages()) << "ranges never touch the diverged bitmap";
    // The image ends at 0x23000, so there is no reference for 0x30000 and the range is refused
    // rather than assumed equal.
    uint32_t outside[] = {0x80030000u, 0x40};
    EXPECT_EQ(0, dirty_ram_text_native_ok_ranges(outside, 1));
}

TEST_F(Coherence, ExeOfExactly2048BytesRegistersNothing) {
    std::string dir = kelvane_test::test_out_dir();
    std::string path = dir + "/header_only.exe";
    // The header of a PS-X EXE takes 2048 bytes, so this file has no text after it to guard.
    std::vector<uint8_t> bytes(2048, 0);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    testing::internal::CaptureStdout();
    arm_text_image_guard(path.c_str(), 0x80010000u, "");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, dirty_ram_text_image_registered());
    EXPECT_NE(std::string::npos, out.find("kelvane: WARNING: text image guard NOT armed"));
}

TEST_F(Coherence, LocalExeArmsTheGuard) {
    std::string path = kelvane_test::guest_exe_path("hello");
    testing::internal::CaptureStdout();
    arm_text_image_guard(path.c_str(), 0x80010000u, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, dirty_ram_text_image_registered());
    EXPECT_EQ(0u, out.find("kelvane: text image guard armed (0x80010000..0x80010800, local EXE)")) << out;
}

TEST_F(Coherence, BootExeFromTheDiscArmsTheGuard) {
    // A 2048-byte header and 16 bytes of text, so the guarded range in the message ends at
    // 0x80010010.
    std::vector<uint8_t> exe(2048 + 16, 0xAB);
    std::memcpy(exe.data(), "PS-X EXE", 8);
    std::vector<kelvane_test::IsoFile> files = {
        {"SYSTEM.CNF", std::vector<uint8_t>{}},
        {"SLES_123.45", exe},
    };
    // The boot line carries a device prefix and a version suffix. Both must be stripped to find
    // the file, and the message shows the bare name.
    const std::string cnf = "BOOT = cdrom:\\SLES_123.45;1\r\nTCB = 4\r\n";
    files[0].data.assign(cnf.begin(), cnf.end());
    std::string path = kelvane_test::test_out_dir() + "/game.iso";
    ASSERT_TRUE(kelvane_test::write_cooked_image(path, kelvane_test::build_iso_sectors(files, "GAME")));
    testing::internal::CaptureStdout();
    arm_text_image_guard("", 0x80010000u, path.c_str());  // no local EXE: SYSTEM.CNF names it
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, dirty_ram_text_image_registered());
    EXPECT_EQ(0u, out.find("kelvane: text image guard armed (0x80010000..0x80010010, disc SLES_123.45)")) << out;
}

// Kernel bless over a window [0, 0x1000) whose ROM copy sits at ROM offset 0x1000.
class KernelBless : public Coherence {
protected:
    // The second body spans 0x200 to 0x240 and the patch range 0x210 to 0x218 lies inside it; the
    // first body has none. The globals set below point into these arrays, so they serve only while
    // the fixture lives.
    PsxKernelBody bodies[2] = {{0x100, 0x100, 0x140}, {0x200, 0x200, 0x240}};
    PsxKernelPatchRange patches[1] = {{0x210, 0x218}};
    void SetUp() override {
        Coherence::SetUp();
        psx_bios_image = {};
        psx_bios_image.kbless_ram_lo = 0;
        psx_bios_image.kbless_ram_hi = 0x1000;
        psx_bios_image.kbless_rom_off = 0x1000;
        psx_bios_kernel_bodies = bodies;
        psx_bios_kernel_body_count = 2;
        psx_bios_kernel_patch_ranges = patches;
        psx_bios_kernel_patch_range_count = 1;
        uint8_t* rom = memory_get_bios_ptr();
        // RAM and its ROM copy start out equal, so both bodies verify until a test changes a byte.
        for (uint32_t i = 0; i < 0x1000; ++i) rom[0x1000 + i] = ram[i] = uint8_t(i ^ 0x3C);
        psx_kernel_bless_reset_for_boot();
    }
};

TEST_F(KernelBless, StoreInsideABodyForgetsItsVerdict) {
    EXPECT_EQ(1, psx_kernel_bless_dispatchable(0x80000100u));
    // The second query reuses the verdict: two native hits, but only one compare.
    EXPECT_EQ(1, psx_kernel_bless_dispatchable(0x80000100u));
    KernelBlessStats s;
    psx_kernel_bless_stats(&s);
    EXPECT_EQ(1u, s.verifies);
    EXPECT_EQ(2u, s.native_hits);
    EXPECT_EQ(1u, s.verified_equal);
    ram[0x104] ^= 0xFF;
    // The direct change to RAM is not seen by itself. Marking the write is what drops the verdict
    // of the body around 0x104 and forces a new compare.
    dirty_ram_mark_kernel_write(0x104);
    EXPECT_EQ(1u, dirty_ram_get_bitmap() & 1) << "store to 0x80000100 marks page 0 dirty";
    EXPECT_EQ(0, psx_kernel_bless_dispatchable(0x80000100u)) << "compared again, now different";
    psx_kernel_bless_stats(&s);
    EXPECT_EQ(2u, s.verifies);
    EXPECT_EQ(1u, s.invalidations);
    EXPECT_EQ(1u, s.verified_different);
    EXPECT_EQ(0, psx_kernel_bless_dispatchable(0x80000104u)) << "only exact body entries";
}

TEST_F(KernelBless, DifferencesInsidePatchRangesAreSkipped) {
    // Offset 0x212 lies in the patch range, so the body still counts as equal and the skipped
    // difference is counted.
    ram[0x212] ^= 0xFF;
    EXPECT_EQ(1, psx_kernel_bless_dispatchable(0x200));
    KernelBlessStats s;
    psx_kernel_bless_stats(&s);
    EXPECT_EQ(1u, s.patch_skips);
    EXPECT_EQ(1u, s.patch_ranges);
    // The end of a patch range is exclusive: 0x218 is the first address after it.
    EXPECT_EQ(1, psx_kernel_patch_range_ends_at(0x218));
}

TEST_F(KernelBless, ExecutableMarkOverTheWindowForgetsAll) {
    EXPECT_EQ(1, psx_kernel_bless_dispatchable(0x100));
    EXPECT_EQ(1, psx_kernel_bless_dispatchable(0x200));
    // 0x800 is in neither body but inside the window, and that is enough to drop both verdicts.
    // The equal count falls back to 0, so it describes verdicts held now, not past compares.
    dirty_ram_mark_executable_range(0x800, 4);
    KernelBlessStats s;
    psx_kernel_bless_stats(&s);
    EXPECT_EQ(2u, s.invalidations);
    EXPECT_EQ(0u, s.verified_equal);
}

TEST_F(KernelBless, SwitchedOffByEnvironment) {
    setenv("PSX_KERNEL_BLESS", "0", 1);
    env_reset_for_test();
    // The window and bodies stay configured, so the refusal below comes from the switch alone.
    psx_kernel_bless_reset_for_boot();
    EXPECT_EQ(0, psx_kernel_bless_dispatchable(0x100));
    unsetenv("PSX_KERNEL_BLESS");
}

TEST_F(KernelBless, WindowBeyondTheRomStopsTheProcess) {
    // 0x7F800 plus the 0x1000 window ends at 0x80800, which is 0x800 bytes past the 512 KiB ROM.
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
    psx_bios_image.kbless_rom_off = 0x7F800;
    psx_kernel_bless_reset_for_boot();
    EXPECT_EXIT(psx_kernel_bless_dispatchable(0x100), testing::ExitedWithCode(1),
                "FATAL: psx_bios_image kbless window \\[0x7F800,\\+0x1000\\) exceeds the 524288-byte ROM");
}

TEST_F(Coherence, OverlayWatchCountsWritesToWatchedPages) {
    // The range ends at 0x41800, halfway through its second page. Watching works in whole pages,
    // so 0x40000 and 0x41000 each have a counter.
    overlay_watch_set_range(0x40000, 0x1800);
    EXPECT_EQ(0u, overlay_watch_pagegen_sum(0x40000, 0x2000));
    overlay_watch_note_write(0x40100, 4);
    overlay_watch_note_write(0x41004, 2);
    overlay_watch_note_write(0x42000, 4);  // not watched
    EXPECT_EQ(2u, overlay_watch_pagegen_sum(0x40000, 0x3000));
    EXPECT_EQ(0u, overlay_watch_pagegen_sum(0x40000, 0));
    // Ends the watch on the first page but keeps the count it has, so the sum stays 2 and the next
    // write there adds nothing.
    overlay_watch_clear_range(0x40000, 0x1000);
    overlay_watch_note_write(0x40100, 4);
    EXPECT_EQ(2u, overlay_watch_pagegen_sum(0x40000, 0x3000));
    overlay_watch_note_write(0x400000, 4);  // beyond RAM: ignored
}

// A store clears the interpreter's marks of the words it writes and nothing
// else on the page: data beside code leaves the code's marks alone, and the
// page is no longer executed once its last marked word is written.
TEST_F(Coherence, StoreIntoExecutedPageClearsTheMarksOfTheWordsItWrites) {
    // Each page has 1024 words, which take 32 bitmap entries, so page 5 begins at entry 160. Bits
    // 4 and 5 stand for the addresses 0x5010 and 0x5014.
    g_dirty_ram_exec_page_bitmap[0] = 1u << 5;
    g_dirty_ram_exec_pc_bitmap[5 * 32] = 0x30;  // words 4 and 5 of page 5
    g_dirty_ram_dispatch_pc_bitmap[5 * 32] = 0x10;
    // Entry 31 is the last of the page, and its bit 0 is address 0x5F80, far from the writes
    // below. It must survive them.
    g_dirty_ram_dispatch_pc_bitmap[5 * 32 + 31] = 1;
    g_dirty_ram_dispatch_seg_bitmap[2][5 * 32] = 0x10;
    g_dirty_ram_exec_pc_bitmap[6 * 32] = 0xFF;
    overlay_watch_note_write(0x5008, 4);  // data beside the code: no mark moves
    EXPECT_EQ(0x30u, g_dirty_ram_exec_pc_bitmap[5 * 32]);
    // Address 0x5012 is the upper half of word 4. Touching part of an instruction is enough to
    // clear that word's marks in the execute, dispatch and segment bitmaps.
    overlay_watch_note_write(0x5012, 2);  // a half of word 4
    EXPECT_EQ(1u << 5, g_dirty_ram_exec_page_bitmap[0]) << "word 5 still holds code";
    EXPECT_EQ(0x20u, g_dirty_ram_exec_pc_bitmap[5 * 32]);
    EXPECT_EQ(0u, g_dirty_ram_dispatch_pc_bitmap[5 * 32]);
    EXPECT_EQ(1u, g_dirty_ram_dispatch_pc_bitmap[5 * 32 + 31]);
    EXPECT_EQ(0u, g_dirty_ram_dispatch_seg_bitmap[2][5 * 32]);
    // A single byte clears word 5, the last execute mark on the page, and so the page bit goes
    // too. The dispatch mark at 0x5F80 does not hold it.
    overlay_watch_note_write(0x5014, 1);
    EXPECT_EQ(0u, g_dirty_ram_exec_pc_bitmap[5 * 32]);
    EXPECT_EQ(0u, g_dirty_ram_exec_page_bitmap[0]) << "the page's last marked word";
    EXPECT_EQ(0xFFu, g_dirty_ram_exec_pc_bitmap[6 * 32]);
}

}  // namespace
