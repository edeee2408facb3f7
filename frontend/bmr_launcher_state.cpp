// The game launcher's state for one call: first values from the settings
// record and the disc search, the presets, and the layout arithmetic the
// window shares with its tests.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/bmr_launcher.h"

const BmrPreset k_bmr_presets[4] = {
    {"Recomendado", "16:9 Edici\xC3\xB3n Vadorodeze", "4K UHD (2.0x SSAA)", "60 FPS, PGXP Sin Temblor, CAS HQ",
     BMR_RES_4K, false, BMR_ASPECT_16_9, true},
    {"Inmersi\xC3\xB3n", "21:9 Ultrawide", "3440x1440 / 21:9", "FOV Cinem\xC3\xA1tico, Sin deformaci\xC3\xB3n",
     BMR_RES_4K, false, BMR_ASPECT_21_9, true},
    {"Retro", "4:3 Cl\xC3\xA1sico PS1", "1440x1080 (4:3)", "Sensaci\xC3\xB3n 1998, Scanlines suaves", BMR_RES_1080P,
     true, BMR_ASPECT_4_3, false},
    {"Port\xC3\xA1til", "1080p Rendimiento", "1920x1080 (16:9)", "Steam Deck / Laptops, 60 FPS", BMR_RES_1080P, true,
     BMR_ASPECT_16_9, true},
};

namespace {

// The Part's six names per disc, in search order.
const char* const k_disc_names[2][6] = {
    {"disc/Brightmoor (Spain) (Disc 1).cue", "Brightmoor (Spain) (Disc 1).cue", "Brightmoor (Spain) (Disc 1).chd",
     "disc/Brightmoor (Spain) (Disc 1).chd", "disc/Brightmoor (Disc 1).cue", "Brightmoor (Disc 1).chd"},
    {"disc/Brightmoor (Spain) (Disc 2).cue", "Brightmoor (Spain) (Disc 2).cue", "Brightmoor (Spain) (Disc 2).chd",
     "disc/Brightmoor (Spain) (Disc 2).chd", "disc/Brightmoor (Disc 2).cue", "Brightmoor (Disc 2).chd"},
};

void copy_cut(char* out, const char* text) { std::snprintf(out, k_bmr_path_size, "%s", text ? text : ""); }

}  // namespace

int bmr_disc_of_path(const char* path) { return path && std::strstr(path, "Disc 2") ? 2 : 1; }

void bmr_launcher_state_init(BmrLauncherState* s, const VivovaLauncherCSettings* settings, const char* disc_path) {
    *s = {};
    s->active_disc = 1;
    s->fullscreen = true;
    s->vsync = settings && settings->VSync == 1;
    s->resolution = BMR_RES_4K;
    s->pgxp = true;
    s->aspect = BMR_ASPECT_16_9;
    // A negative aspect or one past 21:9 has no button to show it: 16:9.
    if (settings && settings->DisplayAspect >= 0 && settings->DisplayAspect <= 2) s->aspect = settings->DisplayAspect;
    s->volume = settings && settings->Volume >= 0 && settings->Volume <= 100 ? settings->Volume : 100;
    s->deadzone = 10;
    s->window_scale = settings && settings->WindowScale >= 1 ? settings->WindowScale : 3;

    for (int disc = 0; disc < 2; ++disc) {
        char* out = disc == 0 ? s->disc1 : s->disc2;
        for (const char* name : k_disc_names[disc])
            if (try_resolve_disc_path(name, out, k_bmr_path_size)) break;
    }
    if (disc_path && disc_path[0]) {
        if (!try_resolve_disc_path(disc_path, s->shown, sizeof s->shown)) copy_cut(s->shown, disc_path);
    } else if (s->disc1[0]) {
        copy_cut(s->shown, s->disc1);
    }
    s->active_disc = bmr_disc_of_path(s->shown);
}

void bmr_apply_preset(BmrLauncherState* s, int preset) {
    if (preset < 0 || preset > 3) return;
    const BmrPreset& p = k_bmr_presets[preset];
    s->resolution = p.resolution;
    s->vsync = p.vsync;
    s->aspect = p.aspect;
    s->pgxp = p.pgxp_and_fullscreen;
    s->fullscreen = p.pgxp_and_fullscreen;
    s->preset = preset;
}

void bmr_select_disc(BmrLauncherState* s, int disc) {
    if (disc != 1 && disc != 2) return;
    s->active_disc = disc;
    const char* found = disc == 1 ? s->disc1 : s->disc2;
    if (found[0]) copy_cut(s->shown, found);
}

void bmr_take_browsed(BmrLauncherState* s, const char* path) {
    copy_cut(s->shown, path);
    s->active_disc = bmr_disc_of_path(s->shown);
}

float bmr_ui_scale(int window_h) { return std::clamp(float(window_h) / 1080.0f, 0.8f, 2.5f); }

float bmr_banner_width(float scale, float width) {
    return std::min(640.0f * scale, std::max(380.0f * scale, 0.32f * width));
}

BmrUvRange bmr_poster_cover(int poster_w, int poster_h, float box_w, float box_h) {
    BmrUvRange r = {0.0f, 0.0f, 1.0f, 1.0f};
    if (poster_w <= 0 || poster_h <= 0 || box_w <= 0.0f || box_h <= 0.0f) return r;
    const float poster = float(poster_w) / float(poster_h), box = box_w / box_h;
    if (poster > box) {
        const float u = (1.0f - box / poster) / 2.0f;
        r.u0 = u;
        r.u1 = 1.0f - u;
    } else {
        const float v = (1.0f - poster / box) / 2.0f;
        r.v0 = v;
        r.v1 = 1.0f - v;
    }
    return r;
}
