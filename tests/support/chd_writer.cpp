/*
 * Builds a whole CHD image in memory and writes it out in one go. The tracks are first flattened
 * into 2448-byte frames and cut into hunks; then come the header, the chained track metadata, the
 * hunk data and the map. The compression helpers each turn one hunk, or one part of it, into a
 * stored form, and write_chd picks among them by codec. Offsets known only later, such as the
 * map's, are patched into the header once the file has grown that far. The override and corrupt
 * options change single fields on the way, so the rest of the image stays consistent.
 */
#include "tests/support/chd_writer.h"

#include <FLAC/stream_encoder.h>
#include <lzma.h>
#include <zstd.h>

#include <cstring>
#include <fstream>

#include "runtime/cdrom/chd/chd.h"
#include "tests/support/zip_writer.h"

namespace kelvane_test {

namespace {
// Packs values with the highest bit first. bit is the next free position in the last byte, and 0
// means a new byte must be started. put(1, 3) then put(7, 3) gives the bits 001111 and leaves the
// byte at 0x3C, with two bits free.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int bit = 0;
    void put(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bit == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= uint8_t(0x80 >> bit);
            bit = (bit + 1) & 7;
        }
    }
};

// Overwrites n bytes in place, so the vector must already reach off + n. The value 0x4C80 with n =
// 3 becomes 00 4C 80.
void put_be(std::vector<uint8_t>& b, size_t off, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[off + i] = uint8_t(v >> (8 * (n - 1 - i)));
}

std::vector<uint8_t> zstd_compress(const std::vector<uint8_t>& in) {
    // Sized for the worst case so that compression cannot run out of room, then cut to the real
    // length.
    std::vector<uint8_t> out(ZSTD_compressBound(in.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3));
    return out;
}

// Raw LZMA with the reader's properties (lc 3, lp 0, pb 2, the hunk as dictionary).
std::vector<uint8_t> lzma_compress(const std::vector<uint8_t>& in, uint32_t hunk_bytes) {
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 6);
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    // The encoder refuses a dictionary below its minimum of 4096 bytes, so a hunk of one 2448-byte
    // frame is raised to that.
    opt.dict_size = hunk_bytes < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : hunk_bytes;
    // The unknown id ends the filter list; the encoder reads the array up to it.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    // Data that does not compress can grow a little, so the buffer has plenty of spare room for
    // one pass.
    std::vector<uint8_t> out(in.size() * 2 + 1024);
    if (lzma_raw_encoder(&s, filters) != LZMA_OK) return {};
    s.next_in = in.data();
    s.avail_in = in.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    lzma_ret r;
    // All the input is already supplied, so LZMA_FINISH is used from the first call. The loop ends
    // at the end of the stream or at an error, since both differ from LZMA_OK.
    do r = lzma_code(&s, LZMA_FINISH);
    while (r == LZMA_OK);
    out.resize(s.total_out);
    lzma_end(&s);
    return out;
}

// FLAC frames (no stream header) of big-endian 16-bit stereo samples.
std::vector<uint8_t> flac_compress(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    const uint32_t pairs = uint32_t(data.size() / 4);
    std::vector<FLAC__int32> samples(size_t(pairs) * 2);
    // The cast to int16_t carries the sign into the wider sample: bytes FF FE become -2, not
    // 65534.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(uint16_t(data[2 * i] << 8 | data[2 * i + 1]));
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(e, 2);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, 44100);
    // The streamable subset limits blocks at this rate to 4608 samples. A default hunk has 8
    // frames of 2352 bytes, which is 4704 stereo pairs, so the limit has to be off.
    FLAC__stream_encoder_set_streamable_subset(e, false);
    FLAC__stream_encoder_set_compression_level(e, 8);  // resets the block size: set it after
    // One block spans the entire input, so a hunk becomes a single FLAC frame.
    FLAC__stream_encoder_set_blocksize(e, pairs);
    auto write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t samples_in,
                    uint32_t, void* client) {
        if (samples_in > 0)  // frames only; the stream header is left out
            static_cast<std::vector<uint8_t>*>(client)->insert(static_cast<std::vector<uint8_t>*>(client)->end(),
                                                               buffer, buffer + bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    if (FLAC__stream_encoder_init_stream(e, write, nullptr, nullptr, nullptr, &out) ==
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        FLAC__stream_encoder_process_interleaved(e, samples.data(), pairs);
        // Finishing flushes the samples the encoder still holds; without it the last block would
        // be lost.
        FLAC__stream_encoder_finish(e);
    }
    FLAC__stream_encoder_delete(e);
    return out;
}

// A CD codec hunk: ECC flags (none), the data part's length, the sectors'
// 2352-byte parts compressed, then their 96-byte subchannel parts. cdfl has no
// length: the FLAC frames end where they end.
std::vector<uint8_t> cd_compress(ChdCodec codec, const std::vector<uint8_t>& hunk) {
    // A frame is 2352 sector bytes plus 96 subchannel bytes. The loop gathers each kind into its
    // own run, because the two are compressed separately.
    const size_t frames = hunk.size() / 2448;
    std::vector<uint8_t> data, sub;
    for (size_t k = 0; k < frames; ++k) {
        data.insert(data.end(), hunk.begin() + k * 2448, hunk.begin() + k * 2448 + 2352);
        sub.insert(sub.end(), hunk.begin() + k * 2448 + 2352, hunk.begin() + (k + 1) * 2448);
    }
    if (codec == ChdCodec::Cdfl) {
        std::vector<uint8_t> out = flac_compress(data);
        const std::vector<uint8_t> s = raw_deflate(sub);
        out.insert(out.end(), s.begin(), s.end());
        return out;
    }
    const std::vector<uint8_t> d = codec == ChdCodec::Cdlz   ? lzma_compress(data, uint32_t(hunk.size()))
                                   : codec == ChdCodec::Cdzs ? zstd_compress(data)
                                                             : raw_deflate(data);
    // Only cdzs uses zstd for the subchannel part; cdlz pairs its LZMA data with deflate here.
    const std::vector<uint8_t> s = codec == ChdCodec::Cdzs ? zstd_compress(sub) : raw_deflate(sub);
    // The length field grows to three bytes once a hunk reaches 65536 bytes. A default hunk of 8
    // frames gets one flag byte and two length bytes; one of 27 frames (66096 bytes) gets four and
    // three.
    const size_t len_bytes = hunk.size() < 65536 ? 2 : 3;
    std::vector<uint8_t> out((frames + 7) / 8 + len_bytes, 0);
    put_be(out, out.size() - len_bytes, d.size(), int(len_bytes));
    out.insert(out.end(), d.begin(), d.end());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// Huff stream with a tree where every byte codes as itself in 8 bits.
std::vector<uint8_t> huff_identity(const std::vector<uint8_t>& in) {
    BitWriter w;
    w.put(1, 3);    // small tree: symbol 0 has length 1
    w.put(7, 3);    // skip 7 entries: next index 8
    w.put(0, 3);    // symbol 8: unused
    w.put(1, 3);    // symbol 9: length 1
    w.put(7, 3);    // end of small tree
    // This is the entry for byte 0; the run that follows covers the other 255. With all 256 codes
    // 8 bits long, canonical order makes each code equal to its byte.
    w.put(1, 1);    // small symbol 9: byte length 8
    w.put(0, 1);    // small symbol 0: run
    w.put(7, 3);    // run length 9 + extra
    w.put(246, 8);  // 9 + 246 = 255 more entries of length 8
    for (uint8_t b : in) w.put(b, 8);
    return w.bytes;
}
}  // namespace

bool write_chd(const std::string& path, const std::vector<ChdTrackSpec>& tracks, const ChdWriteOptions& o) {
    const uint32_t hb = o.hunk_bytes;
    std::vector<uint8_t> logical;
    for (const auto& t : tracks) {
        const bool audio = t.type == "AUDIO";
        size_t frames = t.sectors.size();
        for (const auto& s : t.sectors) {
            std::vector<uint8_t> f(2448, 0);
            std::memcpy(f.data(), s.data(), 2352);
            // Samples arrive little-endian and are stored big-endian, which is the order
            // flac_compress expects.
            if (audio)
                for (size_t i = 0; i < 2352; i += 2) std::swap(f[i], f[i + 1]);
            logical.insert(logical.end(), f.begin(), f.end());
        }
        // Each track is padded to a multiple of 4 frames, so 5 sectors take up 8 frames. The
        // metadata below still gives the unpadded count.
        while (frames % 4) {
            logical.insert(logical.end(), 2448, 0);
            ++frames;
        }
    }
    const uint64_t logical_bytes = logical.size();
    // Rounded up, so a part-filled last hunk is completed with zeros. logical_bytes keeps the size
    // before that filling, and the header stores it.
    const uint32_t hunks = uint32_t((logical_bytes + hb - 1) / hb);
    logical.resize(size_t(hunks) * hb, 0);

    std::vector<uint8_t> file(0x7C, 0);
    std::memcpy(file.data(), "MComprHD", 8);
    put_be(file, 8, 0x7C, 4);
    put_be(file, 12, o.version, 4);
    put_be(file, 0x20, o.logical_bytes_override ? o.logical_bytes_override : logical_bytes, 8);
    // Metadata starts right behind the 0x7C-byte header. The map offset at 0x28 stays zero until
    // the map's place is known.
    put_be(file, 0x30, 0x7C, 8);
    put_be(file, 0x38, hb, 4);
    put_be(file, 0x3C, 2448, 4);
    // A non-zero byte in the parent hash field makes the image claim that it depends on a parent.
    if (o.parent) file[0x68] = 1;
    // Indexed by the value of ChdCodec, so it must keep the enum's order. The last entry fills
    // three codec slots, and their order must match the offered list below.
    static const char* const k_tags[] = {"", "zlib", "huff", "zstd", "cdzl", "cdlz", "cdzs", "cdfl", "cdlzcdzlcdfl"};
    std::string tag = k_tags[int(o.codec)];
    if (!o.codec_tag_override.empty()) tag = o.codec_tag_override;
    if (!tag.empty()) std::memcpy(file.data() + 0x10, tag.data(), tag.size());

    for (size_t i = 0; i < tracks.size(); ++i) {
        const auto& t = tracks[i];
        std::string text = "TRACK:" + std::to_string(i + 1) + " TYPE:" + t.type + " SUBTYPE:NONE FRAMES:" +
                           std::to_string(t.sectors.size()) + " PREGAP:" + std::to_string(t.pregap) +
                           " PGTYPE:" + t.pgtype + " PGSUB:NONE POSTGAP:0";
        // The terminator is part of the text and counts in the stored length.
        text.push_back('\0');
        const size_t at = file.size();
        file.resize(at + 16 + text.size(), 0);
        std::memcpy(file.data() + at, "CHT2", 4);
        file[at + 4] = 1;
        put_be(file, at + 5, text.size(), 3);
        // The file has already grown by this entry, so its size is where the next one will start.
        // Zero ends the chain.
        const uint64_t next = i + 1 < tracks.size() ? file.size() : 0;
        put_be(file, at + 8, next, 8);
        std::memcpy(file.data() + at + 16, text.data(), text.size());
    }

    if (o.codec == ChdCodec::None) {
        // This map holds offsets in units of hunks, so the data has to begin on a hunk boundary.
        // If header and metadata fit in one hunk, the first map value is 1.
        file.resize((file.size() + hb - 1) / hb * hb, 0);
        std::vector<uint32_t> map(hunks);
        for (uint32_t h = 0; h < hunks; ++h) {
            map[h] = uint32_t(file.size() / hb);
            file.insert(file.end(), logical.begin() + size_t(h) * hb, logical.begin() + size_t(h + 1) * hb);
        }
        put_be(file, 0x28, file.size(), 8);
        for (uint32_t v : map) {
            file.resize(file.size() + 4);
            put_be(file, file.size() - 4, v, 4);
        }
    } else {
        // Types below 4 name a codec slot, with ref as the file offset. Type 5 is a copy of an
        // earlier hunk, with ref as that hunk's number and no length or checksum.
        struct Entry {
            uint8_t type;
            uint32_t len;
            uint64_t ref;
            uint16_t crc;
        };
        std::vector<Entry> entries;
        const uint64_t first_offset = file.size();
        uint64_t off = first_offset;
        uint32_t max_len = 1, max_self = 1;
        for (uint32_t h = 0; h < hunks; ++h) {
            std::vector<uint8_t> hunk(logical.begin() + size_t(h) * hb, logical.begin() + size_t(h + 1) * hb);
            const uint16_t crc = Kelvane::chd_crc16(hunk.data(), hunk.size());
            int self = -1;
            // Searching from hunk 0 finds the first copy, which is itself stored, so a reference
            // never leads to another reference.
            if (o.use_self_refs)
                for (uint32_t j = 0; j < h; ++j)
                    if (std::memcmp(&logical[size_t(j) * hb], hunk.data(), hb) == 0) {
                        self = int(j);
                        break;
                    }
            if (self >= 0) {
                entries.push_back({5, 0, uint64_t(self), 0});
                max_self = std::max<uint32_t>(max_self, uint32_t(self));
                continue;
            }
            std::vector<uint8_t> comp;
            uint8_t slot = 0;
            if (o.codec == ChdCodec::CdMixed) {
                const ChdCodec offered[3] = {ChdCodec::Cdlz, ChdCodec::Cdzl, ChdCodec::Cdfl};
                for (uint8_t k = 0; k < 3; ++k) {
                    std::vector<uint8_t> c = cd_compress(offered[k], hunk);
                    // Strictly smaller, so on a tie the earlier slot is kept.
                    if (k == 0 || c.size() < comp.size()) {
                        comp = std::move(c);
                        slot = k;
                    }
                }
            } else if (o.codec == ChdCodec::Huff) {
                comp = huff_identity(hunk);
            } else if (o.codec == ChdCodec::Zstd) {
                comp = zstd_compress(hunk);
            } else if (o.codec >= ChdCodec::Cdzl) {
                // Relies on the CD codecs coming last in the enum; plain zlib falls through to the
                // final branch.
                comp = cd_compress(o.codec, hunk);
            } else {
                comp = raw_deflate(hunk);
            }
            // Hunk 0 has nothing earlier to refer to, so an empty list means the first stored
            // hunk. Its checksum was taken before this change and so no longer matches the data.
            if (o.corrupt_hunk_data && entries.empty()) comp[comp.size() / 2] ^= 0x5A;
            file.insert(file.end(), comp.begin(), comp.end());
            uint32_t len = uint32_t(comp.size());
            if (o.first_hunk_len_override && entries.empty()) len = o.first_hunk_len_override;
            entries.push_back({slot, len, off, crc});
            off += len;  // where the reader will look for the next hunk
            max_len = std::max<uint32_t>(max_len, len);
        }
        // Counts the bits needed for the largest value, with at least one for zero. 19584 needs
        // 15.
        auto width = [](uint32_t v) {
            int n = 0;
            while (v) {
                ++n;
                v >>= 1;
            }
            return n ? n : 1;
        };
        const int lb = width(max_len), sb = width(max_self);
        BitWriter w;
        // Gives all 16 type codes a length of 4 bits, so each type is then written as its own
        // number.
        for (int i = 0; i < 16; ++i) w.put(4, 4);
        // All types come first, then the fields of each hunk. Offsets of stored hunks are not
        // written: they follow from the first offset plus the lengths so far.
        for (const auto& e : entries) w.put(e.type, 4);
        for (const auto& e : entries) {
            if (e.type < 4) {
                w.put(e.len, lb);
                w.put(e.crc, 16);
            } else {
                w.put(e.ref, sb);
            }
        }
        // The map checksum covers this expanded form of 12 bytes per hunk, not the packed bits.
        // The records are used for the checksum only and do not go into the file.
        std::vector<uint8_t> rec(entries.size() * 12, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            rec[i * 12] = entries[i].type;
            put_be(rec, i * 12 + 1, entries[i].len, 3);
            put_be(rec, i * 12 + 4, entries[i].ref, 6);
            put_be(rec, i * 12 + 10, entries[i].crc, 2);
        }
        uint16_t crc = Kelvane::chd_crc16(rec.data(), rec.size());
        if (o.corrupt_map_crc) crc ^= 1;
        put_be(file, 0x28, file.size(), 8);
        // The 16-byte map header holds the stream length, first data offset, checksum and the two
        // field widths, which are needed to unpack the bits that follow.
        std::vector<uint8_t> mh(16, 0);
        put_be(mh, 0, o.map_stream_bytes_override ? o.map_stream_bytes_override : w.bytes.size(), 4);
        put_be(mh, 4, first_offset, 6);
        put_be(mh, 10, crc, 2);
        mh[12] = uint8_t(lb);
        mh[13] = uint8_t(sb);
        file.insert(file.end(), mh.begin(), mh.end());
        file.insert(file.end(), w.bytes.begin(), w.bytes.end());
    }
    file.resize(file.size() + o.trailing_bytes, 0);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

}  // namespace kelvane_test
