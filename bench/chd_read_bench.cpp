// Sequential raw sector reads from CHD images against the same disc as a BIN.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/cdrom/image/iso_reader.h"

static void read_all(benchmark::State& state, const char* name) {
    PS1::ISOReader reader;
    const std::string path = std::string(KELVANE_SOURCE_DIR) + "/tests/data/chd/" + name;
    if (!reader.Open(path)) {
        state.SkipWithError(reader.GetLastError().c_str());
        return;
    }
    const uint32_t sectors = reader.GetSectorCount();
    uint8_t buf[2352];
    uint32_t lba = 0;
    for (auto _ : state) {
        // Reopen each pass so every hunk is decoded again, as on a first read.
        if (lba == 0) {
            state.PauseTiming();
            reader.Open(path);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(reader.ReadRawSector(lba, buf));
        lba = (lba + 1) % sectors;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2352);
}

static void BM_ChdMixedCdlzSequential(benchmark::State& s) { read_all(s, "sample.chd"); }
static void BM_ChdCdzlSequential(benchmark::State& s) { read_all(s, "sample-cdzl.chd"); }
static void BM_ChdCdflSequential(benchmark::State& s) { read_all(s, "sample-cdfl.chd"); }
static void BM_BinSameDiscSequential(benchmark::State& s) { read_all(s, "sample.cue"); }
BENCHMARK(BM_ChdMixedCdlzSequential);
BENCHMARK(BM_ChdCdzlSequential);
BENCHMARK(BM_ChdCdflSequential);
BENCHMARK(BM_BinSameDiscSequential);
