/*
 * Exercises the two arenas that mods allocate from, one in the expansion region at 0x9F000000 and
 * one for GPU packets at 0x80800000. The tests allocate first, because only the used part of an
 * arena answers on the bus, and then store through the bus and compare the result with snapshots,
 * hashes or the arena bytes. Stores made while the pass flag is up go through a page journal that
 * a rollback undoes. Arena sizes and the journal are global, so the fixture resets them around
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/gpu/pass/render_pass_bus.h"
#include "tests/runtime/core/memory/bus_fixture.h"
#include "tests/support/render_pass_fake.h"

using namespace kelvane_test;

namespace {

// Resets the arenas and the journal-failure flag on both sides of a test. Teardown also lowers the
// pass flag, since a test that stops early inside a pass would otherwise leave later stores routed
// as pass stores.
class ModArena : public BusTest {
protected:
    void SetUp() override {
        BusTest::SetUp();
        mod_memory_power_on_reset();
        render_pass_clear_journal_failed();
    }
    void TearDown() override {
        g_psx_render_pass_active = 0;
        render_pass_clear_journal_failed();
        mod_memory_power_on_reset();
        BusTest::TearDown();
    }
};

TEST_F(ModArena, AllocationTable) {
    // Steps of one case share the arenas, so a later step sees what the earlier ones used. An
    // expected address of 0 means the request is refused.
    struct Step {
        bool gpu;
        uint32_t length, alignment, expect;
    };
    // After 16 bytes, alignment 64 rounds the next offset up to 0x40. In the case "offset past
    // capacity", offset 0xFFFFF rounds up to 0x100000, which is the capacity, so the request
    // fails; the failure must leave the used size alone, because the last step still gets the
    // final byte at 0x9F0FFFFF.
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"first and aligned", {{false, 16, 0, 0x9F000000u}, {false, 4, 64, 0x9F000040u}}},
        {"whole arena then full", {{false, 0x100000, 1, 0x9F000000u}, {false, 1, 1, 0}}},
        {"length 0", {{false, 0, 4, 0}, {false, 4, 4, 0x9F000000u}}},
        {"alignment 3", {{false, 4, 3, 0}}},
        {"alignment 8192", {{false, 4, 8192, 0}}},
        {"alignment 4096", {{false, 1, 1, 0x9F000000u}, {false, 1, 4096, 0x9F001000u}}},
        {"too long", {{false, 0x100001, 1, 0}, {true, 0x800001, 1, 0}}},
        {"offset past capacity", {{false, 0xFFFFF, 1, 0x9F000000u}, {false, 1, 4096, 0}, {false, 1, 1, 0x9F0FFFFFu}}},
        {"packet arena", {{true, 8, 4, 0x80800000u}, {true, 4, 16, 0x80800010u}}},
        {"whole packet arena", {{true, 0x800000, 0, 0x80800000u}, {true, 1, 0, 0}}},
    };
    for (const auto& c : cases) {
        // Each case counts offsets from an empty arena.
        mod_memory_power_on_reset();
        for (const auto& s : c.steps) {
            const uint32_t got = s.gpu ? psx_mod_gpu_dma_memory_alloc(s.length, s.alignment)
                                       : psx_mod_memory_alloc(s.length, s.alignment);
            EXPECT_EQ(got, s.expect) << c.what << " length " << s.length << " alignment " << s.alignment;
        }
    }
}

TEST_F(ModArena, AllocationZeroesAndMapsOnTheBus) {
    EXPECT_EQ(0xFFFFFFFFu, psx_read_word(0x9F000000u));  // no arena: expansion region as before
    EXPECT_EQ(0u, psx_read_word(0x80800000u));
    mod_memory[4] = 0x55;  // left over from before: allocation clears it
    ASSERT_EQ(psx_mod_memory_alloc(8, 4), 0x9F000000u);
    EXPECT_EQ(0u, psx_read_word(0x9F000004u));
    psx_write_word(0x9F000004u, 0xCAFEF00Du);
    // The same physical byte seen through another segment: 0x9F000004 and 0x1F000004 differ only
    // in the top address bits.
    EXPECT_EQ(0xCAFEF00Du, psx_read_word(0x1F000004u));
    EXPECT_EQ(0xFFFFFFFFu, psx_read_word(0x9F000008u));  // past the used size
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(8, 4), 0x80800000u);
    psx_write_word(0x80800004u, 0x11223344u);
    EXPECT_EQ(0x11223344u, psx_read_word(0x00800004u));
}

TEST_F(ModArena, PacketKeysAndResolution) {
    EXPECT_EQ(psx_gpu_packet_key(0x80800004u), 0x000004u);  // no arena: RAM
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(8, 4), 0x80800000u);
    // The key and the walker's address usually agree, with the low two bits dropped (0x80800006
    // gives 0x800004). They part on 0x1F800004: the key treats it as RAM offset 4, while the
    // resolver sees bit 23 set and offset 4 below the 8 used bytes, and answers 0x800004.
    struct {
        uint32_t address, key, resolved;
    } rows[] = {
        {0x80800004u, 0x800004u, 0x800004u},
        {0x80800006u, 0x800004u, 0x800004u},
        {0x00800000u, 0x800000u, 0x800000u},
        {0xA0800000u, 0x800000u, 0x800000u},
        {0x80800008u, 0x000008u, 0x000008u},  // outside the used part: RAM
        {0x80001234u, 0x001234u, 0x001234u},
        {0x1F800004u, 0x000004u, 0x800004u},  // bit 23 alone is enough for the walker
    };
    for (auto r : rows) {
        EXPECT_EQ(psx_gpu_packet_key(r.address), r.key) << std::hex << r.address;
        EXPECT_EQ(psx_mod_gpu_dma_resolve_address(r.address), r.resolved) << std::hex << r.address;
    }
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800000u, 8), 1);
    // Offset 4 plus 5 bytes ends at 9, one past the 8 used, so a range must fit whole. An empty
    // range is not contained either.
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800004u, 5), 0);
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80800000u, 0), 0);
    EXPECT_EQ(psx_mod_gpu_dma_memory_contains(0x80000000u, 4), 0);
}

// Takes a snapshot of the current arenas. The size is asked first because it grows with what has
// been allocated.
std::vector<uint8_t> payload() {
    std::vector<uint8_t> b(psx_mod_memory_snapshot_bytes());
    psx_mod_memory_snapshot_write(b.data());
    return b;
}

TEST_F(ModArena, SnapshotRoundTripAndLayout) {
    EXPECT_EQ(psx_mod_memory_snapshot_bytes(), 0u);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0u);
    ASSERT_EQ(psx_mod_memory_alloc(16, 4), 0x9F000000u);
    psx_write_word(0x9F000000u, 0xDEADBEEFu);
    auto b = payload();
    // A 16-byte header followed by the 16 used bytes.
    ASSERT_EQ(b.size(), 32u);
    EXPECT_EQ(b[0], 1);
    // Header words are little-endian: 0x800000 in bytes 4 to 7 puts its 0x80 in byte 6. The used
    // size follows at byte 8 and the contents start at byte 16, where 0xDEADBEEF begins with 0xEF.
    EXPECT_EQ(b[6], 0x80);  // capacity 0x800000
    EXPECT_EQ(b[8], 16);
    EXPECT_EQ(b[16], 0xEF);
    // The cookie changes with the used size, here 16. With nothing allocated it is plain 0, not
    // the formula's constant.
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0u ^ (16u * 0x01000193u) ^ 0x4D4F4402u);
    psx_write_word(0x9F000000u, 0);
    ASSERT_EQ(psx_mod_memory_snapshot_read(b.data(), uint32_t(b.size())), 1);
    EXPECT_EQ(psx_read_word(0x9F000000u), 0xDEADBEEFu);
    EXPECT_EQ(payload(), b);
    // A further allocation changes the layout: the old payload is refused.
    ASSERT_NE(psx_mod_memory_alloc(4, 4), 0u);
    psx_write_word(0x9F000000u, 7);
    EXPECT_EQ(psx_mod_memory_snapshot_read(b.data(), uint32_t(b.size())), 0);
    // The refused payload held 0xDEADBEEF here, so the 7 shows that nothing was copied before the
    // refusal.
    EXPECT_EQ(psx_read_word(0x9F000000u), 7u);
}

TEST_F(ModArena, DamagedPayloadsAreRefused) {
    ASSERT_NE(psx_mod_memory_alloc(16, 4), 0u);
    ASSERT_NE(psx_mod_gpu_dma_memory_alloc(8, 4), 0u);
    psx_write_word(0x9F000000u, 0x01020304u);
    const auto good = payload();
    // Header 16, mod arena 16 and packet arena 8 bytes.
    ASSERT_EQ(good.size(), 40u);
    // Each row sets the byte at `at` and passes `size` as the length. The rows that only test the
    // length write the 1 that byte 0 already holds.
    struct {
        const char* what;
        size_t at;
        uint8_t value;
        size_t size;
    } rows[] = {
        {"version 2", 0, 2, 40},         {"capacity", 6, 0x40, 40},       {"mod used", 8, 20, 40},
        {"packet used", 12, 4, 40},      {"short", 0, 1, 39},             {"long", 0, 1, 41},
        {"header only", 0, 1, 16},       {"empty", 0, 1, 0},
    };
    for (const auto& r : rows) {
        auto bad = good;
        // Only ever grows the buffer: the sizes 0, 16 and 39 are claimed lengths, and the write to
        // `bad[r.at]` must stay in range for them too.
        bad.resize(r.size > bad.size() ? r.size : bad.size());
        bad[r.at] = r.value;
        // A value the payload does not hold, so a partial copy would show.
        psx_write_word(0x9F000000u, 0x99u);
        EXPECT_EQ(psx_mod_memory_snapshot_validate(bad.data(), uint32_t(r.size)), 0) << r.what;
        EXPECT_EQ(psx_mod_memory_snapshot_read(bad.data(), uint32_t(r.size)), 0) << r.what;
        EXPECT_EQ(psx_read_word(0x9F000000u), 0x99u) << r.what;
    }
    EXPECT_EQ(psx_mod_memory_snapshot_read(nullptr, 40), 0);
}

TEST_F(ModArena, RenderPassJournalsOncePerPageAndRollsBack) {
    ASSERT_NE(psx_mod_memory_alloc(0x2000, 4), 0u);
    ASSERT_NE(psx_mod_gpu_dma_memory_alloc(0x1000, 4), 0u);
    psx_write_word(0x9F000010u, 0x11111111u);
    psx_write_word(0x80800020u, 0x22222222u);
    const uint64_t before = render_pass_mod_arenas_hash();
    g_psx_render_pass_active = 1;
    psx_write_word(0x9F000010u, 0xAAAAAAAAu);
    psx_write_word(0x9F000014u, 0xBBBBBBBBu);  // same page: journaled once
    EXPECT_EQ(g_render_pass_mod_pages, 1u);
    // The low byte lands at offset 0xFFF and the high byte, 0xDD, at 0x1000. Page 0 is already
    // journaled, so the count rises by one only.
    EXPECT_EQ(render_pass_store(0x9F000FFFu, 0xDDDDu, 2), 0);  // straddles pages 0 and 1
    EXPECT_EQ(g_render_pass_mod_pages, 2u);
    psx_write_word(0x80800020u, 0x33333333u);
    EXPECT_EQ(g_render_pass_mod_pages, 3u);
    // Past the used size: not an arena store; the routing drops it as "other".
    EXPECT_EQ(render_pass_store(0x9F002000u, 1, 4), RENDER_PASS_CLASS_OTHER);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(0x9F000010u), 0xAAAAAAAAu);
    EXPECT_EQ(mod_memory[0x1000], 0xDD);
    EXPECT_NE(render_pass_mod_arenas_hash(), before);
    // Puts both arenas back from the saved pages. The hash must match the one taken before the
    // pass, which also covers bytes the single reads do not look at.
    render_pass_mod_arenas_rollback();
    EXPECT_EQ(psx_read_word(0x9F000010u), 0x11111111u);
    EXPECT_EQ(psx_read_word(0x9F000014u), 0u);
    EXPECT_EQ(mod_memory[0x1000], 0);
    EXPECT_EQ(psx_read_word(0x80800020u), 0x22222222u);
    EXPECT_EQ(render_pass_mod_arenas_hash(), before);
    // The next pass journals afresh.
    g_psx_render_pass_active = 1;
    psx_write_word(0x9F000010u, 5);
    g_psx_render_pass_active = 0;
    // The counter runs on across passes, from 3 to 4. Page 0 being counted again shows that the
    // rollback forgot its earlier entry; otherwise this pass's store could not be undone.
    EXPECT_EQ(g_render_pass_mod_pages, 4u);
    render_pass_mod_arenas_rollback();
    EXPECT_EQ(psx_read_word(0x9F000010u), 0x11111111u);
}

// Outside the arenas the store goes to the render transaction's routing: it
// reaches RAM inside the pass, and the restore after the pass puts RAM back,
// whether the pass committed or was discarded. With the cache isolated the bus
// absorbs the store first.
TEST_F(ModArena, PassStoresOutsideTheArenasGoThroughTheTransaction) {
    render_pass_power_on_reset();
    FakePassGl& gl = fake_pass_gl_install();
    psx_write_word(0x80001000u, 0x12345678u);
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    // Carries the wanted result into the callback and the word it read back out.
    struct Seen {
        uint32_t word;
        int result;
    } seen{0, 1};
    // Captures nothing; its state arrives through `user`. The return value decides whether the
    // pass commits (1) or is discarded (0).
    auto draw = [](CPUState*, void* user, uint32_t) {
        Seen* s = static_cast<Seen*>(user);
        psx_write_word(0x80001000u, 0xCAFEF00Du);
        s->word = psx_read_word(0x80001000u);
        return s->result;
    };
    const RenderPassRequest r{16, 0x8000, 0, 0, 8, 8};
    for (int result : {1, 0}) {
        SCOPED_TRACE(result ? "committed" : "discarded");
        seen = {0, result};
        EXPECT_EQ(psx_mod_render_pass(&cpu, &r, draw, &seen), result);
        EXPECT_EQ(seen.word, 0xCAFEF00Du) << "the store reached RAM inside the pass";
        EXPECT_EQ(psx_read_word(0x80001000u), 0x12345678u);
    }
    // The log keeps the loop's order: the committed pass ends with the request's 0x8000, which is
    // 32768, and the discarded one with alpha 0.
    EXPECT_EQ(fake_pass_gl_calls("pass_end"),
              (std::vector<std::string>{"pass_end alpha=32768 commit=1", "pass_end alpha=0 commit=0"}));
    EXPECT_EQ(gl.presents, 2);
    fake_pass_gl_remove();
    render_pass_power_on_reset();

    psx_write_word(0xFFFE0130u, 0x80u);  // scratchpad on, no cache test mode
    // Bit 16 of the status register isolates the data cache, which sends the store at 0x80000010
    // to scratchpad offset 0x10 even though the pass flag is up.
    uint32_t sr = 0x10000u;
    memory_set_sr_ptr(&sr);
    g_psx_render_pass_active = 1;
    psx_write_word(0x80000010u, 0x55AA55AAu);
    g_psx_render_pass_active = 0;
    sr = 0;
    // The bus holds a pointer to a local, so it is detached before `sr` goes out of scope; the RAM
    // read below then runs without isolation.
    memory_set_sr_ptr(nullptr);
    uint32_t pad;
    std::memcpy(&pad, memory_get_scratchpad_ptr() + 0x10, 4);
    EXPECT_EQ(pad, 0x55AA55AAu);
    EXPECT_EQ(psx_read_word(0x80000010u), 0u);
}

TEST_F(ModArena, HashOfEmptyArenasIsTheBasis) {
    EXPECT_EQ(render_pass_mod_arenas_hash(), 0x14650FB0739D0383ull);
    ASSERT_NE(psx_mod_memory_alloc(1, 1), 0u);
    // One used byte of value 0 is xored in and multiplied, so even a zero byte moves the hash off
    // its starting value. The product wraps at 64 bits.
    EXPECT_EQ(render_pass_mod_arenas_hash(), (0x14650FB0739D0383ull ^ 0) * 0x100000001B3ull);
}

// A journal that cannot grow keeps the store out of guest memory and tells
// the render pass.
TEST_F(ModArena, JournalFailureDropsStoreAndFlagsPass) {
    ASSERT_NE(psx_mod_memory_alloc(0x3000, 4), 0u);
    // Room for two pages: the stores to pages 0 and 1 use it up, and page 2 cannot be saved.
    render_pass_mod_journal_limit_for_test(2);
    g_psx_render_pass_active = 1;
    psx_write_word(0x9F000000u, 1);
    psx_write_word(0x9F001000u, 2);
    EXPECT_EQ(render_pass_journal_failed(), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(render_pass_store(0x9F002000u, 3, 4), -1);
    EXPECT_EQ(render_pass_store(0x9F002004u, 3, 4), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(0x9F002000u), 0u);
    EXPECT_EQ(render_pass_journal_failed(), 1);
    // Both dropped stores are counted, but the message is printed once.
    EXPECT_EQ(g_render_pass_journal_failures, 2u);
    EXPECT_EQ(err, "render pass: arena journal cannot grow; pass stores into mod memory dropped\n");
    // A snapshot read during a pass refuses when the pages cannot be journaled.
    render_pass_mod_arenas_rollback();
    auto b = payload();
    g_psx_render_pass_active = 1;
    // The arena spans three pages and the journal still takes two, so the read is turned down.
    EXPECT_EQ(psx_mod_memory_snapshot_read(b.data(), uint32_t(b.size())), 0);
    g_psx_render_pass_active = 0;
    render_pass_mod_journal_limit_for_test(0);
}

}  // namespace
