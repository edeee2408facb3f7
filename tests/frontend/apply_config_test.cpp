// The configuration step against recording fakes of every service it calls:
// the order of the calls, each array and count, the globals and the
// start-up values, and the environment overrides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/apply_config.h"
#include "frontend/disc_bios.h"
#include "frontend/frontend_services.h"
#include "frontend/frontend_state.h"
#include "frontend/host/host_button_names.h"
#include "frontend/host/host_input.h"
#include "frontend/present/present_cadence.h"
#include "mods/session/mod_runtime.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"
#include "tests/frontend/apply_sample.h"
#include "tests/runtime/config/config_fixture.h"

using namespace Kelvane;

namespace {

// Each logging fake appends one line here, the call name and then its arguments. SetUp empties it
// but apply() does not, so a test that applies more than once clears it itself if it searches for
// a line.
std::vector<std::string> s_log;
// Written by the gcs_set fake and read back through gcs_config, so the code under test sees the
// scale it has just set. It is not part of the log and has to be checked separately.
uint32_t s_scale = 1;
// What the mod_netplay_profile fake hands out, null standing for no profile. The pointer is
// borrowed, so the profile must stay alive while apply() runs.
const PSXModNetplayProfile* s_profile = nullptr;

// Upper case without a prefix or leading zeros: 0 gives "0" and 0x00AB gives "AB". Eight digits
// and the terminator fit in the buffer.
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}
// "[a,b]" of a list; "NULL" for a null list with a non-zero count.
template <class T>
std::string list(const T* p, int64_t n) {
    // A null list is never read. With a positive count it becomes the word NULL, which the
    // empty-table test searches for, while a null list with a count of zero logs as "[]" like an
    // ordinary empty one.
    if (n > 0 && !p) return "NULL";
    std::string s = "[";
    // The cast lets signed and unsigned lists share one format. An int32_t entry of 30 prints as
    // 1E, and -1 would print as FFFFFFFF.
    for (int64_t i = 0; i < n; ++i) s += (i ? "," : "") + hex(uint32_t(p[i]));
    return s + "]";
}
// Flags, counts and pixel sizes are logged in decimal through this, addresses and instruction
// words in hex. An expected line can therefore mix both bases without marking which is which.
std::string num(int64_t v) { return std::to_string(v); }
// Arguments are joined by single spaces, and a call without arguments logs its bare name. The
// tests compare whole lines, so a change to this format means changing the expected strings too.
void log(std::string name, std::initializer_list<std::string> args) {
    for (const std::string& a : args) name += " " + a;
    s_log.push_back(name);
}

// Builds a fresh table of fakes that capture nothing and share state only through the variables
// above. The table is value-initialised, so an entry that gets no fake here keeps its default. A
// new service called by the configuration step needs a fake here and a line in the expected log.
ApplyCalls recording_calls() {
    ApplyCalls c{};
    c.ws_set_local_viewport_width_sites = [](const uint32_t* p, int32_t n) { log("lv_width_sites", {list(p, n)}); };
    c.ws_set_local_viewport_native_wide = [](int32_t f) { log("lv_native_wide", {num(f)}); };
    c.ws_set_local_viewport_state_gate = [](uint32_t a, const int32_t* p, int32_t n) {
        log("lv_state_gate", {hex(a), list(p, n)});
    };
    c.mod_netplay_profile = []() -> const PSXModNetplayProfile* {
        log("mod_netplay_profile", {});
        return s_profile;
    };
    c.mod_set_content_negotiation = [](bool on) { log("mod_content_negotiation", {num(on)}); };
    // The root is logged only as present or not, which keeps a directory path out of the expected
    // text. Both arguments must be non-null because each is turned into a std::string.
    c.text_xlate_init = [](const char* root, const char* lang) {
        log("text_xlate_init", {std::string(root).empty() ? "-" : "root", lang});
    };
    // A function address is not stable from build to build, so the log records only that a writer
    // was passed.
    c.idle_skip_set_host_writer = [](void (*fn)(uint32_t, uint32_t)) { log("idle_host_writer", {num(fn != nullptr)}); };
    // Logs 1 only if all three pointers are the expected globals in the expected places. Swapping
    // the address and value pointers, which have the same type, gives 0.
    c.idle_skip_set_store_tracker = [](int* s, uint32_t* a, uint32_t* v) {
        log("idle_store_tracker", {num(s == &g_psx_track_last_store && a == &g_guest_last_store_addr &&
                                       v == &g_guest_last_store_val)});
    };
    c.idle_skip_set_store_counter_sites = [](const uint32_t* p, int n) { log("idle_counter_sites", {list(p, n)}); };
    c.precise_slice_init_from_env = []() -> const char* {
        log("precise_slice_init", {});
        return "";
    };
    c.vsync_add_event_horizon_site = [](uint32_t a) { log("horizon", {hex(a)}); };
    c.vsync_add_extra_event_horizon_site = [](uint32_t a) { log("horizon_extra", {hex(a)}); };
    // The fixed 1.25 has no link to any file. The sample test looks for it in
    // widescreen.fov_scale, which shows that the returned value is stored.
    c.projection_scale_load_config = [](const char*) {
        log("projection_scale", {});
        return 1.25;
    };
    c.gl_set_texture_window_batching = [](int on) {
        log("texwin_batching", {num(on)});
        return on;
    };
    c.gcs_set_gated = [](int f) { log("gcs_gated", {num(f)}); };
    c.gcs_ram_gate_clear = []() { log("gcs_gate_clear", {}); };
    // Compares with the real reader, so passing a different function with the same signature logs
    // 0.
    c.gcs_set_ram_reader = [](uint32_t (*fn)(uint32_t, uint32_t)) { log("gcs_reader", {num(fn == ::gcs_gate_read_ram)}); };
    c.gcs_ram_gate_add = [](uint32_t a, uint32_t s, uint32_t m, uint32_t v) {
        log("gcs_gate_add", {hex(a), num(s), hex(m), hex(v)});
        return 1;
    };
    // Keeps the value as well as logging it, because gcs_config has to answer with it later in the
    // same run.
    c.gcs_set = [](uint32_t s) {
        log("gcs_set", {num(s)});
        s_scale = s;
    };
    // Deliberately absent from the log: how often the scale is read back does not affect the order
    // checks.
    c.gcs_config = []() { return s_scale; };
    // The lookup itself is the real one, so the button numbers expected by the tests come from the
    // host's own name table. Only the call is recorded.
    c.button_from_string = [](const char* name) {
        log("button", {name});
        return host_gamepad_button_from_string(name);
    };
    c.sio_set_multitap_port = [](int p, int on) { log("multitap_port", {num(p), num(on)}); };
    c.sio_set_multitap_analog = [](int on) { log("multitap_analog", {num(on)}); };
    c.sio_set_legacy_cfg = [](int on) { log("legacy_cfg", {num(on)}); };
    c.mod_set_hide_hidden_features = [](bool on) { log("mod_hide_hidden", {num(on)}); };
    c.hle_scheduler_set_default = [](int f) { log("hle_scheduler", {num(f)}); };
    c.ws_set_auto_ui_squash = [](int32_t f) { log("auto_ui_squash", {num(f)}); };
    c.ws_set_auto_ui_in_place = [](int32_t f) { log("auto_ui_in_place", {num(f)}); };
    c.ws_set_auto_ui_proportional = [](int32_t f) { log("auto_ui_proportional", {num(f)}); };
    c.ws_set_full_2d = [](int32_t f) { log("full_2d", {num(f)}); };
    c.ws_bg2d_configure = [](uint32_t a, uint32_t b, uint32_t m, uint32_t s, int32_t cols, int32_t layers,
                             int32_t stride, int32_t cap) {
        log("bg2d", {hex(a), hex(b), hex(m), hex(s), num(cols), num(layers), num(stride), num(cap)});
    };
    c.ws_set_gte_game_mode = [](int32_t f) { log("gte_game_mode", {num(f)}); };
    c.ws_set_precise_nclip = [](int32_t f) { log("precise_nclip", {num(f)}); };
    c.ws_set_gameplay_state_gate = [](uint32_t a, const int32_t* p, int32_t n) {
        log("gameplay_gate", {hex(a), list(p, n)});
    };
    c.ws_set_nw_hud_corners = [](int32_t f) { log("nw_hud_corners", {num(f)}); };
    c.ws_set_nw_left_hud_packet_range = [](uint32_t lo, uint32_t hi) { log("nw_left_hud", {hex(lo), hex(hi)}); };
    c.ws_set_nw_backdrop = [](int32_t f) { log("nw_backdrop", {num(f)}); };
    c.ws_set_nw_flat_backdrop = [](int32_t f) { log("nw_flat_backdrop", {num(f)}); };
    c.ws_set_nw_phase_backdrop = [](int32_t f) { log("nw_phase_backdrop", {num(f)}); };
    c.ws_set_nw_textured_edges = [](int32_t f, int32_t p) { log("nw_textured_edges", {num(f), num(p)}); };
    c.gl_set_wide_fast = [](int on) {
        log("wide_fast", {num(on)});
        return on;
    };
    c.ws_set_signed_x_bound_sites = [](const uint32_t* a, const uint32_t* w, int32_t n) {
        log("signed_x_bound", {list(a, n), list(w, n)});
    };
    c.ws_set_clear_reveal = [](int32_t f) { log("clear_reveal", {num(f)}); };
    c.ws_set_cull_guard_pixels = [](int32_t p) { log("guard_pixels", {num(p)}); };
    c.ws_set_activation_guard_pixels = [](int32_t p) { log("activation_guard_pixels", {num(p)}); };
    c.ws_set_explicit_cull_sites = [](const uint32_t* a, int32_t an, const uint32_t* b, int32_t bn, const uint32_t* r,
                                      int32_t rn) { log("explicit", {list(a, an), list(b, bn), list(r, rn)}); };
    c.ws_set_slti_lower_cull_sites = [](const uint32_t* p, int32_t n) { log("slti_lower", {list(p, n)}); };
    c.ws_set_bias_lower_cull_sites = [](const uint32_t* p, int32_t n) { log("bias_lower", {list(p, n)}); };
    c.ws_set_negsub_cull_sites = [](const uint32_t* p, int32_t n) { log("negsub", {list(p, n)}); };
    c.ws_set_vxrange_cull_sites = [](const uint32_t* p, int32_t n) { log("vxrange", {list(p, n)}); };
    c.ws_set_depth_cull_sites = [](const uint32_t* p, int32_t n) { log("depth", {list(p, n)}); };
    c.ws_set_plane_nx_sites = [](const uint32_t* p, int32_t n) { log("plane_nx", {list(p, n)}); };
    c.ws_set_xclip_load_sites = [](const uint32_t* p, int32_t n) { log("xclip_load", {list(p, n)}); };
    c.ws_set_branch_cull_sites = [](const uint32_t* a, int32_t an, const uint32_t* b, int32_t bn, const uint32_t* k,
                                    int32_t kn) { log("branch", {list(a, an), list(b, bn), list(k, kn)}); };
    // The width is logged in hex, so 180 in an expected line means 384 and 140 means 320. It is
    // also returned, as if the width had been accepted.
    c.ws_set_clip_edge_x_load_sites = [](const uint32_t* p, int32_t n, uint32_t w) {
        log("clip_edge_x_load", {list(p, n), hex(w)});
        return int32_t(w);
    };
    c.ws_set_cull_keep_sites = [](const uint32_t* a, const uint32_t* w, const uint32_t* r, int32_t n) {
        log("keep", {list(a, n), list(w, n), list(r, n)});
    };
    // Three of the lists hold four entries for each site and the others one. With two sites the
    // log shows eight entries in each of those three, and a site with fewer than four has zeros in
    // the rest, as the second site of the sample does.
    c.ws_set_sxy_cull_sites = [](const uint32_t* k, const uint32_t* fa, const uint32_t* fw, const uint32_t* vr,
                                 const uint32_t* ca, const uint32_t* cw, int32_t n) {
        log("sxy", {list(k, n), list(fa, 4 * n), list(fw, 4 * n), list(vr, 4 * n), list(ca, n), list(cw, n)});
    };
    c.ws_set_packed_x_sites = [](const uint32_t* a, const uint32_t* w, int32_t n) {
        log("packed_x", {list(a, n), list(w, n)});
    };
    c.ws_set_masked_reject_sites = [](const uint32_t* a, const uint32_t* w, const uint32_t* m, uint32_t n) {
        log("masked_reject", {list(a, n), list(w, n), list(m, n)});
    };
    c.ws_set_cull_scale_sites = [](const uint32_t* a, const uint32_t* w, const uint32_t* o, const uint32_t* h,
                                   int32_t n) { log("scale", {list(a, n), list(w, n), list(o, n), list(h, n)}); };
    c.ws_set_angle_sites = [](const uint32_t* a, const uint32_t* w, int32_t n) {
        log("angle", {list(a, n), list(w, n)});
    };
    // Each site becomes phys/word/reg/max and a semicolon, the first two in hex and the last two
    // in decimal: 80019000/24820008/4/4096;. A null array with a count logs NULL, and the loop
    // condition keeps it from being read.
    c.draw_distance_set_clamp_sites = [](const PSXDrawDistanceClampSite* s, int32_t n) {
        std::string t = n > 0 && !s ? "NULL" : "";
        for (int32_t i = 0; s && i < n; ++i)
            t += hex(s[i].phys) + "/" + hex(s[i].word) + "/" + num(s[i].reg) + "/" + num(s[i].max) + ";";
        log("clamp", {num(n), t});
    };
    // All 15 value slots are printed whatever value_count says, so a stray value behind the used
    // ones would show up in the log. The slot and the count are decimal, the values hex.
    c.mod_immediate_set_sites = [](const PSXModImmediateSite* s, int32_t n) {
        std::string t = n > 0 && !s ? "NULL" : "";
        for (int32_t i = 0; s && i < n; ++i)
            t += hex(s[i].phys) + "/" + hex(s[i].word) + "/" + num(int32_t(s[i].slot)) + "/" +
                 num(int32_t(s[i].value_count)) + "/" + list(s[i].values, 15) + ";";
        log("immediate", {num(n), t});
    };
    // The first eight lists are sized by n, but the offsets and the three q lists have a fixed
    // length of three. Those four are read even when n is 0, so the caller must pass real arrays
    // with no sites configured; a null one would log as NULL.
    c.ws_set_aspect_cone = [](const uint32_t* a, const uint32_t* w, const uint32_t* cos, const uint32_t* obj,
                              const uint32_t* x, const uint32_t* z, const uint32_t* y, const uint32_t* guard, int32_t n,
                              uint32_t fwd, const int32_t* offs, int32_t type_off, int32_t hyst, int32_t reserve,
                              const uint32_t* qaddr, const int32_t* qcap, const uint32_t* qmask) {
        log("aspect_cone", {list(a, n), list(w, n), list(cos, n), list(obj, n), list(x, n), list(z, n), list(y, n),
                            list(guard, n), num(n), hex(fwd), list(offs, 3), num(type_off), num(hyst), num(reserve),
                            list(qaddr, 3), list(qcap, 3), list(qmask, 3)});
    };
    c.gte_configure_dome_sites = [](const uint32_t* p, int n) { log("dome", {list(p, n)}); };
    c.ws_set_auto_hooks = [](int32_t a, int32_t b) { log("auto_hooks", {num(a), num(b)}); };
    // Returns the full count, as if every site had been accepted.
    c.ws_set_cull_screen_x_sites = [](const uint32_t* p, int32_t n) {
        log("screen_x", {list(p, n)});
        return n;
    };
    c.ws_set_cull_imms = [](const uint32_t* w, int32_t wn, const uint32_t* h, int32_t hn) {
        log("cull_imms", {list(w, wn), list(h, hn)});
    };
    c.ws_set_backdrop_sites = [](const uint32_t* p, int32_t n) { log("backdrop", {list(p, n)}); };
    return c;
}

// Runs the real loader and the real configuration step on text written to a temporary project,
// with the services faked. The step writes process-wide globals, so state is reset on both sides
// of each test and the tests do not depend on their order.
class ApplyConfig : public ::testing::Test {
protected:
    void SetUp() override {
        run_settings_reset_for_test();
        env_reset_for_test();
        host_button_names_reset_for_test();
        s_log.clear();
        s_scale = 1;
        s_profile = nullptr;
        g_disc_serials.clear();
        g_disc_netplay_fps.clear();
        controller_anti_deadzone = 0;
        g_jogcon_ffb = g_jogcon_ffb_invert = false;
        g_openbios_allowed = true;
        // Environment values are cached on first read, so the variables must be gone before the
        // first apply(). Otherwise a setting in the developer's shell would change the results.
        for (const char* v : k_env) ::unsetenv(v);
    }
    void TearDown() override {
        // The variables go first and the cached copy second, so that the next reader of the
        // environment starts from unset variables.
        for (const char* v : k_env) ::unsetenv(v);
        env_reset_for_test();
        run_settings_reset_for_test();
        // Front-end values other files own.
        g_disc_serials.clear();
        g_disc_netplay_fps.clear();
        controller_anti_deadzone = 0;
        g_jogcon_ffb = g_jogcon_ffb_invert = false;
        g_openbios_allowed = true;
        // The sample test switches these on, so they are put back explicitly for tests that run
        // later in the same process. The chained assignment clears the run setting and the
        // separate global together.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.widescreen.sprite_anchor_address = 0;
            rs.widescreen.hud_sprite_squash = g_ws_auto_ui_proportional_cfg = false;
            rs.widescreen.native_wide = 0;
        });
    }
    // Goes through the real loader, so text it refuses cannot be used to test the configuration
    // step. Values of that kind are set on the loaded record through the edit argument of apply().
    Kelvane::GameConfig load(const std::string& text) {
        return Kelvane::load_game_config(proj.write("game.toml", text));
    }
    // Applies `text` with recording fakes; stdout and stderr are captured.
    GameStartup apply(const std::string& text, const std::function<void(Kelvane::GameConfig&)>& edit = {}) {
        // Loading and editing happen before the capture begins, so out and err hold only what the
        // configuration step prints and none of the loader's messages.
        Kelvane::GameConfig gc = load(text);
        // An empty std::function tests false, so callers that have nothing to edit can leave the
        // argument out.
        if (edit) edit(gc);
        GameStartup start;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        apply_game_config(gc, start, recording_calls());
        // GoogleTest allows one active capture per stream. Both are ended here so that apply() can
        // be called again in the same test, which replaces out and err.
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return start;
    }
    // Every variable the tests set must be listed here, because SetUp and TearDown clear only
    // these. An override added to the table test but not to this list could leak in from the
    // shell.
    static constexpr const char* k_env[] = {"PSX_IDLE_SKIP", "PSX_IDLE_SKIP_EXT", "PSX_GCS_BATCH",
                                            "PSX_GUEST_CYCLE_SCALE", "PSX_OVERLAY_REGION_FLOOR",
                                            "PSX_GL_FORCE_CPU_PRESENT"};
    kelvane_test::TempProject proj;
    std::string out, err;
};

// Held as a std::string so that tests can append tables to it with +.
const std::string k_minimal = std::string(kelvane_test::k_minimal_game_toml);

}  // namespace

// Compares the whole log with one list, so a missing, extra or moved call fails just as a wrong
// argument does. When the configuration step gains a call, its line belongs at the matching
// position, not at the end.
TEST_F(ApplyConfig, SampleCallsEverySetterInOrderWithItsArrays) {
    const GameStartup start = apply(kelvane_test::apply_sample_game_toml());
    // Lists are in hex and plain counts in decimal. In aspect_cone, [A,14,1E] stands for 10, 20
    // and 30, while 256 is decimal. The 180 in clip_edge_x_load and in cull_imms is the same
    // width, 384.
    const std::vector<std::string> expected = {
        "lv_width_sites [80030000,80030008]",
        "lv_native_wide 0",
        "lv_state_gate 800B0000 [2,5]",
        "mod_netplay_profile",
        "mod_content_negotiation 0",
        "text_xlate_init root es",
        "idle_host_writer 1",
        "idle_store_tracker 1",
        "idle_counter_sites [80019000]",
        "precise_slice_init",
        "horizon 80015100",
        "horizon 80015200",
        "horizon_extra 80015300",
        "projection_scale",
        "texwin_batching 1",
        "gcs_gated 0",
        "gcs_gate_clear",
        "gcs_reader 1",
        "gcs_gate_add 80010002 2 FFFFFFFF 3",
        "gcs_set 2",
        "auto_ui_squash 1",
        "auto_ui_in_place 1",
        "auto_ui_proportional 1",
        "full_2d 1",
        // The layer stride address, not init_func (which only steers code generation).
        "bg2d 800971F8 800A21B8 800CD338 8008EC20 32 3 84 1000",
        "gte_game_mode 1",
        "precise_nclip 1",
        "gameplay_gate 800B1000 [3]",
        "nw_hud_corners 1",
        "nw_left_hud 80040000 80040100",
        "nw_backdrop 1",
        "nw_flat_backdrop 1",
        "nw_phase_backdrop 1",
        "nw_textured_edges 1 200",
        "wide_fast 0",
        "signed_x_bound [80016200] [3C01FFFF]",
        "clear_reveal 1",
        "guard_pixels 16",
        "activation_guard_pixels 12",
        "explicit [80017000] [80017004] []",
        "slti_lower [80017008]",
        "bias_lower [8001700C]",
        "negsub [80017010]",
        "vxrange [80017014]",
        "depth [80017018]",
        "plane_nx [8001701C]",
        "xclip_load [80017020]",
        "branch [80017024] [80017028] [8001702C]",
        "clip_edge_x_load [80017030] 180",
        "keep [80010020] [2882000A] [1]",
        "sxy [4,3] [80011000,80011004,8001100C,80011014,80012000,80012004,8001200C,0] "
        "[1494024,1684024,10C4024,1A84024,1494024,1684024,10C4024,0] [A,B,C,D,A,B,C,0] [8001101C,80012010] "
        "[11000004,11000004]",
        "packed_x [80010030] [85102B]",
        "masked_reject [80010040] [4400005] [8000]",
        "scale [80010050] [85102A] [1] [40]",
        "angle [80010060] [24020200]",
        "clamp 1 80019000/24820008/4/4096;",
        "immediate 1 200000/8C820000/5/15/[1,2,3,4,5,6,7,8,9,A,B,C,D,E,F];",
        "aspect_cone [80020000,80020004] [28620200,64102A] [200,3FF] [10,10] [11,1F] [12,12] [13,13] [1,0] 2 "
        "800D0000 [4,0,2] 6 256 9 [800D1000,800D1002,800D1004] [A,14,1E] [3,4,8]",
        "dome [80018100,80018200]",
        "auto_hooks 1 0",
        "screen_x [80017034]",
        "cull_imms [180] [F0]",
        "backdrop [80018000]",
        "button south",
        "multitap_port 1 1",
        "multitap_analog 0",
        "legacy_cfg 1",
        "mod_hide_hidden 1",
        "hle_scheduler 0",
    };
    EXPECT_EQ(expected, s_log);

    // Globals.
    EXPECT_EQ(1, run_settings().pads.offline_count);
    EXPECT_TRUE(run_settings().netplay.disc_expect.require_cue);
    EXPECT_EQ(2, run_settings().netplay.disc_expect.required_tracks);
    EXPECT_TRUE(run_settings().netplay.disc_expect.check_leadout);
    EXPECT_EQ(1000u, run_settings().netplay.disc_expect.required_leadout);
    EXPECT_EQ("abcd", run_settings().netplay.disc_expect.required_fingerprint);
    EXPECT_EQ(1, run_settings().netplay.local_viewport);
    EXPECT_EQ(2, run_settings().netplay.local_viewport_aspect);
    EXPECT_EQ(1, run_settings().netplay.local_viewport_projection);
    EXPECT_EQ(0, run_settings().netplay.content_negotiation);
    // Disc1.cue and disc1.CUE share the key DISC1 and the later wins; the
    // third disc has no serial, and an empty fingerprint adds nothing.
    EXPECT_EQ((std::unordered_map<std::string, std::string>{{"DISC1", "SLUS-01235"}}), g_disc_serials);
    EXPECT_EQ((std::unordered_map<std::string, std::string>{{"DISC1", "ff01"}, {"TWO", "ff03"}}), g_disc_netplay_fps);
    EXPECT_EQ(0, run_settings().video.renderer);
    EXPECT_EQ(1280, run_settings().video.window_width);
    EXPECT_EQ(2, run_settings().video.vsync);
    EXPECT_EQ(3, run_settings().movies.skip_end_total);  // 0 in game.toml keeps 3
    EXPECT_DOUBLE_EQ(1.25, run_settings().widescreen.fov_scale);
    EXPECT_TRUE(run_settings().audio.spu_hq);
    EXPECT_EQ((TitleLook{0, 0, 50, 1, 0, 0, 1}), run_settings().video.title_look);
    EXPECT_TRUE(g_jogcon_ffb);
    // Shortcuts are numbered rewind 0, save-state menu 1, fast forward 2 and fast-forward toggle
    // 3, so the 2 here goes with the chord in pad_fast_forward below.
    EXPECT_EQ(2, run_settings().hotkeys.direct_shortcut);
    EXPECT_EQ(0, run_settings().hotkeys.direct_shortcut_button);
    // A pad chord is stored as 1000 plus a bit mask of button numbers. The shortcut sits on button
    // 0, which gives 1000 + (1 << 0) = 1001.
    EXPECT_EQ(1001, run_settings().hotkeys.pad_fast_forward);
    // 1272 is 1000 + 256 + 16, so bits 8 and 4 are set and the chord needs two buttons held
    // together.
    EXPECT_EQ(1272, run_settings().hotkeys.pad_rewind);
    EXPECT_EQ(100, controller_anti_deadzone);
    EXPECT_FALSE(g_openbios_allowed);
    EXPECT_EQ(0x80016100u, run_settings().widescreen.sprite_anchor_address);
    EXPECT_TRUE(run_settings().widescreen.hud_sprite_squash);
    EXPECT_TRUE(g_ws_auto_ui_proportional_cfg);
    EXPECT_EQ(0, run_settings().widescreen.native_wide);
    EXPECT_EQ(1, g_idle_skip_enabled);
    EXPECT_EQ(1, g_idle_skip_ext);
    EXPECT_EQ(0u, g_psx_gcs_batch);
    EXPECT_EQ(0x20000u, g_overlay_region_floor);

    // Start-up values.
    EXPECT_EQ("Apply Sample", start.game_name);
    EXPECT_EQ("SLUS-01234", start.game_id);
    EXPECT_EQ("NTSC-U", start.game_region);
    EXPECT_EQ(2, start.players);
    EXPECT_TRUE(start.disc_crc_given);
    EXPECT_EQ(0x1234ABCDu, start.disc_crc);
    // An ASSERT rather than an EXPECT, because the next line reads the first element and must not
    // run on an empty roster.
    ASSERT_EQ(3u, start.disc_roster.size());
    EXPECT_EQ(start.disc_roster[0], start.selected_disc);
    EXPECT_EQ("Sample Title", start.window_title);
    EXPECT_EQ("es", start.language);
    EXPECT_EQ("2x", start.disc_speed);
    EXPECT_EQ(8, start.instant_max_per_frame);
    EXPECT_EQ(2, start.p1_mode);
    EXPECT_EQ(2, start.effective_pad_mode);
    EXPECT_EQ("gamepad", start.p1_device);
    EXPECT_EQ(4000, start.deadzone_given);
    EXPECT_EQ(4000, start.deadzone);
    EXPECT_TRUE(start.pad_mode_locked);
    EXPECT_FALSE(start.multitap_analog);
    EXPECT_TRUE(start.offer_vulkan);
    EXPECT_EQ(0x80010010u, start.entry_pc);
    EXPECT_EQ(0x80010000u, start.load_address);
    EXPECT_EQ(250, start.audio_buffer_ms);
    EXPECT_FALSE(start.overlay_cache);
    EXPECT_EQ(0u, start.overlay_config_hash);

    EXPECT_NE(out.find("kelvane: game.toml [runtime] turbo_loads / offer_turbo_loads is DEPRECATED and ignored;"),
              std::string::npos)
        << out;
    // The newline is part of the search text. It rules out the variant that ends in "(environment
    // override)", so this also shows that the value came from game.toml.
    EXPECT_NE(out.find("kelvane: idle_skip enabled\n"), std::string::npos) << out;
    EXPECT_NE(out.find("kelvane: idle_skip store-counter loops on, 1 audited site(s)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("kelvane: overlay_region_floor = 0x20000 (game text end), text_image_lo = 0x"),
              std::string::npos)
        << out;
    // The scale of 2 appears as the fraction 1/2, and the words "RAM gate" belong to the sample's
    // gate entry. The environment test expects the same message without those words when no gate
    // is configured.
    EXPECT_NE(err.find("[timing] guest_cycle_scale 2, RAM gate (instructions charge 1/2 of their guest cycles; "
                       "VBlank/timers/CD/SPU/DMA unchanged)\n"),
              std::string::npos)
        << err;
}

TEST_F(ApplyConfig, EmptyTablesGiveEmptyArraysAndNoNullWithACount) {
    // Both lists are given as empty because leaving one out does not empty it: the clip-width test
    // omits screen_h_imms and gets a default pair.
    apply(k_minimal + "\n[widescreen.cull]\nscreen_w_imms = []\nscreen_h_imms = []\n");
    for (const std::string& l : s_log) EXPECT_EQ(std::string::npos, l.find("NULL")) << l;
    // Only the end of the log is compared, which needs at least eight entries to be there. The
    // offsets [0,2,4] in aspect_cone are defaults that arrive even though there are no sites.
    const std::vector<std::string> tail(s_log.end() - 8, s_log.end());
    // No cull_imms and no backdrop call with both lists empty.
    EXPECT_EQ((std::vector<std::string>{"aspect_cone [] [] [] [] [] [] [] [] 0 0 [0,2,4] 0 0 0 [0,0,0] [0,0,0] [0,0,0]",
                                        "dome []", "auto_hooks 0 0", "screen_x []", "multitap_analog 1",
                                        "legacy_cfg 0", "mod_hide_hidden 0", "hle_scheduler 1"}),
              std::vector<std::string>(tail.begin(), tail.end()))
        << ::testing::PrintToString(s_log);
    // With no width listed the clip width is still sent, as 0x140, which is 320.
    EXPECT_NE(std::find(s_log.begin(), s_log.end(), "clip_edge_x_load [] 140"), s_log.end());
    EXPECT_NE(std::find(s_log.begin(), s_log.end(), "wide_fast 1"), s_log.end());
    EXPECT_EQ(0, run_settings().netplay.local_viewport);
    EXPECT_TRUE(g_disc_serials.empty());
    EXPECT_EQ(0, run_settings().video.window_width);
    EXPECT_EQ(3, run_settings().movies.skip_end_total);
}

// Only the width list is emptied here. The height list keeps its defaults E0 and F1, 224 and 241,
// and one non-empty list is enough for the cull_imms call to be made.
TEST_F(ApplyConfig, ClipWidthFallsBackTo320) {
    apply(k_minimal + "\n[widescreen.cull]\nscreen_w_imms = []\n");
    EXPECT_NE(std::find(s_log.begin(), s_log.end(), "clip_edge_x_load [] 140"), s_log.end());
    EXPECT_NE(std::find(s_log.begin(), s_log.end(), "cull_imms [] [E0,F1]"), s_log.end());
}

// Either source is enough to turn negotiation on: a profile that names a settings package, or the
// key in game.toml. The two profiles differ only in the package id, so the id decides between 0
// and 1, not the mere presence of a profile.
TEST_F(ApplyConfig, ContentNegotiationFollowsTheModProfile) {
    auto settings_profile = [](const char* package) {
        PSXModNetplayProfile p{};
        p.plugin_id = "sim";
        p.version = "1";
        p.settings_package_id = package;
        p.settings_feature_id = "match";
        return p;
    };
    static const PSXModNetplayProfile k_named = settings_profile("pkg"), k_unnamed = settings_profile("");
    struct Case {
        const PSXModNetplayProfile* profile;
        const char* tables;
        int expected;
    } cases[] = {{nullptr, "", 0}, {&k_unnamed, "", 0}, {&k_named, "", 1}, {nullptr, "\n[netplay]\ncontent_negotiation = true\n", 1}};
    for (const Case& c : cases) {
        // The check below searches the whole log, so a line left by an earlier case could satisfy
        // it.
        s_log.clear();
        // Has to be set before apply(), since the fake returns it while the configuration step is
        // running.
        s_profile = c.profile;
        apply(k_minimal + c.tables);
        EXPECT_EQ(c.expected, run_settings().netplay.content_negotiation) << c.tables;
        EXPECT_NE(std::find(s_log.begin(), s_log.end(), "mod_content_negotiation " + std::to_string(c.expected)),
                  s_log.end());
    }
}

// Matching is case-sensitive, and both names must be known. "Rewind" with a good button and
// "rewind" with a bad one end the same way: shortcut and button are both -1 and one message is
// printed.
TEST_F(ApplyConfig, DirectShortcutNamesAreExact) {
    struct Case {
        const char* shortcut;
        const char* button;
        // The index selects an entry of the chords array below, and the chord follows from the
        // button number as 1000 + (1 << button_no): button 4 gives 1016 and button 1 gives 1002.
        // Rejected names use -1, and their chord is not checked.
        int index, button_no, chord;
        bool message;
    } cases[] = {
        {"rewind", "back", 0, 4, 1016, false},
        {"save_state_menu", "dpup", 1, 11, 1000 + (1 << 11), false},
        {"fast_forward_toggle", "east", 3, 1, 1002, false},
        {"Rewind", "a", -1, -1, 0, true},
        {"rewind", "nosuch", -1, -1, 0, true},
    };
    for (const Case& c : cases) {
        // Without the reset, a chord or index set by the previous case could still be there and
        // hide a shortcut that was not applied.
        run_settings_reset_for_test();
        // The loader refuses an unknown shortcut, so the record is edited.
        apply(k_minimal, [&](Kelvane::GameConfig& gc) {
            gc.runtime.direct_shortcut = c.shortcut;
            gc.runtime.direct_shortcut_button = c.button;
        });
        EXPECT_EQ(c.index, run_settings().hotkeys.direct_shortcut) << c.shortcut;
        EXPECT_EQ(c.button_no, run_settings().hotkeys.direct_shortcut_button) << c.shortcut;
        // The order must match the shortcut numbers, since the index of the case is used directly
        // as the subscript.
        const int chords[] = {run_settings().hotkeys.pad_rewind, run_settings().hotkeys.pad_save_state_menu,
                              run_settings().hotkeys.pad_fast_forward, run_settings().hotkeys.pad_fast_forward_toggle};
        if (c.index >= 0) {
            EXPECT_EQ(c.chord, chords[c.index]);
        }
        // Compares presence with the expected flag, so an accepted shortcut that still prints the
        // message fails as well.
        EXPECT_EQ(c.message, err.find("kelvane: [controller] direct_shortcut '" + std::string(c.shortcut) +
                                      "' / button '" + c.button + "' not recognised; ignored\n") != std::string::npos)
            << err;
    }
    apply(k_minimal);
    EXPECT_EQ(std::string::npos, err.find("direct_shortcut")) << err;
}

// The floor defaults to the end of the game text without the upper address bits: 80020000 plus
// 3000 gives 0x23000. A floor in game.toml replaces it, and the environment wins over both, as
// 0x180000 does over 0x30000. An environment value that is too low (0x1000) or unreadable ("bad")
// falls back to the text end.
TEST_F(ApplyConfig, OverlayFloorFromTheTextAndItsOverrides) {
    struct Case {
        const char* load;
        const char* text_size;
        const char* tables;
        const char* env;  // PSX_OVERLAY_REGION_FLOOR, null when unset
        uint32_t floor, lo;
    } cases[] = {
        {"80020000", "3000", "", nullptr, 0x23000, 0x20000},
        {"80010000", "2000", "", nullptr, 0x12000, 0xABCDE},  // 0x10000 is below the 0x10001 limit
        {"80020000", "3000", "\n[runtime]\noverlay_region_floor = \"0x30000\"\n", nullptr, 0x30000, 0x20000},
        {"80020000", "3000", "", "0x1000", 0x23000, 0x20000},
        {"80020000", "3000", "\n[runtime]\noverlay_region_floor = \"0x30000\"\n", "0x180000", 0x180000, 0x20000},
        {"80020000", "3000", "", "bad", 0x23000, 0x20000},
    };
    for (const Case& c : cases) {
        g_overlay_region_floor = 0x10000;
        // A marker value that no case derives from its text. The second case expects it back,
        // which shows that a load address below the limit leaves g_text_image_lo untouched, while
        // the floor is still moved to 0x12000.
        g_text_image_lo = 0xABCDE;
        // Drops the value cached by the previous case, as otherwise the setenv below would have no
        // effect.
        env_reset_for_test();
        if (c.env) ::setenv("PSX_OVERLAY_REGION_FLOOR", c.env, 1);
        else ::unsetenv("PSX_OVERLAY_REGION_FLOOR");
        std::string toml = k_minimal;
        toml.replace(toml.find("80010000"), 8, c.load);
        // The address occurs twice in the minimal text, and each call changes the first match it
        // finds. When the new address equals the old one, the second call rewrites the first match
        // again, which changes nothing.
        toml.replace(toml.find("80010000"), 8, c.load);
        // 18 is the length of the quoted setting, from the name to the closing quote. If the
        // minimal text ever spells it differently, find returns npos and replace throws
        // std::out_of_range, so the test stops instead of using the wrong size.
        toml.replace(toml.find("text_size = \"1000\""), 18, std::string("text_size = \"") + c.text_size + "\"");
        apply(toml + c.tables);
        EXPECT_EQ(c.floor, g_overlay_region_floor) << c.load << " " << (c.env ? c.env : "-");
        EXPECT_EQ(c.lo, g_text_image_lo) << c.load;
        char line[128];
        // The words "(game text end)" are expected in every case, even when the floor comes from
        // game.toml or the environment. They cannot be used to tell where the value came from.
        std::snprintf(line, sizeof line, "kelvane: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                      c.floor, c.lo);
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
}

// Each environment override: unset, "0", "1" and a value that does not read
// as expected.
TEST_F(ApplyConfig, EnvironmentOverridesAreTableCases) {
    // The on/off variables read "1" as on, and values such as "true", "yes" and "on" as off,
    // overriding a true in game.toml. The cycle scale works differently: "0", "-2" and "fast" are
    // ignored and the value from game.toml stays.
    struct Case {
        const char* var;
        const char* value;  // null: unset
        const char* tables;
        std::function<void()> check;
    };
    // The cases keep only c_str() pointers into this string, so it has to outlive the table.
    const std::string idle_on = "\n[runtime]\nidle_skip = true\nidle_skip_store_counters = true\n";
    const std::vector<Case> cases = {
        {"PSX_IDLE_SKIP", nullptr, "",
         [&] {
             EXPECT_EQ(0, g_idle_skip_enabled);
             EXPECT_NE(out.find("kelvane: idle_skip disabled\n"), std::string::npos) << out;
         }},
        {"PSX_IDLE_SKIP", "0", "\n[runtime]\nidle_skip = true\n",
         [&] {
             EXPECT_EQ(0, g_idle_skip_enabled);
             EXPECT_NE(out.find("kelvane: idle_skip disabled (environment override)\n"), std::string::npos) << out;
         }},
        {"PSX_IDLE_SKIP", "1", "",
         [&] {
             EXPECT_EQ(1, g_idle_skip_enabled);
             EXPECT_NE(out.find("kelvane: idle_skip enabled (environment override)\n"), std::string::npos) << out;
         }},
        {"PSX_IDLE_SKIP", "true", "\n[runtime]\nidle_skip = true\n",
         [&] {
             EXPECT_EQ(0, g_idle_skip_enabled);
             EXPECT_NE(out.find("kelvane: idle_skip disabled (environment override)\n"), std::string::npos) << out;
         }},
        {"PSX_IDLE_SKIP", "", "\n[runtime]\nidle_skip = true\n",
         [&] {
             EXPECT_EQ(0, g_idle_skip_enabled);
             EXPECT_NE(out.find("(environment override)"), std::string::npos) << out;
         }},
        {"PSX_IDLE_SKIP_EXT", nullptr, idle_on.c_str(),
         [&] {
             // The feature counts as on even with no sites listed, and the message tells the user
             // that nothing will be skipped.
             EXPECT_EQ(1, g_idle_skip_ext);
             EXPECT_NE(out.find("store-counter loops on, 0 audited site(s) -- none listed, so nothing is skipped\n"),
                       std::string::npos)
                 << out;
         }},
        {"PSX_IDLE_SKIP_EXT", "0", idle_on.c_str(),
         [&] {
             // When the override turns the feature off, no store-counter line is printed at all,
             // not even a "disabled" one.
             EXPECT_EQ(0, g_idle_skip_ext);
             EXPECT_EQ(out.find("store-counter"), std::string::npos) << out;
         }},
        {"PSX_IDLE_SKIP_EXT", "1", "\n[runtime]\nidle_skip = true\n",
         [&] {
             EXPECT_EQ(1, g_idle_skip_ext);
             EXPECT_NE(out.find("store-counter loops on (environment override), 0 audited"), std::string::npos) << out;
         }},
        {"PSX_IDLE_SKIP_EXT", "yes", idle_on.c_str(), [&] { EXPECT_EQ(0, g_idle_skip_ext); }},
        {"PSX_GCS_BATCH", nullptr, "\n[timing]\nguest_cycle_scale_batch = true\n",
         [&] { EXPECT_EQ(1u, g_psx_gcs_batch); }},
        {"PSX_GCS_BATCH", "0", "\n[timing]\nguest_cycle_scale_batch = true\n", [&] { EXPECT_EQ(0u, g_psx_gcs_batch); }},
        {"PSX_GCS_BATCH", "1", "", [&] { EXPECT_EQ(1u, g_psx_gcs_batch); }},
        {"PSX_GCS_BATCH", "on", "\n[timing]\nguest_cycle_scale_batch = true\n",
         [&] { EXPECT_EQ(0u, g_psx_gcs_batch); }},
        {"PSX_GUEST_CYCLE_SCALE", nullptr, "\n[timing]\nguest_cycle_scale = 3\n", [&] { EXPECT_EQ(3u, s_scale); }},
        {"PSX_GUEST_CYCLE_SCALE", "0", "\n[timing]\nguest_cycle_scale = 3\n", [&] { EXPECT_EQ(3u, s_scale); }},
        {"PSX_GUEST_CYCLE_SCALE", "1", "\n[timing]\nguest_cycle_scale = 3\n",
         [&] {
             // s_scale is not reset between cases and the previous one left it at 3, so this
             // passes only if gcs_set is really called with 1. A scale of 1 prints no [timing]
             // line.
             EXPECT_EQ(1u, s_scale);
             EXPECT_EQ(err.find("[timing]"), std::string::npos) << err;
         }},
        {"PSX_GUEST_CYCLE_SCALE", "-2", "\n[timing]\nguest_cycle_scale = 3\n", [&] { EXPECT_EQ(3u, s_scale); }},
        {"PSX_GUEST_CYCLE_SCALE", "fast", "\n[timing]\nguest_cycle_scale = 3\n", [&] { EXPECT_EQ(3u, s_scale); }},
        {"PSX_GUEST_CYCLE_SCALE", "4", "",
         [&] {
             EXPECT_EQ(4u, s_scale);
             EXPECT_NE(err.find("[timing] guest_cycle_scale 4 (instructions charge 1/4"), std::string::npos) << err;
         }},
        {"PSX_GL_FORCE_CPU_PRESENT", nullptr, "", [&] { EXPECT_FALSE(run_settings().video.framebuffer_present); }},
        {"PSX_GL_FORCE_CPU_PRESENT", "0", "", [&] { EXPECT_FALSE(run_settings().video.framebuffer_present); }},
        {"PSX_GL_FORCE_CPU_PRESENT", "1", "", [&] { EXPECT_TRUE(run_settings().video.framebuffer_present); }},
        {"PSX_GL_FORCE_CPU_PRESENT", "", "", [&] { EXPECT_FALSE(run_settings().video.framebuffer_present); }},
    };
    for (const Case& c : cases) {
        // The checks sit in lambdas away from the loop, so this adds the variable and its value to
        // any failure report.
        SCOPED_TRACE(std::string(c.var) + "=" + (c.value ? c.value : "(unset)"));
        run_settings_reset_for_test();
        // Needed in each round because the environment is cached on first read; without it, later
        // cases would run with the first case's values.
        env_reset_for_test();
        s_log.clear();
        if (c.value) ::setenv(c.var, c.value, 1);
        else ::unsetenv(c.var);
        apply(k_minimal + c.tables);
        // Must run before the next apply(), which replaces the captured output and the globals
        // that the lambda reads.
        c.check();
        ::unsetenv(c.var);
    }
}

// Unsetting the variable changes nothing until the cache is dropped, so a later change to the
// environment cannot alter settings midway through a run. The loops above call env_reset_for_test
// for this reason.
TEST_F(ApplyConfig, EnvironmentIsReadOnce) {
    ::setenv("PSX_GL_FORCE_CPU_PRESENT", "1", 1);
    EXPECT_TRUE(apply_env().force_cpu_present);
    ::unsetenv("PSX_GL_FORCE_CPU_PRESENT");
    EXPECT_TRUE(apply_env().force_cpu_present);
    env_reset_for_test();
    EXPECT_FALSE(apply_env().force_cpu_present);
}

// The overlay settings reach the start-up values only when overlay_cache is on. The second half
// sets a backend without the cache, and the backend is then not passed on and the hash stays 0.
TEST_F(ApplyConfig, OverlayCacheValuesOnlyWhenWanted) {
    const std::string tables = "\n[runtime]\noverlay_cache = true\noverlay_backend = \"tcc\"\n"
                               "overlay_autocompile_cmd = \"make\"\noverlay_capture_history = true\n";
    GameStartup start = apply(k_minimal + tables);
    EXPECT_TRUE(start.overlay_cache);
    EXPECT_EQ("tcc", start.overlay_backend);
    EXPECT_TRUE(start.autocompile_cmd_given);
    EXPECT_EQ("make", start.autocompile_cmd);
    EXPECT_TRUE(start.overlay_capture_history);
    // The expected hash comes from a separate load of the same text, so it must depend on the
    // settings alone and be the same for every load.
    EXPECT_EQ(Kelvane::overlay_codegen_config_hash(load(k_minimal + tables)), start.overlay_config_hash);
    EXPECT_FALSE(start.project_root.empty());
    start = apply(k_minimal + "\n[runtime]\noverlay_backend = \"tcc\"\n");
    EXPECT_FALSE(start.overlay_cache);
    EXPECT_EQ("", start.overlay_backend);
    EXPECT_EQ(0u, start.overlay_config_hash);
}

TEST_F(ApplyConfig, PickerNameTakesTheGameName) {
    // The fixture does not reset this global, so the test saves it and restores it at the end. The
    // EXPECT checks do not stop the test on failure, so the restore still runs.
    const std::string saved = g_picker_game_name;
    GameStartup start;
    // The name in a freshly made GameStartup must not replace the one already in the picker.
    apply_picker_game_name(start);
    EXPECT_EQ(saved, g_picker_game_name);
    start.game_name = "Named";
    apply_picker_game_name(start);
    EXPECT_EQ("Named", g_picker_game_name);
    g_picker_game_name = saved;
}
