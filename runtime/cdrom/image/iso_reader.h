// One mounted disc image as a sequence of CD sectors addressed by LBA
// (LBA 0 = MSF 00:02:00), with its track list and ISO 9660 file access.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PS1 {

struct CDTrack {
    int32_t number = 0;  // 1-based
    bool audio = false;
    int32_t start_lba = 0;   // index 01
    int32_t pregap_lba = 0;  // where the pregap begins; == start when none
};

struct BinSegment {
    std::string path;
    int fd = -1;
    uint32_t first_lba = 0;
    uint32_t sector_count = 0;
    bool raw = false;  // 2352-byte sectors, else 2048
};

struct BinSpan {
    int32_t first_lba = 0;
    int32_t sector_count = 0;
    int64_t file_index = -1;  // -1 = gap, reads as zeros
    int32_t file_sector = 0;
};

enum CHDTrackMode : int32_t {
    CHD_MODE1 = 0,
    CHD_MODE1_RAW = 1,
    CHD_MODE2 = 2,
    CHD_MODE2_FORM1 = 3,
    CHD_MODE2_FORM2 = 4,
    CHD_MODE2_FORM_MIX = 5,
    CHD_MODE2_RAW = 6,
    CHD_AUDIO = 7,
};

struct CHDSpan {
    int32_t first_lba = 0;
    int32_t sector_count = 0;
    int64_t first_frame = 0;
    CHDTrackMode mode = CHD_MODE1;
    bool has_data = false;  // false = gap
};

struct CHDState;  // defined with the CHD reader
struct CHDStateDeleter {
    void operator()(CHDState* state) const;
};

struct ISOFileEntry {
    std::string name;
    uint32_t lba = 0;
    uint32_t size = 0;
    bool directory = false;
};

struct DirectoryExtent {
    uint32_t lba = 0;
    uint32_t size = 0;
};

class ISOReader {
public:
    ISOReader();
    ~ISOReader();
    ISOReader(const ISOReader&) = delete;
    ISOReader& operator=(const ISOReader&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return open_; }
    uint32_t GetSectorCount() const;
    uint32_t TrackCount() const { return uint32_t(tracks_.size()); }
    int32_t TrackStartLBA(int32_t number) const;
    int32_t TrackPregapLBA(int32_t number) const;
    bool TrackIsAudio(int32_t number) const;
    const BinSpan* SpanForLBA(uint32_t lba) const;
    bool ReadSector(uint32_t lba, uint8_t* out2048);
    bool ReadRawSector(uint32_t lba, uint8_t* out2352);
    bool ReadSubChannelQ(uint32_t lba, uint8_t* out12, int* out_valid) const;
    std::string GetVolumeID() const { return volume_id_; }
    std::string GetBinPath() const { return bin_path_; }
    // Why the last Open failed, for the caller's message; empty after success.
    std::string GetLastError() const { return last_error_; }
    static bool FirstFileIsRaw(const std::string& path, bool* out_raw);

    // ISO 9660.
    bool ParseVolumeDescriptor();
    DirectoryExtent GetRootDirectory() const { return root_; }
    static uint32_t Read733(const uint8_t* p);
    bool ParseDirectoryRecord(const uint8_t* record, ISOFileEntry* entry) const;
    std::vector<ISOFileEntry> ListFilesByLBA(uint32_t lba, uint32_t size);
    std::vector<ISOFileEntry> ListFiles(const std::string& directory);
    bool FindFile(const std::string& path, ISOFileEntry* entry);
    uint64_t ReadFile(const std::string& path, uint8_t* buffer, uint64_t max_bytes);
    uint32_t GetFileSize(const std::string& path);

private:
    bool OpenChd(const std::string& path);
    bool OpenCue(const std::string& path);
    bool OpenSingle(const std::string& path);
    bool Fail(const std::string& why);

    bool open_ = false;
    std::string volume_id_;
    std::string bin_path_;
    std::vector<CDTrack> tracks_;
    std::vector<BinSegment> files_;
    std::vector<BinSpan> spans_;
    uint32_t sector_count_ = 0;
    std::unique_ptr<CHDState, CHDStateDeleter> chd_;
    DirectoryExtent root_;
    std::string last_error_;
};

// The CHD read used by ReadSector: the raw sector and the mode of its span.
bool read_chd_raw(CHDState* chd, uint32_t lba, uint8_t* out2352, CHDTrackMode* mode);

// CRC-16 of subchannel Q (polynomial 0x1021, initial 0), not inverted.
uint16_t subq_crc16(const uint8_t* data, size_t n);

}  // namespace PS1
