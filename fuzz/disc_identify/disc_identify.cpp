// Disc identification: the image is laid out as for the disc target (first
// byte: bit 0 raw sectors, the rest from LBA 16 on). Whatever the image holds,
// a serial has its fixed form and names its region, and a fingerprint is 64
// lower-case hexadecimal digits.
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_disc_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/cdrom/identify/disc_identify.h"

namespace {

bool serial_form(const std::string& s) {
    if (s.size() != 10 || s[4] != '-') return false;
    for (size_t i = 0; i < 4; ++i)
        if (s[i] < 'A' || s[i] > 'Z') return false;
    for (size_t i = 5; i < 10; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool hex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

extern "C" int fuzz_disc_identify(const uint8_t* data, size_t size) {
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
    const std::string path = Kelvane::fuzz_input_file(raw ? "ident.bin" : "ident.iso", image.data(), image.size());
    if (path.empty()) return 0;
    const Kelvane::DiscIdentity id = Kelvane::identify_disc(path, "SLUS-00001", 0x12345678u, true, true, nullptr);
    KELVANE_FUZZ_CHECK("disc_identify", id.boot_serial.empty() || serial_form(id.boot_serial));
    KELVANE_FUZZ_CHECK("disc_identify", id.region == Kelvane::region_from_serial(id.boot_serial) || id.boot_serial.empty());
    KELVANE_FUZZ_CHECK("disc_identify", id.toc_fingerprint.empty() || hex64(id.toc_fingerprint));
    KELVANE_FUZZ_CHECK("disc_identify", !id.crc_matches || id.crc32 == 0x12345678u);
    KELVANE_FUZZ_CHECK("disc_identify", Kelvane::scan_boot_serial(data, size).size() <= 10);
    return 0;
}
