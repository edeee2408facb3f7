// IPS, IPS32 and BPS patches applied in memory to a source image.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
// Largest patched image these functions build (IPS32 offsets reach 4 GiB, BPS
// may name any 64-bit size): a patch asking for more is refused. Four times
// the largest cartridge the launcher plays (64 MiB), so a few bytes of patch
// can never ask for a gigabyte.
enum : uint64_t { ROM_PATCH_OUTPUT_LIMIT = 256ull << 20 };

// Each returns true with a new heap block (release it with free) and its
// length; on failure nothing is written to the outputs and nothing stays
// allocated. The source and the patch are never modified.
bool rom_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                     uint8_t** out_data, size_t* out_size);
bool ips_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size, uint8_t** out_data,
               size_t* out_size);
bool bps_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size, uint8_t** out_data,
               size_t* out_size);
// 0 none (also null or under 4 bytes), 1 IPS, 2 IPS32 (5 bytes needed), 3 BPS.
int ips_detect_format(const uint8_t* data, size_t length);

// Tests count and fail allocations; null restores malloc and realloc.
void rom_patch_set_allocator_for_test(void* (*alloc_fn)(size_t), void* (*realloc_fn)(void*, size_t));
}
