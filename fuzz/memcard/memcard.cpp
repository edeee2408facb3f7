// Memory-card loader. The first byte picks the form: bit 0 set, the rest is
// the card file as it is; clear, the rest overlays a freshly formatted card
// (up to its first 8 KiB, the directory) and anything beyond that is a tail
// after the 128 KiB image. A loaded card holds exactly the file's first 128 KiB.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/devices/sio/memcard.h"

namespace {
constexpr size_t k_overlay = 8192;
}

extern "C" int fuzz_memcard(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> file;
    if (data[0] & 1) {
        file.assign(data + 1, data + size);
    } else {
        file.resize(MEMCARD_IMAGE_BYTES);
        memcard_format(file.data());
        const size_t overlay = std::min(size - 1, k_overlay);
        std::memcpy(file.data(), data + 1, overlay);
        if (size - 1 > k_overlay) file.insert(file.end(), data + 1 + k_overlay, data + size);
    }
    const std::string path = Kelvane::fuzz_scratch_dir() + "/card1.mcd";
    if (!Kelvane::fuzz_write_file(path, file.data(), file.size())) return 0;

    MemcardSummary summary;
    memcard_summary_path(path.c_str(), &summary);
    KELVANE_FUZZ_CHECK("memcard", summary.blocks_used <= summary.total_blocks && summary.total_blocks == 15);

    MemcardConfig config = {};
    config.slots[0] = {path.c_str(), 1};
    memcard_init_slots(nullptr, &config);
    const bool present = memcard_is_present(0) != 0;
    KELVANE_FUZZ_CHECK("memcard", present == (file.size() >= MEMCARD_IMAGE_BYTES));
    if (present) {
        static std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
        KELVANE_FUZZ_CHECK("memcard", memcard_export_raw(0, image.data()) == 0);
        KELVANE_FUZZ_CHECK("memcard", std::memcmp(image.data(), file.data(), MEMCARD_IMAGE_BYTES) == 0);
        uint8_t sector[128];
        KELVANE_FUZZ_CHECK("memcard", memcard_read_sector(0, MEMCARD_SECTORS - 1, sector) == 0);
        KELVANE_FUZZ_CHECK("memcard", memcard_read_sector(0, MEMCARD_SECTORS, sector) != 0);
    }
    // Nothing is written back: the card is dropped without a flush.
    memcard_power_on_reset();
    return 0;
}
