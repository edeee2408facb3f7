// Disc insertion and the side-load hand-over for the project's boot ROM.
#include "frontend/boot_rom.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"

// Finds which program a disc image starts and at what address, puts the disc in the drive, and
// passes a side-loaded program's registers to the ROM through RAM. The boot path runs from the
// SYSTEM.CNF text through disc_boot_file to disc_boot_entry, which the entry query and the
// insertion share. Each public disc call opens its own reader, so nothing is kept between calls.
// Failure comes back as 0 or an empty string.
const char* boot_cnf_boot_path(const char* text, size_t length, char* out, size_t out_size) {
    if (!out || out_size == 0) return out;
    out[0] = '\0';
    size_t i = 0;
    while (i < length) {
        size_t end = i;
        while (end < length && text[end] != '\n' && text[end] != '\r' && text[end] != '\0') ++end;
        std::string line(text + i, end - i);
        // Steps over one terminator only, so CR LF yields an extra empty line, which the length
        // test below drops.
        i = end + 1;
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line.size() - p < 4) continue;
        std::string key = line.substr(p, 4);
        for (char& c : key) c = char(std::toupper(uint8_t(c)));
        // Only four characters are compared: "BOOT2 = x" passes here, then fails below because '2'
        // stands where '=' must.
        if (key != "BOOT") continue;
        p = line.find_first_not_of(" \t", p + 4);
        if (p == std::string::npos || line[p] != '=') continue;
        const size_t colon = line.find(':', p);
        // A BOOT line without a device prefix ends the search with an empty result; later lines
        // are not tried.
        if (colon == std::string::npos) return out;
        size_t s = colon + 1;
        while (s < line.size() && (line[s] == '\\' || line[s] == '/')) ++s;
        size_t e = s;
        while (e < line.size() && line[e] != ';' && line[e] != ' ' && line[e] != '\t') ++e;
        // "BOOT = cdrom:\DIR\FILE.EXE;1" gives "DIR\FILE.EXE" here, without leading slashes or
        // version suffix.
        std::string path = line.substr(s, e - s);
        for (char& c : path)
            if (c == '\\') c = '/';
        std::snprintf(out, out_size, "%s", path.c_str());
        return out;
    }
    return out;
}

// The boot file SYSTEM.CNF names, else PSX.EXE; empty when its BOOT line is unusable.
static std::string disc_boot_file(PS1::ISOReader& reader) {
    std::vector<uint8_t> cnf(2048);
    const uint64_t n = reader.ReadFile("SYSTEM.CNF", cnf.data(), cnf.size());
    if (n == 0) return "PSX.EXE";
    char path[256];
    boot_cnf_boot_path(reinterpret_cast<const char*>(cnf.data()), size_t(n), path, sizeof path);
    return path;
}

// Entry of the boot file, read ahead with the runtime's reader; 0 when absent.
static uint32_t disc_boot_entry(PS1::ISOReader& reader) {
    const std::string boot = disc_boot_file(reader);
    if (boot.empty()) return 0;
    uint8_t header[2048] = {};
    // The entry lies in bytes 0x10 to 0x13, so a shorter read cannot be used.
    if (reader.ReadFile(boot, header, sizeof header) < 0x20) return 0;
    if (std::memcmp(header, "PS-X EXE", 8) != 0) return 0;
    uint32_t pc;
    std::memcpy(&pc, header + 0x10, 4);
    return pc;
}

uint32_t boot_disc_entry_pc(const char* path) {
    PS1::ISOReader reader;
    if (!path || !reader.Open(path)) return 0;
    return disc_boot_entry(reader);
}

std::string boot_disc_identity(const char* path) {
    PS1::ISOReader reader;
    if (!path || !reader.Open(path)) return {};
    // The track layout alone is shared by discs of one size; the boot file is not.
    std::string text = "tracks=" + std::to_string(reader.TrackCount()) + " sectors=" +
                       std::to_string(reader.GetSectorCount()) + "\n";
    uint8_t sector[2048];
    // Sector 16 holds the ISO 9660 primary volume descriptor; if unreadable, it is left out and
    // the digest still forms.
    if (reader.ReadSector(16, sector)) text.append(reinterpret_cast<const char*>(sector), sizeof sector);
    const std::string boot = disc_boot_file(reader);
    const uint32_t size = boot.empty() ? 0 : reader.GetFileSize(boot);
    // A missing boot file or one above 8 MiB (8388608 bytes) adds nothing to the digest.
    if (size > 0 && size <= (8u << 20)) {
        std::vector<uint8_t> exe(size);
        const uint64_t got = reader.ReadFile(boot, exe.data(), exe.size());
        text.append(reinterpret_cast<const char*>(exe.data()), size_t(got));
    }
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    return "disc:" + Kelvane::sha256_hex(digest);
}

std::string boot_exe_identity(const char* path) {
    uint8_t digest[32];
    if (!path || psx_sha256_file(path, digest) != 0) return {};
    return "exe:" + Kelvane::sha256_hex(digest);
}

int boot_insert_disc(const char* path, uint32_t* entry, char* err, size_t err_size) {
    if (entry) *entry = 0;
    PS1::ISOReader reader;
    if (!path || !reader.Open(path)) {
        std::snprintf(err, err_size, "cannot open disc image %s: %s", path ? path : "(none)",
                      path ? reader.GetLastError().c_str() : "no path");
        return 0;
    }
    const uint32_t pc = disc_boot_entry(reader);
    cdrom_init(path);
    // Without a known entry the trace range stays as it was, yet the insertion still succeeds.
    if (pc != 0) fntrace_set_game_range(pc, 0);
    if (entry) *entry = pc;
    return 1;
}

void boot_rom_handover(CPUState* cpu) {
    uint8_t* ram = memory_get_ram_ptr();
    if (!ram) return;
    // Must be filled before the PC is overwritten below, or the ROM would get the reset vector as
    // the program's entry.
    const uint32_t words[4] = {BOOT_ROM_HANDOVER_MAGIC, cpu->pc, cpu->gpr[28], cpu->gpr[29]};
    std::memcpy(ram + BOOT_ROM_HANDOVER, words, sizeof words);
    cpu->pc = 0xBFC00000u;
}
