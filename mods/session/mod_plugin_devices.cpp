// The plug-in entry points that act on devices and guest control flow: guest
// calls, resident CD reads, RAM writes, the SPU, VRAM uploads, and the texture
// banks the renderer draws bank-textured packets from.
#include "mods/session/mod_plugin_devices.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "mods/session/mod_guest_memory.h"
#include "mods/session/mod_runtime.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/gpu/core/gpu.h"

namespace {

// One slot for each value of the low 16 bits of a bank id.
constexpr uint32_t k_bank_slots = 65536;
// Total for the pixels of all banks, 256 MiB. The largest bank, 1024 by 512 at 2 bytes a pixel,
// takes 1 MiB, so 256 of those fit.
constexpr uint32_t k_bank_bytes_limit = 0x10000000;
constexpr uint32_t k_max_arenas = 16;
// The word that must stand right after a packet's nine words before the floats behind it are read.
constexpr uint32_t k_precision_tag = 0x48545031;
// Keeps the byte count within 32 bits: 0x1FFFFF sectors of 2048 bytes are 0xFFFFF800, and one
// sector more would wrap to 0.
constexpr uint32_t k_max_resident_sectors = 0x1FFFFF;
constexpr uint32_t k_spu_upload_limit = 0x80000;

// The bank owns its malloc'd pixels; null pixels mean that the slot is not defined yet.
struct TextureBank {
    uint16_t* pixels;
    uint32_t width;
    uint32_t height;
};
struct PacketArena {
    uint32_t start;  // physical
    uint32_t length;
};

// Banks and arenas live for the process; the table is taken on first use.
TextureBank* s_banks = nullptr;
uint32_t s_bank_bytes = 0;
PsxModTextureBankResolver s_resolve_bank = nullptr;
// Set while the resolver runs, to stop it from being entered again.
bool s_resolving = false;
int32_t s_bank_batching = 0;
PacketArena s_arenas[k_max_arenas];
uint32_t s_arena_count = 0;

bool host_output() { return psx_mod_host_output_scope() != 0; }

// Ids are cut to 16 bits, so 1 and 0x10001 share a slot. calloc leaves every slot undefined, and a
// failed allocation is tried again on the next call. The table never moves, so slot pointers stay
// valid.
TextureBank* bank_slot(uint32_t id) {
    if (!s_banks) s_banks = static_cast<TextureBank*>(std::calloc(k_bank_slots, sizeof(TextureBank)));
    return s_banks ? &s_banks[id & 0xFFFF] : nullptr;
}

// A guest range inside main RAM, below the 0xC0000000 segment.
bool ram_range(uint32_t address, uint32_t length) {
    const uint32_t phys = address & 0x1FFFFFFFu;
    // The order matters: the subtraction cannot wrap once phys is known to be below the RAM size.
    // With 2 MiB of RAM, a range at 0x801FFFFC passes with length 4 and fails with 8.
    return phys < g_psx_ram_size && address < 0xC0000000u && length <= g_psx_ram_size - phys;
}

// The arena holding `need` bytes from the packet at `address`, or null.
const PacketArena* arena_holding(uint32_t address, uint32_t need, uint32_t min_length) {
    const uint32_t phys = address & 0x1FFFFFFFu;
    for (uint32_t i = 0; i < s_arena_count; ++i) {
        const PacketArena& a = s_arenas[i];
        // min_length is held against the size of the whole arena, need against the room left from
        // the packet to the arena's end.
        if (a.length < min_length || a.start > phys) continue;
        // Added in 64 bits, so a large need cannot wrap round and seem to fit.
        if (uint64_t(phys - a.start) + need <= a.length) return &a;
    }
    return nullptr;
}

// Copies the bits; a pointer cast would break the aliasing rules.
float word_float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// What resident_cd_copy writes.
struct ResidentCopy {
    uint32_t destination;
    const uint8_t* data;
    uint32_t lba;
    uint32_t count;
};
// Handed to the drive as the step that moves the data. The record lies on the stack of
// psx_mod_resident_cd_read, so this must run before that call returns.
int resident_cd_copy(void* arg) {
    if (host_output()) return 0;
    const ResidentCopy* c = static_cast<const ResidentCopy*>(arg);
    return dma_host_cdrom_write(c->destination, c->data, c->count * 2048u, int32_t(c->lba)) ? 1 : 0;
}

// The timing bookkeeping an uncharged call gives back: the record's tail from
// the multiply/divide ready cycle on (its layout is fixed).
constexpr size_t k_timing_at = offsetof(CPUState, muldiv_ready_cycle);
// Reaches to the end of CPUState, so a field placed after muldiv_ready_cycle is saved and rolled
// back as well. Only timing fields belong there; a guest register in the tail would lose what the
// call did to it.
constexpr size_t k_timing_bytes = sizeof(CPUState) - k_timing_at;
struct CallTiming {
    uint8_t bytes[k_timing_bytes];
};
void save_timing(const CPUState* cpu, CallTiming* t) {
    std::memcpy(t->bytes, reinterpret_cast<const uint8_t*>(cpu) + k_timing_at, k_timing_bytes);
}
void restore_timing(CPUState* cpu, const CallTiming* t) {
    std::memcpy(reinterpret_cast<uint8_t*>(cpu) + k_timing_at, t->bytes, k_timing_bytes);
}

}  // namespace

// ---- guest calls (guest path: plain C records only) ----

extern "C" uint32_t psx_mod_call_guest(CPUState* cpu, uint32_t entry, uint32_t ret, uint32_t a0, uint32_t a1,
                                       uint32_t a2, uint32_t a3) {
    // Runs a guest function as a subroutine and hides it from the interrupted code: all 32
    // registers, pc, hi and lo are put back afterwards. What the function writes to guest memory
    // stays.
    if (!cpu || host_output()) return 0;
    uint32_t gpr[32];
    std::memcpy(gpr, cpu->gpr, sizeof gpr);
    const uint32_t pc = cpu->pc, hi = cpu->hi, lo = cpu->lo;
    // Registers 4 to 7 are the MIPS argument registers and 31 the return address. The stack
    // pointer is left alone, so only four arguments can be passed.
    cpu->gpr[4] = a0;
    cpu->gpr[5] = a1;
    cpu->gpr[6] = a2;
    cpu->gpr[7] = a3;
    cpu->gpr[31] = ret;
    // Begin and end must pair up, so nothing between them may return early.
    psx_snapshot_host_call_begin();
    psx_dispatch_call(cpu, entry, ret);
    // Taken before the restore below overwrites register 2, the return value.
    const uint32_t v0 = cpu->gpr[2];
    std::memcpy(cpu->gpr, gpr, sizeof gpr);
    cpu->pc = pc;
    cpu->hi = hi;
    cpu->lo = lo;
    psx_snapshot_host_call_end();
    return v0;
}

extern "C" uint32_t psx_mod_call_guest_uncharged_counted(CPUState* cpu, uint32_t entry, uint32_t ret, uint32_t a0,
                                                         uint32_t a1, uint32_t a2, uint32_t a3, uint32_t budget,
                                                         uint32_t* charged, uint64_t* cycles) {
    uint32_t was_charged = 0;
    uint64_t used = 0, v0 = 0;
    if (cpu && !host_output()) {
        CallTiming timing;
        // Saved before the window opens, so that giving it back undoes everything the call adds to
        // the timing fields.
        save_timing(cpu, &timing);
        CycleFreezeState window;
        // When no window opens the guest call still runs, and both outputs report 0.
        const int opened = psx_cycle_uncharged_begin(&window, budget);
        v0 = psx_mod_call_guest(cpu, entry, ret, a0, a1, a2, a3);
        if (opened) {
            // Read while the window is still open.
            used = psx_cycle_uncharged_counted();
            // Nonzero means the cycles are not charged, so the CPU's timing fields go back as
            // well. On 0 the call counts as charged, and its timing must stay to match.
            if (psx_cycle_uncharged_end(&window))
                restore_timing(cpu, &timing);
            else
                was_charged = 1;
        }
    }
    // Both outputs are optional and are also written, as 0, when the call was refused.
    if (charged) *charged = was_charged;
    if (cycles) *cycles = used;
    return uint32_t(v0);
}

extern "C" uint32_t psx_mod_call_guest_uncharged(CPUState* cpu, uint32_t entry, uint32_t ret, uint32_t a0, uint32_t a1,
                                                 uint32_t a2, uint32_t a3, uint32_t budget, uint32_t* charged) {
    return psx_mod_call_guest_uncharged_counted(cpu, entry, ret, a0, a1, a2, a3, budget, charged, nullptr);
}

// ---- disc data and RAM ----

extern "C" int psx_mod_resident_cd_read(uint32_t destination, const uint8_t* data, uint32_t lba, uint32_t count) {
    if (host_output() || (destination & 3) || count == 0 || count > k_max_resident_sectors || !data) return 0;
    ResidentCopy copy{destination, data, lba, count};
    // The drive also gets the last sector of the run: for a count of 3 that is data + 4096.
    return cdrom_resident_complete_read(lba, count, data + size_t(count - 1) * 2048, resident_cd_copy, &copy) ? 1 : 0;
}

extern "C" int psx_mod_resident_cd_sector(uint32_t lba, const uint8_t* user2048) {
    if (host_output()) return 0;
    return cdrom_resident_feed_sector(lba, user2048) ? 1 : 0;
}

extern "C" int psx_mod_dma_write_ram(uint32_t address, const uint8_t* data, uint32_t length, int32_t lba_tag) {
    if (host_output()) return 0;
    return dma_host_cdrom_write(address, data, length, lba_tag) ? 1 : 0;
}

extern "C" int psx_mod_host_write_ram(uint32_t address, const uint8_t* data, uint32_t length) {
    // Null data is accepted only for a length of 0.
    if (host_output() || (!data && length != 0)) return 0;
    if (!ram_range(address, length)) return 0;
    uint32_t i = 0;
    // Single bytes up to a word boundary, then whole words, then the rest. An address ending in 1
    // with length 9 gives 3 bytes, one word and 2 bytes.
    for (; i < length && ((address + i) & 3); ++i) psx_host_write_byte(address + i, data[i]);
    for (; length - i >= 4; i += 4) {
        uint32_t word;
        // The source need not be aligned, since only the guest address was brought to a word
        // boundary.
        std::memcpy(&word, data + i, 4);
        psx_host_write_word(address + i, word);
    }
    for (; i < length; ++i) psx_host_write_byte(address + i, data[i]);
    return 1;
}

// ---- audio ----

extern "C" int psx_mod_spu_sample_bank(uint32_t bank, const void* adpcm, uint32_t length) {
    return host_output() ? 0 : spu_register_sample_bank(bank, adpcm, length);
}
extern "C" int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank) {
    return host_output() ? 0 : spu_bind_next_voice_bank(voice, bank);
}
extern "C" int psx_mod_spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* registers, uint32_t mode) {
    return host_output() ? 0 : spu_private_voice_play(voice, bank, registers, mode);
}
extern "C" void psx_mod_spu_private_voice_stop(uint32_t mask) {
    if (!host_output()) spu_private_voice_stop(mask);
}
extern "C" int psx_mod_spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right) {
    return host_output() ? 0 : spu_private_voice_volume(voice, left, right);
}
// Only reads, so it also answers inside a host-output scope.
extern "C" uint32_t psx_mod_spu_private_voice_active(void) { return spu_private_voice_active(); }

extern "C" int psx_mod_spu_upload(uint32_t spu_address, uint32_t guest_address, uint32_t bytes, int restore) {
    if (host_output()) return 0;
    // The SPU's transfer address register counts in units of 8 bytes, so other addresses cannot be
    // expressed: 0x1010 is written as 0x202.
    if ((spu_address & 7) || spu_address > 0x7FFFF || (guest_address & 3)) return 0;
    if (bytes > k_spu_upload_limit || (bytes & 3) || !ram_range(guest_address, bytes)) return 0;
    spu_write(0x1F801DA6u, uint16_t(spu_address / 8));
    const uint16_t saved = uint16_t(spu_ctrl_read());
    // Bits 4 and 5 of the control register select the transfer mode; they are cleared and set to
    // 2, DMA write, while the other bits keep their value. This must precede the data.
    spu_write(0x1F801DAAu, uint16_t((saved & 0xFFCF) | 0x20));
    for (uint32_t i = 0; i < bytes; i += 4) spu_dma_write(psx_mod_read_word(guest_address + i));
    // Puts the transfer mode to stop, whatever it was before. Without restore the SPU is left in
    // DMA write mode.
    if (restore) spu_write(0x1F801DAAu, uint16_t(saved & 0xFFCF));
    return 1;
}

// ---- video ----

extern "C" int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t address) {
    if (host_output()) return 0;
    // Unlike ram_range, this admits the whole uncached segment and insists on word alignment.
    if ((address & 3) || address > 0xBFFFFFFFu) return 0;
    if (x > 1023 || width < 1 || width > 1024 || y > 511 || height < 1 || height > 512) return 0;
    // Two 16-bit pixels go into a word and an odd count is rounded up: 3 by 3 pixels are 9, so 5
    // words. The GPU waits for that full number before it takes another command.
    const uint32_t words = (width * height + 1) / 2;
    const uint32_t phys = address & 0x1FFFFFFCu;
    if (phys >= g_psx_ram_size || uint64_t(words) * 4 > g_psx_ram_size - phys) return 0;
    gpu_set_gp0_source(address);
    // DMA direction off, then the texture cache is cleared, then the CPU-to-VRAM copy starts with
    // its position and size words. The pixel words must follow directly.
    gpu_write_gp1(0x04000000);
    gpu_write_gp0(0x01000000);
    gpu_write_gp0(0xA0000000);
    gpu_write_gp0((y << 16) | x);
    gpu_write_gp0((height << 16) + width);
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t a = address + i * 4;
        // Set anew for each word, so that every word carries the guest address it came from.
        gpu_set_gp0_source(a);
        gpu_write_gp0(psx_mod_read_word(a));
    }
    // The library turns the CPU-to-GP0 direction on only for larger images.
    if (width * height > 30) gpu_write_gp1(0x04000002);
    return 1;
}

// ---- texture banks ----

extern "C" int psx_mod_define_texture_bank(uint32_t id, uint32_t width, uint32_t height, const uint16_t* pixels) {
    // An id whose low 16 bits are 0 is refused, because 0 stands for no bank in
    // mod_texture_packet_bank.
    if (height == 0 || height > 512 || width == 0 || width > 1024 || (id & 0xFFFF) == 0 || !pixels) return 0;
    TextureBank* b = bank_slot(id);
    if (!b) return 0;
    const uint32_t bytes = width * height * 2;
    // A defined bank never changes: the same size and pixels succeed again, anything else is
    // refused. Pixel pointers already handed out therefore stay valid and keep their contents.
    if (b->pixels) {
        if (b->width != width || b->height != height) return 0;
        return std::memcmp(b->pixels, pixels, bytes) == 0 ? 1 : 0;
    }
    if (uint64_t(s_bank_bytes) + bytes > k_bank_bytes_limit) return 0;
    uint16_t* copy = static_cast<uint16_t*>(std::malloc(bytes));
    if (!copy) return 0;
    // The bank keeps its own copy, so the caller may free or reuse its buffer.
    std::memcpy(copy, pixels, bytes);
    b->pixels = copy;
    b->width = width;
    b->height = height;
    s_bank_bytes += bytes;
    return 1;
}

extern "C" void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver) { s_resolve_bank = resolver; }
extern "C" void psx_mod_set_texture_bank_batching(int on) { s_bank_batching = on ? 1 : 0; }

extern "C" uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment) {
    // The minimum of 40 bytes covers a nine-word packet, 36 bytes, and one more word.
    if (host_output() || length < 40 || s_arena_count >= k_max_arenas) return 0;
    const uint32_t address = psx_mod_gpu_dma_memory_alloc(length, alignment);
    if (!address) return 0;
    // Stored as a physical address, so a packet is found through whichever segment it is
    // addressed.
    s_arenas[s_arena_count++] = {address & 0x1FFFFFFFu, length};
    return address;
}

extern "C" const uint16_t* mod_texture_bank_pixels(uint32_t id, int* width, int* height) {
    if (!width || !height || (id & 0xFFFF) == 0) return nullptr;
    TextureBank* b = bank_slot(id);
    if (!b) return nullptr;
    // A resolver that asks for another bank meanwhile gets no second resolve.
    if (!b->pixels && s_resolve_bank && !s_resolving) {
        s_resolving = true;
        // The resolver is expected to define the bank, which fills this same slot, so the pixels
        // are read again below. What it writes to width and height is replaced by the slot's own
        // values.
        s_resolve_bank(id, width, height);
        s_resolving = false;
    }
    *width = b->pixels ? int(b->width) : 0;
    *height = b->pixels ? int(b->height) : 0;
    return b->pixels;
}

extern "C" int mod_texture_bank_batchable(int bank_selected, int mask_check, int semi) {
    // Any semi value other than 0, 1 and 3 prevents batching, as does the mask check.
    return !mask_check && bank_selected && s_bank_batching && (semi == 0 || semi == 1 || semi == 3) ? 1 : 0;
}

extern "C" uint32_t mod_texture_packet_bank(uint32_t source_addr, const uint32_t* words, uint32_t count) {
    // Nine words with command 0x34 to 0x37 are a shaded, textured triangle. Only packets inside a
    // registered arena are considered further, so the game's own packets never select a bank by
    // stray bits.
    if (count != 9 || !words || (words[0] & 0xFC000000u) != 0x34000000u) return 0;
    if (!arena_holding(source_addr, 36, 0)) return 0;
    // The top bytes of the second and third vertex colours are unused by the GPU and carry the id.
    // With 0x34 in word 3 and 0x12 in word 6 the bank is 0x1234.
    const uint32_t low = words[3] >> 24, high = words[6] >> 24;
    return low | (high << 8);
}

extern "C" int mod_texture_packet_precision(uint32_t source_addr, float* weights, float* positions) {
    // The packet takes bytes 0 to 35, the tag 36 to 39, three weights 40 to 51 and six positions
    // 52 to 75: 76 bytes in all.
    if (!weights || !positions || !arena_holding(source_addr, 76, 80)) return 0;
    if (psx_mod_read_word(source_addr + 36) != k_precision_tag) return 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const float w = word_float(psx_mod_read_word(source_addr + 40 + 4 * i));
        // Weights must lie above 0 and at most 1; infinities and NaN are refused. Values before a
        // bad one have already been written, so the outputs mean something only when the result is
        // 1.
        if (!std::isfinite(w) || !(w > 0.0f) || w > 1.0f) return 0;
        weights[i] = w;
    }
    for (uint32_t i = 0; i < 6; ++i) {
        const float p = word_float(psx_mod_read_word(source_addr + 52 + 4 * i));
        if (!std::isfinite(p) || std::fabs(p) > 2048.0f) return 0;
        positions[i] = p;
    }
    return 1;
}

namespace Kelvane {
void mod_plugin_devices_reset_for_test() {
    if (s_banks) {
        // Frees the pixels of every bank, so pointers from mod_texture_bank_pixels must not be
        // used afterwards.
        for (uint32_t i = 0; i < k_bank_slots; ++i) std::free(s_banks[i].pixels);
        std::free(s_banks);
        s_banks = nullptr;
    }
    s_bank_bytes = 0;
    s_resolve_bank = nullptr;
    s_resolving = false;
    s_bank_batching = 0;
    // Only forgets the arenas; their guest memory is not given back here.
    s_arena_count = 0;
}
}  // namespace Kelvane
