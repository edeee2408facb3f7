/*
 * Makes small disc images for tests, from an ISO 9660 file tree up to complete cue and bin sets.
 * build_iso_sectors turns paths into a tree, gives directories and then files their sectors, and
 * only then writes the records, since these need final positions and sizes. The result is a list
 * of 2048-byte sectors, which the image writers store as they are or wrap by make_raw_sector into
 * 2352-byte Mode 2 sectors. Audio and XA sectors are made from patterns or given samples. In the
 * list-based writers a sector's index is its disc address.
 */
#include "tests/support/disc_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace kelvane_test {

namespace {
// A node counts as a directory until a path ends at it. The map keeps children sorted by name, so
// sizing, placement and writing visit them in the same order.
struct Node {
    std::string name;
    bool dir = true;
    std::vector<uint8_t> data;
    std::map<std::string, std::unique_ptr<Node>> children;
    uint32_t lba = 0;
    uint32_t size = 0;
};

// Stores the value in both byte orders, little-endian first: 18 becomes 12 00 00 00 00 00 00 12.
void put733(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
        p[7 - i] = uint8_t(v >> (8 * i));
    }
}
void put723(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

std::vector<uint8_t> record(const std::string& id, uint32_t lba, uint32_t size, bool dir) {
    const size_t id_len = id.size();
    // Records have an even length: the 12 characters of SYSTEM.CNF;1 give 45, raised to 46. The
    // one-byte ids of a directory and its parent give 34.
    size_t len = 33 + id_len;
    if (len & 1) ++len;
    std::vector<uint8_t> r(len, 0);
    r[0] = uint8_t(len);
    put733(&r[2], lba);
    put733(&r[10], size);
    r[25] = dir ? 2 : 0;
    put723(&r[28], 1);
    r[32] = uint8_t(id_len);
    std::memcpy(&r[33], id.data(), id_len);
    return r;
}

// Has to repeat the layout of emit exactly, as emit copies into a buffer of this size. The start
// value covers the two 34-byte entries for the directory and its parent, and files count 2 more
// for the ";1" suffix.
uint32_t dir_size(const Node& n) {
    uint32_t bytes = 34 * 2;
    uint32_t used = bytes;
    for (const auto& [name, child] : n.children) {
        uint32_t l = uint32_t(33 + name.size() + (child->dir ? 0 : 2));
        if (l & 1) ++l;
        // A record may not cross a sector boundary. At 2040 used bytes, a 46-byte record moves to
        // 2048 and the directory grows to 4096.
        if ((used % 2048) + l > 2048) used = (used / 2048 + 1) * 2048;
        used += l;
    }
    return (used + 2047) / 2048 * 2048;
}

// Places each directory before its subdirectories. It runs over the whole tree before
// assign_files, so all directories lie ahead of the file data.
void assign_dirs(Node& n, uint32_t& next) {
    n.size = dir_size(n);
    n.lba = next;
    next += n.size / 2048;
    for (auto& [name, child] : n.children)
        if (child->dir) assign_dirs(*child, next);
}
void assign_files(Node& n, uint32_t& next) {
    for (auto& [name, child] : n.children) {
        if (child->dir) {
            assign_files(*child, next);
        } else {
            child->lba = next;
            child->size = uint32_t(child->data.size());
            // An empty file still takes one sector, so no two files share an address. 5000 bytes
            // take three.
            next += std::max<uint32_t>(1, (child->size + 2047) / 2048);
        }
    }
}
// Needs the positions and sizes from both assign passes. The parent supplies the second entry; the
// root is passed as its own parent.
void emit(const Node& n, const Node& parent, std::vector<std::vector<uint8_t>>& s) {
    std::vector<uint8_t> buf(n.size, 0);
    size_t off = 0;
    auto append = [&](const std::vector<uint8_t>& r) {
        if ((off % 2048) + r.size() > 2048) off = (off / 2048 + 1) * 2048;
        std::memcpy(buf.data() + off, r.data(), r.size());
        off += r.size();
    };
    append(record(std::string(1, '\0'), n.lba, n.size, true));
    append(record(std::string(1, '\1'), parent.lba, parent.size, true));
    for (const auto& [name, child] : n.children)
        append(record(child->dir ? name : name + ";1", child->lba, child->size, child->dir));
    for (uint32_t i = 0; i < n.size / 2048; ++i)
        std::memcpy(s[n.lba + i].data(), buf.data() + size_t(i) * 2048, 2048);
    for (const auto& [name, child] : n.children) {
        if (child->dir) {
            emit(*child, n, s);
        } else {
            for (size_t i = 0; i < child->data.size(); i += 2048)
                std::memcpy(s[child->lba + i / 2048].data(), child->data.data() + i,
                            std::min<size_t>(2048, child->data.size() - i));
        }
    }
}
}  // namespace

std::vector<std::vector<uint8_t>> build_iso_sectors(const std::vector<IsoFile>& files, const std::string& volume_id,
                                                    uint32_t pad_sectors, std::vector<uint32_t>* file_lbas) {
    Node root;
    std::vector<Node*> leaves;
    for (const auto& f : files) {
        Node* cur = &root;
        size_t start = 0;
        for (;;) {
            size_t slash = f.path.find('/', start);
            std::string part = f.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // Creates an empty slot on first use and finds the existing one later, so files with a
            // common folder share a node. A repeated path replaces the data, and its address is
            // listed twice.
            auto& slot = cur->children[part];
            if (!slot) {
                slot = std::make_unique<Node>();
                slot->name = part;
            }
            if (slash == std::string::npos) {
                slot->dir = false;
                slot->data = f.data;
                leaves.push_back(slot.get());
                break;
            }
            cur = slot.get();
            start = slash + 1;
        }
    }
    // Sectors 0 to 15 stay zero, 16 holds the volume descriptor and 17 the terminator, so the root
    // directory starts at 18.
    uint32_t next = 18;
    assign_dirs(root, next);
    assign_files(root, next);
    std::vector<std::vector<uint8_t>> s(next + pad_sectors, std::vector<uint8_t>(2048, 0));
    uint8_t* pvd = s[16].data();
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    std::memset(pvd + 8, ' ', 32);
    // The name field is filled with spaces first; a shorter name keeps that padding and a longer
    // one is cut at 32 characters.
    std::memset(pvd + 40, ' ', 32);
    std::memcpy(pvd + 40, volume_id.data(), std::min<size_t>(32, volume_id.size()));
    put733(pvd + 80, uint32_t(s.size()));
    auto rootrec = record(std::string(1, '\0'), root.lba, root.size, true);
    std::memcpy(pvd + 156, rootrec.data(), 34);
    s[17][0] = 255;
    std::memcpy(s[17].data() + 1, "CD001", 5);
    emit(root, root, s);
    if (file_lbas) {
        file_lbas->clear();
        // The addresses follow the order of the input files, not the sorted order on the disc.
        for (const Node* n : leaves) file_lbas->push_back(n->lba);
    }
    return s;
}

// Holds two decimal digits, so v must be below 100; 59 becomes 0x59.
static uint8_t bcd(uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); }

std::vector<uint8_t> make_raw_sector(uint32_t lba, const std::vector<uint8_t>& user) {
    std::vector<uint8_t> r(2352, 0);
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(r.data(), sync, 12);
    // Disc time starts two seconds, or 150 sectors, before address 0. Address 16 becomes 166,
    // which is 00:02:16 at 75 sectors a second.
    const uint32_t a = lba + 150;
    r[12] = bcd(a / 4500);
    r[13] = bcd((a / 75) % 60);
    r[14] = bcd(a % 75);
    r[15] = 2;
    r[18] = r[22] = 0x08;  // subheader: data
    // Short data leaves zeros behind it, and data beyond 2048 bytes is cut off.
    if (!user.empty()) std::memcpy(r.data() + 24, user.data(), std::min<size_t>(2048, user.size()));
    return r;
}

std::vector<uint8_t> make_audio_sector(uint32_t lba) {
    std::vector<uint8_t> r(2352);
    for (uint32_t i = 0; i < 2352 / 2; ++i) {
        // The address is part of the sample value, so neighbouring sectors differ and a read from
        // the wrong place shows up.
        uint16_t v = uint16_t(lba * 7 + i * 3);
        r[2 * i] = uint8_t(v);
        r[2 * i + 1] = uint8_t(v >> 8);
    }
    return r;
}

namespace {
// Filter 0 with the smallest shift that fits the unit's 28 samples into 4 bits.
void encode_unit(const int16_t* in, uint8_t* group, int unit) {
    int shift = 0;
    // A peak of 1000 does not fit at shift 6 (15) but does at 7 (7), giving range 5. Shift 12
    // needs no test, since a 16-bit value then lies between -8 and 7.
    for (; shift < 12; ++shift) {
        bool fits = true;
        for (int i = 0; i < 28; ++i) {
            const int v = in[i] >> shift;
            if (v < -8 || v > 7) fits = false;
        }
        if (fits) break;
    }
    group[4 + unit] = uint8_t(12 - shift);  // filter 0, range = 12 - shift
    for (int i = 0; i < 28; ++i) {
        int v = in[i] >> shift;
        v = v < -8 ? -8 : v > 7 ? 7 : v;
        // Two units share each byte, the odd one in the high half. Sample 2 of unit 5 goes to the
        // high half of byte 26.
        uint8_t& b = group[16 + i * 4 + unit / 2];
        b = (unit & 1) ? uint8_t((b & 0x0F) | (uint8_t(v) << 4)) : uint8_t((b & 0xF0) | (uint8_t(v) & 0x0F));
    }
}
}  // namespace

std::vector<uint8_t> make_xa_audio_sector(uint32_t lba, const XaSectorSpec& spec) {
    std::vector<uint8_t> r = make_raw_sector(lba, {});
    // The subheader is stored twice, so each field is written to both copies, replacing the data
    // marks from make_raw_sector.
    r[16] = r[20] = spec.file;
    r[17] = r[21] = spec.channel;
    r[18] = r[22] = spec.submode;
    r[19] = r[23] = spec.coding;
    const bool stereo = spec.coding & 1;
    // Reading past the given samples yields silence, so short input still fills the sector.
    auto sample = [](const std::vector<int16_t>& v, size_t i) { return i < v.size() ? v[i] : int16_t(0); };
    for (int g = 0; g < 18; ++g) {
        uint8_t* group = r.data() + 24 + g * 128;
        for (int u = 0; u < 8; ++u) {
            int16_t in[28];
            for (int i = 0; i < 28; ++i) {
                // In stereo, even units take the left channel and odd ones the right, so a group
                // uses 112 samples per channel. Mono uses all 224 from left, or 4032 per sector.
                if (stereo) in[i] = sample((u & 1) ? spec.right : spec.left, size_t(g) * 112 + (u / 2) * 28 + i);
                else in[i] = sample(spec.left, size_t(g) * 224 + u * 28 + i);
            }
            encode_unit(in, group, u);
        }
        // The unit parameters sit at bytes 4 to 11 and each half is repeated beside it. The copies
        // can be made only after all eight units are encoded.
        std::memcpy(group, group + 4, 4);
        std::memcpy(group + 12, group + 8, 4);
    }
    return r;
}

std::vector<std::vector<uint8_t>> make_raw_sectors(const std::vector<std::vector<uint8_t>>& sectors) {
    std::vector<std::vector<uint8_t>> raw;
    for (uint32_t i = 0; i < sectors.size(); ++i) raw.push_back(make_raw_sector(i, sectors[i]));
    return raw;
}

bool write_raw_sectors(const std::string& path, const std::vector<std::vector<uint8_t>>& raw_sectors) {
    std::ofstream f(path, std::ios::binary);
    // Takes 2352 bytes from each entry, so none may be shorter.
    for (const auto& r : raw_sectors) f.write(reinterpret_cast<const char*>(r.data()), 2352);
    return bool(f);
}

bool write_cooked_image(const std::string& path, const std::vector<std::vector<uint8_t>>& sectors) {
    std::ofstream f(path, std::ios::binary);
    for (const auto& s : sectors) f.write(reinterpret_cast<const char*>(s.data()), 2048);
    return bool(f);
}

bool write_raw_image(const std::string& path, const std::vector<std::vector<uint8_t>>& sectors) {
    std::ofstream f(path, std::ios::binary);
    for (uint32_t i = 0; i < sectors.size(); ++i) {
        auto r = make_raw_sector(i, sectors[i]);
        f.write(reinterpret_cast<const char*>(r.data()), 2352);
    }
    return bool(f);
}

bool write_audio_track(const std::string& path, uint32_t first_lba, uint32_t sectors) {
    std::ofstream f(path, std::ios::binary);
    for (uint32_t i = 0; i < sectors; ++i) {
        // Counting from first_lba gives the track the pattern of its place on the disc, not of its
        // place in the file.
        auto r = make_audio_sector(first_lba + i);
        f.write(reinterpret_cast<const char*>(r.data()), 2352);
    }
    return bool(f);
}

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return bool(f);
}

bool write_boot_disc(const std::string& dir, const std::vector<uint8_t>& exe) {
    const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
    const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())}, {"PSX.EXE", exe}};
    return write_raw_image(dir + "/game.bin", build_iso_sectors(files, "KELVANE")) &&
           write_text(dir + "/game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
}

bool write_two_disc_game(const std::string& dir, const std::vector<IsoFile>& files, const std::string& name) {
    const auto sectors = build_iso_sectors(files, "KELVANE");
    // Both discs get the same sectors and differ only in file name.
    for (const std::string disc : {"game", "game2"}) {
        if (!write_raw_image(dir + "/" + disc + ".bin", sectors) ||
            !write_text(dir + "/" + disc + ".cue",
                        "FILE \"" + disc + ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"))
            return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir + "/cfg", ec);
    return write_text(dir + "/cfg/game.toml",
                      "[game]\nname = \"" + name +
                          "\"\nexe = \"PSX.EXE\"\nload_address = \"0x80010000\"\nentry_pc = \"0x0\"\n"
                          "text_size = \"0x800\"\ndiscs = [\"" +
                          dir + "/game.cue\", \"" + dir + "/game2.cue\"]\n\n[codegen]\nseeds = \"s.toml\"\n");
}

std::vector<IsoFile> sample_iso_files() {
    std::vector<IsoFile> files;
    std::string cnf = "BOOT = cdrom:\\SLES_123.45;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
    files.push_back({"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())});
    // A 2048-byte header with the executable's mark, then a patterned body of 4096 bytes.
    std::vector<uint8_t> exe(2048 + 4096, 0);
    std::memcpy(exe.data(), "PS-X EXE", 8);
    for (size_t i = 2048; i < exe.size(); ++i) exe[i] = uint8_t(i * 13);
    files.push_back({"SLES_123.45", exe});
    // Fills two sectors and 904 bytes of a third, so reads meet a part-filled last sector.
    std::vector<uint8_t> big(5000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i ^ 0x5A);
    files.push_back({"DATA/LEVEL1.BIN", big});
    files.push_back({"DATA/SUB/DEEP.TXT", {'d', 'e', 'e', 'p'}});
    return files;
}

}  // namespace kelvane_test
