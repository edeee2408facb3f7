// Canonical Huffman tables and the raw DEFLATE decoder of ZIP archives.
// Codes up to ten bits decode through one table lookup; longer ones, and the
// holes an incomplete code leaves, take the canonical bit-by-bit walk, which
// fails on a code that maps to no symbol.
#include "runtime/host/deflate.h"

#include <cstring>

namespace Kelvane {

bool build_huffman(const std::vector<uint8_t>& lengths, DeflateHuffman& table) {
    for (uint16_t& c : table.counts) c = 0;
    table.symbols.clear();
    for (uint8_t l : lengths) {
        // Lengths index counts, so anything above 15 is refused before it is used.
        if (l > 15) return false;
        ++table.counts[l];
    }
    if (table.counts[0] == lengths.size()) return false;
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        // left is the number of codes still free at this length; it doubles with each added bit.
        // Two codes of length 1 leave 0, while three give -1 and are refused as oversubscribed. A
        // positive remainder is an incomplete code and is accepted.
        left = 2 * left - table.counts[len];
        if (left < 0) return false;
    }
    uint16_t offset[16] = {};
    // offset[len] is where the symbols of that length begin. Lengths {2, 1, 3, 3} give offsets 0,
    // 1 and 2 for lengths 1 to 3, and the symbols end up in the order 1, 0, 2, 3.
    for (int len = 1; len < 15; ++len) offset[len + 1] = static_cast<uint16_t>(offset[len] + table.counts[len]);
    table.symbols.resize(lengths.size() - table.counts[0]);
    // Walking the symbols in ascending order keeps equal lengths sorted by symbol, which canonical
    // code assignment depends on.
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) table.symbols[offset[lengths[s]]++] = static_cast<uint16_t>(s);
    return true;
}

namespace {

constexpr int k_fast_bits = 10;

struct Decoder {
    DeflateHuffman code;
    // symbol << 4 | length; length 0 sends the decoder to the slow walk.
    uint16_t fast[1 << k_fast_bits] = {};

    bool build(const std::vector<uint8_t>& lengths) {
        if (!build_huffman(lengths, code)) return false;
        // A Decoder is rebuilt for each dynamic block, so entries of the previous code must go; a
        // stale one would decode where the new code has a hole.
        std::memset(fast, 0, sizeof fast);
        uint32_t first = 0;
        size_t index = 0;
        for (int len = 1; len <= k_fast_bits; ++len) {
            for (uint32_t i = 0; i < code.counts[len]; ++i) {
                const uint32_t c = first + i;
                uint32_t reversed = 0;
                // Huffman codes arrive with their top bit first, while the buffer hands out its
                // lowest bit first, so the table is indexed by the reversed code. Code 110 is
                // stored at 011, which is 3.
                for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1u) << (len - 1 - b);
                const uint16_t value = static_cast<uint16_t>(code.symbols[index + i] << 4 | len);
                // The bits above the code belong to whatever follows, so each combination of them
                // gets the same entry. A 3-bit code at 3 also fills 11, 19 and so on, 128 entries
                // in all.
                for (uint32_t fill = reversed; fill < (1u << k_fast_bits); fill += 1u << len) fast[fill] = value;
            }
            index += code.counts[len];
            // First code of the next length. With one code of length 1 and one of length 2, first
            // runs 0, 2 (binary 10), 6 (binary 110).
            first = (first + code.counts[len]) << 1;
        }
        return true;
    }
};

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Tops the buffer up with whatever input is left.
    void refill() {
        // A whole byte must fit above the bits already held: at 56 there is room for exactly one
        // more in the 64-bit buffer.
        while (count_ <= 56 && pos_ < size_) {
            bits_ |= static_cast<uint64_t>(data_[pos_++]) << count_;
            count_ += 8;
        }
    }
    bool need(int n) {
        if (count_ < n) refill();
        return count_ >= n;
    }
    // n <= 32; false when the input ran out.
    bool take(int n, uint32_t& out) {
        if (!need(n)) return false;
        out = static_cast<uint32_t>(bits_ & ((1ull << n) - 1));
        bits_ >>= n;
        count_ -= n;
        return true;
    }
    void align() {
        // Input enters in whole bytes, so count_ modulo 8 is what remains of a partly read byte.
        // Full bytes already buffered are kept, which is why stored data is read through take and
        // not from data_ directly.
        const int drop = count_ & 7;
        bits_ >>= drop;
        count_ -= drop;
    }

    bool decode(const Decoder& d, uint32_t& symbol) {
        refill();
        const uint16_t e = d.fast[bits_ & ((1u << k_fast_bits) - 1)];
        const int len = e & 15;
        // Near the end of input the lookup index is padded with zero bits. Comparing with count_
        // rejects a match that relies on that padding; the slow walk then runs out of input and
        // fails.
        if (len != 0 && len <= count_) {
            symbol = e >> 4;
            bits_ >>= len;
            count_ -= len;
            return true;
        }
        return slow_decode(d.code, symbol);
    }

private:
    bool slow_decode(const DeflateHuffman& h, uint32_t& symbol) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            uint32_t bit = 0;
            if (!take(1, bit)) return false;
            code |= static_cast<int>(bit);
            const int count = h.counts[len];
            // Codes of one length are consecutive from first, so the difference is the position
            // within that length. For counts 1, 1, 2 and bits 110, code reaches 6 with first 6 and
            // index 2, which yields symbols[2].
            if (code - first < count) {
                symbol = h.symbols[static_cast<size_t>(index + code - first)];
                return true;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return false;  // a hole of an incomplete code
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint64_t bits_ = 0;
    int count_ = 0;
};

constexpr uint16_t k_length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t k_length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t k_dist_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t k_dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t k_code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct FixedCodes {
    Decoder literal, distance;
    FixedCodes() {
        std::vector<uint8_t> l(288);
        // The code needs all 288 lengths to be complete, although inflate_block refuses symbols
        // 286 and 287. The 32 distance codes are similar, with 30 and 31 refused.
        for (int i = 0; i < 288; ++i) l[static_cast<size_t>(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        literal.build(l);
        distance.build(std::vector<uint8_t>(32, 5));
    }
};

const FixedCodes& fixed_codes() {
    // Built on first use and then shared by all later blocks.
    static const FixedCodes codes;
    return codes;
}

bool read_dynamic(BitReader& in, Decoder& literal, Decoder& distance) {
    uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!in.take(5, hlit) || !in.take(5, hdist) || !in.take(4, hclen)) return false;
    const size_t nlit = hlit + 257, ndist = hdist + 1, nclen = hclen + 4;
    // Lengths that are not transmitted stay 0, meaning the symbol is unused.
    std::vector<uint8_t> clen(19, 0);
    for (size_t i = 0; i < nclen; ++i) {
        uint32_t v = 0;
        if (!in.take(3, v)) return false;
        clen[k_code_length_order[i]] = static_cast<uint8_t>(v);
    }
    Decoder lengths_code;
    if (!lengths_code.build(clen)) return false;
    std::vector<uint8_t> lengths;
    lengths.reserve(nlit + ndist);
    // Literal and distance lengths form a single sequence, so a repeat may run across the boundary
    // between them. They are split once the whole sequence has been read.
    while (lengths.size() < nlit + ndist) {
        uint32_t sym = 0;
        if (!in.decode(lengths_code, sym)) return false;
        if (sym < 16) {
            lengths.push_back(static_cast<uint8_t>(sym));
            continue;
        }
        uint32_t repeat = 0;
        uint8_t value = 0;
        if (sym == 16) {
            // Symbol 16 repeats the previous length 3 to 6 times, so it cannot come first.
            if (lengths.empty() || !in.take(2, repeat)) return false;
            value = lengths.back();
            repeat += 3;
        } else if (sym == 17) {
            if (!in.take(3, repeat)) return false;
            repeat += 3;
        } else {
            if (!in.take(7, repeat)) return false;
            repeat += 11;
        }
        // A repeat has to end within the announced total; the loop condition alone would let it
        // overshoot.
        if (lengths.size() + repeat > nlit + ndist) return false;
        lengths.insert(lengths.end(), repeat, value);
    }
    return literal.build({lengths.begin(), lengths.begin() + static_cast<ptrdiff_t>(nlit)}) &&
           distance.build({lengths.begin() + static_cast<ptrdiff_t>(nlit), lengths.end()});
}

bool inflate_block(BitReader& in, const Decoder& literal, const Decoder& distance, uint8_t* out, size_t& pos,
                   size_t expected) {
    for (;;) {
        uint32_t sym = 0;
        if (!in.decode(literal, sym)) return false;
        if (sym < 256) {
            // out already has its full size, so pos is checked against expected before each write.
            if (pos >= expected) return false;
            out[pos++] = static_cast<uint8_t>(sym);
            continue;
        }
        if (sym == 256) return true;
        if (sym > 285) return false;
        uint32_t extra = 0;
        if (!in.take(k_length_extra[sym - 257], extra)) return false;
        // Symbol 266 selects index 9, with base 13 and one extra bit, so the length is 13 or 14.
        // Distances work the same way: symbol 4 has base 5 and one extra bit, giving 5 or 6.
        const size_t length = k_length_base[sym - 257] + extra;
        uint32_t dsym = 0;
        if (!in.decode(distance, dsym) || dsym > 29) return false;
        if (!in.take(k_dist_extra[dsym], extra)) return false;
        const size_t dist = k_dist_base[dsym] + extra;
        // The distance may not reach back before the start of the output. pos does not exceed
        // expected, so the subtraction cannot wrap around.
        if (dist > pos || length > expected - pos) return false;
        uint8_t* dst = out + pos;
        const uint8_t* src = dst - dist;
        if (dist >= length) {
            std::memcpy(dst, src, length);
        } else {
            // Must run forward byte by byte, as later reads depend on bytes just written: distance
            // 1 and length 5 write the previous byte five times.
            for (size_t i = 0; i < length; ++i) dst[i] = src[i];  // overlapping: repeats bytes
        }
        pos += length;
    }
}

}  // namespace

namespace {

bool inflate_into(const uint8_t* data, size_t size, size_t expected_size, std::vector<uint8_t>& out) {
    out.resize(expected_size);
    BitReader in(data, size);
    size_t pos = 0;
    Decoder literal, distance;
    for (bool final_block = false; !final_block;) {
        uint32_t header = 0;
        if (!in.take(3, header)) return false;
        // The lowest bit marks the last block and the next two give its type; a header of 5 is a
        // final dynamic block.
        final_block = header & 1;
        const uint32_t type = header >> 1;
        if (type == 0) {
            in.align();
            uint32_t len = 0, nlen = 0;
            // The second field must be the complement of the first, so a length of 5 is followed
            // by 0xFFFA.
            if (!in.take(16, len) || !in.take(16, nlen) || (len ^ 0xFFFFu) != nlen) return false;
            if (len > expected_size - pos) return false;
            for (uint32_t i = 0; i < len; ++i) {
                uint32_t byte = 0;
                if (!in.take(8, byte)) return false;
                out[pos++] = static_cast<uint8_t>(byte);
            }
        } else if (type == 1) {
            if (!inflate_block(in, fixed_codes().literal, fixed_codes().distance, out.data(), pos, expected_size))
                return false;
        } else if (type == 2) {
            if (!read_dynamic(in, literal, distance) ||
                !inflate_block(in, literal, distance, out.data(), pos, expected_size))
                return false;
        } else {
            return false;
        }
    }
    // Output that ends short is a failure too. Input left over after the final block is not
    // examined.
    return pos == expected_size;
}

}  // namespace

bool inflate_deflate(const uint8_t* data, size_t size, size_t expected_size, std::vector<uint8_t>& out) {
    if (inflate_into(data, size, expected_size, out)) return true;
    // A failed decode may have written part of the data, so the caller gets an empty vector
    // instead.
    out.clear();
    return false;
}

}  // namespace Kelvane
