#include "runtime/core/timing/icache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/host/env.h"
#include "tests/runtime/core/timing/cycles_fakes.h"

using namespace cyc_test;

namespace {

class ICache : public CycleCore {
protected:
    uint64_t fetch(uint32_t a) {
        uint64_t before = psx_get_cycle_count();
        psx_icache_fetch(&cpu, a);
        return psx_get_cycle_count() - before;
    }
};

TEST_F(ICache, ResetSetsEveryWordToOne) {
    g_psx_icache_tv[5] = 0x80000014;
    psx_icache_reset();
    for (uint32_t w : g_psx_icache_tv) ASSERT_EQ(1u, w);
    EXPECT_EQ(1, g_psx_icache_active);
}

TEST_F(ICache, MissRefillsFromTheFetchedWordToTheEndOfTheLine) {
    struct Step {
        uint32_t address;
        uint64_t cost;
    } steps[] = {
        {0x80010004, 6}, {0x80010008, 0}, {0x8001000C, 0}, {0x80010000, 7}, {0x80010004, 0},
        {0x80011004, 6},  // same index, other tag: evicts
        {0x80010004, 6}, {0x8001000C, 0}, {0x80010008, 0}, {0x80010008, 0},
    };
    for (const Step& s : steps) EXPECT_EQ(s.cost, fetch(s.address)) << std::hex << s.address;
    const uint32_t* line = &g_psx_icache_tv[(0x10000 & 0xFFC) >> 2];
    EXPECT_EQ(0x80010002u, line[0]);  // tagged but invalid
    EXPECT_EQ(0x80010004u, line[1]);
    EXPECT_EQ(0x8001000Cu, line[3]);
}

TEST_F(ICache, LastWordOfALineCostsFour) { EXPECT_EQ(4u, fetch(0x8001001C)); }

TEST_F(ICache, UncachedFetchesAlwaysCostFourAndLeaveTheTags) {
    uint32_t before[1024];
    std::memcpy(before, g_psx_icache_tv, sizeof before);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(4u, fetch(0xBFC00000));
    EXPECT_EQ(4u, fetch(0xA0010000));
    EXPECT_EQ(0, std::memcmp(before, g_psx_icache_tv, sizeof before));
}

TEST_F(ICache, MissEndsTheLoadCreditOverlap) {
    cpu.credit_slot = 9;
    cpu.load_credit[9] = 4;
    fetch(0x80010000);
    EXPECT_EQ(0, cpu.load_credit[9]);
    EXPECT_EQ(0, cpu.credit_slot);
    cpu.credit_slot = 9;
    cpu.load_credit[9] = 4;
    fetch(0x80010004);  // hit: untouched
    EXPECT_EQ(4, cpu.load_credit[9]);
}

TEST_F(ICache, MissCostIsScaledWithTheCarry) {
    g_psx_gcs_recip_q16 = 16384;  // scale 4
    EXPECT_EQ(1u, fetch(0x80010000));  // 7/4
    EXPECT_EQ(0xC000u, g_psx_gcs_frac);
    EXPECT_EQ(2u, fetch(0x80020000));  // (7 + 3)/4 with the carry
}

TEST_F(ICache, SwitchOffMakesFetchesFree) {
    setenv("PSX_ICACHE", "0", 1);
    env_reset_for_test();
    psx_icache_reset();
    EXPECT_EQ(0, g_psx_icache_active);
    EXPECT_EQ(0, psx_icache_enabled());
    EXPECT_EQ(0u, fetch(0x80010000));
    EXPECT_EQ(0u, fetch(0xBFC00000));
    unsetenv("PSX_ICACHE");
    env_reset_for_test();
}

TEST_F(ICache, LockstepReplaySkipsTheCacheUnlessAShadowReplayRuns) {
    g_ls_replay_active = 1;
    ASSERT_EQ(1, psx_cycle_replay_begin(0));  // replayed cycles are counted in the window
    EXPECT_EQ(0u, fetch(0x80010000));
    EXPECT_EQ(1u, g_psx_icache_tv[0]);
    ASSERT_EQ(1, psx_icache_shadow_record_begin());
    ASSERT_EQ(1, psx_icache_shadow_replay_begin());
    EXPECT_EQ(7u, fetch(0x80010000));
    psx_icache_isc_store(0x801, 0x80010000, 0);
    EXPECT_EQ(0x80010002u, g_psx_icache_tv[0]);
    psx_icache_shadow_abort();
    psx_icache_isc_store(0x801, 0x80020000, 0);  // replay without shadow: ignored
    EXPECT_EQ(1u, g_psx_icache_tv[0]);
    psx_cycle_replay_end();
    g_ls_replay_active = 0;
}

struct IscCase {
    const char* name;
    uint32_t cache_ctrl;
    uint32_t sr_store;
    uint32_t address;
    uint32_t want[4];
};

class IsolatedStore : public ICache, public ::testing::WithParamInterface<IscCase> {};

TEST_P(IsolatedStore, WritesTheLineTags) {
    const IscCase c = GetParam();
    for (uint32_t i = 0; i < 4; ++i) fetch(0x80010000);  // line valid from word 0
    psx_icache_isc_store(c.cache_ctrl, c.address, c.sr_store);
    const uint32_t* line = &g_psx_icache_tv[((c.address >> 4) & 0xFF) * 4];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.want[i], line[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, IsolatedStore,
    ::testing::Values(
        // tag test: the stored bits become the valid bits
        IscCase{"TagTest", 0x804, 0x5, 0x80010000, {0x80010000, 0x80010006, 0x80010008, 0x8001000E}},
        // tag test with the value shifted by the byte lane
        IscCase{"TagTestByteLane", 0x804, 0x1, 0x80010001, {0x80010002, 0x80010006, 0x8001000A, 0x8001000E}},
        // flush: every word of the line invalid
        IscCase{"Flush", 0x801, 0x5, 0x80010000, {0x80010002, 0x80010006, 0x8001000A, 0x8001000E}},
        IscCase{"FlushOtherWord", 0x801, 0x0, 0x80010008, {0x80010002, 0x80010006, 0x8001000A, 0x8001000E}},
        // cache not enabled (bit 11) or no mode bits: nothing
        IscCase{"CacheDisabled", 0x004, 0x5, 0x80010000, {0x80010000, 0x80010004, 0x80010008, 0x8001000C}},
        IscCase{"NoMode", 0x800, 0x5, 0x80010000, {0x80010000, 0x80010004, 0x80010008, 0x8001000C}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ICache, FlushedLineMissesAgain) {
    fetch(0x80010000);
    psx_icache_isc_store(0x801, 0x80010000, 0);
    EXPECT_EQ(7u, fetch(0x80010000));
}

TEST_F(ICache, ShadowReplayStartsFromTheRecordedTagsAndRestoresTheLiveOnes) {
    EXPECT_EQ(0, psx_icache_shadow_replay_begin());  // not recording
    fetch(0x80010000);
    ASSERT_EQ(1, psx_icache_shadow_record_begin());
    EXPECT_EQ(0, psx_icache_shadow_record_begin());
    EXPECT_EQ(1, psx_icache_shadow_state());
    fetch(0x80020000);  // the native run changes the tags
    uint32_t live[1024];
    std::memcpy(live, g_psx_icache_tv, sizeof live);
    ASSERT_EQ(1, psx_icache_shadow_replay_begin());
    EXPECT_EQ(2, psx_icache_shadow_state());
    EXPECT_EQ(0u, fetch(0x80010000));  // tags as at the start of the run
    EXPECT_EQ(7u, fetch(0x80020000));
    psx_icache_shadow_replay_end();
    EXPECT_EQ(0, psx_icache_shadow_state());
    EXPECT_EQ(0, std::memcmp(live, g_psx_icache_tv, sizeof live));
}

TEST_F(ICache, ShadowAbortRestoresOnlyDuringAReplay) {
    ASSERT_EQ(1, psx_icache_shadow_record_begin());
    fetch(0x80010000);
    psx_icache_shadow_abort();  // recording: tags stay as they are
    EXPECT_EQ(0, psx_icache_shadow_state());
    EXPECT_EQ(0u, fetch(0x80010000));

    ASSERT_EQ(1, psx_icache_shadow_record_begin());
    fetch(0x80030000);
    uint32_t live[1024];
    std::memcpy(live, g_psx_icache_tv, sizeof live);
    ASSERT_EQ(1, psx_icache_shadow_replay_begin());
    fetch(0x80040000);
    psx_icache_shadow_abort();
    EXPECT_EQ(0, std::memcmp(live, g_psx_icache_tv, sizeof live));
    psx_icache_shadow_replay_end();  // idle: nothing
    EXPECT_EQ(0, psx_icache_shadow_state());
}

TEST_F(ICache, TagSectionRoundTripsAndRefusesWrongSizes) {
    fetch(0x80010004);
    static uint8_t buf[4097];
    EXPECT_EQ(0, psx_icache_state_write(buf, 4095));
    ASSERT_EQ(1, psx_icache_state_write(buf, 4096));
    const uint32_t idx = (0x10008 & 0xFFC) >> 2;
    EXPECT_EQ(0x08u, buf[idx * 4]);
    EXPECT_EQ(0x80u, buf[idx * 4 + 3]);
    psx_icache_reset();
    EXPECT_EQ(0, psx_icache_state_read(buf, 4097));
    EXPECT_EQ(1u, g_psx_icache_tv[idx]);
    ASSERT_EQ(1, psx_icache_state_read(buf, 4096));
    EXPECT_EQ(0u, fetch(0x80010008));
    EXPECT_EQ(7u, fetch(0x80010000));
}

TEST_F(ICache, TagSectionWritesReadsAndWritesAgainByteIdentically) {
    for (uint32_t i = 0; i < 1024; ++i) g_psx_icache_tv[i] = 0x80000000u | (i * 4) | ((i % 3) ? 0u : 2u);
    static uint8_t first[4096], second[4096];
    ASSERT_EQ(1, psx_icache_state_write(first, 4096));
    psx_icache_reset();
    ASSERT_EQ(1, psx_icache_state_read(first, 4096));
    ASSERT_EQ(1, psx_icache_state_write(second, 4096));
    EXPECT_EQ(0, std::memcmp(first, second, 4096));
    EXPECT_EQ(0x80000FFEu, g_psx_icache_tv[1023]);  // tagged, not valid
}

TEST_F(ICache, FetchFnIsTheSameEntry) {
    psx_icache_fetch_fn(&cpu, 0x80010000);
    EXPECT_EQ(0x80010000u, g_psx_icache_tv[0x10000 >> 2 & 0x3FF]);
}

// A span's misses as the tags stand are the words whose fetches, made one
// after another from its first, charge a miss, and their cycles; over tags
// that hold valid, invalid and other lines' words (a line's words valid and
// invalid in any order among them), spans that start and end
// anywhere in a line, run past the cache's last line or sit uncached.
TEST_F(ICache, SpanMissesAreTheFetchesThatMissInOrder) {
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    const uint32_t bases[] = {0x80010000, 0x80010FC4, 0x00012008, 0x8001FFF8, 0xA0010004, 0x9FFFFFE8, 0xBFC00010};
    for (int round = 0; round < 400; ++round) {
        const uint32_t base = bases[round % std::size(bases)] + 4 * (next() % 8);
        const uint32_t n = 1 + next() % 33;
        // Each line of the span: filled from some word on, from another tag, or left as it was.
        psx_icache_reset();
        for (uint32_t l = base & ~15u; l < base + 4 * n && l >= (base & ~15u); l += 16) {
            const uint32_t pick = next() % 4;
            if (pick == 0 && l <= 0x9FFFFFF0u) psx_icache_refill(l + 4 * (next() % 4));
            if (pick == 1) psx_icache_refill((l ^ 0x2000u) + 4 * (next() % 4));
            // Some words valid, others not, any of them first (an isolated-cache tag store).
            if (pick == 2) psx_icache_isc_store(0x804u, l, next() % 16);
        }
        uint32_t cycles = 0;
        const uint64_t mask = psx_icache_span_misses(base, n, &cycles);
        uint64_t want = 0, want_cycles = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint64_t c = fetch(base + 4 * k);
            if (c) want |= uint64_t(1) << k;
            want_cycles += c;
        }
        EXPECT_EQ(want, mask) << std::hex << base << " n " << std::dec << n;
        EXPECT_EQ(want_cycles, cycles) << std::hex << base << " n " << std::dec << n;
    }
}

// Lines whose valid words run to their end (a refill's, a reset's) let a span
// ask one word a line; a valid word before an invalid one, from an
// isolated-cache store or from tags copied in whole, makes spans ask every
// word until the tags are of that form again; either way a span's misses are
// its fetches' that miss.
TEST_F(ICache, SpansAskEveryWordWhereALineHoldsAHitBeforeAMiss) {
    struct Case {
        const char* what;
        uint32_t valid;  // the line's valid words, by word
        bool image;      // copied in by a state read rather than stored
        int mixed;
    } cases[] = {
        {"stored, none valid", 0x0, false, 0},   {"stored, last", 0x8, false, 0},
        {"stored, last two", 0xC, false, 0},     {"stored, all", 0xF, false, 0},
        {"stored, first", 0x1, false, 1},        {"stored, middle", 0x6, false, 1},
        {"stored, all but last", 0x7, false, 1}, {"stored, first and last", 0x9, false, 1},
        {"read, last three", 0xE, true, 0},      {"read, first", 0x1, true, 1},
        {"read, second", 0x2, true, 1},          {"read, all", 0xF, true, 0},
    };
    const uint32_t line = 0x80010040;
    for (const Case& c : cases) {
        psx_icache_reset();
        psx_icache_refill(0x80010084);
        if (c.image) {
            uint8_t image[PSX_ICACHE_STATE_BYTES];
            ASSERT_EQ(1, psx_icache_state_write(image, sizeof image));
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t w = (line + 4 * i) | ((c.valid >> i & 1u) ? 0u : 2u);
                std::memcpy(&image[((line >> 2) & 1023) * 4 + 4 * i], &w, 4);
            }
            ASSERT_EQ(1, psx_icache_state_read(image, sizeof image));
        } else {
            psx_icache_isc_store(0x804u, line, c.valid);
        }
        EXPECT_EQ(c.mixed, g_psx_icache_mixed) << c.what;
        // Every start in the line, through the refilled line after it.
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t cycles = 0;
            const uint32_t a = line + 4 * k;
            const uint64_t mask = psx_icache_span_misses(a, 12 - k, &cycles);
            uint32_t tags[1024];
            std::memcpy(tags, g_psx_icache_tv, sizeof tags);
            uint64_t want = 0, want_cycles = 0;
            for (uint32_t j = 0; j < 12 - k; ++j) {
                const uint64_t f = fetch(a + 4 * j);
                if (f) want |= uint64_t(1) << j;
                want_cycles += f;
            }
            std::memcpy(g_psx_icache_tv, tags, sizeof tags);
            EXPECT_EQ(want, mask) << c.what << " from word " << k;
            EXPECT_EQ(want_cycles, cycles) << c.what << " from word " << k;
        }
    }
    psx_icache_reset();
    EXPECT_EQ(0, g_psx_icache_mixed);
}

}  // namespace

// Every way the tags can change moves the generation on; a hit leaves it.
TEST_F(ICache, GenerationMovesOnWithEveryTagChange) {
    psx_icache_power_on_reset();
    uint8_t image[PSX_ICACHE_STATE_BYTES] = {};
    struct Case {
        const char* what;
        void (*act)(CPUState*, uint8_t*);
        bool moves;
    } cases[] = {
        {"miss", [](CPUState* c, uint8_t*) { psx_icache_fetch(c, 0x80010000); }, true},
        {"hit", [](CPUState* c, uint8_t*) { psx_icache_fetch(c, 0x80010000); }, false},
        {"isolated store", [](CPUState*, uint8_t*) { psx_icache_isc_store(0x804, 0x80010000, 0); }, true},
        {"state write", [](CPUState*, uint8_t* im) { psx_icache_state_write(im, PSX_ICACHE_STATE_BYTES); }, false},
        {"state read", [](CPUState*, uint8_t* im) { psx_icache_state_read(im, PSX_ICACHE_STATE_BYTES); }, true},
        {"record", [](CPUState*, uint8_t*) { psx_icache_shadow_record_begin(); }, false},
        {"replay", [](CPUState*, uint8_t*) { psx_icache_shadow_replay_begin(); }, true},
        {"replay end", [](CPUState*, uint8_t*) { psx_icache_shadow_replay_end(); }, true},
        {"abort", [](CPUState*, uint8_t*) { psx_icache_shadow_abort(); }, true},
        {"reset", [](CPUState*, uint8_t*) { psx_icache_reset(); }, true},
    };
    for (const Case& c : cases) {
        const uint32_t before = g_psx_icache_gen;
        c.act(&cpu, image);
        EXPECT_EQ(c.moves, g_psx_icache_gen != before) << c.what;
        EXPECT_NE(0u, g_psx_icache_gen) << c.what;
    }
    psx_icache_power_on_reset();
}
