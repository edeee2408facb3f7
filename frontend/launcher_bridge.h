// Flat records and callbacks through which a launcher checks the user's disc,
// BIOS and memory-card files. Plain fields only: neither side sees the other's
// classes, and text handed out lives until the process ends.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

struct VivovaLauncherCMemcard {
    uint8_t formatted;
    uint8_t reserved[3];
    uint32_t used_blocks;
    uint8_t block_used[15];
};

struct VivovaLauncherCDiscVerify {
    char serial[16];
    char region[8];
    int32_t iso_found;
    int32_t verdict;  // 1 expected game, 2 expected game with another image CRC, 3 refused
    int32_t reserved0;
    int32_t checked;
    char title[65];
    char message[160];
    int32_t reserved1;
    int32_t regional_pick;
};

struct VivovaLauncherCBiosVerify {
    int32_t ok;
    int32_t crc_mismatch;
    char message[160];
    int32_t action_needed;
    int32_t alt_ok;
};

struct VivovaLauncherCDisc {
    int32_t number;
    const char* label;
    const char* path;
};

typedef void (*VivovaLauncherProgressFn)(void* user, float fraction, const char* text);

// 1 when the record was filled; 0 for a null record or an empty path.
int ae_disc_verify(const char* path, VivovaLauncherCDiscVerify* out);
// 1 when the record was filled (every refusal included); 0 for a null record.
int ae_bios_verify(const char* path, VivovaLauncherCBiosVerify* out);
// 1 when the record was filled (a missing file gives zeros); 0 for a null
// argument or an empty path.
int ae_memcard_inspect(const char* path, VivovaLauncherCMemcard* out);
// Runs tools/prepare_disc.py (found upward from the executable) with python3
// on a 2448-byte-sector dump; 1 with the prepared image's path in out_path.
int ae_prepare_disc(const char* source, char* out_path, size_t out_size, char* err, size_t err_size);
// Builds the BIOS module for a known retail image; 1 when it is ready.
int ae_bios_prepare(const char* path, char* err, size_t err_size, VivovaLauncherProgressFn progress, void* user);
}

// The launch state the callbacks read (the start-up sequence sets it).
extern const char* g_lnch_argv0;
extern uint32_t g_lnch_expected_crc;
extern bool g_lnch_has_crc;
// Whether the game can be generated and rebuilt here (never in this build).
extern bool g_lnch_can_regenerate;
