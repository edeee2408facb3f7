// Host enhancement requests: what the built-in plug-ins ask of the session's
// look, audio, rewind and internal resolution. The front end zeroes the record
// at each session start, reads it after activation (-1 or a group flag of 0
// keeps the user's own setting) and registers the appliers that take a change
// made during play. Main (emulation) thread only.
#pragma once
#include <cstdint>

extern "C" {

struct PsxHostEnhRequests {
    int crt_requested;
    int crt_screen_kind;        // 1 crt, 2 composite, 3 trinitron, -1 no preference
    int crt_scanlines;          // 1 on, 0 off, -1 no preference
    int crt_scanline_strength;  // percent, 1..100
    int image_requested;
    int image_smoothing;       // 1 smooth, 0 sharp, -1 no preference
    int image_texture_filter;  // 0 nearest, 1 bilinear, 3 xbr, -1 no preference
    int image_fmv_filter;      // 0 nearest, 1 bilinear, 2 sharp, 3 bicubic, -1 no preference
    int audio_requested;
    int rewind_requested;
    int rewind_depth;     // 50, 100, 150 or 200
    int rewind_interval;  // 1, 4, 8, 12 or 15
    int resolution_requested;
    int resolution_lines;  // 0 none, 1 native, lines, -1 match the display, -2 automatic
};

void psx_host_enh_reset(void);
void psx_host_enh_request_crt(int screen_kind, int scanlines, int strength);
void psx_host_enh_request_image(int smoothing, int texture_filter, int fmv_filter);
void psx_host_enh_request_audio(void);
void psx_host_enh_request_rewind(int depth, int interval);
void psx_host_enh_request_resolution(int lines);
// Copies the record; nothing for a null pointer.
void psx_host_enh_requests(PsxHostEnhRequests* out);

typedef void (*PsxHostEnhLiveApplier)(void);
typedef int (*PsxHostEnhResolutionApplier)(void);
void psx_host_enh_set_live_applier(PsxHostEnhLiveApplier applier);
void psx_host_enh_set_resolution_applier(PsxHostEnhResolutionApplier applier);
// 1 after calling the look applier; 0 when none is registered.
int psx_host_enh_apply_live(void);
// 1 when a resolution applier is registered and took the change.
int psx_host_enh_apply_resolution_live(void);

// An internal-resolution request in display lines: 0 or 120..8192 are taken
// (1), anything else refused (0) with nothing changed.
int psx_mod_set_internal_resolution(uint32_t lines);
int psx_mod_internal_resolution_request(void);
void psx_mod_internal_resolution_reset(void);

// Option texts to request values; null counts as absent, and anything not
// listed gives the fallback (never an error).
int psx_host_enh_parse_screen_kind(const char* text);          // else -1
int psx_host_enh_parse_tristate(const char* text);             // "on"/"off", else -1
int psx_host_enh_parse_strength(const char* text);             // 1..100, else 50
int psx_host_enh_parse_smoothing(const char* text);            // else -1
int psx_host_enh_parse_texture_filter(const char* text);       // else -1
int psx_host_enh_parse_fmv_filter(const char* text);           // else -1
int psx_host_enh_parse_rewind_depth(const char* text);         // 50/100/150/200, else 50
int psx_host_enh_parse_rewind_interval(const char* text);      // 1/4/8/12, else 15
int psx_host_enh_parse_internal_resolution(const char* text);  // preset keys, else 0

// Test only: no appliers registered (the front end registers them once).
void psx_host_enh_reset_appliers_for_test(void);
}

namespace Kelvane {
// A whole base-10 integer (strtol's reading, every character consumed, no
// overflow); false leaves *out alone.
bool parse_whole_decimal(const char* text, long* out);
}  // namespace Kelvane
