// Shared pieces of the CHD reader: bit reader, ChdHuffman trees, codecs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kelvane {

// Every heap buffer of the reader goes through this allocator so the bytes it
// holds can be counted (chd_alloc_live_bytes).
void chd_alloc_note(int64_t bytes);
template <class T>
struct ChdAllocator {
    using value_type = T;
    ChdAllocator() = default;
    template <class U>
    ChdAllocator(const ChdAllocator<U>&) {}
    T* allocate(size_t n) {
        T* p = std::allocator<T>().allocate(n);
        chd_alloc_note(int64_t(n * sizeof(T)));
        return p;
    }
    void deallocate(T* p, size_t n) {
        chd_alloc_note(-int64_t(n * sizeof(T)));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const ChdAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const ChdAllocator<U>&) const { return false; }
};
template <class T>
using ChdVector = std::vector<T, ChdAllocator<T>>;

// MSB-first bit reader over a byte range. Reading past the end sets `overrun`.
struct ChdBitReader {
    const uint8_t* data;
    size_t size;
    size_t bitpos = 0;
    bool overrun = false;
    ChdBitReader(const uint8_t* d, size_t n) : data(d), size(n) {}
    uint32_t read(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i) {
            size_t byte = bitpos >> 3;
            uint32_t bit = 0;
            if (byte < size) bit = (data[byte] >> (7 - (bitpos & 7))) & 1;
            else overrun = true;
            v = (v << 1) | bit;
            ++bitpos;
        }
        return v;
    }
};

// Canonical code assigned from the longest codes down.
class ChdHuffman {
public:
    // lengths.size() symbols; false when the lengths do not form a usable code.
    bool build(const ChdVector<uint8_t>& lengths);
    // Decodes one symbol; -1 on a bad code or overrun.
    int decode(ChdBitReader& br) const;

private:
    int max_len_ = 0;
    uint32_t first_[33] = {};
    uint32_t count_[33] = {};
    ChdVector<ChdVector<uint16_t>> symbols_;  // per length, ascending
};

enum ChdCodecTag : uint32_t {
    CHD_CODEC_NONE = 0,
    CHD_CODEC_ZLIB = 0x7A6C6962,
    CHD_CODEC_LZMA = 0x6C7A6D61,
    CHD_CODEC_HUFF = 0x68756666,
    CHD_CODEC_FLAC = 0x666C6163,
    CHD_CODEC_CDZL = 0x63647A6C,
    CHD_CODEC_CDLZ = 0x63646C7A,
    CHD_CODEC_CDFL = 0x6364666C,
    CHD_CODEC_ZSTD = 0x7A737464,
    CHD_CODEC_CDZS = 0x63647A73,
};

bool chd_codec_known(uint32_t tag);
// The most bytes a hunk of hunk_bytes can take once compressed by the codec:
// the hunk plus the codec's worst-case growth. A longer map entry is corrupt.
uint64_t chd_codec_max_bytes(uint32_t tag, uint32_t hunk_bytes);
std::string chd_codec_name(uint32_t tag);
// The decoders of one open file, set up on first use and reset (not rebuilt)
// for each hunk; a decoder that fails is dropped and built again next time.
struct ChdDecoders;
ChdDecoders* chd_decoders_new();
void chd_decoders_free(ChdDecoders* d);

// Decompresses one hunk with the codec; `out` receives exactly hunk_bytes.
bool chd_codec_decompress(ChdDecoders& d, uint32_t tag, const uint8_t* src, size_t n, uint8_t* out,
                          uint32_t hunk_bytes, std::string& error);

// Primitive decoders. Each produces exactly `out_n` bytes or fails.
bool chd_inflate_raw(ChdDecoders& d, const uint8_t* src, size_t n, uint8_t* out, size_t out_n);
bool chd_lzma_raw(ChdDecoders& d, const uint8_t* src, size_t n, uint8_t* out, size_t out_n, uint32_t dict_size);
bool chd_zstd_frame(ChdDecoders& d, const uint8_t* src, size_t n, uint8_t* out, size_t out_n);
bool chd_huff_decode(const uint8_t* src, size_t n, uint8_t* out, size_t out_n);
// FLAC frames to interleaved 16-bit stereo; big_endian selects the sample byte
// order; `consumed` receives the input bytes used.
bool chd_flac_decode(ChdDecoders& d, const uint8_t* src, size_t n, uint8_t* out, size_t out_n, bool big_endian,
                     size_t* consumed);

}  // namespace Kelvane
