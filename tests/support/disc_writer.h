// Small disc image writers for tests: ISO 9660 file systems as 2048-byte or
// raw 2352-byte sectors, and BIN/CUE sets with data and audio tracks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane_test {

struct IsoFile {
    std::string path;  // "SYSTEM.CNF", "DATA/LEVEL1.BIN", "A/B/DEEP.TXT"
    std::vector<uint8_t> data;
};

// User-data sectors (2048 bytes each) of an ISO 9660 volume holding the files.
// Directories are created from the paths. `pad_sectors` extra zero sectors are
// appended at the end. `file_lbas`, when given, receives each file's first
// sector in the order of `files`.
std::vector<std::vector<uint8_t>> build_iso_sectors(const std::vector<IsoFile>& files, const std::string& volume_id,
                                                    uint32_t pad_sectors = 0,
                                                    std::vector<uint32_t>* file_lbas = nullptr);

// A 2352-byte mode 2 form 1 sector (sync, header, subheader, user data).
std::vector<uint8_t> make_raw_sector(uint32_t lba, const std::vector<uint8_t>& user2048);
// A 2352-byte audio sector whose 16-bit samples derive from lba and index.
std::vector<uint8_t> make_audio_sector(uint32_t lba);

// One XA-ADPCM audio sector (mode 2 form 2, 18 sound groups of 4-bit ADPCM).
struct XaSectorSpec {
    uint8_t file = 1;
    uint8_t channel = 0;
    uint8_t submode = 0x64;  // audio, form 2, real-time; OR 0x81 for end of file
    uint8_t coding = 0x00;   // bit 0 stereo, bits 2-3 rate (0 37.8 kHz, 1 18.9 kHz), bits 4-5 sample width
    // Samples per channel: 4032 mono (left only) or 2016 each in stereo; missing
    // samples are 0. Encoded with filter 0, so a sample that is a multiple of
    // the unit's step and fits 4 bits after the shift decodes exactly.
    std::vector<int16_t> left, right;
};
std::vector<uint8_t> make_xa_audio_sector(uint32_t lba, const XaSectorSpec& spec);
// Raw mode 2 form 1 sectors of user-data sectors (make_raw_sector for each).
std::vector<std::vector<uint8_t>> make_raw_sectors(const std::vector<std::vector<uint8_t>>& sectors);
bool write_raw_sectors(const std::string& path, const std::vector<std::vector<uint8_t>>& raw_sectors);

bool write_cooked_image(const std::string& path, const std::vector<std::vector<uint8_t>>& sectors);
bool write_raw_image(const std::string& path, const std::vector<std::vector<uint8_t>>& sectors);
bool write_audio_track(const std::string& path, uint32_t first_lba, uint32_t sectors);
bool write_text(const std::string& path, const std::string& text);
// dir/game.bin and dir/game.cue: one data track whose SYSTEM.CNF boots the
// executable as PSX.EXE.
bool write_boot_disc(const std::string& dir, const std::vector<uint8_t>& exe);
// A set of two discs holding the same files, dir/game.bin and dir/game2.bin
// with their cue sheets, and dir/cfg/game.toml: the game `name`, booting
// PSX.EXE at 0x80010000, whose configuration lists both discs, game.cue first.
bool write_two_disc_game(const std::string& dir, const std::vector<IsoFile>& files, const std::string& name);

// Sample file system with SYSTEM.CNF, an executable and nested folders.
std::vector<IsoFile> sample_iso_files();

}  // namespace kelvane_test
