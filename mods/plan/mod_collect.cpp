// Collection of a package's disc overlays, plug-ins and resources into the
// plan, after its writes are compiled.
#include <algorithm>
#include <utility>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/plan/mod_media.h"
#include "mods/plan/mod_plan.h"
#include "mods/plan/mod_selection_rules.h"
#include "mods/plugins/mod_plugins.h"
#include "runtime/cdrom/hash.h"

namespace Kelvane {

namespace {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// Verified content of one package, loaded once whoever asks for it.
class ResourceLoader {
public:
    // Keeps references only, so the package and selection must outlive the loader. Cache keys
    // don't include the package id, so one loader can serve only one package.
    ResourceLoader(const ModPackage& package, const ModSelection& selection)
        : package_(package), selection_(selection) {}

    // A hit hands out the same shared bytes again and leaves error untouched. A failed load isn't
    // cached, so a later request for that resource tries the file again and reports its own
    // reason.
    bool load(const ModResource& resource, Bytes& out, std::string& error) {
        const auto key = std::make_pair(resource.feature, resource.id);
        if (const auto hit = cache_.find(key); hit != cache_.end()) {
            out = hit->second;
            return true;
        }
        const std::filesystem::path path =
            effective_resource_path(package_, selection_, resource.feature, resource.id, {});
        // A negative declared size turns into a huge unsigned value here, which load_mod_media
        // refuses as over its maximum before it opens the file.
        if (!load_mod_media(path, resource.format, static_cast<uint64_t>(resource.size), resource.sha256, out,
                            &error))
            return false;
        cache_.emplace(key, out);
        return true;
    }

private:
    const ModPackage& package_;
    const ModSelection& selection_;
    std::map<std::pair<std::string, std::string>, Bytes> cache_;
};

// An entry naming a feature the package doesn't have counts as disabled. The null test must come
// first because the next call dereferences the feature.
bool entry_enabled(const ModPackage& package, const ModSelection& selection, const std::string& feature,
                   const ModConditionMap& conditions) {
    const ModFeature* f = find_feature(package.features, feature);
    return f && feature_effectively_enabled(*f, selection) && conditions_match(package, selection, feature, conditions);
}

// A package that isn't active, or a feature it doesn't have, counts as off rather than as an
// error. An overlay with when_enabled false therefore passes when the other package is absent, and
// one with when_enabled true doesn't.
bool when_feature_holds(const ModOverlay& overlay, const ModActivePackages& active,
                        const std::map<std::string, ModSelection>& selections) {
    if (!overlay.has_when_feature) return true;
    bool on = false;
    if (const auto other = active.find(overlay.when_package); other != active.end())
        if (const ModFeature* f = find_feature(other->second->features, overlay.when_feature))
            on = feature_effectively_enabled(*f, selection_in(selections, overlay.when_package));
    return on == overlay.when_enabled;
}

// The sort is stable, so entries with equal order keep their sequence from the package: A(2),
// B(1), C(2) becomes B, A, C.
template <typename T>
void sort_by_order(std::vector<const T*>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const T* a, const T* b) { return a->order < b->order; });
}

std::string sha256_of(const std::vector<uint8_t>& bytes) {
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    return sha256_hex(digest);
}

// The payload from its file or its slice of a verified resource.
bool overlay_payload(const ModPackage& package, const ModOverlay& overlay, ResourceLoader& loader,
                     std::vector<uint8_t>& payload, std::string& reason) {
    // A file overlay is read whole. Its size and hash are compared later in collect_overlays, so
    // this function alone doesn't verify it.
    if (overlay.resource.empty()) return read_file(overlay.file, payload, &reason);
    const ModResource* resource = find_resource(package.resources, overlay.feature, overlay.resource);
    Bytes bytes;
    if (!resource || !loader.load(*resource, bytes, reason)) return false;
    const uint64_t start = static_cast<uint64_t>(overlay.resource_offset);
    const uint64_t length = static_cast<uint64_t>(overlay.size);
    // Negative values are tested on the signed originals, since the casts above would hide them.
    // Comparing length with what is left after start avoids an overflowing sum: for 100 bytes with
    // start 90 and length 20, 20 > 10 is refused. The start test must come first or the
    // subtraction would wrap.
    if (overlay.resource_offset < 0 || overlay.size < 0 || start > bytes->size() || length > bytes->size() - start) {
        // An empty reason makes collect_overlays use its own text about an unavailable or
        // out-of-bounds resource.
        reason.clear();
        return false;
    }
    // The slice is copied because the cached bytes are const and shared with other users of the
    // resource.
    payload.assign(bytes->begin() + static_cast<std::ptrdiff_t>(start),
                   bytes->begin() + static_cast<std::ptrdiff_t>(start + length));
    return true;
}

// Selects the overlays that apply, sorts them, then loads and verifies them one by one. A failing
// overlay adds a line to plan.errors and is left out, while the rest are still collected, so one
// run can report several problems.
void collect_overlays(const ModPackage& package, const ModSelection& selection, const ModActivePackages& active,
                      const std::map<std::string, ModSelection>& selections, bool skip_prepared,
                      ResourceLoader& loader, ModResolution& plan) {
    std::vector<const ModOverlay*> selected;
    for (const ModOverlay& o : package.overlays) {
        // With skip_prepared, a package that has prepare entries loses only its resource-backed
        // overlays here. Those with a file of their own are still collected.
        if (skip_prepared && !package.prepare.empty() && !o.resource.empty()) continue;
        if (!entry_enabled(package, selection, o.feature, o.conditions)) continue;
        if (!when_feature_holds(o, active, selections)) continue;
        selected.push_back(&o);
    }
    sort_by_order(selected);
    for (const ModOverlay* o : selected) {
        const std::string where = package.id + "/" + o->feature + ": ";
        std::vector<uint8_t> payload;
        std::string reason;
        if (!overlay_payload(package, *o, loader, payload, reason)) {
            plan.errors.push_back(where + (reason.empty() ? "overlay resource is unavailable or out of bounds" : reason));
            continue;
        }
        // This hash covers the payload itself, so a slice is checked against the overlay's own
        // digest as well as the digest of the resource it came from. Size is compared first, which
        // spares hashing a file of the wrong length.
        if (payload.size() != static_cast<uint64_t>(o->size) || sha256_of(payload) != o->sha256) {
            plan.errors.push_back(where + "overlay payload changed after installation");
            continue;
        }
        ModResolution::Overlay out;
        out.target = o->target;
        out.offset = static_cast<uint64_t>(o->offset);
        // The payload is moved out, so nothing after this line may read it.
        out.payload = std::move(payload);
        out.sha256 = o->sha256;
        out.expected_sha256 = o->expected_sha256;
        out.package = package.id;
        out.feature = o->feature;
        plan.overlays.push_back(std::move(out));
    }
}

// Plug-ins follow the same filter and order rules as overlays, but there is no content to load,
// only a registration to check.
void collect_plugins(const ModPackage& package, const ModSelection& selection, ModResolution& plan) {
    std::vector<const ModPlugin*> selected;
    for (const ModPlugin& p : package.plugins)
        if (entry_enabled(package, selection, p.feature, p.conditions)) selected.push_back(&p);
    sort_by_order(selected);
    for (const ModPlugin* p : selected) {
        // An unregistered id is reported and left out of plan.plugins, so later users of that list
        // don't meet it.
        if (!mod_plugin_registered(p->id)) {
            plan.errors.push_back(package.id + "/" + p->feature + ": trusted plugin is unavailable: " + p->id);
            continue;
        }
        // The values are matched by position, so their order must follow the member order of
        // ModResolution::Plugin.
        plan.plugins.push_back({p->id, package.id, p->feature, p->netplay_local_view, p->netplay_input,
                                p->netplay_host_output, p->netplay_host_only});
    }
}

// Resources depend on their feature alone, with no conditions, and enter the plan in the package's
// order without sorting.
void collect_resources(const ModPackageManager& manager, const ModPackage& package, const ModSelection& selection,
                       bool skip_prepared, ResourceLoader& loader, ModResolution& plan) {
    for (const ModResource& r : package.resources) {
        // An input_only resource stays out of the plan, though an overlay can still take its
        // payload from it through the loader.
        if (r.input_only || (skip_prepared && !package.prepare.empty())) continue;
        const ModFeature* f = find_feature(package.features, r.feature);
        if (!f || !feature_effectively_enabled(*f, selection)) continue;
        const std::filesystem::path path = effective_resource_path(
            package, selection, r.feature, r.id, manager.generated_resource_default(package.id, r.feature, r.id));
        // An empty path means nothing was chosen: an optional resource is skipped silently, a
        // required one becomes an error.
        if (path.empty()) {
            if (r.required)
                plan.errors.push_back(package.id + "/" + r.feature + ": required resource not selected: " + r.id);
            continue;
        }
        ModResolution::Resource out{package.id, r.feature, r.id, path, r.format, r.sha256, nullptr};
        // Without a declared hash the file isn't read here. The entry then goes into the plan with
        // its path and null bytes, so users of the plan must allow for that.
        if (!r.sha256.empty()) {
            std::string reason;
            if (!loader.load(r, out.bytes, reason)) {
                plan.errors.push_back(package.id + "/" + r.feature + ": " + r.id + ": " + reason);
                continue;
            }
        }
        plan.resources.push_back(std::move(out));
    }
}

}  // namespace

void collect_package_content(const ModPackageManager& manager, const ModPackage& package,
                             const ModSelection& selection, const ModActivePackages& active,
                             const std::map<std::string, ModSelection>& selections, bool skip_prepared,
                             ModResolution& plan) {
    // Overlays and resources share this loader, so a resource used by both is read and hashed
    // once. The plan's shared pointers keep the bytes alive after the loader is gone.
    ResourceLoader loader(package, selection);
    collect_overlays(package, selection, active, selections, skip_prepared, loader, plan);
    collect_plugins(package, selection, plan);
    collect_resources(manager, package, selection, skip_prepared, loader, plan);
}

}  // namespace Kelvane
