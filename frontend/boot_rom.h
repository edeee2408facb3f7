// Boot with the project's own boot ROM: disc insertion with the boot file's
// entry found ahead, and the hand-over through which the ROM enters a
// side-loaded program after installing its kernel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/include/cpu_state.h"

// File name of the boot ROM beside the tools.
#define BOOT_ROM_FILE_NAME "kelvane-bootrom.bin"

// Puts the disc image (CUE/BIN, ISO or CHD) in the drive. The boot file named
// by SYSTEM.CNF (else PSX.EXE) is looked up with the runtime's reader so that
// game-start detection fires at its entry; *entry gets it, 0 when the disc
// names none (the ROM then reports why). 0 with a reason when the image
// cannot be opened.
int boot_insert_disc(const char* path, uint32_t* entry, char* err, size_t err_size);
// The entry of that boot file without mounting the disc; 0 when there is none.
uint32_t boot_disc_entry_pc(const char* path);
// What a save state records as the program it belongs to: "disc:" and a digest
// of the image's layout, volume and boot file, or "exe:" and the file's
// SHA-256; empty when the file cannot be read.
std::string boot_disc_identity(const char* path);
std::string boot_exe_identity(const char* path);

// Physical RAM address and magic of the hand-over record the ROM checks at reset.
enum : uint32_t { BOOT_ROM_HANDOVER = 0xF800, BOOT_ROM_HANDOVER_MAGIC = 0x4C53564Bu };

// After a side-load: records the program's PC, GP and SP for the ROM and moves
// the CPU to the reset vector. The ROM installs its kernel, then enters the
// program in the same state.
void boot_rom_handover(CPUState* cpu);

// The boot file path that a SYSTEM.CNF text names ("DIR/FILE.EXE"), empty when
// it has no usable BOOT line.
const char* boot_cnf_boot_path(const char* text, size_t length, char* out, size_t out_size);
