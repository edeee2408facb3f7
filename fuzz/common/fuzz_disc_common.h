// Disc checks shared by the disc, cue and CHD targets.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/cdrom/image/iso_reader.h"

namespace Kelvane {

// The 2352-byte mode 2 sector header of `lba` (sync, MSF, mode) over zeros.
std::vector<uint8_t> fuzz_raw_sector(uint32_t lba);

// Reads around the ends of the disc and every track, then walks the root and
// one level of folders: every listed name is found again and no read returns
// more than asked or more than the file holds.
void fuzz_walk_disc(const char* target, PS1::ISOReader& reader);

}  // namespace Kelvane
