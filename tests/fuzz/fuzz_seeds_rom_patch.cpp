// Image patch seeds: an IPS, an IPS32 and a BPS patch over a small source,
// each behind the two-byte source length the body reads first.
#include <string>

#include "launcher/services/checksums.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace kelvane_test {

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void be(Bytes& b, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
void le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void number(Bytes& b, uint64_t v) {
    for (;;) {
        const uint8_t x = v & 0x7F;
        v >>= 7;
        if (v == 0) {
            b.push_back(0x80 | x);
            return;
        }
        b.push_back(x);
        --v;
    }
}

Bytes with_source(const Bytes& source, const Bytes& patch) {
    Bytes b;
    be(b, uint32_t(source.size()), 2);
    b.insert(b.end(), source.begin(), source.end());
    b.insert(b.end(), patch.begin(), patch.end());
    return b;
}

}  // namespace

void add_rom_patch_seeds(std::vector<FuzzSeed>& out) {
    const Bytes source = {'s', 'o', 'u', 'r', 'c', 'e', '!', '!'};
    Bytes ips;
    put(ips, "PATCH");
    be(ips, 2, 3), be(ips, 3, 2), put(ips, "abc");     // a record
    be(ips, 12, 3), be(ips, 0, 2), be(ips, 4, 2), ips.push_back(0x5A);  // a run past the end
    put(ips, "EOF");
    out.push_back({"rom_patch", "seed-ips", with_source(source, ips)});

    Bytes ips32;
    put(ips32, "IPS32");
    be(ips32, 1, 4), be(ips32, 2, 2), put(ips32, "xy");
    put(ips32, "EEOF");
    out.push_back({"rom_patch", "seed-ips32", with_source(source, ips32)});

    // BPS: source read 4, target read 2, source copy back to 0 (2), target copy one behind (3).
    const Bytes target = {'s', 'o', 'u', 'r', 'Q', 'R', 's', 'o', 'o', 'o', 'o'};
    Bytes bps;
    put(bps, "BPS1");
    number(bps, source.size());
    number(bps, target.size());
    number(bps, 0);
    number(bps, (4 - 1) << 2 | 0);
    number(bps, (2 - 1) << 2 | 1);
    put(bps, "QR");
    number(bps, (2 - 1) << 2 | 2);
    number(bps, 0);
    number(bps, (3 - 1) << 2 | 3);
    number(bps, 7 << 1);
    le32(bps, tesselui_crc32_compute(source.data(), source.size()));
    le32(bps, tesselui_crc32_compute(target.data(), target.size()));
    le32(bps, tesselui_crc32_compute(bps.data(), bps.size()));
    out.push_back({"rom_patch", "seed-bps", with_source(source, bps)});
}

}  // namespace kelvane_test
