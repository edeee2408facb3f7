// A small CHD (version 5) writer for tests: the cases the sample files lack.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane_test {

struct ChdTrackSpec {
    std::string type = "MODE2_RAW";  // CHT2 TYPE text
    std::vector<std::vector<uint8_t>> sectors;  // 2352 bytes each (audio little-endian)
    int pregap = 0;
    std::string pgtype = "MODE1";
};

// The CD codecs store each hunk's sectors and subchannel parts separately
// (no ECC flags set). CdMixed offers cdlz, cdzl and cdfl and stores each hunk
// with whichever is smallest.
enum class ChdCodec { None, Zlib, Huff, Zstd, Cdzl, Cdlz, Cdzs, Cdfl, CdMixed };

struct ChdWriteOptions {
    ChdCodec codec = ChdCodec::Zlib;
    uint32_t hunk_bytes = 19584;  // a multiple of 2448
    bool corrupt_map_crc = false;
    bool corrupt_hunk_data = false;  // flips a byte inside the first stored hunk
    bool use_self_refs = true;
    uint32_t version = 5;
    bool parent = false;
    std::string codec_tag_override;  // e.g. "avhu"
    // Crafted files: a map stream length, a first stored hunk's length in the
    // map, a header's logical size, and bytes appended after the map.
    uint32_t map_stream_bytes_override = 0;
    uint32_t first_hunk_len_override = 0;
    uint64_t logical_bytes_override = 0;
    uint32_t trailing_bytes = 0;
};

// Returns false when the file cannot be written.
bool write_chd(const std::string& path, const std::vector<ChdTrackSpec>& tracks, const ChdWriteOptions& options);

}  // namespace kelvane_test
