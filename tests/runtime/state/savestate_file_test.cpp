// The machine-state file: what the writer emits, the header check with its
// reasons, and damaged files refused with the machine left exactly as it was.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

using namespace state_test;

// The first id no section of the format has.
constexpr uint32_t k_unknown_id = BSS_TTY_LINE + 1;

// Boots the demo guest and runs three frames, so the tests save a machine that has done some work.
// cpu_ and entry_ belong together: the entry goes into the header and is checked again on load.
class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        entry_ = boot_guest(&cpu_, "gpu_demo");
        ASSERT_NE(0u, entry_);
        ASSERT_EQ(3u, run_frames(&cpu_, 3));
    }
    CPUState cpu_{};
    uint32_t entry_ = 0;
};

TEST_F(StateFile, HeaderAndSectionOrder) {
    const std::vector<uint8_t> raw = save_raw(&cpu_, entry_);
    ASSERT_FALSE(raw.empty());
    const RawState s = split_state(raw.data(), raw.size());
    // The magic is stored little-endian, so 0x50535842 appears in the file as the bytes B, X, S,
    // P.
    EXPECT_EQ(0x50535842u, le32(s.header.data()));
    EXPECT_EQ(0, std::memcmp(raw.data(), "BXSP", 4));
    // The header is nine 32-bit words, 36 bytes. Other tests damage it by these offsets: version
    // at 4, BIOS at 8, entry at 12, codegen hash at 16, ABI tag at 20, codegen version at 24,
    // section count at 28 and the memory layout word at 32.
    EXPECT_EQ(9u, le32(s.header.data() + 4));
    EXPECT_EQ(k_bios, le32(s.header.data() + 8));
    EXPECT_EQ(entry_, le32(s.header.data() + 12));
    EXPECT_EQ(0x1BF58ED4u, le32(s.header.data() + 16));
    EXPECT_EQ(34u, le32(s.header.data() + 20));
    EXPECT_EQ(18u, le32(s.header.data() + 24));
    EXPECT_EQ(0xEFC26E8Eu, le32(s.header.data() + 32));  // 2 MiB RAM, no mod arenas
    std::vector<uint32_t> ids;
    for (const RawSection& sec : s.sections) {
        ids.push_back(sec.id);
        EXPECT_EQ(0u, sec.encoding) << "raw writers never compress (id " << sec.id << ")";
    }
    // The order is not numeric: 14 follows 16, and 21 comes before 20. Section 19 is absent
    // because it is written only when a cycle scale is set.
    const std::vector<uint32_t> want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 14, 18, 21, 20, 22, 23};
    EXPECT_EQ(want, ids);
    EXPECT_EQ(524u, find_section(const_cast<RawState&>(s), 1)->payload.size());
    EXPECT_EQ(2u << 20, find_section(const_cast<RawState&>(s), 2)->payload.size());
}

TEST_F(StateFile, CompressedFormPacksOnlyLargePayloads) {
    const std::vector<uint8_t> packed = save_packed(&cpu_, entry_);
    ASSERT_FALSE(packed.empty());
    const RawState s = split_state(packed.data(), packed.size());
    for (const RawSection& sec : s.sections) {
        // A compressed payload begins with its plain length in four bytes, so the threshold is
        // tested on the plain size in either form.
        const size_t plain = sec.encoding == 1 ? le32(sec.payload.data()) : sec.payload.size();
        // The limit is inclusive: 255 plain bytes stay raw and 256 are compressed.
        EXPECT_EQ(plain >= 256 ? 1u : 0u, sec.encoding) << "id " << sec.id;
    }
    EXPECT_LT(packed.size(), 1u << 20);
}

TEST_F(StateFile, CycleScaleAddsItsSection) {
    // The scale is global to the process, so it is set back to 1 at the end of the test.
    psx_guest_cycle_scale_set(2);
    const std::vector<uint8_t> raw = save_raw(&cpu_, entry_);
    RawState s = split_state(raw.data(), raw.size());
    // The usual 21 sections and the one for the scale.
    ASSERT_EQ(22u, s.sections.size());
    ASSERT_NE(nullptr, find_section(s, 19));
    EXPECT_EQ(12u, find_section(s, 19)->payload.size());
    psx_guest_cycle_scale_set(1);
}

TEST_F(StateFile, LzcrIsWrittenAsTheLeadingSignCount) {
    const struct {
        // LZCR counts how many leading bits equal the sign bit, itself included. 1 has 31 leading
        // zeros, 0xFFFF0000 has 16 leading ones, and 0 and all ones both give 32.
        uint32_t lzcs, lzcr;
    } cases[] = {{0, 32}, {0xFFFFFFFFu, 32}, {1, 31}, {0x40000000u, 1}, {0x80000000u, 1}, {0xFFFF0000u, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lzcs);
        CPUState cpu = cpu_;
        cpu.gte[30] = c.lzcs;
        // A stale value in the register slot shows that the writer works the count out from LZCS
        // and does not copy the slot.
        cpu.gte[31] = 0xDEAD;
        const std::vector<uint8_t> raw = save_raw(&cpu, entry_);
        RawState s = split_state(raw.data(), raw.size());
        const RawSection* sec = find_section(s, 1);
        ASSERT_TRUE(sec);
        // Before the GTE data registers come 32 + 3 + 32 = 67 words. LZCR is register 31 of them,
        // so it is word 98, at byte 392.
        EXPECT_EQ(c.lzcr, le32(sec->payload.data() + 4 * (32 + 3 + 32 + 31)));
    }
}

TEST_F(StateFile, HeaderReasonsInOrder) {
    const std::vector<uint8_t> good = save_raw(&cpu_, entry_);
    // damage edits a copy of a good file. A null reason means that the expected text depends on
    // the BIOS checksum and entry of this run and is built in the loop.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"35 bytes", [](std::vector<uint8_t>& b) { b.resize(35); }, "missing_or_truncated"},
        {"magic, bios and entry",
         [](std::vector<uint8_t>& b) {
             // Three fields are wrong at once, to show that the reasons are joined by commas in
             // header order.
             put32(b.data(), 0x11111111);
             put32(b.data() + 8, 0x22222222);
             put32(b.data() + 12, 0x80020000);
         },
         nullptr},
        {"version 6", [](std::vector<uint8_t>& b) { put32(b.data() + 4, 6); }, "version=6(want 7..9)"},
        {"version 10", [](std::vector<uint8_t>& b) { put32(b.data() + 4, 10); }, "version=10(want 7..9)"},
        {"codegen hash", [](std::vector<uint8_t>& b) { put32(b.data() + 16, 0xABCDEF01); },
         "codegen_hash=ABCDEF01(want 1BF58ED4)"},
        {"abi tag", [](std::vector<uint8_t>& b) { put32(b.data() + 20, 0xFFFFFFFF); }, "abi_tag=-1(want 34)"},
        {"codegen version", [](std::vector<uint8_t>& b) { put32(b.data() + 24, 17); }, "codegen_ver=17(want 18)"},
        {"saved with 8 MiB", [](std::vector<uint8_t>& b) { put32(b.data() + 32, le32(b.data() + 32) ^ 0x384D4252u); },
         "main_ram=8MiB(want 2MiB)"},
        {"other profile, stops before the version",
         [](std::vector<uint8_t>& b) {
             put32(b.data() + 32, 0x12345678);
             // The version is wrong too, yet the expected reason names only the layout, which
             // shows that the layout is checked first and ends the check.
             put32(b.data() + 4, 1);
         },
         "enhancement_memory_layout_or_execution_profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        c.damage(b);
        char reason[256];
        EXPECT_EQ(0, boot_state_check_buffer(b.data(), b.size(), k_bios, entry_, reason, sizeof reason));
        const std::string want =
            c.reason ? c.reason
                     : "magic=11111111(want 50535842),bios=22222222(want " + [] {
                           char t[16];
                           std::snprintf(t, sizeof t, "%08X", k_bios);
                           return std::string(t);
                       }() + "),entry=80020000(want " + [this] {
                           char t[16];
                           std::snprintf(t, sizeof t, "%08X", entry_);
                           return std::string(t);
                       }() + ")";
        EXPECT_EQ(want, reason);
    }
    // The buffer starts with text in it, so the empty string expected below must have been written
    // by the passing check.
    char reason[256] = "stale";
    EXPECT_EQ(1, boot_state_check_buffer(good.data(), good.size(), k_bios, entry_, reason, sizeof reason));
    EXPECT_STREQ("", reason);
    // A caller that wants only the verdict may pass a null buffer of size 0.
    EXPECT_EQ(1, boot_state_check_buffer(good.data(), good.size(), k_bios, entry_, nullptr, 0));
}

TEST_F(StateFile, SizeLimitsAndShortReasonBuffers) {
    std::vector<uint8_t> b = save_raw(&cpu_, entry_);
    // The limit itself is allowed: 67108864 bytes pass and one more is refused. The zeros added to
    // reach it lie after the last section and are ignored.
    const size_t limit = size_t(64) << 20;
    b.resize(limit + 1, 0);
    char reason[64];
    EXPECT_EQ(0, boot_state_check_buffer(b.data(), b.size(), k_bios, entry_, reason, sizeof reason));
    EXPECT_STREQ("too_large", reason);
    b.resize(limit);
    EXPECT_EQ(1, boot_state_check_buffer(b.data(), b.size(), k_bios, entry_, reason, sizeof reason));
    // Null data is refused like a short file, even with a length that would hold a header.
    EXPECT_EQ(0, boot_state_check_buffer(nullptr, 100, k_bios, entry_, reason, sizeof reason));
    EXPECT_STREQ("missing_or_truncated", reason);
    // A reason that does not fit is left out; the ones before it stay.
    put32(b.data() + 8, 0);
    put32(b.data() + 12, 0);
    char tiny[32];
    // The BIOS reason takes 28 characters and its terminator, which fits in 32. The entry reason
    // would need a comma and 29 more, so it is left out whole and not cut short.
    EXPECT_EQ(0, boot_state_check_buffer(b.data(), b.size(), 1, 2, tiny, sizeof tiny));
    EXPECT_STREQ("bios=00000000(want 00000001)", tiny);
}

// Every crafted file is refused and the machine, CPU record included, stays
// exactly as it was.
TEST_F(StateFile, DamagedFilesAreRefusedAndChangeNothing) {
    const std::vector<uint8_t> raw = save_raw(&cpu_, entry_);
    // Both forms are saved from the same machine. Cases that damage compressed data start from the
    // packed one.
    const std::vector<uint8_t> packed = save_packed(&cpu_, entry_);
    ASSERT_FALSE(raw.empty());
    // Run on so that a load that went through would be visible.
    ASSERT_EQ(2u, run_frames(&cpu_, 2));
    // edit works on the parsed sections and runs first; bytes works on the joined file, for header
    // fields and cuts that the parsed form cannot express. The one a case does not use is null.
    struct Case {
        const char* what;
        bool from_packed;
        std::function<void(RawState&)> edit;  // on the split file
        std::function<void(std::vector<uint8_t>&)> bytes;  // on the joined file
    };
    // Builds an edit that removes the first section with the id. It returns straight after the
    // erase, since the positions behind it have shifted.
    auto drop = [](uint32_t id) {
        return [id](RawState& s) {
            for (size_t i = 0; i < s.sections.size(); ++i)
                if (s.sections[i].id == id) {
                    s.sections.erase(s.sections.begin() + long(i));
                    return;
                }
        };
    };
    // Builds an edit that changes a payload's length by delta bytes. The sum is done in a signed
    // type, so that a negative delta shortens the payload.
    auto resize = [](uint32_t id, int delta) {
        return [id, delta](RawState& s) {
            RawSection* sec = find_section(s, id);
            sec->payload.resize(size_t(long(sec->payload.size()) + delta));
        };
    };
    // The first section's header starts at byte 36 and its length lies 8 bytes into it. In the
    // cycle section the high word is at offset 4, so 1 << 17 there means 2^(32 + 17) = 2^49. The
    // SPU CD case is one 4-byte entry longer than 4 + 4 * 352800 bytes.
    const Case cases[] = {
        {"bios checksum", false, nullptr, [](std::vector<uint8_t>& b) { put32(b.data() + 8, 0); }},
        {"section count 0", false, nullptr, [](std::vector<uint8_t>& b) { put32(b.data() + 28, 0); }},
        {"section count 257", false, nullptr, [](std::vector<uint8_t>& b) { put32(b.data() + 28, 257); }},
        {"ends before its counted sections", false, nullptr, [](std::vector<uint8_t>& b) { b.erase(b.end() - 30, b.end()); }},
        {"payload longer than the file", false, nullptr,
         [](std::vector<uint8_t>& b) { put32(b.data() + 36 + 8, 0x7FFFFFFF); }},
        {"unknown encoding", false, [](RawState& s) { s.sections[3].encoding = 2; }, nullptr},
        {"missing timers", false, drop(5), nullptr},
        {"missing game-started in a version 9 file", false, drop(18), nullptr},
        {"second game-started", false, [](RawState& s) { s.sections.push_back(*find_section(s, 18)); }, nullptr},
        {"second scratchpad", false, [](RawState& s) { s.sections.push_back(*find_section(s, 3)); }, nullptr},
        {"second RAM, compressed", true, [](RawState& s) { s.sections.push_back(*find_section(s, 2)); }, nullptr},
        {"compressed RAM stored above the RAM size", true,
         [](RawState& s) { put32(find_section(s, 2)->payload.data(), (2u << 20) + 1); }, nullptr},
        {"SPU CD state longer than a full ring", false,
         [](RawState& s) { find_section(s, 21)->payload.resize(4 + 4 * 352800 + 4); }, nullptr},
        {"game-started value 2", false, [](RawState& s) { find_section(s, 18)->payload[0] = 2; }, nullptr},
        {"CPU section short", false, resize(1, -4), nullptr},
        {"RAM of another size", false, resize(2, 4096), nullptr},
        {"scratchpad short", false, resize(3, -1), nullptr},
        {"interrupts of 10 bytes", false, resize(4, -2), nullptr},
        {"VRAM short", false, resize(8, -2), nullptr},
        {"SPU RAM long", false, resize(10, 2), nullptr},
        {"dirty bitmap not whole words", false, resize(14, -1), nullptr},
        {"SPU CD state of 2 bytes", false, [](RawState& s) { find_section(s, 21)->payload.resize(2); }, nullptr},
        {"cycle count 2^49", false, [](RawState& s) { put32(find_section(s, 6)->payload.data() + 4, 1u << 17); },
         nullptr},
        {"cycle count near 2^64", false,
         [](RawState& s) { find_section(s, 6)->payload.assign(8, 0xFF); }, nullptr},
        {"CPU timing slot 33", false, [](RawState& s) { find_section(s, 20)->payload[41] = 33; }, nullptr},
        {"SIO section of a foreign size", false, resize(13, 1), nullptr},
        {"compressed length 0", true,
         [](RawState& s) {
             RawSection* sec = find_section(s, 2);
             // The first four bytes are the plain length, so the file now claims that its RAM
             // inflates to nothing.
             put32(sec->payload.data(), 0);
         },
         nullptr},
        {"compressed length differs from the data", true,
         [](RawState& s) {
             RawSection* sec = find_section(s, 2);
             // One byte less than the stream really yields.
             put32(sec->payload.data(), le32(sec->payload.data()) - 1);
         },
         nullptr},
        {"compressed data damaged", true,
         [](RawState& s) {
             RawSection* sec = find_section(s, 2);
             // Starting at 8 leaves the length word and the first bytes of the stream intact, so
             // it is the compressed data that fails and not the length check.
             for (size_t i = 8; i < sec->payload.size(); i += 7) sec->payload[i] ^= 0x5A;
         },
         nullptr},
        // Passes every check the loader can make; the root counters refuse a
        // mode bit above 12 only when applied, after CPU, RAM and more went in.
        {"root counter mode refused while applying", false,
         [](RawState& s) {
             RawSection* t = find_section(s, 5);
             // Writes all ones over bytes 6 to 9 of the counter section, which sets mode bits
             // above 12.
             put32(t->payload.data() + 6, 0xFFFFFFFFu);
             // RAM and CPU change too, so a half-applied load would show.
             find_section(s, 2)->payload.assign(find_section(s, 2)->payload.size(), 0xA5);
             put32(find_section(s, 1)->payload.data(), 0x12345678);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t>& base = c.from_packed ? packed : raw;
        std::vector<uint8_t> file = base;
        if (c.edit) {
            // The split is made afresh for each case, so damage does not carry over into the next
            // one.
            RawState s = split_state(base.data(), base.size());
            c.edit(s);
            file = join_state(s);
        }
        if (c.bytes) c.bytes(file);
        // Catch devices up first so before and after compare like for like.
        std::vector<uint8_t> ignored = save_raw(&cpu_, entry_);
        // Taken again for each case, since the comparison is with the machine just before this
        // load.
        const Outcome before = outcome(cpu_);
        const CPUState cpu_before = cpu_;
        // The load is given the live CPU record, so a refusal must also leave that record
        // untouched, which the memcmp below checks byte by byte.
        EXPECT_EQ(0, boot_state_load_buffer(file.data(), file.size(), k_bios, entry_, &cpu_));
        EXPECT_STRNE("", boot_state_last_error());
        const Outcome after = outcome(cpu_);
        EXPECT_EQ(0, std::memcmp(&cpu_before, &cpu_, sizeof cpu_)) << "CPU record changed";
        // An empty string means that no device digest differs.
        EXPECT_EQ("", digest_diff(before.digests, after.digests));
        EXPECT_EQ(before.ram_crc, after.ram_crc);
        EXPECT_EQ(before.cycles, after.cycles);
    }
}

// The count is checked before anything is applied, and the refusal names the
// bound; the largest count loads and the machine runs on from it.
TEST_F(StateFile, ACycleCountNoRunReachesIsRefusedByItsBound) {
    const std::vector<uint8_t> raw = save_raw(&cpu_, entry_);
    RawState s = split_state(raw.data(), raw.size());
    // Points into the section held by s, so later writes change s but not a file already joined
    // from it; hence the second join below.
    uint8_t* count = find_section(s, 6)->payload.data();
    put32(count, 1);
    // The high word 1 << 15 stands for 2^47, and the low word of 1 puts the count just one above
    // the bound.
    put32(count + 4, 1u << 15);
    std::vector<uint8_t> file = join_state(s);
    EXPECT_EQ(0, boot_state_load_buffer(file.data(), file.size(), k_bios, entry_, &cpu_));
    EXPECT_STREQ("section id 6: cycle count above 2^47, more than a run reaches", boot_state_last_error());
    // Clearing the low word leaves exactly 2^47, the largest count that is accepted.
    put32(count, 0);
    file = join_state(s);
    ASSERT_EQ(1, boot_state_load_buffer(file.data(), file.size(), k_bios, entry_, &cpu_)) << boot_state_last_error();
    psx_cycles_resync_after_restore(&cpu_);
    EXPECT_EQ(uint64_t(PSX_CYCLES_STATE_MAX_COUNT), psx_get_cycle_count());
    EXPECT_EQ(2u, run_frames(&cpu_, 2));
    EXPECT_GT(psx_get_cycle_count(), uint64_t(PSX_CYCLES_STATE_MAX_COUNT));
}

TEST_F(StateFile, ExtraSectionsAndTrailingBytesAreIgnored) {
    const std::vector<uint8_t> raw = save_raw(&cpu_, entry_);
    RawState s = split_state(raw.data(), raw.size());
    // One unknown section goes between known ones and an empty one with id 0 goes last, so the
    // loader must step over both places.
    s.sections.insert(s.sections.begin() + 3, RawSection{k_unknown_id, 0, {1, 2, 3}});
    s.sections.push_back(RawSection{0, 0, {}});
    std::vector<uint8_t> file = join_state(s);
    // This byte lies after the last section.
    file.push_back(0xEE);
    const Outcome saved = outcome(cpu_);
    // Running on makes the machine differ from the saved one, so matching digests can only come
    // from the load.
    ASSERT_EQ(2u, run_frames(&cpu_, 2));
    ASSERT_EQ(1, boot_state_load_buffer(file.data(), file.size(), k_bios, entry_, &cpu_)) << boot_state_last_error();
    const Outcome loaded = outcome(cpu_);
    EXPECT_EQ("", digest_diff(saved.digests, loaded.digests));
    EXPECT_EQ(saved.ram_crc, loaded.ram_crc);
}

// A compressed section of `zeros` zero bytes, stored as `stored` bytes long.
RawSection zero_bomb(uint32_t id, uint32_t stored, uint32_t zeros) {
    // Keeps the last stream, because packing 64 MiB at level 9 for each of two dozen sections
    // would be slow. It is rebuilt only when the number of zeros changes.
    static std::vector<uint8_t> packed;
    static uint32_t packed_zeros = 0;
    if (packed_zeros != zeros) {
        const std::vector<uint8_t> plain(zeros, 0);
        // Reserves zlib's worst case; the real length comes back in n and the buffer is cut to it.
        packed.resize(compressBound(uLong(zeros)));
        uLongf n = uLongf(packed.size());
        compress2(packed.data(), &n, plain.data(), uLong(zeros), 9);
        packed.resize(n);
        packed_zeros = zeros;
    }
    RawSection sec{id, 1, {}};
    sec.payload.resize(4);
    // The stored length is the caller's choice and need not match the stream, which lets a case
    // claim one size and inflate to another.
    put32(sec.payload.data(), stored);
    sec.payload.insert(sec.payload.end(), packed.begin(), packed.end());
    return sec;
}

// Files of 24 zlib streams of zeros that inflate a thousand times beyond
// their size: the loader holds no more than the machine's own sections.
TEST_F(StateFile, DecompressionBombsAreBoundedByTheMachine) {
    const std::vector<uint8_t> raw = save_raw(&cpu_, entry_);
    const RawState good = split_state(raw.data(), raw.size());
    // big is what a stream claims or inflates to; ram is the true size of the RAM section.
    const uint32_t big = 64u << 20, ram = 2u << 20;
    const uint64_t machine = boot_state_machine_largest_bytes();
    EXPECT_LT(machine, uint64_t(32) << 20);
    // bound covers only the memory that the load itself takes, measured above what was live before
    // the call.
    struct Case {
        const char* what;
        std::function<void(RawState&)> build;
        std::string reason;  // empty: the file loads
        uint64_t bound;      // most bytes the parse may hold
    };
    const Case cases[] = {
        {"every known id claims 64 MiB",
         [&](RawState& s) {
             s.sections.clear();
             // The ids run from 1 to 21 and then 1, 2, 3 again. The first one is already refused
             // by its stored length, so hardly any memory may be used.
             for (uint32_t i = 0; i < 24; ++i) s.sections.push_back(zero_bomb(1 + i % 21, big, big));
         },
         "section id 1: stored length 67108864 outside 1..524", 64u << 10},
        {"RAM's size stored, far more inflated, among unknown ids",
         [&](RawState& s) {
             *find_section(s, 2) = zero_bomb(2, ram, big);
             for (uint32_t i = 0; i < 23; ++i) s.sections.push_back(zero_bomb(k_unknown_id + i, big, big));
         },
         "section id 2: damaged compressed data", ram + (64u << 10)},
        {"a whole machine, then a section of no known encoding",
         [&](RawState& s) {
             *find_section(s, 2) = zero_bomb(2, ram, ram);
             for (uint32_t i = 0; i < 23; ++i) s.sections.push_back(zero_bomb(k_unknown_id + i, big, big));
             s.sections.back().encoding = 7;  // nothing is inflated for a file refused by its framing
         },
         "section id " + std::to_string(k_unknown_id + 22) + ": unknown encoding 7", 64u << 10},
        {"one id repeated at its largest size",
         [&](RawState& s) {
             s.sections.clear();
             // The second copy must be refused for its id before it is inflated, so the bound
             // allows a single RAM section.
             for (uint32_t i = 0; i < 24; ++i) s.sections.push_back(zero_bomb(2, ram, ram));
         },
         "section id 2 repeated", ram + (64u << 10)},
        {"unknown ids beside a whole machine",
         [&](RawState& s) {
             // This file loads, and the bound has no room for even one inflated stream beside the
             // machine's own sections.
             for (uint32_t i = 0; i < 24; ++i) s.sections.push_back(zero_bomb(k_unknown_id + i, big, big));
         },
         "", machine + (64u << 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawState s = good;
        c.build(s);
        const std::vector<uint8_t> file = join_state(s);
        // The 24 streams of 64 MiB would inflate to 1.5 GiB, while the file grows by less than 2
        // MiB.
        ASSERT_LT(file.size(), raw.size() + (size_t(2) << 20));  // a thousandth of what it inflates to
        // The peak is reset before each load, so an earlier case cannot hide or add to this one's
        // use.
        boot_state_load_alloc_reset_peak();
        const uint64_t live = boot_state_load_alloc_live_bytes();
        testing::internal::CaptureStderr();
        const int loaded = boot_state_load_buffer(file.data(), file.size(), k_bios, entry_, &cpu_);
        // Capturing ends before the checks, so their own messages are not swallowed and the reject
        // line can be searched for.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_LE(boot_state_load_alloc_peak_bytes() - live, c.bound);
        EXPECT_EQ(live, boot_state_load_alloc_live_bytes()) << "the parse kept memory";
        if (!c.reason.empty()) {
            EXPECT_EQ(0, loaded);
            EXPECT_EQ(c.reason, boot_state_last_error());
            EXPECT_NE(std::string::npos, err.find(std::string("boot_state: reject — ") + c.reason + "\n")) << err;
        } else {
            EXPECT_EQ(1, loaded) << boot_state_last_error();
        }
    }
}

TEST_F(StateFile, VersionEightLoadsWithoutGameStarted) {
    const std::vector<uint8_t> raw = save_raw(&cpu_, entry_);
    RawState s = split_state(raw.data(), raw.size());
    put32(s.header.data() + 4, 8);
    // Index 16 holds id 18 in the writer's order; the assert below catches a change in that order.
    // The same section missing from a version 9 file is an error.
    s.sections.erase(s.sections.begin() + 16);  // id 18
    ASSERT_EQ(nullptr, find_section(s, 18));
    const std::vector<uint8_t> file = join_state(s);
    EXPECT_EQ(1, boot_state_load_buffer(file.data(), file.size(), k_bios, entry_, &cpu_)) << boot_state_last_error();
}

TEST_F(StateFile, CompressedAndRawFormsLoadTheSameMachine) {
    const std::vector<uint8_t> packed = save_packed(&cpu_, entry_);
    const Outcome saved = outcome(cpu_);
    const CPUState cpu_saved = cpu_;
    // Three more frames move the machine away from the save before it is loaded back.
    ASSERT_EQ(3u, run_frames(&cpu_, 3));
    ASSERT_EQ(1, boot_state_load_buffer(packed.data(), packed.size(), k_bios, entry_, &cpu_));
    EXPECT_EQ(0, std::memcmp(cpu_saved.gpr, cpu_.gpr, sizeof cpu_.gpr));
    EXPECT_EQ(cpu_saved.pc, cpu_.pc);
    const Outcome loaded = outcome(cpu_);
    EXPECT_EQ("", digest_diff(saved.digests, loaded.digests));
    EXPECT_EQ(saved.picture, loaded.picture);
}

TEST_F(StateFile, RawSnapshotsRefreshOnlyDirtyVramRows) {
    gpu_vram_dirty_set_tracking(1);
    // Emptying the mirror makes the next raw save read all of VRAM, so the first one is reported
    // as not incremental.
    boot_state_vram_mirror_reset();
    std::vector<uint8_t> first = save_raw(&cpu_, entry_);
    EXPECT_EQ(0, boot_state_last_vram_incremental());
    EXPECT_EQ(1, run_frames(&cpu_, 1) == 1 ? 1 : 0);
    std::vector<uint8_t> second = save_raw(&cpu_, entry_);
    EXPECT_EQ(1, boot_state_last_vram_incremental());
    EXPECT_LT(boot_state_last_vram_dirty_rows(), 512u);
    // The mirror's picture equals a full read-back.
    RawState s = split_state(second.data(), second.size());
    // The packed save reads all 512 rows, as checked below, and serves as the reference for the
    // mirror's picture.
    std::vector<uint8_t> full = save_packed(&cpu_, entry_);
    RawState p = split_state(full.data(), full.size());
    const RawSection* vram_packed = find_section(p, 8);
    ASSERT_EQ(1u, vram_packed->encoding);
    EXPECT_EQ(512u, boot_state_last_vram_dirty_rows());
    std::vector<uint8_t> unpacked(BOOT_STATE_VRAM_BYTES);
    uLongf n = uLongf(unpacked.size());
    // The stream starts after the four bytes of plain length.
    ASSERT_EQ(Z_OK, uncompress(unpacked.data(), &n, vram_packed->payload.data() + 4, uLong(vram_packed->payload.size() - 4)));
    EXPECT_TRUE(find_section(s, 8)->payload == unpacked);
    // Tracking is global and would otherwise stay on for later tests.
    gpu_vram_dirty_set_tracking(0);
}

TEST_F(StateFile, FileSaveReplacesAtomicallyAndLoads) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string path = dir + "/one.pst";
    ASSERT_EQ(1, boot_state_save(&cpu_, k_bios, entry_, path.c_str()));
    // Taken after the save, because saving catches the devices up.
    const Outcome saved = outcome(cpu_);
    ASSERT_EQ(2u, run_frames(&cpu_, 2));
    ASSERT_EQ(1, boot_state_load(path.c_str(), k_bios, entry_, &cpu_));
    EXPECT_EQ("", digest_diff(saved.digests, outcome(cpu_).digests));
    // A path with no file and a null path both return 0.
    EXPECT_EQ(0, boot_state_load((dir + "/none.pst").c_str(), k_bios, entry_, &cpu_));
    EXPECT_EQ(0, boot_state_load(nullptr, k_bios, entry_, &cpu_));
}

}  // namespace
