// Shard manifests (`.ranges`): the input is the manifest text. An accepted
// manifest must hold what acceptance promises, and written back by our own
// writer it must read back the same.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/overlay/shard_cache.h"

namespace {

// Parses the input as manifest text, checks the accepted entries, writes them with our own writer
// and parses that text again to compare both arrays byte for byte. The parser returns the array
// and hands the header values back through out-parameters; both arrays are released at the end
// with std::free.
void check_accepted(const ShardManifestEntry* m, int count) {
    KELVANE_FUZZ_CHECK("shard_manifest", count >= 1 && count <= kManifestMaxEntries);
    KELVANE_FUZZ_CHECK("shard_manifest", man_structurally_valid(&m[count - 1]) == 1);
    for (int i = 0; i < count; ++i) {
        KELVANE_FUZZ_CHECK("shard_manifest", m[i].valid == 1);
        KELVANE_FUZZ_CHECK("shard_manifest", m[i].range_count >= 1 && m[i].range_count <= kManifestMaxRanges);
        // Comparing pairs grows with the square of count, 130305 checks for 511 entries, so it is
        // left out from 512 on. The mask drops the top three bits: 0x80010000 and 0x00010000 count
        // as the same entry.
        for (int k = 0; k < i && count < 512; ++k)
            KELVANE_FUZZ_CHECK("shard_manifest", (m[k].entry & 0x1FFFFFFFu) != (m[i].entry & 0x1FFFFFFFu));
    }
}

}  // namespace

extern "C" int fuzz_shard_manifest(const uint8_t* data, size_t size) {
    int count = 0, has_pair = 0, provenance = 0;
    uint64_t pair = 0;
    uint32_t segment = 0;
    ShardManifestEntry* m = parse_manifest_text(reinterpret_cast<const char*>(data), size, &count, &pair, &has_pair,
                                                &provenance, &segment);
    if (!m) {
        // segment went in as 0, so 0x80000000 must have been stored by the parser itself.
        KELVANE_FUZZ_CHECK("shard_manifest", count == 0 && has_pair == 0 && provenance == 0 && segment == 0x80000000u);
        return 0;
    }
    check_accepted(m, count);
    KELVANE_FUZZ_CHECK("shard_manifest", provenance >= -1 && provenance <= 2);

    Kelvane::ShardManifest w;
    // A provenance of -1 is accepted but written as 0, which is why the second parse is compared
    // with w.provenance.
    w.provenance = provenance > 0 ? provenance : 0;
    w.has_segment_line = true;
    w.segment = segment;
    w.has_pair = has_pair != 0;
    w.pair_id = pair;
    w.entries.assign(m, m + count);
    const std::string text = Kelvane::shard_manifest_write(w);
    int count2 = 0, has_pair2 = 0, provenance2 = 0;
    uint64_t pair2 = 0;
    uint32_t segment2 = 0;
    ShardManifestEntry* m2 =
        parse_manifest_text(text.data(), text.size(), &count2, &pair2, &has_pair2, &provenance2, &segment2);
    KELVANE_FUZZ_CHECK("shard_manifest", m2 != nullptr);
    if (m2) {
        KELVANE_FUZZ_CHECK("shard_manifest", count2 == count && segment2 == segment && pair2 == pair &&
                                                 has_pair2 == has_pair && provenance2 == w.provenance);
        // Whole structs are compared, padding included, so bytes the parser left unset could also
        // show as a difference.
        KELVANE_FUZZ_CHECK("shard_manifest", std::memcmp(m, m2, sizeof(ShardManifestEntry) * size_t(count)) == 0);
    }
    std::free(m2);
    std::free(m);
    return 0;
}
