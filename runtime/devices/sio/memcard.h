// Memory-card images: two 128 KiB cards bound to files and published
// atomically on every accepted sector write.
#pragma once
#include <cstdint>
#include <cstdio>

extern "C" {

enum : uint32_t { MEMCARD_IMAGE_BYTES = 131072, MEMCARD_SECTORS = 1024 };

struct MemcardSlotConfig {
    const char* path;  // may be null or empty: default path
    int enabled;
};
struct MemcardConfig {
    MemcardSlotConfig slots[2];
};
struct MemcardSummary {
    uint32_t exists;
    uint32_t formatted;
    uint32_t blocks_used;
    uint32_t total_blocks;
    uint8_t block_in_use[15];
    int64_t mtime;
    int64_t size;
};
typedef int (*MemcardExtLoadFn)(int slot, const uint8_t* image, const uint8_t* tail, uint32_t tail_length);
typedef int (*MemcardExtSaveFn)(int slot, const uint8_t* image, uint8_t* out, uint32_t capacity);

// Both slots empty and unbound, in memory only: no file is touched. The
// extension codec stays installed.
void memcard_power_on_reset(void);
void memcard_init_slots(const char* dir, const MemcardConfig* config);
void memcard_init(const char* dir);
void memcard_ensure_dir(const char* path);
int load_card_image(int slot, FILE* file);
void memcard_format(uint8_t* image);
int memcard_format_file(const char* path);
int memcard_is_present(int slot);
int memcard_read_sector(int slot, uint32_t sector, uint8_t* out);
int memcard_write_sector(int slot, uint32_t sector, const uint8_t* data);
void memcard_flush(int slot);
// A written sector into the file at once, the fsync left until the card has
// been quiet a moment (or memcard_flush_all): the game's save path.
void memcard_write_through(int slot);
// Both cards written and on disk, with every write-through before.
void memcard_flush_all(void);
int memcard_last_flush_result(int slot);
void memcard_set_extension_codec(MemcardExtLoadFn load, MemcardExtSaveFn save);
int memcard_extension_codec_active(void);
int memcard_summary_path(const char* path, MemcardSummary* out);
int memcard_debug_info(int slot, char* path_out, uint32_t path_cap, uint8_t* first_two, int* present, int* dirty);
uint32_t memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t length, uint8_t* out);
int memcard_export_raw(int slot, uint8_t* out);
int memcard_import_raw(int slot, const uint8_t* image);
int memcard_rebind_dir(const char* dir);
void memcard_rebind_paths(const char* path1, const char* path2);
int memcard_rebind_path(int slot, const char* path);
void memcard_reload_bound(void);
}
