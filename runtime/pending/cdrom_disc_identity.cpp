// Disc identification until the CD-ROM subsystem builds it: the image is
// opened, its volume descriptor looked for and the boot serial read from the
// BOOT line of SYSTEM.CNF with the disc reader; the region, game ID, CRC and
// TOC fingerprint stay unknown.
#include <cctype>
#include <cstring>

#include "runtime/cdrom/image/disc_identity.h"
#include "runtime/cdrom/image/iso_reader.h"

namespace KelvaneV4 {

namespace {

// "SLES_064.82" in the BOOT line's file name gives "SLES-06482"; "" when the
// name has not that form.
std::string serial_from_cnf(const std::string& cnf) {
    const size_t boot = cnf.find("BOOT");
    if (boot == std::string::npos) return {};
    const size_t end = cnf.find_first_of("\r\n", boot);
    std::string line = cnf.substr(boot, end == std::string::npos ? std::string::npos : end - boot);
    const size_t name = line.find_last_of(":\\/");
    if (name == std::string::npos) return {};
    line = line.substr(name + 1);
    std::string letters, digits;
    size_t i = 0;
    while (i < line.size() && letters.size() < 4 && std::isalpha(static_cast<unsigned char>(line[i])))
        letters += char(std::toupper(static_cast<unsigned char>(line[i++])));
    if (letters.size() != 4 || i >= line.size() || (line[i] != '_' && line[i] != '-')) return {};
    for (++i; i < line.size() && digits.size() < 5; ++i) {
        if (std::isdigit(static_cast<unsigned char>(line[i]))) digits += line[i];
        else if (line[i] != '.') break;
    }
    return digits.size() == 5 ? letters + "-" + digits : std::string();
}

}  // namespace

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
    if (id.iso9660) {
        char cnf[2048];
        const uint64_t n = reader.ReadFile("SYSTEM.CNF", reinterpret_cast<uint8_t*>(cnf), sizeof cnf);
        id.boot_serial = serial_from_cnf(std::string(cnf, size_t(n)));
    }
    if (!id.iso9660) id.error = "No ISO 9660 volume descriptor (CD001) was found on the disc.";
    else if (id.expected_id_given) id.error = "The game ID on the disc cannot be checked in this build.";
    return id;
}

}  // namespace KelvaneV4
