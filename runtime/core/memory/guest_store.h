// Services on the guest store path: the store filter, kernel patch ranges,
// the watched-variable ring and the guest TTY capture.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/host/env.h"

extern "C" {

// True when the SCPH-1001 image is active and its code copied to RAM offset
// `ram_off` is in place (the RAM word equals the ROM word at `rom_off`).
int psx_bios_code_relocated(uint32_t ram_off, uint32_t rom_off);

// Store filter for a word store to physical RAM address `phys` (mirror applied);
// 1 when the store is dropped.
int psx_store_filter_drops(uint32_t phys, uint32_t value);

// Kernel patch ranges are {start, end} pairs of physical RAM addresses, end
// exclusive, sorted by start. RAM address x compares with ROM byte
// rom_off + (x - lo). Answers 1 when RAM differs from ROM in [from, to) outside
// the ranges; each range skipped adds 1 to *skips.
int psx_kernel_patch_cmp(const uint32_t* ranges, uint32_t count, const uint8_t* ram, const uint8_t* rom, uint32_t lo,
                         uint32_t rom_off, uint32_t from, uint32_t to, uint64_t* skips);
int psx_kernel_patch_ends_at(const uint32_t* ranges, uint32_t count, uint32_t address);
// Same over the ranges cached by the kernel bless.
int psx_kernel_patch_range_ends_at(uint32_t address);

// Zeroes RAM bytes 0x0-0xF (at game start).
void memory_clear_low_boot_scratch(void);

// One word store to the watched game variable (k_watched_game_word in
// runtime/core/game_sites.h): old and new value, who stored it and the DMA state.
struct PsxWatchedWordStore {
    uint64_t seq;
    uint32_t new_value;
    uint32_t old_value;
    uint32_t store_pc;
    uint32_t dma_exec_depth;
    uint32_t dma_channel;
    uint32_t dma_madr;
    uint32_t dma_bcr;
    uint32_t frame;
};
enum : uint32_t { PSX_WATCHED_WORD_RING_SIZE = 32 };
extern PsxWatchedWordStore g_d44_ring[PSX_WATCHED_WORD_RING_SIZE];
extern uint64_t g_d44_seq;
void d44_note(uint32_t old_value, uint32_t new_value);

// Guest console output capture.
void psx_guest_tty_putchar(uint8_t c);
// Copies the newest min(length, total, 65536) bytes in order of arrival.
uint64_t psx_guest_tty_snapshot(char* dst, uint64_t length, uint64_t* total);
void psx_guest_tty_reset(void);
// Machine state: the console line the guest has begun and not yet ended, so
// a resumed run prints the line whole. u32 length (0..256), then the bytes.
enum : uint32_t { PSX_GUEST_TTY_LINE_STATE_BYTES = 4 + 256 };
int psx_guest_tty_line_state_write(uint8_t* out, size_t size);
// 1 when the payload is sound (length at most 256, no line end in the line).
int psx_guest_tty_line_state_valid(const uint8_t* in, size_t size);
// 1 when taken; 0 changes nothing.
int psx_guest_tty_line_state_read(const uint8_t* in, size_t size);

// The watched-word ring and the TTY capture back to empty (the store filter's
// only other state is its cached switch).
void psx_guest_store_power_on_reset(void);

}  // extern "C"

// The memory-card event guard's switch: while it is on (and the game has
// started) any word store into RAM may be one the filter drops.
extern const EnvFlag g_store_filter_card_guard;
inline bool store_filter_card_guard_on(void) { return g_store_filter_card_guard.get() == 1; }
// Whether the filter may drop a word store to physical RAM address p (mirror
// applied) once the game has started: the low boot scratch words, and every
// word while the card guard is on. The rest keep the direct store paths.
inline bool store_filter_may_drop(uint32_t p) { return p <= 15u || store_filter_card_guard_on(); }
