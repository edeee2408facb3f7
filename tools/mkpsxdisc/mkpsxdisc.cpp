// Writes a small bootable disc image (2048-byte sectors, ISO 9660) holding a
// PS-X EXE as PSX.EXE and a SYSTEM.CNF that boots it.
//
//   mkpsxdisc OUT.iso PROGRAM.EXE
//
// Exit codes: 0 written, 2 bad arguments or files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/text_util.h"

namespace {

// Builds the whole disc image in one zeroed buffer and writes it to the output in a single call.
// The layout is fixed up to sector 21: volume descriptor at 16, its terminator at 17, two path
// tables, the root directory, then the file data. Sector numbers are handed out before the buffer
// is sized, because the directory records and the descriptor both quote them. Untouched bytes stay
// zero, which supplies the blank leading sectors and the padding after each file.
constexpr uint32_t k_sector = 2048;
constexpr uint32_t k_pvd_lba = 16, k_path_l_lba = 18, k_path_m_lba = 19, k_root_lba = 20, k_first_file_lba = 21;

// ISO 9660 stores such numbers twice, low byte first and then high byte first: 21 becomes 15 00 00
// 00 00 00 00 15 in hex.
void both32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
        p[7 - i] = uint8_t(v >> (8 * i));
    }
}
void both16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// Pads with spaces and adds no terminator; longer text is cut at width, and an empty string blanks
// the field.
void text(uint8_t* p, size_t width, const char* s) {
    std::memset(p, ' ', width);
    std::memcpy(p, s, std::min(width, std::strlen(s)));
}

struct File {
    std::string name;  // "PSX.EXE;1"
    std::vector<uint8_t> data;
    uint32_t lba = 0;
};

uint32_t sectors_for(size_t bytes) { return uint32_t((bytes + k_sector - 1) / k_sector); }

// One directory record; returns its length.
size_t dir_record(uint8_t* p, const uint8_t* id, size_t id_len, uint32_t lba, uint32_t size, bool dir) {
    // Records must have an even length: "PSX.EXE;1" gives 33 + 9 = 42, while "SYSTEM.CNF;1" gives
    // 33 + 12 + 1 = 46. A one-byte id gives 34, exactly the room the volume descriptor has for its
    // root record.
    const size_t len = 33 + id_len + ((id_len % 2 == 0) ? 1 : 0);
    std::memset(p, 0, len);
    p[0] = uint8_t(len);
    both32(p + 2, lba);
    both32(p + 10, size);
    p[18] = 126;  // 2026
    p[19] = 1;
    p[20] = 1;
    p[25] = dir ? 2 : 0;
    both16(p + 28, 1);
    p[32] = uint8_t(id_len);
    std::memcpy(p + 33, id, id_len);
    return len;
}

// The program: 1 byte to 2 MiB.
bool read_file(const char* path, std::vector<uint8_t>& out) {
    return Kelvane::read_file(path, out, nullptr, 2u * 1024 * 1024) && !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkpsxdisc OUT.iso PROGRAM.EXE\n");
        return 2;
    }
    std::vector<File> files(2);
    files[0].name = "PSX.EXE;1";
    // The size test comes before the compare, so the signature is never read from a short buffer.
    if (!read_file(argv[2], files[0].data) || files[0].data.size() < 2048 ||
        std::memcmp(files[0].data.data(), "PS-X EXE", 8) != 0) {
        std::fprintf(stderr, "mkpsxdisc: %s is not a PS-X EXE of at most 2 MiB\n", argv[2]);
        return 2;
    }
    const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
    files[1].name = "SYSTEM.CNF;1";
    files[1].data.assign(cnf.begin(), cnf.end());

    // With a 4096-byte program, PSX.EXE takes sectors 21 and 22, SYSTEM.CNF takes 23, and total is
    // 24.
    uint32_t lba = k_first_file_lba;
    for (File& f : files) {
        f.lba = lba;
        lba += sectors_for(f.data.size());
    }
    const uint32_t total = lba;
    std::vector<uint8_t> image(size_t(total) * k_sector, 0);

    // Root directory: ".", "..", then the files in name order.
    uint8_t* root = image.data() + size_t(k_root_lba) * k_sector;
    const uint8_t self_id = 0, parent_id = 1;
    size_t at = dir_record(root, &self_id, 1, k_root_lba, k_sector, true);
    // The root is its own parent, so both records point at the same sector.
    at += dir_record(root + at, &parent_id, 1, k_root_lba, k_sector, true);
    for (const File& f : files)
        at += dir_record(root + at, reinterpret_cast<const uint8_t*>(f.name.data()), f.name.size(), f.lba,
                         uint32_t(f.data.size()), false);
    for (const File& f : files) std::memcpy(image.data() + size_t(f.lba) * k_sector, f.data.data(), f.data.size());

    // Path tables: the root alone.
    uint8_t* pl = image.data() + size_t(k_path_l_lba) * k_sector;
    uint8_t* pm = image.data() + size_t(k_path_m_lba) * k_sector;
    pl[0] = pm[0] = 1;
    for (int i = 0; i < 4; ++i) {
        pl[2 + i] = uint8_t(k_root_lba >> (8 * i));
        pm[5 - i] = uint8_t(k_root_lba >> (8 * i));
    }
    pl[6] = 1;
    pm[7] = 1;

    uint8_t* pvd = image.data() + size_t(k_pvd_lba) * k_sector;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    text(pvd + 8, 32, "PLAYSTATION");
    text(pvd + 40, 32, "KELVANE");
    both32(pvd + 80, total);
    both16(pvd + 120, 1);
    both16(pvd + 124, 1);
    both16(pvd + 128, uint16_t(k_sector));
    // Path table size in bytes: 8 fixed, a one-byte root id and one pad byte.
    both32(pvd + 132, 10);
    for (int i = 0; i < 4; ++i) {
        pvd[140 + i] = uint8_t(k_path_l_lba >> (8 * i));
        pvd[151 - i] = uint8_t(k_path_m_lba >> (8 * i));
    }
    dir_record(pvd + 156, &self_id, 1, k_root_lba, k_sector, true);
    text(pvd + 190, 623, "");
    // Sixteen '0' digits and a zero last byte mark each date as not given.
    for (int d : {813, 830, 847, 864}) std::memset(pvd + d, '0', 16);
    pvd[881] = 1;

    uint8_t* term = image.data() + size_t(k_pvd_lba + 1) * k_sector;
    term[0] = 255;
    std::memcpy(term + 1, "CD001", 5);
    term[6] = 1;

    std::FILE* out = std::fopen(argv[1], "wb");
    // The close is tested too, since buffered bytes may fail only then.
    if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "mkpsxdisc: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
