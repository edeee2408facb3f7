// Disc identification: which disc this is (serial, region, volume), whether it
// is the one expected, and a fingerprint of its track layout for netplay.
#include "runtime/cdrom/identify/disc_identify.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/image/cue_sheet.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "runtime/host/file_open.h"

namespace Kelvane {

namespace {

// Both scan limits cover the same amount of data: 8192 sectors of 2048 bytes are 16 MiB.
constexpr uint64_t k_scan_bytes = 16ull << 20;
constexpr uint32_t k_chd_scan_sectors = 8192;
constexpr size_t k_crc_block = 1u << 20;
// The primary volume descriptor sits in sector 16. In a raw image each sector takes 2352 bytes and
// its user data starts 24 bytes in, after the sync, header and subheader; a cooked image stores
// only the 2048 user bytes.
constexpr uint64_t k_raw_pvd_offset = 16 * 2352 + 24;  // 37,656
constexpr uint64_t k_cooked_pvd_offset = 16 * 2048;    // 32,768

// Reset at the start of identify_disc and raised only by file_read_at, so reads made through
// ISOReader, for the track layout or a CHD, are not in it.
uint64_t s_file_bytes;  // bytes the last identification read from the image file

// Type 1 marks the primary descriptor, followed by the standard identifier and version 1.
bool is_pvd(const uint8_t* s) { return s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1; }

// The identifier is a fixed 32-byte field padded with spaces, so the padding is cut from the end.
std::string volume_id_of(const uint8_t* pvd) {
    std::string v(reinterpret_cast<const char*>(pvd + 40), 32);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    return v;
}

std::string upper(std::string s) {
    // The cast keeps bytes above 0x7F from reaching toupper as negative values, which is
    // undefined.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string hex_lower(const uint8_t* d, size_t n) {
    static const char k_hex[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += k_hex[d[i] >> 4];
        s += k_hex[d[i] & 15];
    }
    return s;
}

bool contains(const std::vector<uint8_t>& buf, const std::string& needle) {
    // An empty needle would match at the start of the buffer, so it is turned down here.
    if (needle.empty() || needle.size() > buf.size()) return false;
    const uint8_t* end = buf.data() + buf.size();
    const uint8_t* hit =
        std::search(buf.data(), end, needle.begin(), needle.end(), [](uint8_t a, char b) { return a == uint8_t(b); });
    return hit != end;
}

// Looks for the expected serial as given and in its boot file spelling: SLUS-01234 is also
// searched as SLUS_012.34. Only the expected text is put in upper case; the image bytes are
// compared as they are. The boot serial counts as a match too, so it has to be settled before this
// call.
void search_expected_id(DiscIdentity& id, const std::vector<uint8_t>& buf, const std::string& expected) {
    const std::string want = upper(expected);
    std::string alt = want;
    if (want.size() == 10 && want[4] == '-')
        alt = want.substr(0, 4) + "_" + want.substr(5, 3) + "." + want.substr(8, 2);
    id.expected_id_found =
        contains(buf, want) || contains(buf, alt) || (!id.boot_serial.empty() && id.boot_serial == want);
}

// The track layout as text; its SHA-256 is the TOC fingerprint.
std::string toc_text(PS1::ISOReader& r, int32_t tracks, uint32_t leadout) {
    // This text is hashed byte for byte, so any change to its wording, order or line ends changes
    // every fingerprint and breaks the match with stored ones. The first line carries a format
    // version for that reason.
    std::string t = "kelvane-toc-v1\ntracks=" + std::to_string(tracks) + "\nleadout=" + std::to_string(leadout) + "\n";
    for (int32_t i = 1; i <= tracks; ++i)
        t += "t=" + std::to_string(i) + ",a=" + (r.TrackIsAudio(i) ? "1" : "0") +
             ",start=" + std::to_string(r.TrackStartLBA(i)) + ",pregap=" + std::to_string(r.TrackPregapLBA(i)) + "\n";
    return t;
}

// Fills the track count, lead-out and fingerprint, and takes the boot serial from SYSTEM.CNF when
// the disc has a volume descriptor. It runs before the image scan, which looks for a serial only
// if this one came out empty.
void inspect_toc(DiscIdentity& id, const std::string& mount_path) {
    PS1::ISOReader r;
    if (!r.Open(mount_path)) {
        id.toc_ok = false;
        if (id.error.empty())
            id.error = "Could not mount the disc image for TOC inspection (missing track FILE or unreadable cue).";
        return;
    }
    // Set as soon as the image mounts: a disc without a volume descriptor still gets its layout
    // and fingerprint.
    id.toc_ok = true;
    uint8_t sector[2048];
    if (r.ReadSector(16, sector) && is_pvd(sector)) {
        std::vector<uint8_t> cnf(4096);
        const uint64_t n = r.ReadFile("SYSTEM.CNF", cnf.data(), cnf.size());
        id.boot_serial = scan_boot_serial(cnf.data(), size_t(n));
    }
    const uint32_t count = r.TrackCount();
    // A reader that reports no tracks is treated as having one, so the fingerprint text always has
    // at least one track line.
    id.tracks = count < 1 ? 1 : int32_t(count);
    id.leadout = r.GetSectorCount();
    const std::string text = toc_text(r, id.tracks, id.leadout);
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    id.toc_fingerprint = hex_lower(digest, 32);
}

// Works on decoded sectors from ISOReader, not on the bytes of the CHD file. A failure leaves what
// was found before it in place and puts the reason in id.error.
void identify_chd(DiscIdentity& id, const std::string& mount_path, const std::string& expected_id,
                  uint32_t expected_crc, bool compute_crc) {
    PS1::ISOReader r;
    if (!r.Open(mount_path)) {
        id.error = "Could not open or decode the CHD disc image.";
        return;
    }
    id.image_opened = true;
    uint8_t pvd[2048];
    if (!r.ReadSector(16, pvd) || !is_pvd(pvd)) {
        id.error = "No ISO9660 CD001 header was found in the CHD data track.";
        id.region = region_from_serial(expected_id);
        return;
    }
    id.iso9660 = true;
    id.volume_id = volume_id_of(pvd);
    const uint32_t total = r.GetSectorCount();
    // A disc shorter than the scan limit is scanned whole.
    const uint32_t n = total < k_chd_scan_sectors ? total : k_chd_scan_sectors;
    std::vector<uint8_t> buf(size_t(n) * 2048);
    bool scanned = true;
    for (uint32_t lba = 0; lba < n && scanned; ++lba) scanned = r.ReadSector(lba, buf.data() + size_t(lba) * 2048);
    if (!scanned) {
        id.error = "The CHD header is present, but its data track could not be scanned.";
    } else {
        if (id.boot_serial.empty()) id.boot_serial = scan_boot_serial(buf.data(), buf.size());
        if (id.expected_id_given) search_expected_id(id, buf, expected_id);
    }
    // The serial found on the disc decides the region; the expected one stands in only when none
    // was found.
    id.region = region_from_serial(!id.boot_serial.empty() ? id.boot_serial : expected_id);
    if (!compute_crc) return;
    // The checksum runs over the full 2352 bytes of every sector up to the lead-out, not just the
    // scanned part. Starting from all ones and inverting at the end gives the same value as
    // crc32_compute over the sectors joined together.
    uint32_t crc = 0xFFFFFFFFu;
    uint8_t raw[2352];
    for (uint32_t lba = 0; lba < total; ++lba) {
        if (!r.ReadRawSector(lba, raw)) {
            id.crc_computed = false;
            id.error = "The CHD opened, but a raw sector could not be decoded.";
            return;
        }
        crc = crc32_update(crc, raw, sizeof raw);
    }
    id.crc32 = ~crc;
    id.crc_computed = true;
    if (id.has_expected_crc) id.crc_matches = id.crc32 == expected_crc;
}

// Reads up to n bytes at off; answers the count read.
size_t file_read_at(std::FILE* f, uint64_t off, void* out, size_t n) {
    if (std::fseek(f, long(off), SEEK_SET) != 0) return 0;
    const size_t got = std::fread(out, 1, n, f);
    // Short reads count as well, with the bytes they did deliver.
    s_file_bytes += got;
    return got;
}

// Returns false when the file does not open.
bool identify_file(DiscIdentity& id, const DiscPathResolution& res, const std::string& expected_id,
                   uint32_t expected_crc, bool compute_crc) {
    // A cue sheet whose files are missing resolves to itself; its text is
    // never disc data, so it counts as an image that does not open.
    std::FILE* f =
        path_has_extension_ci(res.data_path, ".cue") ? nullptr : psx::open_input_file(res.data_path.string().c_str(), psx::InputFile::regular_or_block_device);
    if (!f) {
        id.error = !res.message.empty() ? res.message : "Could not open the disc image or its CUE-referenced BIN file.";
        return false;
    }
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    // A failed or zero position gives size 0; both probes below are then skipped and the image
    // ends up as having no ISO9660 header.
    const uint64_t size = end > 0 ? uint64_t(end) : 0;
    id.image_opened = true;
    // The scan window is read once; the descriptor probes take their bytes
    // from it when it holds them, so the image is read no further than 16 MiB.
    const size_t scan = size_t(size < k_scan_bytes ? size : k_scan_bytes);
    std::vector<uint8_t> buf(scan);
    const bool scanned = file_read_at(f, 0, buf.data(), scan) == scan;
    // Both descriptor offsets lie well inside the window, so the direct read is used only when the
    // window read came back short.
    auto probe = [&](uint64_t off, uint8_t* out) {
        if (scanned && off + 2048 <= scan) {
            std::memcpy(out, buf.data() + off, 2048);
            return is_pvd(out);
        }
        return file_read_at(f, off, out, 2048) == 2048 && is_pvd(out);
    };
    uint8_t pvd[2048];
    bool found = false;
    // The raw layout is tried first and needs 39,704 bytes; the cooked one needs 34,816. The size
    // tests keep a probe from running past the end of a small file.
    if (size >= k_raw_pvd_offset + 2048) found = probe(k_raw_pvd_offset, pvd);
    if (!found && size >= k_cooked_pvd_offset + 2048) found = probe(k_cooked_pvd_offset, pvd);
    if (!found) {
        id.error = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
        id.region = region_from_serial(expected_id);
        std::fclose(f);
        // True only says that the file opened; the absent header is reported through id.error and
        // iso9660.
        return true;
    }
    id.iso9660 = true;
    id.volume_id = volume_id_of(pvd);
    if (!scanned) {
        id.error = "The ISO header is present, but the image could not be scanned.";
    } else {
        if (id.boot_serial.empty()) id.boot_serial = scan_boot_serial(buf.data(), buf.size());
        if (id.expected_id_given) search_expected_id(id, buf, expected_id);
    }
    id.region = region_from_serial(!id.boot_serial.empty() ? id.boot_serial : expected_id);
    if (compute_crc) {
        // The checksum makes a second pass from byte 0 over the file as stored, in 1 MiB blocks,
        // and goes beyond the scan window. These bytes are added to s_file_bytes too.
        std::vector<uint8_t> block(k_crc_block);
        uint32_t crc = 0xFFFFFFFFu;
        uint64_t off = 0;
        for (;;) {
            const size_t got = file_read_at(f, off, block.data(), block.size());
            if (got == 0) break;
            crc = crc32_update(crc, block.data(), got);
            off += got;
        }
        id.crc32 = ~crc;
        id.crc_computed = true;
        if (id.has_expected_crc) id.crc_matches = id.crc32 == expected_crc;
    }
    std::fclose(f);
    return true;
}

}  // namespace

// Decides by the first four characters in either case, so slus-01234 gives NTSC-U. A shorter text
// or an unlisted prefix gives an empty string.
std::string region_from_serial(const std::string& serial) {
    if (serial.size() < 4) return "";
    const std::string p = upper(serial.substr(0, 4));
    if (p == "SCUS" || p == "SLUS" || p == "LSP9") return "NTSC-U";
    if (p == "SCES" || p == "SLES" || p == "SCED" || p == "SLED") return "PAL";
    if (p == "SCPS" || p == "SLPS" || p == "SLPM" || p == "SCPM" || p == "ESPM") return "NTSC-J";
    return "";
}

// Finds a boot path and turns its file name into a serial: cdrom:\SLUS_012.34;1 becomes
// SLUS-01234. The tag matches in either case, and a path that does not yield a serial sends the
// search on to the next tag.
std::string scan_boot_serial(const uint8_t* data, size_t size) {
    if (!data) return "";
    static const char k_tag[] = "cdrom:";
    for (size_t i = 0; i + 6 < size; ++i) {
        bool match = true;
        for (size_t k = 0; k < 6 && match; ++k) match = std::tolower(data[i + k]) == k_tag[k];
        if (!match) continue;
        size_t p = i + 6;
        while (p < size && (data[p] == '\\' || data[p] == '/')) ++p;
        std::string got;
        // The length cap stops the copy at 33 characters when a tag is followed by data with no
        // terminator.
        for (; p < size && got.size() <= 32; ++p) {
            const uint8_t c = data[p];
            if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
            got += char(c);
        }
        // Folders in front of the file name are dropped, or their letters would end up in the
        // serial.
        const size_t slash = got.find_last_of("\\/");
        if (slash != std::string::npos) got = got.substr(slash + 1);
        std::string alnum;
        for (char c : got)
            if (std::isalnum(static_cast<unsigned char>(c))) alnum += char(std::toupper(static_cast<unsigned char>(c)));
        // Punctuation is gone by now, and the name must start with four letters and five digits.
        // PSX.EXE leaves only six characters and is passed over; anything after the ninth
        // character is ignored.
        if (alnum.size() >= 9) {
            bool ok = true;
            for (int k = 0; k < 4; ++k) ok = ok && std::isalpha(static_cast<unsigned char>(alnum[k]));
            for (int k = 4; k < 9; ++k) ok = ok && std::isdigit(static_cast<unsigned char>(alnum[k]));
            if (ok) return alnum.substr(0, 4) + "-" + alnum.substr(4, 5);
        }
    }
    return "";
}

// The tests run in order and the first that fails supplies the message. The mount test comes first
// because the track count, lead-out and fingerprint are filled only when the image mounted. A
// required track count below 1 or an empty fingerprint turns that test off.
void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect& e) {
    id.netplay_ok = true;
    id.netplay_message.clear();
    char msg[160];
    if (!id.toc_ok) {
        id.netplay_message = "Disc TOC could not be opened for netplay.";
    } else if (e.require_cue && (id.fell_back || !id.is_cue)) {
        id.netplay_message =
            "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.";
    } else if (e.required_tracks >= 1 && id.tracks != e.required_tracks) {
        std::snprintf(msg, sizeof msg,
                      "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).",
                      int(id.tracks), int(e.required_tracks));
        id.netplay_message = msg;
    } else if (e.check_leadout && id.leadout != e.required_leadout) {
        std::snprintf(msg, sizeof msg, "Disc lead-out LBA %u != required %u.", unsigned(id.leadout),
                      unsigned(e.required_leadout));
        id.netplay_message = msg;
    } else if (!e.required_fingerprint.empty() && e.required_fingerprint != id.toc_fingerprint) {
        id.netplay_message = "Disc TOC fingerprint does not match this build's required dump.";
    } else {
        // Only a disc that passes every test leaves here; each other branch falls through to the
        // line that clears netplay_ok.
        return;
    }
    id.netplay_ok = false;
}

// Resolves the chosen path, inspects the track layout, then identifies the image contents by file
// type. Failures are reported in the returned record, and standard exceptions are caught and
// turned into its error text.
DiscIdentity identify_disc(const std::filesystem::path& chosen, const std::string& expected_id, uint32_t expected_crc,
                           bool has_expected_crc, bool compute_crc, const NetplayDiscExpect* expect) {
    DiscIdentity id;
    s_file_bytes = 0;
    try {
        id.expected_id_given = !expected_id.empty();
        id.has_expected_crc = has_expected_crc;
        const DiscPathResolution res = resolve_disc_path(chosen);
        id.is_cue = res.is_cue;
        id.fell_back = res.fell_back;
        id.owning_cue_used = res.owning_cue_used;
        const std::string mount = res.mount_path.string();
        // Has to come before the content step, which keeps a boot serial already found here.
        inspect_toc(id, mount);
        if (path_has_extension_ci(res.mount_path, ".chd")) {
            identify_chd(id, mount, expected_id, expected_crc, compute_crc);
        } else if (!identify_file(id, res, expected_id, expected_crc, compute_crc)) {
            // With no expectation given, netplay is refused only if neither the data file nor the
            // track layout could be opened.
            if (!expect && !id.toc_ok) id.netplay_ok = false;
        }
        // A CHD is held to the expectation by its own track layout as well.
        if (expect) apply_netplay_disc_expect(id, *expect);
    } catch (const std::exception& e) {
        // Whatever was filled in before the exception is kept, and the expectation is still
        // applied so that the netplay result matches that partial record.
        id.error = e.what();
        if (expect) apply_netplay_disc_expect(id, *expect);
    }
    return id;
}

uint64_t identify_disc_last_file_bytes(void) { return s_file_bytes; }

}  // namespace Kelvane
