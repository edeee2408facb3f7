// The stereo readiness receipt. At most one receipt per XR session; a new
// session or a new execution re-arms it. An existing file is never replaced:
// the harness deletes it between runs.
#include "frontend/present/present_xr_receipt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/server/debug_server_core.h"
#include "render/gl/gl_host.h"
#include "render/gl/xr/openxr_bridge.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/env.h"
#include "runtime/host/file_write.h"
#include "runtime/state/savestate.h"

// Counts executions. The tick compares it with the last value it saw, and any difference starts
// the receipt over.
uint64_t g_openxr_ready_execution_generation = 0;
// The latest load request; an id of 0 means there has been none. It stays here after being
// adopted, so that a new session in the same execution can take it up again.
OpenxrReadyLoadRequest g_openxr_ready_load_request = {0, 0, 0, -1, nullptr};

namespace {

constexpr uint32_t k_retry_ms = 1000;
constexpr size_t k_receipt_max = 2048;
constexpr int k_last_slot = 11;

// Progress of the wanted load. It goes from wanted to matched, when a request of this execution is
// adopted, and then to done, when the savestate status shows the outcome or the request already
// carried an error.
struct LoadState {
    uint64_t execution;
    uint64_t request_id;
    uint32_t status_generation;
    int wanted, matched, done;
    uint32_t result;  // nonzero: the load succeeded
    int32_t slot;
    const char* error;
};

struct Receipt {
    int initialized, requested;
    std::string path;
    LoadState load;
    uint64_t observed_execution, observed_session;
    // The submitted count at the last restart or load completion. Readiness needs a higher count,
    // so frames sent before that moment do not count: with a floor of 120, frame 121 is the first
    // that can.
    uint64_t submission_floor;
    int published_for_session;
    int retry_armed;
    uint32_t retry_at_ms;
};

Receipt s_rc;

void default_savestate_status(SavestateStatus* out) { savestate_get_status(out); }
int default_savestate_json(char* buf, unsigned size) { return savestate_status_json(buf, size); }
uint64_t default_frame(void) { return g_frame_count; }
int default_write(const char* path, const char* text, unsigned length, char* why, unsigned why_size) {
    std::string error;
    if (psx::atomic_write_file(path, text, length, &error)) return 1;
    std::snprintf(why, why_size, "%s", error.c_str());
    return 0;
}

const OpenxrReceiptOps k_default_ops = {psx_openxr_stats,  default_savestate_status, default_savestate_json,
                                        host_gl_ticks_ms,  default_frame,            default_write};
const OpenxrReceiptOps* s_ops = &k_default_ops;

void reset_load(uint64_t execution, int wanted, int32_t slot) {
    // With no load wanted, done starts at 1, so nothing is waited for. The result stays 0 in both
    // cases, which is why the checks in the tick look at wanted first.
    s_rc.load = LoadState{execution, 0, 0, wanted, 0, wanted ? 0 : 1, 0, slot, nullptr};
}

void adopt(const OpenxrReadyLoadRequest& r) {
    LoadState& l = s_rc.load;
    l.matched = 1;
    l.request_id = r.id;
    l.status_generation = r.status_generation;
    l.slot = r.slot;
    l.error = r.error;
    // A request that already carries an error is finished at once with result 0, so the tick
    // reports it without waiting for a savestate.
    l.done = r.error ? 1 : 0;
    l.result = 0;
}

// A new execution (or session) starts over, keeping whether a load is wanted,
// and takes that execution's request when the start-up already made it.
void restart_load(uint64_t execution) {
    reset_load(execution, s_rc.load.wanted, s_rc.load.slot);
    const OpenxrReadyLoadRequest& r = g_openxr_ready_load_request;
    if (s_rc.load.wanted && r.id != 0 && r.execution == execution) adopt(r);
}

// PSX_LOAD_SLOT as the start-up reads it: a whole base-10 number 0..11, else -1.
int32_t load_slot(void) { return int32_t(env_int("PSX_LOAD_SLOT", -1, 0, k_last_slot, ENV_DIGITS | ENV_FRESH)); }

void first_call(void) {
    s_rc.initialized = 1;
    const char* path = env_text_fresh("PSX_OPENXR_READY_FILE");
    if (!path || !*path) return;
    s_rc.path = path;
    struct stat st;
    const int exists = ::stat(path, &st) == 0;
    // Only a clear "no such file" lets the receipt go on. An existing file, or a stat that failed
    // for another reason, leaves requested at 0, and later ticks return early.
    if (exists || errno != ENOENT) {
        std::fprintf(stderr, "kelvane: refusing %s OpenXR readiness path '%s'\n", exists ? "existing" : "unreadable",
                     path);
        return;
    }
    s_rc.requested = 1;
    const char* slot_text = env_text_fresh("PSX_LOAD_SLOT");
    const int wanted = slot_text && *slot_text;
    const int32_t slot = wanted ? load_slot() : -1;
    reset_load(g_openxr_ready_execution_generation, wanted, slot);
    // A slot text that is not a whole number from 0 to 11, such as 12 or 3x, is recorded as a
    // failed request. It then takes the same path as a load that failed and ends in a receipt with
    // ready 0.
    if (wanted && slot < 0) openxr_ready_record_load_request(-1, "state_load_request_invalid");
}

void write_receipt(int ready, const char* error, const OpenXrStats& xr) {
    char escaped[512];
    debug_json_escape(error, escaped, sizeof escaped);
    char savestate[512];
    // If the status cannot be written, the text becomes empty and the receipt carries an empty
    // savestate object, which is still valid JSON.
    if (s_ops->savestate_json(savestate, sizeof savestate) <= 0) savestate[0] = '\0';
    char text[k_receipt_max];
    int n = std::snprintf(text, sizeof text,
                          "{\"schema\":2,\"ready\":%d,\"error\":\"%s\",\"frame\":%llu,\"openxr\":{"
                          "\"session_generation\":%llu,\"submitted_session_generation\":%llu,\"running\":%u,"
                          "\"tracking\":%u,\"submitted\":%llu,\"empty\":%llu,\"failures\":%llu},"
                          "\"savestate\":{%s}}\n",
                          ready, escaped, (unsigned long long)s_ops->frame(),
                          (unsigned long long)xr.session_generation,
                          (unsigned long long)xr.submitted_session_generation, xr.running, xr.tracking,
                          (unsigned long long)xr.submitted, (unsigned long long)xr.empty,
                          (unsigned long long)xr.failures, savestate);
    if (n < 0) return;
    if (size_t(n) >= sizeof text) n = int(sizeof text - 1);  // the parts are sized to fit; never reached
    char why[256] = "";
    if (s_ops->write(s_rc.path.c_str(), text, unsigned(n), why, sizeof why)) {
        // Set for failure receipts too, so either kind uses up the one receipt of this session.
        s_rc.published_for_session = 1;
        s_rc.retry_armed = 0;
        return;
    }
    // A failed write is tried again a second later at the earliest. The published flag stays
    // clear, and the tick returns early until that time has passed.
    s_rc.retry_armed = 1;
    s_rc.retry_at_ms = s_ops->ticks_ms() + k_retry_ms;
    std::fprintf(stderr, "kelvane: cannot publish OpenXR startup receipt '%s': %s\n", s_rc.path.c_str(), why);
}

}  // namespace

// Notes the savestate generation as it stands before the load runs, which lets the tick tell this
// load's result from an older one. The error text is kept by pointer, so it must outlive the
// request.
extern "C" uint32_t openxr_ready_record_load_request(int slot, const char* error) {
    SavestateStatus st{};
    s_ops->savestate_status(&st);
    OpenxrReadyLoadRequest& r = g_openxr_ready_load_request;
    // Skips 0 when the counter wraps, because 0 means there is no request.
    r.id = r.id + 1 == 0 ? 1 : r.id + 1;
    r.execution = g_openxr_ready_execution_generation;
    r.status_generation = st.generation;
    r.slot = slot;
    r.error = error;
    return st.generation;
}

extern "C" void openxr_ready_receipt_tick(void) {
    if (!s_rc.initialized) first_call();
    if (!s_rc.requested) return;
    LoadState& l = s_rc.load;
    OpenXrStats xr{};
    const uint64_t execution = g_openxr_ready_execution_generation;
    const OpenxrReadyLoadRequest& r = g_openxr_ready_load_request;
    // A new execution drops the old load state and moves the floor to the frames submitted so far,
    // so frames from the previous run cannot make this one ready.
    if (execution != s_rc.observed_execution) {
        s_rc.observed_execution = execution;
        restart_load(execution);
        s_ops->xr_stats(&xr);
        s_rc.submission_floor = xr.submitted;
        s_rc.published_for_session = 0;
    } else {
        // Picks up a request made after the execution was first seen. Comparing ids keeps the same
        // request from being adopted on every tick, which would clear its result.
        if (l.wanted && r.id != 0 && r.execution == execution && r.id != l.request_id) adopt(r);
        s_ops->xr_stats(&xr);
    }
    if (xr.session_generation != 0 && xr.session_generation != s_rc.observed_session) {
        // The first session of the process only becomes the observed one and keeps any load
        // progress. A later session starts the load check over; a request of this execution is
        // adopted again with its old generation, so a load that already finished can still match
        // below.
        if (s_rc.observed_session != 0) restart_load(execution);
        s_rc.observed_session = xr.session_generation;
        s_rc.submission_floor = xr.submitted;
        s_rc.published_for_session = 0;
    }
    if (l.wanted && l.matched && !l.done) {
        SavestateStatus st{};
        s_ops->savestate_status(&st);
        // The status has to belong to this request: nothing pending, a generation above the
        // recorded one, operation 1 and the same slot. If the request was noted at generation 7, a
        // result at 7 is older and only 8 or more counts.
        if (!st.pending && st.generation > l.status_generation && st.last_op == 1 && st.last_slot == l.slot) {
            l.done = 1;
            l.result = st.last_ok ? 1 : 0;
            // Raised again when the load ends, so readiness needs a frame submitted after the
            // state was in place.
            s_rc.submission_floor = xr.submitted;
        }
    }
    // Signed difference: the SDL millisecond tick wraps.
    if (s_rc.retry_armed && int32_t(s_ops->ticks_ms() - s_rc.retry_at_ms) < 0) return;
    if (s_rc.published_for_session) return;
    // A failed load is reported at once, without waiting for a session or a frame. The request's
    // own error text is preferred over the general one.
    if (l.wanted && l.done && l.result == 0) {
        write_receipt(0, l.error ? l.error : "state_load_failed", xr);
        return;
    }
    // Ready needs the load settled, a live session that has itself submitted, at least one frame
    // above the floor, and both running and tracking set. Until all of these hold, nothing is
    // written and the next tick looks again.
    const int load_ok = !l.wanted || (l.done && l.result != 0);
    if (load_ok && xr.session_generation != 0 && xr.submitted_session_generation == xr.session_generation &&
        xr.submitted > s_rc.submission_floor && xr.running && xr.tracking)
        write_receipt(1, "", xr);
}

const OpenxrReceiptOps* openxr_receipt_default_ops(void) { return &k_default_ops; }

// Keeps the pointer, so the table must stay alive while it is in use. Null brings the default
// operations back.
void openxr_receipt_set_ops_for_test(const OpenxrReceiptOps* ops) { s_ops = ops ? ops : &k_default_ops; }

// Clears the initialized flag as well, so the next tick reads the environment and checks the path
// again. The operations table is left as it was set.
void openxr_receipt_reset_for_test(void) {
    s_rc = Receipt{};
    reset_load(0, 0, -1);
    g_openxr_ready_execution_generation = 0;
    g_openxr_ready_load_request = {0, 0, 0, -1, nullptr};
}
