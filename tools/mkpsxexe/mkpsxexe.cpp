// Wraps a flat guest binary into a PS-X EXE. The ELF it came from gives the
// entry point and load address.
//   mkpsxexe <program.elf> <program.bin> <out.exe> [stack]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "runtime/host/text_util.h"

// Reads the ELF only for its entry point and lowest load address; the program bytes themselves
// come from the flat binary. These go behind a 2048-byte header, padded with zeros to whole
// 2048-byte blocks. Both inputs are checked before the output is opened, so a bad input leaves an
// existing output file alone.
static bool read_file(const char* path, std::vector<uint8_t>& out) {
    return Kelvane::read_file(path, out, nullptr, std::numeric_limits<uint64_t>::max());
}

// A read past the end gives 0 instead of failing.
static uint32_t rd32(const std::vector<uint8_t>& b, size_t off) {
    if (off + 4 > b.size()) return 0;
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}
static uint16_t rd16(const std::vector<uint8_t>& b, size_t off) {
    if (off + 2 > b.size()) return 0;
    return uint16_t(b[off] | b[off + 1] << 8);
}
// Has no bounds check: the caller must have sized the buffer to cover off + 4.
static void wr32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: mkpsxexe <program.elf> <program.bin> <out.exe> [stack]\n");
        return 2;
    }
    std::vector<uint8_t> elf, bin;
    // 52 bytes is the size of a 32-bit ELF header, so the header fields read below all lie inside
    // the file.
    if (!read_file(argv[1], elf) || elf.size() < 52 || std::memcmp(elf.data(), "\x7f" "ELF", 4) != 0 ||
        elf[4] != 1 || elf[5] != 1) {
        std::fprintf(stderr, "mkpsxexe: %s is not a little-endian 32-bit ELF file\n", argv[1]);
        return 2;
    }
    if (!read_file(argv[2], bin)) {
        std::fprintf(stderr, "mkpsxexe: cannot read %s\n", argv[2]);
        return 2;
    }
    const uint32_t entry = rd32(elf, 0x18);
    const uint32_t phoff = rd32(elf, 0x1C);
    const uint16_t phentsize = rd16(elf, 0x2A), phnum = rd16(elf, 0x2C);
    // Doubles as the "nothing found" mark, and as the largest value it loses to any real address.
    uint32_t load = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < phnum; ++i) {
        size_t ph = size_t(phoff) + size_t(i) * phentsize;
        if (ph + 32 > elf.size()) break;
        // Segments with no bytes in the file, such as pure zero-filled data, must not lower the
        // load address.
        if (rd32(elf, ph) == 1 /* PT_LOAD */ && rd32(elf, ph + 0x10) != 0) {
            uint32_t vaddr = rd32(elf, ph + 8);
            if (vaddr < load) load = vaddr;
        }
    }
    if (load == 0xFFFFFFFFu) {
        std::fprintf(stderr, "mkpsxexe: %s has no loadable segment\n", argv[1]);
        return 2;
    }
    // Base 0 accepts decimal, or hex with a 0x prefix.
    const uint32_t stack = argc > 4 ? uint32_t(std::strtoul(argv[4], nullptr, 0)) : 0x801FFF00u;
    // Rounds up to whole 2048-byte blocks: 5000 becomes 6144, and an exact 4096 stays.
    const size_t text = (bin.size() + 2047) & ~size_t(2047);
    std::vector<uint8_t> exe(2048 + text, 0);
    std::memcpy(exe.data(), "PS-X EXE", 8);
    wr32(exe, 0x10, entry);
    wr32(exe, 0x18, load);
    wr32(exe, 0x1C, uint32_t(text));
    wr32(exe, 0x30, stack);
    const char* region = "Sony Computer Entertainment Inc. for North America area";
    std::memcpy(exe.data() + 0x4C, region, std::strlen(region));
    std::memcpy(exe.data() + 2048, bin.data(), bin.size());
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
    if (!out) {
        std::fprintf(stderr, "mkpsxexe: cannot write %s\n", argv[3]);
        return 2;
    }
    return 0;
}
