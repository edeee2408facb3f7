// Resident disc packs: chosen disc files, and blobs a plug-in derives from
// them, held in memory so plug-ins can serve those files' reads without the
// disc image. Built from a request or loaded from a verified cache file.
// Every call here belongs to the plug-in interface and runs on one thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PSXResidentSink;

extern "C" {

struct PSXResidentFileSpec {
    const char* name;        // ISO 9660 name as the mod runtime looks it up
    uint32_t expected_size;  // 0 = any
    const char* sha256;      // null, or 64 lower-case hex digits of the stock sector data
};

// Non-zero for success. `data` covers whole 2048-byte sectors.
typedef int32_t (*PSXResidentDeriveFn)(PSXResidentSink* sink, uint32_t file_index, const uint8_t* data, uint32_t length,
                                       int32_t stock, void* user);

// Fixed layout across the plug-in boundary (72 bytes on 64-bit builds).
struct PSXResidentSpec {
    uint32_t size;  // at least 72
    const char* title;
    const char* format;
    const PSXResidentFileSpec* files;
    uint32_t file_count;
    uint32_t strict;          // 1 refuses a file that differs from its reference hash
    uint32_t max_file_bytes;  // 0 = 737,280,000
    PSXResidentDeriveFn derive;
    void* user;
    uint32_t keep;  // older packs of this format to keep; 0 = 3
};

}  // extern "C"

struct PSXResidentPack {
    struct FileRec {
        uint32_t lba, size, padded, stock, blob;
    };
    struct DerivedRec {
        uint32_t file, tag;
        uint8_t key[16];
        uint32_t blob;
    };
    struct Blob {
        uint64_t offset;
        uint32_t size;
        uint8_t sha256[32];
    };
    std::vector<uint8_t> data;  // every blob, each at a multiple of 16
    std::vector<FileRec> files;
    std::vector<DerivedRec> derived;
    std::vector<Blob> blobs;
    std::vector<uint32_t> lba_index;  // indices into `files`, ascending by lba
    uint32_t modified = 0;
};

extern "C" {

// The record's pack, valid until the next preparation of the same title and
// format; null when the request is refused or the preparation fails.
PSXResidentPack* psx_resident_prepare(const PSXResidentSpec* spec);
// From a derive callback: adds a derived blob for `file_index`; 1 or 0.
int32_t psx_resident_emit(PSXResidentSink* sink, uint32_t file_index, uint32_t tag, const uint8_t* key16,
                          const uint8_t* data, uint32_t length);

// Lookups: 0 or null for a null pack or an index out of range.
uint32_t psx_resident_file_count(const PSXResidentPack* pack);
const uint8_t* psx_resident_file(const PSXResidentPack* pack, uint32_t index, uint32_t* out_size, uint32_t* out_padded);
uint32_t psx_resident_file_lba(const PSXResidentPack* pack, uint32_t index);
uint32_t psx_resident_file_stock(const PSXResidentPack* pack, uint32_t index);
uint32_t psx_resident_modified_files(const PSXResidentPack* pack);
// The bytes at `lba` when one file covers all `length` of them, else null.
const uint8_t* psx_resident_find_lba(const PSXResidentPack* pack, uint32_t lba, uint32_t length, uint32_t* out_file);
uint32_t psx_resident_derived_count(const PSXResidentPack* pack);
const uint8_t* psx_resident_derived(const PSXResidentPack* pack, uint32_t index, uint32_t* out_file, uint32_t* out_tag,
                                    uint8_t* out_key16, uint32_t* out_size);

struct PSXResidentRange {
    uint32_t begin, end;  // guest addresses, end exclusive
};
// 1 when the guest bytes of the ranges, in order, hash to `expected` (64
// lower-case hex digits).
int32_t psx_resident_guest_ranges_match(const PSXResidentRange* ranges, uint32_t count, const char* expected);

// Resident-read events: `op` is kept, not copied. Returns 1 when served.
int32_t psx_resident_record(const char* op, int32_t file, uint32_t lba, uint32_t bytes, int32_t served);
// JSON reports; 0 (buffer untouched) when the report does not fit.
int32_t psx_resident_status_json(char* buffer, int32_t capacity);
int32_t psx_resident_events_json(char* buffer, int32_t capacity, uint64_t lowest_frame, uint64_t highest_frame,
                                 uint32_t max_entries);

// Power-on: the event ring is emptied. Prepared packs stay (plug-ins own them).
void psx_resident_power_on_reset(void);
// Drops every record and its pack.
void psx_resident_reset_for_test(void);

}  // extern "C"

enum : uint32_t {
    PSX_RESIDENT_EVENT_CAPACITY = 8192
};

namespace Kelvane {

// The cache file ("PSXRES01"): header, file, derived and blob tables, their
// SHA-256, then the data area. Every count and offset is checked against the
// file's size before anything is allocated.
constexpr uint64_t k_resident_data_limit = 1ull << 31;

struct ResidentPackHead {
    uint32_t file_count, derived_count, blob_count;
    uint8_t digest[32];
    uint64_t data_size;
    uint64_t tables_end;  // offset of the tables' SHA-256
};

// The 64-byte header against the whole file's size. `want_files` ~0u and a
// null `want_digest` accept any.
bool resident_pack_read_head(const uint8_t* head64, uint64_t file_size, uint32_t want_files, const uint8_t* want_digest,
                             ResidentPackHead* out, std::string* why);
// Header and tables (`prefix` holds tables_end + 32 bytes): table hash, blob
// bounds, file and derived records. Fills the pack's tables.
bool resident_pack_read_tables(const uint8_t* prefix, const ResidentPackHead& head, PSXResidentPack* out,
                               std::string* why);
// Every blob's bytes against its SHA-256.
bool resident_pack_check_blobs(const PSXResidentPack& pack, std::string* why);
// The three steps over one buffer holding a whole file.
bool resident_pack_decode(const uint8_t* bytes, size_t size, uint32_t want_files, const uint8_t* want_digest,
                          PSXResidentPack* out, std::string* why);
// The whole file for a pack.
std::vector<uint8_t> resident_pack_encode(const PSXResidentPack& pack, const uint8_t digest[32]);
// `lba_index` and `modified` from the file records.
void resident_pack_index(PSXResidentPack* pack);
// The SHA-256 used for blobs: the host's, else the software one.
void resident_sha(const void* data, uint64_t length, uint8_t out[32]);

}  // namespace Kelvane
