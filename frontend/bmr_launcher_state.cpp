// The game launcher's state for one call: first values from the settings
// record and the disc search, the presets, and the layout arithmetic the
// window shares with its tests.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/bmr_launcher.h"
#include "frontend/host/host_input.h"
#include "frontend/host/keybinds.h"
#include "runtime/cdrom/identify/disc_identify.h"
#include "runtime/config/run_settings.h"

// A card's note names only what clicking it sets: no sharpening or scanline
// look is part of a preset, and a frame rate is only promised with VSync.
const BmrPreset k_bmr_presets[4] = {
    {"Recomendado", "16:9 Edici\xC3\xB3n Vadorodeze", "4K UHD (2.0x SSAA)", "PGXP Sin Temblor, Sin VSync", BMR_RES_4K,
     false, BMR_ASPECT_16_9, true},
    {"Inmersi\xC3\xB3n", "21:9 Ultrawide", "3440x1440 / 21:9", "FOV Cinem\xC3\xA1tico, Sin deformaci\xC3\xB3n",
     BMR_RES_4K, false, BMR_ASPECT_21_9, true},
    {"Retro", "4:3 Cl\xC3\xA1sico PS1", "1440x1080 (4:3)", "Sensaci\xC3\xB3n 1998, VSync, Sin PGXP", BMR_RES_1080P,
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

// Cuts text to k_bmr_path_size - 1 characters plus the terminator, so out must hold
// k_bmr_path_size bytes. A null text gives an empty string, which the callers below read as "no
// path".
void copy_cut(char* out, const char* text) { std::snprintf(out, k_bmr_path_size, "%s", text ? text : ""); }

}  // namespace

namespace {

// These values are the input numbers handed to psx_keybinds_get_button, so their order is fixed by
// that numbering and not by the order of the rows on screen.
enum { k_up, k_down, k_left, k_right, k_cross, k_circle, k_square, k_triangle, k_l1, k_r1 };
// Numbers 10 to 13 are skipped because no row of the controls table shows them.
enum { k_start = 14, k_select = 15 };

// One input's keys: the primary, then " / " and the alternate when bound.
std::string keys_of(int input) {
    const int32_t primary = psx_keybinds_get_button(1, input);
    const int32_t alternate = psx_keybinds_get_button_alt(1, input);
    std::string text = psx_keybinds_code_name(primary);
    // Code 0 means no alternate is bound. The primary is named whatever its code is.
    if (alternate != 0) text += std::string("  /  ") + psx_keybinds_code_name(alternate);
    return text;
}

}  // namespace

// Row 0 is the movement row, which merges four inputs into one text; rows 1 to 8 each show one
// button through keys_of. Any other row gives an empty string.
std::string bmr_controls_keys(int row) {
    // The rows' pad inputs, in the table's order after the movement row.
    static const int k_row_input[9] = {-1, k_square, k_circle, k_cross, k_triangle, k_r1, k_l1, k_select, k_start};
    // This check comes before the table is indexed. The -1 in slot 0 is only a filler: row 0
    // passes the next line and is built by hand below.
    if (row < 0 || row > 8) return std::string();
    if (row > 0) return keys_of(k_row_input[row]);
    const int32_t up = psx_keybinds_get_button(1, k_up), down = psx_keybinds_get_button(1, k_down);
    const int32_t left = psx_keybinds_get_button(1, k_left), right = psx_keybinds_get_button(1, k_right);
    // Exactly these four primaries collapse into one word. If even one differs, all four are named
    // in the order up, left, down, right, so a W/A/S/D binding reads in that familiar order.
    std::string text = up == 82 && down == 81 && left == 80 && right == 79
                           ? std::string("Flechas")
                           : std::string(psx_keybinds_code_name(up)) + " " + psx_keybinds_code_name(left) + " " +
                                 psx_keybinds_code_name(down) + " " + psx_keybinds_code_name(right);
    const int32_t alt[4] = {psx_keybinds_get_button_alt(1, k_up), psx_keybinds_get_button_alt(1, k_left),
                            psx_keybinds_get_button_alt(1, k_down), psx_keybinds_get_button_alt(1, k_right)};
    // One bound alternate is enough to print all four, so each name keeps its place and a
    // direction can be told from its position.
    if (alt[0] || alt[1] || alt[2] || alt[3]) {
        text += " / ";
        for (int i = 0; i < 4; ++i) text += std::string(i ? " " : "") + psx_keybinds_code_name(alt[i]);
    }
    return text;
}

namespace {

// One source as the pad column names it: the Xbox button, then the
// PlayStation one where the pad has a like button.
std::string pad_source_label(const std::string& token) {
    // Tokens are compared whole, with the sign that gives an axis its direction: "lefty-" is up
    // and "lefty+" is down. A trigger is listed only with its "+" half.
    static const char* const k_labels[][2] = {
        {"a", "Bot\xC3\xB3n A (Xbox) / Cruz (PS)"},
        {"b", "Bot\xC3\xB3n B (Xbox) / C\xC3\xADrculo (PS)"},
        {"x", "Bot\xC3\xB3n X (Xbox) / Cuadrado (PS)"},
        {"y", "Bot\xC3\xB3n Y (Xbox) / Tri\xC3\xA1ngulo (PS)"},
        {"back", "Bot\xC3\xB3n View / Back / Select"},
        {"start", "Bot\xC3\xB3n Start / Menu"},
        {"guide", "Bot\xC3\xB3n Gu\xC3\xAD" "a / PS"},
        {"leftshoulder", "Gatillo LB / L1"},
        {"rightshoulder", "Gatillo RB / R1"},
        {"lefttrigger+", "Gatillo LT / L2"},
        {"righttrigger+", "Gatillo RT / R2"},
        {"leftstick", "Clic Stick Izquierdo (L3)"},
        {"rightstick", "Clic Stick Derecho (R3)"},
        {"dpup", "Cruceta Arriba"},
        {"dpdown", "Cruceta Abajo"},
        {"dpleft", "Cruceta Izquierda"},
        {"dpright", "Cruceta Derecha"},
        {"leftx-", "Stick Izquierdo a la izquierda"},
        {"leftx+", "Stick Izquierdo a la derecha"},
        {"lefty-", "Stick Izquierdo arriba"},
        {"lefty+", "Stick Izquierdo abajo"},
        {"rightx-", "Stick Derecho a la izquierda"},
        {"rightx+", "Stick Derecho a la derecha"},
        {"righty-", "Stick Derecho arriba"},
        {"righty+", "Stick Derecho abajo"},
    };
    for (const auto& l : k_labels)
        if (token == l[0]) return l[1];
    // A token outside the table is still shown in its raw form, so a binding is not hidden for
    // want of a translated name.
    return "Mando: " + token;
}

// Walks the PSX_MAP_INPUTS slots, passing over those without a name, and returns a pointer into
// the caller's map, or null when no slot has that name. The map must have at least PSX_MAP_INPUTS
// entries.
const PsxButtonMap* map_entry(const PsxButtonMap* map, const char* name) {
    for (int i = 0; i < PSX_MAP_INPUTS; ++i)
        if (map[i].name && std::strcmp(map[i].name, name) == 0) return &map[i];
    return nullptr;
}

// Every source of one pad input, or "Sin asignar".
std::string pad_input_label(const PsxButtonMap* map, const char* name) {
    const PsxButtonMap* e = map_entry(map, name);
    std::string text;
    if (e)
        for (const ControllerSource& src : e->sources) {
            const std::string token = controller_source_token(src);
            // Sources without a token are dropped before the separator is added, so no stray comma
            // appears. If all of them drop out, the input reads as unassigned.
            if (token.empty()) continue;
            text += (text.empty() ? "" : ", ") + pad_source_label(token);
        }
    return text.empty() ? std::string("Sin asignar") : text;
}

// The single token of each of four inputs, empty when one has none or several.
bool single_tokens(const PsxButtonMap* map, const char* const names[4], std::string out[4]) {
    // Stops at the first input that lacks exactly one source, leaving out partly filled, so the
    // caller may read out only after a true result.
    for (int i = 0; i < 4; ++i) {
        const PsxButtonMap* e = map_entry(map, names[i]);
        if (!e || e->sources.size() != 1) return false;
        out[i] = controller_source_token(e->sources[0]);
    }
    return true;
}

// A group of four direction inputs as one name when they are a whole stick or
// the cross, else each direction with its sources; empty when none is bound.
std::string direction_group(const PsxButtonMap* map, const char* const names[4]) {
    // Each line holds the group's name, then its tokens for up, down, left and right. The names
    // passed in must follow that same order for the comparison below to work.
    static const char* const k_whole[][5] = {
        {"Stick Izquierdo", "lefty-", "lefty+", "leftx-", "leftx+"},
        {"Stick Derecho", "righty-", "righty+", "rightx-", "rightx+"},
        {"Cruceta (D-Pad)", "dpup", "dpdown", "dpleft", "dpright"},
    };
    std::string tokens[4];
    // With "dpup", "dpdown", "dpleft" and "dpright" the group reads "Cruceta (D-Pad)". An inverted
    // axis, a mix of stick and cross, or a second source on one direction falls through to the
    // long form.
    if (single_tokens(map, names, tokens))
        for (const auto& whole : k_whole)
            if (tokens[0] == whole[1] && tokens[1] == whole[2] && tokens[2] == whole[3] && tokens[3] == whole[4])
                return whole[0];
    static const char* const k_directions[4] = {"Arriba", "Abajo", "Izquierda", "Derecha"};
    std::string text;
    bool any = false;
    // The text is built for all four directions even if some are unbound. With only up on the
    // cross it begins "Arriba: Cruceta Arriba; Abajo: Sin asignar", and it is thrown away when no
    // direction has a source.
    for (int i = 0; i < 4; ++i) {
        const PsxButtonMap* e = map_entry(map, names[i]);
        any = any || (e && !e->sources.empty());
        text += std::string(i ? "; " : "") + k_directions[i] + ": " + pad_input_label(map, names[i]);
    }
    return any ? text : std::string();
}

}  // namespace

// The pad column beside bmr_controls_keys: both tables must list the same input for a given row,
// or the two columns would describe different actions.
std::string bmr_controls_pad(int row, const PsxButtonMap* map) {
    static const char* const k_row_input[9] = {nullptr, "square", "circle", "cross", "triangle",
                                               "r1",    "l1",     "select", "start"};
    if (row < 0 || row > 8) return std::string();
    if (!map) map = controller_map_for_device(-1);
    if (row > 0) return pad_input_label(map, k_row_input[row]);
    static const char* const k_stick[4] = {"ls_up", "ls_down", "ls_left", "ls_right"};
    static const char* const k_cross[4] = {"up", "down", "left", "right"};
    const std::string stick = direction_group(map, k_stick), cross = direction_group(map, k_cross);
    if (stick.empty() && cross.empty()) return "Sin asignar";
    // Both groups can drive movement, so both are shown when bound, as in "Stick Izquierdo /
    // Cruceta (D-Pad)". A group without sources is left out together with its separator.
    return stick.empty() ? cross : cross.empty() ? stick : stick + " / " + cross;
}

// Does nothing once a map file has a path, so a file loaded earlier is not replaced by the one
// beside the program. A null or empty folder is ignored too.
void bmr_read_pad_binds(const char* exe_dir) {
    if (input_maps_path()[0] || !exe_dir || !exe_dir[0]) return;
    std::string folder = exe_dir;
    if (folder.back() != '/') folder += '/';
    // The folder with its separator stands for a program inside it.
    if (bmr_file_exists((folder + "input.ini").c_str())) load_input_maps(folder.c_str());
}

// Tries the strongest evidence first: a boot serial decides between this game and another disc,
// then the volume name, and only then is the disc unknown. The second field holds the text that
// backs the verdict.
BmrDiscCheck bmr_check_disc(const char* path) {
    const Kelvane::DiscIdentity id = Kelvane::identify_disc(path ? path : "", "", 0, false, false, nullptr);
    if (id.boot_serial == "SLES-06482" || id.boot_serial == "SLES-16482") return {BMR_DISC_GAME, id.boot_serial};
    if (!id.boot_serial.empty()) return {BMR_DISC_OTHER, id.boot_serial};
    // A readable ISO 9660 volume without a boot serial still counts as another disc, named by its
    // volume.
    if (id.iso9660 && !id.volume_id.empty()) return {BMR_DISC_OTHER, id.volume_id};
    return {BMR_DISC_UNKNOWN, id.error.empty() ? std::string("sin sistema de archivos ISO 9660") : id.error};
}

// Follows the same rule as bmr_read_pad_binds: a key file already in use is kept, and the folder's
// file is read only if it exists.
void bmr_read_keybinds(const char* exe_dir) {
    if (psx_keybinds_ini_path()[0] || !exe_dir || !exe_dir[0]) return;
    std::string folder = exe_dir;
    if (folder.back() != '/') folder += '/';
    if (bmr_file_exists((folder + "keybinds.ini").c_str())) psx_keybinds_init(folder.c_str());
}

// Describes the current choices in one line. With 4K, PGXP, 16:9 and VSync on it gives "PC Native
// Edition | 4K UHD / PGXP / 16:9 / 60 Hz".
std::string bmr_banner_line(const BmrLauncherState& s) {
    // Both tables are indexed by the state's own numbers, so their order must follow the BMR_RES_
    // and BMR_ASPECT_ values. A number outside 0 to 2 falls back to "1080p" or "4:3".
    static const char* const k_res[] = {"4K UHD", "1440p QHD", "1080p"};
    static const char* const k_aspect[] = {"4:3", "16:9", "21:9"};
    std::string line = "PC Native Edition | ";
    line += s.resolution >= 0 && s.resolution <= 2 ? k_res[s.resolution] : "1080p";
    if (s.pgxp) line += " / PGXP";
    line += " / ";
    line += s.aspect >= 0 && s.aspect <= 2 ? k_aspect[s.aspect] : "4:3";
    line += s.vsync ? " / 60 Hz" : " / VSync Off";
    return line;
}

// Looks for the exact text "Disc 2" anywhere in the path, folders included. "Brightmoor (Disc
// 2).chd" gives 2, while "disc2.chd", an empty path and null all give 1.
int bmr_disc_of_path(const char* path) { return path && std::strstr(path, "Disc 2") ? 2 : 1; }

// Accepts null settings and a null or empty disc_path. Saved values outside their range are
// replaced by a default and not clamped to the nearest limit.
void bmr_launcher_state_init(BmrLauncherState* s, const VivovaLauncherCSettings* settings, const char* disc_path) {
    *s = {};
    s->active_disc = 1;
    // The saved choices, as the run reads them, not the presets' first row.
    s->fullscreen_mode =
        settings ? (settings->Fullscreen >= 0 && settings->Fullscreen <= 2 ? settings->Fullscreen : 1) : 1;
    s->fullscreen = s->fullscreen_mode != 0;
    // Only the value 1 counts as VSync on; any other saved mode shows as off.
    s->vsync = settings && settings->VSync == 1;
    // The scale in force: a whole one, so 1.5x is never what a run holds.
    s->resolution = settings && settings->supersampling >= 2 ? BMR_RES_4K : settings ? BMR_RES_1080P : BMR_RES_4K;
    // Keeps the saved factor itself beside the coarser resolution choice: a factor of 3 gives
    // BMR_RES_4K here and 3 in scale_shown. Without settings it is 0.
    s->scale_shown = settings ? settings->supersampling : 0;
    // PGXP comes from the run settings, not from the record passed in, so it is filled in even
    // when settings is null.
    s->pgxp = run_settings().geometry.correction != 0;
    s->aspect = BMR_ASPECT_16_9;
    // A negative aspect or one past 21:9 has no button to show it: 16:9.
    if (settings && settings->DisplayAspect >= 0 && settings->DisplayAspect <= 2) s->aspect = settings->DisplayAspect;
    // A saved 0 is a valid volume and stays 0, while 101 or -1 becomes 100.
    s->volume = settings && settings->Volume >= 0 && settings->Volume <= 100 ? settings->Volume : 100;
    s->deadzone = 10;
    s->window_scale = settings && settings->WindowScale >= 1 ? settings->WindowScale : 3;
    // A snapshot of the four values as they stood at the start. It must be taken after they are
    // all set; later edits in this code leave it alone, so it can be compared with the current
    // choices.
    s->started = {s->vsync, s->resolution, s->pgxp, s->aspect};

    // The first name that resolves ends the search for that disc, so the order of k_disc_names
    // decides which copy is used when several exist.
    for (int disc = 0; disc < 2; ++disc) {
        char* out = disc == 0 ? s->disc1 : s->disc2;
        for (const char* name : k_disc_names[disc])
            if (try_resolve_disc_path(name, out, k_bmr_path_size)) break;
    }
    // A path given by the caller wins over the search and is shown as given even when it cannot be
    // resolved. Without one only disc 1 is offered; a disc 2 found alone stays in disc2 and is not
    // shown.
    if (disc_path && disc_path[0]) {
        if (!try_resolve_disc_path(disc_path, s->shown, sizeof s->shown)) copy_cut(s->shown, disc_path);
    } else if (s->disc1[0]) {
        copy_cut(s->shown, s->disc1);
    }
    s->active_disc = bmr_disc_of_path(s->shown);
}

// Compares the live values and ignores s.preset, so a preset stops being in force as soon as one
// of its settings is changed by hand, and one reached by hand counts as well.
bool bmr_preset_in_force(const BmrLauncherState& s, int preset) {
    if (preset < 0 || preset > 3) return false;
    const BmrPreset& p = k_bmr_presets[preset];
    return s.resolution == p.resolution && s.vsync == p.vsync && s.aspect == p.aspect &&
           s.pgxp == p.pgxp_and_fullscreen && s.fullscreen == p.pgxp_and_fullscreen;
}

// Sets just the fields that bmr_preset_in_force compares, plus the preset's number. One flag
// drives both PGXP and fullscreen, so Retro (preset 2) turns both off. An unknown number changes
// nothing.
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

// The choice moves to the disc even when the search found no file for it; the shown path then
// stays as it was.
void bmr_select_disc(BmrLauncherState* s, int disc) {
    if (disc != 1 && disc != 2) return;
    s->active_disc = disc;
    const char* found = disc == 1 ? s->disc1 : s->disc2;
    if (found[0]) copy_cut(s->shown, found);
}

// The disc number is read from the stored copy, so it agrees with the path on show even if that
// was cut to fit.
void bmr_take_browsed(BmrLauncherState* s, const char* path) {
    copy_cut(s->shown, path);
    s->active_disc = bmr_disc_of_path(s->shown);
}

// A height of 1080 gives 1.0 and 2160 gives 2.0. A height of 720 would give 0.67 and is held at
// 0.8; the upper limit takes over from 2700.
float bmr_ui_scale(int window_h) { return std::clamp(float(window_h) / 1080.0f, 0.8f, 2.5f); }

// Takes 32% of the width between two scaled limits. At scale 1, a width of 1920 gives 614.4, 1000
// gives the minimum of 380 and 2560 gives the maximum of 640.
float bmr_banner_width(float scale, float width) {
    return std::min(640.0f * scale, std::max(380.0f * scale, 0.32f * width));
}

// Finds the part of the poster that fills the box without distortion, cutting equal strips from
// both ends of the side that is too long.
BmrUvRange bmr_poster_cover(int poster_w, int poster_h, float box_w, float box_h) {
    BmrUvRange r = {0.0f, 0.0f, 1.0f, 1.0f};
    // An empty poster or box has no usable ratio, so the whole picture is returned and the
    // divisions below do not meet a zero.
    if (poster_w <= 0 || poster_h <= 0 || box_w <= 0.0f || box_h <= 0.0f) return r;
    const float poster = float(poster_w) / float(poster_h), box = box_w / box_h;
    if (poster > box) {
        // A 1600x900 poster in a square box has ratios 1.778 and 1, so u is (1 - 0.5625) / 2 =
        // 0.21875 and the columns from 0.21875 to 0.78125 remain.
        const float u = (1.0f - box / poster) / 2.0f;
        r.u0 = u;
        r.u1 = 1.0f - u;
    } else {
        // A 600x900 poster in a 600x450 box gives v = (1 - 0.5) / 2 = 0.25, so the middle half of
        // its height remains. Equal ratios give 0 and nothing is cut.
        const float v = (1.0f - poster / box) / 2.0f;
        r.v0 = v;
        r.v1 = 1.0f - v;
    }
    return r;
}
