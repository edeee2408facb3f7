// Bus services until the memory map is built: plain RAM and scratchpad only,
// everything else reads 0 and drops writes.
#include "runtime/core/memory.h"

#include <cstring>

// Serves guest memory from two host arrays. The sized reads and writes go through rd and wr, which
// ask locate for a host pointer; a null result makes a read return 0 and a write do nothing. The
// RAM mask must stay one less than a power-of-two size, because locate uses it to fold mirrors.
uint32_t g_psx_ram_size = 0x200000;
uint32_t g_psx_ram_mask = 0x1FFFFF;
uint32_t i_stat = 0;
uint32_t i_mask = 0;
static uint8_t s_ram[0x800000];
static uint8_t s_scratch[0x400];

extern "C" uint8_t* memory_get_ram_ptr(void) { return s_ram; }
extern "C" uint8_t* memory_get_scratchpad_ptr(void) { return s_scratch; }
extern "C" uint32_t memory_get_ram_bytes(void) { return g_psx_ram_size; }

// Strips the segment bits, folds RAM mirrors, then rounds down to the access size, which must be a
// power of two. A word at 0x80200006 becomes 0x00200006, folds to 6 and lands on offset 4.
static uint8_t* locate(uint32_t a, uint32_t size) {
    uint32_t p = a & 0x1FFFFFFF;
    if (a >= 0xC0000000u) return nullptr;
    if (p < 0x800000) return s_ram + (p & g_psx_ram_mask & ~(size - 1));
    if ((p & 0x1FFFFC00) == 0x1F800000) return s_scratch + (p & 0x3FF & ~(size - 1));
    return nullptr;
}
static uint32_t rd(uint32_t a, uint32_t size) {
    uint8_t* p = locate(a, size);
    uint32_t v = 0;
    if (p) std::memcpy(&v, p, size);
    return v;
}
static void wr(uint32_t a, uint32_t v, uint32_t size) {
    if (uint8_t* p = locate(a, size)) std::memcpy(p, &v, size);
}
extern "C" uint32_t psx_read_word(uint32_t a) { return rd(a, 4); }
extern "C" uint32_t psx_read_half(uint32_t a) { return rd(a, 2); }
extern "C" uint32_t psx_read_byte(uint32_t a) { return rd(a, 1); }
extern "C" void psx_write_word(uint32_t a, uint32_t v) { wr(a, v, 4); }
extern "C" void psx_write_half(uint32_t a, uint32_t v) { wr(a, v, 2); }
extern "C" void psx_write_byte(uint32_t a, uint32_t v) { wr(a, v, 1); }
extern "C" void psx_host_write_word(uint32_t a, uint32_t v) { psx_write_word(a, v); }
extern "C" uint32_t psx_gpu_packet_key(uint32_t a) { return a & g_psx_ram_mask & 0x7FFFFCu; }
