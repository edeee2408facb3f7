// The machine-state file: header, sections in their fixed order, optional zlib
// framing, and a load that checks every section before it applies any and puts
// the machine back when a device refuses its payload half-way.
#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/host/file_write.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/mdec/mdec.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/savestate.h"
#include "runtime/host/file_open.h"

// Turns the running machine into a byte image and back. One table of sections drives both
// directions: a save asks its rows what is wanted, writes a header with the count and then calls
// the writers; a load compares the header, parses the sections into a temporary table, takes a raw
// backup of the machine and applies the payloads in file order. A refusal during applying replays
// that backup. Saves and loads share a static VRAM mirror and a static error text with no lock
// here, so calls must not overlap.
int g_boot_state_cpu_timing_restored = 0;

namespace {

// 131 words of 4 bytes: three for pc, hi and lo, 64 for the GTE, and 64 for the general and COP0
// registers together. cpu_payload and apply_cpu run without a bound of their own, so this number
// must match their loops.
constexpr uint32_t k_cpu_bytes = 524;
constexpr uint32_t k_irq_bytes = 12;
constexpr uint32_t k_scratch_bytes = 1024;
// Payloads shorter than this are stored as they are, even in a compressing save.
constexpr uint32_t k_compress_min = 256;
// Used when a writer arrives with no buffer yet. save_buffer brings its own, 2 MiB or 12 MiB for a
// raw image, which spares reallocations while the large sections are added.
constexpr uint64_t k_first_capacity = 262144;
constexpr uint64_t k_buffer_start = 2u << 20;
constexpr uint64_t k_raw_buffer_start = 12582912;
constexpr uint32_t k_vram_rows = 512;
constexpr uint32_t k_vram_row_bytes = 2048;

// Host copy of VRAM as the last raw save or load under dirty tracking left it. While valid is set,
// the pixels differ from VRAM at most in the rows marked dirty since then, and that is what lets a
// raw save copy a few rows. The two last_ fields are statistics and steer nothing here.
struct VramMirror {
    uint16_t pixels[1024 * 512];
    bool valid;
    uint32_t last_dirty_rows;
    bool last_incremental;
};
VramMirror s_mirror = {{}, false, k_vram_rows, false};

// A capture that fires once. An empty path means that none is armed, and the other two fields then
// have no meaning.
struct Capture {
    char path[512];
    uint32_t checksum;
    uint32_t entry_pc;
};
Capture s_capture = {};

// Holds one message at a time; a later failure overwrites it, and text beyond 255 characters is
// cut.
char s_last_error[256] = "";

void set_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(s_last_error, sizeof s_last_error, fmt, ap);
    va_end(ap);
}

// Written byte by byte, so the file looks the same whatever the host's byte order: 0x50535842 is
// stored as 42 58 53 50.
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_le64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Each byte is widened to unsigned before its shift; left as an int, a byte of 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t get_le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t get_le64(const uint8_t* p) { return uint64_t(get_le32(p)) | uint64_t(get_le32(p + 4)) << 32; }

// ---- writing ------------------------------------------------------------------------

int writer_put(BootStateWriter* w, const void* data, uint64_t n) {
    // An empty write succeeds before data is looked at, so an empty section may come with a null
    // pointer.
    if (n == 0) return 1;
    if (w->file) {
        // A short write returns 0 without advancing used, though part of the bytes may already be
        // in the file.
        if (std::fwrite(data, 1, size_t(n), w->file) != n) return 0;
        w->used += n;
        return 1;
    }
    if (w->used + n > w->capacity) {
        // Doubles until the data fits: with a capacity of 2097152, 2000000 bytes used and 3000000
        // to add, the need is 5000000, so the size goes to 4194304 and then to 8388608. The test
        // against 2^62 ends the doubling before it could wrap round to a small number.
        uint64_t cap = w->capacity ? w->capacity * 2 : k_first_capacity;
        while (cap < w->used + n) {
            if (cap > (uint64_t(1) << 62)) return 0;
            cap *= 2;
        }
        if (cap > uint64_t(PTRDIFF_MAX)) return 0;
        // When realloc fails it leaves the old block alone, and w->buffer still points at it, so
        // the caller frees it in the usual way.
        auto* grown = static_cast<uint8_t*>(std::realloc(w->buffer, size_t(cap)));
        if (!grown) return 0;
        w->buffer = grown;
        w->capacity = cap;
    }
    std::memcpy(w->buffer + w->used, data, size_t(n));
    w->used += n;
    return 1;
}

// The section header holds the id at 0, the encoding at 4 (0 stored as is, 1 zlib) and the payload
// length at 8 as 64 bits. That length counts the bytes that follow in the file, not the inflated
// size, so a reader can step over a section it doesn't know.
int write_section_raw(BootStateWriter* w, uint32_t id, uint32_t encoding, const void* data, uint64_t len) {
    uint8_t head[BOOT_STATE_SECTION_HEADER_BYTES];
    put_le32(head, id);
    put_le32(head + 4, encoding);
    put_le64(head + 8, len);
    if (!writer_put(w, head, sizeof head)) return 0;
    return writer_put(w, data, len);
}

// A compressed payload is the raw length in four bytes followed by the zlib stream, which is why
// the section header counts out_len + 4. The limit of 2^32 comes from that prefix. If the buffer
// can't be had or zlib fails, the section falls through to the plain form instead of failing the
// save; the loader takes either form for a known id.
int write_section(BootStateWriter* w, uint32_t id, const void* data, uint64_t len) {
    if (!data && len) return 0;
    if (!w->raw && len >= k_compress_min && len < (uint64_t(1) << 32)) {
        const uLong bound = compressBound(uLong(len));
        auto* packed = static_cast<uint8_t*>(std::malloc(size_t(bound) + 4));
        if (packed) {
            uLongf out_len = bound;
            // Level 1 is zlib's fastest setting and gives a larger file in exchange. The result is
            // kept even if it came out longer than the input.
            if (compress2(packed + 4, &out_len, static_cast<const Bytef*>(data), uLong(len), 1) == Z_OK) {
                put_le32(packed, uint32_t(len));
                const int ok = write_section_raw(w, id, 1, packed, uint64_t(out_len) + 4);
                std::free(packed);
                return ok;
            }
            std::free(packed);
        }
    }
    return write_section_raw(w, id, 0, data, len);
}

// A device payload through a temporary buffer of the device's size.
template <class Fill>
int write_device(BootStateWriter* w, uint32_t id, uint32_t size, Fill fill) {
    // Zeroed, so bytes that a device leaves unwritten are the same in two saves. At least one byte
    // is asked for because calloc of 0 may return null, which would read as out of memory.
    auto* tmp = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!tmp) return 0;
    int ok = fill(tmp, size);
    if (ok) ok = write_section(w, id, tmp, size);
    std::free(tmp);
    return ok;
}

// Counts the leading bits that equal the sign bit: 0xFFFF0000 is inverted to 0x0000FFFF and gives
// 16. Both 0 and 0xFFFFFFFF end up as v == 0 and give 32; they need their own case because
// __builtin_clz is undefined for 0.
uint32_t lzcr_of(uint32_t lzcs) {
    const uint32_t v = (lzcs & 0x80000000u) ? ~lzcs : lzcs;
    return v == 0 ? 32u : uint32_t(__builtin_clz(v));
}

// The order of the fields is the file format: general registers, pc, hi, lo, COP0, GTE. apply_cpu
// reads them back in the same order, so a change here needs the same change there. out must have
// room for k_cpu_bytes.
void cpu_payload(const CPUState* cpu, uint8_t* out) {
    uint32_t at = 0;
    auto put = [&](uint32_t v) {
        put_le32(out + at, v);
        at += 4;
    };
    for (uint32_t r : cpu->gpr) put(r);
    put(cpu->pc);
    put(cpu->hi);
    put(cpu->lo);
    for (uint32_t r : cpu->cop0) put(r);
    // GTE register 31 is worked out from register 30 at this point rather than taken from the
    // array, so an outdated stored value doesn't get into the file.
    for (int i = 0; i < 64; ++i) put(i == 31 ? lzcr_of(cpu->gte[30]) : cpu->gte[i]);
}

// dst must hold 524288 pixels, 1 MiB, because the call transfers the full 1024 x 512 area.
void vram_read_back(uint16_t* dst) { gr_vram_transfer_out(0, 0, 1024, 512, dst); }

// Brings the mirror level with VRAM: the marked rows alone when the mirror is valid and fewer than
// 512 rows are dirty, the full picture otherwise. The source differs too: the host pointer where
// the GPU gives one, a read-back through the backend where it gives null.
void sync_vram_mirror_for_save(void) {
    if (!gpu_vram_dirty_tracking()) {
        const uint16_t* vram = gpu_get_vram();
        if (vram) std::memcpy(s_mirror.pixels, vram, BOOT_STATE_VRAM_BYTES);
        else vram_read_back(s_mirror.pixels);
        s_mirror.valid = true;
        s_mirror.last_dirty_rows = k_vram_rows;
        s_mirror.last_incremental = false;
        return;
    }
    const int dirty_rows = gpu_vram_dirty_row_count();
    s_mirror.last_dirty_rows = uint32_t(dirty_rows);
    const uint16_t* vram = gpu_get_vram();
    if (!vram) {
        vram_read_back(s_mirror.pixels);
        s_mirror.valid = true;
        s_mirror.last_dirty_rows = k_vram_rows;
        s_mirror.last_incremental = false;
    } else {
        // Copying single rows needs a valid mirror, because the mask tells what changed since the
        // last clear and nothing about older differences. With all 512 rows dirty, one big copy
        // does the same work.
        if (dirty_rows < int(k_vram_rows) && s_mirror.valid) {
            const uint64_t* mask = gpu_vram_dirty_mask();
            // Row r is bit r % 64 of word r / 64: row 130 is bit 2 of word 2, and its pixels start
            // at 130 * 1024 = 133120 in both arrays.
            for (uint32_t r = 0; r < k_vram_rows; ++r)
                if (mask[r / 64] >> (r % 64) & 1)
                    std::memcpy(s_mirror.pixels + r * 1024, vram + r * 1024, k_vram_row_bytes);
            s_mirror.last_incremental = true;
        } else {
            std::memcpy(s_mirror.pixels, vram, BOOT_STATE_VRAM_BYTES);
            s_mirror.valid = true;
            s_mirror.last_incremental = false;
        }
        // A diagnostic mode that compares the mirror with a full read-back. On a difference the
        // read-back wins and the statistics show a full copy. If the buffer can't be allocated,
        // the comparison is left out and the save goes on.
        if (gpu_vram_dirty_verify_enabled()) {
            auto* check = static_cast<uint16_t*>(std::malloc(BOOT_STATE_VRAM_BYTES));
            if (check) {
                vram_read_back(check);
                if (std::memcmp(check, s_mirror.pixels, BOOT_STATE_VRAM_BYTES) != 0) {
                    std::fprintf(stderr, "kelvane: VRAM dirty VERIFY FAIL dirty_rows=%u incr=%d — forcing full mirror\n",
                                 s_mirror.last_dirty_rows, s_mirror.last_incremental ? 1 : 0);
                    std::memcpy(s_mirror.pixels, check, BOOT_STATE_VRAM_BYTES);
                    s_mirror.last_incremental = false;
                    s_mirror.last_dirty_rows = k_vram_rows;
                }
                std::free(check);
            }
        }
    }
    // Comes last, once the mirror holds the marked rows. Cleared earlier, the mask would lose rows
    // not yet copied, and later raw saves would go on writing their old pixels.
    gpu_vram_dirty_clear();
}

int write_vram_section(BootStateWriter* w) {
    // Raw saves under tracking go through the mirror. The other path reads into a buffer of its
    // own and leaves the mask and the mirror's pixels alone, so the next raw save still finds the
    // rows that changed since the mirror was last brought up to date.
    if (w->raw && gpu_vram_dirty_tracking()) {
        sync_vram_mirror_for_save();
        return write_section(w, BSS_VRAM, s_mirror.pixels, BOOT_STATE_VRAM_BYTES);
    }
    auto* tmp = static_cast<uint16_t*>(std::malloc(BOOT_STATE_VRAM_BYTES));
    if (!tmp) return 0;
    vram_read_back(tmp);
    s_mirror.last_dirty_rows = k_vram_rows;
    s_mirror.last_incremental = false;
    const int ok = write_section(w, BSS_VRAM, tmp, BOOT_STATE_VRAM_BYTES);
    std::free(tmp);
    return ok;
}

// The parts are joined by XOR, so a comparison can tell when one of them alone differs. Without
// enhancement memory the cookie is 0xEFC26E8E, or 0xD78F2CDC while 8 MiB of main RAM are active;
// the XOR of the two gives BOOT_STATE_RAM8_COOKIE back, and boot_state_check_buffer looks for just
// that value.
uint32_t current_profile_cookie(void) {
    const uint32_t mods = psx_mod_memory_snapshot_bytes() ? psx_mod_memory_layout_cookie() : 0;
    return mods ^ (psx_ram_8mb_active() ? BOOT_STATE_RAM8_COOKIE : 0u) ^ BOOT_STATE_PROFILE_XOR;
}

int save_buffer(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out_buf, size_t* out_len,
                int raw) {
    if (!out_buf || !out_len) return 0;
    *out_buf = nullptr;
    *out_len = 0;
    BootStateWriter w = {};
    w.raw = raw;
    // These are starting sizes, not limits: writer_put grows the buffer when the sections need
    // more.
    const uint64_t start = raw ? k_raw_buffer_start : k_buffer_start;
    w.buffer = static_cast<uint8_t*>(std::malloc(size_t(start)));
    if (!w.buffer) return 0;
    w.capacity = start;
    if (!boot_state_save_to(&w, cpu, bios_checksum, entry_pc)) {
        // Frees w.buffer as it is now, since a growing write may have moved the block. The
        // caller's outputs are still null and 0 at this point.
        std::free(w.buffer);
        return 0;
    }
    *out_buf = w.buffer;
    *out_len = size_t(w.used);
    return 1;
}

// ---- sections ---------------------------------------------------------------------
// One row per section, in file order: the save writes the rows it wants in this
// order, the load checks and applies whatever ids the file holds.

// What a save settles before it writes anything.
struct SaveContext {
    CPUState* cpu;
    uint32_t mod_bytes;  // enhancement memory in use (0: none)
    uint32_t scale;      // guest cycle scale
};

// What the rules of one file's sections share.
struct CheckContext {
    // False when the caller passed no CPUState. The CPU check then refuses, and because that
    // section is required, applying isn't reached with a null cpu.
    bool have_cpu;
    const char* why;  // a check's own words for a refusal, else null
};

enum : uint32_t {
    k_required = 1u << 0,            // a file without it is refused
    k_required_with_mods = 1u << 1,  // refused without it while enhancement memory is in use
    k_required_in_v9 = 1u << 2,      // refused without it in a version 9 file
};

// Which load time the apply counts towards.
enum : uint8_t {
    k_time_other,
    k_time_ram,
    k_time_vram,
    k_time_spuram
};

// One row of the table that saves and loads share. The check sees the payload while the machine is
// still unchanged and should reject what can be judged from the bytes, so that the apply can rely
// on size and ranges. The largest size caps what the loader accepts for the id, so it must not lie
// below what the writer can produce, or the loader would refuse its own files.
struct StateSection {
    uint32_t id;
    const char* name;
    uint32_t flags;
    uint8_t bucket;
    bool (*wanted)(const SaveContext& c);  // null: always written
    int (*write)(BootStateWriter* w, const SaveContext& c);
    bool (*check)(const uint8_t* d, uint64_t n, CheckContext* c);  // size and value rules
    bool (*apply)(const uint8_t* d, uint32_t n, CPUState* cpu);
    uint64_t (*largest)(void);  // the largest payload the check can accept
};

// Wraps a constant in a function, so fixed sizes and sizes asked from a device fit the same table
// field.
template <uint64_t N>
uint64_t fixed_bytes(void) {
    return N;
}
template <uint32_t (*Bytes)(void)>
uint64_t device_bytes(void) {
    return Bytes();
}
uint64_t ram_bytes(void) { return memory_get_ram_bytes(); }
// Four bytes per bitmap word; check_dirty accepts shorter bitmaps as well.
uint64_t dirty_bytes(void) { return 4ull * dirty_ram_get_bitmap_word_count(); }

// Devices that fill a buffer of their own size and cannot refuse.
template <uint32_t (*Bytes)(void), void (*Fill)(uint8_t*)>
int write_filled(BootStateWriter* w, uint32_t id) {
    // Fill reports nothing, so it counts as a success; a failure can still come from the
    // allocation or from writing the section.
    return write_device(w, id, Bytes(), [](uint8_t* out, uint32_t) {
        Fill(out);
        return 1;
    });
}

int write_cpu(BootStateWriter* w, const SaveContext& c) {
    uint8_t cpu_bytes[k_cpu_bytes];
    cpu_payload(c.cpu, cpu_bytes);
    return write_section(w, BSS_CPU, cpu_bytes, sizeof cpu_bytes);
}
// The size must match exactly, since apply_cpu reads its 131 words without looking at n.
bool check_cpu(const uint8_t*, uint64_t n, CheckContext* c) { return n == k_cpu_bytes && c->have_cpu; }
bool apply_cpu(const uint8_t* d, uint32_t, CPUState* cpu) {
    if (!cpu) return false;
    uint32_t at = 0;
    auto get = [&]() {
        const uint32_t v = get_le32(d + at);
        at += 4;
        return v;
    };
    for (uint32_t& r : cpu->gpr) r = get();
    cpu->pc = get();
    cpu->hi = get();
    cpu->lo = get();
    for (uint32_t& r : cpu->cop0) r = get();
    for (uint32_t& r : cpu->gte) r = get();
    // Has to follow the loops, because it works on the GTE registers they have just filled.
    gte_canonicalize_cpu_state(cpu);
    return true;
}

int write_ram(BootStateWriter* w, const SaveContext&) {
    return write_section(w, BSS_RAM, memory_get_ram_ptr(), memory_get_ram_bytes());
}
bool check_ram(const uint8_t*, uint64_t n, CheckContext*) { return n == memory_get_ram_bytes(); }
bool apply_ram(const uint8_t* d, uint32_t n, CPUState*) {
    std::memcpy(memory_get_ram_ptr(), d, n);
    // The memcpy goes round the guest's store path, so the whole range is reported here instead.
    psx_kernel_bless_note_range(0, n);
    return true;
}

int write_scratch(BootStateWriter* w, const SaveContext&) {
    return write_section(w, BSS_SCRATCH, memory_get_scratchpad_ptr(), k_scratch_bytes);
}
bool check_scratch(const uint8_t*, uint64_t n, CheckContext*) { return n == k_scratch_bytes; }
bool apply_scratch(const uint8_t* d, uint32_t n, CPUState*) {
    std::memcpy(memory_get_scratchpad_ptr(), d, n);
    return true;
}

bool wanted_mod_memory(const SaveContext& c) { return c.mod_bytes != 0; }
int write_mod_memory(BootStateWriter* w, const SaveContext& c) {
    return write_device(w, BSS_MOD_MEMORY, c.mod_bytes, [](uint8_t* out, uint32_t) {
        psx_mod_memory_snapshot_write(out);
        return 1;
    });
}
// The length is compared with UINT32_MAX before the cast; 2^32 + 8 would otherwise shrink to 8 and
// be judged as that. The SPU, CD-ROM and SIO checks do the same.
bool check_mod_memory(const uint8_t* d, uint64_t n, CheckContext*) {
    return n <= UINT32_MAX && psx_mod_memory_snapshot_validate(d, uint32_t(n)) != 0;
}
bool apply_mod_memory(const uint8_t* d, uint32_t n, CPUState*) { return psx_mod_memory_snapshot_read(d, n) != 0; }

int write_irq(BootStateWriter* w, const SaveContext&) {
    uint8_t irq[k_irq_bytes];
    put_le32(irq, i_stat);
    put_le32(irq + 4, i_mask);
    put_le32(irq + 8, interrupts_get_cycles_since_vblank());
    return write_section(w, BSS_IRQ, irq, sizeof irq);
}
// Two forms are accepted: 8 bytes with status and mask, and 12 with the cycles since vblank behind
// them. The short one loads with that count at 0. Other lengths are refused, so apply_irq needs no
// test for a short payload.
bool check_irq(const uint8_t*, uint64_t n, CheckContext*) { return n == 8 || n == 12; }
bool apply_irq(const uint8_t* d, uint32_t n, CPUState*) {
    i_stat = get_le32(d);
    i_mask = get_le32(d + 4);
    interrupts_set_cycles_since_vblank(n == 12 ? get_le32(d + 8) : 0);
    // This wipes the interrupt timing state, so a section that carries it has to be applied after
    // this one. Sections are applied in file order, which for a save is the order of the table;
    // moving the interrupt timing row above the interrupts row would lose its contents on load.
    interrupts_timing_state_clear();  // until the file's interrupt timing says more
    return true;
}

int write_irq_timing(BootStateWriter* w, const SaveContext&) {
    uint8_t timing[PSX_IRQ_TIMING_STATE_BYTES];
    return interrupts_timing_state_write(timing, sizeof timing) &&
           write_section(w, BSS_IRQ_TIMING, timing, sizeof timing);
}
bool check_irq_timing(const uint8_t* d, uint64_t n, CheckContext* c) {
    if (n != PSX_IRQ_TIMING_STATE_BYTES) return false;
    if (interrupts_timing_state_valid(d, size_t(n))) return true;
    // Set for a bad value alone; after a wrong length why stays null and parse_sections prints its
    // general text.
    c->why = "interrupt hold above 8192 cycles or a bad switch flag";
    return false;
}
bool apply_irq_timing(const uint8_t* d, uint32_t n, CPUState*) { return interrupts_timing_state_read(d, n) != 0; }

int write_timers(BootStateWriter* w, const SaveContext&) {
    uint8_t timers[TIMERS_STATE_BYTES];
    return timers_snapshot_write(timers, sizeof timers) && write_section(w, BSS_TIMERS, timers, sizeof timers);
}
bool check_timers(const uint8_t*, uint64_t n, CheckContext*) { return n == TIMERS_STATE_BYTES; }
bool apply_timers(const uint8_t* d, uint32_t n, CPUState*) { return timers_snapshot_read(d, n) != 0; }

int write_cycles(BootStateWriter* w, const SaveContext&) {
    // Cycles still waiting in the batch would otherwise be missing from the count that is written.
    psx_cyc_batch_flush();
    uint8_t cycles[PSX_CYCLES_STATE_BYTES];
    return psx_cycles_state_write(cycles, sizeof cycles) && write_section(w, BSS_CYCLES, cycles, sizeof cycles);
}
bool check_cycles(const uint8_t* d, uint64_t n, CheckContext* c) {
    if (n != PSX_CYCLES_STATE_BYTES) return false;
    if (psx_cycles_state_valid(d, size_t(n))) return true;
    c->why = "cycle count above 2^47, more than a run reaches";
    return false;
}
bool apply_cycles(const uint8_t* d, uint32_t n, CPUState*) {
    const bool ok = psx_cycles_state_read(d, n) != 0;
    // The fraction went with the count that has just been replaced. The cycle scale row stands
    // later in the table, so in files written here nothing that section restores is undone by this
    // line.
    if (ok) g_psx_gcs_frac = 0;
    return ok;
}

int write_gpu(BootStateWriter* w, const SaveContext&) {
    return write_filled<gpu_snapshot_bytes, gpu_snapshot_write>(w, BSS_GPU);
}
bool check_gpu(const uint8_t*, uint64_t n, CheckContext*) { return n == gpu_snapshot_bytes(); }
bool apply_gpu(const uint8_t* d, uint32_t n, CPUState*) { return gpu_snapshot_read(d, n) != 0; }

int write_vram(BootStateWriter* w, const SaveContext&) { return write_vram_section(w); }
bool check_vram(const uint8_t*, uint64_t n, CheckContext*) { return n == BOOT_STATE_VRAM_BYTES; }
bool apply_vram(const uint8_t* d, uint32_t, CPUState*) {
    // Through the aligned mirror: the payload may sit at any offset.
    std::memcpy(s_mirror.pixels, d, BOOT_STATE_VRAM_BYTES);
    gr_vram_transfer_in(0, 0, 1024, 512, s_mirror.pixels);
    // With tracking on, mirror and VRAM now agree: the mirror becomes valid and the mask starts
    // empty, so a raw save straight afterwards has no rows to copy. Without tracking, later
    // drawing leaves no marks to go by, so the mirror has to count as out of date.
    if (gpu_vram_dirty_tracking()) {
        s_mirror.valid = true;
        gpu_vram_dirty_clear();
    } else {
        s_mirror.valid = false;
    }
    return true;
}

int write_spu(BootStateWriter* w, const SaveContext&) {
    return write_filled<spu_snapshot_bytes, spu_snapshot_write>(w, BSS_SPU);
}
bool check_spu(const uint8_t*, uint64_t n, CheckContext*) {
    return n <= UINT32_MAX && spu_snapshot_len_ok(uint32_t(n)) != 0;
}
bool apply_spu(const uint8_t* d, uint32_t n, CPUState*) { return spu_snapshot_read(d, n) != 0; }

int write_spu_ram(BootStateWriter* w, const SaveContext&) {
    return write_section(w, BSS_SPU_RAM, spu_get_ram_ptr(), spu_get_ram_bytes());
}
bool check_spu_ram(const uint8_t*, uint64_t n, CheckContext*) { return n == spu_get_ram_bytes(); }
bool apply_spu_ram(const uint8_t* d, uint32_t n, CPUState*) {
    std::memcpy(spu_get_ram_ptr(), d, n);
    return true;
}

int write_cdrom(BootStateWriter* w, const SaveContext&) {
    return write_device(w, BSS_CDROM, cdrom_snapshot_bytes(),
                        [](uint8_t* out, uint32_t) { return cdrom_snapshot_write(out); });
}
bool check_cdrom(const uint8_t* d, uint64_t n, CheckContext*) {
    return n <= UINT32_MAX && cdrom_snapshot_validate(d, uint32_t(n)) != 0;
}
bool apply_cdrom(const uint8_t* d, uint32_t n, CPUState*) { return cdrom_snapshot_read(d, n) != 0; }

int write_dma(BootStateWriter* w, const SaveContext&) {
    return write_filled<dma_snapshot_bytes, dma_snapshot_write>(w, BSS_DMA);
}
bool check_dma(const uint8_t*, uint64_t n, CheckContext*) { return n == dma_snapshot_bytes(); }
bool apply_dma(const uint8_t* d, uint32_t n, CPUState*) { return dma_snapshot_read(d, n) != 0; }

int write_sio(BootStateWriter* w, const SaveContext&) {
    return write_device(w, BSS_SIO, sio_snapshot_bytes(),
                        [](uint8_t* out, uint32_t size) { return sio_snapshot_write(out, size); });
}
bool check_sio(const uint8_t* d, uint64_t n, CheckContext*) {
    return n <= UINT32_MAX && sio_snapshot_validate(d, uint32_t(n)) != 0;
}
bool apply_sio(const uint8_t* d, uint32_t n, CPUState*) { return sio_snapshot_read(d, n) != 0; }

int write_mdec(BootStateWriter* w, const SaveContext&) {
    return write_filled<mdec_snapshot_bytes, mdec_snapshot_write>(w, BSS_MDEC);
}
bool check_mdec(const uint8_t* d, uint64_t n, CheckContext*) { return mdec_snapshot_validate(d, size_t(n)) != 0; }
bool apply_mdec(const uint8_t* d, uint32_t n, CPUState*) { return mdec_snapshot_read(d, n) != 0; }

int write_icache(BootStateWriter* w, const SaveContext&) {
    uint8_t icache[PSX_ICACHE_STATE_BYTES];
    return psx_icache_state_write(icache, sizeof icache) && write_section(w, BSS_ICACHE, icache, sizeof icache);
}
bool check_icache(const uint8_t*, uint64_t n, CheckContext*) { return n == PSX_ICACHE_STATE_BYTES; }
bool apply_icache(const uint8_t* d, uint32_t n, CPUState*) { return psx_icache_state_read(d, n) != 0; }

int write_dirty(BootStateWriter* w, const SaveContext&) {
    // Read once and captured by the lambda, so the buffer size and the loop go by the same number.
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    return write_device(w, BSS_DIRTY, 4 * words, [words](uint8_t* out, uint32_t) {
        for (uint32_t i = 0; i < words; ++i) put_le32(out + 4 * i, dirty_ram_get_bitmap_word(i));
        return 1;
    });
}
// Takes whole words, and no more of them than the bitmap of the running machine has. A shorter
// bitmap passes, and apply_dirty then hands over the smaller count.
bool check_dirty(const uint8_t*, uint64_t n, CheckContext*) {
    return n % 4 == 0 && n / 4 <= dirty_ram_get_bitmap_word_count();
}
bool apply_dirty(const uint8_t* d, uint32_t n, CPUState*) {
    // The words are put together from bytes into an aligned array, because the payload may start
    // at any offset. The array also bounds the loop at 64 words whatever n says.
    uint32_t words[64] = {};
    const uint32_t count = n / 4 < 64 ? n / 4 : 64;
    for (uint32_t i = 0; i < count; ++i) words[i] = get_le32(d + 4 * i);
    dirty_ram_set_bitmap_words(words, count);
    return true;
}

int write_game_started(BootStateWriter* w, const SaveContext&) {
    uint8_t started[4] = {};
    put_le32(started, fntrace_is_game_started() ? 1u : 0u);
    return write_section(w, BSS_GAME_STARTED, started, sizeof started);
}
// Four bytes that must spell 0 or 1 in little-endian order; with the upper three known to be zero,
// apply_game_started can use d[0] alone.
bool check_game_started(const uint8_t* d, uint64_t n, CheckContext*) {
    return n == 4 && d[0] <= 1 && !d[1] && !d[2] && !d[3];
}
bool apply_game_started(const uint8_t* d, uint32_t, CPUState*) {
    fntrace_restore_game_started(d[0]);
    return true;
}

int write_spu_cd(BootStateWriter* w, const SaveContext&) {
    return write_filled<spu_cd_snapshot_bytes, spu_cd_snapshot_write>(w, BSS_SPU_CD);
}
// Tests a minimum and a multiple of four; the parser has by then held n to the largest size.
// Whether the contents fit is decided by spu_cd_snapshot_read during applying, and a refusal there
// leads to the rollback.
bool check_spu_cd(const uint8_t*, uint64_t n, CheckContext*) { return n >= 4 && n % 4 == 0; }
bool apply_spu_cd(const uint8_t* d, uint32_t n, CPUState*) { return spu_cd_snapshot_read(d, n) != 0; }

int write_tty_line(BootStateWriter* w, const SaveContext&) {
    uint8_t line[PSX_GUEST_TTY_LINE_STATE_BYTES];
    return psx_guest_tty_line_state_write(line, sizeof line) && write_section(w, BSS_TTY_LINE, line, sizeof line);
}
bool check_tty_line(const uint8_t* d, uint64_t n, CheckContext* c) {
    if (n != PSX_GUEST_TTY_LINE_STATE_BYTES) return false;
    if (psx_guest_tty_line_state_valid(d, size_t(n))) return true;
    c->why = "console line longer than 256 bytes or holding a line end";
    return false;
}
bool apply_tty_line(const uint8_t* d, uint32_t n, CPUState*) { return psx_guest_tty_line_state_read(d, n) != 0; }

int write_cpu_timing(BootStateWriter* w, const SaveContext& c) {
    uint8_t timing[PSX_CPU_TIMING_STATE_BYTES];
    return psx_cpu_timing_state_write(c.cpu, timing, sizeof timing) &&
           write_section(w, BSS_CPU_TIMING, timing, sizeof timing);
}
// The length test stands first, so a short payload ends the expression before bytes 41 to 43 are
// read.
bool check_cpu_timing(const uint8_t* d, uint64_t n, CheckContext* c) {
    // The three slot bytes index the 33 load credits.
    return n == PSX_CPU_TIMING_STATE_BYTES && c->have_cpu && d[41] <= 32 && d[42] <= 32 && d[43] <= 32;
}
bool apply_cpu_timing(const uint8_t* d, uint32_t n, CPUState* cpu) {
    return cpu && psx_cpu_timing_state_read(cpu, d, n) != 0;
}

// At a scale of 1 the section is left out, and the count in the header is one lower.
bool wanted_cycle_scale(const SaveContext& c) { return c.scale != 1; }
int write_cycle_scale(BootStateWriter* w, const SaveContext&) {
    uint8_t gcs[PSX_GCS_SNAPSHOT_BYTES];
    psx_guest_cycle_scale_snapshot(gcs);
    return write_section(w, BSS_CYCLE_SCALE, gcs, sizeof gcs);
}
bool check_cycle_scale(const uint8_t*, uint64_t n, CheckContext*) { return n == PSX_GCS_SNAPSHOT_BYTES; }
bool apply_cycle_scale(const uint8_t* d, uint32_t, CPUState*) {
    psx_guest_cycle_scale_restore(d);
    return true;
}

// The largest size of a device whose check takes several forms is its
// largest form: the CD-ROM's and the SIO port's writers emit their full form.
const StateSection k_sections[] = {
    {BSS_CPU, "CPU", k_required, k_time_other, nullptr, write_cpu, check_cpu, apply_cpu, fixed_bytes<k_cpu_bytes>},
    {BSS_RAM, "RAM", k_required, k_time_ram, nullptr, write_ram, check_ram, apply_ram, ram_bytes},
    {BSS_SCRATCH, "scratchpad", k_required, k_time_other, nullptr, write_scratch, check_scratch, apply_scratch,
     fixed_bytes<k_scratch_bytes>},
    {BSS_MOD_MEMORY, "mod memory", k_required_with_mods, k_time_other, wanted_mod_memory, write_mod_memory,
     check_mod_memory, apply_mod_memory, device_bytes<psx_mod_memory_snapshot_bytes>},
    {BSS_IRQ, "interrupts", k_required, k_time_other, nullptr, write_irq, check_irq, apply_irq,
     fixed_bytes<k_irq_bytes>},
    {BSS_TIMERS, "root counters", k_required, k_time_other, nullptr, write_timers, check_timers, apply_timers,
     fixed_bytes<TIMERS_STATE_BYTES>},
    {BSS_CYCLES, "cycles", k_required, k_time_other, nullptr, write_cycles, check_cycles, apply_cycles,
     fixed_bytes<PSX_CYCLES_STATE_BYTES>},
    {BSS_GPU, "GPU", k_required, k_time_other, nullptr, write_gpu, check_gpu, apply_gpu,
     device_bytes<gpu_snapshot_bytes>},
    {BSS_VRAM, "VRAM", k_required, k_time_vram, nullptr, write_vram, check_vram, apply_vram,
     fixed_bytes<BOOT_STATE_VRAM_BYTES>},
    {BSS_SPU, "SPU", k_required, k_time_other, nullptr, write_spu, check_spu, apply_spu,
     device_bytes<spu_snapshot_max_bytes>},
    {BSS_SPU_RAM, "SPU RAM", k_required, k_time_spuram, nullptr, write_spu_ram, check_spu_ram, apply_spu_ram,
     device_bytes<spu_get_ram_bytes>},
    {BSS_CDROM, "CD-ROM", k_required, k_time_other, nullptr, write_cdrom, check_cdrom, apply_cdrom,
     device_bytes<cdrom_snapshot_bytes>},
    {BSS_DMA, "DMA", k_required, k_time_other, nullptr, write_dma, check_dma, apply_dma,
     device_bytes<dma_snapshot_bytes>},
    {BSS_SIO, "SIO", k_required, k_time_other, nullptr, write_sio, check_sio, apply_sio,
     device_bytes<sio_snapshot_bytes>},
    {BSS_MDEC, "MDEC", k_required, k_time_other, nullptr, write_mdec, check_mdec, apply_mdec,
     device_bytes<mdec_snapshot_max_bytes>},
    {BSS_ICACHE, "instruction cache", k_required, k_time_other, nullptr, write_icache, check_icache, apply_icache,
     fixed_bytes<PSX_ICACHE_STATE_BYTES>},
    {BSS_DIRTY, "dirty RAM", k_required, k_time_other, nullptr, write_dirty, check_dirty, apply_dirty, dirty_bytes},
    {BSS_GAME_STARTED, "game started", k_required_in_v9, k_time_other, nullptr, write_game_started, check_game_started,
     apply_game_started, fixed_bytes<4>},
    {BSS_SPU_CD, "SPU CD audio", 0, k_time_other, nullptr, write_spu_cd, check_spu_cd, apply_spu_cd,
     device_bytes<spu_cd_snapshot_max_bytes>},
    {BSS_CPU_TIMING, "CPU timing", 0, k_time_other, nullptr, write_cpu_timing, check_cpu_timing, apply_cpu_timing,
     fixed_bytes<PSX_CPU_TIMING_STATE_BYTES>},
    {BSS_CYCLE_SCALE, "cycle scale", 0, k_time_other, wanted_cycle_scale, write_cycle_scale, check_cycle_scale,
     apply_cycle_scale, fixed_bytes<PSX_GCS_SNAPSHOT_BYTES>},
    // Files of earlier builds have none: no hold, no deferred switch.
    {BSS_IRQ_TIMING, "interrupt timing", 0, k_time_other, nullptr, write_irq_timing, check_irq_timing,
     apply_irq_timing, fixed_bytes<PSX_IRQ_TIMING_STATE_BYTES>},
    // Files of earlier builds have none: the line the run had begun stays.
    {BSS_TTY_LINE, "console line", 0, k_time_other, nullptr, write_tty_line, check_tty_line, apply_tty_line,
     fixed_bytes<PSX_GUEST_TTY_LINE_STATE_BYTES>},
};
constexpr size_t k_section_count = sizeof k_sections / sizeof k_sections[0];

// Returns null for an unknown id. Callers take that as a section to skip, not as a reason to
// refuse the file.
const StateSection* section_by_id(uint32_t id) {
    for (const StateSection& s : k_sections)
        if (s.id == id) return &s;
    return nullptr;
}

// Looks at the running machine as well as the file: while enhancement memory is in use, a file
// without that section is refused. The game-started flag is demanded in format 9 and forgiven in 7
// and 8, which boot_state_check_buffer also lets through.
bool section_required(const StateSection& s, uint32_t version) {
    if (s.flags & k_required) return true;
    if ((s.flags & k_required_with_mods) && psx_mod_memory_snapshot_bytes()) return true;
    return (s.flags & k_required_in_v9) && version == 9;
}

// ---- loading ------------------------------------------------------------------------

struct Section {
    uint32_t id;
    const uint8_t* data;  // the payload in the file, then the inflated bytes
    uint64_t len;         // bytes of data once inflated
    uint64_t compressed;  // payload bytes of a compressed section (0: stored as is)
    // Null while the payload is read in place. data then points into the buffer given to
    // parse_sections, which must stay allocated until the sections have been applied.
    uint8_t* owned;       // the inflated bytes (len of them)
};

// Filled by parse_sections and released by parsed_free, after a failure too. count is the number
// of rows allocated, which includes rows not yet filled in when parsing stopped early.
struct Parsed {
    Section* table;
    uint32_t count;
    double inflate_ms;
};

// Every buffer the parse allocates goes through here, so tests can bound what
// a hostile file makes the loader hold.
struct LoadAllocs {
    uint64_t live;
    uint64_t peak;
};
LoadAllocs s_load_allocs = {};

void* load_alloc(size_t bytes, bool zeroed) {
    void* p = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!p) return nullptr;
    s_load_allocs.live += bytes;
    if (s_load_allocs.live > s_load_allocs.peak) s_load_allocs.peak = s_load_allocs.live;
    return p;
}

// The size must be the one passed to load_alloc, or live drifts away from what is really held. A
// null pointer changes no counter, so rows without a buffer need no special case.
void load_free(void* p, size_t bytes) {
    if (!p) return;
    std::free(p);
    s_load_allocs.live -= bytes;
}

// Works on a half-filled table: the rows were zeroed, so those not reached have a null owned. A
// row's len must still be the size that was allocated. Setting table to null makes a second call
// do nothing, while inflate_ms stays readable for the timing report after the release.
void parsed_free(Parsed* p) {
    if (!p->table) return;
    for (uint32_t i = 0; i < p->count; ++i) load_free(p->table[i].owned, size_t(p->table[i].len));
    load_free(p->table, size_t(p->count) * sizeof(Section));
    p->table = nullptr;
}

// What the whole machine can hold: every known section at its largest.
uint64_t machine_largest_bytes(void) {
    uint64_t total = 0;
    // Asked anew on each call, because some sizes, such as those of RAM and enhancement memory,
    // come from the machine as it is set up now.
    for (const StateSection& s : k_sections) total += s.largest();
    return total;
}

// Framing, inflation and every section rule; nothing of the machine changes.
// Unknown ids are skipped without being inflated, a known id may appear once,
// and nothing is inflated past its section's largest size or the machine's.
// The framing of the whole file is checked before any section is inflated, so
// a file refused for its framing costs no inflation at all.
bool parse_sections(const uint8_t* buf, size_t len, bool have_cpu, Parsed* out) {
    out->table = nullptr;
    out->count = 0;
    out->inflate_ms = 0;
    // Relies on len covering the 36 header bytes. A file has passed boot_state_check_buffer by
    // now, and the backup of a rollback comes from boot_state_save_to.
    const uint32_t version = get_le32(buf + 4);
    const uint32_t count = get_le32(buf + 28);
    // Bounds the table before it is allocated: at most 256 rows, however large the number in the
    // file.
    if (count < 1 || count > BOOT_STATE_MAX_SECTIONS) {
        set_error("section count %u outside 1..%u", count, BOOT_STATE_MAX_SECTIONS);
        return false;
    }
    out->table = static_cast<Section*>(load_alloc(size_t(count) * sizeof(Section), true));
    if (!out->table) {
        set_error("out of memory");
        return false;
    }
    out->count = count;
    const uint64_t machine_bytes = machine_largest_bytes();
    // Sum of the inflated sizes. Sections stored as is don't count, since they are read in place
    // and need no memory of their own.
    uint64_t held = 0;
    size_t at = BOOT_STATE_HEADER_BYTES;
    uint64_t present = 0;
    // Pass 1: framing, ids and sizes; payloads stay where they are.
    for (uint32_t i = 0; i < count; ++i) {
        // at stays at or below len, which keeps len - at from wrapping. The payload test below is
        // a difference for the same reason: a sum with a length near 2^64 could overflow and pass.
        if (len - at < BOOT_STATE_SECTION_HEADER_BYTES) {
            set_error("file ends before section %u of %u", i + 1, count);
            return false;
        }
        const uint32_t id = get_le32(buf + at);
        const uint32_t encoding = get_le32(buf + at + 4);
        const uint64_t plen = get_le64(buf + at + 8);
        at += BOOT_STATE_SECTION_HEADER_BYTES;
        // Tested before at moves on. From there the payload is known to lie inside the buffer,
        // which both the sections read in place and uncompress depend on.
        if (plen > BOOT_STATE_MAX_FILE_BYTES || plen > len - at) {
            set_error("section %u (id %u) runs past the end of the file", i + 1, id);
            return false;
        }
        const uint8_t* payload = buf + at;
        at += size_t(plen);
        if (encoding != 0 && !(encoding == 1 && version >= 4)) {
            set_error("section id %u: unknown encoding %u", id, encoding);
            return false;
        }
        const StateSection* known = section_by_id(id);
        Section& s = out->table[i];
        s.id = id;
        // The row keeps its id, with null data and length 0. Pass 2 and apply_section look the id
        // up again and pass it by.
        if (!known) continue;  // skipped: never inflated, never applied
        // present has one bit per id, so ids in the table must stay below 64. Unknown ids have
        // left the loop body by now and can't cause an oversized shift. Without this test two
        // copies would both be applied, the second over the first.
        if (present >> id & 1) {
            set_error("section id %u repeated", id);
            return false;
        }
        present |= uint64_t(1) << id;
        const uint64_t largest = known->largest();
        s.data = payload;
        if (encoding == 0) {
            if (plen > largest) {
                set_error("section id %u: %llu bytes, above its largest size %llu", id, (unsigned long long)plen,
                          (unsigned long long)largest);
                return false;
            }
            s.len = plen;
            continue;
        }
        if (plen < 4) {
            set_error("section id %u: compressed payload too short", id);
            return false;
        }
        const uint32_t raw_len = get_le32(payload);
        // The inflated size is a number from the file, so it is held to its range before pass 2
        // allocates that much. For the scratchpad 1024 is the highest value that passes; 1025 is
        // refused before zlib is called.
        if (raw_len < 1 || raw_len > largest) {
            set_error("section id %u: stored length %u outside 1..%llu", id, raw_len, (unsigned long long)largest);
            return false;
        }
        if (held + raw_len > machine_bytes) {
            set_error("section id %u: the sections inflate past the machine's %llu bytes", id,
                      (unsigned long long)machine_bytes);
            return false;
        }
        held += raw_len;
        // A nonzero value marks the section for inflation in pass 2. plen is at least 4 here, so
        // it can't be mistaken for the 0 of a plain section.
        s.compressed = plen;
        s.len = raw_len;
    }
    // Lowest id first, so the message names the same section whatever the order in the file.
    for (uint32_t id = 1; id < 64; ++id) {
        const StateSection* known = section_by_id(id);
        if (known && section_required(*known, version) && !(present >> id & 1)) {
            set_error("section id %u missing", id);
            return false;
        }
    }
    // Pass 2: inflation and each section's own rules, in file order.
    CheckContext check = {have_cpu, nullptr};
    for (uint32_t i = 0; i < count; ++i) {
        Section& s = out->table[i];
        const StateSection* known = section_by_id(s.id);
        if (!known) continue;
        if (s.compressed) {
            s.owned = static_cast<uint8_t*>(load_alloc(size_t(s.len), false));
            if (!s.owned) {
                s.len = 0;
                set_error("out of memory");
                return false;
            }
            const double t0 = boot_state_mono_ms();
            uLongf got = uLongf(s.len);
            // The four length bytes stand before the zlib stream, hence data + 4 and compressed -
            // 4. A stream that needs more room than stated makes zlib return an error, and one
            // that ends short is caught by got != s.len.
            const int zr = uncompress(s.owned, &got, s.data + 4, uLong(s.compressed - 4));
            out->inflate_ms += boot_state_mono_ms() - t0;
            if (zr != Z_OK || got != s.len) {
                set_error("section id %u: damaged compressed data", s.id);
                return false;
            }
            // From here on data is the raw payload in both encodings, so the checks and applies
            // needn't know which one the file used.
            s.data = s.owned;
        }
        check.why = nullptr;
        if (known->check && !known->check(s.data, s.len, &check)) {
            set_error("section id %u: %s", s.id, check.why ? check.why : "bad size or values");
            return false;
        }
    }
    return true;
}

struct ApplyTimes {
    double ram, vram, spuram, other;
};

// Hands one payload to its device and adds the time to the section's bucket, also when the device
// refuses. Narrowing len to 32 bits loses nothing: a plain payload is at most 64 MiB, and a
// compressed one states its size in 32 bits.
bool apply_section(const Section& s, CPUState* cpu, ApplyTimes* t) {
    const StateSection* known = section_by_id(s.id);
    const double t0 = boot_state_mono_ms();
    // Unknown ids were skipped by the checks and change nothing.
    const bool ok = !known || known->apply(s.data, uint32_t(s.len), cpu);
    double* bucket = &t->other;
    if (known && known->bucket == k_time_ram) bucket = &t->ram;
    if (known && known->bucket == k_time_vram) bucket = &t->vram;
    if (known && known->bucket == k_time_spuram) bucket = &t->spuram;
    *bucket += boot_state_mono_ms() - t0;
    if (!ok) set_error("section id %u refused by its device", s.id);
    return ok;
}

// Stops at the first refusal, with the sections before it already in the machine. Nothing is
// undone here; the caller has to put a backup in place.
bool apply_all(const Parsed& p, CPUState* cpu, ApplyTimes* t) {
    for (uint32_t i = 0; i < p.count; ++i)
        if (!apply_section(p.table[i], cpu, t)) return false;
    return true;
}

// reason must already be a terminated string, which is why boot_state_check_buffer empties it
// first. A text that doesn't fit together with its comma and terminator is dropped whole: with 250
// characters used of 256, a text of 10 would need 262. A shorter one may still go in later. Single
// texts are cut at 127 characters.
void append_reason(char* reason, size_t size, const char* fmt, ...) {
    if (!reason || !size) return;
    char text[128];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    const size_t used = std::strlen(reason);
    const size_t need = (used ? 1 : 0) + std::strlen(text);
    if (used + need + 1 > size) return;
    if (used) std::strcat(reason, ",");
    std::strcat(reason, text);
}

}  // namespace

// ---- interface --------------------------------------------------------------------------

extern "C" double boot_state_mono_ms(void) {
    timespec ts;
    // The monotonic clock keeps differences right when the wall clock is set. Its zero point means
    // nothing, so a single value is of no use as a date.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

extern "C" int boot_state_save_to(BootStateWriter* w, CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc) {
    if (!w || !cpu) return 0;
    const SaveContext c = {cpu, psx_mod_memory_snapshot_bytes(), psx_guest_cycle_scale_config()};
    bool wanted[k_section_count];
    uint32_t count = 0;
    // The choice is made once and kept, because the header with the count goes out before the
    // sections. If a row were asked again while writing and answered differently, count and
    // contents would no longer match.
    for (size_t i = 0; i < k_section_count; ++i) {
        wanted[i] = !k_sections[i].wanted || k_sections[i].wanted(c);
        count += wanted[i] ? 1 : 0;
    }

    // Pending work is brought up to the present before the first byte is written: batched cycles,
    // then the devices, then the SPU. Otherwise one section could describe a later moment than
    // another. Saving therefore moves the running machine on, also when a load takes its backup.
    psx_cyc_batch_flush();
    psx_devices_service_to_now();
    spu_catch_up();

    uint8_t head[BOOT_STATE_HEADER_BYTES];
    // The order fixes the offsets that boot_state_check_buffer and parse_sections read: magic at
    // 0, version 4, BIOS checksum 8, entry 12, codegen hash 16, ABI tag 20, codegen version 24,
    // section count 28, profile cookie 32. Nine words make up the 36 bytes.
    const uint32_t fields[9] = {BOOT_STATE_MAGIC,        BOOT_STATE_VERSION, bios_checksum,
                                entry_pc,                BOOT_STATE_CODEGEN_HASH, BOOT_STATE_ABI_TAG,
                                BOOT_STATE_CODEGEN_VERSION, count,           current_profile_cookie()};
    for (int i = 0; i < 9; ++i) put_le32(head + 4 * i, fields[i]);
    if (!writer_put(w, head, sizeof head)) return 0;

    // A writer that returns 0 ends the save and leaves an incomplete image in w. save_buffer
    // throws it away; a direct caller has to do that itself.
    for (size_t i = 0; i < k_section_count; ++i)
        if (wanted[i] && !k_sections[i].write(w, c)) return 0;
    return 1;
}

extern "C" int boot_state_save_buffer(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out_buf,
                                      size_t* out_len) {
    return save_buffer(cpu, bios_checksum, entry_pc, out_buf, out_len, 0);
}

extern "C" int boot_state_save_buffer_raw(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out_buf,
                                          size_t* out_len) {
    return save_buffer(cpu, bios_checksum, entry_pc, out_buf, out_len, 1);
}

// Builds the complete compressed image in memory first, so a section that can't be written leaves
// the path untouched. The error text is set on each failure and emptied on success.
extern "C" int boot_state_save(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc, const char* path) {
    if (!path || !*path) {
        set_error("no path");
        return 0;
    }
    uint8_t* buf = nullptr;
    size_t len = 0;
    if (!boot_state_save_buffer(cpu, bios_checksum, entry_pc, &buf, &len)) {
        set_error("the machine state could not be written to memory");
        return 0;
    }
    std::string err;
    const bool ok = psx::atomic_write_file(path, buf, len, &err);
    std::free(buf);
    if (!ok) {
        std::fprintf(stderr, "boot_state: cannot write %s: %s\n", path, err.c_str());
        set_error("%s", err.c_str());
        return 0;
    }
    s_last_error[0] = '\0';
    return 1;
}

// Collects reasons instead of stopping at the first, with three exceptions that return at once: a
// null or short buffer, one above 64 MiB and a differing profile cookie. reason may be null;
// append_reason then does nothing and the result still holds.
extern "C" int boot_state_check_buffer(const uint8_t* buf, size_t len, uint32_t bios_checksum, uint32_t entry_pc,
                                       char* reason, size_t reason_size) {
    if (reason && reason_size) reason[0] = '\0';
    if (!buf || len < BOOT_STATE_HEADER_BYTES) {
        append_reason(reason, reason_size, "missing_or_truncated");
        return 0;
    }
    if (len > BOOT_STATE_MAX_FILE_BYTES) {
        append_reason(reason, reason_size, "too_large");
        return 0;
    }
    int ok = 1;
    const uint32_t magic = get_le32(buf);
    if (magic != BOOT_STATE_MAGIC) {
        append_reason(reason, reason_size, "magic=%08X(want %08X)", magic, BOOT_STATE_MAGIC);
        ok = 0;
    }
    const uint32_t cookie = get_le32(buf + 32);
    const uint32_t want_cookie = current_profile_cookie();
    if (cookie != want_cookie) {
        // If the RAM size is the one difference, the XOR leaves exactly the RAM cookie, and the
        // message can name both sizes. now belongs to the running machine and the file has the
        // other one, so an 8 MiB file on a 2 MiB machine gives main_ram=8MiB(want 2MiB).
        if ((cookie ^ want_cookie) == BOOT_STATE_RAM8_COOKIE) {
            const unsigned now = psx_ram_8mb_active() ? 8 : 2;
            append_reason(reason, reason_size, "main_ram=%uMiB(want %uMiB)", now == 8 ? 2u : 8u, now);
        } else {
            append_reason(reason, reason_size, "enhancement_memory_layout_or_execution_profile");
        }
        return 0;
    }
    const uint32_t version = get_le32(buf + 4);
    // Formats 7 and 8 pass as well; section_required settles which sections they may lack.
    if (version < BOOT_STATE_VERSION_MIN || version > BOOT_STATE_VERSION) {
        append_reason(reason, reason_size, "version=%u(want %u..%u)", version, BOOT_STATE_VERSION_MIN,
                      BOOT_STATE_VERSION);
        ok = 0;
    }
    const uint32_t bios = get_le32(buf + 8);
    if (bios != bios_checksum) {
        append_reason(reason, reason_size, "bios=%08X(want %08X)", bios, bios_checksum);
        ok = 0;
    }
    const uint32_t entry = get_le32(buf + 12);
    if (entry != entry_pc) {
        append_reason(reason, reason_size, "entry=%08X(want %08X)", entry, entry_pc);
        ok = 0;
    }
    const uint32_t codegen = get_le32(buf + 16);
    if (codegen != BOOT_STATE_CODEGEN_HASH) {
        append_reason(reason, reason_size, "codegen_hash=%08X(want %08X)", codegen, BOOT_STATE_CODEGEN_HASH);
        ok = 0;
    }
    const int32_t abi = int32_t(get_le32(buf + 20));
    if (abi != int32_t(BOOT_STATE_ABI_TAG)) {
        append_reason(reason, reason_size, "abi_tag=%d(want %d)", abi, int(BOOT_STATE_ABI_TAG));
        ok = 0;
    }
    const uint32_t cg_ver = get_le32(buf + 24);
    if (cg_ver != BOOT_STATE_CODEGEN_VERSION) {
        append_reason(reason, reason_size, "codegen_ver=%u(want %u)", cg_ver, BOOT_STATE_CODEGEN_VERSION);
        ok = 0;
    }
    return ok;
}

// Checks the header, parses, backs up and applies, in that order; until applying starts no payload
// has reached the machine, so the earlier refusals have nothing to undo. A null cpu is turned away
// by the parse, because the required CPU section is refused without one, and that is why *cpu can
// be copied below. buf stays the caller's.
extern "C" int boot_state_load_buffer(const uint8_t* buf, size_t len, uint32_t bios_checksum, uint32_t entry_pc,
                                      CPUState* cpu) {
    const double t_start = boot_state_mono_ms();
    char reason[256];
    if (!boot_state_check_buffer(buf, len, bios_checksum, entry_pc, reason, sizeof reason)) {
        std::fprintf(stderr, "boot_state: reject — %s\n", reason[0] ? reason : "unknown");
        set_error("%s", reason[0] ? reason : "unknown");
        return 0;
    }
    Parsed parsed = {};
    if (!parse_sections(buf, len, cpu != nullptr, &parsed)) {
        parsed_free(&parsed);
        std::fprintf(stderr, "boot_state: reject — %s\n", s_last_error);
        return 0;
    }
    // Everything the loader can check has passed; a device may still refuse
    // while applying, so keep the machine as it is to put it back.
    uint8_t* backup = nullptr;
    size_t backup_len = 0;
    // Taken before the backup save, which flushes cycles and services devices. A plain copy also
    // brings the fields of CPUState back whether or not a section carries them.
    CPUState cpu_before = *cpu;
    // Raw, because the backup is thrown away at the end of this call and compressing it would cost
    // time on each load. With tracking on it also brings the VRAM mirror up to date.
    if (!boot_state_save_buffer_raw(cpu, bios_checksum, entry_pc, &backup, &backup_len)) {
        parsed_free(&parsed);
        set_error("no memory for the backup of the running machine");
        return 0;
    }
    ApplyTimes times = {};
    const bool applied = apply_all(parsed, cpu, &times);
    // Released before a rollback begins, so the inflated sections of the file are not held during
    // the second parse.
    parsed_free(&parsed);
    if (!applied) {
        char why[256];
        // The replay below can put a failure of its own into s_last_error, so the first reason is
        // kept aside for the log and for the caller.
        std::snprintf(why, sizeof why, "%s", s_last_error);
        Parsed back = {};
        ApplyTimes unused = {};
        *cpu = cpu_before;
        // The backup has the header and framing of a normal file and goes through the same parser.
        // Its sections are plain and are read in place, so backup can't be freed before apply_all
        // has finished.
        const bool restored = parse_sections(backup, backup_len, true, &back) && apply_all(back, cpu, &unused);
        // The CPU copy is put back a second time after this, because the replay has written to
        // *cpu: apply_cpu runs gte_canonicalize_cpu_state on it, and the CPU timing section is
        // read into it too.
        parsed_free(&back);
        *cpu = cpu_before;
        // The load did not take effect, so no restored CPU timing may be reported for it, not even
        // the one that came from the backup.
        g_boot_state_cpu_timing_restored = 0;
        std::free(backup);
        if (!restored) std::fprintf(stderr, "boot_state: the machine could not be put back after: %s\n", why);
        std::fprintf(stderr, "boot_state: reject — %s; the machine is as it was\n", why);
        set_error("%s", why);
        return 0;
    }
    std::free(backup);
    // RAM has been replaced by a plain copy, so what the overlay watch knew about its former
    // contents no longer holds. It has to come after the last section is in place.
    overlay_watch_invalidate_after_ram_restore();
    const double total = boot_state_mono_ms() - t_start;
    std::fprintf(stderr,
                 "savestate: load_timing read=0.0 inflate=%.1f apply_ram=%.1f apply_vram=%.1f apply_spuram=%.1f "
                 "apply_other=%.1f total=%.1f ms (file=%zu)\n",
                 parsed.inflate_ms, times.ram, times.vram, times.spuram, times.other, total, len);
    s_last_error[0] = '\0';
    return 1;
}

// Reads the whole file into memory and leaves the rest to boot_state_load_buffer. The buffer can
// be freed whatever the result, since the parse that pointed into it is gone by then.
extern "C" int boot_state_load(const char* path, uint32_t bios_checksum, uint32_t entry_pc, CPUState* cpu) {
    std::FILE* f = path ? psx::open_input_file(path) : nullptr;
    if (!f) {
        std::fprintf(stderr, "boot_state: reject — missing %s\n", path ? path : "(null)");
        set_error("missing %s", path ? path : "(null)");
        return 0;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // The size is tested before anything is allocated. If the first seek or ftell fails, size is
    // -1 and falls below the minimum of 36. The seek back to the start runs when both limits hold,
    // and its failure is reported in the same way.
    if (size < long(BOOT_STATE_HEADER_BYTES) || size > long(BOOT_STATE_MAX_FILE_BYTES) || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        std::fprintf(stderr, "boot_state: reject — bad size %ld for %s\n", size, path);
        set_error("bad size %ld for %s", size, path);
        return 0;
    }
    auto* buf = static_cast<uint8_t*>(std::malloc(size_t(size)));
    // Fewer bytes than the measured size count as a failed read, and so does a failed malloc; free
    // accepts the null pointer of that case.
    const bool read = buf && std::fread(buf, 1, size_t(size), f) == size_t(size);
    std::fclose(f);
    if (!read) {
        std::free(buf);
        set_error("cannot read %s", path);
        return 0;
    }
    const int ok = boot_state_load_buffer(buf, size_t(size), bios_checksum, entry_pc, cpu);
    std::free(buf);
    return ok;
}

// Points at the static buffer, so the text changes with later loads and saves; a caller that wants
// to keep it has to copy it.
extern "C" const char* boot_state_last_error(void) { return s_last_error; }

extern "C" uint64_t boot_state_load_alloc_live_bytes(void) { return s_load_allocs.live; }
extern "C" uint64_t boot_state_load_alloc_peak_bytes(void) { return s_load_allocs.peak; }
// Starts again from what is held now rather than from 0, so peak doesn't fall below live.
extern "C" void boot_state_load_alloc_reset_peak(void) { s_load_allocs.peak = s_load_allocs.live; }
extern "C" uint64_t boot_state_machine_largest_bytes(void) { return machine_largest_bytes(); }

extern "C" const char* boot_state_section_name(uint32_t id) {
    const StateSection* s = section_by_id(id);
    return s ? s->name : nullptr;
}

// A null or empty path disarms the capture, and a new call replaces the one armed before.
extern "C" void boot_state_set_capture(const char* path, uint32_t bios_checksum, uint32_t entry_pc) {
    std::snprintf(s_capture.path, sizeof s_capture.path, "%s", path ? path : "");
    s_capture.checksum = bios_checksum;
    s_capture.entry_pc = entry_pc;
}

extern "C" void boot_state_trigger_capture(CPUState* cpu) {
    if (!s_capture.path[0]) return;
    char path[sizeof s_capture.path];
    // The path is copied and cleared before the save, so a capture is tried once whether or not it
    // succeeds. The checksum and the entry stay in s_capture and can still be read afterwards.
    std::memcpy(path, s_capture.path, sizeof path);
    s_capture.path[0] = '\0';
    boot_state_save(cpu, s_capture.checksum, s_capture.entry_pc, path);
}

// Marks the pixels as out of date without clearing them. The next raw save under tracking then
// copies the full picture, whatever the dirty mask says.
extern "C" void boot_state_vram_mirror_reset(void) {
    s_mirror.valid = false;
    s_mirror.last_dirty_rows = k_vram_rows;
    s_mirror.last_incremental = false;
}

extern "C" uint32_t boot_state_last_vram_dirty_rows(void) { return s_mirror.last_dirty_rows; }
extern "C" int boot_state_last_vram_incremental(void) { return s_mirror.last_incremental ? 1 : 0; }

// The counters of load allocations are not touched, since they describe memory of the host and not
// the state of the machine.
extern "C" void boot_state_power_on_reset(void) {
    boot_state_vram_mirror_reset();
    s_capture = {};
    s_last_error[0] = '\0';
    g_boot_state_cpu_timing_restored = 0;
}
