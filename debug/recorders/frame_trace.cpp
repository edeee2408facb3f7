// Per-frame trace ring, its exporters and the frame_trace command. Everything
// runs on the emulation thread, so nothing is locked.
#include "debug/recorders/frame_trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/server/debug_server_core.h"
#include "runtime/host/env.h"

namespace {

// Keeps one timing record per frame in a ring and exports the newest ones as JSON, Chrome trace
// events or CSV. A frame begins with psx_frame_trace_open, is filled in by the setters, and
// reaches the ring at psx_frame_trace_commit; setters called with no record open do nothing.
// Sequence numbers start at 1 and choose the slot, which lets the exporters find a range by
// counting back from the last commit. The command handler runs an exporter twice, first to measure
// and then to fill.
constexpr uint32_t k_u32_max = 0xFFFFFFFFu;

// Opening is refused while a record is open, so opened is either equal to committed or one ahead.
// The newest record in the ring therefore has committed as its sequence number, and select_range
// depends on that.
struct FrameTrace {
    bool enabled, configured;
    uint32_t capacity;
    FrameTraceClock clock;
    FrameTraceRecord open_rec;
    bool is_open;
    uint64_t opened, committed, missing;
    uint64_t high_water;
    uint64_t last_published_ms;
    bool publish_seen;
    char runtime[128];
    uint32_t target_period_us;
};
FrameTrace s_ft = {false, false, FRAME_TRACE_DEFAULT, nullptr, {}, false, 0, 0, 0, 0, 0, false, {}, 0};
// Always the largest capacity; only the first `capacity` slots are used.
FrameTraceRecord s_ring[FRAME_TRACE_MAX];

// The position is the stage number given to psx_frame_trace_add. The strings double as JSON keys
// and CSV headings, so moving one relabels data for whoever reads the exports.
const char* const k_stage_names[FRAME_TRACE_STAGES] = {
    "guest_sim",     "pair_total",    "eye_begin_l",   "eye_guest_l", "eye_end_l",    "eye_restore_l",
    "eye_begin_r",   "eye_guest_r",   "eye_end_r",     "eye_restore_r", "xr_wait_frame", "xr_begin_frame",
    "xr_acquire",    "xr_wait_image", "xr_copy",       "xr_release",  "xr_end_frame", "pose_age",
    "hud_capture",   "hud_draw",      "hud_readback",  "game_env",    "game_world",   "game_text",
    "game_traverse", "game_icon",     "game_submit",   "game_laser",  "game_select"};
// Entry i names bit i of the flags, so the order has to follow the FRAME_FLAG_ bits and the count
// has to match the loop in psx_frame_trace_flag_names.
const char* const k_flag_names[] = {"published", "stale", "shed", "failed", "xr_empty",
                                    "scene", "io", "no_telemetry", "baseline_reused", "xr_repeat"};

void ensure_configured(void) {
    if (!s_ft.configured) psx_frame_trace_configure_from_env();
}

// At most 23 characters and a terminator.
void copy_text(char (&dst)[24], const char* text) {
    // strncpy writes no terminator when the text fills the space, hence the line below. It pads
    // shorter text with zeros, so nothing of an earlier note remains.
    std::strncpy(dst, text, sizeof dst - 1);
    dst[sizeof dst - 1] = 0;
}

uint32_t add_saturating(uint32_t a, uint64_t b) {
    // The sum is formed in 64 bits: 0xFFFFFFF0 plus 0x20 gives 0x100000010, which is held at
    // 0xFFFFFFFF where 32 bits would have wrapped to 0x10.
    const uint64_t sum = uint64_t(a) + b;
    return sum > k_u32_max ? k_u32_max : uint32_t(sum);
}

// Formats at pos when out is non-null and pos < size, else only measures;
// returns pos plus the formatted length.
int app(char* out, int size, int pos, const char* format, ...) __attribute__((format(printf, 4, 5)));
int app(char* out, int size, int pos, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n;
    // Text that overruns is cut but still counted. With size 10 and pos 8, adding "abcd" stores
    // one character and the terminator and returns 12; later calls then only measure, so the final
    // position is the length the whole text needs.
    if (out && pos < size)
        n = std::vsnprintf(out + pos, size_t(size - pos), format, ap);
    else
        n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    return n < 0 ? pos : pos + n;
}

// JSON string contents of text, at most `limit` characters, cut before an
// escape that would not fit.
void escape(const char* text, char* out, size_t limit) {
    // The limit leaves out the terminator, so out needs limit + 1 bytes. Null text gives an empty
    // string, and bytes from 0x80 up pass through unchanged.
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        char piece[8];
        size_t len;
        if (*p == '"' || *p == '\\') {
            piece[0] = '\\';
            piece[1] = char(*p);
            len = 2;
        } else if (*p == '\n') {
            piece[0] = '\\';
            piece[1] = 'n';
            len = 2;
        } else if (*p < 0x20) {
            std::snprintf(piece, sizeof piece, "\\u%04x", *p);
            len = 6;
        } else {
            piece[0] = char(*p);
            len = 1;
        }
        if (n + len > limit) break;
        std::memcpy(out + n, piece, len);
        n += len;
    }
    out[n] = 0;
}

// The walked sequence range for the newest max records.
void select_range(int max, uint64_t* first, uint64_t* last) {
    const uint64_t available = s_ft.committed < s_ft.capacity ? s_ft.committed : s_ft.capacity;
    const uint64_t n = max > 0 && uint64_t(max) < available ? uint64_t(max) : available;
    *first = s_ft.committed - n + 1;
    *last = s_ft.committed;
}

// Checks that the slot still holds the requested record. It may not after the capacity changes,
// since old records then sit where the new modulus does not look; callers skip a null. The number
// must be at least 1.
const FrameTraceRecord* slot_for(uint64_t seq) {
    const FrameTraceRecord* r = &s_ring[(seq - 1) % s_ft.capacity];
    return r->seq == seq ? r : nullptr;
}

// A null buffer is a valid request to measure, even with size 0. A real buffer of size 0 is
// refused, as it has no room for a terminator.
bool bad_target(const char* out, int size) { return size < 0 || (out && size == 0); }

}  // namespace

// The switches seed the trace's own state, which starts over when they are re-read.
static void forget_configuration(void) {
    // The next call that checks the configuration reads the switches again. Records and counters
    // are left as they are.
    s_ft.configured = false;
    s_ft.enabled = false;
    s_ft.capacity = FRAME_TRACE_DEFAULT;
}

extern "C" void psx_frame_trace_configure_from_env(void) {
    env_on_reset(forget_configuration);
    s_ft.configured = true;
    s_ft.enabled = env_flag("PSX_FRAME_TRACE", ENV_NONZERO, 0) != 0;
    // A value below 64 leaves the capacity alone. Others are limited to FRAME_TRACE_MAX and
    // rounded up by doubling from 64, so 100 becomes 128 and 300 becomes 512. FRAME_TRACE_MAX must
    // itself be a power of two for the result to stay within s_ring.
    if (const int64_t want = env_int("PSX_FRAME_TRACE_CAP", 0, 64, INT64_MAX, ENV_BASE_PREFIX); want >= 64) {
        uint32_t c = 64;
        while (c < std::min<int64_t>(want, FRAME_TRACE_MAX)) c <<= 1;
        s_ft.capacity = c;
    }
}

extern "C" int psx_frame_trace_enabled(void) {
    ensure_configured();
    return s_ft.enabled ? 1 : 0;
}

extern "C" int psx_frame_trace_set_enabled(int on) {
    // Reads the environment first; otherwise a later first read would overwrite the choice made
    // here.
    ensure_configured();
    s_ft.enabled = on != 0;
    return s_ft.enabled ? 1 : 0;
}

extern "C" void psx_frame_trace_set_clock(FrameTraceClock fn) { s_ft.clock = fn; }

// Labels the exports. The period is taken on each call while tracing is on, whereas a null runtime
// keeps the earlier name.
extern "C" void psx_frame_trace_session(const char* runtime, uint32_t target_period_us) {
    if (!psx_frame_trace_enabled()) return;
    s_ft.target_period_us = target_period_us;
    if (runtime && std::strcmp(runtime, s_ft.runtime) != 0) {
        std::strncpy(s_ft.runtime, runtime, sizeof s_ft.runtime - 1);
        s_ft.runtime[sizeof s_ft.runtime - 1] = 0;
    }
}

// Forgets all records and starts numbering at 1 again. An open record is dropped uncommitted. The
// enabled switch, the capacity and the clock survive.
extern "C" void psx_frame_trace_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_ft.high_water = 0;
    s_ft.missing = 0;
    s_ft.committed = 0;
    s_ft.opened = 0;
    s_ft.publish_seen = false;
    s_ft.last_published_ms = 0;
    s_ft.is_open = false;
    s_ft.runtime[0] = 0;
    s_ft.target_period_us = 0;
}

// Returns 1 when a record was started, and 0 when tracing is off or one is already open, in which
// case the open record is left untouched.
extern "C" int psx_frame_trace_open(void) {
    ensure_configured();
    if (!s_ft.enabled || s_ft.is_open) return 0;
    FrameTraceRecord& r = s_ft.open_rec;
    r = {};
    r.seq = s_ft.opened + 1;
    // Eyes are numbered 0 and 1, so a zeroed field would read as a failure of eye 0.
    r.eye_failed = -1;
    const uint64_t now = s_ft.clock ? s_ft.clock() : 0;
    // Times never run backwards: after 500, a clock reading of 480 is recorded as 500. The age
    // computed at commit is an unsigned subtraction and would wrap without this. With no clock
    // set, the time stays at the high-water mark.
    r.open_ms = now > s_ft.high_water ? now : s_ft.high_water;
    s_ft.high_water = r.open_ms;
    ++s_ft.opened;
    s_ft.is_open = true;
    return 1;
}

// Repeated calls for one stage add up within the frame. An unknown stage number is ignored, so it
// cannot write outside the array.
extern "C" void psx_frame_trace_add(uint32_t stage, uint32_t us) {
    if (!s_ft.is_open || stage >= FRAME_TRACE_STAGES) return;
    s_ft.open_rec.stages_us[stage] = add_saturating(s_ft.open_rec.stages_us[stage], us);
}

extern "C" void psx_frame_trace_ids(uint64_t guest_frame, uint64_t guest_cycle) {
    if (!s_ft.is_open) return;
    s_ft.open_rec.guest_frame = guest_frame;
    s_ft.open_rec.guest_cycle = guest_cycle;
}

extern "C" void psx_frame_trace_attempt(uint64_t attempt, uint32_t shed, uint32_t shed_ms) {
    if (!s_ft.is_open) return;
    s_ft.open_rec.attempt = attempt;
    s_ft.open_rec.shed = shed;
    s_ft.open_rec.shed_ms = shed_ms;
    // A shed frame may rightly have no stage times; this flag stops the commit from counting it as
    // missing telemetry.
    if (shed) s_ft.open_rec.flags |= FRAME_FLAG_SHED;
}

// A published frame takes source 1 even if psx_frame_trace_source chose another before. An
// unpublished one is marked stale, and also failed when a non-empty reason is given.
extern "C" void psx_frame_trace_result(int published, uint64_t pair_id, int eye_failed, const char* reason) {
    if (!s_ft.is_open) return;
    FrameTraceRecord& r = s_ft.open_rec;
    r.pair_id = pair_id;
    r.eye_failed = eye_failed < 0 ? -1 : eye_failed;
    if (published) {
        r.flags |= FRAME_FLAG_PUBLISHED;
        r.source = 1;
        return;
    }
    r.flags |= FRAME_FLAG_STALE;
    if (reason && reason[0]) {
        r.flags |= FRAME_FLAG_FAILED;
        copy_text(r.failure, reason);
    }
}

extern "C" void psx_frame_trace_source(uint8_t source) {
    // The first non-zero source stays, so this cannot replace the 1 set by a published result.
    if (s_ft.is_open && s_ft.open_rec.source == 0) s_ft.open_rec.source = source;
}

extern "C" void psx_frame_trace_draw(int eye, uint32_t prims, uint32_t tex_prims) {
    if (!s_ft.is_open || (eye != 0 && eye != 1)) return;
    FrameTraceRecord& r = s_ft.open_rec;
    (eye == 0 ? r.prims_l : r.prims_r) = prims;
    (eye == 0 ? r.tex_prims_l : r.tex_prims_r) = tex_prims;
    // The unsuffixed counts take the values of the latest call, whichever eye it was for; they are
    // not the sum of both eyes.
    r.prims = prims;
    r.tex_prims = tex_prims;
}

extern "C" void psx_frame_trace_eye_cycles(int eye, uint32_t cycles) {
    if (!s_ft.is_open || (eye != 0 && eye != 1)) return;
    (eye == 0 ? s_ft.open_rec.cycles_l : s_ft.open_rec.cycles_r) = cycles;
}

// Both values accumulate over the frame, so several calls may be made. The 32-bit count saturates.
extern "C" void psx_frame_trace_gpu(uint64_t bytes, uint32_t count) {
    if (!s_ft.is_open) return;
    s_ft.open_rec.tex_bytes += bytes;
    s_ft.open_rec.vram_leaks = add_saturating(s_ft.open_rec.vram_leaks, count);
}

extern "C" void psx_frame_trace_xr_cadence(uint32_t delta_us, int fresh) {
    if (!s_ft.is_open) return;
    s_ft.open_rec.xr_display_delta_us = delta_us;
    s_ft.open_rec.xr_submit_fresh = fresh != 0;
    if (!fresh) s_ft.open_rec.flags |= FRAME_FLAG_XR_REPEAT;
}

extern "C" void psx_frame_trace_flag(uint32_t bits) {
    if (s_ft.is_open) s_ft.open_rec.flags |= bits;
}

extern "C" void psx_frame_trace_note(const char* text) {
    if (s_ft.is_open && text) copy_text(s_ft.open_rec.note, text);
}

// Shares the note field with psx_frame_trace_note, so the later text of the two wins. A null text
// sets the flag and keeps the note.
extern "C" void psx_frame_trace_io(const char* text) {
    if (!s_ft.is_open) return;
    s_ft.open_rec.flags |= FRAME_FLAG_IO;
    if (text) copy_text(s_ft.open_rec.note, text);
}

// Completes the derived fields, then stores the record. Without an open record it does nothing, so
// a commit with no successful open adds no entry.
extern "C" void psx_frame_trace_commit(void) {
    if (!s_ft.is_open) return;
    FrameTraceRecord& r = s_ft.open_rec;
    bool any = false;
    for (uint32_t v : r.stages_us) any = any || v != 0;
    // Having every stage at zero normally means that nothing was measured, so such frames are
    // flagged and counted; shed ones are exempt.
    if (!any && !(r.flags & FRAME_FLAG_SHED)) {
        r.flags |= FRAME_FLAG_NO_TELEMETRY;
        ++s_ft.missing;
    }
    if (r.flags & FRAME_FLAG_PUBLISHED) {
        s_ft.last_published_ms = r.open_ms;
        s_ft.publish_seen = true;
        r.pair_age_ms = 0;
    } else if (s_ft.publish_seen) {
        // Age of the last published pair at this frame's opening: published at 1000 and opened at
        // 1033 gives 33. Before the first publication the field keeps the zero from
        // psx_frame_trace_open.
        r.pair_age_ms = r.open_ms - s_ft.last_published_ms;
    }
    // Once the ring is full, this overwrites the oldest record, the one exactly capacity frames
    // earlier.
    s_ring[(r.seq - 1) % s_ft.capacity] = r;
    ++s_ft.committed;
    s_ft.is_open = false;
}

// Does not read the switches itself, so it gives the default until another call has configured the
// trace.
extern "C" uint32_t psx_frame_trace_capacity(void) { return s_ft.capacity; }
extern "C" uint64_t psx_frame_trace_committed(void) { return s_ft.committed; }
extern "C" uint64_t psx_frame_trace_missing(void) { return s_ft.missing; }
// Records overwritten so far: 100 commits at capacity 64 make 36.
extern "C" uint64_t psx_frame_trace_dropped(void) {
    return s_ft.committed > s_ft.capacity ? s_ft.committed - s_ft.capacity : 0;
}

// Copies the newest records, oldest of them first, and returns how many were copied. A max of 0
// must be turned away here, because select_range would take it as all records and the copy would
// run past the caller's buffer.
extern "C" uint32_t psx_frame_trace_read(FrameTraceRecord* out, uint32_t max) {
    if (!out || max == 0 || s_ft.committed == 0) return 0;
    uint64_t first = 0, last = 0;
    // select_range takes an int, so larger requests are held at its maximum and do not turn
    // negative.
    select_range(max > 0x7FFFFFFFu ? 0x7FFFFFFF : int(max), &first, &last);
    uint32_t n = 0;
    for (uint64_t seq = first; seq <= last; ++seq)
        if (const FrameTraceRecord* r = slot_for(seq)) out[n++] = *r;
    return n;
}

extern "C" const char* psx_frame_trace_stage_name(int index) {
    return index >= 0 && index < int(FRAME_TRACE_STAGES) ? k_stage_names[index] : "?";
}

// Joins the names of the set bits with a bar, so flags 5 gives "published|shed". All ten together
// take 84 characters, which fits the exporters' 160-byte buffers. Bits above the tenth are
// ignored.
extern "C" const char* psx_frame_trace_flag_names(uint32_t flags, char* buf, int size) {
    if (!buf || size <= 0) return "";
    buf[0] = 0;
    size_t pos = 0;
    for (uint32_t i = 0; i < 10; ++i) {
        if (!(flags & (1u << i))) continue;
        const char* sep = pos ? "|" : "";
        const size_t want = std::strlen(sep) + std::strlen(k_flag_names[i]);
        // One byte is held back for the terminator, so a name that does not fit is cut and the
        // result remains a valid string.
        const size_t room = size_t(size) - 1 - pos;
        char piece[32];
        std::snprintf(piece, sizeof piece, "%s%s", sep, k_flag_names[i]);
        const size_t take = want < room ? want : room;
        std::memcpy(buf + pos, piece, take);
        pos += take;
        buf[pos] = 0;
        if (take < want) break;
    }
    return buf;
}

// Returns the length of the complete text without its terminator, even when the buffer was too
// small; a result of size or more means the output was cut. A refused target gives 0.
extern "C" int psx_frame_trace_to_json(char* out, int size, int max) {
    if (bad_target(out, size)) return 0;
    char runtime[256];
    escape(s_ft.runtime, runtime, 255);
    int pos = app(out, size, 0,
                  "{\"enabled\":%s,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,\"missing\":%llu,"
                  "\"runtime\":\"%s\",\"target_period_us\":%u,\"records\":[",
                  s_ft.enabled ? "true" : "false", s_ft.capacity, (unsigned long long)s_ft.committed,
                  (unsigned long long)psx_frame_trace_dropped(), (unsigned long long)s_ft.missing, runtime,
                  s_ft.target_period_us);
    uint64_t first = 0, last = 0;
    select_range(max, &first, &last);
    bool any = false;
    for (uint64_t seq = first; seq <= last && s_ft.committed; ++seq) {
        const FrameTraceRecord* r = slot_for(seq);
        if (!r) continue;
        // Stored texts have at most 23 characters, but a control character grows to six when
        // escaped, so long escaped text is cut at 55.
        char failure[56], note[56];
        escape(r->failure, failure, 55);
        escape(r->note, note, 55);
        pos = app(out, size, pos,
                  "%s{\"seq\":%llu,\"open_ms\":%llu,\"guest_frame\":%llu,\"guest_cycle\":%llu,\"attempt\":%llu,"
                  "\"pair_id\":%llu,\"pair_age_ms\":%llu,\"source\":%u,\"eye_failed\":%d,\"shed\":%u,\"shed_ms\":%u,"
                  "\"prims\":%u,\"tex_prims\":%u,\"prims_l\":%u,\"prims_r\":%u,\"tex_prims_l\":%u,\"tex_prims_r\":%u,"
                  "\"cycles_l\":%u,\"cycles_r\":%u,\"vram_leaks\":%u,\"tex_bytes\":%llu,\"flags\":%u,"
                  "\"xr_display_delta_us\":%u,\"xr_submit_fresh\":%u,\"failure\":\"%s\",\"note\":\"%s\","
                  "\"stages_us\":{",
                  any ? "," : "", (unsigned long long)r->seq, (unsigned long long)r->open_ms,
                  (unsigned long long)r->guest_frame, (unsigned long long)r->guest_cycle,
                  (unsigned long long)r->attempt, (unsigned long long)r->pair_id,
                  (unsigned long long)r->pair_age_ms, r->source, r->eye_failed, r->shed, r->shed_ms, r->prims,
                  r->tex_prims, r->prims_l, r->prims_r, r->tex_prims_l, r->tex_prims_r, r->cycles_l, r->cycles_r,
                  r->vram_leaks, (unsigned long long)r->tex_bytes, r->flags, r->xr_display_delta_us,
                  r->xr_submit_fresh, failure, note);
        for (uint32_t s = 0; s < FRAME_TRACE_STAGES; ++s)
            pos = app(out, size, pos, "%s\"%s\":%u", s ? "," : "", k_stage_names[s], r->stages_us[s]);
        pos = app(out, size, pos, "}}");
        any = true;
    }
    return app(out, size, pos, "]}");
}

// Writes one complete event per non-zero stage. Stages are laid end to end in index order, since a
// record holds durations and no start times; the bars show how long each took, not when it ran.
extern "C" int psx_frame_trace_to_chrome_json(char* out, int size, int max) {
    if (bad_target(out, size)) return 0;
    int pos = app(out, size, 0, "{\"traceEvents\":[");
    uint64_t first = 0, last = 0;
    select_range(max, &first, &last);
    bool any = false;
    for (uint64_t seq = first; seq <= last && s_ft.committed; ++seq) {
        const FrameTraceRecord* r = slot_for(seq);
        if (!r) continue;
        char flags[160];
        psx_frame_trace_flag_names(r->flags, flags, sizeof flags);
        // Trace events count in microseconds. A frame opened at 5 ms with stages of 200, 0 and 300
        // gives bars at 5000 and 5200, and the empty stage draws none.
        uint64_t ts = r->open_ms * 1000;
        for (uint32_t s = 0; s < FRAME_TRACE_STAGES; ++s) {
            const uint32_t dur = r->stages_us[s];
            if (dur) {
                pos = app(out, size, pos,
                          "%s{\"name\":\"%s\",\"ph\":\"X\",\"ts\":%llu,\"dur\":%u,\"pid\":1,\"tid\":1,"
                          "\"args\":{\"seq\":%llu,\"attempt\":%llu,\"pair_id\":%llu,\"flags\":\"%s\"}}",
                          any ? "," : "", k_stage_names[s], (unsigned long long)ts, dur, (unsigned long long)r->seq,
                          (unsigned long long)r->attempt, (unsigned long long)r->pair_id, flags);
                any = true;
            }
            ts += dur;
        }
    }
    return app(out, size, pos, "]}");
}

// Heading and rows are separate format strings, so a new column has to go into both at the same
// place. The column headed streak_ms carries shed_ms.
extern "C" int psx_frame_trace_to_csv(char* out, int size, int max) {
    if (bad_target(out, size)) return 0;
    int pos = app(out, size, 0,
                  "seq,open_ms,guest_frame,guest_cycle,attempt,pair_id,pair_age_ms,source,eye_failed,flags,shed,"
                  "streak_ms,prims,tex_prims,prims_l,prims_r,tex_prims_l,tex_prims_r,cycles_l,cycles_r,vram_leaks,"
                  "tex_bytes,xr_display_delta_us,xr_submit_fresh");
    for (uint32_t s = 0; s < FRAME_TRACE_STAGES; ++s) pos = app(out, size, pos, ",%s", k_stage_names[s]);
    pos = app(out, size, pos, ",failure,note\n");
    uint64_t first = 0, last = 0;
    select_range(max, &first, &last);
    for (uint64_t seq = first; seq <= last && s_ft.committed; ++seq) {
        const FrameTraceRecord* r = slot_for(seq);
        if (!r) continue;
        char flags[160];
        psx_frame_trace_flag_names(r->flags, flags, sizeof flags);
        pos = app(out, size, pos, "%llu,%llu,%llu,%llu,%llu,%llu,%llu,%u,%d,\"%s\",%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%llu,%u,%u",
                  (unsigned long long)r->seq, (unsigned long long)r->open_ms, (unsigned long long)r->guest_frame,
                  (unsigned long long)r->guest_cycle, (unsigned long long)r->attempt,
                  (unsigned long long)r->pair_id, (unsigned long long)r->pair_age_ms, r->source, r->eye_failed,
                  flags, r->shed, r->shed_ms, r->prims, r->tex_prims, r->prims_l, r->prims_r, r->tex_prims_l,
                  r->tex_prims_r, r->cycles_l, r->cycles_r, r->vram_leaks, (unsigned long long)r->tex_bytes,
                  r->xr_display_delta_us, r->xr_submit_fresh);
        for (uint32_t s = 0; s < FRAME_TRACE_STAGES; ++s) pos = app(out, size, pos, ",%u", r->stages_us[s]);
        pos = app(out, size, pos, ",\"%s\",\"%s\"\n", r->failure, r->note);
    }
    return pos;
}

// Goes further than psx_frame_trace_reset by dropping the clock, so frames opened afterwards are
// stamped 0 until a clock is set again.
extern "C" void psx_frame_trace_power_on_reset(void) {
    psx_frame_trace_reset();
    s_ft.clock = nullptr;
}

extern "C" void handle_frame_trace(int id, const char* line) {
    int32_t max = json_get_int(line, "max", 240);
    // Negative requests become 0, which the exporters take as all retained records.
    if (max < 0) max = 0;
    char format[16] = "json";
    json_get_str(line, "format", format, sizeof format);
    // A format other than "chrome" gets the JSON export.
    const bool chrome = std::strcmp(format, "chrome") == 0;
    // Measuring pass. The filling pass below must use the same max and run before the trace
    // changes, or the text could outgrow its allocation.
    const int len = chrome ? psx_frame_trace_to_chrome_json(nullptr, 0, max) : psx_frame_trace_to_json(nullptr, 0, max);
    if (len <= 0) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"frame trace export failed\"}", id);
        return;
    }
    char* text = static_cast<char*>(std::malloc(size_t(len) + 1));
    if (!text) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"out of memory\"}", id);
        return;
    }
    if (chrome)
        psx_frame_trace_to_chrome_json(text, len + 1, max);
    else
        psx_frame_trace_to_json(text, len + 1, max);
    // Allows twelve bytes for each byte of format, where the longest JSON escape of one byte takes
    // six.
    char echoed[2 * sizeof format * 6];
    debug_json_escape(format, echoed, sizeof echoed);
    // The extra 512 bytes hold the wrapper: its fixed keys, the counters and the echoed format.
    const size_t reply_size = size_t(len) + 512;
    char* reply = static_cast<char*>(std::malloc(reply_size));
    if (!reply) {
        std::free(text);
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"out of memory\"}", id);
        return;
    }
    std::snprintf(reply, reply_size,
                  "{\"id\":%d,\"ok\":true,\"enabled\":%s,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,"
                  "\"missing\":%llu,\"format\":\"%s\",\"max\":%d,\"trace\":%s}",
                  id, s_ft.enabled ? "true" : "false", s_ft.capacity, (unsigned long long)s_ft.committed,
                  (unsigned long long)psx_frame_trace_dropped(), (unsigned long long)s_ft.missing, echoed, int(max),
                  text);
    debug_server_send_line(reply);
    std::free(reply);
    std::free(text);
}
