// Resident pack cache files. The reader refuses anything whose counts,
// offsets or lengths do not fit the file; an accepted file round-trips and
// its lookups stay inside the data area.
#include <cstring>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/cdrom/pack/resident_pack.h"

extern "C" int fuzz_resident_pack(const uint8_t* data, size_t size) {
    PSXResidentPack pack;
    std::string why;
    if (!Kelvane::resident_pack_decode(data, size, ~0u, nullptr, &pack, &why)) {
        KELVANE_FUZZ_CHECK("resident_pack", !why.empty());
        return 0;
    }
    KELVANE_FUZZ_CHECK("resident_pack", size <= Kelvane::k_resident_data_limit);
    KELVANE_FUZZ_CHECK("resident_pack", pack.data.size() < size);
    // The digest travels in the header; the file written again reads back.
    const std::vector<uint8_t> again = Kelvane::resident_pack_encode(pack, data + 24);
    KELVANE_FUZZ_CHECK("resident_pack", again.size() == size);
    PSXResidentPack round;
    KELVANE_FUZZ_CHECK("resident_pack",
                       Kelvane::resident_pack_decode(again.data(), again.size(), uint32_t(pack.files.size()), data + 24,
                                                     &round, &why));
    KELVANE_FUZZ_CHECK("resident_pack", round.data == pack.data && round.files.size() == pack.files.size());
    const uint8_t* begin = pack.data.data();
    const uint8_t* end = begin + pack.data.size();
    for (uint32_t i = 0; i < psx_resident_file_count(&pack); ++i) {
        uint32_t fsize = 0, padded = 0;
        const uint8_t* f = psx_resident_file(&pack, i, &fsize, &padded);
        KELVANE_FUZZ_CHECK("resident_pack", f && f >= begin && uint64_t(end - f) >= padded && fsize <= padded);
        const uint32_t lba = psx_resident_file_lba(&pack, i);
        for (uint32_t probe : {lba, lba + 1, lba + padded / 2048, lba - 1}) {
            const uint8_t* b = psx_resident_find_lba(&pack, probe, 2048, nullptr);
            KELVANE_FUZZ_CHECK("resident_pack", !b || (b >= begin && end - b >= 2048));
        }
    }
    for (uint32_t i = 0; i < psx_resident_derived_count(&pack); ++i) {
        uint32_t dsize = 0;
        const uint8_t* d = psx_resident_derived(&pack, i, nullptr, nullptr, nullptr, &dsize);
        KELVANE_FUZZ_CHECK("resident_pack", d && d >= begin && uint64_t(end - d) >= dsize);
    }
    return 0;
}
