// The plan's fingerprint: a line-by-line description of everything the plan
// does to the game, without host-only additions, and its SHA-256.
#include <fmt/format.h>

#include <algorithm>

#include "mods/packages/mod_values.h"
#include "mods/plan/mod_plan.h"
#include "mods/plan/mod_selection_rules.h"

namespace Kelvane {

namespace {

// A named constant lets the reference in plan_fingerprint_text bind either to a stored selection
// or to this empty one without copying.
const ModSelection k_no_selection{};

// Two lowercase digits per byte, high half first: 0xa5 becomes "a5". The fixed width keeps
// neighbouring bytes apart without a separator.
std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    static const char k_hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += k_hex[b >> 4];
        out += k_hex[b & 15];
    }
    return out;
}

}  // namespace

// Lists are written in plan order, so the same contributions in another order give another text.
// The plan must already hold its final selections and its checked lists, which is why resolve()
// calls this last.
std::string plan_fingerprint_text(const ModResolution& plan, const std::string& source_disc_sha256) {
    std::string t = "source_disc=" + source_disc_sha256 + "\n";
    for (const ModPackage* p : plan.packages) {
        // Also true for a package without features, which then gets no package line.
        if (std::all_of(p->features.begin(), p->features.end(), [](const ModFeature& f) { return f.host_only; }))
            continue;
        const auto s = plan.selections.find(p->id);
        const ModSelection& selection = s == plan.selections.end() ? k_no_selection : s->second;
        t += p->id + "@" + p->version + "\n";
        for (const ModFeature& f : p->features) {
            if (f.host_only) continue;
            // Disabled features are written as well, with their options, so the text shows the
            // whole state of each listed package.
            t += "feature:" + f.id + "=" + (feature_effectively_enabled(f, selection) ? "enabled" : "disabled") + "\n";
            for (const ModOption& o : p->options)
                if (o.feature == f.id)
                    t += "feature:" + f.id + ":" + o.id + "=" + effective_option_value(*p, selection, f.id, o.id) + "\n";
        }
    }
    for (const ModResolution::Write& w : plan.writes) {
        // One byte 01 replaced by 02 at 0x1000 gives "main_exe@1000:01>02:p:f" for package p and
        // feature f.
        if (w.fields.empty()) {
            t += fmt::format("{}@{:x}:{}>{}:{}:{}\n", mod_target_name(w.target), w.address, hex_bytes(w.expected),
                             hex_bytes(w.replacement), w.package, w.feature);
            continue;
        }
        t += fmt::format("sparse_{}@{:x}:guard={}:owned=", mod_target_name(w.target), w.address, hex_bytes(w.expected));
        // Field offsets stay relative to the address. A field at offset 2 holding ff gives
        // "owned=2=ff,", each field ending in a comma.
        for (const ModResolution::Write::Field& f : w.fields) t += fmt::format("{:x}={},", f.offset, hex_bytes(f.bytes));
        t += ":" + w.package + ":" + w.feature + "\n";
    }
    // The payload is represented by its digest, so its bytes are not spelled out here.
    for (const ModResolution::Overlay& o : plan.overlays)
        t += fmt::format("{}@{:x}:{}:{}:{}:{}\n",
                         o.target == ModPatchTarget::disc_raw ? "disc_raw_overlay" : "disc_user_overlay", o.offset,
                         o.sha256, o.expected_sha256, o.package, o.feature);
    // The patch is identified by its digest; its path on this machine stays out of the text.
    for (const ModResolution::DerivedDisc& d : plan.derived_discs)
        t += fmt::format("derived_disc:{}:{}:{}:{}:{}\n", d.kind, d.patch_sha256, d.output_size, d.output_sha256,
                         d.package);
    for (const ModResolution::Plugin& p : plan.plugins)
        if (!p.host_only) t += "plugin:" + p.id + ":" + p.package + ":" + p.feature + "\n";
    for (const ModResolution::Resource& r : plan.resources) {
        t += "resource:" + r.package + ":" + r.feature + ":" + r.id + "=";
        // A resource with loaded content is described by format, size and digest, whatever its
        // path. Without content the path itself goes into the text.
        t += r.bytes ? fmt::format("{}:{}:{}", r.format, r.bytes->size(), r.sha256) : r.path.string();
        t += "\n";
    }
    return t;
}

std::string plan_fingerprint(const ModResolution& plan, const std::string& source_disc_sha256) {
    return fingerprint_text(plan_fingerprint_text(plan, source_disc_sha256));
}

}  // namespace Kelvane
