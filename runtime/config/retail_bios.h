// Where a retail BIOS dump is looked for near the program and the project: the
// folders tried below each start folder and the file names tried in each, in
// order, and what the dump the code generator expects looks like.
#pragma once
#include <cstdint>

inline constexpr uint64_t k_retail_bios_size = 524288;
inline constexpr uint32_t k_retail_bios_expected_crc32 = 0x37157331u;  // SCPH-1001
// "" is the start folder itself.
inline constexpr const char* k_retail_bios_folders[] = {"bios", "", "system", "firmware", "kelvane/bios",
                                                        "kelvane-v4/bios"};
inline constexpr const char* k_retail_bios_names[] = {"SCPH1001.BIN", "scph1001.bin", "SCPH-1001.BIN",
                                                      "scph-1001.bin"};
