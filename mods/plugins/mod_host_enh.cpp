// The host enhancement request record, its appliers, the internal-resolution
// request and the parsers that turn the built-ins' option texts into values.
#include "mods/plugins/mod_host_enh.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/config/runtime_block_values.h"

namespace {

// Holds what plug-ins ask of the host in three independent places: a record filled one group at a
// time, two applier callbacks, and a separate line count with its own setter and reset. The
// parsers turn option texts into the numbers the request functions store, and a reader takes the
// whole record as a copy. The appliers receive no values, so a request must be in the record
// before an apply call if the applier is to find it there.
PsxHostEnhRequests s_requests = {};
PsxHostEnhLiveApplier s_live_applier = nullptr;
PsxHostEnhResolutionApplier s_resolution_applier = nullptr;
// Independent of s_requests.resolution_lines: psx_host_enh_reset does not clear it, and
// psx_mod_internal_resolution_reset does not touch the record.
uint32_t s_requested_lines = 0;

struct TextValue {
    const char* text;
    int value;
};

// The array length is deduced, so a table needs no terminator or count. Matching is exact and
// case-sensitive: "On" misses "on" and gives the fallback.
template <size_t N>
int lookup(const char* text, const TextValue (&table)[N], int otherwise) {
    if (!text) return otherwise;
    for (const TextValue& t : table)
        if (std::strcmp(text, t.text) == 0) return t.value;
    return otherwise;
}

// One of `allowed`, read as a whole decimal integer; else `otherwise`.
template <size_t N>
int one_of(const char* text, const int (&allowed)[N], int otherwise) {
    long v = 0;
    if (!Kelvane::parse_whole_decimal(text, &v)) return otherwise;
    // The comparison is done in long, so a large value cannot be cut down to an allowed one: where
    // long has 64 bits, 4294967346 does not pass as 50.
    for (int a : allowed)
        if (v == a) return a;
    return otherwise;
}

}  // namespace

namespace Kelvane {
bool parse_whole_decimal(const char* text, long* out) {
    if (!text || !*text) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Rejects overflow, text without digits and trailing characters. strtol itself skips leading
    // spaces and takes a sign, so " 50" and "+50" pass while "50 " and "50%" fail.
    if (errno == ERANGE || end == text || *end != '\0') return false;
    *out = v;
    return true;
}
}  // namespace Kelvane

extern "C" {

// Zero is also a real setting in some fields (image_smoothing 0 is sharp), so readers must check
// the group's requested flag first. The appliers stay registered.
void psx_host_enh_reset(void) { s_requests = PsxHostEnhRequests{}; }

// A later request replaces the whole group. Values are stored unchecked; callers keep to the
// ranges in the header.
void psx_host_enh_request_crt(int screen_kind, int scanlines, int strength) {
    s_requests.crt_requested = 1;
    s_requests.crt_screen_kind = screen_kind;
    s_requests.crt_scanlines = scanlines;
    s_requests.crt_scanline_strength = strength;
}

void psx_host_enh_request_image(int smoothing, int texture_filter, int fmv_filter) {
    s_requests.image_requested = 1;
    s_requests.image_smoothing = smoothing;
    s_requests.image_texture_filter = texture_filter;
    s_requests.image_fmv_filter = fmv_filter;
}

void psx_host_enh_request_audio(void) { s_requests.audio_requested = 1; }

void psx_host_enh_request_rewind(int depth, int interval) {
    s_requests.rewind_requested = 1;
    s_requests.rewind_depth = depth;
    s_requests.rewind_interval = interval;
}

void psx_host_enh_request_resolution(int lines) {
    s_requests.resolution_requested = 1;
    s_requests.resolution_lines = lines;
}

void psx_host_enh_requests(PsxHostEnhRequests* out) {
    if (out) *out = s_requests;
}

void psx_host_enh_set_live_applier(PsxHostEnhLiveApplier applier) { s_live_applier = applier; }
void psx_host_enh_set_resolution_applier(PsxHostEnhResolutionApplier applier) { s_resolution_applier = applier; }

int psx_host_enh_apply_live(void) {
    if (!s_live_applier) return 0;
    s_live_applier();
    return 1;
}

int psx_host_enh_apply_resolution_live(void) { return s_resolution_applier && s_resolution_applier() ? 1 : 0; }

void psx_host_enh_reset_appliers_for_test(void) {
    s_live_applier = nullptr;
    s_resolution_applier = nullptr;
}

int psx_mod_set_internal_resolution(uint32_t lines) {
    // Zero means no request. A negative int passed in converts to a huge unsigned value and is
    // refused; the upper limit also keeps the later cast to int exact.
    if (lines != 0 && (lines < 120 || lines > 8192)) return 0;
    s_requested_lines = lines;
    return 1;
}

int psx_mod_internal_resolution_request(void) { return int(s_requested_lines); }
void psx_mod_internal_resolution_reset(void) { s_requested_lines = 0; }

int psx_host_enh_parse_screen_kind(const char* text) {
    static const TextValue k[] = {{"crt", 1}, {"composite", 2}, {"trinitron", 3}};
    return lookup(text, k, -1);
}

int psx_host_enh_parse_tristate(const char* text) {
    static const TextValue k[] = {{"on", 1}, {"off", 0}};
    return lookup(text, k, -1);
}

int psx_host_enh_parse_strength(const char* text) {
    long v = 0;
    // The range is checked before narrowing to int: "75" gives 75, while "0", "101" and "75%" give
    // 50.
    return Kelvane::parse_whole_decimal(text, &v) && v >= 1 && v <= 100 ? int(v) : 50;
}

int psx_host_enh_parse_smoothing(const char* text) {
    static const TextValue k[] = {{"smooth", 1}, {"sharp", 0}};
    return lookup(text, k, -1);
}

int psx_host_enh_parse_texture_filter(const char* text) {
    // These codes differ from the FMV filter's: 3 is xbr here but bicubic there, and 2 is not used
    // here.
    static const TextValue k[] = {{"nearest", 0}, {"bilinear", 1}, {"xbr", 3}};
    return lookup(text, k, -1);
}

int psx_host_enh_parse_fmv_filter(const char* text) {
    static const TextValue k[] = {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}};
    return lookup(text, k, -1);
}

int psx_host_enh_parse_rewind_depth(const char* text) {
    static const int k[] = {50, 100, 150, 200};
    return one_of(text, k, 50);
}

int psx_host_enh_parse_rewind_interval(const char* text) {
    // 15 is not in the list; the text "15" still yields 15, through the fallback.
    static const int k[] = {1, 4, 8, 12};
    return one_of(text, k, 15);
}

// The preset keys exactly as written: "4K" is no request.
int psx_host_enh_parse_internal_resolution(const char* text) {
    if (!text) return 0;
    if (std::strcmp(text, "default") == 0) return 0;
    for (const Kelvane::PsxIrPreset& p : Kelvane::k_psx_ir_presets)
        if (std::strcmp(text, p.key) == 0) return p.value;
    return 0;
}

}  // extern "C"
