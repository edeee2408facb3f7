// The resident pack cache file: its writer and its reader. The file comes
// from a shared cache folder, so the reader trusts no count, offset or length.
#include <algorithm>
#include <cstring>

#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/pack/resident_pack.h"

namespace Kelvane {

namespace {

constexpr uint8_t k_magic[8] = {'P', 'S', 'X', 'R', 'E', 'S', '0', '1'};
// Magic 8, version 4, three counts 12, request digest 32 and data size 8 bytes.
constexpr uint64_t k_head_bytes = 64;
// These sizes must match both the offsets in resident_pack_read_tables and the puts in
// resident_pack_encode: five words for a file; two words, a 16-byte key and a word for a derived
// record; 16 bytes and a SHA-256 for a blob.
constexpr uint64_t k_file_rec = 20, k_derived_rec = 28, k_blob_rec = 48;

// Assembles little-endian bytes one at a time, so host byte order and alignment do not matter: 01
// 02 00 00 gives 513.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void put64(std::vector<uint8_t>& v, uint64_t x) {
    put32(v, uint32_t(x));
    put32(v, uint32_t(x >> 32));
}

// Returns false so that a check can report and leave in one statement; `why` may be null.
bool refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

}  // namespace

// Uses the host's hash when it reports success, else the built-in one. Digests are stored in the
// file, so both must give the same result.
void resident_sha(const void* data, uint64_t length, uint8_t out[32]) {
    if (!Kelvane::host_sha256_bytes(data, length, out)) psx_sha256_compute(data, length, out);
}

// `h` must hold 64 bytes, while file_size is the length of the whole file. A want_files of ~0 or a
// null want_digest skips that comparison, and `out` is written only on success.
bool resident_pack_read_head(const uint8_t* h, uint64_t file_size, uint32_t want_files, const uint8_t* want_digest,
                             ResidentPackHead* out, std::string* why) {
    if (!h || !out) return refuse(why, "no header");
    if (file_size < k_head_bytes || file_size > k_resident_data_limit) return refuse(why, "file size out of range");
    if (std::memcmp(h, k_magic, 8) != 0) return refuse(why, "bad magic");
    if (get32(h + 8) != 1) return refuse(why, "unknown version");
    ResidentPackHead v{};
    v.file_count = get32(h + 12);
    v.derived_count = get32(h + 16);
    v.blob_count = get32(h + 20);
    std::memcpy(v.digest, h + 24, 32);
    v.data_size = get64(h + 56);
    if (want_files != ~0u && v.file_count != want_files) return refuse(why, "file count differs from the request");
    if (want_digest && std::memcmp(want_digest, v.digest, 32) != 0) return refuse(why, "request digest differs");
    // At most 2^32 records of 48 bytes each per table: no overflow in 64 bits.
    v.tables_end =
        k_head_bytes + k_file_rec * v.file_count + k_derived_rec * v.derived_count + k_blob_rec * v.blob_count;
    // The order protects the unsigned subtractions. The file must be exactly tables, 32 hash bytes
    // and data: one file, one blob and 2048 data bytes give 64 + 20 + 48 + 32 + 2048 = 2212.
    if (v.data_size > k_resident_data_limit || v.tables_end > file_size || file_size - v.tables_end < 32 ||
        file_size - v.tables_end - 32 != v.data_size)
        return refuse(why, "sizes do not add up to the file size");
    *out = v;
    return true;
}

// `prefix` must hold tables_end + 32 bytes and `head` must come from resident_pack_read_head. The
// hash is checked before any record is parsed, and `out` gets the tables only when all of them
// pass; its data is left alone.
bool resident_pack_read_tables(const uint8_t* prefix, const ResidentPackHead& head, PSXResidentPack* out,
                               std::string* why) {
    uint8_t digest[32];
    resident_sha(prefix, head.tables_end, digest);
    if (std::memcmp(digest, prefix + head.tables_end, 32) != 0) return refuse(why, "table hash mismatch");
    PSXResidentPack p;
    const uint8_t* q = prefix + k_head_bytes;
    p.files.resize(head.file_count);
    for (auto& f : p.files) {
        f = {get32(q), get32(q + 4), get32(q + 8), get32(q + 12), get32(q + 16)};
        q += k_file_rec;
    }
    p.derived.resize(head.derived_count);
    for (auto& d : p.derived) {
        d.file = get32(q);
        d.tag = get32(q + 4);
        std::memcpy(d.key, q + 8, 16);
        d.blob = get32(q + 24);
        q += k_derived_rec;
    }
    p.blobs.resize(head.blob_count);
    for (auto& b : p.blobs) {
        b.offset = get64(q);
        b.size = get32(q + 8);
        // Bytes 12 to 15 of the record are skipped; the writer fills them with zero.
        std::memcpy(b.sha256, q + 16, 32);
        q += k_blob_rec;
        // Comparing with the space left after the offset avoids a sum that could wrap around.
        if (b.offset > head.data_size || b.size > head.data_size - b.offset)
            return refuse(why, "blob outside the data");
    }
    // Runs after the blobs are loaded because it compares against their sizes. Padded must be the
    // size rounded up to whole 2048-byte sectors: 3000 needs 4096, and 6144 is refused because
    // 3144 bytes of padding exceed 2047.
    for (const auto& f : p.files) {
        if (f.blob >= head.blob_count || p.blobs[f.blob].size != f.padded || f.padded % 2048 != 0 ||
            f.padded < f.size || f.padded - f.size > 2047)
            return refuse(why, "bad file record");
    }
    for (const auto& d : p.derived)
        if (d.blob >= head.blob_count || d.file >= head.file_count) return refuse(why, "bad derived record");
    out->files = std::move(p.files);
    out->derived = std::move(p.derived);
    out->blobs = std::move(p.blobs);
    return true;
}

// Repeats the bounds check against the data really present, since the table check only knew the
// size stated in the header.
bool resident_pack_check_blobs(const PSXResidentPack& pack, std::string* why) {
    uint8_t digest[32];
    for (const auto& b : pack.blobs) {
        if (b.offset > pack.data.size() || b.size > pack.data.size() - b.offset)
            return refuse(why, "blob outside the data");
        resident_sha(pack.data.data() + b.offset, b.size, digest);
        if (std::memcmp(digest, b.sha256, 32) != 0) return refuse(why, "blob hash mismatch");
    }
    return true;
}

// Runs the stages in their required order: header, tables, data, blob hashes, index. Work happens
// in a local pack, so a failure leaves `out` unchanged.
bool resident_pack_decode(const uint8_t* bytes, size_t size, uint32_t want_files, const uint8_t* want_digest,
                          PSXResidentPack* out, std::string* why) {
    if (!bytes || !out || size < k_head_bytes) return refuse(why, "file size out of range");
    ResidentPackHead head;
    if (!resident_pack_read_head(bytes, size, want_files, want_digest, &head, why)) return false;
    PSXResidentPack p;
    if (!resident_pack_read_tables(bytes, head, &p, why)) return false;
    // The 32 bytes skipped are the table hash. The header check has already proved that data_size
    // bytes follow it.
    const uint8_t* data = bytes + head.tables_end + 32;
    p.data.assign(data, data + head.data_size);
    if (!resident_pack_check_blobs(p, why)) return false;
    resident_pack_index(&p);
    *out = std::move(p);
    return true;
}

// Writes what it is given without validating it; the pack must already meet the rules in
// resident_pack_read_tables or the result will be refused on reading.
std::vector<uint8_t> resident_pack_encode(const PSXResidentPack& pack, const uint8_t digest[32]) {
    std::vector<uint8_t> v(k_magic, k_magic + 8);
    const uint64_t tables = k_head_bytes + k_file_rec * pack.files.size() + k_derived_rec * pack.derived.size() +
                            k_blob_rec * pack.blobs.size();
    v.reserve(size_t(tables + 32 + pack.data.size()));
    put32(v, 1);
    put32(v, uint32_t(pack.files.size()));
    put32(v, uint32_t(pack.derived.size()));
    put32(v, uint32_t(pack.blobs.size()));
    v.insert(v.end(), digest, digest + 32);
    put64(v, pack.data.size());
    for (const auto& f : pack.files) {
        put32(v, f.lba);
        put32(v, f.size);
        put32(v, f.padded);
        put32(v, f.stock);
        put32(v, f.blob);
    }
    for (const auto& d : pack.derived) {
        put32(v, d.file);
        put32(v, d.tag);
        v.insert(v.end(), d.key, d.key + 16);
        put32(v, d.blob);
    }
    for (const auto& b : pack.blobs) {
        put64(v, b.offset);
        put32(v, b.size);
        // Fills the gap that puts the hash at byte 16 and makes the record 48 bytes.
        put32(v, 0);
        v.insert(v.end(), b.sha256, b.sha256 + 32);
    }
    // Must come before the data is appended, because the hash covers just the header and tables;
    // the data is covered by the blob hashes.
    uint8_t h[32];
    resident_sha(v.data(), v.size(), h);
    v.insert(v.end(), h, h + 32);
    v.insert(v.end(), pack.data.begin(), pack.data.end());
    return v;
}

// Rebuilds what the file does not store: file numbers ordered by LBA and the count of files not
// marked stock. Files at LBA 500, 100 and 300 give the order 1, 2, 0. Run it again after changing
// `files`, as psx_resident_find_lba searches this index.
void resident_pack_index(PSXResidentPack* pack) {
    pack->lba_index.resize(pack->files.size());
    pack->modified = 0;
    for (uint32_t i = 0; i < pack->files.size(); ++i) {
        pack->lba_index[i] = i;
        if (!pack->files[i].stock) ++pack->modified;
    }
    std::stable_sort(pack->lba_index.begin(), pack->lba_index.end(),
                     [&](uint32_t a, uint32_t b) { return pack->files[a].lba < pack->files[b].lba; });
}

}  // namespace Kelvane
