// Cue sheets and the resolution of a chosen disc path to the file to mount.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Kelvane {

struct CueFileRef {
    std::string name;            // as written in the cue, quotes removed
    std::filesystem::path path;  // resolved on disk
    bool binary = false;
    bool exists = false;
};

struct CueTrackRef {
    int32_t number = 0;
    bool audio = false;
    uint64_t file_index = 0;
    int32_t index1 = 0;
    int32_t index0 = 0;
    bool has_index0 = false;
    int32_t pregap = 0;
    int32_t postgap = 0;
    uint32_t sector_size = 0;
};

struct CueSheet {
    bool opened = false;
    std::vector<CueFileRef> files;
    std::vector<CueTrackRef> tracks;
    // The first line refused for a time out of range ("line 7: ..."); empty
    // when none was. Such a line is skipped; a disc reader refuses the sheet.
    std::string error;

    bool usable() const;
    bool has_non_binary_file() const;
    uint64_t data_file_index() const;
};

struct DiscPathResolution {
    std::filesystem::path requested;
    std::filesystem::path mount_path;
    std::filesystem::path data_path;
    bool is_cue = false;
    bool owning_cue_used = false;
    bool fell_back = false;
    std::string message;
};

CueSheet parse_cue_sheet(const std::filesystem::path& cue_path);
std::filesystem::path resolve_cue_relative_file(const std::filesystem::path& base, const std::string& name);
bool path_has_extension_ci(const std::filesystem::path& p, const std::string& ext);
DiscPathResolution resolve_disc_path(const std::filesystem::path& chosen);

}  // namespace Kelvane
