// What plug-ins reach beyond guest memory: the effective disc's registrations
// and files, guest calls, resident CD reads, RAM writes as DMA or host code,
// SPU uploads and private voices, VRAM uploads and texture banks. Emulation
// thread only. Inside a host-output scope of a netplay view session every
// entry point that would change guest-visible state does nothing and answers
// 0 (the exceptions are noted).
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {

// ---- the effective disc ----
// The verified bytes of a resource of the plug-in being called; 1, or 0 with
// both outputs zeroed.
int psx_mod_current_resource_bytes(const char* resource, const uint8_t** data, uint64_t* size);
// During activation only: `sectors` stored 2336-byte sectors (subheader, its
// copy, 2328 data bytes) of a resource, appended after the image as one data
// track; *start receives the first LBA. Nothing is appended on failure.
int psx_mod_append_disc_extent(const char* resource, uint64_t offset, uint32_t sectors, uint32_t* start);
// One audio track to append: from a resource (resource set, source_track 0)
// or an audio track of the image (resource null, offset and sectors 0).
struct PsxModCddaTrackSpec {
    const char* resource;
    uint64_t offset;
    uint32_t sectors;
    uint32_t source_track;  // 1-based
};
// During activation only; all or nothing, 98 tracks at most in all. Each of
// the count outputs is 0 after a failure.
int psx_mod_append_cdda_tracks(const PsxModCddaTrackSpec* specs, uint32_t count, uint32_t* starts, int32_t* lengths);
// During activation only, outside netplay: the callback asked once per
// presented frame whether to change discs (it answers non-zero with the disc
// number in *disc); a later registration replaces it, null removes it.
// Ignored, without a report, when the conditions do not hold.
void psx_mod_set_disc_request_provider(int (*provider)(int* disc));
// Set once the drive is initialised and the disc identified: only then does
// the drive see extents, audio tracks and patches.
void mod_runtime_enable_disc_patches(void);
// A file of the mounted disc as the guest sees it. A null buffer with
// capacity 0 asks for the size only.
int psx_mod_read_disc_file(const char* path, uint8_t* buffer, uint32_t capacity, uint32_t* size);
// The mounted disc's number from the front end, 0 when it gives none.
int psx_mod_mounted_disc(void);

// ---- guest calls ----
// Runs the guest from `entry` until it returns to `ret`, with a0-a3 set; the
// caller's registers are put back and v0 is answered.
uint32_t psx_mod_call_guest(CPUState* cpu, uint32_t entry, uint32_t ret, uint32_t a0, uint32_t a1, uint32_t a2,
                            uint32_t a3);
// As above inside an uncharged window of `budget` cycles (0: no limit): the
// devices stand still and the time is given back, unless the budget ran out
// (*charged 1). Inside another window the call belongs to that one.
uint32_t psx_mod_call_guest_uncharged(CPUState* cpu, uint32_t entry, uint32_t ret, uint32_t a0, uint32_t a1,
                                      uint32_t a2, uint32_t a3, uint32_t budget, uint32_t* charged);
uint32_t psx_mod_call_guest_uncharged_counted(CPUState* cpu, uint32_t entry, uint32_t ret, uint32_t a0, uint32_t a1,
                                              uint32_t a2, uint32_t a3, uint32_t budget, uint32_t* charged,
                                              uint64_t* cycles);

// ---- disc data and RAM ----
// Completes the drive's pending read of `count` sectors at `lba` from memory
// (count x 2048 bytes copied to `destination` as CD DMA); 1 completed.
int psx_mod_resident_cd_read(uint32_t destination, const uint8_t* data, uint32_t lba, uint32_t count);
// One sector delivered as if read from the disc; 1 delivered.
int psx_mod_resident_cd_sector(uint32_t lba, const uint8_t* user2048);
// Word writes as CD DMA (address and length multiples of 4); a negative tag
// keeps them out of the DMA log.
int psx_mod_dma_write_ram(uint32_t address, const uint8_t* data, uint32_t length, int32_t lba_tag);
// Host stores into main RAM; the whole range must lie inside it.
int psx_mod_host_write_ram(uint32_t address, const uint8_t* data, uint32_t length);

// ---- audio ----
int psx_mod_spu_sample_bank(uint32_t bank, const void* adpcm, uint32_t length);
int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank);
int psx_mod_spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* registers, uint32_t mode);
void psx_mod_spu_private_voice_stop(uint32_t mask);
int psx_mod_spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right);
// Applies no host-output test.
uint32_t psx_mod_spu_private_voice_active(void);
// Guest RAM into SPU RAM through the DMA write port; `restore` puts SPUCNT's
// other bits back afterwards with the transfer mode off.
int psx_mod_spu_upload(uint32_t spu_address, uint32_t guest_address, uint32_t bytes, int restore);

// ---- video ----
// A rectangle of 16-bit pixels from guest RAM into VRAM, leaving the GPU as
// the library's LoadImage does.
int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t address);

// ---- texture banks (no host-output test) ----
// Loads a bank's pixels on first use, typically by defining it.
typedef void (*PsxModTextureBankResolver)(uint32_t bank, int* width, int* height);
// 1 defined, or already defined with the same size and pixels.
int psx_mod_define_texture_bank(uint32_t bank, uint32_t width, uint32_t height, const uint16_t* pixels);
void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver);
void psx_mod_set_texture_bank_batching(int on);
// A block of the GPU-packet arena for bank-textured packets (at least 40
// bytes, 16 blocks per process); its guest address, or 0.
uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment);

}  // extern "C"

namespace Kelvane {
// Test only: no banks, arenas, resolver or batching.
void mod_plugin_devices_reset_for_test();
}  // namespace Kelvane
