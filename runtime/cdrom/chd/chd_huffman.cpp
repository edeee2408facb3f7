/*
 * Turns lists of code lengths into prefix-code trees and decodes symbols from a bit stream with
 * them. build must succeed before decode can return a symbol. The byte decoder chains two trees
 * over one bit reader: the first yields the 256 code lengths from which the second is built, and
 * the second yields the output.
 */
#include "runtime/cdrom/chd/chd_internal.h"

namespace Kelvane {

bool ChdHuffman::build(const ChdVector<uint8_t>& lengths) {
    max_len_ = 0;
    for (auto& c : count_) c = 0;
    for (auto& f : first_) f = 0;
    for (uint8_t l : lengths) {
        if (l > 32) return false;
        if (l) ++count_[l];
        if (l > max_len_) max_len_ = l;
    }
    if (max_len_ == 0) return false;
    uint32_t next = 0;
    // Codes of the longest length start at 0, and each shorter length starts at half the end of
    // the one below. Lengths {1,2,2} give first_[2] = 0 and first_[1] = 1, so the codes are 1, 00
    // and 01.
    for (int L = max_len_; L >= 1; --L) {
        first_[L] = next;
        next = (first_[L] + count_[L]) >> 1;
    }
    symbols_.assign(size_t(max_len_) + 1, {});
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) symbols_[lengths[s]].push_back(uint16_t(s));
    return true;
}

int ChdHuffman::decode(ChdBitReader& br) const {
    uint32_t code = 0;
    for (int L = 1; L <= max_len_; ++L) {
        code = (code << 1) | br.read(1);
        if (br.overrun) return -1;
        if (count_[L] && code >= first_[L] && code - first_[L] < count_[L]) return symbols_[L][code - first_[L]];
    }
    return -1;
}

// The "huff" codec: a small tree of 24 symbols describes the byte tree.
bool chd_huff_decode(const uint8_t* src, size_t n, uint8_t* out, size_t out_n) {
    ChdBitReader br(src, n);
    ChdVector<uint8_t> small(24, 0);
    small[0] = uint8_t(br.read(3));
    size_t index = br.read(3) + 1;
    while (index < 24) {
        uint32_t v = br.read(3);
        if (v == 7) break;
        small[index++] = uint8_t(v);
    }
    if (br.overrun) return false;
    ChdHuffman st;
    if (!st.build(small)) return false;
    ChdVector<uint8_t> big(256, 0);
    size_t i = 0;
    uint8_t prev = 0;
    while (i < 256) {
        int t = st.decode(br);
        if (t < 0) return false;
        if (t >= 1) {
            prev = uint8_t(t - 1);
            big[i++] = prev;
        } else {
            // Symbol 0 repeats the previous length 2 to 8 times; a 3-bit value of 7 makes 9 and
            // adds another 8 bits.
            uint32_t count = br.read(3) + 2;
            if (count == 9) count = 9 + br.read(8);
            for (uint32_t k = 0; k < count && i < 256; ++k) big[i++] = prev;
        }
        if (br.overrun) return false;
    }
    ChdHuffman bt;
    if (!bt.build(big)) return false;
    for (size_t k = 0; k < out_n; ++k) {
        int s = bt.decode(br);
        if (s < 0) return false;
        out[k] = uint8_t(s);
    }
    return true;
}

}  // namespace Kelvane
