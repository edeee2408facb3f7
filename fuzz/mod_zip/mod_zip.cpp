// Package archives: the ZIP directory reader and, for every listed file, the
// entry reader with our own inflate. It never throws, reads only inside the
// archive, answers the same twice, and an extracted entry has its declared
// size and checksum.
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "mods/packages/mod_values.h"
#include "runtime/cdrom/hash.h"
#include "runtime/host/deflate.h"
#include "runtime/host/zip_reader.h"

namespace {

using namespace Kelvane;

constexpr const char* k_target = "mod_zip";

}  // namespace

extern "C" int fuzz_mod_zip(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> archive(data, data + size);
    std::vector<ZipEntry> entries, again;
    std::string error, error_again;
    const bool listed = read_zip_directory(archive, entries, error);
    KELVANE_FUZZ_CHECK(k_target, listed == read_zip_directory(archive, again, error_again));
    KELVANE_FUZZ_CHECK(k_target, error == error_again);
    if (!listed) return 0;
    KELVANE_FUZZ_CHECK(k_target, entries.size() <= k_zip_max_entries);
    uint64_t expanded = 0;
    for (const ZipEntry& e : entries) {
        expanded += e.uncompressed_size;
        const std::string judged = e.is_directory ? e.name.substr(0, e.name.size() - 1) : e.name;
        KELVANE_FUZZ_CHECK(k_target, safe_archive_name(judged));
        // Entries that claim huge sizes would only measure the allocator.
        if (e.is_directory || e.uncompressed_size > (1u << 20)) continue;
        std::vector<uint8_t> out;
        if (extract_zip_entry(archive, e, out, error)) {
            KELVANE_FUZZ_CHECK(k_target, out.size() == e.uncompressed_size);
            KELVANE_FUZZ_CHECK(k_target, crc32_compute(out.data(), out.size()) == e.crc32);
        }
    }
    KELVANE_FUZZ_CHECK(k_target, expanded <= k_zip_max_expanded_bytes);
    // The decoder alone over the raw input, as if it were one entry's data.
    std::vector<uint8_t> out;
    if (inflate_deflate(data, size, 4096, out)) KELVANE_FUZZ_CHECK(k_target, out.size() == 4096);
    return 0;
}
