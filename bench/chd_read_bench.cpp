// Sequential raw sector reads from CHD images against the same disc as a BIN,
// and the hunk size's cost: one-frame hunks against the default eight frames.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/cdrom/image/iso_reader.h"
// The tests' CHD writer builds the images; the benchmarks have no support
// library of their own.
#include "tests/support/chd_writer.cpp"

namespace {

// Times reading raw sectors in order, one per benchmark iteration, with the image path as the main
// difference between benchmarks. Each BM function gets its path from sample, which names a file in
// the source tree, or from written, which builds a CHD in /tmp out of sample.bin. Both feed
// read_all, which opens the image, walks it from sector 0 and starts over after the last one. The
// images made by written stay on disk until the process exits, when a static object deletes them.
void read_all(benchmark::State& state, const std::string& path) {
    PS1::ISOReader reader;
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
            // This branch is also taken on the very first iteration, since lba starts at 0. The
            // clock is stopped so that the cost of opening stays out of the per-sector figure.
            state.PauseTiming();
            reader.Open(path);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(reader.ReadRawSector(lba, buf));
        // Wrapping back to 0 is what triggers the reopen at the top of the loop.
        lba = (lba + 1) % sectors;
    }
    // Counts the 2352 bytes delivered per sector, not the compressed bytes on disk, so rates can
    // be compared between codecs and with the BIN.
    state.SetBytesProcessed(int64_t(state.iterations()) * 2352);
}

std::string sample(const char* name) { return std::string(KELVANE_SOURCE_DIR) + "/tests/data/chd/" + name; }

// The sample disc's sectors as one track, written once per codec and hunk size.
std::string written(kelvane_test::ChdCodec codec, uint32_t hunk_bytes) {
    // Kept across calls, so sample.bin is read once and its sectors serve every codec and hunk
    // size.
    static std::vector<kelvane_test::ChdTrackSpec> tracks;
    if (tracks.empty()) {
        kelvane_test::ChdTrackSpec t;
        FILE* f = std::fopen(sample("sample.bin").c_str(), "rb");
        // Holds one raw sector. A shorter read ends the loop below, so a partial tail is not
        // added.
        std::vector<uint8_t> s(2352);
        while (f && std::fread(s.data(), 1, s.size(), f) == s.size()) t.sectors.push_back(s);
        if (f) std::fclose(f);
        tracks.push_back(std::move(t));
    }
    char name[96];
    // Codec, hunk size and process id are all in the name, which keeps the variants apart as well
    // as two runs going on at once.
    std::snprintf(name, sizeof name, "/tmp/kelvane_chd_bench_%d_%u_%d.chd", int(codec), hunk_bytes, int(getpid()));
    kelvane_test::ChdWriteOptions o;
    o.codec = codec;
    o.hunk_bytes = hunk_bytes;
    o.use_self_refs = false;
    if (!kelvane_test::write_chd(name, tracks, o)) return "";
    static std::vector<std::string> made;
    made.push_back(name);
    // Constructed after made, so destroyed before it, and the destructor can still walk the list.
    // A name may be listed twice when a benchmark is run again; the second remove then fails
    // without effect.
    static struct Cleanup {
        ~Cleanup() {
            for (const auto& f : made) std::remove(f.c_str());
        }
    } cleanup;
    return name;
}

void BM_ChdMixedCdlzSequential(benchmark::State& s) { read_all(s, sample("sample.chd")); }
void BM_ChdCdzlSequential(benchmark::State& s) { read_all(s, sample("sample-cdzl.chd")); }
void BM_ChdCdflSequential(benchmark::State& s) { read_all(s, sample("sample-cdfl.chd")); }
void BM_BinSameDiscSequential(benchmark::State& s) { read_all(s, sample("sample.cue")); }

using kelvane_test::ChdCodec;
// The image is written while the argument is evaluated, before the timed loop begins. A 2448-byte
// hunk holds one frame, and 19584 is 8 x 2448, so there eight consecutive sectors share a hunk.
void BM_ChdCdMixedOneFrameHunks(benchmark::State& s) { read_all(s, written(ChdCodec::CdMixed, 2448)); }
void BM_ChdCdMixedDefaultHunks(benchmark::State& s) { read_all(s, written(ChdCodec::CdMixed, 19584)); }
void BM_ChdCdflOneFrameHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Cdfl, 2448)); }
void BM_ChdCdflDefaultHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Cdfl, 19584)); }
void BM_ChdCdlzOneFrameHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Cdlz, 2448)); }
void BM_ChdCdlzDefaultHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Cdlz, 19584)); }
void BM_ChdCdzlOneFrameHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Cdzl, 2448)); }
void BM_ChdCdzlDefaultHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Cdzl, 19584)); }
void BM_ChdZlibOneFrameHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Zlib, 2448)); }
void BM_ChdZlibDefaultHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Zlib, 19584)); }
void BM_ChdZstdOneFrameHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Zstd, 2448)); }
void BM_ChdZstdDefaultHunks(benchmark::State& s) { read_all(s, written(ChdCodec::Zstd, 19584)); }

}  // namespace

BENCHMARK(BM_ChdMixedCdlzSequential);
BENCHMARK(BM_ChdCdzlSequential);
BENCHMARK(BM_ChdCdflSequential);
BENCHMARK(BM_BinSameDiscSequential);
BENCHMARK(BM_ChdCdMixedOneFrameHunks);
BENCHMARK(BM_ChdCdMixedDefaultHunks);
BENCHMARK(BM_ChdCdflOneFrameHunks);
BENCHMARK(BM_ChdCdflDefaultHunks);
BENCHMARK(BM_ChdCdlzOneFrameHunks);
BENCHMARK(BM_ChdCdlzDefaultHunks);
BENCHMARK(BM_ChdCdzlOneFrameHunks);
BENCHMARK(BM_ChdCdzlDefaultHunks);
BENCHMARK(BM_ChdZlibOneFrameHunks);
BENCHMARK(BM_ChdZlibDefaultHunks);
BENCHMARK(BM_ChdZstdOneFrameHunks);
BENCHMARK(BM_ChdZstdDefaultHunks);
