// Guest addresses of the translated game and of its BIOS that generic code
// must recognise. The runtime is built for one game; its knowledge of that
// game's code lives here, one named constant per address, so device and core
// files name no bare game address.
#pragma once
#include <cstdint>

// ---- Interpreter and dispatch sites ----
// Game routine entered both from the dispatcher and from interpreted code; the
// interpreter counts its entries per frame for the debug server.
inline constexpr uint32_t k_game_probe_reentry_fn = 0x8001A954u;
// Game routine reached through the dirty-RAM dispatcher; entries counted per frame.
inline constexpr uint32_t k_game_probe_dispatch_fn = 0x80046264u;
// The game's callback table (eleven words) and the mask word after it, printed
// in the misaligned-address report.
inline constexpr uint32_t k_game_callback_table = 0x800DFEE0u;
inline constexpr uint32_t k_game_callback_mask = 0x800DFF0Cu;
// Game check (physical) that hangs on a jump to itself 8 bytes on when v1 != v0; interpreted fetches branch past it.
inline constexpr uint32_t k_game_spin_check_phys = 0x98BC0u;


// ---- Store filter, exceptions and device-register sites ----
namespace Kelvane {

// A BIOS routine the SCPH-1001 kernel copies into low RAM: its store PC as the
// guest sees it, and the RAM and ROM offsets whose words match while the copy
// is in place.
struct RelocatedBiosSite {
    uint32_t pc;
    uint32_t ram_off;
    uint32_t rom_off;
};

// Kernel code whose stores to RAM bytes 0x0-0xF (the game's boot scratch) are
// dropped once the game has started.
inline constexpr RelocatedBiosSite k_low_scratch_store_drop = {0x00000F00u, 0xF00u, 0x10A00u};
// Store PCs whose stores to RAM word 0 are dropped once the game has started,
// whatever the BIOS image: two in the game's code, four in the ROM.
inline constexpr uint32_t k_word0_store_drops[] = {
    0x80012434u,  // game
    0x800125ACu,  // game
    0xBFC04E90u,  // ROM
    0xBFC04EF0u,  // ROM
    0xBFC05164u,  // ROM
    0xBFC0D634u,  // ROM
};
// Shell routines copied into RAM whose stores to word 0 are dropped while the copy is in place.
inline constexpr RelocatedBiosSite k_word0_relocated_store_drops[] = {
    {0x80056EB4u, 0x56EB4u, 0x3EEB4u},
    {0x800585E4u, 0x585E4u, 0x405E4u},
    {0x80058788u, 0x58788u, 0x40788u},
    {0x80059C50u, 0x59C50u, 0x41C50u},
};
// Kernel event delivery: the store that re-arms a delivered memory-card event block.
inline constexpr RelocatedBiosSite k_card_event_rearm_store = {0x00001CE4u, 0x1CE4u, 0x117E4u};
// Shell GPU command routine: its GP0 store sends the packet word at a0 - 4.
inline constexpr RelocatedBiosSite k_shell_gp0_packet_store = {0x80050B1Cu, 0x50B1Cu, 0x38B1Cu};

// A game variable sampled at every interrupt delivery and watched on every
// word store, for diagnostics (kseg0 address and physical address).
inline constexpr uint32_t k_watched_game_word = 0x80079D44u;
inline constexpr uint32_t k_watched_game_word_phys = k_watched_game_word & 0x1FFFFFFFu;

// Kernel tables the thread switch reads: the process block pointer, and the
// thread block array with its size in bytes.
inline constexpr uint32_t k_bios_process_table_ptr = 0x108u;
inline constexpr uint32_t k_bios_thread_table_ptr = 0x110u;
inline constexpr uint32_t k_bios_thread_table_size = 0x114u;

}  // namespace Kelvane


// ---- GPU presentation sites ----
// Resume points of the game's interrupt checks at which a netplay session
// holds a deferred present back instead of flushing it.
constexpr uint32_t k_present_hold_resume_pc_a = 0x8006CD54u;  // first present hold point
constexpr uint32_t k_present_hold_resume_pc_b = 0x800768C8u;  // second present hold point


// ---- Frame-generation shapes ----
// The largest screen box (guest pixels) of a primitive that moves on its own
// and is redrawn alone over a reprojection: the game's cars.
inline constexpr int k_game_mover_max_w = 96;
inline constexpr int k_game_mover_max_h = 64;
