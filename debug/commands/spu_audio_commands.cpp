// The sound processor, its memory and event ring, and the audio trace from the
// SPU to the host output. Only spu_events_reset changes anything. These
// commands name a failure `err`.
#include <cstdint>
#include <cstdlib>

#include "debug/commands/device_handlers.h"
#include "debug/commands/device_text.h"
#include "debug/server/debug_host.h"
#include "runtime/devices/spu/audio_trace.h"
#include "runtime/devices/spu/spu.h"

using debug_cmd::clamp_i32;
using debug_cmd::ReplyText;
using debug_cmd::send_err;

namespace {

// The width of uint64_t's underlying type differs between platforms, while %llu requires unsigned
// long long, so 64-bit counters go through ull before they enter a variadic argument list.
typedef unsigned long long ull;

// Shared by the header and the 24 voice rows: 16384 / 24 leaves about 680 bytes a row, where a row
// takes roughly 300. Recheck this when adding members to the row.
constexpr size_t k_voices_text = 16384;
constexpr uint32_t k_voices = 24;
constexpr const char* k_dump_failed = "dump failed (bad tap/path or empty ring)";

// Kind 0 and kinds past the table both give "?", so the reply cannot tell them apart. A new kind
// needs its name in the table and a higher limit: today 5 gives "IRQ" and 6 gives "?".
const char* spu_event_kind(uint8_t kind) {
    static const char* const names[] = {"?", "KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
    return kind < 6 ? names[kind] : "?";
}

const char* audio_event_kind(uint16_t kind) {
    static const char* const names[] = {"?",      "REG",    "RENDER",  "SKIP", "UNDERRUN", "MUTE",
                                        "UNMUTE", "CD_PUSH", "DMA",     "XA_ZERO", "SINK_DROP"};
    // The 11 must equal the number of names above: 10 gives "SINK_DROP", 11 falls back to "?"
    // instead of reading past the table.
    return kind < 11 ? names[kind] : "?";
}

}  // namespace

// Merges two snapshots taken one after the other: members up to cd_underflow_frames come from
// SpuDebugInfo, those from pmon onwards from SpuGlobalState. The main volumes here are signed
// decimals of the half-volume fields, whereas handle_spu_voices prints the global state's volumes
// in hex.
extern "C" void handle_spu_status(int id, const char*) {
    SpuDebugInfo d{};
    SpuGlobalState g{};
    spu_debug_info(&d);
    spu_get_global_state(&g);
    // Arguments are matched to the format by position alone, so a member added to the text needs
    // its argument at the same place in the list, cast to the type its conversion expects.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"active_mask\":\"0x%06X\",\"main_l\":%d,\"main_r\":%d,"
        "\"cd_l\":%d,\"cd_r\":%d,\"key_on_count\":%u,\"render_frames\":%llu,\"nonzero_frames\":%llu,"
        "\"last_peak\":%d,\"peak\":%d,\"cd_frames\":%u,\"cd_push_frames\":%llu,\"cd_overflow_frames\":%llu,"
        "\"cd_underflow_frames\":%llu,\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\","
        "\"irq_flag\":%u,\"irq_addr\":\"0x%05X\",\"reverb_on\":%u,\"reverb_mbase\":\"0x%05X\","
        "\"reverb_cur\":\"0x%05X\",\"capture_pos\":\"0x%03X\",\"noise_lfsr\":\"0x%04X\",\"sweep_l_mask\":\"0x%06X\","
        "\"sweep_r_mask\":\"0x%06X\",\"sweep_main\":%u}",
        id, d.spucnt & 0xFFFFu, d.active_mask, d.main_vol_left_half, d.main_vol_right_half, d.cd_vol_left,
        d.cd_vol_right, d.key_on_count, ull(d.render_frames), ull(d.nonzero_frames), int32_t(d.last_peak),
        int32_t(d.peak), d.cd_frames_queued, ull(d.cd_frames_pushed), ull(d.cd_frames_dropped),
        ull(d.cd_underflow_frames), g.pmon, g.non, g.eon, g.endx, unsigned(g.irq_flag), g.irq_addr,
        unsigned(g.reverb_enable), g.reverb_base, g.reverb_cur, g.capture_pos, unsigned(g.noise_lfsr),
        g.sweep_left_mask, g.sweep_right_mask, g.main_sweep_bits);
}

extern "C" void handle_spu_voices(int id, const char*) {
    ReplyText t(k_voices_text);
    if (!t.ok()) return send_err(id, "alloc");
    SpuGlobalState g{};
    spu_get_global_state(&g);
    t.add("{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"main_l\":\"0x%04X\",\"main_r\":\"0x%04X\",\"kon\":\"0x%06X\","
          "\"koff\":\"0x%06X\",\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\","
          "\"active_mask\":\"0x%06X\",\"voices\":[",
          id, unsigned(g.spucnt), unsigned(g.main_vol_left), unsigned(g.main_vol_right), g.kon_latch, g.koff_latch,
          g.pmon, g.non, g.eon, g.endx, g.active_mask);
    // The global state is read once before the loop and each voice separately inside it, so the
    // header masks and the rows are successive reads, not one joint snapshot.
    for (uint32_t v = 0; v < k_voices; ++v) {
        SpuVoiceState s{};
        spu_get_voice_state(v, &s);
        // start and loop are held in units of 8 bytes and are scaled to byte addresses, so a start
        // of 0x0200 prints as 0x01000. cur_addr and repeat_addr are printed unscaled. "active"
        // carries the state number itself, not a value reduced to 0 or 1.
        t.add("%s{\"v\":%u,\"active\":%d,\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\",\"pitch\":\"0x%04X\","
              "\"start\":\"0x%05X\",\"loop\":\"0x%05X\",\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\","
              "\"cur_addr\":\"0x%05X\",\"repeat_addr\":\"0x%05X\",\"flags\":\"0x%02X\",\"sample_idx\":%d,"
              "\"phase\":\"0x%04X\",\"env\":\"0x%04X\",\"env_phase\":%d,\"vol_cur_l\":%d,\"vol_cur_r\":%d}",
              v ? "," : "", v, int32_t(s.state), unsigned(s.vol_left), unsigned(s.vol_right), unsigned(s.pitch),
              uint32_t(s.start) * 8u, uint32_t(s.repeat) * 8u, unsigned(s.adsr1), unsigned(s.adsr2), s.cur_addr,
              s.repeat_addr, unsigned(s.block_flags), int32_t(s.block_pos), unsigned(s.pitch_counter_lo),
              unsigned(s.env_level), int32_t(s.adsr_phase), s.cur_vol_left, s.cur_vol_right);
    }
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_spu_ram(int id, const char* line) {
    const uint32_t addr = uint32_t(json_get_int(line, "addr", 0));
    // The upper limit of 4096 is also the size of the stack buffer below; raise both together or
    // the peek could write past it.
    const uint32_t len = uint32_t(clamp_i32(json_get_int_min(line, "len", 16, 1), 1, 4096));
    uint8_t bytes[4096];
    // got, not len, drives everything after this: the reply size, the reported length and the hex
    // loop. The buffer is not cleared, so bytes beyond got must not be read.
    const uint32_t got = spu_ram_peek(addr, bytes, len);
    // Two hex digits a byte, one terminator and 128 bytes for the JSON around them: a full
    // 4096-byte read needs 8192 + 1 + 128 = 8321.
    ReplyText t(size_t(got) * 2 + 1 + 128);
    if (!t.ok()) return send_err(id, "alloc");
    t.add("{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"", id, addr, got);
    for (uint32_t i = 0; i < got; ++i) t.add("%02X", bytes[i]);
    t.add("\"}");
    debug_server_send_line(t.text());
}

// Copies events into a temporary heap array, then formats them into a reply sized by the number
// really returned. The array belongs to this function, so each way out after its allocation has to
// free it.
extern "C" void handle_spu_events(int id, const char* line) {
    const uint32_t count = uint32_t(clamp_i32(json_get_int(line, "count", 256), 1, 4096));
    SpuEvent* events = static_cast<SpuEvent*>(std::calloc(count, sizeof(SpuEvent)));
    if (!events) return send_err(id, "alloc");
    const uint32_t n = spu_event_get(events, count);
    // Allows 256 bytes a row plus 256 for the frame around them, so the largest request, 4096
    // events, takes 1,048,832 bytes.
    ReplyText t(size_t(n) * 256 + 256);
    if (!t.ok()) {
        std::free(events);
        return send_err(id, "alloc");
    }
    // "total" comes from the event counter while "count" is the number of rows that follow, so a
    // client can see when the list holds fewer events than were recorded.
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id, ull(spu_event_total()), n);
    for (uint32_t i = 0; i < n; ++i) {
        const SpuEvent& e = events[i];
        t.add("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"v\":%d,\"pitch\":\"0x%04X\",\"addr\":\"0x%05X\","
              "\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\",\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
              i ? "," : "", ull(e.seq), e.frame, spu_event_kind(e.kind), int32_t(e.voice), unsigned(e.pitch), e.address,
              unsigned(e.adsr1), unsigned(e.adsr2), unsigned(e.vol_left), unsigned(e.vol_right));
    }
    // The rows are already text inside t, so the array can go before the reply is sent.
    std::free(events);
    t.add("]}");
    debug_server_send_line(t.text());
}

extern "C" void handle_spu_events_reset(int id, const char*) {
    spu_event_reset();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

// Gathers three sources into one reply: the audio trace counters, the host output's own figures
// and the SPU output queue. The word "underruns" therefore appears twice: the top-level one is
// counted by the trace, the one inside "out" by the host.
extern "C" void handle_audio_stats(int id, const char*) {
    AudioTraceStats s{};
    audio_trace_get_stats(&s);
    // These start at zero so that the reply has defined values even if the host leaves some of
    // them unwritten.
    double fill_ms = 0, target_ms = 0, correction = 0;
    uint64_t underruns = 0, overflows = 0;
    int legacy = 0;
    int32_t host_rate = 0;
    const int active = debug_host()->audio_out_stats(&fill_ms, &target_ms, &underruns, &overflows, &correction,
                                                     &legacy, &host_rate);
    ReplyText t(2048);
    if (!t.ok()) return send_err(id, "alloc");
    t.add("{\"id\":%d,\"ok\":true,\"taps\":[", id);
    // The position in this table is the tap number: it indexes the per-tap arrays in the stats and
    // is passed to audio_trace_tap_rate, which handle_audio_wav also calls with its "tap" key.
    static const char* const names[] = {"spu_out", "cd_in", "host"};
    for (uint32_t k = 0; k < 3; ++k)
        t.add("%s{\"name\":\"%s\",\"frames\":%llu,\"nonzero\":%llu,\"audible\":%llu,\"peak\":%d,\"rate\":%d}",
              k ? "," : "", names[k], ull(s.frames[k]), ull(s.nonzero_frames[k]), ull(s.loud_frames[k]),
              int32_t(s.peak[k]), audio_trace_tap_rate(k));
    t.add("],\"pump_calls\":%llu,\"pump_skips\":%llu,\"underruns\":%llu,\"queue_hiwater\":%u,\"queue_lowater\":%u,"
          "\"mutes\":%llu,\"unmutes\":%llu,\"events_total\":%llu,\"out\":{\"active\":%d,\"mode\":\"%s\","
          "\"host_rate\":%d,\"fill_ms\":%.1f,\"target_ms\":%.1f,\"underruns\":%llu,\"overflow_drops\":%llu,"
          "\"correction\":%.5f},\"spu_out\":{\"queued\":%u,\"drops\":%llu}}",
          ull(s.pump_calls), ull(s.pump_skips), ull(s.underruns), s.queue_hiwater, s.queue_lowater, ull(s.mute_events),
          ull(s.unmute_events), ull(s.events), active, legacy ? "legacy-push" : "bridge-pull", host_rate, fill_ms,
          target_ms, ull(underruns), ull(overflows), correction, uint32_t(spu_output_available()),
          ull(spu_output_overflow_drops()));
    debug_server_send_line(t.text());
}

// Writes part of one tap to a WAV file. The name is checked before the dump is attempted, and a
// refused name and a failed dump give the same error text, so a client cannot tell from the reply
// which of the two happened.
extern "C" void handle_audio_wav(int id, const char* line) {
    char path[512];
    if (!json_get_str(line, "path", path, sizeof path)) return send_err(id, "missing path");
    const int32_t tap = json_get_int(line, "tap", 0);
    // The default of -1 becomes the largest 64-bit value when cast for the dump call, and a count
    // of 0 is passed through as 0; the dump function interprets both.
    const int64_t start = debug_cmd::auto_base_key(line, "start", -1);
    const int64_t count = debug_cmd::auto_base_key(line, "count", 0);
    // A dump may only ever land in the working folder.
    if (!debug_bare_file_name(path) || debug_request_value_cut()) return send_err(id, k_dump_failed);
    const int64_t frames = audio_trace_dump_wav(uint32_t(tap), path, uint64_t(start), uint32_t(count));
    // A negative result is the failure signal, so zero frames is still reported as a success.
    if (frames < 0) return send_err(id, k_dump_failed);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tap\":%d,\"frames\":%lld,\"rate\":%d,\"tap_total\":%llu}", id, tap,
                          (long long)frames, audio_trace_tap_rate(uint32_t(tap)), ull(audio_trace_tap_total(uint32_t(tap))));
}

// Works like handle_spu_events, with the same duty to free the array, but allows 8192 events at
// 192 bytes a row: 1,573,120 bytes at most with the 256 for the frame.
extern "C" void handle_audio_events(int id, const char* line) {
    const uint32_t count = uint32_t(clamp_i32(json_get_int(line, "count", 256), 1, 8192));
    AudioTraceEvent* events = static_cast<AudioTraceEvent*>(std::calloc(count, sizeof(AudioTraceEvent)));
    if (!events) return send_err(id, "alloc");
    const uint32_t n = audio_trace_events_get(events, count);
    ReplyText t(size_t(n) * 192 + 256);
    if (!t.ok()) {
        std::free(events);
        return send_err(id, "alloc");
    }
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id, ull(audio_trace_events_total()), n);
    for (uint32_t i = 0; i < n; ++i) {
        const AudioTraceEvent& e = events[i];
        // "smp" is the frame count of tap 0, the one named spu_out, which places an event on that
        // tap's timeline. "a" and "b" are printed raw, whatever the kind.
        t.add("%s{\"seq\":%llu,\"smp\":%llu,\"frame\":%u,\"kind\":\"%s\",\"a\":\"0x%X\",\"b\":\"0x%X\"}", i ? "," : "",
              ull(e.seq), ull(e.tap0_frames), e.frame, audio_event_kind(e.kind), uint32_t(e.value), e.extra);
    }
    std::free(events);
    t.add("]}");
    debug_server_send_line(t.text());
}
