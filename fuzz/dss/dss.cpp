// Data shard files (.dss). An accepted file has every range inside RAM or the
// scratchpad, lengths that add up, and writes back the same bytes.
#include <cstring>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/memory/memory.h"

static bool ranges_inside(const uint32_t* ranges, uint32_t n, uint32_t total) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t start = ranges[i * 2], len = ranges[i * 2 + 1];
        const uint64_t end = start + len;
        const bool ram = start < 0x800000u && end <= memory_get_ram_bytes();
        const bool scratch = start >= 0x800000u && end <= 0x800400u;
        if (len == 0 || !(ram || scratch)) return false;
        sum += len;
    }
    return sum == total;
}

extern "C" int fuzz_dss(const uint8_t* data, size_t size) {
    const uint32_t key = size >= 8 ? uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 |
                                         uint32_t(data[7]) << 24
                                   : 0;
    const char* why = nullptr;
    DsShard* s = ds_parse_file(data, size, key, &why);
    if (!s) {
        KELVANE_FUZZ_CHECK("dss", why && why[0]);
        return 0;
    }
    KELVANE_FUZZ_CHECK("dss", ranges_inside(s->read_ranges, s->nread, s->read_len));
    KELVANE_FUZZ_CHECK("dss", ranges_inside(s->write_ranges, s->nwrite, s->write_len));
    std::vector<uint8_t> out(ds_file_bytes(s));
    KELVANE_FUZZ_CHECK("dss", ds_serialise(s, out.data(), out.size()) == size);
    KELVANE_FUZZ_CHECK("dss", std::memcmp(out.data(), data, size) == 0);
    ds_free_shard(s);
    // A wrong key in the name is refused.
    KELVANE_FUZZ_CHECK("dss", ds_parse_file(data, size, key ^ 1u, &why) == nullptr);
    return 0;
}
