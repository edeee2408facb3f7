// CHD images in the disc reader: track layout from the CD track metadata and
// sector reads through the hunk buffer.
#include <cstdio>
#include <cstring>

#include "runtime/cdrom/chd/chd.h"
#include "runtime/cdrom/image/iso_reader.h"

namespace PS1 {

using Kelvane::ChdFile;
using Kelvane::chd_close_file;
using Kelvane::chd_find_metadata;
using Kelvane::chd_hunk_bytes;
using Kelvane::chd_hunk_count;
using Kelvane::chd_open_file;
using Kelvane::chd_read_hunk;

// Stride of one CD frame in a hunk; read_chd_raw copies the first 2352 bytes and leaves the 96
// bytes of subcode behind.
static constexpr uint32_t k_frame_bytes = 2448;

// Owns the open file and a buffer for one decoded hunk; buffered_hunk tells which one it holds, -1
// for none. spans maps disc sectors to frames in the file.
struct CHDState {
    ChdFile* file = nullptr;
    uint32_t hunk_bytes = 0;
    uint32_t frames_per_hunk = 0;
    int32_t buffered_hunk = -1;
    int32_t total_sectors = 0;
    std::vector<uint8_t> buffer;
    std::vector<CHDSpan> spans;
    std::string error;
    ~CHDState() { chd_close_file(file); }
};

void CHDStateDeleter::operator()(CHDState* state) const { delete state; }

// The position in the table is cast to the enum, so the names must stay in the order of
// CHDTrackMode. The match is exact and case-sensitive.
static bool mode_from_type(const char* type, CHDTrackMode* mode) {
    static const char* k_names[] = {"MODE1",          "MODE1_RAW",      "MODE2",     "MODE2_FORM1",
                                    "MODE2_FORM2",    "MODE2_FORM_MIX", "MODE2_RAW", "AUDIO"};
    for (int i = 0; i < 8; ++i)
        if (std::strcmp(type, k_names[i]) == 0) {
            *mode = CHDTrackMode(i);
            return true;
        }
    return false;
}

// Builds spans and tracks_ from the track metadata with two counters: p is the next disc sector, f
// the next frame in the file. They drift apart through padding and through pregaps that are not
// stored. An early return frees st and closes the file; chd_ takes ownership only at the end.
bool ISOReader::OpenChd(const std::string& path) {
    std::unique_ptr<CHDState, CHDStateDeleter> st(new CHDState);
    std::string error;
    st->file = chd_open_file(path, error);
    if (!st->file) return Fail(error);
    st->hunk_bytes = chd_hunk_bytes(st->file);
    // A hunk smaller than one frame gives 0 here. The bounds check at the end then rejects the
    // image, because each track has a stored span, so read_chd_raw never divides by zero.
    st->frames_per_hunk = st->hunk_bytes / k_frame_bytes;
    st->buffer.resize(st->hunk_bytes);

    int64_t p = 0, f = 0;
    for (uint32_t i = 0;; ++i) {
        char meta[256];
        int track = 0, frames = 0, pregap = 0, postgap = 0;
        char type[64] = {0}, subtype[64] = {0}, pgtype[64] = {0}, pgsub[64] = {0};
        bool have_pregap = false;
        // CHT2 entries carry the gaps, the older CHTR ones do not; the absence of both at index i
        // ends the list.
        int r = chd_find_metadata(st->file, "CHT2", i, meta, 255);
        if (r == 1) {
            if (std::sscanf(meta, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d PREGAP:%d PGTYPE:%63s PGSUB:%63s POSTGAP:%d",
                            &track, type, subtype, &frames, &pregap, pgtype, pgsub, &postgap) != 8)
                return Fail(path + ": unreadable CD track metadata \"" + meta + "\"");
            have_pregap = true;
        } else {
            if (r < 0) return Fail(path + ": metadata chain is corrupt");
            r = chd_find_metadata(st->file, "CHTR", i, meta, 255);
            if (r == 0) break;
            if (r < 0) return Fail(path + ": metadata chain is corrupt");
            if (std::sscanf(meta, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d", &track, type, subtype, &frames) != 4)
                return Fail(path + ": unreadable CD track metadata \"" + meta + "\"");
        }
        if (track != int(i) + 1 || frames <= 0)
            return Fail(path + ": track metadata out of order or empty (track " + std::to_string(track) + ")");
        CHDTrackMode mode;
        if (!mode_from_type(type, &mode)) return Fail(path + ": unknown track type " + type);
        CDTrack t;
        t.number = track;
        t.audio = mode == CHD_AUDIO;
        t.pregap_lba = int32_t(p);
        if (!have_pregap || pregap <= 0) {
            st->spans.push_back({int32_t(p), frames, f, mode, true});
            t.start_lba = int32_t(p);
        } else if (pgtype[0] == 'V' || pgtype[0] == 'v') {
            // A type starting with V means the pregap is stored as part of frames. With p 20000,
            // frames 1000 and pregap 150 the track starts at 20150 and p moves on to 21000.
            st->spans.push_back({int32_t(p), frames, f, mode, true});
            t.start_lba = int32_t(p + std::min(frames, pregap));
        } else {
            // A pregap that is not stored takes up disc sectors but no file frames: the same
            // numbers also start the track at 20150, but p moves on to 21150.
            st->spans.push_back({int32_t(p), pregap, 0, mode, false});
            st->spans.push_back({int32_t(p + pregap), frames, f, mode, true});
            t.start_lba = int32_t(p + pregap);
            p += pregap;
        }
        p += frames;
        // The file pads each track to a multiple of 4 frames, so 1001 frames advance f by 1004
        // while p moves by 1001.
        f += (int64_t(frames) + 3) / 4 * 4;
        tracks_.push_back(t);
        if (track == 99) break;
        if (p > 0x7FFFFFFF) return Fail(path + ": track layout too large");
    }
    if (tracks_.empty()) return Fail(path + ": no CD track metadata");
    // Every data span must lie inside the hunks the file holds.
    const int64_t frames_available = int64_t(chd_hunk_count(st->file)) * st->frames_per_hunk;
    for (const auto& s : st->spans)
        if (s.has_data && s.first_frame + s.sector_count > frames_available)
            return Fail(path + ": track data extends past the end of the image");
    st->total_sectors = int32_t(p);
    sector_count_ = uint32_t(p);
    chd_ = std::move(st);
    bin_path_ = path;
    return true;
}

bool read_chd_raw(CHDState* st, uint32_t lba, uint8_t* out, CHDTrackMode* mode) {
    if (!st || !out) return false;
    const CHDSpan* span = nullptr;
    for (const auto& s : st->spans)
        if (int64_t(lba) >= s.first_lba && int64_t(lba) < int64_t(s.first_lba) + s.sector_count) {
            span = &s;
            break;
        }
    if (!span) return false;
    if (mode) *mode = span->mode;
    if (!span->has_data) {
        std::memset(out, 0, 2352);
        return true;
    }
    const int64_t frame = span->first_frame + (int64_t(lba) - span->first_lba);
    // With 8 frames per hunk, frame 10 is in hunk 1 at offset 2 * 2448 = 4896.
    const int64_t hunk = frame / st->frames_per_hunk;
    const size_t offset = size_t(frame % st->frames_per_hunk) * k_frame_bytes;
    if (offset + 2352 > st->buffer.size()) return false;
    if (hunk != st->buffered_hunk) {
        if (!chd_read_hunk(st->file, uint32_t(hunk), st->buffer.data(), st->error)) {
            // A failed read may have overwritten part of the buffer, so it must not count as
            // holding the old hunk.
            st->buffered_hunk = -1;
            return false;
        }
        st->buffered_hunk = int32_t(hunk);
    }
    std::memcpy(out, st->buffer.data() + offset, 2352);
    // CHD stores audio samples big-endian. Swapping in out rather than in the buffer keeps the
    // cached hunk unchanged for the next read.
    if (span->mode == CHD_AUDIO)
        for (size_t i = 0; i < 2352; i += 2) std::swap(out[i], out[i + 1]);
    return true;
}

}  // namespace PS1
