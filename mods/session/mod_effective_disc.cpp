// The effective disc: the session's image with the sector extents and audio
// tracks plug-ins append, and the plan's disc writes and overlays patched into
// every sector read. The drive's hooks, the plug-ins' registrations and the
// ISO 9660 file access through the same image.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "mods/session/mod_plugin_devices.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/image/iso_reader.h"

namespace fs = std::filesystem;

namespace Kelvane {
namespace {

using Write = ModResolution::Write;

constexpr uint32_t k_stored_sector = 2336;  // subheader twice, then 2328 data bytes
constexpr uint32_t k_raw_sector = 2352;
constexpr uint32_t k_user_sector = 2048;
constexpr uint32_t k_lba_limit = 449850;  // MSF 100:00:00
// One below k_lba_limit. append_audio_track compares it with a track's end, so an end of exactly
// 449849 is still accepted.
constexpr uint32_t k_audio_end_limit = 449849;
// Together with the data track, which mod_runtime_cdda_track_count counts as track 1, this gives
// at most 99 tracks.
constexpr uint32_t k_max_audio_tracks = 98;
constexpr uint32_t k_max_image_tracks = 99;
constexpr uint32_t k_max_file_bytes = 737280000;  // 360,000 user sectors
// 2 MiB, a whole multiple of the user sector size. A loop that steps by 2048 bytes therefore lands
// on it exactly, once per 1024 sectors.
constexpr uint32_t k_read_hook_stride = 2u << 20;

RuntimeMods* const s_mods = &mod_runtime_state();

// Finds a resource of the plug-in that is running now. Package, feature and id must all match, so
// one plug-in cannot name another's resource. The pointer is borrowed from the plan. Extents and
// audio tracks keep it after registration, so the plan's bytes must stay in place for as long as
// those entries are used.
bool resource_bytes(const char* id, const uint8_t** data, uint64_t* size) {
    *data = nullptr;
    *size = 0;
    const RuntimeMods& s = *s_mods;
    if (!id || !id[0] || !s.current_plugin || !s.plan.ok || !s.initialized) return false;
    for (const ModResolution::Resource& r : s.plan.resources) {
        if (r.package != s.current_plugin->package || r.feature != s.current_plugin->feature || r.id != id) continue;
        // The first match decides. A resource without loaded bytes fails here and later entries
        // are not tried.
        if (!r.bytes) return false;
        *data = r.bytes->data();
        *size = r.bytes->size();
        return true;
    }
    return false;
}

// The image registrations look at: the derived disc, else the stock one.
bool open_session_image(PS1::ISOReader& reader) {
    const RuntimeMods& s = *s_mods;
    const fs::path& path = s.effective_disc.empty() ? s.session_disc : s.effective_disc;
    return !path.empty() && reader.Open(path.string());
}

// Places a track directly behind the previous one, the first at 150. Tracks of 1000 and 500
// sectors start at 150 and 1150 and end at 1650. A null `data` means that the sound is in the
// session image from `source_lba` on; mod_runtime_read_cdda_sector tells the two kinds apart by
// that pointer.
bool append_audio_track(uint32_t sectors, uint32_t source_lba, const uint8_t* data, uint32_t* start) {
    *start = 0;
    RuntimeMods& s = *s_mods;
    if (sectors == 0 || !s.registration_open || s.audio_tracks.size() >= k_max_audio_tracks) return false;
    const uint32_t first = s.audio_tracks.empty() ? 150 : s.audio_tracks.back().start + s.audio_tracks.back().sectors;
    // The sum is made in 64 bits, since a huge sector count would wrap in 32 bits and pass the
    // limit.
    if (uint64_t(first) + sectors > k_audio_end_limit) return false;
    s.audio_tracks.push_back({first, sectors, source_lba, data});
    *start = first;
    return true;
}

// The sectors of audio track `number` of the image, up to the next track's
// pregap or the image's end; 0 when it is no audio track or empty.
uint32_t image_audio_track(PS1::ISOReader& reader, uint32_t number, uint32_t* start) {
    if (number < 1 || number > reader.TrackCount() || !reader.TrackIsAudio(int32_t(number))) return 0;
    const int32_t first = reader.TrackStartLBA(int32_t(number));
    // The last track has no following pregap to stop at, so the image's sector count ends it.
    const int64_t end = number == reader.TrackCount() ? int64_t(reader.GetSectorCount())
                                                      : int64_t(reader.TrackPregapLBA(int32_t(number) + 1));
    // Also keeps the unsigned conversions below from turning a negative start or length into a
    // huge number.
    if (first < 0 || end <= first) return 0;
    *start = uint32_t(first);
    return uint32_t(end - first);
}

// A spec takes one of two forms: raw sectors inside a resource, or an audio track of the session
// image. Fields that belong to the other form must be zero, otherwise the spec is refused. Nothing
// is appended unless every check passes.
bool append_one_cdda(const PsxModCddaTrackSpec& spec, PS1::ISOReader& image, bool& image_open, uint32_t* start,
                     int32_t* length) {
    if (spec.resource) {
        if (spec.source_track != 0 || spec.sectors == 0) return false;
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        if (!resource_bytes(spec.resource, &data, &size)) return false;
        // The offset is checked first so that the subtraction cannot go below zero, and the
        // product is 64 bits wide so that it cannot wrap. Two sectors need 4704 bytes from the
        // offset on.
        if (spec.offset > size || size - spec.offset < uint64_t(spec.sectors) * k_raw_sector) return false;
        if (!append_audio_track(spec.sectors, 0, data + spec.offset, start)) return false;
        *length = int32_t(spec.sectors);
        return true;
    }
    if (spec.offset != 0 || spec.sectors != 0) return false;
    // The image is opened for the first spec that needs it and then reused for the rest of the
    // batch. A batch made only of resources never opens it.
    if (!image_open && !(image_open = open_session_image(image))) return false;
    uint32_t first = 0;
    const uint32_t count = image_audio_track(image, spec.source_track, &first);
    if (count == 0 || !append_audio_track(count, first, nullptr, start)) return false;
    *length = int32_t(count);
    return true;
}

// Packs two decimal digits into one byte: 59 becomes 59 + 5 * 6 = 89, which is 0x59. Valid for 0
// to 99 only.
uint8_t bcd(uint32_t v) { return uint8_t(v + (v / 10) * 6); }

// Rebuilds the 16 bytes that stored extents leave out, namely the 12-byte sync pattern, the MSF
// address and the mode, and puts the stored 2336 bytes behind them. `out` must hold 2352 bytes.
void build_raw_extent_sector(uint32_t lba, const uint8_t* stored, uint8_t* out) {
    out[0] = 0x00;
    std::memset(out + 1, 0xFF, 10);
    out[11] = 0x00;
    // MSF addresses run 150 sectors ahead of LBAs. LBA 0 becomes 00:02:00, and LBA 449849, the
    // last below k_lba_limit, becomes 449999 or 99:59:74, so the minute still fits bcd().
    const uint32_t a = lba + 150;
    out[12] = bcd(a / 4500);
    out[13] = bcd((a / 75) % 60);
    out[14] = bcd(a % 75);
    out[15] = 2;
    std::memcpy(out + 16, stored, k_stored_sector);
}

// The result points into the vector, so another appended extent may invalidate it.
const RuntimeMods::DiscExtent* extent_for(uint32_t lba) {
    for (const RuntimeMods::DiscExtent& e : s_mods->disc_extents)
        if (lba >= e.start && lba - e.start < e.sectors) return &e;
    return nullptr;
}

bool write_in_pass(const Write& w, bool raw) {
    return w.target == (raw ? ModPatchTarget::disc_raw : ModPatchTarget::disc_user);
}

// One pass of the guarded writes and the overlays listed for the sector.
void patch_pass(RuntimeMods& s, uint32_t lba, bool raw, uint8_t* buffer, uint32_t length) {
    const RuntimeMods::SectorIndex& writes = raw ? s.raw_write_index : s.user_write_index;
    const RuntimeMods::SectorIndex& overlays = raw ? s.raw_overlay_index : s.user_overlay_index;
    if (writes.empty() && overlays.empty()) return;
    const auto w_it = writes.find(lba);
    const auto o_it = overlays.find(lba);
    if (w_it == writes.end() && o_it == overlays.end()) return;
    const uint64_t window = uint64_t(lba) * length, window_end = window + length;
    auto inside = [&](const Write& w) {
        // A write counts only when its expected bytes lie wholly within this sector's window; the
        // guard loop below could otherwise read outside the buffer.
        return write_in_pass(w, raw) && w.address >= window && w.address + w.expected.size() <= window_end;
    };
    // Two loops on purpose: every guard of the sector is compared before this pass changes a byte.
    // In a single loop, a mismatch in a later write would leave earlier ones applied, and an
    // earlier replacement could upset a later guard.
    if (w_it != writes.end()) {
        for (const uint64_t i : w_it->second) {
            const Write& w = s.plan.writes[size_t(i)];
            if (!inside(w)) continue;
            const size_t at = size_t(w.address - window);
            for (size_t k = 0; k < w.expected.size(); ++k) {
                if (buffer[at + k] == w.expected[k]) continue;
                std::fprintf(stderr,
                             "kelvane: disc mod plan %s rejected at LBA %u+%zu (expected-byte guard failed; disc "
                             "overlay disabled)\n",
                             s.plan.fingerprint.c_str(), lba, at + k);
                // Nothing in this file clears the flag. From here on patch_committed_disc_sector
                // returns at once for every sector, and read_effective_user_sector reports
                // failure.
                s.disc_overlay_disabled = true;
                return;
            }
        }
        for (const uint64_t i : w_it->second) {
            const Write& w = s.plan.writes[size_t(i)];
            if (!inside(w)) continue;
            const size_t at = size_t(w.address - window);
            // Without fields the whole replacement is copied. With fields only those byte runs
            // change, each at an offset from the write's address, and the guarded bytes between
            // them stay as read.
            if (w.fields.empty()) {
                std::memcpy(buffer + at, w.replacement.data(), w.replacement.size());
                continue;
            }
            for (const Write::Field& f : w.fields) std::memcpy(buffer + at + f.offset, f.bytes.data(), f.bytes.size());
        }
    }
    // Overlays carry no guard and come after the writes, so an overlay wins where both touch a
    // byte, and a later overlay in the list wins over an earlier one.
    if (o_it == overlays.end()) return;
    for (const uint64_t i : o_it->second) {
        const ModResolution::Overlay& o = s.plan.overlays[size_t(i)];
        // An overlay may span sectors, so only its overlap with this window is copied. With 200
        // bytes at user offset 4000, LBA 1 (2048 to 4096) takes the first 96 bytes, and LBA 2
        // takes the other 104 from payload offset 96.
        const uint64_t from = std::max(o.offset, window);
        const uint64_t to = std::min(o.offset + o.payload.size(), window_end);
        if (from >= to) continue;
        std::memcpy(buffer + (from - window), o.payload.data() + (from - o.offset), size_t(to - from));
    }
}

// Also used by the file reads, which patch whether or not the drive does yet.
void patch_committed_disc_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length) {
    RuntimeMods& s = *s_mods;
    if (!s.initialized || length == 0 || !buffer || s.disc_overlay_disabled) return;
    // Mode 2 Form 1: the user-data writes reach raw reads through a second pass.
    const bool form1 = raw && length >= 2072 && buffer[15] == 2 && !(buffer[18] & 0x20);
    patch_pass(s, lba, raw != 0, buffer, length);
    if (form1 && !s.disc_overlay_disabled) patch_pass(s, lba, false, buffer + 24, k_user_sector);
}

// One user sector of the file system as the guest sees it; false when it
// cannot be read, is no data sector, or the disc patches are off for good.
bool read_effective_user_sector(PS1::ISOReader& reader, uint32_t lba, uint8_t* out) {
    uint8_t raw[k_raw_sector];
    if (reader.ReadRawSector(lba, raw)) {
        const uint8_t mode = raw[15];
        // Accepts Mode 1 and Mode 2 Form 1, the layouts that carry 2048 user bytes. Audio and Form
        // 2 sectors are refused.
        if (mode != 1 && !(mode == 2 && !(raw[18] & 0x20))) return false;
        patch_committed_disc_sector(lba, 1, raw, k_raw_sector);
        std::memcpy(out, raw + (mode == 1 ? 16 : 24), k_user_sector);
        // The raw call adds the user pass for Mode 2 Form 1 only, so Mode 1 needs its own here.
        // Doing it for both would check the guards against bytes that are already patched.
        if (mode == 1) patch_committed_disc_sector(lba, 0, out, k_user_sector);
    } else {
        // When no raw sector can be had, the user-data patches still apply, but the raw ones
        // cannot.
        if (!reader.ReadSector(lba, out)) return false;
        patch_committed_disc_sector(lba, 0, out, k_user_sector);
    }
    // The flag may have been set by the calls just above, so a failed guard also fails the read
    // that met it.
    return !s_mods->disc_overlay_disabled;
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ASCII only and independent of the locale, so matching gives the same result on every host.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

struct FoundFile {
    uint32_t lba = 0;
    uint32_t size = 0;
    bool directory = false;
};

// The record in directory `dir` named `component` (upper case). Records come
// from the disc: every length is bounded before it is used.
enum class Lookup { found, missing, broken };
Lookup find_in_directory(PS1::ISOReader& reader, const FoundFile& dir, const std::string& component, FoundFile* out) {
    // Rounds up to whole sectors, so 2049 bytes take 2. The 64-bit sum keeps a size near the
    // 32-bit limit from wrapping to a small count.
    const uint32_t sectors = uint32_t((uint64_t(dir.size) + 2047) / 2048);
    uint8_t sector[k_user_sector];
    for (uint32_t k = 0; k < sectors; ++k) {
        if (!read_effective_user_sector(reader, dir.lba + k, sector)) return Lookup::broken;
        uint32_t at = 0;
        while (at < k_user_sector) {
            const uint32_t length = sector[at];
            // Directory records do not cross a sector boundary. A zero length means that the rest
            // of this sector is padding, and the search goes on in the next one.
            if (length == 0) break;
            // 33 fixed bytes plus a name of at least one byte make 34. This check also guarantees
            // that the name length at offset 32 lies within the sector.
            if (length < 34 || at + length > k_user_sector) return Lookup::broken;
            const uint32_t name_length = sector[at + 32];
            if (length < 33 + name_length) return Lookup::broken;
            const uint8_t* record = sector + at;
            std::string name(reinterpret_cast<const char*>(record + 33), name_length);
            // A one-byte name of 0 or 1 is the directory's own entry or its parent's. Clearing it
            // makes the search skip both.
            if (name_length == 1 && (name[0] == '\0' || name[0] == '\1')) name.clear();
            // Drops the version suffix, so "DATA.BIN;1" is compared as "DATA.BIN". The caller's
            // component is not cut, so a path that spells out ";1" finds nothing.
            name = name.substr(0, name.find(';'));
            for (char& c : name) c = upper(c);
            if (!name.empty() && name == component) {
                // The extent and the size are each stored in both byte orders, little-endian
                // first, so the low halves at offsets 2 and 10 are read.
                out->lba = le32(record + 2);
                out->size = le32(record + 10);
                out->directory = (record[25] & 0x02) != 0;
                return Lookup::found;
            }
            at += length;
        }
    }
    return Lookup::missing;
}

// Walks the path from the root directory, one component at a time. Every sector goes through
// read_effective_user_sector, so patched directory records are followed too.
bool find_effective_file(PS1::ISOReader& reader, const std::string& path, FoundFile* out) {
    uint8_t pvd[k_user_sector];
    if (!read_effective_user_sector(reader, 16, pvd)) return false;
    if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return false;
    // The root's directory record starts at byte 156 of the volume descriptor, so its extent is at
    // 156 + 2 and its size at 156 + 10.
    FoundFile current{le32(pvd + 158), le32(pvd + 166), true};
    size_t at = 0;
    // `end` is the next separator or the end of the path, and `at` moves one past it, which ends
    // the loop after the last component. "\DATA/A.BIN" gives an empty part, DATA and A.BIN. An
    // empty path yields the root itself, which open_and_find refuses as a directory.
    while (at <= path.size()) {
        const size_t end = std::min(path.find_first_of("/\\", at), path.size());
        std::string component = path.substr(at, end - at);
        at = end + 1;
        if (component.empty()) continue;
        for (char& c : component) c = upper(c);
        if (!current.directory || (uint64_t(current.size) + 2047) / 2048 == 0) return false;
        FoundFile next;
        if (find_in_directory(reader, current, component, &next) != Lookup::found) return false;
        current = next;
    }
    *out = current;
    return true;
}

// Opens the mounted disc and finds a plain file in it. Without a session disc
// and without the front end's answer (no mod session, or none yet) the drive's
// own disc is read, as the resident pack needs in every run.
bool open_and_find(PS1::ISOReader& own, PS1::ISOReader*& reader, const std::string& path, FoundFile* file,
                   const char** why) {
    bool from_front_end = false;
    // `from_front_end` separates the two meanings of an empty path: with it set no disc is
    // mounted, without it the drive's own reader is used.
    const fs::path disc = mounted_disc_path(&from_front_end);
    reader = &own;
    if (disc.empty() && !from_front_end) reader = cdrom_mounted_reader();
    if (!reader || (disc.empty() && from_front_end)) {
        *why = "no disc mounted";
        return false;
    }
    // `own` has to be opened here, whereas the drive's reader must be open already. `reader` may
    // point at `own`, so the caller keeps `own` alive while it reads.
    if (reader == &own ? !own.Open(disc.string()) : !reader->IsOpen()) {
        *why = "cannot open disc";
        return false;
    }
    if (!find_effective_file(*reader, path, file) || file->directory) {
        *why = "not found on the disc";
        return false;
    }
    return true;
}

}  // namespace

// Reads whole sectors, so `out` is a multiple of 2048 bytes long while `size` keeps the exact file
// length. `lba` and `size` are set as soon as the file is found, even if its size is then refused,
// and a failed sector read leaves `out` partly filled.
bool mod_runtime_read_disc_file_sectors(const std::string& name, uint32_t size_limit, std::vector<uint8_t>& out,
                                        uint32_t& lba, uint32_t& size, std::string* error) {
    out.clear();
    lba = size = 0;
    auto fail = [&](const std::string& reason) {
        if (error) *error = name + ": " + reason;
        return false;
    };
    try {
        PS1::ISOReader own;
        PS1::ISOReader* reader = nullptr;
        FoundFile f;
        const char* why = nullptr;
        if (!open_and_find(own, reader, name, &f, &why)) return fail(why);
        lba = f.lba;
        size = f.size;
        // A `size_limit` of 0 adds no limit of its own; k_max_file_bytes still holds.
        if (f.size == 0 || f.size > k_max_file_bytes || (size_limit != 0 && f.size > size_limit))
            return fail("unsupported size " + std::to_string(f.size));
        const uint32_t sectors = (f.size + 2047) / 2048;
        out.assign(size_t(sectors) * 2048, 0);
        for (uint32_t i = 0; i < sectors; ++i)
            if (!read_effective_user_sector(*reader, f.lba + i, out.data() + size_t(i) * 2048))
                return fail("unreadable sector " + std::to_string(f.lba + i));
        return true;
    } catch (const std::exception& ex) {
        return fail(ex.what());
    }
}

}  // namespace Kelvane

using namespace Kelvane;

// Returns a view of the plan's bytes, not a copy. Outputs that were passed are cleared on failure.
extern "C" int psx_mod_current_resource_bytes(const char* resource, const uint8_t** data, uint64_t* size) {
    if (!data || !size) {
        if (data) *data = nullptr;
        if (size) *size = 0;
        return 0;
    }
    return resource_bytes(resource, data, size) ? 1 : 0;
}

// The first extent starts where the session image ends, and later ones follow without gaps. On an
// image of 200000 sectors, extents of 100 and 50 sectors start at 200000 and 200100. `start` stays
// 0 on failure, and the state changes only after every check has passed.
extern "C" int psx_mod_append_disc_extent(const char* resource, uint64_t offset, uint32_t sectors, uint32_t* start) {
    if (!start) return 0;
    *start = 0;
    RuntimeMods& s = *s_mods;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (sectors == 0 || !s.registration_open || !resource_bytes(resource, &data, &size)) return 0;
    if (offset > size || size - offset < uint64_t(sectors) * k_stored_sector) return 0;
    uint32_t first = 0, base = s.disc_extent_base;
    // The image is opened only for the first extent, which fixes the base for the others.
    if (s.disc_extents.empty()) {
        PS1::ISOReader image;
        if (!open_session_image(image) || image.TrackCount() >= k_max_image_tracks) return 0;
        first = base = image.GetSectorCount();
        if (first == 0) return 0;
    } else {
        first = s.disc_extents.back().start + s.disc_extents.back().sectors;
    }
    if (uint64_t(first) + sectors > k_lba_limit) return 0;
    const uint8_t* stored = data + offset;
    for (uint32_t k = 0; k < sectors; ++k) {
        // A Mode 2 subheader is four bytes stored twice. Sectors whose copies differ are refused,
        // which also catches most data with another layout or a wrong offset.
        const uint8_t* sub = stored + size_t(k) * k_stored_sector;
        if (std::memcmp(sub, sub + 4, 4) != 0) return 0;
    }
    s.disc_extents.push_back({first, sectors, stored});
    s.disc_extent_base = base;
    *start = first;
    return 1;
}

// All or nothing: either every spec gets its track, or the list returns to its former length and
// all outputs are zero.
extern "C" int psx_mod_append_cdda_tracks(const PsxModCddaTrackSpec* specs, uint32_t count, uint32_t* starts,
                                          int32_t* lengths) {
    // The count is bounded before the fills, which trust it as the length of both output arrays.
    if (count == 0 || count > k_max_audio_tracks || !starts || !lengths) return 0;
    std::fill(starts, starts + count, 0u);
    std::fill(lengths, lengths + count, 0);
    RuntimeMods& s = *s_mods;
    if (!specs || !s.registration_open || s.audio_tracks.size() + count > k_max_audio_tracks) return 0;
    const size_t before = s.audio_tracks.size();
    PS1::ISOReader image;
    bool image_open = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (append_one_cdda(specs[i], image, image_open, &starts[i], &lengths[i])) continue;
        // Tracks appended earlier in this batch are taken off again, so the next registration
        // starts where this one began.
        s.audio_tracks.resize(before);
        std::fill(starts, starts + count, 0u);
        std::fill(lengths, lengths + count, 0);
        return 0;
    }
    return 1;
}

// Opens the gate for the drive's hooks below. Until then they report no extents, no tracks and no
// patches, while file reads are already patched.
extern "C" void mod_runtime_enable_disc_patches(void) { s_mods->disc_patches_enabled = true; }

extern "C" uint32_t mod_runtime_disc_extent_start(void) {
    const RuntimeMods& s = *s_mods;
    return s.disc_patches_enabled && !s.disc_extents.empty() ? s.disc_extent_base : 0;
}

extern "C" uint32_t mod_runtime_disc_sector_count(uint32_t image_sectors) {
    const RuntimeMods& s = *s_mods;
    if (!s.disc_patches_enabled || s.disc_extents.empty() || s.disc_extent_base == 0) return image_sectors;
    const RuntimeMods::DiscExtent& last = s.disc_extents.back();
    // The extents can only lengthen the disc; a larger count from the caller is kept.
    return std::max(image_sectors, last.start + last.sectors);
}

// Returns 1 when the sector belongs to an extent and the buffer was filled. On 0 the buffer is
// untouched and the caller has to get the sector elsewhere. No plan patches are applied here.
extern "C" int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buffer, uint32_t length) {
    const RuntimeMods& s = *s_mods;
    if (!buffer || length < (raw ? k_raw_sector : k_user_sector)) return 0;
    if (!s.disc_patches_enabled || s.disc_extents.empty() || s.disc_extent_base == 0) return 0;
    const RuntimeMods::DiscExtent* e = extent_for(lba);
    if (!e) return 0;
    // Stored sectors begin at the subheader, so raw output needs the 16 bytes before it rebuilt,
    // and user data starts 8 bytes in.
    const uint8_t* stored = e->data + size_t(lba - e->start) * k_stored_sector;
    if (raw)
        build_raw_extent_sector(lba, stored, buffer);
    else
        std::memcpy(buffer, stored + 8, k_user_sector);
    return 1;
}

extern "C" void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length) {
    if (s_mods->disc_patches_enabled) patch_committed_disc_sector(lba, raw, buffer, length);
}

extern "C" uint32_t mod_runtime_cdda_track_count(void) {
    const RuntimeMods& s = *s_mods;
    // The extra 1 is track 1, which is not in audio_tracks. 0 means that the image's own track
    // list applies.
    return s.disc_patches_enabled && !s.audio_tracks.empty() ? uint32_t(1 + s.audio_tracks.size()) : 0;
}

extern "C" uint32_t mod_runtime_cdda_track_start(uint32_t track) {
    const RuntimeMods& s = *s_mods;
    if (!mod_runtime_cdda_track_count()) return 0;
    // Track 0 asks for the end of the last track, the point where the lead-out begins.
    if (track == 0) return s.audio_tracks.back().start + s.audio_tracks.back().sectors;
    // Audio starts at track 2, which is entry 0. Track 1 must be ruled out first because `track -
    // 2` would wrap.
    if (track == 1 || track - 2 >= s.audio_tracks.size()) return 0;
    return s.audio_tracks[track - 2].start;
}

// Returns 1 when `buffer` holds the sector, 2 when the caller must read the image at `image_lba`
// instead, and 0 when no appended track covers the LBA.
extern "C" int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buffer, uint32_t length, uint32_t* image_lba) {
    if (!buffer || !image_lba || length < k_raw_sector || !mod_runtime_cdda_track_count()) return 0;
    for (const RuntimeMods::AudioTrack& t : s_mods->audio_tracks) {
        if (lba < t.start || lba - t.start >= t.sectors) continue;
        if (t.data) {
            std::memcpy(buffer, t.data + size_t(lba - t.start) * k_raw_sector, k_raw_sector);
            return 1;
        }
        *image_lba = t.source_lba + (lba - t.start);
        return 2;
    }
    return 0;
}

// A null buffer with capacity 0 asks for the size alone. `size` is set only on success, so a
// buffer that is too small reports 0 and not the size needed.
extern "C" int psx_mod_read_disc_file(const char* path, uint8_t* buffer, uint32_t capacity, uint32_t* size) {
    if (size) *size = 0;
    if (!path || !path[0] || !size || (!buffer && capacity != 0)) return 0;
    try {
        PS1::ISOReader own;
        PS1::ISOReader* reader = nullptr;
        FoundFile f;
        const char* why = nullptr;
        if (!open_and_find(own, reader, path, &f, &why) || f.size == 0 || f.size > k_max_file_bytes) return 0;
        if (!buffer) {
            *size = f.size;
            return 1;
        }
        if (capacity < f.size) return 0;
        void (*hook)(void) = mod_runtime_disc_read_hook();
        uint8_t sector[k_user_sector];
        for (uint32_t offset = 0; offset < f.size; offset += k_user_sector) {
            // Runs before the first sector and again every 2 MiB, with a last call after the loop,
            // so a long read regularly hands control to the hook.
            if (hook && offset % k_read_hook_stride == 0) hook();
            if (!read_effective_user_sector(*reader, f.lba + offset / k_user_sector, sector)) return 0;
            // Goes through a local sector because the last one may be cut short: a file of 5000
            // bytes copies 2048, 2048 and 904, and nothing is written past its size. A read that
            // fails midway leaves the earlier sectors in the buffer.
            std::memcpy(buffer + offset, sector, std::min(k_user_sector, f.size - offset));
        }
        if (hook) hook();
        *size = f.size;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// Looks the file up without reading its contents. The size bound shared with the reads also keeps
// the size within int32_t.
extern "C" int psx_mod_disc_file_extent(const char* name, int32_t* out_lba, int32_t* out_size) {
    if (out_lba) *out_lba = 0;
    if (out_size) *out_size = 0;
    if (!name || !name[0] || !out_lba || !out_size) return 0;
    try {
        PS1::ISOReader own;
        PS1::ISOReader* reader = nullptr;
        FoundFile f;
        const char* why = nullptr;
        if (!open_and_find(own, reader, name, &f, &why) || f.size == 0 || f.size > k_max_file_bytes) return 0;
        *out_lba = int32_t(f.lba);
        *out_size = int32_t(f.size);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}
