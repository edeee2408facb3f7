// Patch application. Every offset and length read from a patch is checked
// against the bytes that are there and against ROM_PATCH_OUTPUT_LIMIT before
// it is used, so a hostile patch gets a refusal, never a huge allocation or a
// read past its end.
#include "launcher/services/rom_patch.h"

#include <cstdlib>
#include <cstring>

#include "launcher/services/checksums.h"

namespace {

void* (*s_alloc)(size_t) = std::malloc;

uint32_t be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool bad_args(const uint8_t* source, size_t source_size, const uint8_t* patch, uint8_t** out_data, size_t* out_size) {
    return !out_data || !out_size || !patch || (!source && source_size);
}

// A BPS number from patch[*pos] on, all bytes below `limit`; false when it
// runs into the limit or does not fit in 64 bits.
bool read_number(const uint8_t* patch, size_t limit, size_t* pos, uint64_t* out) {
    unsigned __int128 value = 0, weight = 1;
    for (int i = 0; i < 10; ++i) {
        if (*pos >= limit) return false;
        const uint8_t b = patch[(*pos)++];
        value += (unsigned __int128)(b & 0x7F) * weight;
        if (value > UINT64_MAX) return false;
        if (b & 0x80) {
            *out = uint64_t(value);
            return true;
        }
        weight <<= 7;
        value += weight;
        if (value > UINT64_MAX) return false;
    }
    return false;
}

// Moves a cursor by a signed offset number; false on overflow or below 0.
bool move_cursor(uint64_t encoded, int64_t* cursor) {
    const uint64_t distance = encoded >> 1;
    if (distance > uint64_t(INT64_MAX)) return false;
    int64_t moved = 0;
    const bool overflow = (encoded & 1) ? __builtin_sub_overflow(*cursor, int64_t(distance), &moved)
                                        : __builtin_add_overflow(*cursor, int64_t(distance), &moved);
    if (overflow || moved < 0) return false;
    *cursor = moved;
    return true;
}

}  // namespace

extern "C" void rom_patch_set_allocator_for_test(void* (*alloc_fn)(size_t), void* (*realloc_fn)(void*, size_t)) {
    s_alloc = alloc_fn ? alloc_fn : std::malloc;
    (void)realloc_fn;  // an output is reserved once at its final length, never grown
}

extern "C" int ips_detect_format(const uint8_t* data, size_t length) {
    if (!data || length < 4) return 0;
    if (length >= 5 && std::memcmp(data, "PATCH", 5) == 0) return 1;
    if (length >= 5 && std::memcmp(data, "IPS32", 5) == 0) return 2;
    if (std::memcmp(data, "BPS1", 4) == 0) return 3;
    return 0;
}

extern "C" bool rom_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                                uint8_t** out_data, size_t* out_size) {
    if (bad_args(source, source_size, patch, out_data, out_size)) return false;
    if (patch_size >= 4 && std::memcmp(patch, "BPS1", 4) == 0)
        return bps_apply(source, source_size, patch, patch_size, out_data, out_size);
    return ips_apply(source, source_size, patch, patch_size, out_data, out_size);
}

namespace {

// One IPS record: where it writes, what, and where the next one starts.
struct IpsRecord {
    uint64_t offset = 0;
    uint64_t count = 0;
    const uint8_t* data = nullptr;  // null for a run of `fill`
    uint8_t fill = 0;
};

// 1 with the record at *pos (moved past it), 0 at the end of the records, -1
// when the record does not fit in the patch.
int next_ips_record(const uint8_t* patch, size_t patch_size, size_t offset_bytes, const char* end_marker,
                    size_t* pos, IpsRecord* r) {
    if (patch_size - *pos < offset_bytes) return 0;  // the end marker may be missing
    if (std::memcmp(patch + *pos, end_marker, offset_bytes) == 0) return 0;
    r->offset = be(patch + *pos, int(offset_bytes));
    *pos += offset_bytes;
    if (patch_size - *pos < 2) return -1;
    const uint32_t size = be(patch + *pos, 2);
    *pos += 2;
    r->count = size;
    r->data = nullptr;
    if (size) {
        if (patch_size - *pos < size) return -1;
        r->data = patch + *pos;
        *pos += size;
    } else {
        if (patch_size - *pos < 3) return -1;
        r->count = be(patch + *pos, 2);
        r->fill = patch[*pos + 2];
        *pos += 3;
    }
    return 1;
}

}  // namespace

extern "C" bool ips_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                          uint8_t** out_data, size_t* out_size) {
    if (bad_args(source, source_size, patch, out_data, out_size) || patch_size < 5) return false;
    const bool ips32 = std::memcmp(patch, "IPS32", 5) == 0;
    if (!ips32 && std::memcmp(patch, "PATCH", 5) != 0) return false;
    if (patch_size < (ips32 ? 9u : 8u)) return false;
    const size_t offset_bytes = ips32 ? 4 : 3;
    const char* end_marker = ips32 ? "EEOF" : "EOF";

    // The records say how long the output ends up: a pass over them first
    // refuses a damaged patch or one past the output limit before anything
    // is reserved, and the output is then reserved once at that length
    // rather than doubled past it.
    uint64_t length = source_size;
    IpsRecord r;
    int step;
    for (size_t pos = 5; (step = next_ips_record(patch, patch_size, offset_bytes, end_marker, &pos, &r)) > 0;) {
        const uint64_t end = r.offset + r.count;
        if (end > ROM_PATCH_OUTPUT_LIMIT) return false;
        if (end > length) length = end;
    }
    if (step < 0 || length > SIZE_MAX) return false;

    uint8_t* out = static_cast<uint8_t*>(s_alloc(length ? size_t(length) : 4096));
    if (!out) return false;
    if (source_size) std::memcpy(out, source, source_size);
    size_t len = source_size;
    for (size_t pos = 5; next_ips_record(patch, patch_size, offset_bytes, end_marker, &pos, &r) > 0;) {
        const uint64_t end = r.offset + r.count;
        if (end > len) {
            std::memset(out + len, 0, size_t(end - len));
            len = size_t(end);
        }
        if (r.data) std::memcpy(out + r.offset, r.data, size_t(r.count));
        else std::memset(out + r.offset, int(r.fill), size_t(r.count));
    }
    *out_data = out;
    *out_size = len;
    return true;
}

extern "C" bool bps_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                          uint8_t** out_data, size_t* out_size) {
    if (bad_args(source, source_size, patch, out_data, out_size)) return false;
    if (patch_size < 19 || std::memcmp(patch, "BPS1", 4) != 0) return false;
    const size_t footer = patch_size - 12;
    const uint32_t source_crc = le32(patch + footer);
    const uint32_t target_crc = le32(patch + footer + 4);
    const uint32_t patch_crc = le32(patch + footer + 8);
    if (tesselui_crc32_compute(patch, patch_size - 4) != patch_crc) return false;
    if (tesselui_crc32_compute(source, source_size) != source_crc) return false;

    size_t pos = 4;
    uint64_t src_len = 0, target = 0, meta = 0;
    if (!read_number(patch, footer, &pos, &src_len) || !read_number(patch, footer, &pos, &target) ||
        !read_number(patch, footer, &pos, &meta))
        return false;
    if (src_len != source_size || meta > footer - pos) return false;
    pos += size_t(meta);
    if (target > ROM_PATCH_OUTPUT_LIMIT) return false;  // before any allocation

    uint8_t* out = static_cast<uint8_t*>(s_alloc(target ? size_t(target) : 1));
    if (!out) return false;
    auto refuse = [&]() {
        std::free(out);
        return false;
    };
    uint64_t written = 0;
    int64_t source_cursor = 0, target_cursor = 0;
    while (written < target) {
        uint64_t action = 0;
        if (!read_number(patch, footer, &pos, &action)) return refuse();
        const uint64_t length = (action >> 2) + 1;
        if (length > target - written) return refuse();
        switch (action & 3) {
            case 0:  // source read
                if (written > source_size || length > source_size - written) return refuse();
                std::memcpy(out + written, source + written, size_t(length));
                written += length;
                break;
            case 1:  // target read
                if (length > footer - pos) return refuse();
                std::memcpy(out + written, patch + pos, size_t(length));
                pos += size_t(length);
                written += length;
                break;
            case 2: {  // source copy
                uint64_t encoded = 0;
                if (!read_number(patch, footer, &pos, &encoded) || !move_cursor(encoded, &source_cursor)) return refuse();
                const uint64_t at = uint64_t(source_cursor);
                if (at > source_size || length > source_size - at) return refuse();
                std::memcpy(out + written, source + at, size_t(length));
                source_cursor += int64_t(length);
                written += length;
                break;
            }
            default: {  // target copy, byte by byte so an overlap repeats what it just wrote
                uint64_t encoded = 0;
                if (!read_number(patch, footer, &pos, &encoded) || !move_cursor(encoded, &target_cursor)) return refuse();
                if (uint64_t(target_cursor) >= written) return refuse();
                for (uint64_t i = 0; i < length; ++i) out[written++] = out[target_cursor++];
                break;
            }
        }
    }
    if (pos != footer || tesselui_crc32_compute(out, target) != target_crc) return refuse();
    *out_data = out;
    *out_size = size_t(target);
    return true;
}
