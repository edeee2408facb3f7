// Seeds for the resident pack reader: files that share a blob, a derived
// blob and an empty pack, all written by the pack writer.
#include <cstring>

#include "runtime/cdrom/pack/resident_pack.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace kelvane_test {

namespace {

// Starts the blob at the next multiple of 16 and fills the gap with zeros: after 6149 bytes it
// would begin at 6160. The offset is fixed before the bytes go in, and file and derived records
// store the returned index into blobs.
uint32_t add_blob(PSXResidentPack& p, const std::vector<uint8_t>& bytes) {
    const uint64_t offset = (p.data.size() + 15) & ~uint64_t(15);
    p.data.resize(size_t(offset));
    p.data.insert(p.data.end(), bytes.begin(), bytes.end());
    PSXResidentPack::Blob b{};
    b.offset = offset;
    b.size = uint32_t(bytes.size());
    Kelvane::resident_sha(bytes.data(), bytes.size(), b.sha256);
    p.blobs.push_back(b);
    return uint32_t(p.blobs.size() - 1);
}

}  // namespace

void add_resident_pack_seeds(std::vector<FuzzSeed>& out) {
    uint8_t digest[32];
    for (int i = 0; i < 32; ++i) digest[i] = uint8_t(i * 5);
    PSXResidentPack p;
    std::vector<uint8_t> sector(2048 * 2);
    for (size_t i = 0; i < sector.size(); ++i) sector[i] = uint8_t(i * 3);
    const uint32_t shared = add_blob(p, sector);
    p.files.push_back({100, 4000, 4096, 1, shared});
    p.files.push_back({300, 4096, 4096, 0, shared});
    const uint32_t one = add_blob(p, std::vector<uint8_t>(2048, 0x11));
    p.files.push_back({102, 1, 2048, 1, one});
    PSXResidentPack::DerivedRec d{};
    d.file = 2;
    d.tag = 7;
    d.key[0] = 9;
    d.blob = add_blob(p, {1, 2, 3, 4, 5});
    p.derived.push_back(d);
    // Runs once the files, blobs and derived record are all in place, and before the encoding. The
    // files went in as 100, 300, 102, so not in rising order. The empty pack below is encoded
    // without this step.
    Kelvane::resident_pack_index(&p);
    out.push_back({"resident_pack", "seed-three-files", Kelvane::resident_pack_encode(p, digest)});
    out.push_back({"resident_pack", "seed-empty", Kelvane::resident_pack_encode(PSXResidentPack{}, digest)});
}

}  // namespace kelvane_test
