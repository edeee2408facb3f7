// Seeds for the translation file reader: every record kind with each
// terminator, and a file of entries only.
#include "runtime/patches/text_xlate/text_xlate_internal.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace kelvane_test {

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// Both seeds are made by xlate_write_file, so their bytes follow the format the writer has; a
// change there changes the seeds too.
void add_text_xlate_seeds(std::vector<FuzzSeed>& out) {
    using namespace Kelvane;
    XlateFileRecords all;
    all.entries.push_back({{0x82, 0xA0, 0x82, 0xA2}, "Hello \"there\"\n", k_term_ffff, 0x80020000});
    all.entries.push_back({{0x41, 0x42, 0x43}, "abc\r\x0c", k_term_none, 0});
    // The space also ends the \xA1 escape, which would otherwise take in any hex digits after it.
    all.entries.push_back({{0x83, 0x41, 0x83, 0x43}, "\xEF\xBC\xA1 \xE3\x80\x80", k_term_nul, 0});
    all.glyphs.push_back({0x80030000, 5, {0x82, 0xA0}, "ABC", false});
    all.vram.push_back({0, 0, 4, 1, {1, 2, 3, 4}, {10, 11, 12, 13}, 0});
    all.seps.push_back({0x80040000, false});
    out.push_back({"text_xlate", "seed-every-kind", bytes_of(xlate_write_file(all, "en"))});
    // A fresh set of records, since adding to the first would carry its glyphs, vram and seps into
    // this file.
    XlateFileRecords entries;
    entries.entries.push_back({{0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4}, "Yes", k_term_nul, 0});
    out.push_back({"text_xlate", "seed-entries-es", bytes_of(xlate_write_file(entries, "es"))});
}

}  // namespace kelvane_test
