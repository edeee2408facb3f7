// The launcher's view of the mod runtime: the catalog, the selections and the
// preview plan turned into fixed-size records, and the selection edits a
// launcher makes. Getters walk the catalog from the start on every call; a
// launcher calls them once per frame and nothing here is worth keeping in
// step with edits made elsewhere.
#include "mods/mod_launcher_provider.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "mods/packages/mod_values.h"
#include "mods/session/mod_live.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "render/hd_textures/duck_texture_install.h"
#include "runtime/diag/launch_timing.h"

// Implements the table of C callbacks through which a launcher lists packages, versions, features,
// options, diagnostics and resources, and changes them. Read slots look up the shared runtime
// state, zero the caller's record, fill it and return 1, or return 0 when an argument or index
// matches nothing. Most edit slots check their arguments, refuse when the runtime is not ready,
// call the package manager and refresh the preview. Failures that have a reason leave it in
// last_error, which p_error hands out. The two commit slots end an editing round by preparing the
// session and clear that text on success.
static_assert(sizeof(VivovaLauncherCModAuthorLink) == 320);
// The launcher reads these records as raw memory through a C interface, so a changed array length
// or a moved field has to stop the build here instead of shifting what the other side reads.
static_assert(sizeof(VivovaLauncherCModPackage) == 4148);
static_assert(offsetof(VivovaLauncherCModPackage, author_link_count) == 2912);
static_assert(offsetof(VivovaLauncherCModPackage, problem) == 3876);
static_assert(offsetof(VivovaLauncherCModPackage, has_problem) == 4144);
static_assert(sizeof(VivovaLauncherCModFeature) == 4420);
static_assert(offsetof(VivovaLauncherCModFeature, author_link_count) == 3136);
static_assert(offsetof(VivovaLauncherCModFeature, diagnostic) == 4132);
static_assert(offsetof(VivovaLauncherCModFeature, enabled) == 4388);
static_assert(offsetof(VivovaLauncherCModFeature, camera_controls) == 4400);
static_assert(offsetof(VivovaLauncherCModFeature, vsync_off) == 4416);
static_assert(sizeof(VivovaLauncherCModOption) == 1128);
static_assert(offsetof(VivovaLauncherCModOption, type) == 1088);
static_assert(offsetof(VivovaLauncherCModOption, min) == 1096);
static_assert(offsetof(VivovaLauncherCModOption, choice_count) == 1120);
static_assert(offsetof(VivovaLauncherCModOption, disabled) == 1124);
static_assert(sizeof(VivovaLauncherCModChoice) == 256);
static_assert(sizeof(VivovaLauncherCModVersion) == 40);
static_assert(sizeof(VivovaLauncherCModDiagnostic) == 900);
static_assert(offsetof(VivovaLauncherCModDiagnostic, feature_id) == 804);
static_assert(sizeof(VivovaLauncherCModResource) == 2344);
static_assert(offsetof(VivovaLauncherCModResource, required) == 2272);
static_assert(offsetof(VivovaLauncherCModResource, format) == 2280);
// The provider offsets hold only with 8-byte pointers: 22 pointer-sized members come before
// package_extension, and 22 * 8 = 176.
static_assert(offsetof(VivovaLauncherCModProvider, package_extension) == 176);
static_assert(offsetof(VivovaLauncherCModProvider, load_error_count) == 224);
static_assert(offsetof(VivovaLauncherCModProvider, hide_hidden_features) == 240);
static_assert(offsetof(VivovaLauncherCModProvider, prepare) == 248);
static_assert(offsetof(VivovaLauncherCModProvider, feature_set_quick) == 264);
static_assert(sizeof(VivovaLauncherCModProvider) == 272);

namespace Kelvane {
namespace {

namespace fs = std::filesystem;

// At most N - 1 bytes and a NUL; the cut may land inside a UTF-8 sequence.
template <size_t N>
void put(char (&out)[N], std::string_view text) {
    // A 300-byte text put into a 256-byte array keeps 255 bytes, with the NUL at out[255]. Shorter
    // texts leave the rest of the array alone, which is already zero because each getter resets
    // its record first.
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// u8string yields char8_t units, which do not convert to std::string by themselves, so the bytes
// are copied across one by one.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

RuntimeMods& state() { return mod_runtime_state(); }

// Returns 0 so that a slot can store the reason and report failure in one statement. A later
// successful edit does not clear the text here; the commit slots do.
int fail(const std::string& error) {
    state().last_error = error;
    return 0;
}

// An editing slot's end: the preview refreshed, or the reason kept.
int edited(bool ok, const std::string& error) { return ok ? mod_runtime_refresh_preview() : fail(error); }

// Without a started mod runtime the manager has no folder of its own: an
// install would unpack into the working folder, an edit would save there.
bool refuse_unready() {
    // True means refused, with the reason already stored, so callers just return 0. They test
    // their pointers first, which means a null argument returns 0 without touching last_error.
    const RuntimeMods& s = state();
    if (s.initialized && !s.manager.root.empty()) return false;
    fail("The mod system is not running, so mods cannot be installed, removed or changed.");
    return true;
}

// The catalog id at a position of the byte-ordered catalog, or null.
const std::string* id_at(int index) {
    if (index < 0) return nullptr;
    const ModCatalog& catalog = state().manager.catalog;
    if (size_t(index) >= catalog.size()) return nullptr;
    // The pointer refers to the key inside the catalog, so it must not be kept across a rescan or
    // a removal.
    return &std::next(catalog.begin(), index)->first;
}

// Folds a null id into the null result, so callers have a single test for a bad id and for an id
// with no selected version.
const ModPackage* selected(const char* package_id) {
    return package_id ? state().manager.selected_package(package_id) : nullptr;
}

// One feature is enough, whether switched on directly or implied. A package without features is
// never in use. The getters use this to withhold the removable flag.
bool in_use(const ModPackage& package) {
    const ModPackageManager& m = state().manager;
    for (const ModFeature& f : package.features)
        if (m.feature_enabled(package.id, f.id) || m.feature_implicitly_enabled(package.id, f.id)) return true;
    return false;
}

template <typename Links>
int32_t put_links(VivovaLauncherCModAuthorLink (&out)[8], const Links& links) {
    // The count returned is the number copied, never the number declared: with 10 links the first
    // 8 are stored and 8 is returned, so a caller can loop over the array without its own bound.
    int32_t n = 0;
    for (const ModAuthorLink& link : links) {
        if (n == 8) break;
        put(out[n].name, link.name);
        put(out[n].url, link.url);
        ++n;
    }
    return n;
}

// Package-level value, else the manifest default.
std::string package_value(const ModPackage& package, const ModOption& option) {
    // Looked up with find, so that reading a value never creates a selection entry. A package that
    // has a selection but no value for this option also falls through to the default.
    const auto& selections = state().manager.selections;
    const auto sel = selections.find(package.id);
    if (sel != selections.end()) {
        const auto v = sel->second.values.find(option.id);
        if (v != sel->second.values.end()) return v->second;
    }
    return option.default_value;
}

bool option_disabled(const ModPackage& package, const ModOption& option) {
    // disabled_by holds the id of another option of the same feature. The option is disabled while
    // that one's value is exactly "true"; an id that matches no option leaves it enabled.
    if (option.disabled_by.empty()) return false;
    for (const ModOption& other : package.options)
        if (other.feature == option.feature && other.id == option.disabled_by)
            return package_value(package, other) == "true";
    return false;
}

// The caller passes the value because the two option getters resolve it differently: p_option_get
// takes the package-level value, p_feature_option_get asks the manager for the feature's own.
void fill_option(const ModPackage& package, const ModOption& option, const std::string& value,
                 VivovaLauncherCModOption* out) {
    *out = VivovaLauncherCModOption{};
    put(out->id, option.id);
    put(out->label, option.label);
    put(out->description, option.description);
    put(out->group, option.group);
    put(out->value, value);
    put(out->default_value, option.default_value);
    // Boolean is 0 and choice is 1; any other type is reported as 2.
    out->type = option.type == ModOptionType::boolean ? 0 : option.type == ModOptionType::choice ? 1 : 2;
    out->min = option.min;
    out->max = option.max;
    out->step = option.step;
    // Only the number of choices fits in the record; their texts are fetched one at a time through
    // the choice getters, with indexes below this count.
    out->choice_count = int32_t(option.choices.size());
    out->disabled = option_disabled(package, option) ? 1 : 0;
}

// The index counts only this feature's options, since the && lowers it on a match alone. With
// options of features a, b, a and index 1 for a, the first a lowers it to 0, b is skipped and the
// second a is returned.
const ModOption* nth_feature_option(const ModPackage& package, std::string_view feature, int index) {
    if (index < 0) return nullptr;
    for (const ModOption& o : package.options)
        if (o.feature == feature && index-- == 0) return &o;
    return nullptr;
}

int fill_choice(const ModOption* option, int index, VivovaLauncherCModChoice* out) {
    // Holds the null and range checks for both choice getters, which pass their index and output
    // through untested.
    if (!option || !out || index < 0 || size_t(index) >= option->choices.size()) return 0;
    *out = VivovaLauncherCModChoice{};
    put(out->value, option->choices[size_t(index)].value);
    put(out->label, option->choices[size_t(index)].label);
    return 1;
}

// A diagnostic can name two features, and either side matches, so the same conflict is listed
// under both of them.
bool names(const ModResolution::Diagnostic& d, std::string_view package, std::string_view feature) {
    return (d.package == package && d.feature == feature) ||
           (d.other_package == package && d.other_feature == feature);
}

// The catalog's versions of an id, highest first (of equal ones, byte order).
std::vector<const ModPackage*> versions_of(const char* package_id) {
    std::vector<const ModPackage*> out;
    if (!package_id) return out;
    const ModCatalog& catalog = state().manager.catalog;
    const auto it = catalog.find(package_id);
    if (it == catalog.end()) return out;
    for (const auto& entry : it->second) out.push_back(&entry.second);
    // Ordered by version precedence, not as text: 1.10.0 comes before 1.9.0, which byte order
    // would reverse. The sort must be stable to keep equal versions in catalog order, so that an
    // index means the same version on each call.
    std::stable_sort(out.begin(), out.end(), [](const ModPackage* a, const ModPackage* b) {
        return compare_semver(a->version, b->version) > 0;
    });
    return out;
}

// Skips hidden resources exactly as p_feature_resource_count does; the two filters must change
// together or indexes and count drift apart.
const ModResource* nth_listed_resource(const ModPackage& package, std::string_view feature, int index) {
    if (index < 0) return nullptr;
    for (const ModResource& r : package.resources)
        if (r.feature == feature && !r.hidden && index-- == 0) return &r;
    return nullptr;
}

// Runs the HD texture pack validator; `pack` gets the folder it found.
bool validate_pack(const std::string& path, const std::string& game_id, std::string& pack, std::string& message) {
    std::vector<char> result(4096, 0), text(1024, 0);
    const bool ok = gpu_hd_textures_validate_install(path.c_str(), game_id.c_str(), result.data(), result.size(),
                                                     text.data(), text.size()) != 0;
    // Both buffers are read as C strings below, so the last byte is forced to NUL in case the
    // validator filled a buffer to the end. The pack and message are passed back on failure too.
    result.back() = 0;
    text.back() = 0;
    pack = result.data();
    message = text.data();
    return ok;
}

// ---- Slots ----

int p_package_count(void*) { return int(state().manager.catalog.size()); }

// The index runs over catalog ids, one per package whatever its number of versions. An id with no
// selected version returns 0, so a 0 inside the counted range does not mean the end of the list.
int p_package_get(void*, int index, VivovaLauncherCModPackage* out) {
    const std::string* id = id_at(index);
    if (!out || !id) return 0;
    const ModPackage* p = state().manager.selected_package(*id);
    if (!p) return 0;
    *out = VivovaLauncherCModPackage{};
    put(out->id, p->id);
    put(out->version, p->version);
    put(out->name, p->name);
    put(out->author, p->author);
    out->author_link_count = put_links(out->author_links, p->author_links);
    put(out->description, p->description);
    put(out->license, p->license);
    put(out->source_name, p->source_name);
    put(out->source_url, p->source_url);
    out->has_enabled_feature = package_has_enabled_feature(*p) ? 1 : 0;
    // Counts the options of all the package's features together, which is the index range
    // p_option_get accepts.
    out->option_count = int32_t(p->options.size());
    // Describes the selected version only: it must come from an install and have no feature in
    // use.
    out->removable = p->origin == ModPackageOrigin::installed && !in_use(*p) ? 1 : 0;
    return 1;
}

int p_option_get(void*, const char* package_id, int index, VivovaLauncherCModOption* out) {
    const ModPackage* p = selected(package_id);
    if (!p || !out || index < 0 || size_t(index) >= p->options.size()) return 0;
    const ModOption& o = p->options[size_t(index)];
    fill_option(*p, o, package_value(*p, o), out);
    return 1;
}

int p_choice_get(void*, const char* package_id, const char* option_id, int index, VivovaLauncherCModChoice* out) {
    const ModPackage* p = selected(package_id);
    if (!p || !option_id) return 0;
    // The first option with this id decides, whatever its feature. p_feature_choice_get also
    // matches the feature, for ids that repeat within a package.
    for (const ModOption& o : p->options)
        if (o.id == option_id) return fill_choice(&o, index, out);
    return 0;
}

int p_version_count(void*, const char* package_id) { return int(versions_of(package_id).size()); }

int p_version_get(void*, const char* package_id, int index, VivovaLauncherCModVersion* out) {
    const std::vector<const ModPackage*> versions = versions_of(package_id);
    // A null package_id yields an empty list, so this test also returns before the null could
    // reach selected_package below.
    if (!out || index < 0 || size_t(index) >= versions.size()) return 0;
    const ModPackage& v = *versions[size_t(index)];
    const ModPackage* sel = state().manager.selected_package(package_id);
    *out = VivovaLauncherCModVersion{};
    put(out->version, v.version);
    out->selected = sel && sel->version == v.version ? 1 : 0;
    // Only the selected version is held back by use. If 2.0 is selected with a feature on, it
    // reports 0, while an installed 1.0 of the same package still reports 1.
    out->removable = out->selected && in_use(*sel) ? 0 : v.origin == ModPackageOrigin::installed ? 1 : 0;
    return 1;
}

int p_install(void*, const char* archive_path) {
    if (!archive_path) return 0;
    if (refuse_unready()) return 0;
    ModPackageManager& m = state().manager;
    std::string id, version, error;
    // The archive is the user's own pick and is installed unverified; the
    // installer keeps every entry inside its staging folder.
    if (!m.install_archive(fs::u8path(archive_path), &id, &version, &error)) return fail(error);
    // The scan has to come between unpacking and selecting, because the new version can be
    // selected only once the catalog lists it.
    if (!m.scan(&error)) return fail(error);
    // Passing error here while the other argument writes to it works in either evaluation order:
    // edited takes it by reference and reads it only after both arguments are done. The other edit
    // slots rely on the same thing.
    return edited(m.select_version(id, version, &error), error);
}

int p_remove(void*, const char* package_id, const char* version) {
    if (!package_id || !version) return 0;
    if (refuse_unready()) return 0;
    std::string error;
    return edited(state().manager.remove_version(package_id, version, &error), error);
}

int p_enable(void*, const char* package_id, int enabled) {
    if (!package_id) return 0;
    if (refuse_unready()) return 0;
    std::string error;
    return edited(state().manager.set_enabled(package_id, enabled != 0, &error), error);
}

int p_select(void*, const char* package_id, const char* version) {
    if (!package_id || !version) return 0;
    if (refuse_unready()) return 0;
    std::string error;
    return edited(state().manager.select_version(package_id, version, &error), error);
}

int p_set_option(void*, const char* package_id, const char* option_id, const char* value) {
    if (!package_id || !option_id || !value) return 0;
    if (refuse_unready()) return 0;
    std::string error;
    return edited(state().manager.set_option(package_id, option_id, value, &error), error);
}

int p_commit(void*, const char* disc_path) {
    // set_ok is reached only on the success path, so every return through fail leaves the timed
    // stage without its ok mark.
    HostLaunchTimingScope scope(k_launch_provider_commit, nullptr, nullptr);
    std::string error;
    if (!mod_runtime_prepare_for_launcher(disc_path ? disc_path : "", &error, ModPrepareProgress())) return fail(error);
    // Drops the reason of an earlier failed edit, so that p_error does not return a stale message
    // after a good commit.
    state().last_error.clear();
    scope.set_ok();
    return 1;
}

// The title's own commit while it registers a profile, the host's offer when
// the player negotiates content, else a vanilla session.
int p_commit_netplay(void*, const char* disc_path) {
    HostLaunchTimingScope scope(k_launch_provider_netplay_commit, nullptr, nullptr);
    const std::string disc = disc_path ? disc_path : "";
    std::string error;
    bool ok;
    // The order matters: when a profile is registered and content negotiation is on as well, the
    // profile's commit is the one that runs. The last branch takes no disc path.
    if (psx_mod_netplay_profile())
        ok = mod_runtime_commit_netplay(disc, &error);
    else if (mod_runtime_netplay_content_negotiation())
        ok = mod_runtime_commit_for_netplay(disc, &error);
    else
        ok = mod_runtime_clear_for_netplay(&error);
    if (!ok) return fail(error);
    state().last_error.clear();
    scope.set_ok();
    return 1;
}

// Points into the stored string, so the text is good only until the next failure or commit changes
// it; a launcher that keeps it must copy it.
const char* p_error(void*) { return state().last_error.c_str(); }

// Skips ids without a selected version, just as p_feature_get does, so that the indexes below this
// count line up with that walk.
int p_feature_count(void*) {
    const ModPackageManager& m = state().manager;
    int n = 0;
    for (const auto& entry : m.catalog)
        if (const ModPackage* p = m.selected_package(entry.first)) n += int(p->features.size());
    return n;
}

int p_feature_get(void*, int index, VivovaLauncherCModFeature* out) {
    if (!out || index < 0) return 0;
    const ModPackageManager& m = state().manager;
    for (const auto& entry : m.catalog) {
        const ModPackage* p = m.selected_package(entry.first);
        if (!p) continue;
        // Features are numbered straight through all selected packages. With packages of 3 and 2
        // features, index 4 passes the first (4 - 3 = 1) and lands on the second feature of the
        // second.
        if (size_t(index) >= p->features.size()) {
            index -= int(p->features.size());
            continue;
        }
        const ModFeature& f = p->features[size_t(index)];
        *out = VivovaLauncherCModFeature{};
        put(out->id, f.id);
        put(out->package_id, p->id);
        put(out->version, p->version);
        put(out->package_name, p->name);
        put(out->name, f.name);
        // The author falls back to the package's when the feature names none; the links are taken
        // from the package in either case.
        put(out->author, f.author.empty() ? p->author : f.author);
        out->author_link_count = put_links(out->author_links, p->author_links);
        put(out->description, f.description);
        put(out->source_name, p->source_name);
        put(out->source_url, p->source_url);
        put(out->group, f.group);
        // The record has room for one message, so the first match is kept; the full list comes
        // from p_diagnostic_count and p_diagnostic_get.
        for (const ModResolution::Diagnostic& d : state().preview.diagnostics)
            if (names(d, p->id, f.id)) {
                put(out->diagnostic, d.message);
                out->has_diagnostics = 1;
                break;
            }
        // Reports the direct switch only. A feature that is on by implication shows 0 here, yet
        // still makes in_use hold its package back from removal.
        out->enabled = m.feature_enabled(p->id, f.id) ? 1 : 0;
        int32_t options = 0;
        // Gives the index range for p_feature_option_get, so it must use the same feature test as
        // nth_feature_option.
        for (const ModOption& o : p->options) options += o.feature == f.id ? 1 : 0;
        out->option_count = options;
        // Manifests have no way to declare live camera input, so no feature claims it.
        out->camera_controls = 0;
        out->hidden = f.hidden ? 1 : 0;
        const int32_t channel = int32_t(f.channel);
        // Values outside 0 to 2 become 0, so the launcher never sees a channel number beyond those
        // three.
        out->channel = channel >= 0 && channel <= 2 ? channel : 0;
        out->quick_visible = m.quick_visible(p->id, f.id) ? 1 : 0;
        // Set by the manifest flag or by the runtime's forced set, whose keys are the package id
        // and feature id joined by a slash. The || binds before the ?:, so either one gives 1.
        out->vsync_off = f.vsync_off || mod_runtime_vsync_forced_features().count(p->id + "/" + f.id) ? 1 : 0;
        return 1;
    }
    return 0;
}

int p_feature_option_get(void*, const char* package_id, const char* feature_id, int index,
                         VivovaLauncherCModOption* out) {
    const ModPackage* p = selected(package_id);
    if (!p || !feature_id || !out) return 0;
    const ModOption* o = nth_feature_option(*p, feature_id, index);
    if (!o) return 0;
    fill_option(*p, *o, state().manager.feature_option_value(package_id, feature_id, o->id), out);
    return 1;
}

int p_feature_choice_get(void*, const char* package_id, const char* feature_id, const char* option_id, int index,
                         VivovaLauncherCModChoice* out) {
    const ModPackage* p = selected(package_id);
    if (!p || !feature_id || !option_id) return 0;
    for (const ModOption& o : p->options)
        if (o.feature == feature_id && o.id == option_id) return fill_choice(&o, index, out);
    return 0;
}

int p_feature_enable(void*, const char* package_id, const char* feature_id, int enabled) {
    if (!package_id || !feature_id) return 0;
    if (refuse_unready()) return 0;
    // The callee's result goes straight back, without edited, so this slot itself neither
    // refreshes the preview nor stores an error. p_feature_set_option works the same way.
    return psx_mod_feature_enable(package_id, feature_id, enabled);
}

int p_feature_set_option(void*, const char* package_id, const char* feature_id, const char* option_id,
                         const char* value) {
    if (!package_id || !feature_id || !option_id || !value) return 0;
    if (refuse_unready()) return 0;
    return psx_mod_feature_set_option(package_id, feature_id, option_id, value);
}

int p_diagnostic_count(void*, const char* package_id, const char* feature_id) {
    if (!package_id || !feature_id) return 0;
    int n = 0;
    for (const ModResolution::Diagnostic& d : state().preview.diagnostics) n += names(d, package_id, feature_id);
    return n;
}

int p_diagnostic_get(void*, const char* package_id, const char* feature_id, int index,
                     VivovaLauncherCModDiagnostic* out) {
    if (!package_id || !feature_id || !out || index < 0) return 0;
    for (const ModResolution::Diagnostic& d : state().preview.diagnostics) {
        // The index drops only for diagnostics that name this feature, because || stops at the
        // first true test. This keeps the numbering equal to p_diagnostic_count.
        if (!names(d, package_id, feature_id) || index-- != 0) continue;
        *out = VivovaLauncherCModDiagnostic{};
        out->severity = 2;
        put(out->resource, d.resource);
        put(out->message, d.message);
        // The record names the opposite side of the conflict: asked about A in a clash of A and B
        // it gives B, and asked about B it gives A.
        const bool first = d.package == package_id && d.feature == feature_id;
        put(out->package_id, first ? d.other_package : d.package);
        put(out->feature_id, first ? d.other_feature : d.feature);
        return 1;
    }
    return 0;
}

int p_feature_resource_count(void*, const char* package_id, const char* feature_id) {
    const ModPackage* p = selected(package_id);
    if (!p || !feature_id) return 0;
    int n = 0;
    for (const ModResource& r : p->resources) n += r.feature == feature_id && !r.hidden;
    return n;
}

int p_feature_resource_get(void*, const char* package_id, const char* feature_id, int index,
                           VivovaLauncherCModResource* out) {
    const ModPackage* p = selected(package_id);
    if (!p || !feature_id || !out) return 0;
    const ModResource* r = nth_listed_resource(*p, feature_id, index);
    if (!r) return 0;
    *out = VivovaLauncherCModResource{};
    put(out->id, r->id);
    put(out->label, r->label);
    put(out->description, r->description);
    put(out->file_patterns, r->file_patterns);
    put(out->file_description, r->file_description);
    out->required = r->required ? 1 : 0;
    put(out->format, r->format);
    const std::string path = utf8(state().manager.feature_resource_path(package_id, feature_id, r->id));
    put(out->path, path);
    if (path.empty()) {
        put(out->status, "Not selected");
    } else {
        std::error_code ec;
        const fs::path where = fs::u8path(path);
        // These two formats expect a folder; any other format expects a regular file.
        const bool folder = r->format == "folder" || r->format == "directory";
        // The error_code overloads return false for a path that cannot be examined, where the
        // plain ones would throw through a C callback.
        const bool there = folder ? fs::is_directory(where, ec) : fs::is_regular_file(where, ec);
        out->selected = there ? 1 : 0;
        put(out->status, there ? "Selected" : "Selected path is missing");
    }
    // For a texture pack the validator's verdict replaces the selected flag and status set above,
    // also when no path is chosen.
    if (!r->texture_game_id.empty()) {
        auto& cache = texture_install_status();
        // Verdicts are cached, good and bad alike, because a launcher asks for this record every
        // frame. The key holds game id and path, so another path is validated afresh; the same
        // path keeps its verdict until the cache is cleared, as p_feature_resource_set_path does.
        const std::string key = r->texture_game_id + "\n" + path;
        auto it = cache.find(key);
        if (it == cache.end()) {
            std::string pack, message;
            const bool ok = validate_pack(path, r->texture_game_id, pack, message);
            it = cache.emplace(key, std::make_pair(ok, message)).first;
        }
        out->selected = it->second.first ? 1 : 0;
        put(out->status, it->second.second);
    }
    return 1;
}

int p_feature_resource_set_path(void*, const char* package_id, const char* feature_id, const char* resource_id,
                                const char* path) {
    if (!package_id || !feature_id || !resource_id || !path) return 0;
    if (refuse_unready()) return 0;
    ModPackageManager& m = state().manager;
    std::string chosen = path;
    // An empty path skips validation and goes to the manager as it is.
    if (const ModPackage* p = m.selected_package(package_id); p && !chosen.empty()) {
        for (const ModResource& r : p->resources) {
            if (r.feature != feature_id || r.id != resource_id || r.texture_game_id.empty()) continue;
            // Cleared before validating, so even a refused choice makes the next
            // p_feature_resource_get check the files again.
            texture_install_status().clear();
            // With the feature's "replacements" option at "false" the path is stored unvalidated.
            // Otherwise a bad pack stops here with nothing stored, and a good one is stored as the
            // folder the validator found, which may differ from the one picked.
            if (m.feature_option_value(package_id, feature_id, "replacements") != "false") {
                std::string pack, message;
                if (!validate_pack(chosen, r.texture_game_id, pack, message)) return fail(message);
                chosen = pack;
            }
            break;
        }
    }
    std::string error;
    return edited(m.set_feature_resource_path(package_id, feature_id, resource_id, fs::u8path(chosen), &error),
                  error);
}

int p_feature_set_quick(void*, const char* package_id, const char* feature_id, int visible) {
    if (!package_id || !feature_id) return 0;
    if (refuse_unready()) return 0;
    std::string error;
    // Does not go through edited, so changing quick visibility leaves the preview as it was.
    if (!state().manager.set_quick_visible(package_id, feature_id, visible != 0, &error)) return fail(error);
    return 1;
}

// Filled by position, so an entry added or moved here must match the struct's member order;
// several neighbours are plain nulls that would not reveal a shift. The table is not const because
// hide_hidden_features and feature_set_quick are written later.
VivovaLauncherCModProvider s_provider = {
    nullptr,
    p_package_count,
    p_package_get,
    p_option_get,
    p_choice_get,
    p_version_count,
    p_version_get,
    p_install,
    p_remove,
    p_enable,
    p_select,
    p_set_option,
    p_commit,
    p_error,
    p_feature_count,
    p_feature_get,
    p_feature_option_get,
    p_feature_choice_get,
    p_feature_enable,
    p_feature_set_option,
    p_diagnostic_count,
    p_diagnostic_get,
    nullptr,
    nullptr,
    p_commit_netplay,
    p_feature_resource_count,
    p_feature_resource_get,
    p_feature_resource_set_path,
    nullptr,  // the catalog drops a package that fails to load without keeping why
    nullptr,
    0,
    0,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// Writes into the shared table, so a launcher that already holds the provider pointer sees the new
// value on its next read.
void mod_runtime_set_hide_hidden_features(bool on) { s_provider.hide_hidden_features = on ? 1 : 0; }

}  // namespace Kelvane

extern "C" const VivovaLauncherCModProvider* mod_runtime_launcher_provider(void) {
    // The last entry of the initialiser is null and gets its function here, so the table is
    // complete only once this has been called. Repeated calls store the same pointer. The table is
    // static, and the caller must not free it.
    Kelvane::s_provider.feature_set_quick = Kelvane::p_feature_set_quick;
    return &Kelvane::s_provider;
}
