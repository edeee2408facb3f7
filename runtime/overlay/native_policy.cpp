// The native execution switch and blocklist, the interrupt and shadow
// settings start-up reads, the range lookup cache and the delay-slot check.
#include "runtime/overlay/native_policy.h"

#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/hash.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"
#include "runtime/overlay/overlay_msg.h"

namespace {

// Keeps the process-wide state that steers native execution and answers questions about it. The
// start-up reader fills one static record from environment switches, and the setters and accessors
// then change or expose that same record. The RAM helpers stand apart from it: they fold guest
// addresses onto host RAM, checksum a set of ranges and test that branches and their delay slots
// lie together in those ranges. A reset returns the record to its defaults without rereading the
// environment, so switches must be read after it.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
// Last byte of the 8 MB window in which RAM appears; addresses inside it are folded with the RAM
// mask, so mirrors reach the same bytes.
constexpr uint32_t kRamWindowLast = 0x7FFFFFu;

struct NativePolicy {
    int native_exec = 1;
    uint32_t block[kNativeBlockCap] = {};
    // Only the first block_n entries count. They are physical addresses without duplicates,
    // because the add function masks and searches before it stores.
    int block_n = 0;
    uint64_t block_hits = 0;
    OverlayIrqPolicy irq;
    OverlayShadowSettings shadow;
    uint32_t last_crc = 0;
};
NativePolicy s_policy;
RangePcCacheEntry s_range_pc_cache[kRangePcCacheEntries];

// Assembles a little-endian word independently of host byte order. Only the first byte's address
// is masked, so the caller must pass a word-aligned address to keep the other three inside RAM.
uint32_t ram_word(const uint8_t* ram, uint32_t phys) {
    const uint8_t* p = ram + (phys & g_psx_ram_mask);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

enum WordKind { WORD_PLAIN, WORD_BRANCH, WORD_REJECTED };

// Sorts a MIPS instruction by its top byte, which holds the six opcode bits and two bits of rs;
// opcode 0 therefore covers top values 0 to 3. Rejected words make the delay-slot check fail
// outright.
WordKind classify(uint32_t word) {
    const uint32_t top = word >> 24, third = (word >> 16) & 0xFFu;
    if (top <= 3) return (word & 0x3Eu) == 8 ? WORD_BRANCH : WORD_PLAIN;  // JR, JALR
    // The mask tests rt bits 1 to 3, so only rt 0, 1, 16 and 17 pass: BLTZ, BGEZ and their linking
    // forms.
    if (top <= 7) return (third & 0x0Eu) ? WORD_REJECTED : WORD_BRANCH;    // REGIMM
    if (top <= 31) return WORD_BRANCH;                                     // J .. BGTZ
    if (top >= 80 && top <= 95) return WORD_REJECTED;                      // branch likely
    // Matches opcodes 16 to 19 with rs equal to 8: the low two bits of the top byte must be 01 and
    // the next three bits zero.
    if ((top & 0xF3u) == 0x41u && third < 32) return WORD_REJECTED;        // BCzF/BCzT
    return WORD_PLAIN;
}

// The delay slot lies in a range that holds it whole.
bool slot_in_ranges(uint32_t slot, const uint32_t* starts, const uint32_t* lengths, int count) {
    for (int r = 0; r < count; ++r) {
        const uint32_t start = starts[r] & kPhysMask, length = lengths[r];
        // The sum is 64-bit so it cannot wrap. A range at 0x1000 of length 0x10 accepts slots up
        // to 0x100C, the last one with four bytes left.
        if (length >= 4 && start <= slot && uint64_t(slot) <= uint64_t(start) + length - 4) return true;
    }
    return false;
}

// A number with base prefix; false when the switch is unset or empty.
bool read_number(const char* name, uint32_t* out) {
    const char* text = env_text(name);
    if (!text || !*text) return false;
    *out = uint32_t(env_int(name, 0, INT64_MIN, INT64_MAX, ENV_BASE_PREFIX));
    return true;
}

// Only the first character decides: "0" and "01" both read as off, while "no" reads as on.
bool set_nonzero(const char* name) {
    const char* v = env_text(name);
    return v && v[0] && v[0] != '0';
}

void read_native_block() {
    const char* v = env_text("PSX_NATIVE_BLOCK");
    if (!v || !*v) return;
    int seeded = 0;
    int64_t items[256];
    const int count = env_list("PSX_NATIVE_BLOCK", items, 256, ENV_BASE_PREFIX);
    for (int i = 0; i < count; ++i) {
        const uint32_t value = uint32_t(items[i]) & kPhysMask;
        if (!value) continue;
        const int before = s_policy.block_n;
        // The count grows only for a new entry. A duplicate returns the old count and a full list
        // returns -1, so neither is reported as seeded.
        if (overlay_loader_native_block_add(value) > before) ++seeded;
    }
    overlay_loader_msg("PSX_NATIVE_BLOCK seeded %d native-block entr%s from '%s'", seeded, seeded == 1 ? "y" : "ies",
                       v);
}

void read_irq_switches() {
    OverlayIrqPolicy& irq = s_policy.irq;
    uint32_t n = 0;
    // Full suppression wins: when it is set, the rate limit switch is not even read.
    if (set_nonzero("PSX_OVERLAY_IRQ_SUPPRESS")) {
        overlay_loader_set_irq_suppress(1, 0);
        overlay_loader_msg("PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot");
    } else if (read_number("PSX_OVERLAY_IRQ_RATELIMIT", &n)) {
        // A limit of 0 is what full suppression stores, so a requested 0 becomes 1 to stay a rate
        // limit.
        overlay_loader_set_irq_suppress(1, n ? n : 1);
        overlay_loader_msg("PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every %u call(s)", irq.ratelimit);
    }
    if (read_number("PSX_OVERLAY_IRQ_BUDGET", &n)) {
        irq.budget_cycles = n;
        irq.last_check_cycle = -1;
        overlay_loader_msg("PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every %u guest cycle(s)", n);
    }
    if (set_nonzero("PSX_OVERLAY_IRQ_NO_CDROM")) {
        irq.suppress_cdrom_only = 1;
        overlay_loader_msg("PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed");
    }
    if (set_nonzero("PSX_OVERLAY_IRQ_DEFER_CDROM")) {
        irq.defer_cdrom = 1;
        overlay_loader_msg("PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred");
    }
    if (set_nonzero("PSX_OVERLAY_IRQ_POST_PUMP")) {
        irq.post_dispatch_pump = 1;
        irq.last_check_cycle = -1;
        overlay_loader_msg("PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled");
    }
}

void read_shadow_switches() {
    if (set_nonzero("PSX_OVERLAY_DIFF")) {
        s_policy.shadow.diff_mode = 1;
        overlay_loader_msg("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
    }
    uint32_t addr = 0;
    if (read_number("PSX_OVERLAY_DIFF_ADDR", &addr)) {
        s_policy.shadow.diff_addr = addr;
        overlay_loader_msg("PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x%08X", addr);
    }
}

}  // namespace

extern "C" int overlay_range_in_ram(uint32_t phys, uint32_t length) {
    phys &= kPhysMask;
    // Comparing the length with the space left avoids an overflowing sum and refuses ranges that
    // would run past the end of RAM into a mirror. With 2 MB of RAM, a range at 0x1FFFF0 may hold
    // at most 0x10 bytes.
    return phys <= kRamWindowLast && length != 0 && length <= g_psx_ram_size - (phys & g_psx_ram_mask);
}

// Chains one CRC over the ranges in the order given, as if their bytes were contiguous, so
// reordering them changes the result. A range outside RAM ends the run with 0; since 0 can also be
// a real result, as for a count of 0, callers need fits to tell them apart.
extern "C" uint32_t overlay_ranges_crc(const uint32_t* starts, const uint32_t* lengths, int count, int* fits) {
    const uint8_t* ram = memory_get_ram_ptr();
    uint32_t crc = 0xFFFFFFFFu;
    for (int r = 0; r < count; ++r) {
        if (!ram || !overlay_range_in_ram(starts[r], lengths[r])) {
            if (fits) *fits = 0;
            return 0;
        }
        crc = crc32_update(crc, ram + ((starts[r] & kPhysMask) & g_psx_ram_mask), lengths[r]);
    }
    if (fits) *fits = 1;
    return ~crc;
}

// Returns 1 only if the words contain no rejected instruction and each branch has its delay slot
// inside the ranges, holding a plain instruction. A checksum over the same ranges then covers
// those slots too.
extern "C" int ranges_delay_slots_hashed(const uint32_t* starts, const uint32_t* lengths, int count) {
    const uint8_t* ram = memory_get_ram_ptr();
    if (!ram || !starts || !lengths || count < 1 || count > 16) return 0;
    // All ranges are checked before any word is read, since the slot search consults the whole
    // set. Word alignment also keeps the four-byte reads below within RAM.
    for (int r = 0; r < count; ++r) {
        const uint32_t start = starts[r] & kPhysMask, length = lengths[r];
        if ((start & 3u) || length < 4 || (length & 3u) || !overlay_range_in_ram(start, length)) return 0;
    }
    for (int r = 0; r < count; ++r) {
        const uint32_t start = starts[r] & kPhysMask;
        for (uint32_t off = 0; off < lengths[r]; off += 4) {
            const uint32_t a = start + off;
            const WordKind kind = classify(ram_word(ram, a));
            if (kind == WORD_REJECTED) return 0;
            if (kind != WORD_BRANCH) continue;
            const uint32_t slot = a + 4;
            // The slot may lie in another range than its branch. For a branch at 0x1004 ending a
            // range at 0x1000 of length 8, slot 0x1008 passes only if some other range holds it.
            // 0x7FFFFC is the last word of the RAM window.
            if (slot > 0x7FFFFCu || !slot_in_ranges(slot, starts, lengths, count)) return 0;
            if (classify(ram_word(ram, slot)) != WORD_PLAIN) return 0;
        }
    }
    return 1;
}

extern "C" void overlay_loader_set_native_exec(int on) { s_policy.native_exec = on ? 1 : 0; }
extern "C" int overlay_loader_get_native_exec(void) { return s_policy.native_exec; }

// Returns the list's size after the call, or -1 when a new address finds it full. Duplicates are
// looked up first, so an address already listed succeeds even then. Masking makes 0x80012340 and
// 0xA0012340 the same entry, 0x00012340.
extern "C" int overlay_loader_native_block_add(uint32_t address) {
    address &= kPhysMask;
    for (int i = 0; i < s_policy.block_n; ++i)
        if (s_policy.block[i] == address) return s_policy.block_n;
    if (s_policy.block_n >= kNativeBlockCap) return -1;
    s_policy.block[s_policy.block_n++] = address;
    return s_policy.block_n;
}

extern "C" void overlay_loader_native_block_clear(void) {
    s_policy.block_n = 0;
    s_policy.block_hits = 0;
}

// Returns the full count even when max cut the copy short; a null out just asks for the count.
extern "C" int overlay_loader_native_block_list(uint32_t* out, int max) {
    for (int i = 0; out && i < s_policy.block_n && i < max; ++i) out[i] = s_policy.block[i];
    return s_policy.block_n;
}

extern "C" uint64_t overlay_loader_native_block_hits(void) { return s_policy.block_hits; }

// Not a pure query: a match also raises the hit counter, so extra calls distort that statistic.
extern "C" int overlay_native_blocked(uint32_t address) {
    address &= kPhysMask;
    for (int i = 0; i < s_policy.block_n; ++i)
        if (s_policy.block[i] == address) {
            ++s_policy.block_hits;
            return 1;
        }
    return 0;
}

extern "C" OverlayIrqPolicy* overlay_irq_policy(void) { return &s_policy.irq; }

// Each call restarts the call and suppression counters, even when the setting does not change.
extern "C" int overlay_loader_set_irq_suppress(int on, uint32_t rate_limit) {
    s_policy.irq.suppress = on ? 1 : 0;
    s_policy.irq.ratelimit = rate_limit;
    s_policy.irq.callcount = 0;
    s_policy.irq.suppressed = 0;
    return s_policy.irq.suppress;
}

extern "C" void overlay_loader_get_irq_suppress(int* on, uint32_t* rate_limit, uint64_t* suppressed) {
    if (on) *on = s_policy.irq.suppress;
    if (rate_limit) *rate_limit = s_policy.irq.ratelimit;
    if (suppressed) *suppressed = s_policy.irq.suppressed;
}

// Hands out the live settings, not a copy; a policy reset overwrites them in place, so a held
// pointer stays valid but sees defaults.
extern "C" OverlayShadowSettings* overlay_shadow_settings(void) { return &s_policy.shadow; }

extern "C" RangePcCacheEntry* overlay_range_pc_cache(void) { return s_range_pc_cache; }

extern "C" void overlay_range_pc_cache_clear(void) {
    // The last field is cleared to -1 rather than 0, so zero-filling the table would not be
    // equivalent.
    for (RangePcCacheEntry& e : s_range_pc_cache) e = {0, 0, -1};
}

extern "C" uint32_t overlay_loader_last_crc(void) { return s_policy.last_crc; }
extern "C" void overlay_loader_set_last_crc(uint32_t crc) { s_policy.last_crc = crc; }

// Applies switches on top of the current state: an unset switch leaves its setting alone, and the
// native switch here can only turn execution off.
extern "C" void overlay_native_policy_read_switches(void) {
    read_native_block();
    if (set_nonzero("PSX_OVERLAY_NATIVE_OFF")) {
        s_policy.native_exec = 0;
        overlay_loader_msg("PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot");
    }
    read_irq_switches();
    read_shadow_switches();
}

extern "C" void overlay_native_policy_reset(void) {
    s_policy = NativePolicy{};
    overlay_range_pc_cache_clear();
}
