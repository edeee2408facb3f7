// Save-state, rewind and snapshot status, the turbo flag, the one-shot
// dirty-break range, the retired run-control commands and quit.
#include <cstring>

#include "debug/commands/command_text.h"
#include "debug/commands/run_control.h"
#include "debug/crash/crash_report.h"
#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/server/debug_handlers.h"
#include "debug/server/debug_host.h"
#include "debug/server/debug_server_core.h"
#include "mods/session/mod_runtime.h"
#include "runtime/core/timing/irq.h"
#include "runtime/state/netplay.h"
#include "runtime/state/rewind.h"
#include "runtime/state/savestate.h"

using debug_cmd::bool_text;

namespace {

constexpr int k_last_slot = 11;
constexpr int k_quit_send_ms = 2000;  // how long quit waits for its reply to leave

int32_t s_turbo_enabled = 0;

[[noreturn]] void quit_soft_exit(const char* origin) { psx_crash_trace_soft_exit(origin); }
void (*s_quit_exit)(const char*) = quit_soft_exit;
void (*s_quit_words)(void) = nullptr;

void send_error(int id, const char* text) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, text); }

}  // namespace

extern "C" int debug_server_turbo_enabled(void) { return s_turbo_enabled ? 1 : 0; }

extern "C" void debug_run_control_power_on_reset(void) { s_turbo_enabled = 0; }

extern "C" void debug_server_set_quit_words(void (*words)(void)) { s_quit_words = words; }

extern "C" void debug_quit_set_exit_for_test(void (*exit_fn)(const char* origin)) {
    s_quit_exit = exit_fn ? exit_fn : quit_soft_exit;
}

extern "C" void handle_rewind_status(int id, const char*) {
    char text[192];
    std::snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"enabled\":%s,\"open\":%s,\"title_blocked\":%s,\"snaps\":%u}\n",
                  id, bool_text(psx_rewind_enabled() != 0), bool_text(psx_rewind_is_open() != 0),
                  bool_text(psx_rewind_title_blocked() != 0), psx_rewind_snap_count());
    debug_server_send_line(text);
}

namespace {

// The request a savestate reply waits for: the save-state machinery carries it
// out at a safe point, later than the command runs.
struct SavestateWait {
    uint64_t seq;         // hand-off number of the request, 0 = none
    uint32_t generation;  // the machinery's count of finished requests when it was queued
};
SavestateWait s_savestate_wait;

uint32_t savestate_generation() {
    SavestateStatus st{};
    savestate_get_status(&st);
    return st.generation;
}

void send_savestate_refusal(int id, const char* fallback) {
    const char* why = savestate_last_reason();
    char text[448];
    debug_json_escape(why && *why ? why : fallback, text, sizeof text);
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, text);
}

}  // namespace

extern "C" void handle_savestate(int id, const char* line) {
    const uint64_t seq = debug_server_request_seq();
    if (seq != 0 && s_savestate_wait.seq == seq) {
        // The same request again: answered once the machinery finished it.
        SavestateStatus st{};
        savestate_get_status(&st);
        if (st.generation == s_savestate_wait.generation && st.pending) {
            debug_server_defer_reply();
            return;
        }
        s_savestate_wait.seq = 0;
        char op[16] = "";
        json_get_str(line, "op", op, sizeof op);
        if (st.last_ok && st.generation != s_savestate_wait.generation) {
            debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"op\":\"%s\",\"slot\":%d,\"done\":true}", id, op,
                                  st.last_slot);
            return;
        }
        char fallback[64];
        std::snprintf(fallback, sizeof fallback, "%s of slot %d did not complete", op, st.last_slot);
        return send_savestate_refusal(id, fallback);
    }
    const int32_t slot = json_get_int(line, "slot", -1);
    if (slot < 0) return send_error(id, "missing slot");
    if (slot > k_last_slot) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"slot %d out of range (0..%d)\"}", id, slot,
                              k_last_slot);
        return;
    }
    char op[16];
    if (!json_get_str(line, "op", op, sizeof op)) return send_error(id, "missing op");
    const bool save = std::strcmp(op, "save") == 0;
    if (!save && std::strcmp(op, "load") != 0) return send_error(id, "op must be save|load");
    int result = 0;
    const bool netplay = psx_netplay_active() != 0;
    const uint32_t generation = savestate_generation();
    if (netplay) {
        if (!psx_netplay_is_host()) return send_error(id, "savestate refused (netplay guest; host-only)");
        result = save ? psx_netplay_request_save() : psx_netplay_request_load();
    } else {
        result = save ? savestate_request_save(slot) : savestate_request_load(slot);
    }
    if (!result)
        return send_savestate_refusal(
            id, "savestate request refused (LLE run cannot load states; check slot / configuration / netplay host)");
    // The synced netplay path finishes on the session's schedule; a client
    // that asks without a hand-off (in-process) learns only that it is queued.
    if (!netplay && debug_server_defer_reply()) {
        s_savestate_wait = {seq, generation};
        return;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"op\":\"%s\",\"slot\":%d}", id, op, slot);
}

extern "C" void handle_savestate_status(int id, const char*) {
    char fields[256];
    const int n = savestate_status_json(fields, sizeof fields);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, n > 0 ? "," : "", n > 0 ? fields : "");
}

extern "C" void handle_snapshot_status(int id, const char*) {
    const uint32_t pc = psx_irq_resume_context_snapshot_pc();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"callback_active\":%s,\"host_call_depth\":%u,\"site\":%d,\"pc\":\"0x%08X\",\"safe\":%s}", id,
        bool_text(psx_mod_function_entry_active() != 0), psx_snapshot_host_call_depth(),
        psx_irq_resume_context_snapshot_site(), pc, bool_text(psx_irq_resume_context_snapshot_safe_at(pc) != 0));
}

extern "C" void handle_turbo(int id, const char* line) {
    int32_t v = json_get_int(line, "enabled", -1);
    if (v < 0) v = json_get_int(line, "on", -1);
    if (v < 0) return send_error(id, "missing enabled");
    s_turbo_enabled = v != 0 ? 1 : 0;
    // The presentation stops pacing frames to the wall clock while the switch is on.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"applied\":%s}", id, s_turbo_enabled,
                          debug_host()->turbo_paced() ? "true" : "false");
}

extern "C" void handle_turbo_state(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

extern "C" void handle_pause(int id, const char*) {
    send_error(id,
               "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) instead of "
               "synthesizing a snapshot");
}

extern "C" void handle_continue(int id, const char*) {
    send_error(id, "continue is removed (pause is removed; nothing to resume)");
}

extern "C" void handle_step(int id, const char*) {
    send_error(id,
               "step is removed; query a ring buffer over the window of interest instead of advancing N frames "
               "synchronously");
}

extern "C" void handle_run_to_frame(int id, const char*) {
    send_error(id, "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring buffer instead");
}

extern "C" void handle_dirty_break_range(int id, const char* line) {
    uint32_t lo = 0, hi = 0;
    if (!json_get_hex(line, "lo", &lo)) return send_error(id, "missing lo");
    if (!json_get_hex(line, "hi", &hi)) return send_error(id, "missing hi");
    if (lo >= hi) return send_error(id, "invalid range");
    DebugRecorders& d = g_debug_rec;
    d.dirty_break_lo = lo;
    d.dirty_break_hi = hi;
    d.dirty_target = d.dirty_ra = d.dirty_a0 = d.dirty_a1 = d.dirty_a2 = d.dirty_a3 = d.dirty_sp = 0;
    d.dirty_frame = 0;
    d.dirty_break_active = 1;
    debug_break_watch_update();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

extern "C" void handle_dirty_break_clear(int id, const char*) {
    g_debug_rec.dirty_break_active = 0;
    debug_break_watch_update();
    send_ok(id);
}

extern "C" void handle_dirty_break_state(int id, const char*) {
    const DebugRecorders& d = g_debug_rec;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"active\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"hits\":%llu,\"target\":\"0x%08X\","
        "\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\","
        "\"frame\":%u,\"paused\":false}",
        id, bool_text(d.dirty_break_active != 0), d.dirty_break_lo, d.dirty_break_hi,
        (unsigned long long)d.dirty_break_hits, d.dirty_target, d.dirty_ra, d.dirty_a0, d.dirty_a1, d.dirty_a2, d.dirty_a3,
        d.dirty_sp, d.dirty_frame);
}

// Ends the program from the emulation thread: the reply reaches the client,
// then the program's own orderly shutdown runs while this thread still owns
// the machine (cards, the compile child, the last overlay capture, the
// server), and the process leaves through the soft exit (report, status 0)
// rather than running the exit handlers under threads that are still going.
extern "C" void handle_quit(int id, const char*) {
    send_ok(id);
    psx_crash_trace_set_exit_origin("tcp_quit");
    debug_server_finish_reply(k_quit_send_ms);
    shutdown_runtime();
    if (s_quit_words) s_quit_words();
    std::fflush(nullptr);
    s_quit_exit("tcp_quit");
}
