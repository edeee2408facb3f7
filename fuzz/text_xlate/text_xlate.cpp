// Translation file reader. Whatever the file holds, a read either fails with a
// one-line reason or keeps only records the tables can use, and what the
// writer makes of those reads back the same.
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/patches/text_xlate/text_xlate_internal.h"

namespace {

// Saves the input as a scratch file and reads it once as "en" and once as "jp". A refused read is
// checked only for its reason, and does not end the run for the other language. An accepted one
// has its records checked one by one, goes through the writer, and is read again under the same
// language for comparison with the first read.
void check_records(const Kelvane::XlateFileRecords& r) {
    for (const auto& e : r.entries) KELVANE_FUZZ_CHECK("text_xlate", !e.src.empty() && !e.text.empty());
    for (const auto& g : r.glyphs)
        KELVANE_FUZZ_CHECK("text_xlate", g.addr != 0 && g.width != 0 && !g.src.empty() && g.src.size() <= g.width &&
                                             !g.text.empty());
    for (const auto& p : r.vram) {
        KELVANE_FUZZ_CHECK("text_xlate", p.x >= 0 && p.y >= 0 && p.w > 0 && p.h > 0 && p.x + p.w <= 1024 &&
                                             p.y + p.h <= 512);
        // Both factors are widened before the product. src and dst hold one element per position,
        // so a 16 by 8 rectangle needs 128 in each.
        KELVANE_FUZZ_CHECK("text_xlate", p.src.size() == size_t(p.w) * size_t(p.h) && p.dst.size() == p.src.size());
    }
    for (const auto& s : r.seps) KELVANE_FUZZ_CHECK("text_xlate", s.addr != 0);
}

}  // namespace

extern "C" int fuzz_text_xlate(const uint8_t* data, size_t size) {
    const std::string path = Kelvane::fuzz_scratch_dir() + "/fuzz.toml";
    if (!Kelvane::fuzz_write_file(path, data, size)) return 0;
    for (const char* lang : {"en", "jp"}) {
        Kelvane::XlateFileRecords rec;
        std::string err;
        if (!Kelvane::xlate_read_file(path, lang, lang[0] == 'j', rec, err)) {
            KELVANE_FUZZ_CHECK("text_xlate", !err.empty() && err.find('\n') == std::string::npos);
            continue;
        }
        check_records(rec);
        // Round trip through the writer.
        const std::string text = Kelvane::xlate_write_file(rec, lang);
        // A second name keeps fuzz.toml as the raw input: the "jp" pass still has to read it after
        // the "en" pass wrote its round trip.
        const std::string again_path = Kelvane::fuzz_scratch_dir() + "/again.toml";
        if (!Kelvane::fuzz_write_file(again_path, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            continue;
        Kelvane::XlateFileRecords back;
        const bool ok = Kelvane::xlate_read_file(again_path, lang, lang[0] == 'j', back, err);
        KELVANE_FUZZ_CHECK("text_xlate", ok);
        KELVANE_FUZZ_CHECK("text_xlate", back.entries.size() == rec.entries.size() &&
                                             back.glyphs.size() == rec.glyphs.size() &&
                                             back.vram.size() == rec.vram.size() && back.seps.size() == rec.seps.size());
        // Entries are compared field by field and in order; glyphs, vram and seps only by their
        // counts above.
        for (size_t i = 0; ok && i < back.entries.size(); ++i)
            KELVANE_FUZZ_CHECK("text_xlate", back.entries[i].src == rec.entries[i].src &&
                                                 back.entries[i].text == rec.entries[i].text &&
                                                 back.entries[i].term == rec.entries[i].term);
    }
    return 0;
}
