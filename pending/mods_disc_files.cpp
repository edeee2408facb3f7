// Mod-runtime disc-file services until the mod runtime is built.
// With no mod able to replace a file, the mounted disc's own ISO 9660 extents
// and bytes are the right answer, so these read the drive's disc for real.
#include <cstring>
#include <exception>

#include "mods/mod_runtime.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "runtime/core/memory/memory.h"

namespace {

constexpr uint32_t k_max_file_bytes = 737280000;

// The named plain file of the mounted disc; false when there is none.
bool find_plain_file(const std::string& name, PS1::ISOFileEntry* e, const char** why) {
    PS1::ISOReader* r = cdrom_mounted_reader();
    if (!r) {
        *why = "no disc mounted";
        return false;
    }
    if (!r->IsOpen()) {
        *why = "cannot open disc";
        return false;
    }
    if (!r->FindFile(name, e) || e->directory) {
        *why = "not found on the disc";
        return false;
    }
    return true;
}

}  // namespace

extern "C" int psx_mod_disc_file_extent(const char* name, int32_t* out_lba, int32_t* out_size) {
    if (out_lba) *out_lba = 0;
    if (out_size) *out_size = 0;
    if (!name || !name[0] || !out_lba || !out_size) return 0;
    try {
        PS1::ISOFileEntry e;
        const char* why = nullptr;
        if (!find_plain_file(name, &e, &why)) return 0;
        if (e.size < 1 || e.size > k_max_file_bytes) return 0;
        *out_lba = int32_t(e.lba);
        *out_size = int32_t(e.size);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

namespace KelvaneV4 {

bool mod_runtime_read_disc_file_sectors(const std::string& name, uint32_t size_limit, std::vector<uint8_t>& out,
                                        uint32_t& lba, uint32_t& size, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = name + ": " + reason;
        return false;
    };
    try {
        PS1::ISOFileEntry e;
        const char* why = nullptr;
        if (!find_plain_file(name, &e, &why)) return fail(why);
        if (e.size == 0 || e.size > k_max_file_bytes || (size_limit != 0 && e.size > size_limit))
            return fail("unsupported size " + std::to_string(e.size));
        const uint32_t sectors = (e.size + 2047) / 2048;
        out.assign(size_t(sectors) * 2048, 0);
        PS1::ISOReader* r = cdrom_mounted_reader();
        for (uint32_t i = 0; i < sectors; ++i)
            if (!r->ReadSector(e.lba + i, out.data() + size_t(i) * 2048))
                return fail("unreadable sector " + std::to_string(e.lba + i));
        // Bytes past the end of the file read as zero.
        std::memset(out.data() + e.size, 0, out.size() - e.size);
        lba = e.lba;
        size = e.size;
        return true;
    } catch (const std::exception& ex) {
        return fail(ex.what());
    }
}

}  // namespace KelvaneV4
