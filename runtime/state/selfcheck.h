// Determinism self-check: every so many frames, snapshot the machine, record a
// span of frames (pads and digests), then restore and re-simulate the span
// three times and compare the digests part by part.
#pragma once
#include <cstddef>
#include <cstdint>

struct CPUState;

extern "C" {
struct SelfcheckSettings {
    int on;
    uint32_t interval;  // 120 .. 1,000,000
    uint32_t span;      // 4 .. 120
    int fault;
    uint32_t prime;      // 0 .. 4
    int mash;
    uint32_t mash_rate;  // 1 .. 100
    uint32_t mash_seed;  // never 0
};
// PSX_RB_SELFCHECK and its companions, clamped.
void psx_selfcheck_read_settings(SelfcheckSettings* out);

void psx_selfcheck_init(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_pc);
int psx_selfcheck_resim_active(void);
int psx_selfcheck_replay_input(void);
int psx_selfcheck_input_locked(void);
int psx_selfcheck_defer_present(void);
void psx_selfcheck_note_pad(int port, uint16_t buttons, uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3, uint8_t type);
int psx_selfcheck_mash_override(uint16_t* word);
void psx_selfcheck_finish_frame(int hold);
void psx_selfcheck_flush_load(void);
// The frame tick of a headless host: the mash word onto pad 0 when it is on,
// then the frame step and the present point.
void psx_selfcheck_headless_frame(void);

struct SelfcheckStats {
    int phase;  // 0 off, 1 idle, 2 armed, 3 recording, 4 load pending, 5 replaying
    uint32_t boundary, next_window, window_no;
    uint32_t passed, failed;
    uint32_t cold, cold_first, warm, warm_first, drift;
    char last_abort[64];
    char last_fail_parts[132];
};
void psx_selfcheck_get_stats(SelfcheckStats* out);
// Everything back to off; nothing is read from the environment here.
void psx_selfcheck_power_on_reset(void);
// The register differences as the logs show them ("r4=ref/now", blank
// separated, at most 12 entries); returns the number of entries.
int psx_selfcheck_gpr_diff_text(const uint32_t* ref, const uint32_t* now, char* out, size_t size);
// Test only: the boundary at which the next window may arm.
void psx_selfcheck_set_next_window_for_test(uint32_t boundary);

// Neighbours' services.
int overlay_loader_set_load_freeze(int flag);
int overlay_loader_load_frozen(void);
int overlay_loader_registered_count(void);
void overlay_loader_clear_lazy_miss(void);
void psx_frontend_on_rb_snap_loaded(void);
}
