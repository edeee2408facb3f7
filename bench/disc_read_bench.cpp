// Sequential raw sector reads from a BIN image through the disc reader.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cdrom/image/iso_reader.h"

// Writes a temporary image of 4096 identical raw sectors, opens it and times reading them in
// order, going back to sector 0 after the last. Creating and opening the file happen before the
// loop and are not timed.
static void BM_DiscSequentialRawReads(benchmark::State& state) {
    const uint32_t sectors = 4096;
    char name[] = "/tmp/kelvane_bench_XXXXXX.bin";
    // 4 is the length of ".bin", so the six X characters before it are replaced, in name itself.
    int fd = mkstemps(name, 4);
    if (fd < 0) {
        state.SkipWithError("cannot create image");
        return;
    }
    std::vector<uint8_t> s(2352, 0x5A);
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    // Replaces the first 12 filler bytes; the other 2340 stay 0x5A.
    std::memcpy(s.data(), sync, 12);
    for (uint32_t i = 0; i < sectors; ++i)
        if (write(fd, s.data(), s.size()) != ssize_t(s.size())) state.SkipWithError("short write");
    close(fd);
    PS1::ISOReader reader;
    if (!reader.Open(name)) {
        state.SkipWithError("open failed");
        unlink(name);
        return;
    }
    uint8_t buf[2352];
    uint32_t lba = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.ReadRawSector(lba, buf));
        lba = (lba + 1) % sectors;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2352);
    reader.Close();
    unlink(name);
}
BENCHMARK(BM_DiscSequentialRawReads);
