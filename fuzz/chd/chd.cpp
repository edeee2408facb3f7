// CHD reader: header, metadata chain, hunk map and codecs, then the CHD
// layout of the disc reader. The input is the file.
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_disc_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/cdrom/chd/chd.h"

namespace {

// Works on the CHD functions without the disc reader. A refusal, whether to open or to read a
// hunk, must come with an error text.
void read_file_directly(const std::string& path) {
    std::string error;
    Kelvane::ChdFile* chd = Kelvane::chd_open_file(path, error);
    if (!chd) {
        KELVANE_FUZZ_CHECK("chd", !error.empty());
        return;
    }
    const uint32_t hunk_bytes = Kelvane::chd_hunk_bytes(chd);
    const uint32_t hunks = Kelvane::chd_hunk_count(chd);
    char meta[256];
    for (uint32_t i = 0; i < 4; ++i)
        if (Kelvane::chd_find_metadata(chd, "CHT2", i, meta, sizeof meta) == 1)
            KELVANE_FUZZ_CHECK("chd", std::string(meta).size() < sizeof meta);
    std::vector<uint8_t> hunk(hunk_bytes);
    // With 5 hunks this reads 0, 1, 2, 4, 5 and 0 again: the last one, one past the end, then a
    // valid one after a refusal. With none, hunks - 1 wraps to 0xFFFFFFFF.
    for (uint32_t h : {0u, 1u, 2u, hunks - 1, hunks, 0u}) {
        // Cleared each time so that text from an earlier refusal cannot satisfy the check.
        error.clear();
        if (!Kelvane::chd_read_hunk(chd, h, hunk.data(), error)) KELVANE_FUZZ_CHECK("chd", !error.empty());
    }
    Kelvane::chd_close_file(chd);
}

}  // namespace

extern "C" int fuzz_chd(const uint8_t* data, size_t size) {
    const std::string path = Kelvane::fuzz_scratch_dir() + "/disc.chd";
    if (!Kelvane::fuzz_write_file(path, data, size)) return 0;
    read_file_directly(path);
    PS1::ISOReader reader;
    if (reader.Open(path)) Kelvane::fuzz_walk_disc("chd", reader);
    return 0;
}
