// Cue parser and the cue layout of the disc reader. The input is the cue
// text; "data.bin" (20 raw sectors) and "audio.bin" (3 sectors) lie next to it.
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_disc_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/cdrom/image/cue_sheet.h"

namespace {

void write_track_files(const std::string& dir) {
    // The track files don't depend on the input, so one successful write serves all later inputs
    // of the process. The flag is set only when both writes succeed; otherwise the next input
    // tries again.
    static bool written = false;
    if (written) return;
    std::vector<uint8_t> data;
    for (uint32_t lba = 0; lba < 20; ++lba) {
        const std::vector<uint8_t> s = Kelvane::fuzz_raw_sector(lba);
        data.insert(data.end(), s.begin(), s.end());
    }
    const std::vector<uint8_t> audio(3 * 2352, 0x11);
    written = Kelvane::fuzz_write_file(dir + "/data.bin", data.data(), data.size()) &&
              Kelvane::fuzz_write_file(dir + "/audio.bin", audio.data(), audio.size());
}

}  // namespace

extern "C" int fuzz_cue(const uint8_t* data, size_t size) {
    const std::string& dir = Kelvane::fuzz_scratch_dir();
    write_track_files(dir);
    const std::string path = dir + "/disc.cue";
    if (!Kelvane::fuzz_write_file(path, data, size)) return 0;

    const Kelvane::CueSheet sheet = Kelvane::parse_cue_sheet(path);
    // The file was written just above, so it must open whatever its text says; only usable() may
    // turn the content down.
    KELVANE_FUZZ_CHECK("cue", sheet.opened);
    if (sheet.usable()) {
        const uint64_t index = sheet.data_file_index();
        // Index 0 passes even when the file list is empty. With two files, 0 and 1 pass and 2
        // fails.
        KELVANE_FUZZ_CHECK("cue", index == 0 || index < sheet.files.size());
    }
    Kelvane::resolve_disc_path(path);
    bool raw = false;
    PS1::ISOReader::FirstFileIsRaw(path, &raw);
    PS1::ISOReader reader;
    if (reader.Open(path)) Kelvane::fuzz_walk_disc("cue", reader);
    return 0;
}
