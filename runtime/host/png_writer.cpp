// PNG writer (stored deflate blocks).
#include "runtime/host/png_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/host/file_write.h"

namespace {

// A stored block gives its length in 16 bits, so longer data is split.
constexpr size_t k_stored_block_max = 65535;
constexpr size_t k_adler_run = 5552;  // largest run whose sums cannot overflow 32 bits
constexpr uint32_t k_adler_mod = 65521;
const uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::once_flag s_png_crc_init;
uint32_t s_png_crc_tbl[256];

void build_crc_table() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Eight shift steps, low bit first, give the remainder that png_crc32 then applies a whole
        // byte at a time.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        s_png_crc_tbl[n] = c;
    }
}

// Dumps are written from worker threads while screenshots are taken on others.
void crc_table() { std::call_once(s_png_crc_init, build_crc_table); }

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

// Start with 0. The inversions on entry and exit cancel between calls, so passing a result back in
// continues the same checksum over the next piece.
extern "C" uint32_t png_crc32(uint32_t crc, const uint8_t* data, size_t length) {
    crc_table();
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) c = s_png_crc_tbl[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Start with 1. The low half sums the bytes and the high half sums the running sums: from 1, the
// single byte 97 gives a = 98 and b = 98, so 0x00620062.
extern "C" uint32_t png_adler32(uint32_t adler, const uint8_t* data, size_t length) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (length > 0) {
        const size_t run = length < k_adler_run ? length : k_adler_run;
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= k_adler_mod;
        b %= k_adler_mod;
        data += run;
        length -= run;
    }
    return (b << 16) | a;
}

// The checksum covers the type and the data but not the length. Write errors are not reported
// here; they stay on the stream for write_png to find with ferror.
extern "C" void png_chunk(std::FILE* file, const char* type, const uint8_t* data, uint32_t length) {
    uint8_t head[8];
    put_be32(head, length);
    std::memcpy(head + 4, type, 4);
    std::fwrite(head, 1, 8, file);
    if (data && length) std::fwrite(data, 1, length, file);
    uint32_t crc = png_crc32(0, head + 4, 4);
    if (data && length) crc = png_crc32(crc, data, length);
    uint8_t tail[4];
    put_be32(tail, crc);
    std::fwrite(tail, 1, 4, file);
}

namespace {

// Returns 1 when written, else 0. A late failure can leave the signature and header in the stream,
// so the functions that take a path discard their output on 0.
int write_png(std::FILE* file, const uint8_t* pixels, int width, int height, size_t channels,
              uint8_t colour_type) {
    if (!file || !pixels || width <= 0 || height <= 0) return 0;
    std::fwrite(k_signature, 1, sizeof k_signature, file);
    uint8_t ihdr[13];
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;   // bit depth
    ihdr[9] = colour_type;
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filters
    ihdr[12] = 0;  // no interlace
    png_chunk(file, "IHDR", ihdr, sizeof ihdr);

    // Each row gains one filter byte. A 640 x 480 RGB image has rows of 1921 bytes, 922080 in all,
    // hence 15 blocks and a z_size of 922080 + 75 + 6 = 922161.
    const size_t row = 1 + size_t(width) * channels;
    const size_t raw_size = row * size_t(height);
    const size_t blocks = (raw_size + k_stored_block_max - 1) / k_stored_block_max;
    const size_t z_size = raw_size + 5 * blocks + 2 + 4;
    if (z_size > 0xFFFFFFFFu) return 0;  // one IDAT cannot hold it
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(raw_size));
    uint8_t* z = static_cast<uint8_t*>(std::malloc(z_size));
    if (!raw || !z) {
        std::free(raw);
        std::free(z);
        return 0;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = raw + size_t(y) * row;
        dst[0] = 0;  // filter: none
        std::memcpy(dst + 1, pixels + size_t(y) * size_t(width) * channels, size_t(width) * channels);
    }
    size_t pos = 0;
    // The zlib header: deflate with a 32 KiB window, and a second byte that makes the pair,
    // 0x7801, a multiple of 31 as zlib requires.
    z[pos++] = 0x78;
    z[pos++] = 0x01;
    for (size_t off = 0; off < raw_size; off += k_stored_block_max) {
        const size_t len = raw_size - off < k_stored_block_max ? raw_size - off : k_stored_block_max;
        // The final-block flag, set only on the block that reaches the end of the data.
        z[pos++] = off + len == raw_size ? 1 : 0;
        // Length and its complement go low byte first, unlike the big-endian fields of PNG itself.
        z[pos++] = uint8_t(len);
        z[pos++] = uint8_t(len >> 8);
        z[pos++] = uint8_t(~len);
        z[pos++] = uint8_t(~len >> 8);
        std::memcpy(z + pos, raw + off, len);
        pos += len;
    }
    // Taken over the filtered rows, without the block headers, since a reader checks it after
    // inflating.
    put_be32(z + pos, png_adler32(1, raw, raw_size));
    pos += 4;
    png_chunk(file, "IDAT", z, uint32_t(pos));
    png_chunk(file, "IEND", nullptr, 0);
    std::free(raw);
    std::free(z);
    // The error flag is sticky, so one test covers every fwrite above. Bytes still buffered can
    // fail later, which is why callers also check the close.
    return std::ferror(file) ? 0 : 1;
}

}  // namespace

extern "C" int png_write_rgb(std::FILE* file, const uint8_t* pixels, int width, int height) {
    return write_png(file, pixels, width, height, 3, 2);
}

extern "C" int png_write_rgba(std::FILE* file, const uint8_t* pixels, int width, int height) {
    return write_png(file, pixels, width, height, 4, 6);
}

std::mutex& png_writer_mutex() {
    static std::mutex mutex;
    return mutex;
}

extern "C" int png_write_rgb_file(const char* path, const uint8_t* pixels, int width, int height) {
    if (!path || !*path) return 0;
    // Encoded whole in memory, then written by the one atomic writer.
    char* bytes = nullptr;
    size_t length = 0;
    std::FILE* f = open_memstream(&bytes, &length);
    if (!f) return 0;
    int ok = png_write_rgb(f, pixels, width, height);
    // open_memstream settles `bytes` and `length` at the close, so it must come before they are
    // used.
    if (std::fclose(f) != 0) ok = 0;
    if (ok && !psx::atomic_write_file(path, bytes, length)) ok = 0;
    std::free(bytes);
    return ok;
}

// Creates `path` only if the name is free: the image goes to a temporary beside it, which is then
// linked to the final name. When the name is taken the result is 0 with errno EEXIST.
extern "C" int png_write_rgb_new_file(const char* path, const uint8_t* pixels, int width, int height) {
    if (!path || !*path) {
        errno = ENOENT;
        return 0;
    }
    // The process id separates processes and the serial separates calls within one, so concurrent
    // writers of the same path do not share a temporary.
    static std::atomic<unsigned> s_serial{0};
    const std::string tmp =
        std::string(path) + ".tmp" + std::to_string(getpid()) + "." + std::to_string(s_serial.fetch_add(1));
    // O_EXCL makes the open fail if the temporary's name already exists, rather than write into
    // another file.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return 0;
    }
    int ok = png_write_rgb(f, pixels, width, height);
    if (std::fflush(f) != 0) ok = 0;
    if (std::fclose(f) != 0) ok = 0;
    // A hard link never replaces what is there, a link included: the name
    // stays whatever it was when it is taken.
    int saved = 0;
    if (ok && ::link(tmp.c_str(), path) != 0) {
        saved = errno;
        ok = 0;
    }
    ::unlink(tmp.c_str());
    // The unlink may change errno, so the cause of the failed link is put back for the caller.
    if (saved) errno = saved;
    return ok;
}
