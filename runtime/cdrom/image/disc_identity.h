// Disc identification before the game runs: volume descriptor, boot serial,
// region, expected game id, image CRC and the TOC fingerprint.
#pragma once
#include <cstdint>
#include <string>

namespace KelvaneV4 {

struct NetplayDiscExpect {
    bool require_cue = false;
    int32_t required_tracks = 0;  // below 1: any
    bool check_leadout = false;
    uint32_t required_leadout = 0;
    std::string required_fingerprint;  // empty: any
};

struct DiscIdentity {
    bool image_opened = false;
    bool iso9660 = false;
    std::string volume_id;
    std::string boot_serial;  // "SLES-06482" form, or empty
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
    std::string toc_fingerprint;
    bool netplay_ok = true;
    std::string netplay_message;
    std::string error;
};

// Never throws: an unreadable image gives image_opened false and the reason in error.
DiscIdentity identify_disc(const std::string& path, const std::string& expected_id, uint32_t expected_crc,
                           bool has_expected_crc, bool compute_crc, const NetplayDiscExpect* expect);

}  // namespace KelvaneV4
