// The table of RAM pages a plain guest store writes straight through: every
// change that makes a page need the store hooks takes it out of the table
// before the next store path reads it, and back in when the hooks let go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/memory_direct.h"
#include "runtime/core/memory/store_pages.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"

namespace {

class StorePages : public ::testing::Test {
protected:
    uint8_t* ram = memory_get_ram_ptr();
    void SetUp() override {
        memory_power_on_reset();
        dirty_ram_power_on_reset();
        fntrace_restore_game_started(0);
    }
    void TearDown() override {
        fntrace_restore_game_started(0);
        psx_mod_set_main_ram_8mb(0);
        psx_ram_apply_size_request();
        memory_power_on_reset();
        dirty_ram_power_on_reset();
    }
    // Where a store of `size` bytes at address lands, as the lean runner asks.
    static uint8_t* target(uint32_t address, uint32_t size) {
        memory_store_pages_current();
        if (size == 4) return memory_direct_plain_target<4>(address, true);
        if (size == 2) return memory_direct_plain_target<2>(address, true);
        return memory_direct_plain_target<1>(address, true);
    }
};

TEST_F(StorePages, PlainPagesAndTheOnesLeftToTheBus) {
    struct Case {
        uint32_t address, size;
        bool direct;
        const char* why;
    } const cases[] = {
        {0x80100010u, 4, true, "plain RAM, cached segment"},
        {0xA0100012u, 2, true, "plain RAM, uncached segment"},
        {0x00100013u, 1, true, "plain RAM, user segment"},
        {0x8000F000u, 4, false, "kernel area"},
        {0x8000FFFFu, 1, false, "kernel area, last byte"},
        {0x80010000u, 4, true, "first page above the kernel area"},
        {0x80300010u, 4, true, "2 MiB mirror"},
        {0x8060F000u, 4, false, "kernel area, last 2 MiB mirror"},
        {0xC0100000u, 4, false, "KSEG2"},
    };
    for (const Case& c : cases) {
        uint8_t* const at = target(c.address, c.size);
        if (c.direct)
            EXPECT_EQ(ram + ((c.address & 0x1FFFFFFFu) & 0x1FFFFFu), at) << c.why;
        else
            EXPECT_EQ(nullptr, at) << c.why;
    }
}

TEST_F(StorePages, WatchedPagesLeaveTheTableAndComeBack) {
    ASSERT_NE(nullptr, target(0x80100010u, 4));
    overlay_watch_set_range(0x100000u, 4);
    EXPECT_EQ(nullptr, target(0x80100010u, 4));
    EXPECT_EQ(nullptr, target(0x80100FFFu, 1));
    EXPECT_NE(nullptr, target(0x80101000u, 4)) << "the next page is not watched";
    EXPECT_EQ(nullptr, target(0x80700010u, 4)) << "its last 2 MiB mirror";
    overlay_watch_clear_range(0x100000u, 4);
    EXPECT_NE(nullptr, target(0x80100010u, 4));
    EXPECT_EQ(ram + 0x100010u, target(0x80700010u, 4)) << "its last 2 MiB mirror";
}

TEST_F(StorePages, GuardedTextIsLeftToTheBus) {
    static uint8_t image[0x1800];
    std::memset(image, 0x5A, sizeof image);
    ASSERT_NE(nullptr, target(0x80021000u, 4));
    dirty_ram_register_text_image(0x20800u, image, sizeof image);  // 0x20800 .. 0x22000
    EXPECT_EQ(nullptr, target(0x80020000u, 4)) << "the page the text starts in";
    EXPECT_EQ(nullptr, target(0x80021FFCu, 4)) << "the page the text ends in";
    EXPECT_NE(nullptr, target(0x80022000u, 4)) << "the page after the text";
    EXPECT_NE(nullptr, target(0x8001F000u, 4)) << "the page before the text";
}

// Words of code the interpreter ran take the bus (where their marks are
// cleared); data beside them on the same page is written straight through.
TEST_F(StorePages, CodeTheInterpreterRanIsLeftToTheBus) {
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    ASSERT_NE(nullptr, target(0x80120008u, 4));
    uint32_t next = 0;
    exec_one_fetched(&cpu, 0x80120008u, 0, &next);  // a NOP run there marks its word executed
    EXPECT_EQ(nullptr, target(0x80120008u, 4));
    EXPECT_EQ(nullptr, target(0xA032000Au, 2)) << "the word's half, through a mirror";
    EXPECT_EQ(nullptr, target(0x8012000Bu, 1));
    EXPECT_EQ(k_direct_store_hooked, memory_direct_store_class(0x80120008u, 4));
    EXPECT_EQ(ram + 0x120004u, target(0x80120004u, 4)) << "the word before, on the same page";
    EXPECT_EQ(ram + 0x12000Cu, target(0x8012000Cu, 1));
    EXPECT_EQ(ram + 0x120FFEu, target(0x80120FFEu, 2));
    // A mirror's entry reads the same page's marks.
    EXPECT_EQ(ram + 0x120004u, target(0x80320004u, 4)) << "the word before, through a mirror";
    EXPECT_EQ(ram + 0x120F00u, target(0xA0720F00u, 1)) << "a byte on the page, through the last mirror";
    EXPECT_EQ(nullptr, target(0x80720008u, 4)) << "the word, through the last mirror";
    EXPECT_EQ(k_direct_store_plain, memory_direct_store_class(0x80120FFCu, 4));
    EXPECT_NE(nullptr, target(0x80121000u, 4));
    overlay_watch_note_write(0x120008u, 4);  // a store there clears the word's executed mark
    EXPECT_EQ(ram + 0x120008u, target(0x80120008u, 4));
}

// Only the 128-byte lines that hold code the interpreter ran are marked in the
// store table: a later block's first word on a page already executed marks its
// line at once, and a store clearing a line's last code word unmarks it.
TEST_F(StorePages, LinesOfCodeAreMarkedAsTheyRunAndUnmarkedAsTheyAreWritten) {
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    uint32_t next = 0;
    const auto marked = [](uint32_t address, uint32_t size) {
        memory_store_pages_current();
        const uint32_t p = address & 0x1FFFFFFFu & (PSX_RAM_MAX_BYTES - 1u);
        return (g_store_line_at[size == 4][p >> 7] & 1u) != 0;
    };
    exec_one_fetched(&cpu, 0x80120008u, 0, &next);
    EXPECT_TRUE(marked(0x80120000u, 4));
    EXPECT_TRUE(marked(0x80720040u, 1)) << "the line, through the last mirror";
    EXPECT_FALSE(marked(0x80120080u, 4)) << "the next line: no code";
    EXPECT_FALSE(marked(0x80120840u, 2));
    exec_one_fetched(&cpu, 0x80120848u, 0, &next);  // a second line of the same page
    EXPECT_TRUE(marked(0x80120840u, 2));
    EXPECT_TRUE(marked(0x80320840u, 4)) << "through a mirror";
    EXPECT_EQ(nullptr, target(0x80120848u, 4));
    EXPECT_EQ(nullptr, target(0xA072084Au, 2)) << "the word's half, through the last mirror";
    EXPECT_EQ(ram + 0x120844u, target(0x80120844u, 4)) << "the word before, on the marked line";
    EXPECT_FALSE(marked(0x801208C0u, 4));
    EXPECT_EQ(ram + 0x1208C0u, target(0x801208C0u, 4));
    overlay_watch_note_write(0x120848u, 4);  // the line's one code word written
    EXPECT_FALSE(marked(0x80120840u, 4));
    EXPECT_FALSE(marked(0x80520840u, 1)) << "through a mirror";
    EXPECT_EQ(ram + 0x120848u, target(0x80120848u, 4));
    EXPECT_TRUE(marked(0x80120000u, 4)) << "the first line still holds code";
    EXPECT_EQ(nullptr, target(0x80120008u, 4));
    exec_one_fetched(&cpu, 0x80120848u, 0, &next);  // run again: marked again
    EXPECT_TRUE(marked(0x80120840u, 4));
    EXPECT_EQ(nullptr, target(0x80120848u, 4));
}

// A debug watch point sends the stores on its page to the bus, where the
// watch sees them; every other page keeps its direct stores. One on the
// scratchpad, which has no page table, sends every store to the bus.
TEST_F(StorePages, DebugWatchPointsLeaveOnlyTheirPagesToTheBus) {
    const uint32_t watched[] = {0x80100004u, 0x8000F000u};
    memory_debug_watch_pages(watched, 2);
    EXPECT_EQ(nullptr, target(0x80100FFCu, 4));
    EXPECT_EQ(nullptr, target(0xA0100001u, 1)) << "the same page, uncached";
    EXPECT_EQ(k_direct_store_bus, memory_direct_store_class(0x80100004u, 4));
    EXPECT_EQ(k_direct_store_bus, memory_direct_store_class(0x8000F002u, 2)) << "a kernel-area page: the bus, not its hooks";
    EXPECT_EQ(ram + 0x101000u, target(0x80101000u, 4)) << "the next page";
    EXPECT_EQ(k_direct_store_plain, memory_direct_store_class(0x800FF000u, 4));
    EXPECT_TRUE(memory_direct_plain());
    const uint32_t scratch[] = {0x1F800010u};
    memory_debug_watch_pages(scratch, 1);
    EXPECT_FALSE(memory_direct_plain());
    EXPECT_EQ(ram + 0x100004u, target(0x80100004u, 4));
    memory_debug_watch_pages(nullptr, 0);
    EXPECT_TRUE(memory_direct_plain());
    EXPECT_EQ(ram + 0x100004u, target(0x80100004u, 4));
}

TEST_F(StorePages, WordWatchesLeaveWordsToTheBus) {
    const uint32_t watched = Kelvane::k_watched_game_word;
    EXPECT_EQ(nullptr, target(watched, 4)) << "the watched game word's page, words";
    EXPECT_NE(nullptr, target(watched + 1, 1)) << "the same page, bytes";
    fntrace_restore_game_started(1);
    EXPECT_EQ(ram + 0x100010u, target(0x80100010u, 4)) << "words the filter never drops, game started";
    EXPECT_EQ(nullptr, target(watched, 4)) << "the watched word's page, game started";
    fntrace_restore_game_started(0);
    EXPECT_NE(nullptr, target(0x80100010u, 4));
    // Code run on that page: its words stay with the bus, its bytes beside the code stay plain.
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    uint32_t next = 0;
    const uint32_t code = (watched ^ 0x10u) | 0x80000000u;
    exec_one_fetched(&cpu, code, 0, &next);
    EXPECT_EQ(nullptr, target(code, 1)) << "a byte of the code";
    EXPECT_EQ(nullptr, target(code + 4, 4)) << "a word beside the code";
    EXPECT_EQ(ram + ((code + 4) & 0x1FFFFFu), target(code + 4, 1)) << "a byte beside the code";
}

// Once the game has started the store filter may drop words into the low
// scratch bytes, and with the card event guard on a word anywhere: those
// stores take the bus (where the filter runs), the rest keep the direct paths.
TEST_F(StorePages, WordsTheStoreFilterMayDropTakeTheBus) {
    struct Case {
        uint32_t address;
        int started, guard;
        bool table;  // the lean runner's page table writes it straight through
        int cls;     // the cached step's class
    } const cases[] = {
        {0x80100010u, 0, 0, true, k_direct_store_plain},
        {0x80100010u, 1, 0, true, k_direct_store_plain},
        {0x80100010u, 1, 1, false, k_direct_store_bus},
        {0x80100010u, 0, 1, true, k_direct_store_plain},
        {0x80000008u, 0, 0, false, k_direct_store_hooked},
        {0x80000008u, 1, 0, false, k_direct_store_bus},
        {0x80000010u, 1, 0, false, k_direct_store_hooked},
    };
    for (const Case& c : cases) {
        if (c.guard) setenv("PSX_DRAV_CARD_EVCB_PROTECT", "1", 1);
        else unsetenv("PSX_DRAV_CARD_EVCB_PROTECT");
        env_reset_for_test();
        fntrace_restore_game_started(c.started);
        const std::string why = "address " + std::to_string(c.address) + " started " + std::to_string(c.started) +
                                " guard " + std::to_string(c.guard);
        EXPECT_EQ(c.table, target(c.address, 4) != nullptr) << why;
        EXPECT_EQ(c.cls, memory_direct_store_class(c.address, 4)) << why;
        EXPECT_EQ(c.address >= 0x80010000u, target(c.address, 2) != nullptr) << why << ", halves keep the table";
    }
    unsetenv("PSX_DRAV_CARD_EVCB_PROTECT");
    env_reset_for_test();
}

TEST_F(StorePages, EightMegabytesOfRamMapNoMirrors) {
    EXPECT_EQ(ram + 0x100010u, target(0x80300010u, 4));
    psx_mod_set_main_ram_8mb(1);
    psx_ram_apply_size_request();
    EXPECT_EQ(ram + 0x300010u, target(0x80300010u, 4));
    EXPECT_EQ(ram + 0x7FF000u, target(0x807FF000u, 1));
}

}  // namespace
