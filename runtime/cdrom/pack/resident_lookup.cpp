// The read side of resident packs: file and LBA lookups, the guest-range
// hash check, the resident-read event ring and the two JSON reports.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/pack/resident_internal.h"
#include "runtime/core/timing/cycles.h"

using namespace Kelvane;

namespace {

struct ResidentEvent {
    uint64_t seq, frame, cycle;
    // Kept as a pointer, not a copy, so the text must live as long as the event can be reported.
    const char* op;
    int32_t file;
    uint32_t lba, bytes, served;
};
struct ResidentEvents {
    ResidentEvent ring[PSX_RESIDENT_EVENT_CAPACITY];
    // Counts events since the last reset, beyond the ring's capacity too; the next event goes to
    // slot total % capacity.
    uint64_t total;
};
ResidentEvents s_events;

// Gives null for a missing pack, a file number out of range or a blob number out of range, so
// callers need a single test.
const PSXResidentPack::Blob* file_blob(const PSXResidentPack* p, uint32_t i) {
    if (!p || i >= p->files.size() || p->files[i].blob >= p->blobs.size()) return nullptr;
    return &p->blobs[p->files[i].blob];
}

void json_string(std::string& out, const char* text) {
    out += '"';
    for (const char* c = text ? text : ""; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 32) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else {
            out += char(u);
        }
    }
    out += '"';
}

// All or nothing: the text and its terminator must fit, so 10 characters need a capacity of 11.
// Otherwise the buffer is untouched and the result is 0.
int32_t deliver(const std::string& text, char* buffer, int32_t capacity) {
    if (!buffer || capacity < 1 || text.size() >= size_t(capacity)) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace

extern "C" uint32_t psx_resident_file_count(const PSXResidentPack* p) { return p ? uint32_t(p->files.size()) : 0; }

// The pointer leads into the pack's own data and is valid only while the pack lives and its data
// is unchanged. out_size is the file's real length, out_padded the length in whole sectors;
// neither is written on failure.
extern "C" const uint8_t* psx_resident_file(const PSXResidentPack* p, uint32_t i, uint32_t* out_size,
                                            uint32_t* out_padded) {
    const PSXResidentPack::Blob* b = file_blob(p, i);
    if (!b) return nullptr;
    if (out_size) *out_size = p->files[i].size;
    if (out_padded) *out_padded = p->files[i].padded;
    return p->data.data() + b->offset;
}

// An index out of range also gives 0, so check it against psx_resident_file_count where LBA 0
// matters.
extern "C" uint32_t psx_resident_file_lba(const PSXResidentPack* p, uint32_t i) {
    return p && i < p->files.size() ? p->files[i].lba : 0;
}
extern "C" uint32_t psx_resident_file_stock(const PSXResidentPack* p, uint32_t i) {
    return p && i < p->files.size() && p->files[i].stock ? 1 : 0;
}
extern "C" uint32_t psx_resident_modified_files(const PSXResidentPack* p) { return p ? p->modified : 0; }

// Succeeds only when a single file covers the whole request; a read is not joined across two
// files.
extern "C" const uint8_t* psx_resident_find_lba(const PSXResidentPack* p, uint32_t lba, uint32_t length,
                                                uint32_t* out_file) {
    // A size mismatch means the index does not belong to the current file list, so no search is
    // tried.
    if (!p || p->files.empty() || p->lba_index.size() != p->files.size()) return nullptr;
    // The last file (in LBA order) starting at or before `lba`.
    size_t lo = 0, hi = p->lba_index.size();
    // Entries below lo start at or before lba, entries from hi on start after it. For starts 100,
    // 300, 500 and lba 302, lo ends at 2, so entry 1 (LBA 300) is chosen. Among files with the
    // same LBA the last in index order wins.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (p->files[p->lba_index[mid]].lba <= lba)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return nullptr;
    const uint32_t index = p->lba_index[lo - 1];
    const PSXResidentPack::FileRec& f = p->files[index];
    const PSXResidentPack::Blob* b = file_blob(p, index);
    // The search guarantees f.lba <= lba, so the subtraction cannot wrap; widening first keeps the
    // product from overflowing.
    const uint64_t offset = uint64_t(lba - f.lba) * 2048;
    // The request may use the padding but not go past it: at offset 4096 of a file padded to 8192,
    // up to 4096 bytes are served. The offset test must come before the subtraction.
    if (!b || offset > f.padded || uint64_t(f.padded) - offset < length) return nullptr;
    if (out_file) *out_file = index;
    return p->data.data() + b->offset + offset;
}

extern "C" uint32_t psx_resident_derived_count(const PSXResidentPack* p) { return p ? uint32_t(p->derived.size()) : 0; }

// Copies the 16-byte key out but returns the content as a pointer into the pack, with the same
// lifetime as in psx_resident_file. Each output pointer may be null.
extern "C" const uint8_t* psx_resident_derived(const PSXResidentPack* p, uint32_t i, uint32_t* out_file,
                                               uint32_t* out_tag, uint8_t* out_key16, uint32_t* out_size) {
    if (!p || i >= p->derived.size() || p->derived[i].blob >= p->blobs.size()) return nullptr;
    const PSXResidentPack::DerivedRec& d = p->derived[i];
    const PSXResidentPack::Blob& b = p->blobs[d.blob];
    if (out_file) *out_file = d.file;
    if (out_tag) *out_tag = d.tag;
    if (out_key16) std::memcpy(out_key16, d.key, 16);
    if (out_size) *out_size = b.size;
    return p->data.data() + b.offset;
}

// Hashes the ranges as one stream in the given order, so reordering them changes the result.
// `expected` must be 64 lower-case hex digits, as the comparison is exact.
extern "C" int32_t psx_resident_guest_ranges_match(const PSXResidentRange* ranges, uint32_t count,
                                                   const char* expected) {
    if (!ranges || !expected || count == 0) return 0;
    PsxSha256Ctx c;
    psx_sha256_init(&c);
    uint8_t chunk[256];
    for (uint32_t r = 0; r < count; ++r) {
        // The end is exclusive: an equal begin and end adds nothing, while a reversed range fails
        // the whole check.
        if (ranges[r].end < ranges[r].begin) return 0;
        uint32_t a = ranges[r].begin;
        while (a < ranges[r].end) {
            // Guest memory is read byte by byte into the chunk and hashed in pieces; a 600-byte
            // range goes as 256, 256 and 88.
            const uint32_t n = ranges[r].end - a < sizeof chunk ? ranges[r].end - a : uint32_t(sizeof chunk);
            for (uint32_t k = 0; k < n; ++k) chunk[k] = psx_mod_read_byte(a + k);
            psx_sha256_update(&c, chunk, n);
            a += n;
        }
    }
    uint8_t d[32];
    psx_sha256_final(&c, d);
    char hex[65];
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in hex[64].
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return std::strcmp(hex, expected) == 0 ? 1 : 0;
}

// Returns `served` reduced to 0 or 1, so a caller can log and return its outcome in one step.
extern "C" int32_t psx_resident_record(const char* op, int32_t file, uint32_t lba, uint32_t bytes, int32_t served) {
    // The count before the increment serves as both sequence number and ring position; once the
    // ring is full, the oldest event is overwritten.
    const uint64_t n = s_events.total++;
    ResidentEvent& e = s_events.ring[n % PSX_RESIDENT_EVENT_CAPACITY];
    e = {n, g_frame_count, psx_get_cycle_count(), op && op[0] ? op : "?", file, lba, bytes, served ? 1u : 0u};
    return served ? 1 : 0;
}

extern "C" int32_t psx_resident_status_json(char* buffer, int32_t capacity) {
    if (!buffer) return 0;
    std::string out = "[";
    bool first = true;
    for (const ResidentRecord& r : resident_records()) {
        if (!first) out += ',';
        first = false;
        out += "{\"title\":";
        json_string(out, r.title.c_str());
        out += ",\"format\":";
        json_string(out, r.format.c_str());
        out += ",\"state\":";
        json_string(out, r.state.c_str());
        out += ",\"error\":";
        json_string(out, r.error.c_str());
        out += ",\"path\":";
        json_string(out, r.path.c_str());
        // A record without a pack is still listed, with its state and error and with zero counts.
        const PSXResidentPack* p = r.pack.get();
        char tail[256];
        std::snprintf(
            tail, sizeof tail, ",\"files\":%u,\"modified\":%u,\"derived\":%u,\"blobs\":%u,\"bytes\":%llu,\"ms\":%.1f}",
            p ? unsigned(p->files.size()) : 0u, p ? unsigned(p->modified) : 0u, p ? unsigned(p->derived.size()) : 0u,
            p ? unsigned(p->blobs.size()) : 0u, p ? (unsigned long long)p->data.size() : 0ull, r.ms);
        out += tail;
    }
    out += ']';
    return deliver(out, buffer, capacity);
}

// Reports events whose frame lies in lo to hi, both inclusive. The total in the heading counts
// everything recorded since the reset, not just the entries listed.
extern "C" int32_t psx_resident_events_json(char* buffer, int32_t capacity, uint64_t lo, uint64_t hi,
                                            uint32_t max_entries) {
    if (!buffer) return 0;
    const uint64_t total = s_events.total;
    const uint64_t cap = PSX_RESIDENT_EVENT_CAPACITY;
    const uint64_t held = total < cap ? total : cap;
    std::vector<const ResidentEvent*> picked;
    // Walks from the newest event back, so max_entries keeps the latest matches. With matches 3, 7
    // and 9 and a limit of 2, it picks 9 and 7.
    for (uint64_t k = 0; k < held && picked.size() < max_entries; ++k) {
        const ResidentEvent& e = s_events.ring[(total - 1 - k) % PSX_RESIDENT_EVENT_CAPACITY];
        if (e.frame >= lo && e.frame <= hi) picked.push_back(&e);
    }
    char line[160];
    std::snprintf(line, sizeof line, "{\"total\":%llu,\"capacity\":%u,\"entries\":[", (unsigned long long)total,
                  unsigned(PSX_RESIDENT_EVENT_CAPACITY));
    std::string out = line;
    // Goes through the picks backwards to print them oldest first, 7 then 9 in that case. k is 0
    // at the last one, which therefore gets no comma.
    for (size_t k = picked.size(); k-- > 0;) {
        const ResidentEvent& e = *picked[k];
        std::snprintf(line, sizeof line,
                      "{\"seq\":%llu,\"frame\":%llu,\"cycle\":%llu,\"op\":", (unsigned long long)e.seq,
                      (unsigned long long)e.frame, (unsigned long long)e.cycle);
        out += line;
        json_string(out, e.op);
        std::snprintf(line, sizeof line, ",\"file\":%d,\"lba\":%u,\"bytes\":%u,\"served\":%u}", int(e.file),
                      unsigned(e.lba), unsigned(e.bytes), unsigned(e.served));
        out += line;
        if (k) out += ',';
    }
    out += "]}";
    return deliver(out, buffer, capacity);
}

// Resetting the count is enough to empty the ring, since reports derive the number of held events
// from it. The pack records stay loaded.
extern "C" void psx_resident_power_on_reset(void) { s_events.total = 0; }

extern "C" void psx_resident_reset_for_test(void) {
    // Destroys the packs the records own, so pointers obtained from them through the lookups
    // become invalid.
    resident_records().clear();
    s_events.total = 0;
}
