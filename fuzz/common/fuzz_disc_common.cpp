/*
 * Walks an opened disc through its sectors, tracks and files, and checks that the reader's answers
 * about one file agree. Sector and track results are ignored, as those calls only have to survive
 * odd positions. Files are checked in the root and one folder level below it. A separate helper
 * builds a raw sector with its sync bytes and address.
 */
#include "fuzz/common/fuzz_disc_common.h"

#include <algorithm>
#include <string>

#include "fuzz/common/fuzz_common.h"

namespace Kelvane {

namespace {

constexpr size_t k_max_entries = 24;
constexpr uint64_t k_max_file_bytes = 16384;

// Holds for 0 to 99: 59 becomes 0x59.
uint8_t bcd(uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); }

void read_around(PS1::ISOReader& reader, uint32_t lba) {
    uint8_t cooked[2048];
    uint8_t raw[2352];
    uint8_t q[12];
    int valid = 0;
    reader.ReadSector(lba, cooked);
    reader.ReadRawSector(lba, raw);
    reader.ReadSubChannelQ(lba, q, &valid);
    reader.SpanForLBA(lba);
}

void check_file(const char* target, PS1::ISOReader& reader, const std::string& path) {
    PS1::ISOFileEntry found;
    KELVANE_FUZZ_CHECK(target, reader.FindFile(path, &found));
    KELVANE_FUZZ_CHECK(target, reader.GetFileSize(path) == found.size);
    if (found.directory) return;
    static std::vector<uint8_t> buffer(k_max_file_bytes);
    // Asks for at most 16384 bytes whatever size the entry claims, so a huge claimed size cannot
    // overrun the buffer.
    const uint64_t got = reader.ReadFile(path, buffer.data(), k_max_file_bytes);
    KELVANE_FUZZ_CHECK(target, got <= k_max_file_bytes && got <= found.size);
}

bool plain_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

std::vector<uint8_t> fuzz_raw_sector(uint32_t lba) {
    std::vector<uint8_t> s(2352, 0);
    std::fill(s.begin() + 1, s.begin() + 11, 0xFF);
    // Addresses count from 150 sectors before LBA 0, at 75 a second. LBA 16 gives 166, which is 0
    // minutes, 2 seconds and 16 frames, stored as 00 02 16.
    const uint32_t at = lba + 150;
    s[12] = bcd(at / 4500);
    s[13] = bcd(at / 75 % 60);
    s[14] = bcd(at % 75);
    s[15] = 2;
    return s;
}

void fuzz_walk_disc(const char* target, PS1::ISOReader& reader) {
    if (!reader.IsOpen()) return;
    const uint32_t count = reader.GetSectorCount();
    // On an empty disc count - 1 wraps to 0xFFFFFFFF, one more position out of range.
    for (uint32_t lba : {0u, 16u, count - 1, count, count + 150, 0xFFFFFFFFu}) read_around(reader, lba);
    // Runs from 0 to one past the track count, so a single-track disc is asked for 0, 1 and 2.
    for (uint32_t t = 0; t <= reader.TrackCount() + 1; ++t) {
        read_around(reader, uint32_t(reader.TrackStartLBA(int32_t(t))));
        read_around(reader, uint32_t(reader.TrackPregapLBA(int32_t(t))));
        reader.TrackIsAudio(int32_t(t));
    }
    const std::vector<PS1::ISOFileEntry> root = reader.ListFiles("");
    size_t seen = 0;
    for (const PS1::ISOFileEntry& e : root) {
        if (++seen > k_max_entries) break;
        KELVANE_FUZZ_CHECK(target, !e.name.empty());
        // A separator inside a name would make the lookup treat it as a path, so such entries are
        // skipped.
        if (!plain_name(e.name)) continue;
        check_file(target, reader, e.name);
        if (!e.directory) continue;
        size_t inner = 0;
        for (const PS1::ISOFileEntry& c : reader.ListFiles(e.name)) {
            if (++inner > k_max_entries) break;
            KELVANE_FUZZ_CHECK(target, !c.name.empty());
            if (plain_name(c.name)) check_file(target, reader, e.name + "/" + c.name);
        }
    }
}

}  // namespace Kelvane
