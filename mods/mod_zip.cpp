// The ZIP directory and entry reader of package archives; every count, offset
// and size is bounded by the archive's bytes before it is used.
#include "mods/mod_archive.h"
#include "mods/packages/mod_values.h"
#include "runtime/cdrom/hash.h"

namespace KelvaneV4 {

namespace {

// Built from single bytes, so the data needs no alignment and host byte order does not matter:
// 0x34 0x12 gives 0x1234.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

}  // namespace

// Finds the end record near the tail, then walks the central directory it points to. A failure
// part-way leaves the records read so far in `entries`, so only a true result makes them usable.
bool read_zip_directory(const std::vector<uint8_t>& archive, std::vector<ZipEntry>& entries, std::string& error) {
    entries.clear();
    const size_t size = archive.size();
    if (size <= 21) return fail(error, "not a ZIP archive");
    const uint8_t* a = archive.data();
    size_t end = size - 22;
    bool found = le32(a + end) == 0x06054B50u;
    if (!found) {
        const size_t lowest = size > k_zip_end_search_bytes ? size - k_zip_end_search_bytes : 0;
        // A trailing comment can push the end record forward. `at` drops inside the test, so a
        // 100-byte archive tries offset 77 first (78 was tested above) and goes down to `lowest`
        // itself.
        for (size_t at = size - 23 + 1; at-- > lowest;)
            if (le32(a + at) == 0x06054B50u) {
                end = at;
                found = true;
                break;
            }
    }
    if (!found) return fail(error, "ZIP end record is missing");
    const uint32_t count = le16(a + end + 10);
    const uint64_t dir_size = le32(a + end + 12);
    const uint64_t dir_offset = le32(a + end + 16);
    // The sum is 64-bit and cannot wrap. Passing it also gives pos <= size, which the subtraction
    // in the loop relies on.
    if (count > k_zip_max_entries || dir_offset + dir_size > size)
        return fail(error, "ZIP central directory is invalid");
    uint64_t pos = dir_offset, expanded = 0;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (size - pos < 46 || le32(a + pos) != 0x02014B50u) return fail(error, "ZIP entry record is invalid");
        const uint8_t* r = a + pos;
        if (le16(r + 8) & 1u) return fail(error, "encrypted ZIP entries are not supported");
        const uint16_t method = le16(r + 10);
        if (method != 0 && method != 8) return fail(error, "ZIP compression method is not supported");
        const uint64_t name_len = le16(r + 28);
        // Name, extra field and comment follow the 46 fixed bytes: a 9-byte name alone puts the
        // next record 55 bytes on. Bounding `next` covers the name read below and keeps pos <=
        // size for the next round.
        const uint64_t next = pos + 46 + name_len + le16(r + 30) + le16(r + 32);
        if (next > size) return fail(error, "ZIP entry name is truncated");
        ZipEntry e;
        e.name.assign(reinterpret_cast<const char*>(r + 46), name_len);
        for (char& c : e.name)
            if (c == '\\') c = '/';
        e.is_directory = !e.name.empty() && e.name.back() == '/';
        const std::string judged = e.is_directory ? e.name.substr(0, e.name.size() - 1) : e.name;
        if (!safe_archive_name(judged)) return fail(error, "unsafe ZIP path: " + e.name);
        e.method = method;
        e.crc32 = le32(r + 16);
        e.compressed_size = le32(r + 20);
        e.uncompressed_size = le32(r + 24);
        e.local_header_offset = le32(r + 42);
        // Creator system 3 is Unix; the upper half of the external attributes is then the file
        // mode, so 0x81A40000 gives octal 100644.
        if (r[5] == 3) e.unix_mode = le32(r + 38) >> 16;
        // Adds up declared sizes, so an oversized archive is refused before anything is inflated.
        expanded += e.uncompressed_size;
        if (expanded > k_zip_max_expanded_bytes) return fail(error, "expanded archive exceeds the size limit");
        entries.push_back(std::move(e));
        pos = next;
    }
    return true;
}

bool extract_zip_entry(const std::vector<uint8_t>& archive, const ZipEntry& entry, std::vector<uint8_t>& out,
                       std::string& error) {
    out.clear();
    const uint64_t size = archive.size();
    const uint64_t at = entry.local_header_offset;
    if (at > size || size - at < 30 || le32(archive.data() + at) != 0x04034B50u)
        return fail(error, "ZIP local entry is invalid");
    const uint8_t* h = archive.data() + at;
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the payload start must come from here.
    const uint64_t data_start = at + 30 + le16(h + 26) + le16(h + 28);
    if (data_start > size || size - data_start < entry.compressed_size) return fail(error, "ZIP entry payload is invalid");
    const uint8_t* data = archive.data() + data_start;
    if (entry.method == 0) {
        if (entry.compressed_size != entry.uncompressed_size)
            return fail(error, "stored ZIP entry has inconsistent size");
        out.assign(data, data + entry.compressed_size);
    } else if (!inflate_deflate(data, entry.compressed_size, entry.uncompressed_size, out)) {
        return fail(error, "cannot inflate ZIP entry: " + entry.name);
    }
    // Checks stored and inflated data alike; `out` is emptied on a mismatch so no damaged bytes
    // reach the caller.
    if (crc32_compute(out.data(), out.size()) != entry.crc32) {
        out.clear();
        return fail(error, "ZIP entry checksum failed: " + entry.name);
    }
    return true;
}

}  // namespace KelvaneV4
