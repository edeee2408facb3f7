// The mod runtime's session: start-up, the launch commit, plan installation
// and the accessors the front end and the disc layers read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "mods/netplay/mod_netplay.h"
#include "mods/packages/mod_values.h"
#include "mods/session/mod_live.h"
#include "mods/session/mod_plugin_devices.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "render/hd_textures/duck_texture_install.h"
#include "render/hd_textures/hd_textures.h"
#include "render/hd_textures/pack_paths.h"
#include "runtime/cdrom/hash.h"
#include "runtime/cdrom/image/cue_sheet.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "runtime/diag/launch_timing.h"

namespace fs = std::filesystem;

namespace Kelvane {
namespace {

// Emptied by reset_session_state, so a value set before mod_runtime_initialize does not survive
// it.
std::string s_session_plan_fp;
// This and s_mounted_disc_index are installed as a pair by mod_runtime_set_mounted_disc_resolver
// and dropped by reset_session_state, so the front end has to install them after initialisation.
// Either may be null; readers test before calling.
const char* (*s_mounted_disc_path)(void) = nullptr;
int (*s_mounted_disc_index)(void) = nullptr;
// Not touched by reset_session_state: unlike the two resolvers above, it carries over from one
// session to the next.
void (*s_disc_read_hook)(void) = nullptr;
// Set only while mod_runtime_prepare_for_launcher runs on this thread, and borrowed from its
// caller. Null at other times, which makes a commit impossible to cancel.
thread_local const ModPrepareProgress* t_active_prepare_progress = nullptr;

// Copies last_error out, so the failing step must have written its reason there first. A null
// `error` is accepted.
void fail_into(std::string* error) {
    if (error) *error = mod_runtime_state().last_error;
}

// Turns a game id into a single path component: separators and dots become '_', so "AB/12.3" gives
// "AB_12_3". It works byte by byte, so a two-byte UTF-8 character becomes two underscores. An
// empty id gives "game".
std::string texture_pack_folder_name(const std::string& game_id) {
    if (game_id.empty()) return "game";
    std::string out = game_id;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool keep = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' ||
                          u == '_';
        if (!keep) c = '_';
    }
    return out;
}

bool targets_game(const ModPackage& package, const std::string& game_id) {
    for (const ModTarget& t : package.targets)
        if (t.game_id == game_id || t.game_id == "*") return true;
    return false;
}

// Gives each texture feature that targets this game a default pack folder and creates its
// subfolders. Failures are printed and skipped, never returned, so a read-only disk cannot stop
// initialisation.
void set_up_texture_pack_defaults(RuntimeMods& s) {
    const fs::path default_path = fs::path("texture-packs") / texture_pack_folder_name(s.game_id);
    for (const auto& [id, versions] : s.manager.catalog) {
        (void)versions;
        const ModPackage* p = s.manager.selected_package(id);
        if (!p || !targets_game(*p, s.game_id)) continue;
        for (const ModPlugin& plugin : p->plugins) {
            if (plugin.id != "psx.hd-textures") continue;
            const std::string& f = plugin.feature;
            // A feature that already has a pack path keeps it; the generated default only fills a
            // gap.
            if (!s.manager.feature_resource_path(p->id, f, "pack").empty()) continue;
            // The default is offered only where the package itself declares a folder-type "pack"
            // resource for this same feature.
            bool declared = false;
            for (const ModResource& r : p->resources)
                if (r.feature == f && r.id == "pack" && (r.format == "folder" || r.format == "directory"))
                    declared = true;
            if (!declared) continue;
            std::string error;
            if (!s.manager.set_generated_feature_resource_default(p->id, f, "pack", default_path, &error)) {
                std::fprintf(stderr, "kelvane: texture pack folder: %s\n", error.c_str());
                continue;
            }
            // Asked of the manager again because default_path is relative; the folders must be
            // created where later lookups of the resource will point.
            const fs::path pack = s.manager.feature_resource_path(p->id, f, "pack");
            for (const char* sub : {"replacements", "dumps"}) {
                std::error_code ec;
                const fs::path folder = texture_pack_child(pack, sub);
                // The error_code form does not throw for a file system failure, and a folder that
                // already exists leaves `ec` clear.
                fs::create_directories(folder, ec);
                // Named, and no more than a note: the session refuses what needs the folder.
                if (ec) std::fprintf(stderr, "kelvane: texture pack folder %s: %s\n", folder.string().c_str(), ec.message().c_str());
            }
        }
    }
}

}  // namespace

// One instance for the process, built on first use, so the reference stays valid for good. Only
// its construction is synchronised; access to the fields takes no lock.
RuntimeMods& mod_runtime_state() {
    static RuntimeMods state;
    return state;
}

// Kept outside RuntimeMods so that reset_session_state leaves it alone. An entry is replaced only
// when texture_install_check is forced.
std::map<std::string, std::pair<bool, std::string>>& texture_install_status() {
    static std::map<std::string, std::pair<bool, std::string>> cache;
    return cache;
}

// On failure `digest` is empty and `error`, if given, holds the reason. An empty path counts as
// success, so callers that need a real fingerprint must also test for an empty digest.
bool sha256_file(const fs::path& path, std::string& digest, std::string* error) {
    digest.clear();
    if (path.empty()) return true;
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        digest.clear();
        return false;
    };
    const DiscPathResolution where = resolve_disc_path(path);
    uint8_t out[32];
    // A CHD is compressed, so hashing its file bytes would tie the digest to the compression.
    // Feeding the decoded 2352-byte sectors in LBA order gives the same digest as a raw image made
    // of the same sectors: three sectors hash as 7056 bytes.
    if (path_has_extension_ci(where.mount_path, ".chd")) {
        PS1::ISOReader reader;
        if (!reader.Open(where.mount_path.string()))
            return fail("cannot decode image fingerprint: " + where.mount_path.string());
        PsxSha256Ctx ctx;
        psx_sha256_init(&ctx);
        uint8_t sector[2352];
        const uint32_t count = reader.GetSectorCount();
        for (uint32_t lba = 0; lba < count; ++lba) {
            if (!reader.ReadRawSector(lba, sector))
                return fail("cannot finish decoding image fingerprint: " + where.mount_path.string());
            psx_sha256_update(&ctx, sector, sizeof sector);
        }
        psx_sha256_final(&ctx, out);
    } else {
        const int rc = psx_sha256_file(where.data_path.string().c_str(), out);
        if (rc == 1) return fail("cannot fingerprint image: " + where.data_path.string());
        if (rc != 0) return fail("cannot finish fingerprinting image: " + where.data_path.string());
    }
    digest = sha256_hex(out);
    return true;
}

// Extents and tracks can point into data owned by plan resources, and the indexes hold positions
// in the plan's lists. All of them must therefore go together with the plan.
void empty_plan_state(bool committed) {
    RuntimeMods& s = mod_runtime_state();
    clear_function_entry_hooks();
    s.disc_extents.clear();
    s.audio_tracks.clear();
    s.disc_extent_base = 0;
    s.plan = ModResolution();
    s.plan_committed = committed;
    reset_live_option_overrides();
    s.preview = ModResolution();
    s.raw_write_index.clear();
    s.user_write_index.clear();
    s.raw_overlay_index.clear();
    s.user_overlay_index.clear();
}

void reset_session_state() {
    RuntimeMods& s = mod_runtime_state();
    // 1-2: nothing of an earlier session's callbacks or fingerprint survives.
    mod_runtime_clear_disc_request_provider();
    s_mounted_disc_path = nullptr;
    s_mounted_disc_index = nullptr;
    s_session_plan_fp.clear();
    s.manager.set_root(fs::path());
    // 3-4
    empty_plan_state(false);
    s.game_id.clear();
    s.other_games_named.clear();
    s.last_error.clear();
    s.init_error.clear();
    s.exe_sha256.clear();
    s.measured_disc_sha256.clear();
    s.session_disc.clear();
    s.effective_disc.clear();
    s.plan_entry = 0;
    s.initialized = s.plan_applied = s.plan_refused = false;
    s.disc_patches_enabled = s.disc_overlay_disabled = s.netplay_view = false;
    mod_netplay_reset_session();
}

// Starts from a full reset, then scans packages before loading the saved selection. On failure
// `initialized` stays false, and from then on a commit returns true without installing anything.
bool mod_runtime_initialize(const fs::path& mods_root, const std::string& game_id, uint32_t entry_pc,
                            const std::string& exe_path, std::string& error) {
    reset_session_state();
    RuntimeMods& s = mod_runtime_state();
    // 5-6
    s.manager.set_root(mods_root);
    s.game_id = game_id;
    // Drops the top three address bits, so the cached and uncached views of one MIPS address
    // compare equal: 0x80010000 and 0xA0010000 both become 0x00010000.
    s.plan_entry = entry_pc & 0x1FFFFFFFu;
    if (!s.manager.scan(&s.last_error) || !s.manager.load_state(&s.last_error)) {
        error = s.init_error = s.last_error;
        return false;
    }
    // 7-8
    for (const std::string& m : s.manager.scan_messages) std::fprintf(stderr, "kelvane: mod manifest ignored: %s\n", m.c_str());
    for (const std::string& m : s.manager.scan_notes) std::fprintf(stderr, "kelvane: mods: %s\n", m.c_str());
    // A package refused above has had its line; it is not also "not in the catalog".
    for (const std::string& id : s.manager.dormant_selections())
        if (!s.manager.refused_ids.count(id))
            std::printf("kelvane: mod selection kept but inactive: %s is not in this build's mod catalog\n",
                        id.c_str());
    // 9-11
    set_up_texture_pack_defaults(s);
    // An unreadable executable is not fatal: resolve is later given an empty digest. The error is
    // cleared so that it cannot surface as the reason for some later failure.
    if (!sha256_file(exe_path, s.exe_sha256, &s.last_error)) {
        s.exe_sha256.clear();
        s.last_error.clear();
    }
    s.initialized = true;
    return true;
}

// Ignored before initialisation. The entry point is updated even when the id is unchanged, but the
// installed plan is not resolved again; that takes a new commit.
void mod_runtime_set_game(const std::string& game_id, uint32_t entry_pc) {
    RuntimeMods& s = mod_runtime_state();
    if (!s.initialized) return;
    s.plan_entry = entry_pc & 0x1FFFFFFFu;
    if (s.game_id == game_id) return;
    s.game_id = game_id;
    set_up_texture_pack_defaults(s);
}

// Returns false only when a progress callback is active on this thread and itself answers false.
// With no callback, or an empty one, work goes on.
bool preparation_continues(float fraction, const std::string& text, std::string* error) {
    const ModPrepareProgress* progress = t_active_prepare_progress;
    if (progress && *progress && !(*progress)(fraction, text)) {
        if (error) *error = "Preparation canceled.";
        return false;
    }
    return true;
}

// Wraps sha256_file with timing and a counter of real hashes; an empty path is not counted. The
// timing is marked ok only on success, a pattern the other timed steps share.
bool measured_disc_digest(const fs::path& disc, std::string& digest, std::string* error) {
    HostLaunchTimingScope timing(k_launch_disc_hash, nullptr, nullptr);
    if (!disc.empty()) psx_mod_counter_add("startup.disc_hash", 1);
    const bool ok = sha256_file(disc, digest, error);
    if (ok) timing.set_ok();
    return ok;
}

// The first usable choice wins, and a variable set to the empty string counts as unset. With
// HOME=/home/u and no XDG_CACHE_HOME the result is /home/u/.cache/kelvane/imports. If even the
// temporary folder is unknown the path is relative. Nothing is created here.
fs::path mod_import_folder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0]) return fs::path(xdg) / "kelvane/imports";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return fs::path(home) / ".cache" / "kelvane/imports";
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return (ec ? fs::path() : temp) / "kelvane/imports";
}

bool mod_runtime_prepare_resources(const std::string& disc, std::string* error) {
    HostLaunchTimingScope timing(k_launch_prepare_resources, nullptr, nullptr);
    RuntimeMods& s = mod_runtime_state();
    if (!s.initialized) {
        timing.set_ok();
        return true;
    }
    // Hashing a whole disc is slow, so the digest is reused while the path is unchanged and a
    // digest exists. Path and digest are stored only after a successful hash, so a failure here
    // leaves the previous pair in place.
    if (!disc.empty() && (fs::path(disc) != s.session_disc || s.measured_disc_sha256.empty())) {
        std::string digest;
        if (!measured_disc_digest(disc, digest, &s.last_error)) {
            fail_into(error);
            return false;
        }
        s.session_disc = disc;
        s.measured_disc_sha256 = digest;
    }
    // An empty callback for commits without a launcher. It is a named local because `progress` may
    // refer to it throughout the call below.
    const ModPrepareProgress none;
    const ModPrepareProgress& progress = t_active_prepare_progress ? *t_active_prepare_progress : none;
    if (!s.manager.prepare_resources(s.game_id, disc, mod_import_folder(), &s.last_error, progress)) {
        fail_into(error);
        return false;
    }
    timing.set_ok();
    return true;
}

// Runs the launch in order: measure the disc, prepare resources, resolve, install. A local launch
// saves the selection and skips the netplay checks; any other launch does the reverse. An
// uninitialised runtime reports success with no plan.
bool mod_runtime_commit(const std::string& disc, std::string& error, bool local_launch) {
    HostLaunchTimingScope timing(k_launch_commit, nullptr, nullptr);
    RuntimeMods& s = mod_runtime_state();
    s.netplay_view = false;
    if (!s.initialized) {
        timing.set_ok();
        return true;
    }
    if (!preparation_continues(-1.0f, "Checking selected content", &error)) return false;
    // Only a local launch of the same disc may keep the earlier measurement; any other commit
    // hashes the disc again, even if its path is unchanged.
    if (!(local_launch && fs::path(disc) == s.session_disc)) {
        std::string digest, ignored;
        // The failure can be ignored because the digest is left empty, which makes
        // mod_runtime_prepare_resources hash a named disc again and report the error itself.
        if (!measured_disc_digest(disc, digest, &ignored)) digest.clear();
        s.session_disc = disc;
        s.measured_disc_sha256 = digest;
    }
    if (!mod_runtime_prepare_resources(disc, &error)) return false;
    ModResolution plan;
    {
        HostLaunchTimingScope resolving(k_launch_resolve, nullptr, nullptr);
        plan = s.manager.resolve(s.game_id, s.exe_sha256, s.measured_disc_sha256, false);
        // A plan that is not ok still goes on to install_plan, which turns its errors into the
        // message the caller sees.
        if (plan.ok) resolving.set_ok();
    }
    std::string ids;
    for (const std::string& id : plan.other_games) ids += (ids.empty() ? "" : ", ") + id;
    // The launcher's commit and the boot's name them once between them.
    if (!ids.empty() && ids != s.other_games_named)
        std::printf("kelvane: mods for other games, not applied: %s\n", ids.c_str());
    // Stored even when empty, so a list that disappears and later returns is printed again.
    s.other_games_named = ids;
    const bool ok = install_plan(std::move(plan), local_launch, !local_launch, &error);
    if (ok) timing.set_ok();
    return ok;
}

bool mod_runtime_prepare_for_launcher(const std::string& disc, std::string* error,
                                      const ModPrepareProgress& progress) {
    // Puts the previous pointer back on every way out, exceptions included, so the thread never
    // keeps a pointer to a `progress` object that has gone.
    struct Restore {
        const ModPrepareProgress* previous;
        ~Restore() { t_active_prepare_progress = previous; }
    } restore{t_active_prepare_progress};
    t_active_prepare_progress = &progress;
    std::string text;
    const bool ok = mod_runtime_commit(disc, text, true);
    if (!ok && error) *error = text;
    return ok;
}

bool mod_runtime_try_prepare_cached(const std::string&) { return false; }

// Checks each texture resource of the feature and stops at the first failure. With the
// "replacements" option at "false" nothing is checked. `force` validates again despite a cached
// result, which install_plan uses because files may have changed in the same folder.
bool texture_install_check(const ModPackage& package, const std::string& feature, std::string* error, bool force) {
    RuntimeMods& s = mod_runtime_state();
    if (s.manager.feature_option_value(package.id, feature, "replacements") == "false") return true;
    for (const ModResource& r : package.resources) {
        if (r.feature != feature || r.texture_game_id.empty()) continue;
        const fs::path folder = s.manager.feature_resource_path(package.id, feature, r.id);
        const std::u8string utf8 = folder.u8string();
        // The folder is part of the key, so choosing another folder misses the cache and is
        // validated afresh.
        const std::string key = r.texture_game_id + "\n" + std::string(utf8.begin(), utf8.end());
        auto& cache = texture_install_status();
        auto it = cache.find(key);
        if (it == cache.end() || force) {
            std::vector<char> info(4096, 0), message(1024, 0);
            const bool ok = gpu_hd_textures_validate_install(folder.string().c_str(), r.texture_game_id.c_str(),
                                                             info.data(), 4096, message.data(), 1024) != 0;
            // Guarantees a terminator before the buffer is read as a C string.
            message.back() = 0;
            it = cache.insert_or_assign(key, std::make_pair(ok, std::string(message.data()))).first;
        }
        if (!it->second.first) {
            if (error) *error = it->second.second;
            return false;
        }
    }
    return true;
}

// Maps each sector to positions in s.plan's lists, so it must run again whenever the plan is
// replaced. Positions are added in rising order, which keeps plan order within a sector. A write
// is filed under the sector holding its address: 20480 is user sector 10 (20480 / 2048) but raw
// sector 8 (20480 / 2352).
void build_disc_index() {
    RuntimeMods& s = mod_runtime_state();
    s.raw_write_index.clear();
    s.user_write_index.clear();
    s.raw_overlay_index.clear();
    s.user_overlay_index.clear();
    for (uint64_t i = 0; i < s.plan.writes.size(); ++i) {
        const ModResolution::Write& w = s.plan.writes[i];
        if (w.target == ModPatchTarget::disc_raw)
            s.raw_write_index[uint32_t(w.address / 2352)].push_back(i);
        else if (w.target == ModPatchTarget::disc_user)
            s.user_write_index[uint32_t(w.address / 2048)].push_back(i);
    }
    for (uint64_t i = 0; i < s.plan.overlays.size(); ++i) {
        const ModResolution::Overlay& o = s.plan.overlays[i];
        // The skip also protects the arithmetic below: at offset 0 an empty payload would make the
        // unsigned `0 + 0 - 1` wrap to a huge last sector.
        if (o.payload.empty()) continue;  // covers no sector
        const bool raw = o.target == ModPatchTarget::disc_raw;
        const uint64_t unit = raw ? 2352 : 2048;
        auto& index = raw ? s.raw_overlay_index : s.user_overlay_index;
        // The last byte, not the end, picks the last sector. A user overlay of 100 bytes at 2000
        // ends at byte 2099, so it is listed under sectors 0 and 1; 2048 bytes at 0 touch sector 0
        // alone.
        const uint64_t last = (o.offset + o.payload.size() - 1) / unit;
        for (uint64_t sector = o.offset / unit; sector <= last; ++sector) index[uint32_t(sector)].push_back(i);
    }
}

bool package_has_enabled_feature(const ModPackage& package) {
    for (const ModFeature& f : package.features)
        if (mod_runtime_state().manager.feature_enabled(package.id, f.id)) return true;
    return false;
}

// Every step that can refuse comes before the session's plan is touched, so a failure leaves the
// earlier plan, indexes and effective disc in force. `preview` is the exception: it takes the new
// plan at once, refused or not.
bool install_plan(ModResolution plan, bool persist_selection, bool verify_netplay_plan, std::string* error) {
    RuntimeMods& s = mod_runtime_state();
    s.preview = plan;
    for (const ModResolution::ImplicitFeature& f : plan.implicit_features)
        std::printf("kelvane: mod feature %s/%s activated implicitly (required by %s/%s)\n", f.package.c_str(),
                    f.feature.c_str(), f.required_by_package.c_str(), f.required_by_feature.c_str());
    for (const std::string& line : plan.refused)
        std::printf("kelvane: mod package left out, the game starts without it: %s\n", line.c_str());
    if (!plan.ok) {
        // All the plan's errors are reported together, one per line, instead of only the first.
        s.last_error.clear();
        for (const std::string& line : plan.errors) {
            if (!s.last_error.empty()) s.last_error += '\n';
            s.last_error += line;
        }
        fail_into(error);
        return false;
    }
    for (const ModResolution::Plugin& entry : plan.plugins) {
        if (entry.id != "psx.hd-textures") continue;
        const ModPackage* p = s.manager.selected_package(entry.package);
        if (p && !texture_install_check(*p, entry.feature, &s.last_error, true)) {
            fail_into(error);
            return false;
        }
    }
    if (verify_netplay_plan &&
        (!netplay_resources_verified(plan, &s.last_error) || !mod_runtime_verify_session_plan_fp(&s.last_error))) {
        fail_into(error);
        return false;
    }
    {
        HostLaunchTimingScope timing(k_launch_overlay_verify, nullptr, nullptr);
        // This check and prepare_derived_disc take no error argument; the text handed to the
        // caller is whatever last_error holds.
        if (!verify_stock_overlay_ranges(plan)) {
            fail_into(error);
            return false;
        }
        timing.set_ok();
    }
    fs::path effective;
    {
        HostLaunchTimingScope timing(k_launch_derived_disc, nullptr, nullptr);
        if (!prepare_derived_disc(plan, effective)) {
            fail_into(error);
            return false;
        }
        timing.set_ok();
    }
    // The last chance to cancel. It comes before the save, so a cancelled launch does not write
    // the selection to disk.
    if (!preparation_continues(1.0f, "Content ready", &s.last_error)) {
        fail_into(error);
        return false;
    }
    if (persist_selection) {
        HostLaunchTimingScope timing(k_launch_save_state, nullptr, nullptr);
        if (!s.manager.save_state(&s.last_error)) {
            fail_into(error);
            return false;
        }
        timing.set_ok();
    }
    // The switch to the new plan starts here. Provider, hooks, extents and tracks belong to the
    // old plan and must be gone before the assignment below destroys its data.
    mod_runtime_clear_disc_request_provider();
    clear_function_entry_hooks();
    s.disc_extents.clear();
    s.audio_tracks.clear();
    s.disc_extent_base = 0;
    s.plan = std::move(plan);
    s.plan_committed = true;
    reset_live_option_overrides();
    {
        HostLaunchTimingScope timing(k_launch_build_disc_index, nullptr, nullptr);
        // Reads s.plan, so it has to follow the move; the parameter `plan` must not be used after
        // it.
        build_disc_index();
        timing.set_ok();
    }
    s.effective_disc = effective;
    s.plan_applied = s.plan_refused = false;
    s.last_error.clear();
    return true;
}

const std::string& mod_runtime_fingerprint() { return mod_runtime_state().plan.fingerprint; }
void mod_runtime_set_fingerprint_for_test(const char* text) { mod_runtime_state().plan.fingerprint = text ? text : ""; }
std::string mod_runtime_effective_disc_path() { return mod_runtime_state().effective_disc.string(); }
const fs::path& mod_runtime_root() { return mod_runtime_state().manager.root; }

// With a front-end resolver its answer decides, and an empty answer means no disc, with no
// fallback to the session's. Without one, the effective disc wins over the stock disc.
fs::path mounted_disc_path(bool* from_front_end) {
    const RuntimeMods& s = mod_runtime_state();
    if (from_front_end) *from_front_end = s_mounted_disc_path != nullptr;
    if (!s_mounted_disc_path) return s.effective_disc.empty() ? s.session_disc : s.effective_disc;
    const char* answer = s_mounted_disc_path();
    if (!answer || !answer[0]) return fs::path();
    const fs::path mounted(answer);
    std::error_code ec;
    // Compares the files, not the spelling of the paths, so a link or relative path to the session
    // disc still leads to the effective disc. Another disc of the set is returned as mounted, and
    // so is a path that cannot be compared.
    if (!s.effective_disc.empty() && !s.session_disc.empty() && fs::equivalent(mounted, s.session_disc, ec))
        return s.effective_disc;
    return mounted;
}

void (*mod_runtime_disc_read_hook())(void) { return s_disc_read_hook; }

const std::string& mod_runtime_session_plan_fp() { return s_session_plan_fp; }
void mod_runtime_set_session_plan_fp(const std::string& fingerprint) { s_session_plan_fp = fingerprint; }

}  // namespace Kelvane

extern "C" void mod_runtime_set_progress_hook(void (*hook)(void)) { Kelvane::s_disc_read_hook = hook; }
// Answers 0 when no resolver is installed.
extern "C" int psx_mod_mounted_disc(void) { return Kelvane::s_mounted_disc_index ? Kelvane::s_mounted_disc_index() : 0; }
// Replaces both callbacks at once. Passing a null `path` returns mounted_disc_path to the
// session's own discs.
extern "C" void mod_runtime_set_mounted_disc_resolver(const char* (*path)(void), int (*number)(void)) {
    Kelvane::s_mounted_disc_path = path;
    Kelvane::s_mounted_disc_index = number;
}
