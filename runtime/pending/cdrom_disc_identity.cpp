// Disc identification until the CD-ROM subsystem builds it: the image is
// opened and its volume descriptor looked for with the disc reader, but the
// boot serial, region, game ID, CRC and TOC fingerprint stay unknown.
#include <cstring>

#include "runtime/cdrom/image/disc_identity.h"
#include "runtime/cdrom/image/iso_reader.h"

namespace KelvaneV4 {

DiscIdentity identify_disc(const std::string& path, const std::string& expected_id, uint32_t, bool has_expected_crc,
                           bool, const NetplayDiscExpect*) {
    DiscIdentity id;
    id.expected_id_given = !expected_id.empty();
    id.has_expected_crc = has_expected_crc;
    id.netplay_ok = false;
    id.netplay_message = "disc identification is not available in this build";
    PS1::ISOReader reader;
    if (!reader.Open(path)) {
        id.error = reader.GetLastError().empty() ? "The disc image could not be opened." : reader.GetLastError();
        return id;
    }
    id.image_opened = true;
    uint8_t sector[2048];
    id.iso9660 = reader.ReadSector(16, sector) && std::memcmp(sector + 1, "CD001", 5) == 0;
    if (!id.iso9660) id.error = "No ISO 9660 volume descriptor (CD001) was found on the disc.";
    else if (id.expected_id_given) id.error = "The game ID on the disc cannot be checked in this build.";
    return id;
}

}  // namespace KelvaneV4
