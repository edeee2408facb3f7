// Save states, rewind and the determinism self-check: the machine-state file,
// the save-state slots and their requests, and the safe-point services.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

struct CPUState;

extern "C" {
extern uint32_t g_psx_savestate_pending;  // a save or load request waits
// Set by the state loader after it restored the CPU timing section.
extern int g_boot_state_cpu_timing_restored;

void savestate_poll(CPUState* cpu, uint32_t pc);
void psx_rewind_poll(CPUState* cpu, uint32_t pc);
void psx_selfcheck_poll(CPUState* cpu, uint32_t pc);
int psx_selfcheck_enabled(void);
// Writes the armed boot-state capture once (nothing when none is armed).
void boot_state_trigger_capture(CPUState* cpu);

// ---- machine-state file ------------------------------------------------------------
enum : uint32_t {
    BOOT_STATE_MAGIC = 0x50535842u,  // "BXSP" in file order
    BOOT_STATE_VERSION = 9,
    BOOT_STATE_VERSION_MIN = 7,
    BOOT_STATE_CODEGEN_HASH = 0x1BF58ED4u,
    BOOT_STATE_ABI_TAG = 34,
    BOOT_STATE_CODEGEN_VERSION = 18,
    BOOT_STATE_HEADER_BYTES = 36,
    BOOT_STATE_SECTION_HEADER_BYTES = 16,
    BOOT_STATE_MAX_SECTIONS = 256,
    BOOT_STATE_MAX_FILE_BYTES = 64u << 20,
    BOOT_STATE_PROFILE_XOR = 0xEFC26E8Eu,
    BOOT_STATE_RAM8_COOKIE = 0x384D4252u,
    BOOT_STATE_VRAM_BYTES = 1024 * 512 * 2,
};

// Section ids.
enum : uint32_t {
    BSS_CPU = 1, BSS_RAM = 2, BSS_SCRATCH = 3, BSS_IRQ = 4, BSS_TIMERS = 5, BSS_CYCLES = 6,
    BSS_GPU = 7, BSS_VRAM = 8, BSS_SPU = 9, BSS_SPU_RAM = 10, BSS_CDROM = 11, BSS_DMA = 12,
    BSS_SIO = 13, BSS_DIRTY = 14, BSS_MDEC = 15, BSS_ICACHE = 16, BSS_MOD_MEMORY = 17,
    BSS_GAME_STARTED = 18, BSS_CYCLE_SCALE = 19, BSS_CPU_TIMING = 20, BSS_SPU_CD = 21, BSS_IRQ_TIMING = 22,
    BSS_TTY_LINE = 23,
};
// A section's name for reports; null for an id no section has.
const char* boot_state_section_name(uint32_t id);

// One save: either straight to a file or into a growing buffer.
struct BootStateWriter {
    FILE* file;
    uint8_t* buffer;
    uint64_t used;
    uint64_t capacity;
    int32_t raw;  // never compress, VRAM from the host mirror
};

int boot_state_save_to(BootStateWriter* writer, CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc);
// Written to a temporary file beside the path and renamed over it, so a failed
// save keeps the file that was there; its reason is then boot_state_last_error().
int boot_state_save(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc, const char* path);
// Compressed / raw state in a new malloc'd buffer the caller frees.
int boot_state_save_buffer(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out_buf,
                           size_t* out_len);
int boot_state_save_buffer_raw(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t** out_buf,
                               size_t* out_len);
// 1 when the header allows a load; the failed checks' texts joined by commas.
int boot_state_check_buffer(const uint8_t* buf, size_t len, uint32_t bios_checksum, uint32_t entry_pc,
                            char* reason, size_t reason_size);
// Every section is checked before anything is applied; a device that refuses
// its payload while applying puts the whole machine (and *cpu) back as it was.
int boot_state_load_buffer(const uint8_t* buf, size_t len, uint32_t bios_checksum, uint32_t entry_pc,
                           CPUState* cpu);
int boot_state_load(const char* path, uint32_t bios_checksum, uint32_t entry_pc, CPUState* cpu);
// The reason of the last refused load or failed file save ("" after a
// success), for callers that show it.
const char* boot_state_last_error(void);
// Heap bytes a load's parse holds (the section table and inflated sections):
// now, and the most since the last reset. A load never holds more than
// boot_state_machine_largest_bytes() of sections, every known section at its
// largest valid size.
uint64_t boot_state_load_alloc_live_bytes(void);
uint64_t boot_state_load_alloc_peak_bytes(void);
void boot_state_load_alloc_reset_peak(void);
uint64_t boot_state_machine_largest_bytes(void);

void boot_state_set_capture(const char* path, uint32_t bios_checksum, uint32_t entry_pc);
void boot_state_vram_mirror_reset(void);
uint32_t boot_state_last_vram_dirty_rows(void);
int boot_state_last_vram_incremental(void);
double boot_state_mono_ms(void);
// Mirror, statistics and the armed capture back to power-on.
void boot_state_power_on_reset(void);

// ---- save-state slots and requests --------------------------------------------------
enum : int { SAVESTATE_SLOTS = 12 };
enum : uint32_t {
    SAVESTATE_THUMB_MAGIC = 0x48545350u,  // "PSTH"
    SAVESTATE_THUMB_W = 128,
    SAVESTATE_THUMB_H = 96,
    SAVESTATE_MAX_SLOT_BYTES = 16u << 20,
    SAVESTATE_MAX_BLOB_BYTES = 64u << 20,
};

struct SavestateStatus {
    uint32_t generation;
    int32_t pending;
    int32_t last_ok;
    int32_t last_op;  // 0 save, 1 load
    int32_t last_slot;
};

void savestate_configure(const char* root, uint32_t bios_checksum, uint32_t entry_pc, const char* bios_token,
                         uint32_t builtin_bios_checksum);
void savestate_set_disc_scope(int disc);
int savestate_set_content_scope(const char* digest);
void savestate_set_title_blocked(int flag);
int savestate_title_blocked(void);
const char* savestate_dir(void);
const char* savestate_root_dir(void);
const char* savestate_bios_token(void);
uint32_t savestate_openbios_wordsum(void);
void savestate_get_integrity(uint32_t* out_checksum, uint32_t* out_entry);

int savestate_slot_path(int slot, char* buf, size_t size);
int savestate_slot_exists(int slot);
int savestate_slot_mtime(int slot, time_t* out_time);
int savestate_read_slot(int slot, uint8_t** out_buf, size_t* out_len);
int savestate_write_slot(int slot, const uint8_t* data, size_t len);
int savestate_slot_compatible(int slot, char* reason, size_t size);
// Writes the slot's picture of the display now, marked with the size and CRC
// of the slot's state file; 0 when the slot has no state or the write fails.
int savestate_capture_thumb(int slot);
// 0 as well when the picture is not the state's beside it: its mark names
// another state (a picture of earlier builds, unmarked, must have the state's
// time or be just newer).
int savestate_read_thumb(int slot, uint32_t* pixels, int width, int height);
void savestate_read_hd_residency(int slot);

int savestate_request_save(int slot);
int savestate_request_load(int slot);
int savestate_request_save_protocol(int slot);
int savestate_request_load_protocol(int slot);
int savestate_request_load_blob_protocol(const uint8_t* data, size_t size);
int savestate_pending(void);
int savestate_take_load_completed(void);
int savestate_take_load_failed(void);
int savestate_take_save_failed(void);
uint32_t savestate_last_save_pc(void);
void savestate_get_status(SavestateStatus* out);
int savestate_status_json(char* buf, size_t size);
// Why the last request was refused or failed, as the error stream said it
// (without "savestate: "); empty while it went well or is still queued.
const char* savestate_last_reason(void);
// A resume PC the scheduler can enter.
int savestate_pc_acceptable(uint32_t pc);
// Requests, results and status back to power-on; the configuration (root,
// tokens, checksum, entry) stays, as it belongs to the loaded content.
void savestate_power_on_reset(void);
// Test only: forget the configuration as well.
void savestate_unconfigure_for_test(void);
// Test only: the clock of the save deferral (null: the monotonic clock).
void savestate_set_clock_for_test(double (*now_ms)(void));

// ---- neighbours' services --------------------------------------------------------------
void psx_frontend_on_savestate_refused(int op, int slot, const char* text);
void psx_frontend_on_savestate_notify(int op, int slot, int ok);
void psx_frontend_on_savestate_loaded(void);
// HD-texture residency: a malloc'd blob (0 when there is nothing to keep).
int gpu_hd_textures_residency_save(uint8_t** out, size_t* out_len);
int gpu_hd_textures_residency_load(const uint8_t* data, size_t len);
}
