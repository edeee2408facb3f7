// PS-X EXE parser. Every count and address from the file is bounded before use.
#include "runtime/cdrom/psx_exe.h"
#include "runtime/host/file_open.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Kelvane {

static constexpr uint32_t k_header_bytes = PS1ExeHeader::k_size;
// One header and at least one 4-byte instruction word: 2052 bytes.
static constexpr uint32_t k_min_file_bytes = k_header_bytes + 4;
static constexpr uint32_t k_ram_window = 0x800000;

// Text beyond 511 characters is cut off, which a long path in an error message can reach.
static std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Puts the little-endian word together byte by byte, so neither host byte order nor alignment
// matters. An offset whose four bytes would pass the header's end reads as 0.
uint32_t PS1ExeHeader::word(uint32_t offset) const {
    if (offset > k_size - 4) return 0;
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// The counterpart of word(); an offset out of range changes nothing.
void PS1ExeHeader::set_word(uint32_t offset, uint32_t value) {
    if (offset > k_size - 4) return;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

// Drops the segment bits and compares the physical address: 0x80010000 becomes 0x10000 and passes,
// while 0xBFC00000 becomes 0x1FC00000 and fails.
static bool in_main_ram(uint32_t address) {
    const bool segment = address < 0x20000000u || (address >= 0x80000000u && address < 0xC0000000u);
    return segment && (address & 0x1FFFFFFFu) < k_ram_window;
}

// Meant for addresses that in_main_ram has accepted; it does not recognize those between the
// segments.
static const char* segment_name(uint32_t address) {
    if (address < 0x20000000u) return "KUSEG";
    if (address < 0xA0000000u) return "KSEG0";
    return "KSEG1";
}

// On success err is either empty or holds a warning, so callers must go by the return value and
// not by whether err has text.
bool PS1ExeParser::validate_header(const PS1ExeHeader& h, std::string& err) {
    if (std::memcmp(h.bytes, "PS-X EXE", 8) != 0) {
        // The ninth byte stays zero and ends the string, as the file's eight bytes need not.
        char magic[9] = {};
        std::memcpy(magic, h.bytes, 8);
        err = format("Invalid magic identifier. Expected 'PS-X EXE', got '%.8s'", magic);
        return false;
    }
    const uint32_t load = h.load_address();
    const uint32_t size = h.text_size();
    const uint32_t entry = h.initial_pc();
    if (!in_main_ram(load)) {
        err = format("Invalid load address 0x%08X. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
                     "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF",
                     load);
        return false;
    }
    if (size == 0) {
        err = "Invalid file size: 0 bytes";
        return false;
    }
    if (size > k_ram_window) {
        err = format("Suspicious file size: %u bytes (> 8 MiB main-RAM window)", size);
        return false;
    }
    // The sum is taken in 64 bits. A load at 0x80010000 with 0x7F0000 bytes ends exactly at the
    // window's end and passes; one byte more fails. Past this check, load + size cannot wrap in 32
    // bits.
    if (uint64_t(load & 0x7FFFFFu) + size > k_ram_window) {
        err = format("Load region overflows RAM: 0x%08X-0x%08X (beyond 0x%08X)", load, load + size,
                     (load & 0xE0000000u) + k_ram_window);
        return false;
    }
    if (!in_main_ram(entry)) {
        err = format("Invalid entry point 0x%08X. Must be in main RAM (KUSEG, KSEG0 or KSEG1)", entry);
        return false;
    }
    // The top three bits select the segment, so 0x80010000 and 0xA0010000 are refused together
    // although they name the same memory.
    if ((entry & 0xE0000000u) != (load & 0xE0000000u)) {
        err = format("Entry point 0x%08X (%s) and load address 0x%08X (%s) are in different segments; an image has "
                     "one link segment",
                     entry, segment_name(entry), load, segment_name(load));
        return false;
    }
    err.clear();
    // Only a warning: the entry may lie in code that is loaded later.
    if (entry < load || entry >= load + size) {
        err = format("Warning: Entry point 0x%08X is outside loaded range [0x%08X, 0x%08X). This may indicate "
                     "overlay-based loading.",
                     entry, load, load + size);
    }
    return true;
}

// Adds to the header checks those that need the text itself: its length and how the BSS lies
// against it.
bool PS1Executable::validate(std::string& err) const {
    if (!PS1ExeParser::validate_header(exe_header, err)) return false;
    const uint32_t size = exe_header.text_size();
    if (text.size() != size) {
        err = format("Code data size mismatch: header specifies %u bytes, got %zu", size, text.size());
        return false;
    }
    const uint32_t bss = exe_header.bss_address();
    const uint32_t bss_size = exe_header.bss_size();
    if (bss_size == 0) return true;
    const uint32_t load = exe_header.load_address();
    // Compared as physical addresses, so a BSS address in another segment still lines up with the
    // code.
    const uint32_t bss_phys = bss & 0x1FFFFFFFu;
    const uint32_t code_phys = load & 0x1FFFFFFFu;
    const uint64_t code_end = uint64_t(code_phys) + size;
    if (bss_phys >= code_end) return true;
    if (bss_phys >= code_phys) {
        // A BSS that starts inside the image is accepted if the text is zero from there to its
        // end. With code at 0x10000, size 0x2000 and BSS at 0x11800, offsets 0x1800 to 0x1FFF are
        // checked.
        for (uint64_t i = bss_phys - code_phys; i < size; ++i) {
            if (text[i] != 0) {
                err = format("BSS section [0x%08X, 0x%08X) overlaps non-zero code/data [0x%08X, 0x%08X)", bss,
                             bss + bss_size, load, load + size);
                return false;
            }
        }
        return true;
    }
    err = format("BSS section [0x%08X, 0x%08X) begins before code [0x%08X, 0x%08X)", bss, bss + bss_size, load,
                 load + size);
    return false;
}

// An optional marker in the header, followed by a byte count. A missing marker or an unfit count
// gives 0 and no error. The count must be a multiple of 4 up to 4096 and leave at least one word
// of text: 2048 bytes of text allow 2044.
uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, uint32_t text_size) {
    if (std::memcmp(header.bytes + 0x7E0, "KLVNGRD1", 8) != 0) return 0;
    const uint32_t g = header.word(0x7E8);
    if (g < 1 || g > 4096 || g % 4 != 0) return 0;
    if (uint64_t(text_size) < uint64_t(g) + 4) return 0;
    return g;
}

// The order matters: the length check makes the header copy possible, and the header must pass
// before its text size is used.
std::optional<PS1Executable> PS1ExeParser::parse_buffer(const std::vector<uint8_t>& bytes, std::string& err) {
    if (bytes.size() < k_min_file_bytes) {
        err = format("Buffer too small: %zu bytes (minimum 2052 bytes)", bytes.size());
        return std::nullopt;
    }
    PS1Executable exe;
    std::memcpy(exe.exe_header.bytes, bytes.data(), k_header_bytes);
    if (!validate_header(exe.exe_header, err)) return std::nullopt;
    const uint32_t size = exe.exe_header.text_size();
    const uint64_t total = uint64_t(k_header_bytes) + size;
    // The size must match exactly, so trailing bytes are refused as well as missing ones: a text
    // size of 0x800 needs a file of 4096 bytes.
    if (bytes.size() != total) {
        err = format("File size mismatch: header specifies %llu bytes total (2048 + %u), got %zu",
                     (unsigned long long)total, size, bytes.size());
        return std::nullopt;
    }
    exe.text.assign(bytes.begin() + k_header_bytes, bytes.end());
    exe.guard_bytes = decode_analysis_guard_bytes(exe.exe_header, size);
    // Runs the header checks again, so a warning about the entry point is written anew and still
    // reaches the caller.
    if (!exe.validate(err)) return std::nullopt;
    return exe;
}

// Measures the file and refuses impossible sizes before allocating, then leaves the format checks
// to parse_buffer.
std::optional<PS1Executable> PS1ExeParser::parse_file(const std::string& path, std::string& err) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(psx::open_input_file(path.c_str()), &std::fclose);
    if (!in) {
        err = format("Failed to open file: %s", path.c_str());
        return std::nullopt;
    }
    const long end = std::fseek(in.get(), 0, SEEK_END) == 0 ? std::ftell(in.get()) : -1;
    if (end < 0) {
        err = "Failed to read file";
        return std::nullopt;
    }
    if (end <= 2051) {
        err = format("File too small: %lld bytes (minimum 2052 bytes)", (long long)end);
        return std::nullopt;
    }
    // Anything larger cannot match a header's text size (at most 8 MiB).
    if (uint64_t(end) > uint64_t(k_header_bytes) + k_ram_window) {
        err = format("File size mismatch: file is %lld bytes, more than a PS-X EXE can hold", (long long)end);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    // Measuring left the position at the end, so it must go back to the start before the read.
    if (std::fseek(in.get(), 0, SEEK_SET) != 0 || std::fread(bytes.data(), 1, bytes.size(), in.get()) != bytes.size()) {
        err = "Failed to read file";
        return std::nullopt;
    }
    return parse_buffer(bytes, err);
}

// Applies a configured text size to a parsed executable. A smaller value cuts the text, while an
// equal or page-rounded one is accepted without change. Every check comes before the first write,
// so a refusal leaves exe as it was.
bool apply_static_analysis_bound(PS1Executable& exe, uint32_t a, std::string& err) {
    const uint32_t load = exe.exe_header.load_address();
    const uint32_t size = exe.exe_header.text_size();
    const uint32_t entry = exe.exe_header.initial_pc();
    if (a == 0) {
        err = "game.text_size must be nonzero";
        return false;
    }
    if (a % 4 != 0) {
        err = format("game.text_size 0x%X is not instruction-aligned", a);
        return false;
    }
    if (uint64_t(load & 0x1FFFFFFFu) + a > k_ram_window) {
        err = format("game.text_size 0x%X extends past PS1 RAM", a);
        return false;
    }
    // A value beyond the text adds no bytes, so the entry point is tested against the smaller of
    // the two.
    const uint64_t covered = a < size ? a : size;
    if (entry < load || uint64_t(entry) >= uint64_t(load) + covered) {
        err = format("game.text_size 0x%X excludes entry_pc 0x%08X", a, entry);
        return false;
    }
    if (a > size) {
        // The one larger value accepted is the size rounded up to 4 KiB: for 0x1800 that is
        // 0x2000, and 0x3000 is refused.
        const uint64_t rounded = (uint64_t(size) + 0xFFF) & ~uint64_t(0xFFF);
        if (a != rounded) {
            err = format("game.text_size 0x%X exceeds PS-X EXE size 0x%X and is not its canonical page-rounded "
                         "reservation",
                         a, size);
            return false;
        }
        return true;
    }
    // Must come before the page check, since a full size need not be a multiple of 4 KiB.
    if (a == size) return true;
    if (a % 0x1000 != 0) {
        err = format("truncated game.text_size 0x%X must be 4 KiB page-aligned", a);
        return false;
    }
    if (exe.text.size() != size) {
        err = format("cannot apply analysis bound: EXE payload is %zu bytes, header is %u", exe.text.size(), size);
        return false;
    }
    // Header and text shrink together, as validate requires their sizes to agree. The guard count
    // was checked against the longer text, so it is dropped.
    exe.exe_header.set_word(0x01C, a);
    exe.text.resize(a);
    exe.guard_bytes = 0;
    return true;
}

}  // namespace Kelvane
