// Kernel bless: BIOS kernel functions copied into low RAM run natively once
// their bytes are seen to match the ROM (outside the ranges the kernel patches).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/coherence_internal.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"

static int kbless_enabled = -1;
static uint32_t s_kb_lo = 0, s_kb_span = 0, s_kb_rom_off = 0;
static uint32_t s_patch_ranges[2 * 64];
static uint32_t s_patch_count = 0;
static uint8_t kbless_state[4096];
static uint64_t kbless_native_hits = 0, kbless_verifies = 0, kbless_mismatches = 0, kbless_invalidations = 0,
                kbless_patch_skips = 0;

static void forget_verdicts(void) {
    for (uint32_t i = 0; i < psx_bios_kernel_body_count && i < 4096; ++i)
        if (kbless_state[i]) {
            kbless_state[i] = 0;
            ++kbless_invalidations;
        }
}

static void decide(void) {
    if (kbless_enabled >= 0) return;
    const char* env = std::getenv("PSX_KERNEL_BLESS");
    kbless_enabled = !(env && env[0] == '0') && psx_bios_kernel_body_count <= 4096;
    s_kb_lo = psx_bios_image.kbless_ram_lo;
    s_kb_span = psx_bios_image.kbless_ram_hi > s_kb_lo ? psx_bios_image.kbless_ram_hi - s_kb_lo : 0;
    s_kb_rom_off = psx_bios_image.kbless_rom_off;
    const char* pr = std::getenv("PSX_KERNEL_PATCH_RANGES");
    s_patch_count = 0;
    if (!(pr && pr[0] == '0') && psx_bios_kernel_patch_ranges) {
        for (uint32_t i = 0; i < psx_bios_kernel_patch_range_count && i < 64; ++i) {
            s_patch_ranges[2 * i] = psx_bios_kernel_patch_ranges[i].start;
            s_patch_ranges[2 * i + 1] = psx_bios_kernel_patch_ranges[i].end;
            ++s_patch_count;
        }
    }
    if (psx_bios_image.kbless_ram_hi <= s_kb_lo) kbless_enabled = 0;
    if (kbless_enabled && uint64_t(s_kb_rom_off) + s_kb_span > 0x80000) {
        std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n", s_kb_rom_off,
                     s_kb_span, 524288u);
        std::exit(1);
    }
    std::memset(kbless_state, 0, sizeof kbless_state);
}

static inline bool in_window(uint32_t p) { return p >= s_kb_lo && p - s_kb_lo < s_kb_span; }

void kbless_invalidate_overlap(uint32_t start, uint32_t end) {
    if (kbless_enabled != 1) return;
    if (start < s_kb_lo + s_kb_span && end > s_kb_lo) forget_verdicts();
}

void kbless_invalidate_containing(uint32_t p) {
    if (kbless_enabled != 1 || !in_window(p)) return;
    for (uint32_t i = 0; i < psx_bios_kernel_body_count && i < 4096; ++i) {
        const PsxKernelBody& b = psx_bios_kernel_bodies[i];
        if (p >= b.start && p < b.end && kbless_state[i]) {
            kbless_state[i] = 0;
            ++kbless_invalidations;
        }
    }
}

extern "C" {

int psx_kernel_bless_dispatchable(uint32_t address) {
    decide();
    uint32_t p = address & 0x1FFFFFFF;
    if (kbless_enabled != 1 || !in_window(p) || !psx_bios_kernel_bodies) return 0;
    // Bodies are sorted by entry address, all in one segment.
    int lo = 0, hi = int(psx_bios_kernel_body_count) - 1, found = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        uint32_t e = psx_bios_kernel_bodies[mid].entry & 0x1FFFFFFF;
        if (e == p) {
            found = mid;
            break;
        }
        if (e < p) lo = mid + 1;
        else hi = mid - 1;
    }
    if (found < 0) return 0;
    uint8_t& v = kbless_state[found];
    if (v == 2) return 0;
    if (v == 1) {
        ++kbless_native_hits;
        return 1;
    }
    ++kbless_verifies;
    const PsxKernelBody& b = psx_bios_kernel_bodies[found];
    uint32_t from = b.start & 0x1FFFFFFF, to = b.end & 0x1FFFFFFF;
    int differs = 1;
    if (from >= s_kb_lo && to <= s_kb_lo + s_kb_span && from < to && to <= g_psx_ram_size)
        differs = psx_kernel_patch_cmp(s_patch_ranges, s_patch_count, memory_get_ram_ptr(), memory_get_bios_ptr(), s_kb_lo,
                                       s_kb_rom_off, from, to, &kbless_patch_skips);
    if (differs) {
        v = 2;
        ++kbless_mismatches;
        return 0;
    }
    v = 1;
    ++kbless_native_hits;
    return 1;
}

void psx_kernel_bless_note_range(uint32_t phys, uint32_t length) {
    if (length == 0) return;
    uint32_t end = phys + length < phys ? 0xFFFFFFFFu : phys + length;
    kbless_invalidate_overlap(phys, end);
}

void psx_kernel_bless_stats(KernelBlessStats* out) {
    if (!out) return;
    decide();
    KernelBlessStats s = {};
    s.bodies = psx_bios_kernel_body_count;
    for (uint32_t i = 0; i < psx_bios_kernel_body_count && i < 4096; ++i) {
        s.verified_equal += kbless_state[i] == 1;
        s.verified_different += kbless_state[i] == 2;
    }
    s.native_hits = kbless_native_hits;
    s.verifies = kbless_verifies;
    s.invalidations = kbless_invalidations;
    s.patch_ranges = s_patch_count;
    s.patch_skips = kbless_patch_skips;
    *out = s;
}

void psx_kernel_bless_resync_after_restore(void) {
    if (kbless_enabled == 1) forget_verdicts();
}

void psx_kernel_bless_reset_for_boot(void) {
    if (kbless_enabled == 1) forget_verdicts();
    kbless_enabled = -1;
    s_kb_lo = s_kb_span = s_kb_rom_off = 0;
    s_patch_count = 0;
}

const uint32_t* psx_kernel_bless_patch_ranges(uint32_t* count) {
    if (count) *count = s_patch_count;
    return s_patch_ranges;
}

}  // extern "C"
