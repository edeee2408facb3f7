// Donor media: verified files the user supplies (another disc, a cartridge
// image) read into one canonical byte sequence and checked against the size
// and SHA-256 their manifest declares.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace PS1 {
class ISOReader;
}

namespace Kelvane {

inline constexpr uint64_t k_mod_donor_max_bytes = 0x20000000;    // 512 MiB
inline constexpr uint64_t k_mod_n64_rom_min_bytes = 64;
inline constexpr uint64_t k_mod_n64_rom_max_bytes = 0x4000000;   // 64 MiB

// `format` is "file", "n64-rom" or "psx-disc". On success `out` holds the
// canonical bytes (exactly `size` of them); otherwise it is empty and
// `error` (when given) has the reason. The declaration is checked before the
// file is touched, and never more than `size` bytes are read.
bool load_mod_media(const std::filesystem::path& path, const std::string& format, uint64_t size,
                    const std::string& sha256, std::shared_ptr<const std::vector<uint8_t>>& out, std::string* error);

// One sector's 2048 user-data bytes: from a raw sector of mode 1 or 2, else
// (an image of 2048-byte sectors) read directly.
bool read_disc_sector(PS1::ISOReader& reader, uint32_t lba, uint8_t* out2048, std::string* error);

// Tests: called with the path after a file's size was checked and before it
// is read, so a test can make it grow or shrink in between (null: none).
void mod_media_set_pre_read_hook_for_test(void (*hook)(const std::filesystem::path& path));

}  // namespace Kelvane
