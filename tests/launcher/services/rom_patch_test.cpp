// IPS, IPS32 and BPS patches built by hand: records, runs, gaps, end markers,
// stray bytes, BPS checks and cursors, and a hostile target size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/services/checksums.h"
#include "launcher/services/rom_patch.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds IPS, IPS32 and BPS patches byte by byte and checks that applying them gives the expected
// output or a refusal. Small builders append to a byte vector, a helper turns the BPS pieces into
// a whole patch with its checksums, and one wrapper makes the call, takes over the output and
// frees it. The allocation tests swap in functions that share two counters, so these are zeroed
// before a measurement and the usual allocator is put back afterwards.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
void add(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Writes the low n bytes of v, highest first: be(b, 1, 3) appends 0, 0, 1. Higher bits are dropped
// without notice.
void be(Bytes& b, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// A record: offset, then data or (when data is empty) a run.
void ips_record(Bytes& p, bool ips32, uint32_t offset, const Bytes& data, uint16_t run = 0, uint8_t fill = 0) {
    be(p, offset, ips32 ? 4 : 3);
    // A data size of 0 marks a run, which is why the run's own 16-bit length and fill byte follow
    // instead of data.
    be(p, data.size(), 2);
    if (!data.empty()) {
        add(p, data);
    } else {
        be(p, run, 2);
        p.push_back(fill);
    }
}

struct Result {
    bool ok;
    Bytes out;
};

Result patched(const Bytes& source, const Bytes& patch) {
    // Marker values: a refusal must leave both as they are, even where the patch fails late.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t size = 12345;
    const bool ok = rom_patch_apply(source.empty() ? nullptr : source.data(), source.size(), patch.data(), patch.size(),
                                    &out, &size);
    Result r{ok, {}};
    if (ok) {
        r.out.assign(out, out + size);
        // The caller owns the output and releases it with free; the counting allocators use malloc
        // and realloc, so this fits them too.
        std::free(out);
    } else {
        EXPECT_EQ(out, reinterpret_cast<uint8_t*>(1));  // outputs untouched
        EXPECT_EQ(size, 12345u);
    }
    return r;
}

TEST(RomPatch, IpsRecordsRunsGapsAndEndMarkers) {
    const Bytes src = {1, 2, 3, 4};
    struct Case {
        const char* name;
        bool ips32;
        Bytes body;  // after the magic
        bool ok;
        Bytes out;
    };
    auto rec = [](bool ips32, uint32_t off, Bytes data, uint16_t run = 0, uint8_t fill = 0) {
        Bytes b;
        ips_record(b, ips32, off, data, run, fill);
        return b;
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& p : parts) add(b, p);
        return b;
    };
    // A record may end past the 4 source bytes: offset 6 fills positions 4 and 5 with zeros, and
    // even a run of length 0 extends that far. Leftover bytes too few for an offset, under 3 for
    // IPS or 4 for IPS32, count as the end of the patch. Once a whole offset is there, its size
    // and data must be complete or the patch is refused.
    const Case cases[] = {
        {"magic and end marker", false, text("EOF"), true, src},
        {"IPS32 magic and end marker", true, text("EEOF"), true, src},
        {"a record in place", false, cat({rec(false, 1, {9, 9}), text("EOF")}), true, {1, 9, 9, 4}},
        {"past the end: zero gap", false, cat({rec(false, 6, {7}), text("EOF")}), true, {1, 2, 3, 4, 0, 0, 7}},
        {"a run", false, cat({rec(false, 2, {}, 3, 0xAA), text("EOF")}), true, {1, 2, 0xAA, 0xAA, 0xAA}},
        {"a run of length 0 still extends", false, cat({rec(false, 6, {}, 0, 0xAA), text("EOF")}), true,
         {1, 2, 3, 4, 0, 0}},
        {"IPS32 offset", true, cat({rec(true, 5, {8}), text("EEOF")}), true, {1, 2, 3, 4, 0, 8}},
        {"no end marker", false, rec(false, 0, {5}), true, {5, 2, 3, 4}},
        {"two stray bytes", false, cat({rec(false, 0, {5}), {0x00, 0x01}}), true, {5, 2, 3, 4}},
        {"three stray IPS32 bytes", true, cat({rec(true, 0, {5}), {0, 0, 1}}), true, {5, 2, 3, 4}},
        {"bytes after the marker are ignored", false, cat({text("EOF"), {0, 0, 2}}), true, src},
        {"ends inside the size", false, cat({rec(false, 0, {5}), {0, 0, 1, 0}}), false, {}},
        {"ends inside the data", false, cat({rec(false, 0, {5}), {0, 0, 1, 0, 3, 9}}), false, {}},
        {"ends inside the run", false, cat({rec(false, 0, {5}), {0, 0, 1, 0, 0, 0, 4}}), false, {}},
        {"an offset spelling EOF ends it", false, cat({text("EOF"), {0, 1, 9}}), true, src},
    };
    for (const Case& c : cases) {
        Bytes patch = text(c.ips32 ? "IPS32" : "PATCH");
        add(patch, c.body);
        const Result r = patched(src, patch);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(r.out, c.out) << c.name;
        }
    }
    // An empty source: only the records and their zero gaps.
    Bytes patch = text("PATCH");
    ips_record(patch, false, 2, {6, 7});
    add(patch, text("EOF"));
    EXPECT_EQ(patched({}, patch).out, (Bytes{0, 0, 6, 7}));
    // Short patches and unknown formats.
    EXPECT_FALSE(patched(src, text("PATCHEO")).ok);
    EXPECT_FALSE(patched(src, text("IPS32EEO")).ok);
    EXPECT_FALSE(patched(src, text("HELLO WORLD")).ok);
    EXPECT_EQ(ips_detect_format(text("HELLO").data(), 5), 0);
    EXPECT_EQ(ips_detect_format(text("PATCH").data(), 5), 1);
    EXPECT_EQ(ips_detect_format(text("IPS32").data(), 5), 2);
    EXPECT_EQ(ips_detect_format(text("BPS1").data(), 4), 3);
    EXPECT_EQ(ips_detect_format(text("BPS").data(), 3), 0);
    EXPECT_EQ(ips_detect_format(nullptr, 9), 0);
}

TEST(RomPatch, IpsRecordsPastTheOutputLimitAreRefused) {
    Bytes patch = text("IPS32");
    ips_record(patch, true, 0xFFFFFF00u, {1});
    add(patch, text("EEOF"));
    EXPECT_FALSE(patched({1, 2}, patch).ok);
}

// BPS numbers and patches.
void number(Bytes& b, uint64_t v) {
    // Seven bits a byte, lowest first, with the top bit set on the last byte. Taking 1 off before
    // going on gives each value one spelling: 127 is FF, and 128 is 00 80 rather than 00 81.
    for (;;) {
        const uint8_t x = v & 0x7F;
        v >>= 7;
        if (v == 0) {
            b.push_back(0x80 | x);
            return;
        }
        b.push_back(x);
        --v;
    }
}

void le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A whole patch from the header numbers and the action bytes.
Bytes bps(const Bytes& source, uint64_t target_size, const Bytes& actions, const Bytes& target, uint64_t source_size,
          const Bytes& meta = {}) {
    Bytes p = text("BPS1");
    // The sizes are arguments of their own, so a test can state a wrong one in a patch whose
    // checksums are still right.
    number(p, source_size);
    number(p, target_size);
    number(p, meta.size());
    add(p, meta);
    add(p, actions);
    le32(p, tesselui_crc32_compute(source.data(), source.size()));
    le32(p, tesselui_crc32_compute(target.data(), target.size()));
    // Covers all bytes before it, the other two checksums included, so it has to be added last.
    le32(p, tesselui_crc32_compute(p.data(), p.size()));
    return p;
}
Bytes bps(const Bytes& source, const Bytes& actions, const Bytes& target) {
    return bps(source, target.size(), actions, target, source.size());
}

// The kind sits in the low two bits under length - 1, so length 2 of kind 2 is 6, stored as 86.
// Length must be at least 1, as 0 would wrap around.
void action(Bytes& b, int kind, uint64_t length) { number(b, (length - 1) << 2 | uint64_t(kind)); }
// The sign is the lowest bit: 4 becomes 8 and -1 becomes 3.
void offset(Bytes& b, int64_t delta) { number(b, uint64_t(delta < 0 ? -delta : delta) << 1 | (delta < 0 ? 1 : 0)); }

TEST(RomPatch, BpsActionsCursorsAndChecks) {
    const Bytes src = {10, 11, 12, 13, 14, 15};
    // source read 2, target read 2, source copy from 4 (2), target copy one behind (3 repeats).
    Bytes acts;
    action(acts, 0, 2);
    action(acts, 1, 2);
    acts.push_back(0xEE);
    acts.push_back(0xEF);
    action(acts, 2, 2);
    // The source cursor starts at 0 and source reads do not move it, so 4 lands on 14 and 15.
    offset(acts, 4);
    action(acts, 3, 3);
    // Positions 5..7 are read while 6..8 are written, so the copy has to go forward byte by byte;
    // each step reads the 15 just written, and a block copy would read bytes not yet there.
    offset(acts, 5);  // target cursor 5: one behind the output position 6
    const Bytes target = {10, 11, 0xEE, 0xEF, 14, 15, 15, 15, 15};
    const Bytes good = bps(src, acts, target);
    Result r = patched(src, good);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, target);

    struct Case {
        const char* name;
        Bytes patch;
        Bytes source;
    };
    Bytes flipped = good;
    // Index 7 is the second action byte, after 4 bytes of magic, 3 one-byte numbers and the first
    // action. The patch checksum is not computed again, so it no longer matches.
    flipped[7] ^= 1;
    Bytes wrong_source = src;
    wrong_source[0] = 99;
    Bytes at_position;
    action(at_position, 0, 2);
    action(at_position, 3, 1);
    offset(at_position, 2);  // reads at the output position itself
    Bytes short_actions;
    action(short_actions, 0, 2);
    Bytes long_action;
    action(long_action, 0, 4);
    Bytes leftover;
    action(leftover, 0, 2);
    leftover.push_back(0x80);
    Bytes before_start;
    action(before_start, 2, 1);
    offset(before_start, -1);
    Bytes past_source;
    action(past_source, 2, 2);
    offset(past_source, 5);
    Bytes target_read_past;
    action(target_read_past, 1, 40);
    // The patches built inside this table with bps carry a checksum that matches their bytes, so a
    // damaged patch cannot be the reason they are refused.
    const Case refused[] = {
        {"flipped byte", flipped, src},
        {"wrong source", good, wrong_source},
        {"target copy at the output position", bps(src, 3, at_position, {10, 11, 12}, src.size()), src},
        {"actions stop short of the footer", bps(src, 3, short_actions, {10, 11, 12}, src.size()), src},
        {"an action past the target size", bps(src, 3, long_action, {10, 11, 12}, src.size()), src},
        {"action bytes left over", bps(src, 2, leftover, {10, 11}, src.size()), src},
        {"source copy before 0", bps(src, 1, before_start, {10}, src.size()), src},
        {"source copy past the source", bps(src, 2, past_source, {15, 0}, src.size()), src},
        {"target read past the footer", bps(src, 40, target_read_past, Bytes(40, 0), src.size()), src},
        {"source size differs", bps(src, 1, short_actions, {10}, 5), src},
        {"too short", text("BPS1"), src},
    };
    for (const Case& c : refused) EXPECT_FALSE(patched(c.source, c.patch).ok) << c.name;
    // Metadata whose size runs past the footer.
    Bytes meta_past = text("BPS1");
    number(meta_past, src.size());
    number(meta_past, 0);
    number(meta_past, 100);
    le32(meta_past, tesselui_crc32_compute(src.data(), src.size()));
    le32(meta_past, 0);
    le32(meta_past, tesselui_crc32_compute(meta_past.data(), meta_past.size()));
    EXPECT_FALSE(patched(src, meta_past).ok);

    // An empty target: nothing between the metadata and the footer, stored CRC 0.
    r = patched(src, bps(src, 0, {}, {}, src.size(), {1, 2, 3}));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.out.empty());
}

size_t s_largest_allocation = 0;
int s_allocations = 0;
void* counting_alloc(size_t n) {
    ++s_allocations;
    if (n > s_largest_allocation) s_largest_allocation = n;
    return std::malloc(n);
}
// Growth counts as an allocation too, so an output enlarged step by step cannot pass for one
// reservation.
void* counting_realloc(void* p, size_t n) {
    ++s_allocations;
    if (n > s_largest_allocation) s_largest_allocation = n;
    return std::realloc(p, n);
}
void* failing_alloc(size_t) { return nullptr; }

TEST(RomPatch, AHugeTargetIsRefusedBeforeAnyAllocation) {
    const Bytes src = {1, 2, 3};
    Bytes acts;
    action(acts, 0, 3);
    s_largest_allocation = 0;
    s_allocations = 0;
    rom_patch_set_allocator_for_test(counting_alloc, counting_realloc);
    // The header claims 2^40 bytes for a patch that writes 3, and the refusal must come with both
    // counters still at 0. The test's own vectors do not pass through these functions, so they are
    // not counted.
    EXPECT_FALSE(patched(src, bps(src, 1ull << 40, acts, {1, 2, 3}, src.size())).ok);
    EXPECT_EQ(s_allocations, 0);
    EXPECT_EQ(s_largest_allocation, 0u);
    // A number that does not fit in 64 bits.
    Bytes p = text("BPS1");
    // Ten bytes carry 70 bits and none of them ends the number, so it overflows 64 bits before the
    // closing byte.
    for (int i = 0; i < 10; ++i) p.push_back(0x7F);
    p.push_back(0x80);
    le32(p, tesselui_crc32_compute(src.data(), src.size()));
    le32(p, 0);
    le32(p, tesselui_crc32_compute(p.data(), p.size()));
    EXPECT_FALSE(patched(src, p).ok);
    EXPECT_EQ(s_allocations, 0);

    // A failed allocation is a refusal.
    rom_patch_set_allocator_for_test(failing_alloc, nullptr);
    Bytes ips = text("PATCH");
    add(ips, text("EOF"));
    EXPECT_FALSE(patched(src, ips).ok);
    EXPECT_FALSE(patched(src, bps(src, acts, src)).ok);
    rom_patch_set_allocator_for_test(nullptr, nullptr);
    EXPECT_TRUE(patched(src, bps(src, acts, src)).ok);
}

// An IPS32 output is as long as its records make it, reserved once at that
// length; a patch whose records reach past the limit, or whose last record is
// cut, is refused before anything is reserved.
TEST(RomPatch, AnIpsOutputIsReservedOnceAtTheLengthItsRecordsReach) {
    const Bytes src = {1, 2, 3};
    // With cut_last the last data byte goes and no end marker is added, so the patch stops inside
    // its last record.
    auto ips32 = [](std::vector<std::pair<uint64_t, Bytes>> records, bool cut_last) {
        Bytes p = text("IPS32");
        for (const auto& [offset, data] : records) {
            be(p, offset, 4);
            be(p, data.size(), 2);
            add(p, data);
        }
        if (cut_last) p.pop_back();
        else add(p, text("EEOF"));
        return p;
    };
    struct Case {
        const char* what;
        Bytes patch;
        bool ok;
        size_t reserved;  // 0: nothing
    };
    // The length reserved is the larger of the source size and the furthest record end. A record
    // at 10 after one at 1 MiB leaves it at 1 MiB + 1, and a record ending at 2 leaves the 3
    // source bytes. Offset 0xFFFFFFFF plus 1 byte is 2^32, a sum that 32 bits would wrap to 0.
    const Case cases[] = {
        {"one byte at 1 MiB", ips32({{1u << 20, {7}}}, false), true, (1u << 20) + 1},
        {"records out of order", ips32({{1u << 20, {7}}, {10, {8, 9}}}, false), true, (1u << 20) + 1},
        {"inside the source", ips32({{1, {5}}}, false), true, 3},
        {"past the output limit", ips32({{0xFFFFFFFFu, {7}}}, false), false, 0},
        {"one byte past 256 MiB", ips32({{ROM_PATCH_OUTPUT_LIMIT, {7}}}, false), false, 0},
        {"ending at 1 GiB", ips32({{(1u << 30) - 1, {7}}}, false), false, 0},
        {"a record far out, then a cut one", ips32({{1u << 28, {7}}, {4, {1, 2}}}, true), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_largest_allocation = 0;
        s_allocations = 0;
        rom_patch_set_allocator_for_test(counting_alloc, counting_realloc);
        const auto r = patched(src, c.patch);
        rom_patch_set_allocator_for_test(nullptr, nullptr);
        EXPECT_EQ(r.ok, c.ok);
        // A single allocation of the exact length shows that the records were measured before the
        // output was reserved.
        EXPECT_EQ(s_allocations, c.reserved ? 1 : 0);
        EXPECT_EQ(s_largest_allocation, c.reserved);
        if (c.ok) {
            EXPECT_EQ(r.out.size(), c.reserved);
        }
    }
}

}  // namespace
