// The capture file's text: one entry per run of listed pages inside a floor
// window, each with its bytes and the executed and dispatched words.
#include <cstdio>
#include <cstring>

#include "runtime/overlay/overlay_capture.h"

namespace {

// Turns a CaptureImage into JSON text, with base64, compacting and hashing helpers beside it.
// capture_json_text splits RAM into windows, append_window finds the runs of listed pages in each,
// and append_entry writes a run through append_words and capture_base64. The page map decides
// which pages are looked at; the executed and dispatched maps, with one bit per 32-bit word of
// RAM, decide whether a run is written at all. The steps append to one string in address order and
// share a `first` flag that places the commas.
constexpr uint32_t kPage = 4096;
constexpr uint32_t kWordsPerPage = kPage / 4;

// The index counts RAM words in the evidence maps and pages in the page map. Index 37 is bit 5 of
// map[1].
bool bit(const uint32_t* map, uint32_t word) { return (map[word >> 5] >> (word & 31)) & 1u; }

void append_addr(std::string& out, uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"0x%08X\"", value);
    out += buf;
}

// A list of the words in [first, last) whose bit is set in `map` (and in
// `also` when given), each as offset OR `tag`.
void append_words(std::string& out, const uint32_t* map, const uint32_t* also, uint32_t first, uint32_t last,
                  uint32_t tag) {
    out += '[';
    bool any = false;
    for (uint32_t w = first; w < last; ++w) {
        if (!bit(map, w) || (also && !bit(also, w))) continue;
        if (any) out += ", ";
        append_addr(out, (w * 4) | tag);
        any = true;
    }
    out += ']';
}

void append_entry(std::string& out, const CaptureImage& im, uint32_t first_page, uint32_t end_page, bool& first) {
    const uint32_t start = first_page * kPage;
    const uint32_t run = (end_page - first_page) * kPage;
    const uint32_t w0 = start / 4, w1 = (start + run) / 4;
    bool evidence = false;
    // A run without any executed or dispatched word is dropped before `first` changes, so it
    // leaves no stray comma behind.
    for (uint32_t w = w0; w < w1 && !evidence; ++w) evidence = bit(im.exec_pc, w) || bit(im.dispatch_pc, w);
    if (!evidence) return;
    // One word past the run is added to the bytes, except at the top of RAM, where reading it
    // would overrun the image. The word lists stop at w1 and leave the guard out.
    const uint32_t guard = start + run < im.ram_size ? 4 : 0;
    const uint32_t size = run + guard;
    // This masks correctly only while ram_size is a power of two. A run starting at page 0x98 gets
    // the load address 0x80098000.
    const uint32_t mask = im.ram_size - 1;
    char line[64];
    if (!first) out += ",\n";
    first = false;
    out += "  {\n    \"schema\": \"kelvane overlay capture v3\",\n    \"load_addr\": ";
    append_addr(out, (start & mask & 0x7FF000u) | 0x80000000u);
    std::snprintf(line, sizeof line, ",\n    \"size\": %u,\n    \"guard_bytes\": %u,\n", size, guard);
    out += line;
    out += "    \"bytes_b64\": \"";
    out += capture_base64(im.ram + start, size);
    out += "\",\n    \"executed_pcs\": ";
    append_words(out, im.exec_pc, nullptr, w0, w1, 0x80000000u);
    out += ",\n    \"dispatch_entry_pcs\": ";
    append_words(out, im.dispatch_pc, nullptr, w0, w1, 0x80000000u);
    out += ",\n    \"dispatch_entry_segments\": {\"kuseg\": ";
    // Word 0x26001 is offset 0x98004, so it is listed as 0x00098004, 0x80098004 or 0xA0098004,
    // once for each segment whose map also has its bit.
    append_words(out, im.dispatch_pc, im.dispatch_seg[0], w0, w1, 0);
    out += ", \"kseg0\": ";
    append_words(out, im.dispatch_pc, im.dispatch_seg[1], w0, w1, 0x80000000u);
    out += ", \"kseg1\": ";
    append_words(out, im.dispatch_pc, im.dispatch_seg[2], w0, w1, 0xA0000000u);
    out += "},\n    \"function_entry_pcs\": [],\n    \"seeds\": ";
    append_words(out, im.dispatch_pc, nullptr, w0, w1, 0x80000000u);
    out += "\n  }";
}

// Runs of listed pages never cross a window's edge.
void append_window(std::string& out, const CaptureImage& im, uint32_t lo, uint32_t hi, bool& first) {
    uint32_t p = lo;
    while (p < hi) {
        if (!bit(im.pages, p)) {
            ++p;
            continue;
        }
        uint32_t e = p;
        while (e < hi && bit(im.pages, e)) ++e;
        append_entry(out, im, p, e, first);
        p = e;
    }
}

}  // namespace

std::string capture_base64(const uint8_t* bytes, size_t length) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += k[v & 63];
    }
    // A single byte left over, say 0x4D, gives v = 0x4D0000 and the digits 19 and 16, so the text
    // ends in "TQ==".
    if (length - i == 1) {
        const uint32_t v = uint32_t(bytes[i]) << 16;
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += "==";
    } else if (length - i == 2) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string capture_json_text(const CaptureImage& im) {
    std::string out = "[\n";
    bool first = true;
    const uint32_t pages = im.ram_size / kPage;
    uint32_t floor_page = im.floor / kPage;
    if (floor_page > pages) floor_page = pages;
    // With the floor at 0x80000 and 2 MiB of RAM the windows are pages 0-15, 16-127 and 128-511. A
    // floor below page 16 leaves the second window empty. With a floor above 0x8FFFF, pages under
    // it are not written.
    if (im.floor <= 0x8FFFFu) {
        append_window(out, im, 0, 16 < floor_page ? 16 : floor_page, first);
        append_window(out, im, 16, floor_page, first);
    }
    append_window(out, im, floor_page, pages, first);
    out += "\n]\n";
    return out;
}

std::string capture_json_compact(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            out += c;
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string and spaces behind it are kept.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// Each byte is mixed in before the multiplication. The capture store names files by this value, so
// changing either constant gives the same bytes a new name.
uint64_t capture_fnv1a64(const void* bytes, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint64_t h = 0x14650FB0739D0383ull;
    for (size_t i = 0; i < length; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}
