// CHD container: header, metadata chain, hunk map and hunk reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/cdrom/chd/chd.h"
#include "runtime/cdrom/chd/chd_internal.h"
#include "runtime/cdrom/image/file_read.h"
#include "runtime/host/file_open.h"

namespace Kelvane {

namespace {
constexpr uint32_t k_header_bytes = 0x7C;
constexpr uint32_t k_frame_bytes = 2448;
constexpr uint32_t k_max_hunk_bytes = 512 * 1024;
// A CD holds at most 100 minutes; each of up to 99 tracks pads to 4 frames.
constexpr uint64_t k_max_cd_frames = 100 * 60 * 75 + 99 * 3;
constexpr int k_cache_slots = 8;
constexpr int k_max_self_links = 16;

// Values 0 to 3 index ChdFile::codecs directly. MAP_ZERO comes only from an uncompressed map; the
// compressed map reader folds its wider set of codes into the other types.
enum ChdMapType : uint8_t { MAP_CODEC0 = 0, MAP_CODEC3 = 3, MAP_RAW = 4, MAP_SELF = 5, MAP_PARENT = 6, MAP_ZERO = 7 };

struct ChdMapEntry {
    // A file offset for stored hunks, a hunk number for MAP_SELF, and a position in 2448-byte
    // units for MAP_PARENT.
    uint64_t ref;
    uint32_t len;
    uint16_t crc;
    uint8_t type;
};

struct ChdCacheSlot {
    // -1 marks an empty slot; the signed 64-bit type keeps a uint32_t hunk number from ever
    // matching it.
    int64_t hunk = -1;
    uint64_t last_use = 0;
    ChdVector<uint8_t> data;
};

std::atomic<int64_t> s_alloc_live{0};
std::atomic<int64_t> s_alloc_peak{0};

uint64_t be(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}
}  // namespace

// State of one open CHD, owning its descriptor and decoders. Reading a hunk changes the cache, the
// clock and the shared compressed buffer without a lock, so reads on one ChdFile must not overlap.
struct ChdFile {
    std::string path;
    int fd = -1;
    uint64_t file_size = 0;
    uint32_t codecs[4] = {};
    uint64_t logical = 0;
    uint64_t map_offset = 0;
    uint64_t meta_offset = 0;
    uint32_t hunk_bytes = 0;
    uint32_t hunks = 0;
    ChdVector<ChdMapEntry> map;
    ChdVector<uint8_t> compressed;
    ChdCacheSlot cache[k_cache_slots];
    uint64_t use_clock = 0;
    ChdDecoders* decoders = nullptr;
    ~ChdFile() {
        if (fd >= 0) ::close(fd);
        chd_decoders_free(decoders);
    }
    static void* operator new(size_t n) {
        chd_alloc_note(int64_t(n));
        return ::operator new(n);
    }
    static void operator delete(void* p, size_t n) {
        chd_alloc_note(-int64_t(n));
        ::operator delete(p);
    }
    // Subtracting off from file_size, once it is known not to be larger, keeps a huge offset from
    // wrapping the sum off + n.
    bool read_at(uint64_t off, void* buf, size_t n) const {
        if (off > file_size || n > file_size - off) return false;
        return disc_pread_all(fd, buf, n, off);
    }
};

static bool fail(const std::string& path, const std::string& why, std::string& error) {
    error = path + ": " + why;
    return false;
}

static std::string hunk_text(uint32_t hunk) { return "hunk " + std::to_string(hunk); }

// One 4-byte big-endian entry per hunk gives its position in whole hunks: entry value 3 with
// 19584-byte hunks means offset 58752. These entries carry no CRC, so the field stays 0 and
// decode_hunk skips the check.
static bool read_uncompressed_map(ChdFile& c, std::string& error) {
    if (c.map_offset > c.file_size || uint64_t(c.hunks) * 4 > c.file_size - c.map_offset)
        return fail(c.path, "hunk map runs past the end of the file", error);
    ChdVector<uint8_t> raw(size_t(c.hunks) * 4);
    if (!c.read_at(c.map_offset, raw.data(), raw.size()))
        return fail(c.path, "hunk map runs past the end of the file", error);
    c.map.resize(c.hunks);
    for (uint32_t i = 0; i < c.hunks; ++i) {
        const uint64_t off = be(&raw[size_t(i) * 4], 4) * c.hunk_bytes;
        if (off > c.file_size || c.hunk_bytes > c.file_size - off)
            return fail(c.path, hunk_text(i) + " lies past the end of the file", error);
        // Offset 0 would be the header: writers use it for hunks that are all zeros.
        c.map[i] = {off, c.hunk_bytes, 0, off == 0 ? uint8_t(MAP_ZERO) : uint8_t(MAP_RAW)};
    }
    return true;
}

// A stored hunk must lie inside the file, and a compressed one cannot be longer
// than its codec ever makes a hunk.
static bool check_stored(const ChdFile& c, uint32_t hunk, const ChdMapEntry& e, std::string& error) {
    // An empty codec slot has no limit to test here; decode_hunk refuses such a hunk when it is
    // read.
    if (e.type <= MAP_CODEC3) {
        const uint32_t tag = c.codecs[e.type];
        if (tag != 0 && e.len > chd_codec_max_bytes(tag, c.hunk_bytes))
            return fail(c.path,
                        hunk_text(hunk) + " is " + std::to_string(e.len) + " bytes long, more than " +
                            chd_codec_name(tag) + " makes of a " + std::to_string(c.hunk_bytes) + "-byte hunk",
                        error);
    }
    if (e.ref > c.file_size || e.len > c.file_size - e.ref)
        return fail(c.path, hunk_text(hunk) + " lies past the end of the file", error);
    return true;
}

// Reads three parts from one bit stream: the Huffman code lengths, a type for each hunk, then the
// per-hunk fields. No part records where the next begins, so they must be consumed in this order
// and in full. The rebuilt entries are then compared with the CRC from the map header.
static bool read_compressed_map(ChdFile& c, std::string& error) {
    uint8_t hdr[16];
    if (!c.read_at(c.map_offset, hdr, sizeof hdr)) return fail(c.path, "hunk map header is truncated", error);
    const uint64_t stream_bytes = be(hdr, 4);
    uint64_t offset = be(hdr + 4, 6);
    const uint16_t want_crc = uint16_t(be(hdr + 10, 2));
    const int lb = hdr[12], sb = hdr[13], pb = hdr[14];
    if (lb > 32 || sb > 32 || pb > 32) return fail(c.path, "hunk map field widths are invalid", error);
    if (c.map_offset + 16 > c.file_size || stream_bytes > c.file_size - (c.map_offset + 16))
        return fail(c.path, "hunk map runs past the end of the file", error);
    ChdVector<uint8_t> bits(stream_bytes);
    if (!c.read_at(c.map_offset + 16, bits.data(), bits.size()))
        return fail(c.path, "hunk map runs past the end of the file", error);
    ChdBitReader br(bits.data(), bits.size());

    ChdVector<uint8_t> lengths(16, 0);
    for (size_t i = 0; i < 16;) {
        uint32_t v = br.read(4);
        // A nibble of 1 is an escape: 1,1 stands for a real length of 1, and 1,w,r for r + 3
        // copies of w. Nibbles 1,4,2 give five lengths of 4.
        if (v != 1) {
            lengths[i++] = uint8_t(v);
            continue;
        }
        uint32_t w = br.read(4);
        if (w == 1) {
            lengths[i++] = 1;
            continue;
        }
        uint32_t run = br.read(4) + 3;
        if (i + run > 16) return fail(c.path, "hunk map code lengths overrun", error);
        for (uint32_t k = 0; k < run; ++k) lengths[i++] = uint8_t(w);
    }
    ChdHuffman tree;
    if (br.overrun || !tree.build(lengths)) return fail(c.path, "hunk map tree is invalid", error);

    ChdVector<uint8_t> raw(c.hunks);
    int last = 0;
    uint32_t rep = 0;
    for (uint32_t i = 0; i < c.hunks; ++i) {
        if (rep == 0) {
            int s = tree.decode(br);
            if (s < 0) return fail(c.path, "hunk map stream is corrupt", error);
            // Symbols 7 and 8 repeat the last type, counting this hunk. 7 takes one more symbol
            // and covers 3 to 18 hunks; 8 takes two, high part first, and starts at 19: 1 then 2
            // gives 16 + 2 + 19 = 37. The loop bound cuts a run off at the last hunk.
            if (s == 7) {
                int d = tree.decode(br);
                if (d < 0) return fail(c.path, "hunk map stream is corrupt", error);
                rep = uint32_t(d) + 3;
            } else if (s == 8) {
                int hi = tree.decode(br), lo = tree.decode(br);
                if (hi < 0 || lo < 0) return fail(c.path, "hunk map stream is corrupt", error);
                rep = uint32_t(hi) * 16 + uint32_t(lo) + 19;
            } else {
                last = s;
                rep = 1;
            }
        }
        raw[i] = uint8_t(last);
        --rep;
    }

    c.map.resize(c.hunks);
    uint64_t last_self = 0, last_parent = 0;
    const uint64_t units_per_hunk = c.hunk_bytes / k_frame_bytes;
    // Stored hunks lie back to back in hunk order from the header's start offset, and only they
    // advance it. check_stored runs before each addition, which keeps offset within the file.
    for (uint32_t i = 0; i < c.hunks; ++i) {
        ChdMapEntry e{offset, 0, 0, 0};
        switch (raw[i]) {
        case 0: case 1: case 2: case 3:
            e.type = raw[i];
            e.len = br.read(lb);
            e.crc = uint16_t(br.read(16));
            if (!check_stored(c, i, e, error)) return false;
            offset += e.len;
            break;
        case 4:
            e.type = MAP_RAW;
            e.crc = uint16_t(br.read(16));
            e.len = c.hunk_bytes;
            if (!check_stored(c, i, e, error)) return false;
            offset += c.hunk_bytes;
            break;
        case 5: last_self = br.read(sb); e = {last_self, 0, 0, MAP_SELF}; break;
        case 6: last_parent = br.read(pb); e = {last_parent, 0, 0, MAP_PARENT}; break;
        // Types 9 to 13 read no bits: they derive the reference from the previous one or from the
        // hunk's own index. After a type 5 with 100, a 10 gives 101 and a following 9 repeats 101.
        // Parent references are tracked too, because the map CRC covers them.
        case 9: e = {last_self, 0, 0, MAP_SELF}; break;
        case 10: e = {++last_self, 0, 0, MAP_SELF}; break;
        case 11: last_parent = uint64_t(i) * units_per_hunk; e = {last_parent, 0, 0, MAP_PARENT}; break;
        case 12: e = {last_parent, 0, 0, MAP_PARENT}; break;
        case 13: last_parent += units_per_hunk; e = {last_parent, 0, 0, MAP_PARENT}; break;
        default: return fail(c.path, "hunk map holds an invalid entry type", error);
        }
        c.map[i] = e;
    }
    // Past its end the reader supplies zero bits and leaves overrun set, so one test after the
    // loop covers all the field reads.
    if (br.overrun) return fail(c.path, "hunk map stream is truncated", error);

    // The CRC covers each entry as its 12-byte record.
    uint16_t crc = 0xFFFF;
    // Big-endian layout: type in 1 byte, length in 3, reference in 6, CRC in 2. The folded type
    // goes in, so codes 9 and 10 count as MAP_SELF with their resolved reference.
    for (const ChdMapEntry& e : c.map) {
        uint8_t r[12];
        r[0] = e.type;
        for (int k = 0; k < 3; ++k) r[1 + k] = uint8_t(e.len >> (8 * (2 - k)));
        for (int k = 0; k < 6; ++k) r[4 + k] = uint8_t(e.ref >> (8 * (5 - k)));
        r[10] = uint8_t(e.crc >> 8);
        r[11] = uint8_t(e.crc);
        crc = chd_crc16_update(crc, r, sizeof r);
    }
    if (crc != want_crc) return fail(c.path, "hunk map CRC mismatch", error);
    // Comes after the CRC test so that a damaged map is reported as damaged and not as needing a
    // parent.
    for (const auto& e : c.map)
        if (e.type == MAP_PARENT) return fail(c.path, "hunk refers to a parent CHD; not supported", error);
    return true;
}

// fetch_add returns the old total, so bytes is added again to get the new one. A failed exchange
// reloads peak, and the loop ends once the store succeeds or another thread has recorded a peak at
// least as high.
void chd_alloc_note(int64_t bytes) {
    const int64_t live = s_alloc_live.fetch_add(bytes) + bytes;
    int64_t peak = s_alloc_peak.load();
    while (live > peak && !s_alloc_peak.compare_exchange_weak(peak, live)) {
    }
}
uint64_t chd_alloc_live_bytes() { return uint64_t(s_alloc_live.load()); }
uint64_t chd_alloc_peak_bytes() { return uint64_t(s_alloc_peak.load()); }
void chd_alloc_reset_peak() { s_alloc_peak.store(s_alloc_live.load()); }

// Returns null with error set on failure, and the unique_ptr then closes the descriptor. On
// success the caller owns the result and must pass it to chd_close_file.
ChdFile* chd_open_file(const std::string& path, std::string& error) {
    auto c = std::make_unique<ChdFile>();
    c->path = path;
    c->fd = psx::open_input_fd(path.c_str(), psx::InputFile::regular_or_block_device);
    if (c->fd < 0) {
        fail(path, "cannot open the file", error);
        return nullptr;
    }
    struct stat st;
    if (::fstat(c->fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        fail(path, "not a readable file", error);
        return nullptr;
    }
    c->file_size = uint64_t(st.st_size);
    uint8_t h[k_header_bytes];
    // Sixteen bytes hold the magic, header length and version, so another version is named in the
    // error before the v5 header size is demanded.
    if (!c->read_at(0, h, 16) || std::memcmp(h, "MComprHD", 8) != 0) {
        fail(path, "not a CHD file", error);
        return nullptr;
    }
    const uint32_t version = uint32_t(be(h + 12, 4));
    if (version != 5) {
        fail(path, "CHD version " + std::to_string(version) + " not supported (v5 only)", error);
        return nullptr;
    }
    if (be(h + 8, 4) != k_header_bytes || !c->read_at(0, h, k_header_bytes)) {
        fail(path, "CHD header is truncated or has a wrong length", error);
        return nullptr;
    }
    for (int i = 0; i < 4; ++i) c->codecs[i] = uint32_t(be(h + 0x10 + 4 * i, 4));
    c->logical = be(h + 0x20, 8);
    c->map_offset = be(h + 0x28, 8);
    c->meta_offset = be(h + 0x30, 8);
    c->hunk_bytes = uint32_t(be(h + 0x38, 4));
    const uint32_t unit_bytes = uint32_t(be(h + 0x3C, 4));
    bool has_parent = false;
    for (int i = 0; i < 20; ++i) has_parent |= h[0x68 + i] != 0;
    if (has_parent) {
        fail(path, "parent CHD not supported", error);
        return nullptr;
    }
    if (unit_bytes != k_frame_bytes || c->hunk_bytes == 0 || c->hunk_bytes % k_frame_bytes != 0 ||
        c->hunk_bytes > k_max_hunk_bytes) {
        fail(path, "not a CD image (unit " + std::to_string(unit_bytes) + ", hunk " + std::to_string(c->hunk_bytes) +
                       " bytes)",
             error);
        return nullptr;
    }
    // Bounding the size here also keeps the round-up sum below from overflowing.
    if (c->logical > k_max_cd_frames * k_frame_bytes) {
        fail(path, "logical size of " + std::to_string(c->logical) + " bytes is larger than a CD", error);
        return nullptr;
    }
    // Rounds up so that a partial last hunk counts: 20000 logical bytes in 19584-byte hunks make
    // 2.
    const uint64_t hunks = (c->logical + c->hunk_bytes - 1) / c->hunk_bytes;
    // Each hunk costs at least a few map bits; a count far beyond the file is corrupt.
    if (hunks == 0 || hunks > 0x10000000ull || hunks > c->file_size * 8) {
        fail(path, "hunk count " + std::to_string(hunks) + " does not fit the file", error);
        return nullptr;
    }
    c->hunks = uint32_t(hunks);
    for (int i = 0; i < 4; ++i) {
        if (c->codecs[i] && !chd_codec_known(c->codecs[i])) {
            fail(path, "unsupported codec " + chd_codec_name(c->codecs[i]), error);
            return nullptr;
        }
    }
    // An empty first codec slot marks the whole file as uncompressed; decode_hunk relies on the
    // same test.
    const bool ok = c->codecs[0] == 0 ? read_uncompressed_map(*c, error) : read_compressed_map(*c, error);
    if (!ok) return nullptr;
    // Room for the longest hunk any of the file's codecs can store.
    uint64_t longest = 0;
    for (uint32_t tag : c->codecs)
        if (tag) longest = std::max(longest, chd_codec_max_bytes(tag, c->hunk_bytes));
    c->compressed.resize(size_t(longest));
    return c.release();
}

void chd_close_file(ChdFile* c) { delete c; }
uint32_t chd_hunk_bytes(const ChdFile* c) { return c ? c->hunk_bytes : 0; }
uint32_t chd_hunk_count(const ChdFile* c) { return c ? c->hunks : 0; }

// Walks the linked entries from meta_offset, where offset 0 ends the chain. index counts from 0
// among entries with the same tag. Returns 1 with the text cut to cap - 1 bytes and terminated, 0
// when there is no such entry, and -1 for bad arguments, a failed read or an endless chain.
int chd_find_metadata(ChdFile* c, const char tag[4], uint32_t index, char* out, size_t cap) {
    if (!c || !out || cap == 0) return -1;
    uint64_t off = c->meta_offset;
    uint32_t seen = 0;
    for (int guard = 0; off != 0 && guard < 10000; ++guard) {
        uint8_t e[16];
        if (!c->read_at(off, e, sizeof e)) return -1;
        const uint32_t len = uint32_t(be(e + 5, 3));
        if (std::memcmp(e, tag, 4) == 0) {
            if (seen == index) {
                const size_t n = std::min<size_t>(len, cap - 1);
                if (!c->read_at(off + 16, out, n)) return -1;
                out[n] = '\0';
                return 1;
            }
            ++seen;
        }
        off = be(e + 8, 8);
    }
    return off == 0 ? 0 : -1;  // a chain that never ends is corrupt
}

static bool decode_hunk(ChdFile& c, uint32_t hunk, uint8_t* out, std::string& error, int depth) {
    if (hunk >= c.hunks) return fail(c.path, "hunk " + std::to_string(hunk) + " out of range", error);
    const ChdMapEntry& e = c.map[hunk];
    switch (e.type) {
    case MAP_SELF:
        // The depth limit ends loops such as a hunk that names itself: sixteen links are followed,
        // a seventeenth fails. The range is tested on the 64-bit ref before the cast narrows it.
        if (e.ref >= c.hunks || depth >= k_max_self_links)
            return fail(c.path, "hunk " + std::to_string(hunk) + " has a bad self reference", error);
        // The nested call checks the CRC of the target's entry, since a self entry holds none of
        // its own.
        return decode_hunk(c, uint32_t(e.ref), out, error, depth + 1);
    case MAP_PARENT:
        return fail(c.path, "hunk refers to a parent CHD; not supported", error);
    case MAP_ZERO:
        std::memset(out, 0, c.hunk_bytes);
        return true;
    case MAP_RAW:
        if (!c.read_at(e.ref, out, c.hunk_bytes))
            return fail(c.path, "hunk " + std::to_string(hunk) + " lies past the end of the file", error);
        break;
    default: {
        const uint32_t tag = c.codecs[e.type];
        if (tag == 0) return fail(c.path, "hunk " + std::to_string(hunk) + " names an empty codec slot", error);
        if (e.len > c.compressed.size())  // the map was checked when the file was opened
            return fail(c.path, hunk_text(hunk) + " is longer than its codec allows", error);
        if (!c.read_at(e.ref, c.compressed.data(), e.len))
            return fail(c.path, "hunk " + std::to_string(hunk) + " lies past the end of the file", error);
        std::string why;
        if (!c.decoders) c.decoders = chd_decoders_new();
        if (!chd_codec_decompress(*c.decoders, tag, c.compressed.data(), e.len, out, c.hunk_bytes, why))
            return fail(c.path, "hunk " + std::to_string(hunk) + ": " + why, error);
        break;
    }
    }
    // The stored CRC covers the decoded bytes, so one test serves both raw and codec hunks.
    if (c.codecs[0] != 0 && chd_crc16(out, c.hunk_bytes) != e.crc)
        return fail(c.path, "hunk " + std::to_string(hunk) + " CRC mismatch", error);
    return true;
}

// Serves a hunk from the cache, or decodes it straight into out and keeps a copy in the least
// recently used slot. Null arguments return false with error untouched. When decoding fails the
// cache stays as it was, but out may be partly written.
bool chd_read_hunk(ChdFile* c, uint32_t hunk, uint8_t* out, std::string& error) {
    if (!c || !out) return false;
    ChdCacheSlot* victim = &c->cache[0];
    for (auto& s : c->cache) {
        if (s.hunk == int64_t(hunk)) {
            s.last_use = ++c->use_clock;
            std::memcpy(out, s.data.data(), c->hunk_bytes);
            return true;
        }
        // Empty slots have last_use 0 and the first stamp is 1, so they are filled before a cached
        // hunk is evicted.
        if (s.last_use < victim->last_use) victim = &s;
    }
    if (!decode_hunk(*c, hunk, out, error, 0)) return false;
    victim->data.assign(out, out + c->hunk_bytes);
    victim->hunk = hunk;
    victim->last_use = ++c->use_clock;
    return true;
}

}  // namespace Kelvane
