// Memory-card image files: load, format, sector access and atomic publishing.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/host/file_write.h"
#include "runtime/host/host_osd.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/host/file_open.h"

namespace {

struct MemcardSlot {
    uint8_t image[MEMCARD_IMAGE_BYTES];
    char path[512];
    uint32_t present;
    uint32_t dirty;
    uint8_t* tail;
    uint32_t tail_length;
    uint32_t write_blocked;
    uint32_t tail_not_decoded;
    int32_t last_flush_result;
    int32_t warned_result;  // last failure the user was told about (0 = none)
};

// The two card slots as bound and loaded; the files are the cards' own.
struct MemcardState {
    MemcardSlot cards[2];
};

MemcardState s_memcard;
// Installed by the mod runtime; a power-on keeps them.
MemcardExtLoadFn s_extension_load = nullptr;
MemcardExtSaveFn s_extension_save = nullptr;

// Tells the user once per kind of failure that this card's saves stay in
// memory only, with the file and the cause ("temporary write failed: No space
// left on device").
void warn_not_persisting(int slot, int result, const std::string& why) {
    MemcardSlot& c = s_memcard.cards[slot];
    if (c.warned_result == result) return;
    c.warned_result = result;
    char msg[900];
    std::snprintf(msg, sizeof msg, "Memory card %d (%s) cannot be written (%s): saves will not persist after exit.",
                  slot + 1, c.path, why.c_str());
    std::fprintf(stderr, "memcard: %s\n", msg);
    host_osd_push(msg, 6000);
}

int publish_card(MemcardSlot& c, const uint8_t* tail, uint32_t tail_length, std::string* why = nullptr) {
    const uint32_t extra = tail ? tail_length : 0;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(MEMCARD_IMAGE_BYTES + size_t(extra)));
    if (!bytes) {
        if (why) *why = "out of memory";
        return -1;
    }
    std::memcpy(bytes, c.image, MEMCARD_IMAGE_BYTES);
    if (extra) std::memcpy(bytes + MEMCARD_IMAGE_BYTES, tail, extra);
    const bool ok = psx::atomic_write_file(c.path, bytes, MEMCARD_IMAGE_BYTES + size_t(extra), why);
    std::free(bytes);
    return ok ? 0 : -1;
}

// A new card is published like any other write, so a kill while it is being
// created leaves no card file rather than a short one.
bool write_new_formatted(MemcardSlot& c, std::string* why = nullptr) {
    memcard_format(c.image);
    return publish_card(c, nullptr, 0, why) == 0;
}

// A card the user expects and does not get: one line naming the file and the
// reason, and a notice on screen (shown once a window presents).
void report_card(int slot, const char* path, const char* what, const std::string& why) {
    std::fprintf(stderr, "memcard: card %d %s: %s (%s)\n", slot + 1, what, path, why.c_str());
    char notice[64];
    std::snprintf(notice, sizeof notice, "Memory card %d %s", slot + 1, what);
    host_osd_push(notice, 6000);
}

void bind_slot(int slot, const char* path) {
    MemcardSlot& c = s_memcard.cards[slot];
    std::snprintf(c.path, sizeof c.path, "%s", path);
    psx::atomic_write_sweep(c.path);
    FILE* f = psx::open_input_file(c.path);
    if (f) {
        struct stat st;
        const bool is_file = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
        c.present = is_file && load_card_image(slot, f) == 0;
        std::fclose(f);
        const std::string size = is_file ? std::to_string((long long)st.st_size) + " bytes" : "";
        const std::string card = std::to_string(MEMCARD_IMAGE_BYTES) + " bytes";
        if (!is_file)
            report_card(slot, c.path, "not loaded", "not a regular file");
        else if (!c.present)
            report_card(slot, c.path, "not loaded", "the file is " + size + ", a card is " + card);
        else if (c.write_blocked)
            report_card(slot, c.path, "will not be saved",
                        st.st_size > 2 * off_t(MEMCARD_IMAGE_BYTES)
                            ? "the file is " + size + ", more than a card of " + card + " and as much extension data"
                            : std::string("the file could not be read whole"));
        return;
    }
    // Only a card that is not there is made anew: one that cannot be read is
    // the user's and stays as it is.
    if (errno != ENOENT) {
        report_card(slot, c.path, "not loaded", psx::open_input_error(errno));
        return;
    }
    std::string why;
    if (!write_new_formatted(c, &why)) {
        report_card(slot, c.path, "cannot be created", why);
        return;
    }
    c.present = 1;
    if (s_extension_load && s_extension_load(slot, c.image, nullptr, 0) < 0) c.tail_not_decoded = 1;
}

}  // namespace

extern "C" void memcard_ensure_dir(const char* path) {
    if (!path || !*path) return;
    char p[512];
    std::snprintf(p, sizeof p, "%s", path);
    size_t n = std::strlen(p);
    while (n > 1 && (p[n - 1] == '/' || p[n - 1] == '\\')) p[--n] = 0;
    for (size_t i = 1; i < n; ++i) {
        if (p[i] != '/' && p[i] != '\\') continue;
        if (i == 2 && p[1] == ':') continue;  // drive prefix
        const char saved = p[i];
        p[i] = 0;
        ::mkdir(p, 0755);
        p[i] = saved;
    }
    ::mkdir(p, 0755);
}

extern "C" void memcard_format(uint8_t* img) {
    std::memset(img, 0, MEMCARD_IMAGE_BYTES);
    uint8_t* f0 = img;
    f0[0] = 'M';
    f0[1] = 'C';
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= f0[i];
    f0[127] = x;
    for (int fr = 1; fr <= 15; ++fr) {
        uint8_t* f = img + fr * 128;
        f[0] = 0xA0;
        f[8] = 0xFF;
        f[9] = 0xFF;
        uint8_t c = 0;
        for (int i = 0; i < 127; ++i) c ^= f[i];
        f[127] = c;
    }
    for (int fr = 16; fr <= 35; ++fr) {
        uint8_t* f = img + fr * 128;
        f[0] = f[1] = f[2] = f[3] = 0xFF;
        f[8] = f[9] = 0xFF;
    }
    std::memcpy(img + 63 * 128, img, 128);
    std::memset(img + 8192, 0xFF, MEMCARD_IMAGE_BYTES - 8192);
}

extern "C" int memcard_format_file(const char* path) {
    if (!path) return -1;
    static MemcardSlot tmp;
    std::snprintf(tmp.path, sizeof tmp.path, "%s", path);
    return write_new_formatted(tmp) ? 0 : -1;
}

extern "C" int load_card_image(int slot, FILE* file) {
    if (slot < 0 || slot > 1 || !file) return -1;
    MemcardSlot& c = s_memcard.cards[slot];
    std::free(c.tail);
    c.tail = nullptr;
    c.tail_length = 0;
    c.tail_not_decoded = 0;
    if (std::fread(c.image, 1, MEMCARD_IMAGE_BYTES, file) != MEMCARD_IMAGE_BYTES) return -1;
    uint8_t* tail = static_cast<uint8_t*>(std::malloc(MEMCARD_IMAGE_BYTES + 1));
    size_t got = tail ? std::fread(tail, 1, MEMCARD_IMAGE_BYTES + 1, file) : 0;
    const bool read_error = std::ferror(file) != 0;
    if (!tail || got > MEMCARD_IMAGE_BYTES || read_error) {
        std::free(tail);
        c.write_blocked = 1;
    } else if (got > 0) {
        c.tail = tail;
        c.tail_length = uint32_t(got);
    } else {
        std::free(tail);
    }
    if (s_extension_load && s_extension_load(slot, c.image, c.tail, c.tail_length) < 0) c.tail_not_decoded = 1;
    return 0;
}

extern "C" void memcard_power_on_reset(void) {
    for (MemcardSlot& c : s_memcard.cards) std::free(c.tail);
    s_memcard = {};
}

extern "C" void memcard_init_slots(const char* dir, const MemcardConfig* config) {
    memcard_power_on_reset();
    if (dir) memcard_ensure_dir(dir);
    for (int slot = 0; slot < 2; ++slot) {
        if (config && !config->slots[slot].enabled) continue;
        const char* p = config ? config->slots[slot].path : nullptr;
        char path[512];
        if (p && *p) std::snprintf(path, sizeof path, "%s", p);
        else if (dir && *dir) std::snprintf(path, sizeof path, "%s/card%d.mcd", dir, slot + 1);
        else continue;
        bind_slot(slot, path);
    }
}

extern "C" void memcard_init(const char* dir) { memcard_init_slots(dir, nullptr); }

extern "C" int memcard_is_present(int slot) { return slot >= 0 && slot < 2 ? int(s_memcard.cards[slot].present) : 0; }

extern "C" int memcard_read_sector(int slot, uint32_t sector, uint8_t* out) {
    if (slot < 0 || slot > 1 || sector >= MEMCARD_SECTORS || !s_memcard.cards[slot].present || !out) return -1;
    std::memcpy(out, s_memcard.cards[slot].image + sector * 128, 128);
    return 0;
}

extern "C" int memcard_write_sector(int slot, uint32_t sector, const uint8_t* data) {
    if (slot < 0 || slot > 1 || sector >= MEMCARD_SECTORS || !s_memcard.cards[slot].present || !data) return -1;
    std::memcpy(s_memcard.cards[slot].image + sector * 128, data, 128);
    s_memcard.cards[slot].dirty = 1;
    return 0;
}

extern "C" void memcard_flush(int slot) {
    if (slot < 0 || slot > 1) return;
    MemcardSlot& c = s_memcard.cards[slot];
    if (!c.dirty || !c.path[0]) return;
    if (c.write_blocked || c.tail_not_decoded) {
        c.last_flush_result = -2;
        warn_not_persisting(slot, -2,
                            c.tail_not_decoded ? "its extension data could not be read, and a write would lose it"
                                               : "the file holds more than a card and its extension data, or could "
                                                 "not be read whole, and is kept as it is");
        return;
    }
    uint8_t* new_tail = nullptr;
    uint32_t new_len = 0;
    if (s_extension_save) {
        new_tail = static_cast<uint8_t*>(std::malloc(MEMCARD_IMAGE_BYTES));
        if (!new_tail) {
            c.last_flush_result = -1;
            warn_not_persisting(slot, -1, "out of memory");
            return;
        }
        const int n = s_extension_save(slot, c.image, new_tail, MEMCARD_IMAGE_BYTES);
        if (n < 0 || n > int(MEMCARD_IMAGE_BYTES)) {
            std::free(new_tail);
            c.last_flush_result = -2;
            warn_not_persisting(slot, -2, "the mod that keeps its extension data refused the write");
            return;
        }
        new_len = uint32_t(n);
    }
    std::string why;
    const int r =
        s_extension_save ? publish_card(c, new_tail, new_len, &why) : publish_card(c, c.tail, c.tail_length, &why);
    c.last_flush_result = r;
    if (r == 0) {
        c.dirty = 0;
        c.warned_result = 0;
        if (s_extension_save) {
            std::free(c.tail);
            c.tail = new_len ? new_tail : nullptr;
            c.tail_length = new_len;
            if (!new_len) std::free(new_tail);
        }
    } else {
        std::free(new_tail);
        warn_not_persisting(slot, r, why);
    }
}

extern "C" void memcard_flush_all(void) {
    memcard_flush(0);
    memcard_flush(1);
}

extern "C" int memcard_last_flush_result(int slot) {
    return slot >= 0 && slot < 2 ? s_memcard.cards[slot].last_flush_result : -1;
}

extern "C" void memcard_set_extension_codec(MemcardExtLoadFn load, MemcardExtSaveFn save) {
    if (!load || !save) {
        s_extension_load = nullptr;
        s_extension_save = nullptr;
        for (auto& c : s_memcard.cards) c.tail_not_decoded = 0;
        return;
    }
    s_extension_load = load;
    s_extension_save = save;
    for (auto& c : s_memcard.cards)
        if (c.present) c.tail_not_decoded = 1;
}

extern "C" int memcard_extension_codec_active(void) { return s_extension_load && s_extension_save ? 1 : 0; }

extern "C" int memcard_summary_path(const char* path, MemcardSummary* out) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    out->total_blocks = 15;
    if (!path || !*path) return 0;
    FILE* f = psx::open_input_file(path);
    if (!f) return 0;
    out->exists = 1;
    static uint8_t img[MEMCARD_IMAGE_BYTES];
    const size_t got = std::fread(img, 1, MEMCARD_IMAGE_BYTES, f);
    std::fclose(f);
    if (got == MEMCARD_IMAGE_BYTES && img[0] == 'M' && img[1] == 'C') {
        out->formatted = 1;
        for (int fr = 1; fr <= 15; ++fr) {
            const bool used = (img[fr * 128] >> 4) == 0x5;
            out->block_in_use[fr - 1] = used;
            out->blocks_used += used;
        }
    }
    struct stat st;
    if (::stat(path, &st) == 0) {
        out->mtime = int64_t(st.st_mtime);
        out->size = int64_t(st.st_size);
    } else {
        out->size = int64_t(got);
    }
    return 0;
}

extern "C" int memcard_debug_info(int slot, char* path_out, uint32_t path_cap, uint8_t* first_two, int* present,
                                  int* dirty) {
    if (slot < 0 || slot > 1) return -1;
    const MemcardSlot& c = s_memcard.cards[slot];
    if (path_out && path_cap) std::snprintf(path_out, path_cap, "%s", c.path);
    if (first_two) {
        first_two[0] = c.image[0];
        first_two[1] = c.image[1];
    }
    if (present) *present = int(c.present);
    if (dirty) *dirty = int(c.dirty);
    return 0;
}

extern "C" uint32_t memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t length, uint8_t* out) {
    if (slot < 0 || slot > 1 || !s_memcard.cards[slot].present || offset > 0x1FFFF || !length || !out) return 0;
    const uint32_t n = length < MEMCARD_IMAGE_BYTES - offset ? length : MEMCARD_IMAGE_BYTES - offset;
    std::memcpy(out, s_memcard.cards[slot].image + offset, n);
    return n;
}

extern "C" int memcard_export_raw(int slot, uint8_t* out) {
    if (slot < 0 || slot > 1 || !s_memcard.cards[slot].present || !out) return -1;
    std::memcpy(out, s_memcard.cards[slot].image, MEMCARD_IMAGE_BYTES);
    return 0;
}

extern "C" int memcard_import_raw(int slot, const uint8_t* image) {
    if (slot < 0 || slot > 1 || !image || !s_memcard.cards[slot].path[0]) return -1;
    MemcardSlot& c = s_memcard.cards[slot];
    std::memcpy(c.image, image, MEMCARD_IMAGE_BYTES);
    std::free(c.tail);
    c.tail = nullptr;
    c.tail_length = 0;
    c.write_blocked = 0;
    c.tail_not_decoded = 0;
    if (s_extension_load && s_extension_load(slot, c.image, nullptr, 0) < 0) c.tail_not_decoded = 1;
    c.present = 1;
    c.dirty = 1;
    memcard_flush(slot);
    return c.last_flush_result;
}

extern "C" int memcard_rebind_dir(const char* dir) {
    if (!dir) return -1;
    memcard_ensure_dir(dir);
    for (int slot = 0; slot < 2; ++slot) {
        MemcardSlot& c = s_memcard.cards[slot];
        if (!c.present && !c.path[0]) continue;
        std::snprintf(c.path, sizeof c.path, "%s/card%d.mcd", dir, slot + 1);
        c.dirty = 1;
        memcard_flush(slot);
    }
    return 0;
}

extern "C" void memcard_rebind_paths(const char* path1, const char* path2) {
    if (path1 && *path1) std::snprintf(s_memcard.cards[0].path, sizeof s_memcard.cards[0].path, "%s", path1);
    if (path2 && *path2) std::snprintf(s_memcard.cards[1].path, sizeof s_memcard.cards[1].path, "%s", path2);
}

extern "C" int memcard_rebind_path(int slot, const char* path) {
    if (slot < 0 || slot > 1) return -1;
    MemcardSlot& c = s_memcard.cards[slot];
    if (!path || !*path) {
        c.path[0] = 0;
        c.present = 0;
        c.dirty = 0;
        return 0;
    }
    std::snprintf(c.path, sizeof c.path, "%s", path);
    char dir[512];
    std::snprintf(dir, sizeof dir, "%s", path);
    if (char* s = std::strrchr(dir, '/')) {
        *s = 0;
        memcard_ensure_dir(dir);
    }
    return 0;
}

extern "C" void memcard_reload_bound(void) {
    for (int slot = 0; slot < 2; ++slot) {
        MemcardSlot& c = s_memcard.cards[slot];
        if (!c.path[0]) continue;
        psx::atomic_write_sweep(c.path);
        FILE* f = psx::open_input_file(c.path);
        if (f) {
            c.present = load_card_image(slot, f) == 0;
            c.dirty = 0;
            std::fclose(f);
        } else {
            std::free(c.tail);
            c.tail = nullptr;
            c.tail_length = 0;
            c.present = c.dirty = c.write_blocked = c.tail_not_decoded = 0;
        }
    }
}
