// ISO 9660 on top of the sector reader: volume descriptor, listings, lookup.
#include <cstring>

#include "runtime/cdrom/image/iso_reader.h"

namespace PS1 {

// A crafted directory size must not drive a huge allocation; real directories
// are a few sectors.
static constexpr uint32_t k_max_directory_bytes = 4u << 20;

uint32_t ISOReader::Read733(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Expects type 1 and the mark CD001 in sector 16, as in a primary volume descriptor; other content
// leaves volume_id_ and root_ unchanged.
bool ISOReader::ParseVolumeDescriptor() {
    uint8_t pvd[2048];
    if (!ReadSector(16, pvd)) return false;
    if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return false;
    volume_id_.clear();
    for (int i = 0; i < 32; ++i) {
        char c = char(pvd[40 + i]);
        // Spaces are dropped inside the name as well as at its end, so MY DISC becomes MYDISC.
        if (c != '\0' && c != ' ') volume_id_ += c;
    }
    // The root directory record begins at byte 156, so these are its offsets 2 and 10, the same
    // fields decode_record reads.
    root_.lba = Read733(pvd + 158);
    root_.size = Read733(pvd + 166);
    return true;
}

static std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Decodes one record; false for records that are not listed.
static bool decode_record(const uint8_t* r, ISOFileEntry* e) {
    const uint8_t len = r[0];
    // Byte 32 holds the name length, so a shorter record cannot be decoded; the next test keeps
    // the name inside the record.
    if (len <= 32) return false;
    const uint8_t id_len = r[32];
    if (id_len == 0 || 33u + id_len > len) return false;
    const uint8_t* id = r + 33;
    // The one-byte names 0 and 1 stand for the directory itself and its parent.
    if (id_len == 1 && (id[0] == 0 || id[0] == 1)) return false;
    std::string name(reinterpret_cast<const char*>(id), id_len);
    size_t semi = name.find(';');
    if (semi != std::string::npos) name.resize(semi);
    // A bare version (";1") names nothing: such a record could never be found again.
    if (name.empty()) return false;
    e->name = name;
    e->lba = ISOReader::Read733(r + 2);
    e->size = ISOReader::Read733(r + 10);
    e->directory = (r[25] & 2) != 0;
    return true;
}

bool ISOReader::ParseDirectoryRecord(const uint8_t* record, ISOFileEntry* entry) const {
    if (!record || !entry) return false;
    return decode_record(record, entry);
}

// Reads the whole directory before decoding it: one unreadable sector gives an empty list, not a
// partial one.
std::vector<ISOFileEntry> ISOReader::ListFilesByLBA(uint32_t lba, uint32_t size) {
    std::vector<ISOFileEntry> out;
    if (!open_ || lba == 0 || size == 0) return out;
    if (size > k_max_directory_bytes) size = k_max_directory_bytes;
    const uint32_t sectors = (size + 2047) / 2048;
    std::vector<uint8_t> buf(size_t(sectors) * 2048, 0);
    for (uint32_t i = 0; i < sectors; ++i)
        if (!ReadSector(lba + i, buf.data() + size_t(i) * 2048)) return {};
    uint32_t off = 0;
    while (off < size) {
        const uint8_t len = buf[off];
        if (len == 0) {
            // Records do not cross sectors, so a zero length means padding: at offset 2000 the
            // walk moves on to 2048. A zero at the very start of a sector ends the list.
            if (off % 2048 == 0) break;
            off = (off / 2048 + 1) * 2048;
            continue;
        }
        if (size_t(off) + len > buf.size()) break;
        ISOFileEntry e;
        if (decode_record(buf.data() + off, &e)) out.push_back(std::move(e));
        off += len;
    }
    return out;
}

std::vector<ISOFileEntry> ISOReader::ListFiles(const std::string& directory) {
    std::vector<ISOFileEntry> root = ListFilesByLBA(root_.lba, root_.size);
    if (directory.empty()) return root;
    const std::string want = upper_ascii(directory);
    for (const auto& e : root) {
        // A directory recorded with size 0 is read as one sector.
        if (e.directory && upper_ascii(e.name) == want) return ListFilesByLBA(e.lba, e.size ? e.size : 2048);
    }
    return {};
}

// Finds a name in the root or one directory down, splitting at the first slash or, without one,
// the first backslash. A leading slash leaves an empty directory name, which ListFiles takes as
// the root. Case is ignored and listed names carry no version, so SYSTEM.CNF can match but
// SYSTEM.CNF;1 cannot.
bool ISOReader::FindFile(const std::string& path, ISOFileEntry* entry) {
    if (!open_) return false;
    size_t sep = path.find('/');
    if (sep == std::string::npos) sep = path.find('\\');
    std::vector<ISOFileEntry> list;
    std::string rest;
    if (sep == std::string::npos) {
        list = ListFiles("");
        rest = path;
    } else {
        list = ListFiles(path.substr(0, sep));
        rest = path.substr(sep + 1);
    }
    const std::string want = upper_ascii(rest);
    for (const auto& e : list) {
        if (upper_ascii(e.name) == want) {
            if (entry) *entry = e;
            return true;
        }
    }
    return false;
}

uint64_t ISOReader::ReadFile(const std::string& path, uint8_t* buffer, uint64_t max_bytes) {
    if (!buffer) return 0;
    ISOFileEntry e;
    if (!FindFile(path, &e)) return 0;
    const uint64_t n = std::min<uint64_t>(max_bytes, e.size);
    uint64_t done = 0;
    uint8_t sector[2048];
    for (uint32_t i = 0; done < n; ++i) {
        // A failed sector ends the copy, so the result can be below the file size. A full read of
        // 5000 bytes takes 2048, 2048 and 904.
        if (!ReadSector(e.lba + i, sector)) break;
        const uint64_t take = std::min<uint64_t>(2048, n - done);
        std::memcpy(buffer + done, sector, size_t(take));
        done += take;
    }
    return done;
}

// Returns 0 for a missing file as well as for an empty one.
uint32_t ISOReader::GetFileSize(const std::string& path) {
    ISOFileEntry e;
    return FindFile(path, &e) ? e.size : 0;
}

}  // namespace PS1
