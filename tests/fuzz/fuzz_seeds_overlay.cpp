// Seeds for the shard manifest reader: a KSEG0 manifest with several
// functions, ranges and a pair id, and a KSEG1 one with an S line.
#include "runtime/overlay/shard_cache.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace kelvane_test {

namespace {

ShardManifestEntry entry(uint32_t address, uint32_t crc, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    ShardManifestEntry e{};
    e.entry = address;
    e.crc = crc;
    e.valid = 1;
    for (const auto& [start, length] : ranges) {
        e.range_start[e.range_count] = start;
        e.range_length[e.range_count] = length;
        ++e.range_count;
    }
    return e;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

void add_shard_manifest_seeds(std::vector<FuzzSeed>& out) {
    Kelvane::ShardManifest kseg0;
    kseg0.provenance = 1;
    kseg0.has_pair = true;
    kseg0.pair_id = 0x0123456789ABCDEFull;
    kseg0.entries.push_back(entry(0x80100000u, 0xDEADBEEFu, {{0x80100000u, 0x40u}, {0x80100100u, 0x10u}}));
    kseg0.entries.push_back(entry(0x80100040u, 0x00C0FFEEu, {{0x80100040u, 0x20u}}));
    out.push_back({"shard_manifest", "seed-kseg0-pair", bytes_of(Kelvane::shard_manifest_write(kseg0))});
    Kelvane::ShardManifest kseg1;
    kseg1.provenance = 2;
    kseg1.has_segment_line = true;
    kseg1.segment = 0xA0000000u;
    kseg1.entries.push_back(entry(0xA0010000u, 0x12345678u, {{0x80010000u, 0x100u}}));
    out.push_back({"shard_manifest", "seed-kseg1", bytes_of(Kelvane::shard_manifest_write(kseg1))});
}

}  // namespace kelvane_test
