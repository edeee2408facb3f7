// Reading 4 MB of TOML in long lines (64 lines just under the 64 KiB line
// cap), the shapes a large mod manifest holds: arrays of numbers, arrays of
// inline tables, one inline table of many keys. The time should follow the
// size, not the square of a line's length.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/config/toml_reader.h"

namespace {

std::string long_lines(int shape) {
    std::string text;
    for (int line = 0; line < 64; ++line) {
        // Appended piece by piece: GCC 12's restrict check misreads "k" + std::to_string(n).
        std::string l = "k";
        l += std::to_string(line);
        l += " = ";
        if (shape == 0) {
            l += "[";
            while (l.size() < 64000) l += "123, ";
            l += "0]";
        } else if (shape == 1) {
            l += "[";
            for (int i = 0; l.size() < 64000; ++i) (l += "{offset = ") += std::to_string(i) += ", replace = \"00\"}, ";
            l += "]";
        } else {
            l += "{";
            for (int i = 0; l.size() < 64000; ++i) (l += "a") += std::to_string(i) += " = 1, ";
            l += "z = 0}";
        }
        text += l + "\n";
    }
    return text;
}

void BM_TomlRead4MBOfLongLines(benchmark::State& state) {
    const std::string text = long_lines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Kelvane::TomlDoc doc = Kelvane::toml_parse_text(text, "manifest.toml");
        benchmark::DoNotOptimize(&doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
// 0: arrays of numbers, 1: arrays of inline tables, 2: inline tables of many keys.
BENCHMARK(BM_TomlRead4MBOfLongLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
