/*
 * Turns a disc image, either a cue sheet with its data files or a single image file, into one run
 * of sectors addressed by LBA and serves reads from it. Open drops whatever was mounted, picks a
 * loader by file extension, and the loader has build_layout fill the shared files_, spans_ and
 * tracks_. A read then goes from the LBA through SpanForLBA to a file and byte offset, or to zeros
 * when the span is a gap. Subchannel Q is computed from the track list instead of being read.
 * Reads return false until Open has succeeded, and the reader owns the file descriptors until
 * Close.
 */
#include "runtime/cdrom/image/iso_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstring>

#include "runtime/cdrom/image/cue_sheet.h"
#include "runtime/cdrom/image/file_read.h"
#include "runtime/host/file_open.h"

namespace PS1 {

// The sync pattern that starts a raw data sector; stored_file_is_raw looks for it when no sector
// size was declared.
static const uint8_t k_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Only `s` is lowered, so `suffix` must already be lower case. The unsigned char cast matters
// because tolower is undefined for negative values.
static bool ends_with_ci(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Declared sector size of a file: 0 none, 1 mixed, else the common size.
static uint32_t declared_sector_size(const Kelvane::CueSheet* sheet, uint64_t file_index) {
    if (!sheet) return 0;
    uint32_t size = 0;
    for (const auto& t : sheet->tracks) {
        // Tracks without a known size have no vote. A file with 2352 and 2048 tracks yields 1,
        // which stored_file_is_raw refuses because one segment has one stride.
        if (t.file_index != file_index || t.sector_size == 0) continue;
        if (size == 0) size = t.sector_size;
        else if (size != t.sector_size) return 1;
    }
    return size;
}

// Decides whether a stored file holds 2352-byte sectors. False result = refused.
static bool stored_file_is_raw(int fd, uint64_t size, uint32_t declared, bool* raw) {
    // A declared size wins over the probe below: an audio sector carries no sync pattern, so
    // probing a file that starts with audio would misjudge it.
    if (declared == 1 || declared == 2336) return false;
    if (declared == 2352) {
        *raw = true;
        return true;
    }
    if (declared == 2048) {
        *raw = false;
        return true;
    }
    uint8_t head[12];
    ssize_t got = ::pread(fd, head, sizeof head, 0);
    // With 12 bytes read, the sync pattern decides. On a short or failed read the size decides:
    // 4704 bytes is raw (2 x 2352), 4096 is not.
    if (got == 12) *raw = std::memcmp(head, k_sync, 12) == 0;
    else *raw = size % 2352 == 0;
    return true;
}

ISOReader::ISOReader() = default;
ISOReader::~ISOReader() { Close(); }

// Close comes first because it leaves last_error_ alone; it also releases descriptors that a
// half-finished build_layout left in files_.
bool ISOReader::Fail(const std::string& why) {
    Close();
    last_error_ = why;
    return false;
}

// Can be called repeatedly, also on a reader that never opened. It resets all mount state but
// keeps last_error_, so the message outlives a failed Open.
void ISOReader::Close() {
    for (auto& f : files_)
        if (f.fd >= 0) ::close(f.fd);
    files_.clear();
    spans_.clear();
    tracks_.clear();
    chd_.reset();
    volume_id_.clear();
    bin_path_.clear();
    root_ = {};
    sector_count_ = 0;
    open_ = false;
}

bool ISOReader::Open(const std::string& path) {
    Close();
    last_error_.clear();
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return Fail("file not found");
    bool ok;
    if (ends_with_ci(path, ".chd")) ok = OpenChd(path);
    else if (ends_with_ci(path, ".cue")) ok = OpenCue(path);
    else ok = OpenSingle(path);
    if (!ok) return false;
    // Set before the descriptor is parsed, since sector reads fail while open_ is false. A failed
    // parse does not fail Open: the disc stays mounted with an empty volume ID and a zero root.
    open_ = true;
    if (!ParseVolumeDescriptor()) {
        volume_id_.clear();
        root_ = {};
    }
    return true;
}

namespace {
struct FileDecl {
    std::string path;
    uint32_t declared;
};
}  // namespace

// Opens the data files, then lays tracks, gaps and file data out on the disc.
static bool build_layout(const std::vector<FileDecl>& decls, const Kelvane::CueSheet* sheet,
                         std::vector<BinSegment>& files, std::vector<BinSpan>& spans, std::vector<CDTrack>& tracks,
                         uint32_t& sector_count, std::string& error) {
    // Until a segment is pushed, its descriptor must be closed here on failure; after the push it
    // belongs to the caller's list, which Fail clears through Close.
    for (const auto& d : decls) {
        BinSegment seg;
        seg.path = d.path;
        seg.fd = psx::open_input_fd(d.path.c_str(), psx::InputFile::regular_or_block_device);
        if (seg.fd < 0) {
            error = "cannot open " + d.path;
            return false;
        }
        struct stat st;
        if (::fstat(seg.fd, &st) != 0 || S_ISDIR(st.st_mode) || st.st_size < 1) {
            ::close(seg.fd);
            error = d.path + " is empty or not a file";
            return false;
        }
        bool raw = false;
        if (!stored_file_is_raw(seg.fd, uint64_t(st.st_size), d.declared, &raw)) {
            ::close(seg.fd);
            error = d.path + " has an unsupported sector size";
            return false;
        }
        seg.raw = raw;
        // The division drops a trailing partial sector: 5000 bytes at 2048 give 2 sectors and 904
        // bytes are ignored.
        seg.sector_count = uint32_t(uint64_t(st.st_size) / (raw ? 2352 : 2048));
        files.push_back(seg);
    }

    // Every position must stay a disc address (a non-negative int32).
    int64_t p = 0;
    // Appends a span at disc position p and advances p. Testing the length against the remaining
    // room keeps both the start and the end of a span within int32; file_index -1 makes a gap.
    auto add_span = [&](int64_t length, int64_t file_index, int64_t first_sector) {
        if (length > INT32_MAX - p) return false;
        spans.push_back({int32_t(p), int32_t(length), file_index, int32_t(first_sector)});
        p += length;
        return true;
    };
    auto too_large = [&]() {
        error = "track layout too large";
        return false;
    };
    for (size_t fi = 0; fi < files.size(); ++fi) {
        BinSegment& file = files[fi];
        file.first_lba = uint32_t(p);
        const int64_t fsec = file.sector_count;
        // m is the first sector of this file that has not been placed on the disc yet.
        int64_t m = 0;
        std::vector<const Kelvane::CueTrackRef*> ft;
        if (sheet)
            for (const auto& t : sheet->tracks)
                if (t.file_index == fi) ft.push_back(&t);
        // A track begins at index 00 if it has one, else at index 01, but not before `floor`, so
        // out-of-order indexes cannot place file data twice.
        auto track_begin = [&](const Kelvane::CueTrackRef* t, int64_t floor) {
            int64_t s = t->has_index0 ? t->index0 : t->index1;
            return std::max<int64_t>(s, floor);
        };
        for (size_t k = 0; k < ft.size(); ++k) {
            const auto* t = ft[k];
            const int64_t s = track_begin(t, m);
            const int64_t e = std::min(s, fsec);
            // Places the data that lies before this track, which belongs to the previous one. It
            // has to happen before pregap_lba is taken from p.
            if (m < e && !add_span(e - m, int64_t(fi), m)) return too_large();
            CDTrack track;
            track.number = t->number;
            track.audio = t->audio;
            track.pregap_lba = int32_t(p);
            if (t->pregap > 0 && !add_span(t->pregap, -1, 0)) return too_large();
            // File sector e will land at p, so index 01 lies index1 - e further on. With index 00
            // at 1000, index 01 at 1150 and nothing before the file, p is 1000 and the start is
            // 1150. With a PREGAP of 150 and only index 01 at 1000, the gap has moved p to 1150
            // and the start is 1150 again.
            const int64_t start = t->index1 < e ? p : p + (t->index1 - e);
            if (start > INT32_MAX) return too_large();
            track.start_lba = int32_t(start);
            tracks.push_back(track);
            // A postgap must follow the track's own data, so that data is placed now, up to the
            // next track's beginning. Without one it stays pending and goes out with the next
            // track or with the rest of the file.
            if (t->postgap > 0) {
                int64_t end = fsec;
                if (k + 1 < ft.size()) end = std::clamp<int64_t>(track_begin(ft[k + 1], 0), e, fsec);
                if (end > e && !add_span(end - e, int64_t(fi), e)) return too_large();
                if (!add_span(t->postgap, -1, 0)) return too_large();
                m = end;
            } else {
                m = e;
            }
        }
        if (m < fsec && !add_span(fsec - m, int64_t(fi), m)) return too_large();
    }
    sector_count = uint32_t(p);
    // Without cue tracks the whole image counts as data track 1 starting at LBA 0.
    if (tracks.empty()) tracks.push_back({1, false, 0, 0});
    return true;
}

bool ISOReader::OpenCue(const std::string& path) {
    Kelvane::CueSheet sheet = Kelvane::parse_cue_sheet(path);
    if (!sheet.opened) return Fail("cannot read the cue sheet");
    if (!sheet.error.empty()) return Fail(path + ": " + sheet.error);
    if (sheet.files.empty()) return Fail("the cue sheet names no FILE");
    if (sheet.has_non_binary_file()) return Fail("the cue sheet names a non-BINARY file");
    std::vector<FileDecl> decls;
    for (size_t i = 0; i < sheet.files.size(); ++i)
        decls.push_back({sheet.files[i].path.string(), declared_sector_size(&sheet, i)});
    std::string error;
    if (!build_layout(decls, &sheet, files_, spans_, tracks_, sector_count_, error)) return Fail(error);
    // front() exists: a sheet without files was refused above, and build_layout adds one segment
    // for each declaration.
    bin_path_ = files_.front().path;
    return true;
}

bool ISOReader::OpenSingle(const std::string& path) {
    std::string error;
    // Declared size 0 makes stored_file_is_raw probe the content.
    if (!build_layout({{path, 0}}, nullptr, files_, spans_, tracks_, sector_count_, error)) return Fail(error);
    bin_path_ = path;
    return true;
}

uint32_t ISOReader::GetSectorCount() const {
    if (!open_) return 0;
    return sector_count_;
}

// An unknown number also gives 0, which a caller cannot tell from a track that starts at LBA 0.
int32_t ISOReader::TrackStartLBA(int32_t number) const {
    for (const auto& t : tracks_)
        if (t.number == number) return t.start_lba;
    return 0;
}

int32_t ISOReader::TrackPregapLBA(int32_t number) const {
    for (const auto& t : tracks_)
        if (t.number == number) return t.pregap_lba;
    return 0;
}

bool ISOReader::TrackIsAudio(int32_t number) const {
    for (const auto& t : tracks_)
        if (t.number == number) return t.audio;
    return false;
}

const BinSpan* ISOReader::SpanForLBA(uint32_t lba) const {
    // Spans are laid out in ascending LBA order.
    auto it = std::upper_bound(spans_.begin(), spans_.end(), int64_t(lba),
                               [](int64_t v, const BinSpan& s) { return v < s.first_lba; });
    // The candidate is the last span starting at or before lba. With spans at 0 (1000 sectors) and
    // 1000 (150 sectors), LBA 1149 falls in the second and 1150 gives null.
    if (it == spans_.begin()) return nullptr;
    --it;
    if (int64_t(lba) < int64_t(it->first_lba) + it->sector_count) return &*it;
    return nullptr;
}

// Delivers the 2048 user bytes of a sector, so `out` must have room for them.
bool ISOReader::ReadSector(uint32_t lba, uint8_t* out) {
    if (!open_ || !out) return false;
    if (chd_) {
        uint8_t raw[2352];
        CHDTrackMode mode;
        if (!read_chd_raw(chd_.get(), lba, raw, &mode)) return false;
        // Mode 1 user data follows 12 sync and 4 header bytes; mode 2 adds an 8-byte subheader.
        std::memcpy(out, raw + (mode <= CHD_MODE1_RAW ? 16 : 24), 2048);
        return true;
    }
    const BinSpan* s = SpanForLBA(lba);
    if (!s) return false;
    if (s->file_index < 0) {
        std::memset(out, 0, 2048);
        return true;
    }
    const BinSegment& f = files_[size_t(s->file_index)];
    // The distance into the span is added to the span's first file sector. For a span at LBA 1150
    // that starts at file sector 1000, LBA 1160 is sector 1010, at byte 2375544 in a raw file or
    // 2068480 in a 2048-byte one.
    const uint64_t sector = uint64_t(lba - uint32_t(s->first_lba)) + uint64_t(s->file_sector);
    const uint64_t off = f.raw ? sector * 2352 + 24 : sector * 2048;
    return Kelvane::disc_pread_all(f.fd, out, 2048, off);
}

bool ISOReader::ReadRawSector(uint32_t lba, uint8_t* out) {
    if (!open_ || !out) return false;
    if (chd_) {
        CHDTrackMode mode;
        return read_chd_raw(chd_.get(), lba, out, &mode);
    }
    const BinSpan* s = SpanForLBA(lba);
    if (!s) return false;
    if (s->file_index < 0) {
        std::memset(out, 0, 2352);
        return true;
    }
    const BinSegment& f = files_[size_t(s->file_index)];
    // A file of 2048-byte sectors holds no sync, header or trailing bytes, so the read fails
    // instead of inventing them. Gaps still read as 2352 zeros.
    if (!f.raw) return false;
    const uint64_t sector = uint64_t(lba - uint32_t(s->first_lba)) + uint64_t(s->file_sector);
    return Kelvane::disc_pread_all(f.fd, out, 2352, sector * 2352);
}

static uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

// Works from the top bit down: each step shifts one bit out and folds in the polynomial when that
// bit was set.
uint16_t subq_crc16(const uint8_t* data, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(data[i]) << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

bool ISOReader::ReadSubChannelQ(uint32_t lba, uint8_t* q, int* out_valid) const {
    if (!open_ || !q || !out_valid) return false;
    const CDTrack* track = nullptr;
    // The last track whose index 01 is at or before lba wins, so a pregap sector still counts as
    // part of the track before it.
    for (const auto& t : tracks_)
        if (t.start_lba <= int64_t(lba)) track = &t;
    int32_t number = 1;
    bool audio = false;
    uint32_t rel = lba;
    if (track) {
        number = track->number;
        audio = track->audio;
        rel = lba - uint32_t(track->start_lba);
    } else {
        // Before the first start: track 1 at relative 0 when it exists.
        for (const auto& t : tracks_)
            if (t.number == 1) {
                audio = t.audio;
                rel = 0;
            }
    }
    // The high nibble is the control field, 4 for data and 0 for audio; the low nibble 1 marks
    // position data.
    q[0] = audio ? 0x01 : 0x41;
    q[1] = bcd(uint32_t(number));
    q[2] = 0x01;
    // 75 sectors make a second and 4500 a minute: rel 4650 becomes 01:02:00, each part in BCD.
    q[3] = bcd(rel / 4500);
    q[4] = bcd((rel / 75) % 60);
    q[5] = bcd(rel % 75);
    // Absolute time runs 150 sectors ahead of the LBA, so LBA 0 reads 00:02:00.
    const uint32_t abs = lba + 150;
    q[6] = bcd(abs / 4500);
    q[7] = bcd((abs / 75) % 60);
    q[8] = bcd(abs % 75);
    q[9] = 0;
    const uint16_t crc = uint16_t(~subq_crc16(q, 10));
    q[10] = uint8_t(crc);
    q[11] = uint8_t(crc >> 8);
    *out_valid = 1;
    return true;
}

// Applies the same rules as Open to the first data file without mounting anything; its descriptor
// is closed before returning.
bool ISOReader::FirstFileIsRaw(const std::string& path, bool* out_raw) {
    if (!out_raw) return false;
    std::string file = path;
    uint32_t declared = 0;
    if (ends_with_ci(path, ".cue")) {
        Kelvane::CueSheet sheet = Kelvane::parse_cue_sheet(path);
        if (!sheet.opened || sheet.files.empty()) return false;
        file = sheet.files[0].path.string();
        declared = declared_sector_size(&sheet, 0);
    }
    int fd = psx::open_input_fd(file.c_str(), psx::InputFile::regular_or_block_device);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) && st.st_size >= 1 &&
              stored_file_is_raw(fd, uint64_t(st.st_size), declared, out_raw);
    ::close(fd);
    return ok;
}

}  // namespace PS1
