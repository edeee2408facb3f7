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
#include "runtime/host/env.h"

// The decision, its window in RAM and ROM, the cached patch ranges and a
// verdict per kernel body (0 unknown, 1 equal, 2 different).
struct KernelBlessState {
    // At -1 or 0 both invalidation functions return at once, so verdicts matter only after
    // decide() has set this to 1.
    int enabled;  // -1: not decided yet
    uint32_t lo, span, rom_off;
    // Up to 64 {start, end} pairs laid flat: pair i sits at [2 * i] and [2 * i + 1], the form
    // psx_kernel_patch_cmp reads.
    uint32_t patch_ranges[2 * 64];
    uint32_t patch_count;
    // Indexed like psx_bios_kernel_bodies, so decide() keeps the bless off when there are more
    // than 4096 bodies.
    uint8_t verdict[4096];
};
static KernelBlessState s_kb = {
    .enabled = -1, .lo = 0, .span = 0, .rom_off = 0, .patch_ranges = {}, .patch_count = 0, .verdict = {}};

struct KernelBlessCounters {
    uint64_t native_hits, verifies, mismatches, invalidations, patch_skips;
};
static KernelBlessCounters s_kb_stats = {};

// Sets the verdicts back to unknown, so the next dispatch of a body compares its bytes again.
// Entries that were already unknown do not count as invalidations.
static void forget_verdicts(void) {
    for (uint32_t i = 0; i < psx_bios_kernel_body_count && i < 4096; ++i)
        if (s_kb.verdict[i]) {
            s_kb.verdict[i] = 0;
            ++s_kb_stats.invalidations;
        }
}

// Does its work once, then returns early until a reset puts enabled back to -1.
static void decide(void) {
    if (s_kb.enabled >= 0) return;
    s_kb.enabled = env_flag("PSX_KERNEL_BLESS", ENV_UNLESS_0, 1) && psx_bios_kernel_body_count <= 4096;
    s_kb.lo = psx_bios_image.kbless_ram_lo;
    // A window whose end is not above its start gets span 0 instead of a wrapped difference, and
    // turns the bless off below.
    s_kb.span = psx_bios_image.kbless_ram_hi > s_kb.lo ? psx_bios_image.kbless_ram_hi - s_kb.lo : 0;
    s_kb.rom_off = psx_bios_image.kbless_rom_off;
    s_kb.patch_count = 0;
    if (env_flag("PSX_KERNEL_PATCH_RANGES", ENV_UNLESS_0, 1) && psx_bios_kernel_patch_ranges) {
        // Ranges past the 64th are not cached; their bytes are compared like any others, so a body
        // patched there counts as different.
        for (uint32_t i = 0; i < psx_bios_kernel_patch_range_count && i < 64; ++i) {
            s_kb.patch_ranges[2 * i] = psx_bios_kernel_patch_ranges[i].start;
            s_kb.patch_ranges[2 * i + 1] = psx_bios_kernel_patch_ranges[i].end;
            ++s_kb.patch_count;
        }
    }
    if (psx_bios_image.kbless_ram_hi <= s_kb.lo) s_kb.enabled = 0;
    // Summed in 64 bits so that a large rom_off plus span cannot wrap around and pass the test.
    if (s_kb.enabled && uint64_t(s_kb.rom_off) + s_kb.span > 0x80000) {
        std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n", s_kb.rom_off,
                     s_kb.span, 524288u);
        std::exit(1);
    }
    std::memset(s_kb.verdict, 0, sizeof s_kb.verdict);
}

// Testing p >= lo first keeps p - lo from wrapping. With span 0 no address is inside.
static inline bool in_window(uint32_t p) { return p >= s_kb.lo && p - s_kb.lo < s_kb.span; }

void kbless_invalidate_overlap(uint32_t start, uint32_t end) {
    if (s_kb.enabled != 1) return;
    // Both intervals are half-open, so a write ending exactly at lo changes nothing. Any real
    // overlap drops all verdicts, not just those of the touched bodies; the price is a new
    // comparison at their next dispatch.
    if (start < s_kb.lo + s_kb.span && end > s_kb.lo) forget_verdicts();
}

void kbless_invalidate_containing(uint32_t p) {
    if (s_kb.enabled != 1 || !in_window(p)) return;
    for (uint32_t i = 0; i < psx_bios_kernel_body_count && i < 4096; ++i) {
        const PsxKernelBody& b = psx_bios_kernel_bodies[i];
        if (p >= b.start && p < b.end && s_kb.verdict[i]) {
            s_kb.verdict[i] = 0;
            ++s_kb_stats.invalidations;
        }
    }
}

void kbless_power_on_reset(void) {
    std::memset(&s_kb, 0, sizeof s_kb);
    // Must follow the memset: the 0 it leaves would read as "decided, off" and decide() would
    // never look at the settings again.
    s_kb.enabled = -1;
    s_kb_stats = {};
}

extern "C" {

// Finds the body whose entry is exactly this address, then answers from its verdict. An unknown
// verdict is settled here by comparing the body with the ROM, so the byte comparison is paid once
// per invalidation and not on each call.
int psx_kernel_bless_dispatchable(uint32_t address) {
    decide();
    uint32_t p = address & 0x1FFFFFFF;
    if (s_kb.enabled != 1 || !in_window(p) || !psx_bios_kernel_bodies) return 0;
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
    uint8_t& v = s_kb.verdict[found];
    // A "different" verdict sticks just like an equal one: the body is refused without another
    // comparison until an invalidation clears it.
    if (v == 2) return 0;
    if (v == 1) {
        ++s_kb_stats.native_hits;
        return 1;
    }
    ++s_kb_stats.verifies;
    const PsxKernelBody& b = psx_bios_kernel_bodies[found];
    uint32_t from = b.start & 0x1FFFFFFF, to = b.end & 0x1FFFFFFF;
    // Starts as different, so a body that is empty, leaves the window or runs past RAM is refused
    // without reading memory.
    int differs = 1;
    if (from >= s_kb.lo && to <= s_kb.lo + s_kb.span && from < to && to <= g_psx_ram_size)
        differs = psx_kernel_patch_cmp(s_kb.patch_ranges, s_kb.patch_count, memory_get_ram_ptr(),
                                       memory_get_bios_ptr(), s_kb.lo, s_kb.rom_off, from, to, &s_kb_stats.patch_skips);
    if (differs) {
        v = 2;
        ++s_kb_stats.mismatches;
        return 0;
    }
    v = 1;
    ++s_kb_stats.native_hits;
    return 1;
}

void psx_kernel_bless_note_range(uint32_t phys, uint32_t length) {
    if (length == 0) return;
    // Clamps a range that wraps: phys 0xFFFFFFF0 with length 0x20 sums to 0x10, which would look
    // like an end below the start and miss the overlap.
    uint32_t end = phys + length < phys ? 0xFFFFFFFFu : phys + length;
    kbless_invalidate_overlap(phys, end);
}

void psx_kernel_bless_stats(KernelBlessStats* out) {
    if (!out) return;
    decide();
    KernelBlessStats s = {};
    s.bodies = psx_bios_kernel_body_count;
    for (uint32_t i = 0; i < psx_bios_kernel_body_count && i < 4096; ++i) {
        s.verified_equal += s_kb.verdict[i] == 1;
        s.verified_different += s_kb.verdict[i] == 2;
    }
    s.native_hits = s_kb_stats.native_hits;
    s.verifies = s_kb_stats.verifies;
    s.invalidations = s_kb_stats.invalidations;
    s.patch_ranges = s_kb.patch_count;
    s.patch_skips = s_kb_stats.patch_skips;
    *out = s;
}

void psx_kernel_bless_resync_after_restore(void) {
    if (s_kb.enabled == 1) forget_verdicts();
}

void psx_kernel_bless_reset_for_boot(void) {
    // Done while enabled is still 1, so the dropped verdicts are counted; the counters themselves
    // survive this reset, unlike the power-on one.
    if (s_kb.enabled == 1) forget_verdicts();
    s_kb.enabled = -1;
    s_kb.lo = s_kb.span = s_kb.rom_off = 0;
    s_kb.patch_count = 0;
}

const uint32_t* psx_kernel_bless_patch_ranges(uint32_t* count) {
    // Stays 0 until decide() has run. The returned pointer is to the live cache, which the next
    // decide() rewrites.
    if (count) *count = s_kb.patch_count;
    return s_kb.patch_ranges;
}

}  // extern "C"
