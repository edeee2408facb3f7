// Our reader of CHD (version 5) disc images: header, metadata chain, hunk map
// and the hunk codecs. Every failure gives a message naming the file and the
// reason; nothing is read outside the file or the buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kelvane {

struct ChdFile;

// Opens a CHD for reading. On failure returns null and sets `error`.
ChdFile* chd_open_file(const std::string& path, std::string& error);
void chd_close_file(ChdFile* chd);
uint32_t chd_hunk_bytes(const ChdFile* chd);
uint32_t chd_hunk_count(const ChdFile* chd);
// Metadata entry `index` (0-based) among those with `tag`: 1 found, 0 no such
// entry, -1 the chain is unreadable. The payload is copied up to `cap` bytes
// and NUL-terminated.
int chd_find_metadata(ChdFile* chd, const char tag[4], uint32_t index, char* out, size_t cap);
// Decodes one hunk (hunk_bytes bytes) into `out`. Repeated reads of a hot hunk
// come from a small cache.
bool chd_read_hunk(ChdFile* chd, uint32_t hunk, uint8_t* out, std::string& error);

// Heap bytes the reader holds (its maps, hunk buffers, caches and codec
// scratch), counted for tests of its bounds: now, and the most since the last
// chd_alloc_reset_peak. Reading a CHD holds at most its file's size plus
// k_chd_alloc_slack.
constexpr uint64_t k_chd_alloc_slack = 32ull << 20;
uint64_t chd_alloc_live_bytes();
uint64_t chd_alloc_peak_bytes();
void chd_alloc_reset_peak();

// Helpers exposed for tests.
uint16_t chd_crc16(const uint8_t* data, size_t n);
uint16_t chd_crc16_update(uint16_t crc, const uint8_t* data, size_t n);  // continues a CRC begun at 0xFFFF
void chd_regenerate_ecc(uint8_t* sector2352);

}  // namespace Kelvane
