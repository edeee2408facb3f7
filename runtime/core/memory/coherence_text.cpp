// Game text image guard: a copy of the executable's text compared with live RAM.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/coherence_internal.h"
#include "runtime/core/memory/memory.h"
#include "runtime/cdrom/image/iso_reader.h"

static const uint8_t* text_ref_image = nullptr;
static uint32_t text_ref_lo = 0, text_ref_hi = 0;
static uint32_t text_modified_bitmap[64];
static uint32_t text_diverged_bitmap[64];
static uint32_t g_text_diverged_pages = 0;
static uint64_t g_text_native_blocked = 0;
static uint64_t s_mismatch_count = 0;
static TextExactMismatch s_last_mismatch = {};

void text_guard_clear_bitmaps(void) {
    std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
    std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
    g_text_diverged_pages = 0;
}

static inline const uint8_t* img_at(uint32_t p) { return text_ref_image + (p - text_ref_lo); }

static void mark_diverged(uint32_t page) {
    if (!page_bit(text_diverged_bitmap, page)) {
        page_set(text_diverged_bitmap, page);
        ++g_text_diverged_pages;
    }
}

extern "C" {

void dirty_ram_register_text_image(uint32_t phys, const uint8_t* image, uint32_t size) {
    if (!image || size == 0 || phys >= g_psx_ram_size) return;
    uint32_t room = g_psx_ram_size - phys;
    uint32_t len = size < room ? size : room;
    // Owned for the process; an earlier image stays allocated for readers that
    // may still hold it.
    uint8_t* copy = new uint8_t[len];
    std::memcpy(copy, image, len);
    text_ref_image = copy;
    text_ref_lo = phys;
    text_ref_hi = phys + len;
    text_guard_clear_bitmaps();
    g_text_native_blocked = 0;
    s_mismatch_count = 0;
    s_last_mismatch = {};
}

int dirty_ram_text_image_registered(void) { return text_ref_image != nullptr; }

int dirty_ram_text_native_ok(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFF;
    if (p >= 0x10000 && coherence_force_interp()) return 0;
    if (!text_ref_image || p < text_ref_lo || p >= text_ref_hi) return !dirty_ram_is_dirty(p);
    uint32_t page = p >> 12;
    if (page_bit(text_diverged_bitmap, page)) {
        ++g_text_native_blocked;
        return 0;
    }
    if (!page_bit(text_modified_bitmap, page) && !dirty_ram_is_dirty(p)) return 1;
    uint32_t n = text_ref_hi - p < 256 ? text_ref_hi - p : 256;
    if (std::memcmp(memory_get_ram_ptr() + p, img_at(p), n) == 0) return 1;
    mark_diverged(page);
    ++g_text_native_blocked;
    return 0;
}

int dirty_ram_text_native_ok_ranges_from(const uint32_t* ranges, uint32_t count) {
    if (count == 0 || !ranges || !text_ref_image || coherence_force_interp()) return 0;
    const uint8_t* ram = memory_get_ram_ptr();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = ranges[2 * i] & 0x1FFFFFFF, len = ranges[2 * i + 1];
        if (len == 0 || start < text_ref_lo || start >= text_ref_hi || len > text_ref_hi - start) {
            ++g_text_native_blocked;
            return 0;
        }
        for (uint32_t pg = start >> 12; pg <= (start + len - 1) >> 12; ++pg) {
            if (!page_bit(text_modified_bitmap, pg) && !dirty_ram_is_dirty(pg << 12)) continue;
            if (std::memcmp(ram + start, img_at(start), len) == 0) break;
            ++s_mismatch_count;
            s_last_mismatch = {start, len, start + len, 0, 0};
            for (uint32_t a = start; a < start + len; ++a)
                if (ram[a] != *img_at(a)) {
                    s_last_mismatch.first_diff = a;
                    s_last_mismatch.ram_byte = ram[a];
                    s_last_mismatch.image_byte = *img_at(a);
                    break;
                }
            ++g_text_native_blocked;
            return 0;
        }
    }
    return 1;
}

int dirty_ram_text_native_ok_ranges(const uint32_t* ranges, uint32_t count) {
    return dirty_ram_text_native_ok_ranges_from(ranges, count);
}

void dirty_ram_text_bless(uint32_t address, const uint8_t* source, uint32_t length) {
    if (!text_ref_image || !source || length == 0) return;
    uint32_t p = address & 0x1FFFFFFF;
    uint64_t a = p, b = uint64_t(p) + length;
    uint64_t lo = a > text_ref_lo ? a : text_ref_lo, hi = b < text_ref_hi ? b : text_ref_hi;
    if (lo >= hi) return;
    const uint8_t* src = source + (lo - a);
    uint8_t* dst = const_cast<uint8_t*>(img_at(uint32_t(lo)));
    if (std::memcmp(dst, src, size_t(hi - lo)) == 0) return;
    std::memcpy(dst, src, size_t(hi - lo));
    for (uint32_t pg = uint32_t(lo) >> 12; pg <= uint32_t(hi - 1) >> 12; ++pg) page_clear(text_diverged_bitmap, pg);
}

void text_guard_note_write(uint32_t p, uint32_t value, uint32_t size) {
    if (!text_ref_image || p < text_ref_lo || size > 4 || p + size > text_ref_hi) return;
    const uint8_t* img = img_at(p);
    for (uint32_t i = 0; i < size; ++i)
        if (uint8_t(value >> (8 * i)) != img[i]) {
            page_set(text_modified_bitmap, p >> 12);
            return;
        }
}

uint64_t dirty_ram_text_native_blocked(void) { return g_text_native_blocked; }
uint32_t dirty_ram_text_diverged_pages(void) { return g_text_diverged_pages; }
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t i) { return i < 64 ? text_modified_bitmap[i] : 0; }
uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t i) { return i < 64 ? text_diverged_bitmap[i] : 0; }

void dirty_ram_text_exact_mismatch_stats(uint64_t* count, TextExactMismatch* last) {
    if (count) *count = s_mismatch_count;
    if (last) *last = s_last_mismatch;
}

void dirty_ram_text_guard_resync_after_restore(void) {
    text_guard_clear_bitmaps();
    if (!text_ref_image) return;
    const uint8_t* ram = memory_get_ram_ptr();
    uint32_t hi = text_ref_hi < g_psx_ram_size ? text_ref_hi : g_psx_ram_size;
    for (uint32_t a = text_ref_lo; a < hi;) {
        uint32_t page_end = ((a >> 12) + 1) << 12;
        uint32_t e = page_end < hi ? page_end : hi;
        if (std::memcmp(ram + a, img_at(a), e - a) != 0) page_set(text_modified_bitmap, a >> 12);
        a = e;
    }
}

}  // extern "C"

// ---- Arming at start-up ------------------------------------------------------

static bool read_file(const char* path, std::unique_ptr<uint8_t[]>* out, uint32_t* size) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long n = ok ? std::ftell(f) : -1;
    ok = ok && n >= 0 && n <= 0x7FFFFFFF && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out->reset(new uint8_t[size_t(n) + 1]);
        ok = std::fread(out->get(), 1, size_t(n), f) == size_t(n);
        *size = uint32_t(n);
    }
    std::fclose(f);
    return ok;
}

// The boot file's name on the disc: the EXE path's last component, else the
// BOOT line of SYSTEM.CNF.
static std::string boot_name_on_disc(PS1::ISOReader& disc, const char* exe_path) {
    std::string exe = exe_path ? exe_path : "";
    size_t cut = exe.find_last_of("/\\");
    std::string name = cut == std::string::npos ? exe : exe.substr(cut + 1);
    PS1::ISOFileEntry entry;
    if (!name.empty() && disc.FindFile(name, &entry) && !entry.directory) return name;
    uint8_t cnf[2048] = {};
    uint64_t n = disc.ReadFile("SYSTEM.CNF", cnf, 2047);
    std::string text(reinterpret_cast<const char*>(cnf), size_t(n));
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find("cdrom:");
    if (at == std::string::npos) return "";
    size_t i = at + 6;
    while (i < text.size() && (text[i] == '\\' || text[i] == '/')) ++i;
    std::string path;
    while (i < text.size() && path.size() < 65) {
        char c = text[i++];
        if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
        path += c;
    }
    cut = path.find_last_of("/\\");
    name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (!name.empty() && disc.FindFile(name, &entry) && !entry.directory) return name;
    return "";
}

static bool arm_from_disc(const char* exe_path, uint32_t load_address, const char* disc_path) {
    PS1::ISOReader disc;
    if (!disc.Open(disc_path)) return false;
    std::string name = boot_name_on_disc(disc, exe_path);
    if (name.empty()) return false;
    uint32_t size = disc.GetFileSize(name);
    // The text can never exceed RAM; a larger file is not an executable we can guard.
    if (size <= 2048 || size > 0x800000u + 2048) return false;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size]);
    if (disc.ReadFile(name, buf.get(), size) != size) return false;
    dirty_ram_register_text_image(load_address & 0x1FFFFFFF, buf.get() + 2048, size - 2048);
    std::printf("kelvane: text image guard armed (0x%08X..0x%08X, disc %s)\n", load_address,
                load_address + (size - 2048), name.c_str());
    return true;
}

extern "C" void arm_text_image_guard(const char* exe_path, uint32_t load_address, const char* disc_path) {
    uint32_t lo = load_address & 0x1FFFFFFF;
    if (exe_path && exe_path[0]) {
        std::unique_ptr<uint8_t[]> buf;
        uint32_t size = 0;
        if (read_file(exe_path, &buf, &size)) {
            if (size > 2048) {
                dirty_ram_register_text_image(lo, buf.get() + 2048, size - 2048);
                std::printf("kelvane: text image guard armed (0x%08X..0x%08X, local EXE)\n", load_address,
                            load_address + (size - 2048));
                return;
            }
        }
    }
    if (disc_path && disc_path[0] && arm_from_disc(exe_path, load_address, disc_path)) return;
    std::printf(
        "kelvane: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) — native text dispatch will "
        "be conservative\n");
}
