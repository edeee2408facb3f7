// Shard file names and the `.ranges` manifest: its grammar, the checks that
// accept a whole manifest, the structural validity of one entry, and the
// writer of the same grammar.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/overlay/shard_cache.h"

namespace {

// Turns manifest text into a heap array of entries or refuses it as a whole; a caller gets no
// partial result. parse_manifest reads the file and hands its bytes to parse_manifest_text, which
// cuts them at LF and feeds parse_line one line at a time. The lines build up one ParseState, so
// order matters: an R line belongs to the last F line before it. accept then judges the finished
// state, and the array passes to the caller or is freed. shard_manifest_write produces text in the
// same grammar, and the file name parser shares the hex digit reader.
constexpr size_t kLineMaxBeforeCr = 128;
// Counts the whole line, including a CR and whatever follows it, while the limit above stops at
// the first CR.
constexpr size_t kLineMaxAll = 159;
constexpr const char* kProvenancePrefix = "# kelvane overlay provenance ";
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kRamWindow = 0x800000u;
// A manifest file is read whole; one beyond what the largest accepted
// manifest can take is refused unread.
constexpr long kManifestFileMax = long(kManifestMaxEntries) * (17 * (kManifestMaxRanges + 1) + 2) * 2;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// CR counts as a blank, so a CRLF line ending passes as trailing space.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Accepts addresses whose top three bits are 0, 4 or 5, which start at 0x00000000, 0x80000000 and
// 0xA0000000.
bool top_bits_ok(uint32_t address) {
    const uint32_t top = address >> 29;
    return top == 0 || top == 4 || top == 5;
}

// One line of a manifest, without its LF.
struct Line {
    const char* p;
    size_t n;
};

// Reads one hex field: skips blanks, then 1..max_digits digits, which must be
// followed by a blank or the end of the line. false for a missing field, too
// many digits or another character.
bool read_field(const Line& line, size_t& pos, int max_digits, uint64_t& value) {
    while (pos < line.n && is_blank(line.p[pos])) ++pos;
    int digits = 0;
    value = 0;
    while (pos < line.n && hex_value(line.p[pos]) >= 0) {
        // Leading zeros count as digits too. The limit also keeps value from overflowing, since 16
        // digits fill its 64 bits exactly.
        if (++digits > max_digits) return false;
        value = value << 4 | uint64_t(hex_value(line.p[pos]));
        ++pos;
    }
    if (digits == 0) return false;
    // pos stays on the character after the last digit, so the next read_field or rest_is_blank
    // goes on from there.
    return pos == line.n || is_blank(line.p[pos]);
}

bool rest_is_blank(const Line& line, size_t pos) {
    for (; pos < line.n; ++pos)
        if (!is_blank(line.p[pos])) return false;
    return true;
}

// What the lines read so far have established. It owns entries until parse_manifest_text frees the
// array or returns it.
struct ParseState {
    ShardManifestEntry* entries = nullptr;
    int count = 0;
    int cap = 0;
    bool invalid = false;
    bool seen_segment = false;
    // Stands when the text has no S line.
    uint32_t segment = kSegKseg0;
    bool has_pair = false;
    uint64_t pair = 0;
    // 0 without a header, 1 for hosted-v1, 2 for orphan-v1, -1 for an unknown or repeated header.
    int provenance = 0;
    bool seen_header = false;
};

// Adds an entry with no ranges yet; the R lines that follow fill it. The array grows from 1024 by
// doubling, and false means the entry limit was reached or memory ran out.
bool append_entry(ParseState& st, uint32_t entry, uint32_t crc) {
    if (st.count == kManifestMaxEntries) return false;
    if (st.count == st.cap) {
        const int grown = st.cap ? st.cap * 2 : 1024;
        void* more = std::realloc(st.entries, size_t(grown) * sizeof(ShardManifestEntry));
        // A failed realloc leaves the old block alive and still in st.entries, where
        // parse_manifest_text frees it.
        if (!more) return false;
        st.entries = static_cast<ShardManifestEntry*>(more);
        st.cap = grown;
    }
    ShardManifestEntry& e = st.entries[st.count++];
    std::memset(&e, 0, sizeof e);
    e.entry = entry;
    e.crc = crc;
    e.valid = 1;
    return true;
}

// Recognises the provenance comment, which must start in the first column. A bad header only sets
// provenance to -1; it does not reject the manifest.
void note_header(ParseState& st, const Line& line) {
    const size_t plen = std::strlen(kProvenancePrefix);
    if (line.n < plen || std::memcmp(line.p, kProvenancePrefix, plen) != 0) return;
    // A second header makes the provenance -1 even when it repeats the first.
    if (st.seen_header) {
        st.provenance = -1;
        return;
    }
    st.seen_header = true;
    size_t n = line.n;
    // Drops the CR of a CRLF ending, because the tag must match to its exact length.
    if (n > plen && line.p[n - 1] == '\r') --n;
    const char* rest = line.p + plen;
    const size_t rn = n - plen;
    if (rn == 9 && std::memcmp(rest, "hosted-v1", 9) == 0) st.provenance = 1;
    else if (rn == 9 && std::memcmp(rest, "orphan-v1", 9) == 0) st.provenance = 2;
    else st.provenance = -1;
}

// One line; sets st.invalid for anything that rejects the manifest.
void parse_line(ParseState& st, const Line& line) {
    const void* cr = std::memchr(line.p, '\r', line.n);
    const size_t before_cr = cr ? size_t(static_cast<const char*>(cr) - line.p) : line.n;
    if (before_cr > kLineMaxBeforeCr || line.n > kLineMaxAll) {
        st.invalid = true;
        return;
    }
    // Applies to comment lines as well: one NUL or non-ASCII byte anywhere rejects the manifest.
    for (size_t i = 0; i < line.n; ++i)
        if (static_cast<unsigned char>(line.p[i]) >= 0x80 || line.p[i] == 0) {
            st.invalid = true;
            return;
        }
    note_header(st, line);
    size_t pos = 0;
    while (pos < line.n && is_blank(line.p[pos])) ++pos;
    if (pos >= line.n) return;
    const char letter = line.p[pos];
    // Lines starting with another character, such as '#', are skipped without being an error.
    if (letter != 'S' && letter != 'F' && letter != 'R' && letter != 'P') return;
    // The letter must stand alone: "F 80010000 0" is a record, while "Foo" is ignored like a
    // comment.
    if (pos + 1 < line.n && !is_blank(line.p[pos + 1])) return;
    ++pos;
    uint64_t a = 0, b = 0;
    // In each case return means the line is accepted or ignored, and break leads to the rejection
    // after the switch.
    switch (letter) {
    case 'S':
        if (!read_field(line, pos, 8, a) || !rest_is_blank(line, pos)) break;
        // The segment may be given once and must come before the first F line, since F lines are
        // checked against it as they are read.
        if (st.seen_segment || st.count > 0) break;
        // The value has to be a bare segment base: 0xA0000000 passes, 0xA0010000 does not.
        if ((a & kPhysMask) != 0 || !top_bits_ok(uint32_t(a))) break;
        st.seen_segment = true;
        st.segment = uint32_t(a);
        return;
    case 'F':
        if (!read_field(line, pos, 8, a) || !read_field(line, pos, 8, b) || !rest_is_blank(line, pos)) break;
        if ((uint32_t(a) >> 29) != (st.segment >> 29)) break;
        if (!append_entry(st, uint32_t(a), uint32_t(b))) break;
        return;
    case 'R': {
        if (!read_field(line, pos, 8, a) || !read_field(line, pos, 8, b) || !rest_is_blank(line, pos)) break;
        // The fields were checked already, so a malformed R line rejects the manifest even here.
        if (st.count == 0) return;  // before any F line: ignored
        if (b == 0) break;
        ShardManifestEntry& e = st.entries[st.count - 1];
        if (e.range_count >= kManifestMaxRanges) break;
        e.range_start[e.range_count] = uint32_t(a);
        e.range_length[e.range_count] = uint32_t(b);
        ++e.range_count;
        return;
    }
    case 'P':
        if (!read_field(line, pos, 16, a) || !rest_is_blank(line, pos)) break;
        if (st.has_pair) break;
        st.has_pair = true;
        st.pair = a;
        return;
    }
    st.invalid = true;
}

// Compares instead of subtracting, because a difference of two 32-bit unsigned values need not fit
// the int that qsort expects.
int compare_u32(const void* a, const void* b) {
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y;
}

// The checks on the whole manifest after the last line.
bool accept(const ParseState& st) {
    if (st.invalid || st.count == 0) return false;
    if (!man_structurally_valid(&st.entries[st.count - 1])) return false;
    for (int i = 0; i < st.count; ++i) {
        const ShardManifestEntry& e = st.entries[i];
        if (e.range_count < 1) return false;
        // Entry and ranges are compared without their segment bits, so entry 0xA0010000 lies in a
        // range starting at 0x80010000.
        const uint32_t phys = e.entry & kPhysMask;
        bool inside = false;
        for (int r = 0; r < e.range_count; ++r) {
            const uint32_t start = e.range_start[r] & kPhysMask;
            // Subtracting from the window avoids the wrap that start + length could have. With
            // start 0x7FFFF0, a length of 0x10 just fits and 0x11 is refused.
            if (start > kRamWindow - 1 || e.range_length[r] > kRamWindow - start) return false;
            if (phys >= start && phys - start < e.range_length[r]) inside = true;
        }
        if (!inside) return false;
    }
    // One spare byte: a zero-size block may come back null, which is not out of memory.
    const size_t count = st.count > 0 ? size_t(st.count) : 0;
    uint32_t* phys = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t) + 1));
    if (!phys) return false;
    for (size_t i = 0; i < count; ++i) phys[i] = st.entries[i].entry & kPhysMask;
    // Sorting puts equal addresses next to each other, so one pass over neighbours finds two
    // entries at the same physical address.
    std::qsort(phys, count, sizeof(uint32_t), compare_u32);
    bool unique = true;
    for (int i = 1; i < st.count && unique; ++i) unique = phys[i] != phys[i - 1];
    std::free(phys);
    return unique;
}

}  // namespace

// Reads exactly eight digits and ignores what follows, so the caller checks the next character. A
// shorter string fails at its NUL before anything beyond it is read, and value is written only on
// success.
extern "C" int parse_hex8(const char* text, uint32_t* value) {
    if (!text) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
        const int d = hex_value(text[i]);
        if (d < 0) return 0;
        v = v << 4 | uint32_t(d);
    }
    if (value) *value = v;
    return 1;
}

extern "C" int psx_overlay_cache_name_parse(const char* name, uint32_t* region, uint32_t* image_crc) {
    if (!name) return 0;
    const size_t n = std::strlen(name);
    // Two hex fields take 8 + 1 + 8 = 17 characters and a third adds 9; with a four-character
    // extension that makes 21 or 30.
    if (n != 21 && n != 30) return 0;
    uint32_t r = 0, c = 0, third = 0;
    if (!parse_hex8(name, &r) || name[8] != '_' || !parse_hex8(name + 9, &c)) return 0;
    // The third field must be valid hex, but its value is not handed back.
    if (n == 30 && (name[17] != '_' || !parse_hex8(name + 18, &third))) return 0;
    if (std::strcmp(name + n - 4, kShardExt) != 0) return 0;
    if (region) *region = r;
    if (image_crc) *image_crc = c;
    return 1;
}

extern "C" int man_structurally_valid(const ShardManifestEntry* e) {
    // The range count is checked before the loop uses it to index the arrays.
    if (!e || !e->valid || e->range_count < 1 || e->range_count > kManifestMaxRanges) return 0;
    // Without its top three bits the entry must lie below 0x800000, and it must be word aligned.
    if (!top_bits_ok(e->entry) || (e->entry & 0x1F800000u) != 0 || (e->entry & 3u) != 0) return 0;
    const uint32_t entry_off = e->entry & 0x7FFFFFu;
    bool inside = false;
    for (int r = 0; r < e->range_count; ++r) {
        const uint32_t start = e->range_start[r], len = e->range_length[r];
        // Ranges must be written in the 0x80000000 segment whatever segment the entry uses; from
        // here on both are compared as offsets.
        if (start < 0x80000000u || start > 0x807FFFFFu || (start & 3u) != 0) return 0;
        if (len < 4 || (len & 3u) != 0) return 0;
        const uint32_t off = start & 0x7FFFFFu;
        if (len > kRamWindow - off) return 0;
        for (int q = 0; q < r; ++q) {
            const uint32_t qoff = e->range_start[q] & 0x7FFFFFu;
            // The ranges are half open, so neighbours may touch: 0x100 with length 0x20 and 0x120
            // with length 0x10 do not overlap.
            if (off < qoff + e->range_length[q] && qoff < off + len) return 0;
        }
        // The whole four-byte word at the entry must be inside. For offset 0x100 and length 8 the
        // last entry that passes is 0x104; len is at least 4 here, so the subtraction cannot wrap.
        if (entry_off >= off && entry_off <= off + len - 4) inside = true;
    }
    return inside ? 1 : 0;
}

extern "C" ShardManifestEntry* parse_manifest_text(const char* text, size_t size, int* count, uint64_t* pair_id,
                                                   int* has_pair, int* provenance, uint32_t* segment) {
    // The outputs get their defaults first, so a refused text leaves them defined. Each output
    // pointer may be null.
    if (count) *count = 0;
    if (segment) *segment = kSegKseg0;
    if (pair_id) *pair_id = 0;
    if (has_pair) *has_pair = 0;
    if (provenance) *provenance = 0;
    if (!text && size) return nullptr;
    ParseState st;
    size_t at = 0;
    while (at < size && !st.invalid) {
        const void* lf = std::memchr(text + at, '\n', size - at);
        const size_t end = lf ? size_t(static_cast<const char*>(lf) - text) : size;
        parse_line(st, Line{text + at, end - at});
        // The last line needs no LF, and a final LF does not produce an extra empty line.
        at = lf ? end + 1 : size;
    }
    if (!accept(st)) {
        std::free(st.entries);
        return nullptr;
    }
    if (count) *count = st.count;
    if (segment) *segment = st.segment;
    if (pair_id) *pair_id = st.pair;
    if (has_pair) *has_pair = st.has_pair ? 1 : 0;
    if (provenance) *provenance = st.provenance;
    // The caller now owns the array, which came from realloc and is released with free.
    return st.entries;
}

extern "C" ShardManifestEntry* parse_manifest(const char* path, int* count, uint64_t* pair_id, int* has_pair,
                                              int* provenance, uint32_t* segment) {
    // Repeated here because the early returns below never reach parse_manifest_text.
    if (count) *count = 0;
    if (segment) *segment = kSegKseg0;
    if (pair_id) *pair_id = 0;
    if (has_pair) *has_pair = 0;
    if (provenance) *provenance = 0;
    if (!path) return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    char* text = nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size >= 0 && size <= kManifestFileMax && std::fseek(f, 0, SEEK_SET) == 0) {
        // The extra byte keeps the request above zero for an empty file, which is then refused for
        // having no entries.
        text = static_cast<char*>(std::malloc(size_t(size) + 1));
        if (text && std::fread(text, 1, size_t(size), f) != size_t(size)) {
            std::free(text);
            text = nullptr;
        }
    }
    std::fclose(f);
    if (!text) return nullptr;
    ShardManifestEntry* out = parse_manifest_text(text, size_t(size), count, pair_id, has_pair, provenance, segment);
    std::free(text);
    return out;
}

namespace Kelvane {

// Writes the header, S line, entries and P line in that order, which puts S ahead of the first F
// as the parser demands. A provenance other than 1 or 2 gets no header.
std::string shard_manifest_write(const ShardManifest& m) {
    std::string out;
    char line[64];
    if (m.provenance == 1 || m.provenance == 2)
        out += std::string(kProvenancePrefix) + (m.provenance == 1 ? "hosted-v1\n" : "orphan-v1\n");
    if (m.has_segment_line) {
        std::snprintf(line, sizeof line, "S %08X\n", m.segment);
        out += line;
    }
    for (const ShardManifestEntry& e : m.entries) {
        std::snprintf(line, sizeof line, "F %08X %08X\n", e.entry, e.crc);
        out += line;
        // The second bound keeps an oversized range_count from reading past the arrays.
        for (int r = 0; r < e.range_count && r < kManifestMaxRanges; ++r) {
            std::snprintf(line, sizeof line, "R %08X %X\n", e.range_start[r], e.range_length[r]);
            out += line;
        }
    }
    if (m.has_pair) {
        std::snprintf(line, sizeof line, "P %016llX\n", static_cast<unsigned long long>(m.pair_id));
        out += line;
    }
    return out;
}

}  // namespace Kelvane
