// Inflating one 64 MiB package-archive entry with our own decoder (the
// largest single file an install holds in memory at once is 256 MiB).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "runtime/host/deflate.h"

namespace {

// Times the project's inflater on a 64 MiB buffer that zlib compressed beforehand. The input and
// its compressed form are built on first use and kept in function statics, so repeated calls share
// them, and the last output is compared with the input after the timed loop.
constexpr size_t k_bytes = 64u << 20;

const std::vector<uint8_t>& original() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(k_bytes);
        // The seed is fixed, so the data is the same in each run. Copies start past index 4096 and
        // reach back at most 4096 bytes, so they stay inside the buffer.
        std::mt19937 rng(7);
        // Texture-like data: runs and repeats with noise, about 3:1 under zlib.
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = (i > 4096 && rng() % 4 != 0) ? d[i - 1 - rng() % 4096] : uint8_t(rng());
        return d;
    }();
    return data;
}

const std::vector<uint8_t>& compressed() {
    static const std::vector<uint8_t> z = [] {
        const std::vector<uint8_t>& in = original();
        z_stream s{};
        // Negative window bits select raw deflate with a 32 KiB window and no zlib header or
        // checksum.
        deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // With deflateBound bytes of room, the single Z_FINISH call below can complete the stream.
        std::vector<uint8_t> out(deflateBound(&s, uLong(in.size())));
        s.next_in = const_cast<Bytef*>(in.data());
        s.avail_in = uInt(in.size());
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        deflate(&s, Z_FINISH);
        out.resize(s.total_out);
        deflateEnd(&s);
        return out;
    }();
    return z;
}

void BM_Inflate64MiB(benchmark::State& state) {
    // Fetched before the loop, so generating and compressing the data is not timed.
    const std::vector<uint8_t>& z = compressed();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!Kelvane::inflate_deflate(z.data(), z.size(), k_bytes, out)) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != original()) state.SkipWithError("output differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k_bytes));
    state.counters["compressed_MiB"] = double(z.size()) / (1 << 20);
}
BENCHMARK(BM_Inflate64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
