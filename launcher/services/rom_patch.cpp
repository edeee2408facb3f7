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
void* (*s_realloc)(void*, size_t) = std::realloc;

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
    s_realloc = realloc_fn ? realloc_fn : std::realloc;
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

extern "C" bool ips_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                          uint8_t** out_data, size_t* out_size) {
    if (bad_args(source, source_size, patch, out_data, out_size) || patch_size < 5) return false;
    const bool ips32 = std::memcmp(patch, "IPS32", 5) == 0;
    if (!ips32 && std::memcmp(patch, "PATCH", 5) != 0) return false;
    if (patch_size < (ips32 ? 9u : 8u)) return false;
    const size_t offset_bytes = ips32 ? 4 : 3;
    const char* end_marker = ips32 ? "EEOF" : "EOF";

    size_t cap = source_size ? source_size : 4096;
    uint8_t* out = static_cast<uint8_t*>(s_alloc(cap));
    if (!out) return false;
    if (source_size) std::memcpy(out, source, source_size);
    size_t len = source_size;
    size_t pos = 5;
    auto refuse = [&]() {
        std::free(out);
        return false;
    };
    for (;;) {
        if (patch_size - pos < offset_bytes) break;  // the end marker may be missing
        if (std::memcmp(patch + pos, end_marker, offset_bytes) == 0) break;
        const uint64_t offset = be(patch + pos, int(offset_bytes));
        pos += offset_bytes;
        if (patch_size - pos < 2) return refuse();
        const uint32_t size = be(patch + pos, 2);
        pos += 2;
        const uint8_t* data = nullptr;
        uint32_t fill = 0;
        uint64_t count = size;
        if (size) {
            if (patch_size - pos < size) return refuse();
            data = patch + pos;
            pos += size;
        } else {
            if (patch_size - pos < 3) return refuse();
            count = be(patch + pos, 2);
            fill = patch[pos + 2];
            pos += 3;
        }
        const uint64_t end = offset + count;
        if (end > ROM_PATCH_OUTPUT_LIMIT) return refuse();
        if (end > cap) {
            size_t grown = cap;
            while (grown < end) grown = grown > SIZE_MAX / 2 ? size_t(end) : grown * 2;
            uint8_t* bigger = static_cast<uint8_t*>(s_realloc(out, grown));
            if (!bigger) return refuse();
            out = bigger;
            cap = grown;
        }
        if (end > len) {
            std::memset(out + len, 0, size_t(end - len));
            len = size_t(end);
        }
        if (data) std::memcpy(out + offset, data, size);
        else std::memset(out + offset, int(fill), size_t(count));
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
