// The launcher's disc, BIOS and memory-card checks and the preparation calls.
#include "frontend/launcher_host.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "frontend/boot.h"
#include "frontend/disc_bios.h"
#include "frontend/frontend_state.h"
#include "frontend/launch_paths.h"
#include "frontend/menu_host.h"
#include "frontend/regional.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/identify/disc_identify.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/host/text_util.h"
#include "runtime/overlay/bios_module.h"

namespace fs = std::filesystem;

// The starting point for locating things near the program: the BIOS checks, disc preparation and
// module builds below all derive the executable's directory from it through exe_dir_from_argv.
const char* g_lnch_argv0 = nullptr;
// Counts only while g_lnch_has_crc is true. The separate flag is needed because zero is itself a
// possible CRC32 and could not mark "none given".
uint32_t g_lnch_expected_crc = 0;
bool g_lnch_has_crc = false;
// Decides whether a BIOS with no matching backend is answered with an offer to rebuild
// (action_needed set) or with a flat refusal. It also keeps ae_bios_verify from refusing a chosen
// file before reading it.
bool g_lnch_can_regenerate = false;
// The session's netplay disc: its TOC fingerprint and whether it was accepted.
std::string g_session_disc_fp;
// Set back to false, and the fingerprint emptied, whenever ae_disc_verify goes on to identify an
// image, so that an acceptance given to one disc does not carry over to the next one checked.
bool g_session_netplay_disc_ok = false;

namespace {

using Kelvane::copy_text;

// Whether a BIOS module can be built for the executable's directory. bios_verify_file offers
// preparation only when this holds.
bool modules_buildable_here(void) {
    const std::string dir = exe_dir_from_argv(g_lnch_argv0).string();
    return psx_bios_module_supported(dir.c_str()) != 0;
}

// Checks in rising order of cost: the file opens, has the right size, reads fully, then its CRC,
// then whether this build can run it. The caller must have zeroed out, because the early returns
// write only a message and rely on ok already being 0.
void bios_verify_file(const char* path, VivovaLauncherCBiosVerify* out) {
    fs::path resolved = resolve_bios_path(path, g_lnch_argv0);
    // An unresolved path is tried as given, so the open below decides and a missing file gets the
    // ordinary "not found" message.
    if (resolved.empty()) resolved = path;
    std::ifstream f(resolved, std::ios::binary);
    if (!f) {
        copy_text(out->message, "BIOS file not found.");
        return;
    }
    f.seekg(0, std::ios::end);
    const long long size = f.tellg();
    f.seekg(0, std::ios::beg);
    // 524288 bytes is 512 KiB. A failed tellg yields -1, which is refused here too, so the
    // fixed-size read below starts only with a length known to fit.
    if (size != 524288) {
        char text[200];
        std::snprintf(text, sizeof text, "BIOS must be exactly %lld bytes (got %lld). Use %s.", 524288LL, size,
                      EXPECTED_BIOS_FILE_NAME);
        copy_text(out->message, text);
        return;
    }
    std::vector<char> bytes(524288);
    if (!f.read(bytes.data(), std::streamsize(bytes.size()))) {
        copy_text(out->message, "Failed to read BIOS file.");
        return;
    }
    const uint32_t crc = crc32_compute(bytes.data(), bytes.size());
    char text[200];
    // The CRC alone does not refuse a file. A different image gets crc_mismatch and a message
    // naming both sums, then still goes through the backend test below, where it can end with ok
    // set and the mismatch still flagged.
    if (crc == 0x37157331u) {
        std::snprintf(text, sizeof text, "%s (CRC OK).", EXPECTED_BIOS_FILE_NAME);
    } else {
        out->crc_mismatch = 1;
        std::snprintf(text, sizeof text, "CRC32 %08X (this build expects %s, CRC32 %08X).", crc, "SCPH-1001",
                      0x37157331u);
    }
    copy_text(out->message, text);
    // Accepted when no BIOS is seeded in the registry at all, or when a backend exists for this
    // very file. In both cases the CRC message written above stays as the final text.
    if (psx_bios_registry_seeded_count() == 0 || bios_backend_for_file(resolved.c_str(), nullptr, nullptr)) {
        out->ok = 1;
        return;
    }
    out->ok = 0;
    const std::string dir = exe_dir_from_argv(g_lnch_argv0).string();
    // The label stays null both when modules cannot be built here and when the CRC and size match
    // no known BIOS. Either way control falls through to the rebuild or refusal messages.
    const char* label = modules_buildable_here() ? psx_bios_module_known_id(crc, 524288) : nullptr;
    if (label) {
        const std::string l = label;
        // A recognised image is valid even though it is not the one this build expects, so the
        // mismatch flagged above is withdrawn.
        out->crc_mismatch = 0;
        // A cached module makes the BIOS playable at once. Otherwise ok stays 0 and action_needed
        // asks for a preparation, which ae_bios_prepare carries out with the same resolved path
        // and directory.
        if (psx_bios_module_is_cached(resolved.c_str(), dir.c_str())) {
            out->ok = 1;
            out->action_needed = 0;
            copy_text(out->message, l + " (CRC OK, ready).");
        } else {
            out->action_needed = 1;
            copy_text(out->message,
                      l + " (CRC OK). Prepare it once for this build (about a minute); then it is ready every launch.");
        }
        return;
    }
    if (g_lnch_can_regenerate) {
        out->action_needed = 1;
        copy_text(out->message,
                  "This BIOS is not compiled into the current build. Generate & rebuild to switch (or use OpenBIOS).");
    } else {
        copy_text(out->message,
                  "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, "
                  "or clear the field for OpenBIOS.");
    }
}

}  // namespace

// Returns 0 only when an argument is missing; a bad disc still returns 1, with the result in
// out->verdict. Verdict 1 is accepted, 2 is the right kind of disc with a CRC that differs, and 3
// is refused.
extern "C" int ae_disc_verify(const char* path, VivovaLauncherCDiscVerify* out) {
    if (!out || !path || !*path) return 0;
    std::memset(out, 0, sizeof *out);
    // Regional routing is consulted only until the game has started. A result of 1 or -1 settles
    // the verdict without opening the image here, leaving checked at 0 and the serial empty; other
    // results go on to identification.
    if (!fntrace_is_game_started()) {
        const int routed = Kelvane::regional::picked(path);
        if (routed == 1) {
            out->verdict = 1;
            out->regional_pick = 1;
            return 1;
        }
        if (routed == -1) {
            out->verdict = 3;
            return 1;
        }
    }
    const std::string expected = expected_serial_for_disc(path, g_lnch_expected_serial);
    const Kelvane::DiscIdentity id =
        Kelvane::identify_disc(path, expected, g_lnch_expected_crc, g_lnch_has_crc, g_lnch_has_crc, nullptr);
    // If no boot serial was read, the expected one is reported instead, so a filled serial does
    // not prove that the disc supplied it. The text is cut to 15 characters and the region to 7.
    copy_text(out->serial, (id.boot_serial.empty() ? expected : id.boot_serial).substr(0, 15));
    copy_text(out->region, id.region.substr(0, 7));
    out->iso_found = id.iso9660 ? 1 : 0;
    out->checked = 1;
    g_session_disc_fp.clear();
    g_session_netplay_disc_ok = false;
    // With no expected id given, an opened ISO 9660 image is enough. A CRC lowers the verdict to 2
    // only if one was expected, was actually computed and differs; an expected CRC that was not
    // computed still gives 1.
    if (id.image_opened && id.iso9660 && (!id.expected_id_given || id.expected_id_found))
        out->verdict = (id.has_expected_crc && id.crc_computed && !id.crc_matches) ? 2 : 1;
    else
        out->verdict = 3;
    return 1;
}

// Returns 0 only for a null out; otherwise the answer is in out->ok and the message. An empty path
// is a valid question, namely whether play is possible without a chosen BIOS, and
// ae_fill_psx_launcher_game_info asks exactly that.
extern "C" int ae_bios_verify(const char* path, VivovaLauncherCBiosVerify* out) {
    if (!out) return 0;
    std::memset(out, 0, sizeof *out);
    char text[200];
    if (!path || !*path) {
        // A bundled OpenBIOS wins. If OpenBIOS is allowed but nothing is seeded in the registry,
        // the empty field is still accepted, with a message pointing to the rebuild. In the
        // remaining cases ok stays 0 and a BIOS file is required.
        if (g_openbios_allowed && psx_bios_bundled()) {
            out->ok = 1;
            copy_text(out->message, "Using bundled OpenBIOS.");
        } else if (g_openbios_allowed && psx_bios_registry_seeded_count() == 0) {
            out->ok = 1;
            std::snprintf(text, sizeof text,
                          "OpenBIOS will be emitted on Generate & rebuild (optional: pick %s). Play uses "
                          "build-release/ after rebuild.",
                          EXPECTED_BIOS_FILE_NAME);
            copy_text(out->message, text);
        } else {
            std::snprintf(text, sizeof text, "PlayStation BIOS required (%s).", EXPECTED_BIOS_FILE_NAME);
            copy_text(out->message, text);
        }
        return 1;
    }
    // Refuses before touching the file when no route could make it usable: no rebuild, no module
    // build, and a seeded registry with nothing selectable in it.
    if (!g_lnch_can_regenerate && !modules_buildable_here() && psx_bios_registry_seeded_count() != 0 &&
        !psx_bios_has_selectable()) {
        copy_text(out->message,
                  "This build runs its bundled OpenBIOS only; a retail BIOS cannot be selected. Clear the BIOS field "
                  "to play.");
        return 1;
    }
    // The callers use a C interface, so exceptions from path handling or allocation are turned
    // into a failed result here. ok is cleared again because the check may have got partway, and
    // an exception with empty text gets the plain message.
    try {
        bios_verify_file(path, out);
    } catch (const std::exception& e) {
        out->ok = 0;
        copy_text(out->message, *e.what() ? std::string("BIOS check failed: ") + e.what() : "BIOS check failed.");
    }
    return 1;
}

// A return of 1 means the summary was filled in, not that the card is good; callers read formatted
// for that. The loop covers the 15 save blocks of a PlayStation card.
extern "C" int ae_memcard_inspect(const char* path, VivovaLauncherCMemcard* out) {
    if (!out || !path || !*path) return 0;
    std::memset(out, 0, sizeof *out);
    MemcardSummary summary{};
    memcard_summary_path(path, &summary);
    out->formatted = summary.formatted ? 1 : 0;
    out->used_blocks = summary.blocks_used;
    for (int i = 0; i < 15; ++i) out->block_used[i] = summary.block_in_use[i] ? 1 : 0;
    return 1;
}

// Runs the preparation script and blocks until it ends, so a caller that must stay responsive
// should not call it from its interface thread. On success out_path holds the launchable image; on
// failure it stays empty and err, if given, says why.
extern "C" int ae_prepare_disc(const char* source, char* out_path, size_t out_size, char* err, size_t err_size) {
    if (!source || !*source || !out_path || out_size == 0) return 0;
    out_path[0] = '\0';
    if (err && err_size) err[0] = '\0';
    // Passing an error_code selects the non-throwing filesystem calls, so an unreadable path
    // counts as "not there" instead of raising an exception through the C interface.
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        copy_text(err, err_size, "Source dump not found.");
        return 0;
    }
    // The result is the directory that contains tools/, not the script itself, which is why the
    // script's path is joined on again below.
    const fs::path root = find_upward(exe_dir_from_argv(g_lnch_argv0), fs::path("tools") / "prepare_disc.py");
    if (root.empty()) {
        copy_text(err, err_size, "tools/prepare_disc.py not found near the executable.");
        return 0;
    }
    const fs::path out_dir = root / "galdren";
    fs::create_directories(out_dir, ec);
    // An argument vector, never a shell line: the dump's path may hold
    // quotes, spaces or "$(...)".
    std::vector<std::string> args = {"python3", (root / "tools" / "prepare_disc.py").string(), source, "--out-dir",
                                     out_dir.string()};
    // The pointers refer to the strings inside args, so args must not be changed or destroyed
    // before the spawn. The closing null marks the end of the vector.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    // posix_spawnp searches PATH and returns an error number directly. A failed start is reported
    // as 127, the shell's usual code for a command it could not find.
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
        status = 127;
    } else {
        // A signal can interrupt the wait before the child has ended, so EINTR means wait again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Folds both endings into one number, as shells do: an exit with code 2 gives 2, while
        // death by signal 9 gives 128 + 9 = 137. Zero therefore means only a normal, successful
        // exit.
        status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (status != 0) {
        char text[128];
        std::snprintf(text, sizeof text, "prepare_disc.py failed (exit %d). Check the dump is 2448 bytes/sector.",
                      status);
        copy_text(err, err_size, text);
        return 0;
    }
    // A zero exit is not taken as proof of output. The cue sheet is preferred, the bare .bin is
    // the fallback, and finding neither is a failure.
    fs::path result = out_dir / "Galdren Arena (USA).cue";
    if (!fs::exists(result, ec)) result = out_dir / "Galdren Arena (USA).bin";
    if (!fs::exists(result, ec)) {
        copy_text(err, err_size, "prepare_disc finished but no .cue/.bin was written.");
        return 0;
    }
    copy_text(out_path, out_size, normalize_disc_path_for_launch(result).string());
    return 1;
}

namespace {

// The launcher's progress callback behind the BIOS build's reporter.
struct BiosPrepareProgress {
    // May be null when the launcher wants no progress; the forwarding function tests for it.
    VivovaLauncherProgressFn fn;
    void* user;
};

// context must be the BiosPrepareProgress registered by ae_bios_prepare. It carries the launcher's
// function and user pointer through the module builder's single context argument.
void ae_bios_prepare_progress(void* context, float fraction, const char* text) {
    const BiosPrepareProgress* p = static_cast<const BiosPrepareProgress*>(context);
    if (p && p->fn) p->fn(p->user, fraction, text);
}

}  // namespace

// Carries out the preparation that bios_verify_file asks for through action_needed. It returns 1
// once a backend has been acquired; otherwise it returns 0 and passes the builder's own text on
// through err.
extern "C" int ae_bios_prepare(const char* path, char* err, size_t err_size, VivovaLauncherProgressFn progress,
                               void* user) {
    if (err && err_size) err[0] = '\0';
    if (!path || !*path) {
        copy_text(err, err_size, "No BIOS selected.");
        return 0;
    }
    fs::path resolved = resolve_bios_path(path, g_lnch_argv0);
    if (resolved.empty()) resolved = path;
    char text[256] = {};
    const std::string dir = exe_dir_from_argv(g_lnch_argv0).string();
    // Lives on this stack frame, so the callback has to be unregistered before returning;
    // otherwise a later build would report through a dangling pointer.
    BiosPrepareProgress reporter{progress, user};
    psx_bios_module_set_progress(ae_bios_prepare_progress, &reporter);
    const PsxBiosBackend* built = psx_bios_module_acquire(resolved.c_str(), dir.c_str(), 1, text, sizeof text);
    psx_bios_module_set_progress(nullptr, nullptr);
    if (!built) {
        copy_text(err, err_size, text);
        return 0;
    }
    if (progress) progress(user, 1.0f, "BIOS ready.");
    return 1;
}

namespace {

// Process-wide texts handed to the launcher, which may keep the pointers.
std::string s_keybinds_ini_path;
std::string s_config_ini_path;
std::string s_artwork_dir;
// Kept apart from the string because an empty directory is also a valid finished answer.
bool s_artwork_dir_known = false;
// Static because the game info receives pointers to these arrays, which must outlive the fill.
int32_t s_shortcut_key_defaults[4];
int32_t s_shortcut_pad_defaults[4];

// Vulkan has to stay last: the fill hides it by offering a count of 2 instead of 3.
const char* const k_renderer_labels[] = {"Software", "OpenGL (Recommended)", "Vulkan"};
const char* const k_host_shortcut_labels[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};

// The result points into the string it was given, so pass only strings that outlive the launcher's
// use of them, never a temporary.
const char* or_null(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The facts every PlayStation fill sets the same, the in-game menu's included.
void fill_fixed_facts(VivovaLauncherCGameInfo* info) {
    // Nothing here clears the structure first, so fields that neither this function nor its caller
    // assigns keep whatever they held before.
    info->system_name = "PLAYSTATION";
    info->system_id = "psx";
    info->option_word0 = 1;
    info->option_words[0] = 0;
    info->option_words[1] = 1;
    info->option_words[2] = 1;
    info->option_word1 = 1;
    info->media_noun = "Disc";
    info->rewind_offered = 0;
    info->vsync_offered = 1;
    info->host_shortcuts_offered = 1;
    info->host_shortcut_labels = k_host_shortcut_labels;
    // Must equal the number of entries in k_host_shortcut_labels.
    info->host_shortcut_count = 4;
    info->option_flag0 = 0;
    info->range_words[0] = 10;
    info->range_words[1] = 50;
    info->option_flag1 = 0;
    info->launcher_word = 10;
    info->option_word2 = 1;
}

}  // namespace

// Call this before filling the game info, which takes its paths from these strings. Both are
// cleared first, so a null argv0 makes the fill hand out null paths rather than old ones. A later
// call rewrites the strings and can invalidate pointers already given out.
extern "C" void ae_vez_set_sidecar_paths(const char* argv0) {
    s_keybinds_ini_path.clear();
    s_config_ini_path.clear();
    if (!argv0) return;
    s_keybinds_ini_path = kept_file(argv0, KeptFiles::Config, "keybinds.ini").string();
    s_config_ini_path = kept_file(argv0, KeptFiles::Config, "config.ini").string();
}

// Stores the title, region and language pointers as given, so the caller must keep those texts
// alive for as long as info is used. The paths and shortcut arrays come from this file's
// process-wide storage instead.
extern "C" void ae_fill_psx_launcher_game_info(VivovaLauncherCGameInfo* info, const char* title,
                                               const char* region_label, int32_t player_count, int32_t offer_vulkan,
                                               int32_t pad_mode_locked, int32_t device_locked, int32_t pad_mode,
                                               const char* const* language_labels, int32_t language_count) {
    if (!info) return;
    fill_fixed_facts(info);
    info->title = title;
    info->region_label = region_label;
    info->player_count = player_count;
    info->config_ini_path = or_null(s_config_ini_path);
    info->keybinds_ini_path = or_null(s_keybinds_ini_path);
    info->pad_mode_selectable = pad_mode_locked ? 0 : 1;
    info->pad_mode = pad_mode;
    info->pad_device_locked = device_locked ? 1 : 0;
    info->bios_offered = psx_bios_has_selectable() ? 1 : 0;
    // Labels and count change together: a zero or negative count gives a null list and 0.
    info->language_labels = language_count > 0 ? language_labels : nullptr;
    info->language_count = language_count > 0 ? language_count : 0;
    info->disc_verify = ae_disc_verify;
    info->memcard_inspect = ae_memcard_inspect;
    info->renderer_labels = k_renderer_labels;
    info->renderer_offer = 2 + (offer_vulkan ? 1 : 0);
    info->bios_verify = ae_bios_verify;
    // Named only when there is no OpenBIOS to fall back on, so the views and
    // the PLAY gate all call the BIOS required.
    VivovaLauncherCBiosVerify open_bios{};
    // The call returns 1 because open_bios is not null, so ok alone decides whether the name is
    // given.
    info->bios_required_name = ae_bios_verify("", &open_bios) && !open_bios.ok ? "PlayStation BIOS" : nullptr;
    info->mod_provider = mod_runtime_launcher_provider();
    // The slot must be 0 to 3 before it indexes the arrays, and the button must not be negative
    // before it is used as a shift. If either test fails, the shortcut fields of info are left
    // alone.
    if (run_settings().hotkeys.direct_shortcut >= 0 && run_settings().hotkeys.direct_shortcut < 4 &&
        run_settings().hotkeys.direct_shortcut_button >= 0) {
        const int32_t pads[4] = {1272, 2040, 1528, 0};
        for (int i = 0; i < 4; ++i) {
            s_shortcut_key_defaults[i] = 0;
            s_shortcut_pad_defaults[i] = pads[i];
        }
        // Replaces the default of the chosen slot with 1000 plus the button's bit; button 3, for
        // example, gives 1000 + 8 = 1008.
        s_shortcut_pad_defaults[run_settings().hotkeys.direct_shortcut] =
            1000 + (1 << run_settings().hotkeys.direct_shortcut_button);
        info->shortcut_key_defaults = s_shortcut_key_defaults;
        info->shortcut_pad_defaults = s_shortcut_pad_defaults;
        // One-based here, so direct_shortcut 0 is passed on as 1.
        info->direct_shortcut_slot = run_settings().hotkeys.direct_shortcut + 1;
    }
    info->render_pipeline_offered = run_settings().video.offer_render_pipeline ? 1 : 0;
    info->disc_selection_locked = Kelvane::regional::disc_selection_locked() ? 1 : 0;
    // Looked up once per process. The first answer, even an empty one, is reused by later fills,
    // so a regional root that changes afterwards does not alter the artwork directory.
    if (!s_artwork_dir_known) {
        const fs::path root = Kelvane::regional::root();
        s_artwork_dir = root.empty() ? std::string() : (root / "artwork").string();
        s_artwork_dir_known = true;
    }
    info->artwork_dir = or_null(s_artwork_dir);
    info->quick_controls = run_settings().launcher.quick_controls ? 1 : 0;
}

// The in-game menu's launcher entries: the fixed facts with the menu's title
// and paths, its renderer list and the mod provider; no discs, artwork, icon
// or checks.
extern "C" void launcher_game_info_menu_fill(VivovaLauncherCGameInfo* info, const char* title,
                                             const char* keybinds_path, const char* config_path,
                                             const char* const* renderers, int renderer_count,
                                             const VivovaLauncherCModProvider* mod_provider) {
    if (!info) return;
    fill_fixed_facts(info);
    info->title = title;
    // Unlike the launcher's fill, both paths are the caller's own pointers, and a null is passed
    // through as it is.
    info->keybinds_ini_path = keybinds_path;
    info->config_ini_path = config_path;
    info->renderer_labels = renderers;
    info->renderer_offer = renderer_count;
    info->mod_provider = mod_provider;
}

// Copies the video settings out for the in-game menu. The values are assigned by position, so
// their order must follow the member order of OvlLauncherVideo. With a null argument it returns 0
// and leaves out untouched.
extern "C" int launcher_settings_menu_video(const VivovaLauncherCSettings* settings, OvlLauncherVideo* out) {
    if (!settings || !out) return 0;
    *out = {settings->Fullscreen, settings->frame_generation, settings->renderer, settings->render_thread,
            settings->present_thread};
    return 1;
}

// The reverse of launcher_settings_menu_video, with the first source passed separately. Settings
// not named here keep their values, so it can be applied to a structure that is already filled.
extern "C" void launcher_settings_menu_fill(VivovaLauncherCSettings* settings, const OvlLauncherVideo* fields,
                                            int source_p1) {
    if (!settings || !fields) return;
    settings->Fullscreen = fields->fullscreen;
    settings->frame_generation = fields->frame_generation;
    settings->renderer = fields->renderer;
    settings->render_thread = fields->render_thread;
    settings->present_thread = fields->present_thread;
    settings->SourceP1 = source_p1;
}

// A null launch counts as no, and any nonzero flag is reduced to exactly 1.
extern "C" int ae_np_launch_is_ice_hub(const VivovaLauncherCNetplayLaunch* launch) {
    return launch && launch->peer_is_ice_hub ? 1 : 0;
}
