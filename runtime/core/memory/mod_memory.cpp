// Mod memory arenas: bump allocation, packet keys, the machine-state payload
// and the render-pass journal of arena pages.
#include "runtime/core/memory/mod_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/gpu/pass/render_pass_bus.h"
#include "runtime/state/section_io.h"

// Keeps two arenas of extra guest memory, one seen at 0x9F000000 and one for GPU packets at
// 0x80800000. Allocation only moves a used count forward, and those counts decide which addresses
// are valid, how large a snapshot is and what gets hashed. Nothing is freed singly; a power-on
// reset empties both. During a render pass a page is copied to the journal before its first
// change, and rollback copies it back.
uint8_t mod_memory[PSX_MOD_MEMORY_CAPACITY];
uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_DMA_MEMORY_CAPACITY];
uint32_t mod_memory_used = 0;
uint32_t mod_gpu_dma_memory_used = 0;
uint64_t g_render_pass_mod_pages = 0;
uint64_t g_render_pass_dropped_writes[PSX_RENDER_PASS_DROP_CODES];
uint64_t g_render_pass_journal_failures = 0;

namespace {

constexpr uint32_t k_page = PSX_MOD_ARENA_PAGE_BYTES;
// Page ids run through both arenas: mod_memory has 0 to k_mod_pages - 1, and the GPU arena follows
// from k_mod_pages.
constexpr uint32_t k_mod_pages = PSX_MOD_MEMORY_CAPACITY / k_page;
constexpr uint32_t k_first_records = 64;
constexpr uint32_t k_header_bytes = 16;

struct JournalPage {
    uint8_t* host;
    uint32_t page_id;
    uint8_t bytes[k_page];
};

// A page's bit is set exactly while the log has a record of it. That keeps one record per page,
// holding its bytes from before the first change.
struct Journal {
    JournalPage* log;  // s_rp_mod_log
    uint32_t n;        // records in use
    uint32_t cap;
    uint32_t max_records;  // 0: no limit (tests limit it to force a failed growth)
    uint64_t bits[PSX_MOD_ARENA_PAGES / 64];
    bool failure_reported;
};
Journal s_rp;

// Returns an offset into storage, or UINT32_MAX with the used count unchanged. Length 0 fails,
// alignment 0 counts as 1, and other alignments must be powers of two up to 4096.
uint32_t alloc_in(uint32_t* used, uint32_t capacity, uint8_t* storage, uint32_t length, uint32_t alignment) {
    if (length == 0) return UINT32_MAX;
    if (alignment == 0) alignment = 1;
    if (alignment > 4096 || (alignment & (alignment - 1)) != 0) return UINT32_MAX;
    // Rounds up in 64 bits so that the sum cannot wrap. With 0x11 used and alignment 0x10 the
    // offset is 0x20; a length of 0x30 then leaves 0x50 used.
    const uint64_t offset = (uint64_t(*used) + alignment - 1) & ~uint64_t(alignment - 1);
    if (offset > capacity || length > capacity - offset) return UINT32_MAX;
    std::memset(storage + offset, 0, length);
    *used = uint32_t(offset + length);
    return uint32_t(offset);
}

// Word address in the used GPU-packet arena, or in RAM.
uint32_t packet_word(uint32_t address, bool in_arena_range) {
    if (in_arena_range && mod_gpu_dma_memory_used <= PSX_MOD_GPU_DMA_MEMORY_CAPACITY) {
        const uint32_t word = address & 0xFFFFFCu;
        const uint32_t off = word - 0x800000u;
        // With 0x100 bytes used, 0x80800010 gives offset 0x10 and the key 0x800010. An offset past
        // the used part falls through to RAM: with 2 MB, 0x80800200 becomes 0x200.
        if (off < mod_gpu_dma_memory_used && 4 <= mod_gpu_dma_memory_used - off) return word;
    }
    return address & g_psx_ram_mask & 0x7FFFFCu;
}

bool journal_grow() {
    uint32_t cap = s_rp.cap ? s_rp.cap * 2 : k_first_records;
    if (s_rp.max_records && cap > s_rp.max_records) cap = s_rp.max_records;
    // Catches both a reached record limit and a doubling that wrapped.
    if (cap <= s_rp.cap) return false;
    // A failed realloc leaves the old log valid and in use. A successful one may move it, so no
    // JournalPage reference may be held across a growth.
    void* p = std::realloc(s_rp.log, size_t(cap) * sizeof(JournalPage));
    if (!p) return false;
    s_rp.log = static_cast<JournalPage*>(p);
    s_rp.cap = cap;
    return true;
}

bool journaled(uint32_t id) { return (s_rp.bits[id / 64] >> (id % 64)) & 1u; }

uint8_t* page_host(uint32_t id) {
    return id < k_mod_pages ? mod_memory + size_t(id) * k_page : mod_gpu_dma_memory + size_t(id - k_mod_pages) * k_page;
}

// Makes sure every page in [first, last] is journaled; false when the
// journal could not grow (nothing may then be written).
bool journal_pages(uint32_t first, uint32_t last) {
    uint32_t missing = 0;
    // Room for all missing pages is made before the first copy, so a failed growth adds no record
    // at all.
    for (uint32_t id = first; id <= last; ++id) missing += !journaled(id);
    while (s_rp.cap - s_rp.n < missing) {
        if (!journal_grow()) {
            g_render_pass_journal_failures++;
            render_pass_note_journal_failed();
            // Printed once; the flag is cleared only by the power-on reset, while the failure
            // count goes on.
            if (!s_rp.failure_reported) {
                s_rp.failure_reported = true;
                std::fprintf(stderr, "render pass: arena journal cannot grow; pass stores into mod memory dropped\n");
            }
            return false;
        }
    }
    for (uint32_t id = first; id <= last; ++id) {
        if (journaled(id)) continue;
        JournalPage& r = s_rp.log[s_rp.n++];
        r.host = page_host(id);
        r.page_id = id;
        // The caller may change the page only after this copy, since these are the bytes that
        // rollback restores.
        std::memcpy(r.bytes, r.host, k_page);
        s_rp.bits[id / 64] |= uint64_t(1) << (id % 64);
        g_render_pass_mod_pages++;
    }
    return true;
}

struct ArenaHeader {
    uint32_t version, capacity, mod_used, gpu_used;
};

// Serves both writing and reading, which keeps the field order the same. The four words make up
// the 16 bytes of k_header_bytes.
void header_fields(Kelvane::SectionIo& io, ArenaHeader& h) {
    io.u32(h.version);
    io.u32(h.capacity);
    io.u32(h.mod_used);
    io.u32(h.gpu_used);
}

}  // namespace

extern "C" uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment) {
    const uint32_t off = alloc_in(&mod_memory_used, PSX_MOD_MEMORY_CAPACITY, mod_memory, length, alignment);
    // 0 means failure and cannot be mistaken for an allocation, as the base is not zero. Without
    // its segment bits the address starts at 0x1F000000, which render_pass_store tests for.
    return off == UINT32_MAX ? 0 : 0x9F000000u + off;
}

extern "C" uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment) {
    const uint32_t off =
        alloc_in(&mod_gpu_dma_memory_used, PSX_MOD_GPU_DMA_MEMORY_CAPACITY, mod_gpu_dma_memory, length, alignment);
    return off == UINT32_MAX ? 0 : 0x80800000u + off;
}

extern "C" uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address) {
    // Looks at bit 23 alone, while psx_gpu_packet_key also wants bits 24 to 28 clear. An address
    // such as 0x01800010 can thus resolve to the arena here but gets a RAM key there.
    return packet_word(address, (address & 0x800000u) != 0);
}

extern "C" uint32_t psx_gpu_packet_key(uint32_t address) {
    return packet_word(address, (address & 0x1F800000u) == 0x800000u);
}

extern "C" int psx_mod_gpu_dma_memory_contains(uint32_t address, uint32_t length) {
    if (length == 0 || (address & 0x1F800000u) != 0x800000u) return 0;
    if (mod_gpu_dma_memory_used > PSX_MOD_GPU_DMA_MEMORY_CAPACITY) return 0;
    const uint32_t off = (address & 0xFFFFFFu) - 0x800000u;
    // With 0x100 bytes used, 0x808000F0 holds a length of 0x10 but not 0x11. An offset equal to
    // the used count fails because length is at least 1.
    return off <= mod_gpu_dma_memory_used && length <= mod_gpu_dma_memory_used - off;
}

// --- Machine-state payload ---

extern "C" uint32_t psx_mod_memory_snapshot_bytes(void) {
    if (mod_memory_used == 0 && mod_gpu_dma_memory_used == 0) return 0;
    return k_header_bytes + mod_memory_used + mod_gpu_dma_memory_used;
}

extern "C" uint32_t psx_mod_memory_layout_cookie(void) {
    if (mod_memory_used == 0 && mod_gpu_dma_memory_used == 0) return 0;
    // Depends on the used counts only, not on what the arenas hold.
    return mod_gpu_dma_memory_used ^ (mod_memory_used * 0x01000193u) ^ 0x4D4F4402u;
}

// The buffer must have room for psx_mod_memory_snapshot_bytes(), with no allocation made between
// asking for the size and writing.
extern "C" void psx_mod_memory_snapshot_write(uint8_t* out) {
    const uint32_t size = psx_mod_memory_snapshot_bytes();
    if (!out || size == 0) return;
    ArenaHeader h{PSX_MOD_MEMORY_SNAPSHOT_VERSION, PSX_MOD_GPU_DMA_MEMORY_CAPACITY, mod_memory_used,
                  mod_gpu_dma_memory_used};
    auto io = Kelvane::SectionIo::writer(out, size);
    header_fields(io, h);
    io.bytes(mod_memory, mod_memory_used);
    io.bytes(mod_gpu_dma_memory, mod_gpu_dma_memory_used);
}

extern "C" int psx_mod_memory_snapshot_validate(const uint8_t* in, uint32_t size) {
    // Loading replaces bytes but never the used counts, so the same amounts must already be
    // allocated. With both arenas empty nothing validates, as the expected size is then 0.
    if (!in || size < k_header_bytes || size != psx_mod_memory_snapshot_bytes()) return 0;
    ArenaHeader h{};
    auto io = Kelvane::SectionIo::reader(in, size);
    header_fields(io, h);
    return io.ok() && h.version == PSX_MOD_MEMORY_SNAPSHOT_VERSION && h.capacity == PSX_MOD_GPU_DMA_MEMORY_CAPACITY &&
           h.mod_used == mod_memory_used && h.gpu_used == mod_gpu_dma_memory_used;
}

extern "C" int psx_mod_memory_snapshot_read(const uint8_t* in, uint32_t size) {
    if (!psx_mod_memory_snapshot_validate(in, size)) return 0;
    if (g_psx_render_pass_active) {
        // Within a pass a load counts as a store, so its pages are journaled first and can be
        // rolled back. Both ranges must succeed before any byte changes. The test for a used count
        // of 0 keeps the minus one from wrapping.
        if (mod_memory_used && !journal_pages(0, (mod_memory_used - 1) / k_page)) return 0;
        if (mod_gpu_dma_memory_used &&
            !journal_pages(k_mod_pages, k_mod_pages + (mod_gpu_dma_memory_used - 1) / k_page))
            return 0;
    }
    std::memcpy(mod_memory, in + k_header_bytes, mod_memory_used);
    std::memcpy(mod_gpu_dma_memory, in + k_header_bytes + mod_memory_used, mod_gpu_dma_memory_used);
    return 1;
}

// --- Render-pass stores ---

// RAM, scratchpad and devices: the render transaction journals those itself.
static int32_t store_outside_arenas(uint32_t address, uint32_t value, uint32_t size) {
    RenderPassStoreContext ctx{memory_get_ram_ptr(), g_psx_ram_size, memory_get_scratchpad_ptr(), 1024, 0,
                               render_pass_mmio_write};
    // With the cache isolated the store is made here, and the flag tells render_pass_store_to so.
    if (memory_isolated()) {
        memory_isolated_store(address, value, size);
        ctx.isolated_cache_absorbed = 1;
    }
    const int32_t r = render_pass_store_to(&ctx, address, value, size);
    // Results in the drop code range are tallied by code; negative ones are not.
    if (r >= 0 && r < int32_t(PSX_RENDER_PASS_DROP_CODES)) ++g_render_pass_dropped_writes[r];
    return r;
}

extern "C" int32_t render_pass_store(uint32_t address, uint32_t value, uint32_t size) {
    if (size != 1 && size != 2 && size != 4) return -1;
    const uint32_t p = address & 0x1FFFFFFFu;
    // RAM goes first, so the arena tests below see only addresses above it.
    if (address > 0xBFFFFFFFu || p < g_psx_ram_size || p < 0x800000u) return store_outside_arenas(address, value, size);
    uint8_t* base = nullptr;
    uint32_t off = 0, used = 0, first_page_id = 0;
    if ((address & 0x1F800000u) == 0x800000u) {
        base = mod_gpu_dma_memory;
        off = (address & 0xFFFFFFu) - 0x800000u;
        used = mod_gpu_dma_memory_used;
        first_page_id = k_mod_pages;
    } else if (p >= 0x1F000000u) {
        base = mod_memory;
        off = p - 0x1F000000u;
        used = mod_memory_used;
    }
    // A store that is only partly inside the used bytes is not split; it goes the outside way
    // whole.
    if (!base || off >= used || size > used - off) return store_outside_arenas(address, value, size);
    // An unaligned store can cross a page border, so the pages of its first and last byte are both
    // journaled. If that fails, nothing is written.
    if (!journal_pages(first_page_id + off / k_page, first_page_id + (off + size - 1) / k_page)) return -1;
    // Lowest byte first: 0x11223344 stores 0x44 at the lowest address.
    for (uint32_t i = 0; i < size; ++i) base[off + i] = uint8_t(value >> (8 * i));
    return 0;
}

extern "C" void render_pass_mmio_write(uint32_t address, uint32_t value, uint32_t size) {
    if (size == 2) mmio_write16(address, value);
    else if (size == 4) mmio_write32(address, value);
    else mmio_write8(address, value);
}

extern "C" uint64_t render_pass_mod_arenas_hash(void) {
    // One running hash goes through both arenas, so byte order matters; with both empty it is this
    // start value.
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint32_t i = 0; i < mod_memory_used && i < PSX_MOD_MEMORY_CAPACITY; ++i)
        h = (h ^ mod_memory[i]) * 0x100000001B3ull;
    for (uint32_t i = 0; i < mod_gpu_dma_memory_used && i < PSX_MOD_GPU_DMA_MEMORY_CAPACITY; ++i)
        h = (h ^ mod_gpu_dma_memory[i]) * 0x100000001B3ull;
    return h;
}

// Empties the log but keeps its memory and capacity for later use.
extern "C" void render_pass_mod_arenas_rollback(void) {
    while (s_rp.n > 0) {
        const JournalPage& r = s_rp.log[--s_rp.n];
        std::memcpy(r.host, r.bytes, k_page);
        // Without this the page would count as journaled in the next pass and its changes could
        // not be undone.
        s_rp.bits[r.page_id / 64] &= ~(uint64_t(1) << (r.page_id % 64));
    }
}

// Test seam: caps the journal's records so a failed growth can be provoked;
// 0 lifts the cap.
extern "C" void render_pass_mod_journal_limit_for_test(uint32_t max_records) { s_rp.max_records = max_records; }

extern "C" void mod_memory_power_on_reset(void) {
    // Only used bytes can be nonzero, so clearing those is enough; it has to happen before the
    // counts go to 0.
    std::memset(mod_memory, 0, mod_memory_used <= PSX_MOD_MEMORY_CAPACITY ? mod_memory_used : 0);
    std::memset(mod_gpu_dma_memory, 0,
                mod_gpu_dma_memory_used <= PSX_MOD_GPU_DMA_MEMORY_CAPACITY ? mod_gpu_dma_memory_used : 0);
    mod_memory_used = mod_gpu_dma_memory_used = 0;
    // Freed before s_rp is cleared, which would lose the pointer. Clearing it also lifts any
    // record limit.
    std::free(s_rp.log);
    s_rp = {};
    g_render_pass_mod_pages = 0;
    std::memset(g_render_pass_dropped_writes, 0, sizeof g_render_pass_dropped_writes);
    g_render_pass_journal_failures = 0;
}
