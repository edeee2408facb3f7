// Donor media: the three verified formats and their canonical bytes.
#include "mods/plan/mod_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "mods/packages/mod_values.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "runtime/host/text_util.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

constexpr uint32_t k_user_bytes = 2048;
constexpr uint32_t k_raw_bytes = 2352;
// ISO 9660 puts its first volume descriptor in sector 16, after the 16 sectors of the system area.
constexpr uint32_t k_volume_descriptor_lba = 16;

void (*s_pre_read_hook)(const fs::path&) = nullptr;

// ISO 9660 stores some numbers in both byte orders. This pair decodes the two copies so they can
// be compared.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }

// Exactly `bytes.size()` bytes, and the file ends there: a file that grew
// after its size was taken is refused rather than read further.
bool read_exact_file(const fs::path& path, std::vector<uint8_t>& bytes) {
    // Non-blocking so a pipe put in the file's place cannot stall the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    // The check is made on the open descriptor, so it describes the very file being read even if
    // the path has been replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size_t done = 0;
    while (ok && done < bytes.size()) {
        // One call asks for at most 16 MiB and may return less, so the loop continues from done
        // until the buffer is full.
        const ssize_t n = ::read(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 1u << 24));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before the buffer was full, which is a failure just like a
        // read error.
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    if (ok) {
        // One more read has to return zero bytes. A returned byte means the file is longer than
        // the declared size.
        uint8_t extra = 0;
        ssize_t n;
        do n = ::read(fd, &extra, 1);
        while (n < 0 && errno == EINTR);
        ok = n == 0;
    }
    ::close(fd);
    return ok;
}

// Sizes are checked before the buffer is allocated, and a ROM is then rearranged in place to
// big-endian order. Dumps of one cartridge in any of the three byte orders thus give the same
// bytes and match the same hash.
bool load_file_bytes(const fs::path& path, const std::string& format, uint64_t size, std::vector<uint8_t>& bytes,
                     std::string* error) {
    std::error_code ec;
    const uintmax_t on_disk = fs::file_size(path, ec);
    if (ec) return fail(error, path.string() + ": " + ec.message());
    if (on_disk != size) return fail(error, "donor file size does not match");
    const bool rom = format == "n64-rom";
    // The minimum makes the four header bytes below readable, and the multiple of 4 keeps both
    // swap loops inside the buffer.
    if (rom && (size < k_mod_n64_rom_min_bytes || size > k_mod_n64_rom_max_bytes || size % 4 != 0))
        return fail(error, "invalid N64 ROM size");
    bytes.resize(size_t(size));
    if (s_pre_read_hook) s_pre_read_hook(path);
    if (!read_exact_file(path, bytes)) return fail(error, "cannot read complete donor file");
    if (!rom) return true;
    const uint8_t* b = bytes.data();
    if (b[0] == 0x80 && b[1] == 0x37 && b[2] == 0x12 && b[3] == 0x40) return true;
    // Bytes are swapped within each 16-bit half: 37 80 40 12 becomes 80 37 12 40.
    if (b[0] == 0x37 && b[1] == 0x80 && b[2] == 0x40 && b[3] == 0x12) {
        for (size_t i = 0; i < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        return true;
    }
    // Each 32-bit word is reversed: 40 12 37 80 becomes 80 12 37 40 after the first swap and 80 37
    // 12 40 after the second.
    if (b[0] == 0x40 && b[1] == 0x12 && b[2] == 0x37 && b[3] == 0x80) {
        for (size_t i = 0; i < bytes.size(); i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
        return true;
    }
    return fail(error, "unrecognized N64 ROM byte order");
}

bool load_disc_bytes(const fs::path& path, uint64_t size, std::vector<uint8_t>& bytes, std::string* error) {
    // Only regular files reach the reader: opening a pipe would block.
    std::error_code ec;
    PS1::ISOReader reader;
    if (!fs::is_regular_file(path, ec) || !reader.Open(path.string())) return fail(error, "cannot open donor disc");
    uint8_t pvd[k_user_bytes];
    if (!read_disc_sector(reader, k_volume_descriptor_lba, pvd, error)) return false;
    // Requires descriptor type 1, the CD001 identifier and version 1. Bytes 128 to 131 hold the
    // block size in both byte orders, 00 08 and 08 00, which is 2048 either way.
    if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0 || pvd[6] != 1 || pvd[128] != 0x00 ||
        pvd[129] != 0x08 || pvd[130] != 0x08 || pvd[131] != 0x00)
        return fail(error, "donor disc is not a 2048-byte ISO9660 volume");
    // The data track ends where the pregap of track 2 begins, or at the end of the image when
    // there is no second track.
    const int64_t length = reader.TrackCount() >= 2 ? int64_t(reader.TrackPregapLBA(2)) : int64_t(reader.GetSectorCount());
    const uint32_t volume = le32(pvd + 80);
    const bool track_ok = reader.TrackCount() >= 1 && !reader.TrackIsAudio(1) && reader.TrackStartLBA(1) == 0;
    // The two copies of the volume size must agree and cover the track. Requiring 17 sectors keeps
    // the descriptor at sector 16 inside it and also rejects a negative length before it is cast.
    // A track of 1000 sectors needs a declared size of 2,048,000 bytes.
    if (!track_ok || volume != be32(pvd + 84) || int64_t(volume) < length || length < 17 ||
        uint64_t(length) * k_user_bytes != size)
        return fail(error, "donor data-track size does not match");
    bytes.resize(size_t(size));
    for (uint32_t lba = 0; lba < uint32_t(length); ++lba)
        if (!read_disc_sector(reader, lba, bytes.data() + size_t(lba) * k_user_bytes, error)) return false;
    return true;
}

}  // namespace

void mod_media_set_pre_read_hook_for_test(void (*hook)(const fs::path& path)) { s_pre_read_hook = hook; }

// The caller must provide room for 2048 bytes. If the raw read fails, the plain sector read is
// tried before an error is reported.
bool read_disc_sector(PS1::ISOReader& reader, uint32_t lba, uint8_t* out2048, std::string* error) {
    uint8_t raw[k_raw_bytes];
    if (reader.ReadRawSector(lba, raw)) {
        if (raw[15] != 1 && raw[15] != 2) return fail(error, "donor volume contains a non-data sector");
        // User data follows 12 sync and 4 header bytes in mode 1, hence 16. Mode 2 here has 8
        // subheader bytes more, hence 24.
        std::memcpy(out2048, raw + (raw[15] == 1 ? 16 : 24), k_user_bytes);
        return true;
    }
    if (!reader.ReadSector(lba, out2048)) return fail(error, "cannot read donor volume sector");
    return true;
}

bool load_mod_media(const fs::path& path, const std::string& format, uint64_t size, const std::string& sha256,
                    std::shared_ptr<const std::vector<uint8_t>>& out, std::string* error) {
    // Cleared first, so a caller reusing its pointer can't mistake earlier bytes for the result of
    // a failed load.
    out.reset();
    if (error) error->clear();
    // Only lowercase digests are accepted because the final check compares text exactly. The upper
    // limit also bounds the buffer allocated later.
    if (size < 1 || size > k_mod_donor_max_bytes || !valid_lowercase_sha256(sha256))
        return fail(error, "invalid donor size or SHA-256");
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    // A declared size may pass the limit and still not fit in memory, so a failed allocation is
    // reported like other load errors.
    try {
        if (format == "file" || format == "n64-rom") {
            if (!load_file_bytes(path, format, size, *bytes, error)) return false;
        } else if (format == "psx-disc") {
            if (!load_disc_bytes(path, size, *bytes, error)) return false;
        } else {
            return fail(error, "unsupported donor media format");
        }
    } catch (const std::bad_alloc&) {
        return fail(error, "not enough memory for donor media");
    }
    uint8_t digest[32];
    // The hash is taken over the canonical bytes, after ROM reordering or sector extraction, so it
    // can differ from the hash of the file on disk.
    psx_sha256_compute(bytes->data(), bytes->size(), digest);
    if (sha256_hex(digest) != sha256) return fail(error, "donor SHA-256 does not match");
    out = std::move(bytes);
    return true;
}

}  // namespace Kelvane
