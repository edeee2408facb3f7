// CD-ROM state section: one write plus one read, as rewind takes it every few frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/cdrom/drive/cdrom.h"

namespace {

void BM_CdromSectionWriteRead(benchmark::State& state) {
    cdrom_power_on_reset();
    std::vector<uint8_t> buf(cdrom_snapshot_bytes());
    for (auto _ : state) {
        cdrom_snapshot_write(buf.data());
        benchmark::DoNotOptimize(cdrom_snapshot_read(buf.data(), uint32_t(buf.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()) * 2);
}
BENCHMARK(BM_CdromSectionWriteRead);

}  // namespace
