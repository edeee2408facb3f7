// Disc image reader with ISO 9660 lookup. The first byte picks the layout
// (bit 0: raw 2352-byte sectors, else 2048); the rest is the image from LBA 16
// on, after a blank system area, so small inputs reach the volume descriptor.
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_disc_common.h"
#include "fuzz/common/fuzz_targets.h"

extern "C" int fuzz_disc(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool raw = (data[0] & 1) != 0;
    std::vector<uint8_t> image;
    for (uint32_t lba = 0; lba < 16; ++lba) {
        if (raw) {
            const std::vector<uint8_t> s = Kelvane::fuzz_raw_sector(lba);
            image.insert(image.end(), s.begin(), s.end());
        } else {
            image.resize(image.size() + 2048, 0);
        }
    }
    image.insert(image.end(), data + 1, data + size);
    const std::string path = Kelvane::fuzz_scratch_dir() + (raw ? "/disc.bin" : "/disc.iso");
    if (!Kelvane::fuzz_write_file(path, image.data(), image.size())) return 0;
    bool is_raw = false;
    PS1::ISOReader::FirstFileIsRaw(path, &is_raw);
    PS1::ISOReader reader;
    if (reader.Open(path)) Kelvane::fuzz_walk_disc("disc", reader);
    return 0;
}
