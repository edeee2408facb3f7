// Files that stand for retail BIOS dumps: bytes whose CRC-32 is chosen by their
// last four bytes, so no retail image is ever needed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/include/psx_dispatch_tables.h"

namespace kelvane_test {

// Rewrites the last four bytes so that the CRC-32 of all of them is `target`
// (at least four bytes).
void forge_crc_tail(std::vector<uint8_t>& bytes, uint32_t target);
// `size` bytes of a pattern started by `seed`, with CRC-32 `target`.
std::vector<uint8_t> forged_image(size_t size, uint32_t target, uint8_t seed = 1);

// A BIOS backend for one 524,288-byte image of the CRC, built in (the flag
// the bundled BIOS carries) or selectable; it has no dispatch entries.
struct ForgedBackend {
    PsxBiosImage image{};
    PsxBiosBackend backend{};
    ForgedBackend(uint32_t crc, uint32_t bundled, const char* label) {
        image.size = 524288;
        image.crc32 = crc;
        image.image_id = label;
        image.sha256 = "";
        image.bundled = bundled;
        backend.image = &image;
    }
};

}  // namespace kelvane_test
