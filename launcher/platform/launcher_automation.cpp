// The automation script: parsing QVL_SCRIPT and running one command per frame.
#include "launcher/platform/launcher_automation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "runtime/host/env.h"
#include "runtime/host/png_writer.h"

namespace {

// Plays a command list from the environment against the launcher. launcher_debug_init must come
// first: it copies the text into s_auto and cuts it into commands. Both step functions then go
// through step and share its index and wait counter, so a script begun before the model exists
// carries on once there is one. run_command turns a command into a model call, a synthetic input
// event or a screenshot.
constexpr int k_max_commands = 64;

struct Automation {
    bool active;
    char script[2048];
    // These point into script above, so they are valid only while that buffer is left alone.
    char* cmds[k_max_commands];
    int count;
    int index;
    int wait_frames;
    // Static storage keeps the pointer given to synth_text readable after run_command returns.
    char text[256];  // the last text event's text
};

Automation s_auto;

struct ViewName {
    const char* name;
    unsigned view;
};
// View 4 has no name here, and run_view ignores a name it does not find without a message.
constexpr ViewName k_views[] = {{"dashboard", 0}, {"settings", 1}, {"controller", 2},  {"netplay", 3},
                                {"assist_tools", 5}, {"credits", 6}, {"lobby", 7}, {"netplay_mode", 8}};

bool starts(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// What may run before the model exists.
bool runs_without_model(const char* c) {
    return starts(c, "size:") || starts(c, "click:") || starts(c, "key:") || starts(c, "text:") ||
           starts(c, "wait:") || starts(c, "shot:") || std::strcmp(c, "quit") == 0;
}

void run_view(LauncherModel* m, const char* name) {
    for (const ViewName& v : k_views) {
        if (std::strcmp(name, v.name) != 0) continue;
        // Both flags are cleared before the switch, so the netplay view opens with its list
        // neither pending nor requested.
        if (v.view == 3) m->netplay_view_pending = m->lobby_list_requested = false;
        launcher_model_set_view(m, v.view);
        return;
    }
}

// 1 when the command ends the run.
// A command's number, read as the switch reader reads ENV_DECIMAL ("3x" is 3, "x" is 0).
int number(const char* text) {
    int64_t v = 0;
    env_parse_int(text, ENV_DECIMAL, &v);
    // Clamped before narrowing: 3000000000 becomes 2147483647 and does not wrap.
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int(v);
}

int run_command(LauncherPlatform* p, LauncherModel* m, const char* c) {
    if (starts(c, "view:")) {
        if (m) run_view(m, c + 5);
    } else if (starts(c, "player:")) {
        int n = number(c + 7);
        // Players count from 0, so "player:9" selects 7 and "player:-1" selects 0.
        if (m) m->config_player = n < 0 ? 0 : n > 7 ? 7 : n;
    } else if (starts(c, "capbtn:")) {
        // The capture commands pass m unchecked; step holds them back while there is no model.
        launcher_model_begin_capture(m, number(c + 7));
    } else if (starts(c, "cappad:")) {
        launcher_model_begin_pad_capture(m, number(c + 7));
    } else if (starts(c, "caphk:")) {
        launcher_model_begin_hk_capture(m, number(c + 6));
    } else if (starts(c, "padbutton:")) {
        synth_pad_button(number(c + 10));
    } else if (starts(c, "padaxis:")) {
        int64_t axis = 0, value = 0;
        if (env_parse_pair(c + 8, ',', ENV_DECIMAL, &axis, &value)) synth_pad_axis(int(axis), int(value));
    } else if (starts(c, "size:")) {
        int64_t w = 0, h = 0;
        // The upper bounds are tested before the casts to int; a zero or negative size is ignored.
        if (env_parse_pair(c + 5, 'x', ENV_DECIMAL, &w, &h) && w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX)
            launcher_platform_set_size(p, int(w), int(h));
    } else if (starts(c, "click:")) {
        double x = 0, y = 0;
        if (env_parse_real_pair(c + 6, ',', ENV_DECIMAL, &x, &y)) synth_click(p, float(x), float(y));
    } else if (starts(c, "key:")) {
        const int key = launcher_key_from_name(c + 4);
        if (key)
            synth_key(p, key);
        else
            std::fprintf(stderr, "[dbg] unknown key: %s\n", c + 4);
    } else if (starts(c, "text:")) {
        std::snprintf(s_auto.text, sizeof s_auto.text, "%s", c + 5);
        synth_text(p, s_auto.text);
    } else if (starts(c, "wait:")) {
        const int n = number(c + 5);
        // After "wait:2" the next two steps only count down, and the following command runs on the
        // third.
        s_auto.wait_frames = n > 0 ? n : 0;
    } else if (starts(c, "shot:")) {
        if (p) launcher_capture_png(c + 5, p->pixel_w, p->pixel_h);
    } else if (std::strcmp(c, "quit") == 0) {
        return 1;
    } else {
        std::fprintf(stderr, "[dbg] unknown command: %s\n", c);
    }
    return 0;
}

int step(LauncherPlatform* p, LauncherModel* m) {
    // Once an exit has been chosen, by the script or otherwise, no further command runs.
    if (!s_auto.active || (m && m->exit_action != 0)) return 0;
    if (s_auto.wait_frames > 0) {
        --s_auto.wait_frames;
        return 0;
    }
    // Running out of commands ends the run just as "quit" does, but only after a trailing wait has
    // elapsed.
    if (s_auto.index >= s_auto.count) return 1;
    const char* c = s_auto.cmds[s_auto.index];
    // Returns before the index moves, so the same command is tried again on the next step and the
    // order is kept.
    if (!m && !runs_without_model(c)) return 0;
    ++s_auto.index;
    return run_command(p, m, c);
}

}  // namespace

extern "C" {

void launcher_debug_reset_for_test(void) { s_auto = {}; }

void launcher_debug_init(void) {
    s_auto = {};
    const char* text = env_text("QVL_SCRIPT");
    if (!text || !text[0]) return;
    std::snprintf(s_auto.script, sizeof s_auto.script, "%s", text);
    char* c = s_auto.script;
    // Cuts the copy in place at each ';'. Leading blanks are skipped and empty pieces dropped, so
    // "view:settings; ;quit" gives two commands. Pieces beyond the array's size are left out.
    while (c && s_auto.count < k_max_commands) {
        char* end = std::strchr(c, ';');
        if (end) *end = '\0';
        while (*c == ' ' || *c == '\t') ++c;
        if (*c) s_auto.cmds[s_auto.count++] = c;
        c = end ? end + 1 : nullptr;
    }
    s_auto.active = s_auto.count > 0;
    if (s_auto.active) std::fprintf(stderr, "[dbg] script: %d commands\n", s_auto.count);
}

int launcher_debug_active(void) { return s_auto.active ? 1 : 0; }

int launcher_debug_step(LauncherPlatform* p, LauncherModel* m) {
    const int done = step(p, m);
    if (done && m) m->exit_action = 2;
    return done;
}

int launcher_debug_step_pending(LauncherPlatform* p) { return step(p, nullptr); }

int launcher_capture_png(const char* path, int width, int height) {
    int ok = 0;
    if (path && width > 0 && height > 0) {
        // The size is computed in size_t so that large dimensions do not overflow int; a failed
        // allocation gives null and is reported as a failed shot.
        uint8_t* rgb = new (std::nothrow) uint8_t[size_t(width) * size_t(height) * 3];
        if (rgb && launcher_read_framebuffer_rgb(width, height, rgb)) ok = png_write_rgb_file(path, rgb, width, height);
        delete[] rgb;
    }
    if (ok)
        std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : "");
    return ok;
}

}  // extern "C"
