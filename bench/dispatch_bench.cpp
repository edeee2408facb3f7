// Dispatch loop cost per guest call/return over a BIOS-sized table (3,990 keys)
// and the compiled game lookup.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"

namespace {

// Times two ways of getting from a guest address to a host function. One runs psx_dispatch_loop
// over a table whose rows all lead to chain_fn, which picks the next address itself until the
// count in s_left runs out. The other installs a set of game tables and looks up one compiled
// function per iteration. Since chain_fn leaves s_left at 0, it has to be refilled before every
// run of the loop.
constexpr uint32_t kKeys = 3990;
constexpr uint32_t kChain = 64;
uint32_t s_left = 0;

// A call chain: each function "returns" to the next key until the chain ends.
void chain_fn(CPUState* cpu) {
    // With s_left at 64 the first call makes it 63 and goes to key 63 x 61 = 3843, address
    // 0x1FC03C0C. The 64th call reaches 0 and sets pc to 0, which ends the chain.
    cpu->pc = --s_left ? 0x1FC00000u + 4u * ((s_left * 61u) % kKeys) : 0;
}

std::vector<PsxBiosDispatchEntry> make_entries() {
    std::vector<PsxBiosDispatchEntry> e(kKeys);
    for (uint32_t i = 0; i < kKeys; ++i) e[i] = {0x1FC00000u + 4u * i, chain_fn};
    return e;
}

void BM_DispatchLoopChain(benchmark::State& state) {
    static const std::vector<PsxBiosDispatchEntry> entries = make_entries();
    const PsxBiosDispatchTable table = {entries.data(), kKeys, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
    CPUState cpu{};
    cpu.read_word = psx_read_word;
    cpu.write_word = psx_write_word;
    for (auto _ : state) {
        s_left = kChain;
        // The start address is physical 0x1FC00100 seen through the uncached segment, while the
        // table holds physical addresses; it is row 64.
        psx_dispatch_loop(&table, &cpu, 0xBFC00100, 0);
        benchmark::DoNotOptimize(cpu.pc);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChain);
}
BENCHMARK(BM_DispatchLoopChain);

void game_fn(CPUState* cpu) { cpu->pc = 0; }

void BM_GameCompiledLookup(benchmark::State& state) {
    static std::vector<uint16_t> index(0x1000, 0);
    static std::vector<PsxGameDispatchRow> rows;
    static const PsxCodeRange range = {0x80136D98, 0x4000};
    if (rows.empty())
        for (uint32_t i = 0; i < 0x1000; i += 8) {
            rows.push_back({0x80136D98u + 4 * i, 0, 0, 1, game_fn});
            // Stores the row number plus one, since the row is already pushed. Row 0 is stored as
            // 1, and 0 remains for words where no function starts.
            index[i] = uint16_t(rows.size());
        }
    const PsxGameTables tables = {rows.data(), uint32_t(rows.size()), index.data(), uint32_t(index.size()),
                                  0x136D98,    0x136D98 + 4 * 0xFFF, &range,       1,
                                  0x0F6000,    0x103000};
    psx_set_game_tables(&tables);
    CPUState cpu{};
    uint32_t i = 0;
    for (auto _ : state) {
        // Functions lie 8 words, or 32 bytes, apart and there are 512 of them, so the mask keeps
        // each address on an existing row.
        benchmark::DoNotOptimize(psx_dispatch_game_compiled(&cpu, 0x80136D98u + 32u * (i++ & 0x1FF)));
    }
    psx_set_game_tables(nullptr);
}
BENCHMARK(BM_GameCompiledLookup);

}  // namespace
