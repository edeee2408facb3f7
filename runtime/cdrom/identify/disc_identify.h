// Disc identification before the game runs: the ISO 9660 header, the boot
// serial and its region, an expected game id, an optional CRC-32 and the TOC
// fingerprint, and the netplay check against a required track layout.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace Kelvane {

struct DiscIdentity {
    bool image_opened = false;
    bool iso9660 = false;
    std::string volume_id;
    std::string boot_serial;  // LLLL-DDDDD or empty
    std::string region;       // "NTSC-U", "PAL", "NTSC-J" or empty
    bool expected_id_given = false;
    bool expected_id_found = false;
    bool crc_computed = false;
    uint32_t crc32 = 0;
    bool has_expected_crc = false;
    bool crc_matches = false;
    bool is_cue = false;
    bool fell_back = false;
    bool owning_cue_used = false;
    bool toc_ok = false;
    int32_t tracks = 0;
    uint32_t leadout = 0;
    std::string toc_fingerprint;  // 64 lower-case hex digits or empty
    bool netplay_ok = true;
    std::string netplay_message;
    std::string error;  // the last problem met
};

struct NetplayDiscExpect {
    bool require_cue = false;
    int32_t required_tracks = 0;  // below 1: no requirement
    bool check_leadout = false;
    uint32_t required_leadout = 0;
    std::string required_fingerprint;  // empty: no requirement
};

// Never throws; every problem ends in `error` and the flags.
DiscIdentity identify_disc(const std::filesystem::path& chosen, const std::string& expected_id, uint32_t expected_crc,
                           bool has_expected_crc, bool compute_crc, const NetplayDiscExpect* expect);
void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect& expect);

std::string region_from_serial(const std::string& serial);
std::string scan_boot_serial(const uint8_t* data, size_t size);

// Bytes the last identification read from the image file itself (the scan,
// the descriptor probes and the CRC), for tests that bound its reading.
uint64_t identify_disc_last_file_bytes(void);

}  // namespace Kelvane
