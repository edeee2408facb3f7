// Runs the launcher window over PlayStation records, for looking at the views
// and for the window-loop tests. Exits with the run's action (1 play, 2 quit,
// 3 restart), 4 when the window cannot open, 5 on a bad flag. A play or a
// quit writes the sidecars (rom.cfg, disc.cfg, bios.cfg) as a host's close does.
//   --in-game            opened over a running game
//   --fake-mods          a mod provider whose commit succeeds at once
//   --slow-commit=MS     its commit takes MS ms (background preparation on)
//   --fail-commit        its commit fails with "Demo commit failed."
//   --fake-netplay       a netplay client table with fixed answers; its room
//                        (host and one guest) is joined on the lobby view
//   --image=PATH         the game image selected at start
//   --fake-setup         the host offers first-run setup (no jobs): the wizard
//                        opens while no image is chosen
//   --view=N             the view shown first (4: the Mods view; a number no
//                        page has, such as 99: the empty frame)
// QVL_SCRIPT, QVL_SMOKE_FRAMES and QVL_TEST_HIDDEN work as in any run. With
// TESSEL_UI_PICKER_SELFTEST on, the picker self-test runs instead of the
// window, and the exit is 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "frontend/launcher_host.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/model_binds.h"
#include "launcher/platform/launcher_pickers.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/views/frame/launcher_imgui.h"
#include "mods/mod_launcher_provider.h"
#include "ui/launcher_theme.h"

namespace {

struct FakeMods {
    int commit_ms = 0;
    bool fail = false;
    intptr_t signature = 1;
};
FakeMods s_mods;

int fake_commit(void* user, const char*) {
    auto* f = static_cast<FakeMods*>(user);
    std::fprintf(stderr, "[demo] commit started\n");
    if (f->commit_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f->commit_ms));
    std::fprintf(stderr, "[demo] commit %s\n", f->fail ? "failed" : "done");
    return f->fail ? 0 : 1;
}
const char* fake_error(void*) { return "Demo commit failed."; }
int fake_prepare(void*, const char*, const char*, int) { return 0; }
intptr_t fake_token(void* user, const VivovaLauncherCModProvider*) { return static_cast<FakeMods*>(user)->signature; }
int fake_package_count(void*) { return 0; }

// Two features for the Mods view, one with an integer option.
VivovaLauncherCModFeature s_features[2];
int fake_feature_count(void*) { return 2; }
int fake_feature_get(void*, int i, VivovaLauncherCModFeature* out) {
    if (i < 0 || i > 1) return 0;
    *out = s_features[i];
    return 1;
}
int fake_feature_enable(void*, const char*, const char* id, int on) {
    for (auto& f : s_features)
        if (!std::strcmp(f.id, id)) f.enabled = on;
    return 1;
}
int fake_feature_option_get(void*, const char*, const char* id, int i, VivovaLauncherCModOption* out) {
    if (i != 0 || std::strcmp(id, "widescreen") != 0) return 0;
    std::snprintf(out->id, sizeof out->id, "width");
    std::snprintf(out->label, sizeof out->label, "Width");
    std::snprintf(out->value, sizeof out->value, "%s", "40");
    out->type = 2;
    out->max = 100;
    out->step = 5;
    return 1;
}
int fake_feature_set_option(void*, const char*, const char*, const char*, const char*) { return 1; }
void fake_features_fill() {
    const char* ids[2] = {"widescreen", "fps"};
    const char* names[2] = {"Widescreen", "60 FPS"};
    for (int i = 0; i < 2; ++i) {
        VivovaLauncherCModFeature& f = s_features[i];
        std::snprintf(f.id, sizeof f.id, "%s", ids[i]);
        std::snprintf(f.package_id, sizeof f.package_id, "demo");
        std::snprintf(f.package_name, sizeof f.package_name, "Demo pack");
        std::snprintf(f.version, sizeof f.version, "1.0");
        std::snprintf(f.name, sizeof f.name, "%s", names[i]);
        std::snprintf(f.group, sizeof f.group, "Video");
        std::snprintf(f.author, sizeof f.author, "Demo author");
        f.enabled = i == 0;
        f.option_count = i == 0;
        f.channel = i;
    }
}

const char* np_lobby_url(void*) { return "https://lobby.invalid/demo"; }
const char* np_player_name(void*) { return "Demo Player"; }
int np_zero(void*) { return 0; }
int np_seats(void*) { return 2; }
int np_room_size(void*, int) { return 4; }
int np_spectators(void*, int) { return -1; }
int np_one(void*) { return 1; }
int np_lobby_count(void*) { return 2; }
int np_lobby_get(void*, int index, VivovaLauncherCNetplayLobbyInfo* row) {
    if (!row || index < 0 || index > 1) return 0;
    std::snprintf(row->address, sizeof row->address, "demo-%d", index);
    std::snprintf(row->name, sizeof row->name, "%s", index ? "Night Race" : "Demo Lobby");
    row->players = 1;
    row->max_players = index ? 4 : 2;
    row->latency_ms = index ? 40 : -1;
    row->latency_estimated = index;
    row->password_required = index;
    return 1;
}

// The room: the client is in it while the lobby page is up (a script's
// "view:lobby" joins it), with the demo player hosting and one guest.
const LauncherModel* s_model = nullptr;
int np_in_room(void*) { return s_model && s_model->view == 7 ? 1 : 0; }
int np_member_count(void*) { return 2; }
int np_member_get(void*, int index, VivovaLauncherCNetplayMember* out) {
    if (!out || index < 0 || index > 1) return 0;
    *out = VivovaLauncherCNetplayMember{};
    std::snprintf(out->name, sizeof out->name, "%s", index ? "Night Racer" : "Demo Player");
    out->slot = index;
    out->is_self = index == 0;
    out->host = index == 0;
    out->ready = 1;
    out->latency_ms = index ? 38 : -1;
    return 1;
}

bool flag_value(const char* arg, const char* name, const char** value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    *value = arg + n + 1;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool in_game = false, mods = false, netplay = false, setup = false;
    const char* image = nullptr;
    int first_view = -1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = nullptr;
        if (!std::strcmp(a, "--in-game")) {
            in_game = true;
        } else if (!std::strcmp(a, "--fake-mods")) {
            mods = true;
        } else if (flag_value(a, "--slow-commit", &v)) {
            mods = true;
            s_mods.commit_ms = std::atoi(v);
        } else if (!std::strcmp(a, "--fail-commit")) {
            mods = true;
            s_mods.fail = true;
        } else if (flag_value(a, "--image", &v)) {
            image = v;
        } else if (flag_value(a, "--view", &v)) {
            first_view = std::atoi(v);
        } else if (!std::strcmp(a, "--fake-netplay")) {
            netplay = true;
        } else if (!std::strcmp(a, "--fake-setup")) {
            setup = true;
        } else {
            std::fprintf(stderr, "launcher-demo: unknown flag %s\n", a);
            return 5;
        }
    }

    if (launcher_file_picker_selftest()) return 0;

    VivovaLauncherCModProvider provider{};
    provider.user_data = &s_mods;
    provider.package_count = fake_package_count;
    provider.commit = fake_commit;
    provider.error = fake_error;
    provider.supports_preparation = s_mods.commit_ms > 0 ? 1 : 0;
    provider.prepare = fake_prepare;
    provider.preparation_token = fake_token;
    fake_features_fill();
    provider.feature_count = fake_feature_count;
    provider.feature_get = fake_feature_get;
    provider.feature_enable = fake_feature_enable;
    provider.feature_option_get = fake_feature_option_get;
    provider.feature_set_option = fake_feature_set_option;

    VivovaLauncherCNetplayCallbacks np{};
    np.lobby_url = np_lobby_url;
    np.get_display_name = np_player_name;
    np.pending_join = np_zero;
    np.seats = np_seats;
    np.join_preference = np_zero;
    np.room_player_limit = np_room_size;
    np.spectators = np_spectators;
    np.connected = np_one;
    np.lobby_count = np_lobby_count;
    np.lobby_get = np_lobby_get;
    np.in_room = np_in_room;
    np.is_host = np_one;
    np.member_count = np_member_count;
    np.member_get = np_member_get;

    // The program's own PlayStation records, with the bind files and the
    // sidecars in the working folder: demo runs share one build folder.
    ae_vez_set_sidecar_paths("./launcher-demo");
    lm_set_exe_dir_for_test(".");
    VivovaLauncherCGameInfo info{};
    ae_fill_psx_launcher_game_info(&info, "Brightmoor", "NTSC-U", 2, 0, 0, 0, 0, nullptr, 0);
    info.netplay_offered = netplay ? 1 : 0;
    info.netplay = netplay ? &np : nullptr;
    info.setup_supported = setup ? 1 : 0;
    info.disc_needs_setup = setup ? 1 : 0;
    VivovaLauncherCSettings settings{};
    static LauncherModel model;
    launcher_model_init(&model, &settings, &info, nullptr);
    // As a host does: the user's binds and hot keys on show, not the
    // placeholders, and the picks remembered when the window closes.
    launcher_binds_load(&model, "config.ini", "keybinds.ini");
    s_model = &model;
    model.in_game = in_game;
    if (mods) model.mod_provider = &provider;
    if (image) launcher_model_set_rom(&model, image);
    if (first_view >= 0) model.view = first_view;
    const LauncherTheme theme = launcher_theme_by_name("psx");

    LauncherPlatform platform;
    if (!launcher_platform_open(&platform, "Kelvane launcher demo", 1280, 720)) return 4;
    const int result = launcher_backend_run(&platform, &model, &theme);
    launcher_platform_close(&platform);
    if (result == 1 || result == 2) {
        launcher_model_commit(&model, &settings);
        lm_persist_setup_sidecars(&model);
    }
    return result;
}
