/*
 * Turns one compressed CHD hunk back into its raw bytes. chd_codec_decompress picks the decoder by
 * codec tag: plain codecs write straight into the output, while the CD codecs decode sector data
 * and subchannel data into two scratch buffers and then interleave them frame by frame. The
 * library contexts live in ChdDecoders and are reused from hunk to hunk, so one ChdDecoders can
 * serve only one hunk at a time. A decoder succeeds only when it has filled the expected output,
 * and a failed hunk leaves a reason in the error string.
 */
#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <vector>

#include "runtime/cdrom/chd/chd.h"
#include "runtime/cdrom/chd/chd_internal.h"

namespace Kelvane {

// A CD frame in a hunk is a 2352-byte sector followed by its 96 subchannel bytes, 2448 in all.
static constexpr uint32_t k_frame = 2448, k_sector = 2352, k_sub = 96;

// Keep this list in step with the switches in chd_codec_max_bytes and chd_codec_decompress; a tag
// missing there gets a bound of 0 or an error.
bool chd_codec_known(uint32_t tag) {
    switch (tag) {
    case CHD_CODEC_ZLIB: case CHD_CODEC_LZMA: case CHD_CODEC_HUFF: case CHD_CODEC_FLAC: case CHD_CODEC_CDZL:
    case CHD_CODEC_CDLZ: case CHD_CODEC_CDFL: case CHD_CODEC_ZSTD: case CHD_CODEC_CDZS:
        return true;
    default:
        return false;
    }
}

// Upper bound for n bytes of deflate output, with room for data that does not shrink: n = 2048
// gives 2048 + 256 + 32 + 11 = 2347.
static uint64_t deflate_worst(uint64_t n) { return n + ((n + 7) >> 3) + ((n + 63) >> 6) + 11; }

// Largest compressed size a hunk can reasonably have with this codec, 0 for an unknown tag. The
// size is widened to 64 bits first, so doubling a large hunk cannot wrap.
uint64_t chd_codec_max_bytes(uint32_t tag, uint32_t hunk_bytes) {
    const uint64_t n = hunk_bytes;
    const uint64_t frames = n / k_frame;
    // A hunk of 19584 bytes has 8 frames, so this is 1 flag byte + 3. The longer, 3-byte form of
    // the length is counted even where 2 bytes are used.
    const uint64_t cd_head = (frames + 7) / 8 + 3;  // ECC flags and the data part's length
    switch (tag) {
    case CHD_CODEC_ZLIB: return deflate_worst(n);
    case CHD_CODEC_ZSTD: return ZSTD_compressBound(n);
    case CHD_CODEC_LZMA: return n + n / 2 + 256;
    case CHD_CODEC_HUFF: return 2 * n + 512;   // codes of at most 16 bits, and the tree
    case CHD_CODEC_FLAC: return 2 * n + 1024;  // verbatim frames of 16 samples, and the byte-order mark
    case CHD_CODEC_CDZL: return cd_head + deflate_worst(frames * k_sector) + deflate_worst(frames * k_sub);
    case CHD_CODEC_CDLZ: return cd_head + frames * k_sector * 3 / 2 + 256 + deflate_worst(frames * k_sub);
    case CHD_CODEC_CDZS: return cd_head + ZSTD_compressBound(frames * k_sector) + ZSTD_compressBound(frames * k_sub);
    case CHD_CODEC_CDFL: return cd_head + 2 * frames * k_sector + 1024 + deflate_worst(frames * k_sub);
    default: return 0;
    }
}

// Spells the tag from its top byte down, with '?' for unprintable bytes: 0x7A6C6962 gives "zlib".
std::string chd_codec_name(uint32_t tag) {
    std::string s;
    for (int i = 3; i >= 0; --i) {
        char c = char(tag >> (8 * i));
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

namespace {
// State of one FLAC decode, shared by the callbacks below. They present header and data to libFLAC
// as a single stream and collect the samples in out. The pointers are borrowed from the running
// chd_flac_decode call.
struct ChdFlacCtx {
    const uint8_t* header;
    size_t header_n;
    const uint8_t* data;
    size_t data_n;
    size_t pos = 0;  // over header + data
    uint8_t* out;
    // Capacity of out in stereo pairs of 4 bytes; pairs_done never passes it.
    size_t out_pairs;
    size_t pairs_done = 0;
    bool big_endian;
    bool error = false;
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* ud) {
    auto* c = static_cast<ChdFlacCtx*>(ud);
    const size_t total = c->header_n + c->data_n;
    if (c->pos >= total) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    size_t take = std::min(*bytes, total - c->pos);
    for (size_t i = 0; i < take; ++i) {
        size_t p = c->pos + i;
        // One read may cross the seam: with the 42-byte header, position 41 is its last byte and
        // position 42 is data[0].
        buffer[i] = p < c->header_n ? c->header[p] : c->data[p - c->header_n];
    }
    c->pos += take;
    *bytes = take;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderSeekStatus flac_seek(const FLAC__StreamDecoder*, FLAC__uint64 off, void* ud) {
    auto* c = static_cast<ChdFlacCtx*>(ud);
    // Seeking exactly to the end is allowed; the next read then reports end of stream.
    if (off > c->header_n + c->data_n) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    c->pos = size_t(off);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}
// libFLAC derives its decode position from this, which is how chd_flac_decode learns where the
// FLAC data ends.
FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* off, void* ud) {
    *off = static_cast<ChdFlacCtx*>(ud)->pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}
FLAC__StreamDecoderLengthStatus flac_length(const FLAC__StreamDecoder*, FLAC__uint64* len, void* ud) {
    auto* c = static_cast<ChdFlacCtx*>(ud);
    *len = c->header_n + c->data_n;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}
FLAC__bool flac_eof(const FLAC__StreamDecoder*, void* ud) {
    auto* c = static_cast<ChdFlacCtx*>(ud);
    return c->pos >= c->header_n + c->data_n;
}
FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* ud) {
    auto* c = static_cast<ChdFlacCtx*>(ud);
    // The output layout is fixed at two 16-bit channels, so a frame that says otherwise cannot be
    // stored.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
        c->error = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    for (uint32_t i = 0; i < frame->header.blocksize; ++i) {
        if (c->pairs_done >= c->out_pairs) {
            c->error = true;  // more samples than the hunk holds
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        uint8_t* o = c->out + c->pairs_done * 4;
        for (int ch = 0; ch < 2; ++ch) {
            // libFLAC delivers samples as 32-bit integers. Sample 0x1234 is stored as 12 34 in
            // big-endian order and as 34 12 otherwise.
            const uint16_t v = uint16_t(int16_t(buffer[ch][i]));
            if (c->big_endian) {
                o[2 * ch] = uint8_t(v >> 8);
                o[2 * ch + 1] = uint8_t(v);
            } else {
                o[2 * ch] = uint8_t(v);
                o[2 * ch + 1] = uint8_t(v >> 8);
            }
        }
        ++c->pairs_done;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// libFLAC would look for the next frame and carry on after an error; the flag makes the whole hunk
// fail instead.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* ud) {
    static_cast<ChdFlacCtx*>(ud)->error = true;
}
}  // namespace

// The stored FLAC frames carry no stream header: this one goes first.
static const struct FlacHeader {
    // The "fLaC" marker, a block header (0x80: last metadata block, type 0, STREAMINFO; 0x22: 34
    // bytes long) and the block itself, which the constructor fills in.
    uint8_t bytes[4 + 4 + 34] = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
    FlacHeader() {
        uint8_t* si = bytes + 8;
        si[0] = 0x00;  // min block 16
        si[1] = 0x10;
        si[2] = 0xFF;  // max block 65535
        si[3] = 0xFF;
        // min/max frame size 0 (6 bytes), then 44100 Hz, 2 channels, 16 bits, 0 samples.
        const uint32_t rate = 44100;
        // The 20-bit rate, 3-bit channel count less one and 5-bit sample size less one are packed
        // across byte borders: 44100 is 0xAC44, so the four bytes become 0A C4 42 F0.
        si[10] = uint8_t(rate >> 12);
        si[11] = uint8_t(rate >> 4);
        si[12] = uint8_t(((rate & 0xF) << 4) | ((2 - 1) << 1) | ((16 - 1) >> 4));
        si[13] = uint8_t(((16 - 1) & 0xF) << 4);
    }
} k_flac_header;

// Contexts are set up on first use and kept for later hunks. The object has to stay at one
// address, because libFLAC holds a pointer to flac_ctx from its initialisation on.
struct ChdDecoders {
    z_stream zlib{};
    bool zlib_ready = false;
    // This initial value lets the destructor call lzma_end even if no LZMA hunk was ever decoded.
    lzma_stream lzma = LZMA_STREAM_INIT;
    ZSTD_DCtx* zstd = nullptr;
    FLAC__StreamDecoder* flac = nullptr;
    ChdFlacCtx flac_ctx{};
    ChdVector<uint8_t> cd_data, cd_sub;  // a CD hunk's two parts

    void drop_zlib() {
        if (zlib_ready) inflateEnd(&zlib);
        zlib_ready = false;
    }
    void drop_flac() {
        if (flac) FLAC__stream_decoder_delete(flac);
        flac = nullptr;
    }
    ~ChdDecoders() {
        drop_zlib();
        lzma_end(&lzma);
        ZSTD_freeDCtx(zstd);
        drop_flac();
    }
};

ChdDecoders* chd_decoders_new() { return new ChdDecoders; }
void chd_decoders_free(ChdDecoders* d) { delete d; }

// Decodes raw deflate data and succeeds only if exactly out_n bytes come out.
bool chd_inflate_raw(ChdDecoders& d, const uint8_t* src, size_t n, uint8_t* out, size_t out_n) {
    z_stream& z = d.zlib;
    if (d.zlib_ready) {
        // If the reset fails, the stream is dropped and the next block builds a new one.
        if (inflateReset(&z) != Z_OK) d.drop_zlib();
    }
    if (!d.zlib_ready) {
        z = z_stream{};
        // Negative window bits select raw deflate without zlib header or checksum, here with a 32
        // KB window.
        if (inflateInit2(&z, -15) != Z_OK) return false;
        d.zlib_ready = true;
    }
    z.next_in = const_cast<Bytef*>(src);
    z.avail_in = uInt(n);
    z.next_out = out;
    z.avail_out = uInt(out_n);
    int r = inflate(&z, Z_FINISH);
    // A full output is what counts. inflate can fill it before it has read the end-of-block code,
    // and then returns Z_OK or Z_BUF_ERROR rather than Z_STREAM_END.
    const bool ok = (r == Z_STREAM_END || r == Z_OK || r == Z_BUF_ERROR) && z.avail_out == 0;
    // After a failure the next hunk starts on a new stream.
    if (!ok) d.drop_zlib();
    return ok;
}

// A raw LZMA1 stream carries no properties of its own, so lc, lp, pb and the dictionary size must
// be given here and agree with what the encoder used.
bool chd_lzma_raw(ChdDecoders& d, const uint8_t* src, size_t n, uint8_t* out, size_t out_n, uint32_t dict_size) {
    lzma_options_lzma opt{};
    if (lzma_lzma_preset(&opt, 6)) return false;
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    // liblzma refuses dictionaries below its minimum, which a small hunk would otherwise ask for.
    opt.dict_size = dict_size < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : dict_size;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    // On a stream already set up this resets the decoder and keeps its memory.
    lzma_stream& s = d.lzma;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) return false;
    s.next_in = src;
    s.avail_in = n;
    s.next_out = out;
    s.avail_out = out_n;
    // No end marker: stop as soon as the whole hunk has been produced.
    while (s.avail_out > 0) {
        lzma_ret r = lzma_code(&s, s.avail_in ? LZMA_RUN : LZMA_FINISH);
        if (r == LZMA_STREAM_END) break;
        if (r != LZMA_OK) break;
        // The input is used up but output is still due: one more call lets the decoder hand over
        // what it can still produce.
        if (s.avail_in == 0 && r == LZMA_OK && s.avail_out > 0) {
            r = lzma_code(&s, LZMA_FINISH);
            if (r != LZMA_OK) break;
        }
    }
    // The ways out of the loop are told apart only here: a stream that ended early leaves
    // avail_out above 0.
    return s.avail_out == 0;
}

// A frame that decodes without error but to fewer than out_n bytes is refused as well. Each call
// begins a new frame, so the context can be kept after a failure.
bool chd_zstd_frame(ChdDecoders& d, const uint8_t* src, size_t n, uint8_t* out, size_t out_n) {
    if (!d.zstd) d.zstd = ZSTD_createDCtx();
    if (!d.zstd) return false;
    const size_t r = ZSTD_decompressDCtx(d.zstd, out, out_n, src, n);
    return !ZSTD_isError(r) && r == out_n;
}

// Decodes out_n / 4 stereo pairs from header-less FLAC frames. If consumed is given, it receives
// the number of bytes of src the frames took up.
bool chd_flac_decode(ChdDecoders& dec, const uint8_t* src, size_t n, uint8_t* out, size_t out_n, bool big_endian,
                     size_t* consumed) {
    ChdFlacCtx& c = dec.flac_ctx;
    // Filled before the decoder is reset or initialised, since the reset already calls back into
    // this context to seek to the start.
    c = ChdFlacCtx{k_flac_header.bytes, sizeof k_flac_header.bytes, src, n, 0, out, out_n / 4, 0, big_endian, false};
    bool ok;
    if (dec.flac) {
        ok = FLAC__stream_decoder_reset(dec.flac);  // back to the start of this hunk's stream
    } else {
        dec.flac = FLAC__stream_decoder_new();
        if (!dec.flac) return false;
        // The STREAMINFO block made above has no MD5 sum to compare with. The setting has to come
        // before the initialisation.
        FLAC__stream_decoder_set_md5_checking(dec.flac, false);
        const auto init = FLAC__stream_decoder_init_stream(dec.flac, flac_read, flac_seek, flac_tell, flac_length,
                                                           flac_eof, flac_write, nullptr, flac_error, &c);
        ok = init == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    }
    FLAC__StreamDecoder* d = dec.flac;
    c.pos = 0;
    c.error = false;
    if (ok) ok = FLAC__stream_decoder_process_until_end_of_metadata(d);
    // Stops as soon as the hunk is full, because in a CD hunk the bytes that follow are subchannel
    // data, not FLAC frames.
    while (ok && !c.error && c.pairs_done < c.out_pairs) {
        if (!FLAC__stream_decoder_process_single(d)) ok = false;
        else if (FLAC__stream_decoder_get_state(d) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    }
    ok = ok && !c.error && c.pairs_done == c.out_pairs;
    if (ok && consumed) {
        FLAC__uint64 pos = 0;
        // The position counts the header put in front: 1042 less 42 means 1000 bytes of src were
        // used.
        if (!FLAC__stream_decoder_get_decode_position(d, &pos) || pos < sizeof k_flac_header.bytes) ok = false;
        else *consumed = size_t(pos - sizeof k_flac_header.bytes);
    }
    // A decoder that failed is not reused; the next hunk creates a new one.
    if (!ok) dec.drop_flac();
    return ok;
}

// CD layout: ECC flags, data part, subchannel part, interleaved into frames.
static bool chd_cd_decompress(ChdDecoders& d, uint32_t tag, const uint8_t* src, size_t n, uint8_t* out,
                              uint32_t hunk_bytes, std::string& error) {
    // A hunk of 19584 bytes gives 8 frames: 18816 data bytes, 768 subchannel bytes and, except
    // with FLAC, 1 byte of ECC flags.
    const uint32_t frames = hunk_bytes / k_frame;
    const size_t flag_bytes = (frames + 7) / 8;
    ChdVector<uint8_t>& data = d.cd_data;
    ChdVector<uint8_t>& sub = d.cd_sub;
    data.resize(size_t(frames) * k_sector);
    sub.resize(size_t(frames) * k_sub);
    size_t data_end;
    if (tag == CHD_CODEC_CDFL) {
        size_t used = 0;
        // This layout has neither flags nor a stored length: the audio begins at src[0], and the
        // subchannel part begins where the FLAC decoder stopped.
        if (!chd_flac_decode(d, src, n, data.data(), data.size(), true, &used)) {
            error = "FLAC data part does not decode";
            return false;
        }
        data_end = used;
        if (!chd_inflate_raw(d, src + data_end, n - data_end, sub.data(), sub.size())) {
            error = "subchannel part does not decode";
            return false;
        }
    } else {
        // The length of the data part takes 2 bytes, or 3 for hunks of 65536 bytes and more, high
        // byte first: 01 2C means 300.
        const size_t len_bytes = hunk_bytes < 65536 ? 2 : 3;
        if (n < flag_bytes + len_bytes) {
            error = "compressed hunk too short";
            return false;
        }
        size_t dlen = 0;
        for (size_t i = 0; i < len_bytes; ++i) dlen = (dlen << 8) | src[flag_bytes + i];
        const size_t dstart = flag_bytes + len_bytes;
        // Compared by subtraction, which cannot wrap because n was found to be at least dstart
        // above.
        if (dlen > n - dstart) {
            error = "data part runs past the hunk";
            return false;
        }
        bool ok;
        if (tag == CHD_CODEC_CDZL) ok = chd_inflate_raw(d, src + dstart, dlen, data.data(), data.size());
        else if (tag == CHD_CODEC_CDLZ) ok = chd_lzma_raw(d, src + dstart, dlen, data.data(), data.size(), hunk_bytes);
        else ok = chd_zstd_frame(d, src + dstart, dlen, data.data(), data.size());
        if (!ok) {
            error = chd_codec_name(tag) + " data part does not decode";
            return false;
        }
        data_end = dstart + dlen;
        const uint8_t* s = src + data_end;
        const size_t sn = n - data_end;
        // Only CDZS packs the subchannel with Zstandard; CDZL and CDLZ both use raw deflate for
        // it.
        ok = tag == CHD_CODEC_CDZS ? chd_zstd_frame(d, s, sn, sub.data(), sub.size())
                                   : chd_inflate_raw(d, s, sn, sub.data(), sub.size());
        if (!ok) {
            error = "subchannel part does not decode";
            return false;
        }
    }
    for (uint32_t k = 0; k < frames; ++k) {
        uint8_t* f = out + size_t(k) * k_frame;
        std::memcpy(f, data.data() + size_t(k) * k_sector, k_sector);
        std::memcpy(f + k_sector, sub.data() + size_t(k) * k_sub, k_sub);
        // One flag bit per frame, lowest bit first: frame 10 is bit 2 of byte 1. The ECC is
        // rebuilt after the sector has been copied, as it works on the sector in place. FLAC hunks
        // are left out because their src starts with audio.
        if (tag != CHD_CODEC_CDFL && (src[k / 8] >> (k % 8)) & 1) chd_regenerate_ecc(f);
    }
    // Bytes beyond the last whole frame are zeroed: a 20000-byte hunk holds 8 frames and leaves
    // 416. For a multiple of 2448 the count is 0.
    std::memset(out + size_t(frames) * k_frame, 0, hunk_bytes - size_t(frames) * k_frame);
    return true;
}

// Decodes one hunk of hunk_bytes into out. On false, error is set and out may be partly written.
bool chd_codec_decompress(ChdDecoders& d, uint32_t tag, const uint8_t* src, size_t n, uint8_t* out,
                          uint32_t hunk_bytes, std::string& error) {
    bool ok = false;
    switch (tag) {
    case CHD_CODEC_ZLIB: ok = chd_inflate_raw(d, src, n, out, hunk_bytes); break;
    case CHD_CODEC_LZMA: ok = chd_lzma_raw(d, src, n, out, hunk_bytes, hunk_bytes); break;
    case CHD_CODEC_ZSTD: ok = chd_zstd_frame(d, src, n, out, hunk_bytes); break;
    case CHD_CODEC_HUFF: ok = chd_huff_decode(src, n, out, hunk_bytes); break;
    case CHD_CODEC_FLAC:
        // The first byte names the sample byte order, 'L' little or 'B' big, and is not part of
        // the FLAC data. The test of n keeps an empty hunk from being read.
        if (n < 1 || (src[0] != 'L' && src[0] != 'B')) {
            error = "flac hunk has no byte-order mark";
            return false;
        }
        ok = chd_flac_decode(d, src + 1, n - 1, out, hunk_bytes, src[0] == 'B', nullptr);
        break;
    case CHD_CODEC_CDZL: case CHD_CODEC_CDLZ: case CHD_CODEC_CDFL: case CHD_CODEC_CDZS:
        // Returns directly, so the message naming the failed part is not replaced by the general
        // one below.
        return chd_cd_decompress(d, tag, src, n, out, hunk_bytes, error);
    default:
        error = "unknown codec " + chd_codec_name(tag);
        return false;
    }
    if (!ok) error = chd_codec_name(tag) + " hunk does not decode";
    return ok;
}

}  // namespace Kelvane
