// The "HDT1" record of the upload tracking, so it survives save states and
// pack reloads. Every count, range and overlap is checked before anything is
// built; an invalid record leaves the tracker as it was.
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "render/hd_textures/hd_texture_pack_internal.h"

namespace hd_pack {

namespace {

// Stored low byte first, so the record starts with the four characters in reading order.
constexpr uint32_t k_magic = 0x31544448u;  // "HDT1"
constexpr uint32_t k_version = 1;
// Magic 4, version 4, next serial 8, upload count 4 and a field that must be zero 4.
constexpr uint64_t k_header_bytes = 24;
// Serial 8, hash 4, width 2, height 2 and fragment count 4; the upload's fragments follow
// directly.
constexpr uint64_t k_upload_bytes = 20;
// Six 16-bit fields: x, y, w, h, src_x, src_y.
constexpr uint64_t k_fragment_bytes = 12;
// The two count limits below allow 24 + 8192 * 20 + 262144 * 12 = 3309592 bytes, which fits under
// this bound.
constexpr uint64_t k_max_bytes = 8u << 20;
constexpr uint32_t k_max_uploads = 8192;
constexpr uint64_t k_max_fragments = 262144;

// Keeps the low 16 bits, so values must be range-checked before they are written. save_tracking
// does that in its first pass.
void append_u16_le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void append_u32_le(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void append_u64_le(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Assembled from single bytes, so the record needs no alignment and reads the same on any host
// byte order.
uint32_t read_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t read_u32(const uint8_t* p) { return read_u16(p) | read_u16(p + 2) << 16; }
uint64_t read_u64(const uint8_t* p) { return uint64_t(read_u32(p)) | uint64_t(read_u32(p + 4)) << 32; }

// The fragment must be non-empty and lie within both VRAM and its upload's own width and height.
// At x = 1000 a width of 24 passes and 25 fails. Values read from a record have 16 bits, so these
// 32-bit sums cannot wrap.
bool fragment_in_range(const Fragment& f, uint32_t width, uint32_t height) {
    return f.w >= 1 && f.h >= 1 && f.x <= 1023 && f.y <= 511 && f.x + f.w <= k_vram_width &&
           f.y + f.h <= k_vram_height && f.src_x < width && f.src_y < height && f.src_x + f.w <= width &&
           f.src_y + f.h <= height;
}

// Whether any two fragments of one upload share a word. Pairs for a few
// fragments; beyond that a bitmap of VRAM rows, marked span by span, keeps a
// hostile record of many fragments linear in what it covers.
class OverlapFinder {
public:
    // Expects fragments that passed fragment_in_range, since mark uses their coordinates as
    // indices into the bitmap without checking them.
    bool any(const std::vector<Fragment>& fragments) {
        // Eight fragments need at most 28 pair tests, which avoids touching the bitmap.
        if (fragments.size() <= 8) {
            for (size_t i = 0; i < fragments.size(); ++i)
                for (size_t j = 0; j < i; ++j)
                    if (overlaps(rect_of(fragments[i]), rect_of(fragments[j]))) return true;
            return false;
        }
        // Fragments that do not overlap cannot cover more than VRAM.
        uint64_t area = 0;
        for (const Fragment& f : fragments) area += uint64_t(f.w) * f.h;
        if (area > k_vram_words) return true;
        // Allocated on first need and reused for later uploads. This relies on the bitmap being
        // all zero again whenever the function returns.
        if (bits_.empty()) bits_.assign(k_vram_words / 64, 0);
        bool found = false;
        size_t marked = 0;
        // The increment runs before found is tested again, so marked also counts the fragment that
        // was refused and the clearing loop below reaches it.
        for (; marked < fragments.size() && !found; ++marked) found = !mark(fragments[marked], true);
        for (size_t i = 0; i < marked; ++i) mark(fragments[i], false);
        return found;
    }

private:
    static Rect rect_of(const Fragment& f) { return {f.x, f.y, f.w, f.h}; }

    // Sets (or clears) the fragment's words; false when setting met a set word.
    // A refused fragment is still marked whole, so clearing it stays exact.
    bool mark(const Fragment& f, bool set) {
        // Goes through each row in runs that end at a 64-bit boundary. For x = 60 and w = 10, the
        // first run takes 4 bits from bit 60 of word 0, the second 6 bits from bit 0 of word 1.
        bool clean = true;
        for (uint32_t row = f.y; row < f.y + f.h; ++row) {
            uint64_t* line = bits_.data() + size_t(row) * (k_vram_width / 64);
            uint32_t x = f.x;
            const uint32_t end = f.x + f.w;
            while (x < end) {
                const uint32_t word = x >> 6, bit = x & 63;
                const uint32_t n = std::min(64 - bit, end - x);
                // Shifting a 64-bit value by 64 is undefined, so a full word gets its mask
                // separately.
                const uint64_t mask = (n == 64 ? ~0ull : ((1ull << n) - 1)) << bit;
                if (set) {
                    if (line[word] & mask) clean = false;
                    line[word] |= mask;
                } else {
                    line[word] &= ~mask;
                }
                x += n;
            }
        }
        return clean;
    }

    // One bit per VRAM word, with k_vram_width / 64 elements to a row.
    std::vector<uint64_t> bits_;
};

// Collects into locals and writes the outputs after the last check, so a false return leaves them
// untouched. With uploads_out null the same checks run but no uploads are built.
bool parse_tracking_state(const uint8_t* bytes, uint64_t length, uint64_t* next_serial_out,
                          std::vector<Upload>* uploads_out) {
    if (!bytes || length < k_header_bytes || length > k_max_bytes) return false;
    if (read_u32(bytes) != k_magic || read_u32(bytes + 4) != k_version) return false;
    const uint64_t next_serial = read_u64(bytes + 8);
    const uint32_t count = read_u32(bytes + 16);
    if (next_serial == 0 || read_u32(bytes + 20) != 0 || count > k_max_uploads) return false;

    std::vector<Upload> uploads;
    std::unordered_set<uint64_t> serials;
    OverlapFinder overlap;
    std::vector<Fragment> fragments;
    uint64_t pos = k_header_bytes, total_fragments = 0, largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // pos never exceeds length here: the header check and the size tests in this loop come
        // before each advance. The unsigned subtraction therefore cannot wrap.
        if (length - pos < k_upload_bytes) return false;
        const uint8_t* p = bytes + pos;
        const uint64_t serial = read_u64(p);
        const uint32_t hash = read_u32(p + 8), width = read_u16(p + 12), height = read_u16(p + 14);
        const uint32_t fragment_count = read_u32(p + 16);
        pos += k_upload_bytes;
        if (serial == 0 || width < 1 || width > k_vram_width || height < 1 || height > k_vram_height) return false;
        if (fragment_count < 1) return false;
        total_fragments += fragment_count;
        if (total_fragments > k_max_fragments) return false;
        // Tests the claimed count against the bytes left before reading any fragment. Dividing the
        // remainder avoids a product: 30 bytes left hold 2 fragments, so a count of 3 is refused.
        if ((length - pos) / k_fragment_bytes < fragment_count) return false;
        fragments.clear();
        for (uint32_t k = 0; k < fragment_count; ++k, pos += k_fragment_bytes) {
            const uint8_t* q = bytes + pos;
            const Fragment f{read_u16(q), read_u16(q + 2), read_u16(q + 4), read_u16(q + 6), read_u16(q + 8),
                             read_u16(q + 10)};
            if (!fragment_in_range(f, width, height)) return false;
            fragments.push_back(f);
        }
        if (overlap.any(fragments)) return false;
        // Serials must be unique because the index maps a serial to a single position.
        if (!serials.insert(serial).second) return false;
        largest = std::max(largest, serial);
        if (uploads_out) {
            Upload u{};
            u.serial = serial;
            u.hash = hash;
            u.width = uint16_t(width);
            u.height = uint16_t(height);
            u.fragments = fragments;
            // The bounding box is not part of the record and is derived from the fragments. The
            // splits count is not stored either, so it starts afresh after a load.
            uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
            for (const Fragment& f : fragments) {
                x0 = std::min(x0, f.x);
                y0 = std::min(y0, f.y);
                x1 = std::max(x1, f.x + f.w);
                y1 = std::max(y1, f.y + f.h);
            }
            u.x = x0, u.y = y0, u.w = x1 - x0, u.h = y1 - y0;
            uploads.push_back(std::move(u));
        }
    }
    // Trailing bytes are refused, and next_serial must lie above the serials in use so that new
    // uploads cannot repeat one. With no uploads, largest is 0 and any non-zero next_serial
    // passes.
    if (pos != length || largest >= next_serial) return false;
    *next_serial_out = next_serial;
    if (uploads_out) *uploads_out = std::move(uploads);
    return true;
}

// Appends the record to out. Without a pack it writes a valid empty one, 24 bytes with next serial
// 1.
bool save_tracking(const HdTexturePack* pack, std::vector<uint8_t>& out) {
    const uint64_t next_serial = pack ? pack->next_serial : 1;
    static const std::vector<Upload> k_none;
    const std::vector<Upload>& uploads = pack ? pack->uploads : k_none;
    if (next_serial == 0 || uploads.size() > k_max_uploads) return false;
    // This first pass checks the limits and adds up the size before anything is appended, so a
    // refusal leaves out as it was.
    uint64_t total_fragments = 0;
    for (const Upload& u : uploads) {
        if (u.serial == 0 || u.serial >= next_serial) return false;
        if (u.width < 1 || u.width > k_vram_width || u.height < 1 || u.height > k_vram_height) return false;
        if (u.fragments.empty()) return false;
        total_fragments += u.fragments.size();
        if (total_fragments > k_max_fragments) return false;
        for (const Fragment& f : u.fragments)
            if (!fragment_in_range(f, u.width, u.height)) return false;
    }
    const uint64_t size = k_header_bytes + k_upload_bytes * uploads.size() + k_fragment_bytes * total_fragments;
    if (size > k_max_bytes) return false;
    out.reserve(size_t(size));
    append_u32_le(out, k_magic);
    append_u32_le(out, k_version);
    append_u64_le(out, next_serial);
    append_u32_le(out, uint32_t(uploads.size()));
    append_u32_le(out, 0);
    // Keeps the order of pack->uploads. It matters after a load, since tracking drops the front
    // upload when the list is full.
    for (const Upload& u : uploads) {
        append_u64_le(out, u.serial);
        append_u32_le(out, u.hash);
        append_u16_le(out, u.width);
        append_u16_le(out, u.height);
        append_u32_le(out, uint32_t(u.fragments.size()));
        for (const Fragment& f : u.fragments) {
            append_u16_le(out, f.x);
            append_u16_le(out, f.y);
            append_u16_le(out, f.w);
            append_u16_le(out, f.h);
            append_u16_le(out, f.src_x);
            append_u16_le(out, f.src_y);
        }
    }
    return true;
}

}  // namespace

}  // namespace hd_pack

using namespace hd_pack;

// On success the caller owns the buffer, which comes from malloc and must be released with free.
// On failure the pointer is null and the size 0.
extern "C" int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, uint8_t** bytes, uint64_t* size) {
    if (!bytes || !size) return 0;
    *bytes = nullptr;
    *size = 0;
    // Running out of memory is turned into a 0 result, so that bad_alloc does not pass through the
    // C interface.
    try {
        std::vector<uint8_t> record;
        if (!save_tracking(pack, record)) return 0;
        auto* buffer = static_cast<uint8_t*>(std::malloc(record.size()));
        if (!buffer) return 0;
        std::memcpy(buffer, record.data(), record.size());
        *bytes = buffer;
        *size = record.size();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Runs the full parse without building uploads, so it needs no pack and changes nothing.
extern "C" int hd_texture_pack_tracking_state_check(const uint8_t* bytes, uint64_t size) {
    try {
        uint64_t next_serial = 0;
        return parse_tracking_state(bytes, size, &next_serial, nullptr) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Without a pack this just validates the record and returns 1 if it is sound.
extern "C" int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const uint8_t* bytes, uint64_t size) {
    try {
        uint64_t next_serial = 0;
        std::vector<Upload> uploads;
        if (!parse_tracking_state(bytes, size, &next_serial, pack ? &uploads : nullptr)) return 0;
        if (!pack) return 1;
        pack->next_serial = next_serial;
        pack->uploads = std::move(uploads);
        // The cells, the serial map and the extent still describe the replaced uploads, so they
        // must be rebuilt before the next match or cut.
        upload_index_rebuild(*pack);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
