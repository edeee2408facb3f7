// Conflict checks over a compiled plan: contributions of different packages
// may overlap only where they agree byte for byte; the first of a conflicting
// pair stays, so earlier packages in dependency order win.
#include <fmt/format.h>

#include <algorithm>

#include "mods/plan/mod_plan.h"

namespace Kelvane {

namespace {

using Write = ModResolution::Write;
using Overlay = ModResolution::Overlay;

// Half-open, so two ranges that merely touch, such as [0x100, 0x104) and [0x104, 0x108), share no
// byte and the overlap loops below run zero times.
struct Range {
    uint64_t begin, end;  // [begin, end)
};

// The bytes a write changes: its whole guard, or its fields.
std::vector<Range> owned_ranges(const Write& w) {
    // No fields means a whole-range write, which owns its guard from end to end. A guard of 8
    // bytes at 0x100 gives the range [0x100, 0x108).
    if (w.fields.empty()) return {{w.address, w.address + w.expected.size()}};
    std::vector<Range> out;
    // A field with offset 2 and 3 bytes in a write at 0x100 gives [0x102, 0x105); the guard bytes
    // around it are checked but not owned.
    for (const Write::Field& f : w.fields) out.push_back({w.address + f.offset, w.address + f.offset + f.bytes.size()});
    return out;
}

// Gives the byte that stands at `address` once the write is applied. The address must lie inside
// the guard, since it is turned into an index without a bounds check.
uint8_t new_byte(const Write& w, uint64_t address) {
    if (w.fields.empty()) return w.replacement[address - w.address];
    for (const Write::Field& f : w.fields)
        if (address >= w.address + f.offset && address < w.address + f.offset + f.bytes.size())
            return f.bytes[address - w.address - f.offset];
    // A guard byte outside the fields of a sparse write keeps its stock value.
    return w.expected[address - w.address];
}

// The checks below index `expected`, `replacement` and field bytes directly, so
// check_plan_conflicts runs this first on every write. An empty guard is refused too.
bool well_formed(const Write& w) {
    if (w.expected.empty()) return false;
    if (w.fields.empty()) return w.replacement.size() == w.expected.size();
    if (!w.replacement.empty()) return false;
    uint64_t previous_end = 0;
    // Fields must be non-empty, sorted by offset and disjoint. After a field at offset 2 with 3
    // bytes, previous_end is 5, so the next may start at 5 but not at 4.
    for (const Write::Field& f : w.fields) {
        if (f.bytes.empty() || f.offset < previous_end) return false;
        // Tests the offset first and then subtracts, so the unsigned difference cannot wrap. With
        // a guard of 8 bytes, offset 6 leaves room for 2 bytes and a field of 3 is refused.
        if (f.offset > w.expected.size() || w.expected.size() - f.offset < f.bytes.size()) return false;
        previous_end = f.offset + f.bytes.size();
    }
    return true;
}

bool same_fields(const Write& a, const Write& b) {
    return std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end(),
                      [](const Write::Field& x, const Write::Field& y) { return x.offset == y.offset && x.bytes == y.bytes; });
}

// Records one conflict twice: as a line in `errors`, which makes resolve() fail the plan, and as a
// diagnostic with its parts kept apart. The package and feature named first are those of the
// contribution being dropped.
void report(ModResolution& plan, const std::string& package, const std::string& feature, const char* verb,
            const std::string& resource, const std::string& other_package, const std::string& other_feature) {
    ModResolution::Diagnostic d;
    d.message = package + "/" + feature + verb + resource + " with " + other_package + "/" + other_feature;
    d.resource = resource;
    d.package = package;
    d.feature = feature;
    d.other_package = other_package;
    d.other_feature = other_feature;
    plan.errors.push_back(d.message);
    plan.diagnostics.push_back(std::move(d));
}

// False when `w` must be dropped (silently or with a report).
bool write_survives(ModResolution& plan, const Write& w, const std::vector<Write>& kept) {
    // Goes through the writes kept so far. The first conflict ends the search, so a dropped write
    // is reported once even if it clashes with several others.
    for (const Write& k : kept) {
        if (k.target != w.target) continue;
        // An exact duplicate is dropped without a report, even from another package, because the
        // kept write already does the same work.
        if (k.address == w.address && k.expected == w.expected && k.replacement == w.replacement && same_fields(k, w))
            return false;
        // The overlap of the two guards. Guards [0x100, 0x108) and [0x104, 0x10c) give lo 0x104
        // and hi 0x108; guards that only touch give lo equal to hi.
        const uint64_t lo = std::max(k.address, w.address);
        const uint64_t hi = std::min(k.address + k.expected.size(), w.address + w.expected.size());
        // Owned bytes lie inside the guard: apart guards cannot meet.
        if (lo >= hi) continue;
        // Both guards describe the stock bytes, so where they overlap they have to agree;
        // otherwise at most one of the two writes could pass its guard.
        for (uint64_t a = lo; a < hi; ++a)
            if (k.expected[a - k.address] != w.expected[a - w.address]) {
                report(plan, w.package, w.feature, " has an incompatible guard at ", byte_resource(w.target, a),
                       k.package, k.feature);
                return false;
            }
        // Only bytes that both writes own can collide. A byte owned by one and merely guarded by
        // the other is left to the guard comparison above.
        for (const Range& kr : owned_ranges(k))
            for (const Range& wr : owned_ranges(w))
                for (uint64_t a = std::max(kr.begin, wr.begin); a < std::min(kr.end, wr.end); ++a)
                    if (k.expected[a - k.address] != w.expected[a - w.address] || new_byte(k, a) != new_byte(w, a)) {
                        report(plan, w.package, w.feature, " collides at ", byte_resource(w.target, a), k.package,
                               k.feature);
                        return false;
                    }
    }
    return true;
}

// Tests an overlay against the surviving writes first and then against the overlays kept so far.
// Overlays that overlap with equal bytes are both kept unless they are exact duplicates.
bool overlay_survives(ModResolution& plan, const Overlay& o, const std::vector<Write>& writes,
                      const std::vector<Overlay>& kept) {
    const uint64_t begin = o.offset, end = o.offset + o.payload.size();
    for (const Write& w : writes) {
        // Both ends are exclusive, so a write ending exactly where the overlay begins is skipped.
        if (w.target != o.target || w.address >= end || w.address + w.expected.size() <= begin) continue;
        for (const Range& r : owned_ranges(w))
            for (uint64_t a = std::max(r.begin, begin); a < std::min(r.end, end); ++a)
                if (new_byte(w, a) != o.payload[a - begin]) {
                    report(plan, o.package, o.feature, " collides at ", byte_resource(o.target, a), w.package,
                           w.feature);
                    return false;
                }
    }
    for (const Overlay& k : kept) {
        if (k.target != o.target) continue;
        const uint64_t lo = std::max(k.offset, begin);
        const uint64_t hi = std::min(k.offset + k.payload.size(), end);
        if (lo >= hi) continue;
        // The stock digest counts as part of the identity. With the same offset and payload but
        // another digest, the overlay goes on to the byte comparison, passes it and is kept beside
        // the first.
        if (k.offset == o.offset && k.payload == o.payload && k.expected_sha256 == o.expected_sha256) return false;
        for (uint64_t a = lo; a < hi; ++a)
            if (k.payload[a - k.offset] != o.payload[a - begin]) {
                report(plan, o.package, o.feature, " collides at ", byte_resource(o.target, a), k.package, k.feature);
                return false;
            }
    }
    return true;
}

}  // namespace

// These names go into conflict resources and fingerprint lines, so changing one changes the
// fingerprint of plans that write to that target.
const char* mod_target_name(ModPatchTarget target) {
    switch (target) {
    case ModPatchTarget::main_exe: return "main_exe";
    case ModPatchTarget::disc_raw: return "disc_raw";
    default: return "disc_user";
    }
}

// Names a single byte as a half-open range: address 0x8000 in the executable gives
// "main_exe:0x8000-0x8001".
std::string byte_resource(ModPatchTarget target, uint64_t address) {
    return fmt::format("{}:0x{:x}-0x{:x}", mod_target_name(target), address, address + 1);
}

// Rebuilds the plugin, write and overlay lists from their survivors, in the original order. The
// order of the steps matters: overlays are compared with `plan.writes` after it has been replaced
// by the surviving writes.
void check_plan_conflicts(ModResolution& plan) {
    if (plan.derived_discs.size() > 1) {
        std::string line = "more than one derived-disc provider is active: ";
        for (size_t i = 0; i < plan.derived_discs.size(); ++i)
            line += (i ? ", " : "") + plan.derived_discs[i].package;
        plan.errors.push_back(std::move(line));
    }

    std::vector<ModResolution::Plugin> plugins;
    for (ModResolution::Plugin& p : plan.plugins) {
        // A plugin id may appear once in the plan. A repeat from the same package and feature is
        // dropped silently; one from elsewhere is reported and dropped.
        const auto namesake = std::find_if(plugins.begin(), plugins.end(), [&](const auto& k) { return k.id == p.id; });
        if (namesake == plugins.end()) {
            plugins.push_back(std::move(p));
        } else if (namesake->package != p.package || namesake->feature != p.feature) {
            report(plan, p.package, p.feature, " collides at ", "plugin:" + p.id, namesake->package,
                   namesake->feature);
        }
    }
    plan.plugins = std::move(plugins);

    std::vector<Write> writes;
    for (Write& w : plan.writes) {
        if (!well_formed(w)) {
            plan.errors.push_back(w.package + "/" + w.feature + ": resolver emitted invalid write");
            continue;
        }
        // The write is moved only after the check, because a report still reads its package and
        // feature names.
        if (write_survives(plan, w, writes)) writes.push_back(std::move(w));
    }
    plan.writes = std::move(writes);

    std::vector<Overlay> overlays;
    for (Overlay& o : plan.overlays)
        if (overlay_survives(plan, o, plan.writes, overlays)) overlays.push_back(std::move(o));
    plan.overlays = std::move(overlays);
}

}  // namespace Kelvane
