// Game text image guard: a copy of the executable's text compared with live RAM.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/coherence_internal.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/store_pages.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "runtime/host/text_util.h"

// The registered text copy covering [lo, hi), the pages stores have touched
// and the pages found to differ from it; power-on is {} (no image).
struct TextGuardState {
    // Points into the newest entry of s_text_images, which owns the memory; null means no image is
    // registered.
    uint8_t* image;
    uint32_t lo, hi;
    // One bit per 4 KiB page: 64 words of 32 bits cover 2048 pages, or 8 MiB of RAM. A set bit
    // here only means "compare before trusting"; a set diverged bit means "refuse without
    // comparing".
    uint32_t modified_bitmap[64];
    uint32_t diverged_bitmap[64];
    uint32_t diverged_pages;
};
static TextGuardState s_text = {};
// [lo, hi) of the registered image, for stores that test it inline; both 0 = none.
uint32_t g_text_guard_lo = 0, g_text_guard_hi = 0;

struct TextGuardStats {
    uint64_t native_blocked;
    uint64_t mismatch_count;
    TextExactMismatch last_mismatch;
};
static TextGuardStats s_text_stats = {};

// Every image ever registered, owned for the process: a newer image does not
// free one a reader may still hold.
static std::vector<std::unique_ptr<uint8_t[]>> s_text_images;

// Drops the image pointer but not the copies in s_text_images. The inline bounds are zeroed with
// it, and memory_store_pages_changed() is called once they hold their new values.
void text_guard_power_on_reset(void) {
    s_text = {};
    s_text_stats = {};
    g_text_guard_lo = g_text_guard_hi = 0;
    memory_store_pages_changed();
}

void text_guard_clear_bitmaps(void) {
    std::memset(s_text.modified_bitmap, 0, sizeof s_text.modified_bitmap);
    std::memset(s_text.diverged_bitmap, 0, sizeof s_text.diverged_bitmap);
    s_text.diverged_pages = 0;
}

// Valid only for p in [lo, hi) of a registered image; callers check that first.
static inline const uint8_t* img_at(uint32_t p) { return s_text.image + (p - s_text.lo); }

static void mark_diverged(uint32_t page) {
    if (!page_bit(s_text.diverged_bitmap, page)) {
        page_set(s_text.diverged_bitmap, page);
        ++s_text.diverged_pages;
    }
}

extern "C" {

// Copies the caller's bytes, so the buffer may be freed on return. An image that runs past the end
// of RAM is cut there: with 2 MiB of RAM, phys 0x1FF000 leaves room for 0x1000 bytes. Null, empty
// or out-of-RAM input leaves the current image in place.
void dirty_ram_register_text_image(uint32_t phys, const uint8_t* image, uint32_t size) {
    if (!image || size == 0 || phys >= g_psx_ram_size) return;
    uint32_t room = g_psx_ram_size - phys;
    uint32_t len = size < room ? size : room;
    s_text_images.emplace_back(new uint8_t[len]);
    uint8_t* copy = s_text_images.back().get();
    std::memcpy(copy, image, len);
    s_text.image = copy;
    s_text.lo = phys;
    s_text.hi = phys + len;
    g_text_guard_lo = s_text.lo;
    g_text_guard_hi = s_text.hi;
    memory_store_pages_changed();
    // The page bits and counters describe the previous image, so they start over with the new one.
    text_guard_clear_bitmaps();
    s_text_stats = {};
}

int dirty_ram_text_image_registered(void) { return s_text.image != nullptr; }

// Decides whether the code at one address may run natively. Pages that no store has changed pass
// on their bits alone; a touched page has the bytes from the address onward compared, and a
// failure condemns the whole page for later calls.
int dirty_ram_text_native_ok(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFF;
    // The forced interpreter applies here from 0x10000 up; lower addresses still go through the
    // checks below.
    if (p >= 0x10000 && coherence_force_interp()) return 0;
    // Without image bytes to compare against, the dirty state alone decides.
    if (!s_text.image || p < s_text.lo || p >= s_text.hi) return !dirty_ram_is_dirty(p);
    uint32_t page = p >> 12;
    if (page_bit(s_text.diverged_bitmap, page)) {
        ++s_text_stats.native_blocked;
        return 0;
    }
    if (!page_bit(s_text.modified_bitmap, page) && !dirty_ram_is_dirty(p)) return 1;
    // Compares at most 256 bytes and stops at the image's end: an address 16 bytes below hi
    // compares 16. A match vouches for this window only, so the page's modified bit stays set and
    // the next call compares again.
    uint32_t n = s_text.hi - p < 256 ? s_text.hi - p : 256;
    if (std::memcmp(memory_get_ram_ptr() + p, img_at(p), n) == 0) return 1;
    mark_diverged(page);
    ++s_text_stats.native_blocked;
    return 0;
}

// Takes {start, length} pairs, not the {start, end} pairs of the kernel patch ranges, and approves
// only if every range matches. It neither reads nor sets the diverged bits, so code that was
// refused passes again once its bytes are back.
int dirty_ram_text_native_ok_ranges_from(const uint32_t* ranges, uint32_t count) {
    if (count == 0 || !ranges || !s_text.image || coherence_force_interp()) return 0;
    const uint8_t* ram = memory_get_ram_ptr();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = ranges[2 * i] & 0x1FFFFFFF, len = ranges[2 * i + 1];
        // Comparing len with hi - start avoids the overflow that start + len could have.
        if (len == 0 || start < s_text.lo || start >= s_text.hi || len > s_text.hi - start) {
            ++s_text_stats.native_blocked;
            return 0;
        }
        for (uint32_t pg = start >> 12; pg <= (start + len - 1) >> 12; ++pg) {
            if (!page_bit(s_text.modified_bitmap, pg) && !dirty_ram_is_dirty(pg << 12)) continue;
            // The first touched page triggers a comparison of the entire range, so a match settles
            // its remaining pages too and the page loop can stop.
            if (std::memcmp(ram + start, img_at(start), len) == 0) break;
            ++s_text_stats.mismatch_count;
            s_text_stats.last_mismatch = {start, len, start + len, 0, 0};
            // memcmp does not say where the bytes differ, so a second pass finds the first
            // differing address for the statistics.
            for (uint32_t a = start; a < start + len; ++a)
                if (ram[a] != *img_at(a)) {
                    s_text_stats.last_mismatch.first_diff = a;
                    s_text_stats.last_mismatch.ram_byte = ram[a];
                    s_text_stats.last_mismatch.image_byte = *img_at(a);
                    break;
                }
            ++s_text_stats.native_blocked;
            return 0;
        }
    }
    return 1;
}

int dirty_ram_text_native_ok_ranges(const uint32_t* ranges, uint32_t count) {
    return dirty_ram_text_native_ok_ranges_from(ranges, count);
}

// Makes the source bytes the new reference for the part of the write that lies inside the image.
void dirty_ram_text_bless(uint32_t address, const uint8_t* source, uint32_t length) {
    if (!s_text.image || !source || length == 0) return;
    uint32_t p = address & 0x1FFFFFFF;
    uint64_t a = p, b = uint64_t(p) + length;
    // Clips in 64 bits, as p + length may pass 32. With the image at [0x10000, 0x20000), a source
    // of 0x1000 bytes for 0xF800 yields [0x10000, 0x10800) and is read from its byte 0x800 on.
    uint64_t lo = a > s_text.lo ? a : s_text.lo, hi = b < s_text.hi ? b : s_text.hi;
    if (lo >= hi) return;
    const uint8_t* src = source + (lo - a);
    uint8_t* dst = s_text.image + (uint32_t(lo) - s_text.lo);
    if (std::memcmp(dst, src, size_t(hi - lo)) == 0) return;
    std::memcpy(dst, src, size_t(hi - lo));
    for (uint32_t pg = uint32_t(lo) >> 12; pg <= uint32_t(hi - 1) >> 12; ++pg) page_clear(s_text.diverged_bitmap, pg);
}

// Marks a page only when a stored byte differs from the image, so reloading identical code keeps
// the fast path. Writing the original bytes back later does not clear the mark.
void text_guard_note_write(uint32_t p, uint32_t value, uint32_t size) {
    if (!s_text.image || p < s_text.lo || size > 4 || p + size > s_text.hi) return;
    const uint8_t* img = img_at(p);
    // The guest is little-endian: byte i of the value lands at p + i.
    for (uint32_t i = 0; i < size; ++i)
        if (uint8_t(value >> (8 * i)) != img[i]) {
            page_set(s_text.modified_bitmap, p >> 12);
            return;
        }
}

uint64_t dirty_ram_text_native_blocked(void) { return s_text_stats.native_blocked; }
uint32_t dirty_ram_text_diverged_pages(void) { return s_text.diverged_pages; }
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t i) { return i < 64 ? s_text.modified_bitmap[i] : 0; }
uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t i) { return i < 64 ? s_text.diverged_bitmap[i] : 0; }

void dirty_ram_text_exact_mismatch_stats(uint64_t* count, TextExactMismatch* last) {
    if (count) *count = s_text_stats.mismatch_count;
    if (last) *last = s_text_stats.last_mismatch;
}

// Restored RAM did not pass through text_guard_note_write, so the modified bits are rebuilt by
// comparing RAM with the image page by page. Diverged bits stay clear and are found again on
// dispatch.
void dirty_ram_text_guard_resync_after_restore(void) {
    text_guard_clear_bitmaps();
    if (!s_text.image) return;
    const uint8_t* ram = memory_get_ram_ptr();
    uint32_t hi = s_text.hi < g_psx_ram_size ? s_text.hi : g_psx_ram_size;
    for (uint32_t a = s_text.lo; a < hi;) {
        // The first piece may be shorter than a page: from 0x10800 it ends at 0x11000, and later
        // pieces start on page boundaries.
        uint32_t page_end = ((a >> 12) + 1) << 12;
        uint32_t e = page_end < hi ? page_end : hi;
        if (std::memcmp(ram + a, img_at(a), e - a) != 0) page_set(s_text.modified_bitmap, a >> 12);
        a = e;
    }
}

}  // extern "C"

// ---- Arming at start-up ------------------------------------------------------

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
    // The lower-case copy serves only to find "cdrom:" in any case; the name is cut from the
    // original text at the same offset. The search takes the first "cdrom:" in the file, without
    // looking at the key before it.
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find("cdrom:");
    if (at == std::string::npos) return "";
    size_t i = at + 6;
    while (i < text.size() && (text[i] == '\\' || text[i] == '/')) ++i;
    std::string path;
    // Stops at white space or the version suffix: "cdrom:\MAIN.EXE;1" gives "MAIN.EXE". The size
    // limit bounds the path when no terminator follows.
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
    // A short read would register zero or stale bytes as the reference, so it counts as failure.
    if (disc.ReadFile(name, buf.get(), size) != size) return false;
    dirty_ram_register_text_image(load_address & 0x1FFFFFFF, buf.get() + 2048, size - 2048);
    std::printf("kelvane: text image guard armed (0x%08X..0x%08X, disc %s)\n", load_address,
                load_address + (size - 2048), name.c_str());
    return true;
}

// Tries the local file first and the disc second. A local file that cannot be read, or holds
// nothing past its header, falls through to the disc; if both fail, no image is registered here
// and only the warning is printed.
extern "C" void arm_text_image_guard(const char* exe_path, uint32_t load_address, const char* disc_path) {
    uint32_t lo = load_address & 0x1FFFFFFF;
    if (exe_path && exe_path[0]) {
        std::vector<uint8_t> buf;
        if (Kelvane::read_file(exe_path, buf, nullptr, 0x7FFFFFFF)) {
            const uint32_t size = uint32_t(buf.size());
            if (size > 2048) {
                dirty_ram_register_text_image(lo, buf.data() + 2048, size - 2048);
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
