/*
 * Builds a ZIP archive in memory in one pass over the entries. Local headers and data go straight
 * to the output while the matching central directory records gather in a second buffer, which is
 * appended at the end with the closing record. Values overridden in an entry go into both of its
 * headers alike.
 */
#include "tests/support/zip_writer.h"

#include <zlib.h>

namespace kelvane_test {

namespace {

// Low byte first, as ZIP stores its integers. Bits above the lowest 16 are dropped.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

}  // namespace

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& bytes, int strategy) {
    z_stream z{};
    // Negative window bits give bare DEFLATE without zlib's header and checksum, the form a ZIP
    // entry holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, strategy);
    // deflateBound needs the initialised stream. With room for the worst case, a single Z_FINISH
    // call completes the output.
    std::vector<uint8_t> out(deflateBound(&z, uLong(bytes.size())) + 16);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = uInt(bytes.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> zip_archive(const std::vector<ZipFile>& files, const std::string& comment) {
    std::vector<uint8_t> out, directory;
    for (const ZipFile& f : files) {
        // Explicit data wins, then method 8 compresses, and any other method number stores the
        // bytes as they are.
        const std::vector<uint8_t> data =
            f.data ? *f.data : (f.method == 8 ? raw_deflate(f.bytes, f.zlib_strategy) : f.bytes);
        // ZIP's checksum covers the uncompressed bytes. An overridden CRC or size changes only the
        // headers: with compressed_size 5, all of `data` is still written.
        const uint32_t crc = f.crc32 ? *f.crc32 : uint32_t(::crc32(0, f.bytes.data(), uInt(f.bytes.size())));
        const uint32_t csize = f.compressed_size ? *f.compressed_size : uint32_t(data.size());
        const uint32_t usize = f.uncompressed_size ? *f.uncompressed_size : uint32_t(f.bytes.size());
        // Taken before the header is written, as the directory record must point at its start.
        const uint32_t local = uint32_t(out.size());
        put32(out, 0x04034B50u);
        put16(out, 20);
        put16(out, f.flags);
        put16(out, f.method);
        put32(out, 0);
        put32(out, crc);
        put32(out, csize);
        put32(out, usize);
        put16(out, uint32_t(f.name.size()));
        put16(out, 0);
        out.insert(out.end(), f.name.begin(), f.name.end());
        out.insert(out.end(), data.begin(), data.end());

        put32(directory, 0x02014B50u);
        put16(directory, 0x031E);  // made on Unix, so external attributes carry modes
        put16(directory, 20);
        put16(directory, f.flags);
        put16(directory, f.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, csize);
        put32(directory, usize);
        put16(directory, uint32_t(f.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, f.external_attributes);
        put32(directory, local);
        directory.insert(directory.end(), f.name.begin(), f.name.end());
    }
    // Has to be read before the directory is appended. One stored entry "a" of 3 bytes gives 30 +
    // 1 + 3 = 34.
    const uint32_t dir_offset = uint32_t(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054B50u);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk, then entries in total, equal in a single-part archive. With no files
    // the archive is this 22-byte record plus the comment.
    put16(out, uint32_t(files.size()));
    put16(out, uint32_t(files.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, dir_offset);
    put16(out, uint32_t(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

}  // namespace kelvane_test
