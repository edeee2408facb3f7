// manifest.toml: features, options, condition keys, constraints and
// cross-package requirements, and the ordered-integer constraint test.
#include <algorithm>

#include "mods/packages/mod_manifest_reader.h"
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"

namespace Kelvane {

namespace manifest {

namespace {

// Stands in for the feature of a package that declares none, taking over the package's own name,
// author, description and channel. The id "legacy" is fixed because read_derived_discs looks its
// condition options up under it.
ModFeature legacy_feature(const ModPackage& p) {
    ModFeature f;
    f.id = "legacy";
    f.name = p.name;
    f.author = p.author;
    f.description = p.description;
    f.channel = p.channel;
    f.legacy = true;
    return f;
}

// Defaults of all types are kept as text, so conditions and constraints can compare and parse them
// alike. The type is set on the option before its default is tested, because valid_option_value
// gets the option itself to judge by.
void read_option_values(const TomlValue& entry, const std::string& type, ModOption& o) {
    if (type == "boolean") {
        o.type = ModOptionType::boolean;
        // Older manifests quote the value; both spellings mean the same.
        const bool native = has(entry, "default") && toml_find(entry, "default").is_boolean();
        // A bare true and a quoted "true" both end up as the text "true", and a missing key
        // becomes "false". Other text such as "yes" is refused by the next test.
        o.default_value = native ? (toml_find(entry, "default").as_boolean() ? "true" : "false")
                                 : optional<std::string>(entry, "default", "false");
        if (o.default_value != "true" && o.default_value != "false") fail("boolean default must be true or false");
    } else if (type == "choice") {
        o.type = ModOptionType::choice;
        o.default_value = required<std::string>(entry, "default");
        // The choices are collected before the default is tested against them, so a default that
        // is not among the declared values fails.
        for (const TomlValue& c : toml_find(entry, "choice").as_array()) {
            (void)c.as_table();
            o.choices.push_back({required<std::string>(c, "value"), required<std::string>(c, "label")});
        }
        if (!valid_option_value(o, o.default_value)) fail("choice default is not declared");
    } else if (type == "integer") {
        o.type = ModOptionType::integer;
        o.min = required<int64_t>(entry, "min");
        o.max = required<int64_t>(entry, "max");
        o.step = lenient<int64_t>(entry, "step", 1);
        const int64_t value = required<int64_t>(entry, "default");
        // Going through the number gives the stored text one spelling per value, the form in which
        // constraint_satisfied later parses it again.
        o.default_value = std::to_string(value);
        // The bounds are compared first, so a reversed range is refused whatever the default is.
        // The default then has to pass the same test as any other value of the option.
        if (o.min > o.max || !valid_option_value(o, o.default_value)) fail("invalid integer bounds/default");
    } else {
        fail("unknown option type");
    }
}

void read_ordered_integer(Reader& r, const TomlValue& entry, ModConstraint& c) {
    c.kind = ModConstraintKind::ordered_integer;
    const std::string direction = required<std::string>(entry, "direction");
    if (direction == "nondecreasing") c.direction = ModOrderDirection::nondecreasing;
    else if (direction == "nonincreasing") c.direction = ModOrderDirection::nonincreasing;
    else fail("ordered_integer direction must be nondecreasing or nonincreasing");
    // The order of this list is the order that is enforced: with "nondecreasing", each option must
    // be at most as large as the one after it.
    c.options = required<std::vector<std::string>>(entry, "options");
    if (c.options.size() < 2) fail("ordered_integer requires at least two options");
    // Each id is searched for among the ones before it, and the end of that range means not found.
    // In low, mid, low the third id is found at index 0, so the list is refused. Checking the type
    // in the same pass ensures that all values are integers before the defaults are compared.
    for (size_t i = 0; i < c.options.size(); ++i) {
        if (!integer_option(r.package, c.feature, c.options[i]))
            fail("ordered_integer must reference same-feature integer options");
        if (std::find(c.options.begin(), c.options.begin() + static_cast<std::ptrdiff_t>(i), c.options[i]) !=
            c.options.begin() + static_cast<std::ptrdiff_t>(i))
            fail("ordered_integer contains a duplicate option");
    }
    const ModPackage& p = r.package;
    const std::string feature = c.feature;
    std::string reason;
    // The empty string for an unknown id would fail the integer parse. The loop above has already
    // confirmed that each id exists.
    const auto default_of = [&p, &feature](const std::string& id) {
        const ModOption* o = find_option(p.options, feature, id);
        return o ? o->default_value : std::string();
    };
    // The defaults have to obey the constraint themselves, so a package with untouched settings
    // does not start in a state its own rule forbids.
    if (!constraint_satisfied(p, c, default_of, &reason)) fail("constraint defaults are invalid: " + reason);
}

// Comes with a gate of 4 on top of the 3 asked for constraints in general. The required feature
// must be declared in this package; requirements on other packages are read by read_requirements.
void read_requires_feature(Reader& r, const TomlValue& entry, ModConstraint& c) {
    c.kind = ModConstraintKind::requires_feature;
    r.gate(4, "requires_feature constraints require format_version 4");
    c.requires_feature = required<std::string>(entry, "requires_feature");
    if (!find_feature(r.package.features, c.requires_feature)) fail("requires_feature references unknown feature");
    c.requires_option = lenient<std::string>(entry, "requires_option", "");
    c.requires_value = lenient<std::string>(entry, "requires_value", "");
    if (c.requires_option.empty() != c.requires_value.empty())
        fail("requires_feature option constraint requires both requires_option and requires_value");
    // Without an option the constraint asks for the feature alone. With one, the value has to be
    // valid for that option, which is looked up under the required feature and not under the one
    // that owns the constraint.
    if (c.requires_option.empty()) return;
    const ModOption* o = find_option(r.package.options, c.requires_feature, c.requires_option);
    if (!o) fail("requires_feature references unknown option");
    if (!valid_option_value(*o, c.requires_value)) fail("requires_feature references invalid option value");
}

}  // namespace

// Null stands both for an unknown id and for an option of another type. The pointer leads into
// package.options and is lost when that list grows.
const ModOption* integer_option(const ModPackage& package, const std::string& feature, const std::string& id) {
    const ModOption* o = find_option(package.options, feature, id);
    return o && o->type == ModOptionType::integer ? o : nullptr;
}

void read_features(Reader& r) {
    ModPackage& p = r.package;
    // Exactly one feature is added here, so later lookups work the same way for both kinds of
    // package.
    if (!r.declares_features) {
        p.features.push_back(legacy_feature(p));
        return;
    }
    for (const TomlValue& entry : tables(r.root, "feature")) {
        ModFeature f;
        f.id = required<std::string>(entry, "id");
        f.name = required<std::string>(entry, "name");
        f.author = optional<std::string>(entry, "author", "");
        f.description = optional<std::string>(entry, "description", "");
        f.group = optional<std::string>(entry, "group", "General");
        f.default_enabled = lenient<bool>(entry, "default_enabled", false);
        f.hidden = lenient<bool>(entry, "hidden", false);
        f.quick = lenient<bool>(entry, "quick", false);
        // "off" is the one accepted value. Leaving the key out is how a feature states no wish, so
        // other values are refused and not ignored.
        if (has(entry, "vsync")) {
            r.gate(11, "feature vsync requires format_version 11");
            if (required<std::string>(entry, "vsync") != "off") fail("feature vsync must be \"off\"");
            f.vsync_off = true;
        }
        // The package's channel is the starting point and a key of the feature's own replaces it.
        // The gate applies to that key alone, so older formats simply inherit.
        f.channel = p.channel;
        if (has(entry, "channel")) {
            r.gate(6, "per-feature channel requires format_version 6");
            if (!mod_channel_from_name(required<std::string>(entry, "channel"), f.channel))
                fail("channel must be stable, experimental or developer");
        }
        // Ids are compared with the features stored so far, which makes them unique in the
        // package. Later readers depend on that when they look an owner up by id.
        if (!valid_mod_id(f.id) || find_feature(p.features, f.id)) fail("invalid or duplicate feature id");
        if (f.name.empty()) fail("feature name is empty");
        p.features.push_back(std::move(f));
    }
    // Reached when "feature" is present but lists nothing. Such a package does not fall back to
    // the implicit feature.
    if (p.features.empty()) fail("package has no [[feature]] entries");
}

void read_options(Reader& r) {
    ModPackage& p = r.package;
    for (const TomlValue& entry : tables(r.root, "option")) {
        ModOption o;
        o.feature = r.entry_feature(entry);
        o.id = required<std::string>(entry, "id");
        o.label = required<std::string>(entry, "label");
        o.description = optional<std::string>(entry, "description", "");
        o.group = optional<std::string>(entry, "group", "General");
        o.disabled_by = optional<std::string>(entry, "disabled_by", "");
        const std::string type = required<std::string>(entry, "type");
        if (!find_feature(p.features, o.feature)) fail("option references unknown feature");
        // Option ids are unique within a feature, so two features can each have an option of the
        // same name.
        if (!valid_mod_id(o.id) || find_option(p.options, o.feature, o.id)) fail("invalid or duplicate option id");
        read_option_values(entry, type, o);
        p.options.push_back(std::move(o));
    }
    // A second pass, so that disabled_by may name an option declared further down in the file. The
    // lookup stays within the option's own feature and needs a boolean there.
    for (const ModOption& o : p.options) {
        if (o.disabled_by.empty()) continue;
        if (o.disabled_by == o.id) fail("option disabled_by references itself");
        const ModOption* by = find_option(p.options, o.feature, o.disabled_by);
        if (!by || by->type != ModOptionType::boolean)
            fail("option disabled_by must name a boolean option in the same feature");
    }
}

// Merges the two ways of writing a condition into one map and then checks it against the feature's
// options, which must have been read by then. An empty map means the entry is unconditional. The
// table name serves the messages alone.
ModConditionMap read_conditions(const TomlValue& table, const std::vector<ModOption>& options,
                                const std::string& feature, const std::string& table_name) {
    ModConditionMap conditions;
    const std::string when_option = optional<std::string>(table, "when_option", "");
    const std::string when_value = optional<std::string>(table, "when_value", "");
    if (when_option.empty() != when_value.empty())
        fail(table_name + " condition requires both when_option and when_value");
    if (!when_option.empty()) conditions[when_option] = when_value;
    if (has(table, "when")) {
        for (const auto& [id, value] : toml_find(table, "when").as_table()) {
            const std::string text = value.get<std::string>();
            const auto it = conditions.find(id);
            // Both spellings may name the same option if they agree. when_option "mode" with
            // when_value "fast" plus a when table saying mode = "fast" gives one condition; "slow"
            // in the table would fail.
            if (it != conditions.end() && it->second != text)
                fail(table_name + " has conflicting conditions for " + id);
            conditions[id] = text;
        }
    }
    // Checking after the merge covers both spellings with one loop. Since the options come from
    // the owning feature alone, a condition cannot refer to another feature's option.
    for (const auto& [id, value] : conditions) {
        const ModOption* o = find_option(options, feature, id);
        if (!o) fail(table_name + " references unknown option");
        if (!valid_option_value(*o, value)) fail(table_name + " condition has invalid option value");
    }
    return conditions;
}

void read_constraints(Reader& r) {
    if (!has(r.root, "constraint")) return;
    r.gate(3, "constraints require format_version 3");
    for (const TomlValue& entry : tables(r.root, "constraint")) {
        ModConstraint c;
        c.feature = required<std::string>(entry, "feature");
        const std::string kind = required<std::string>(entry, "kind");
        if (!find_feature(r.package.features, c.feature)) fail("constraint references unknown feature");
        // The kinds have readers of their own, which may ask for a newer format than the table
        // does. An unknown kind is refused, as skipping it would drop a rule that the package
        // relies on.
        if (kind == "ordered_integer") read_ordered_integer(r, entry, c);
        else if (kind == "requires_feature") read_requires_feature(r, entry, c);
        else fail("unknown constraint kind");
        r.package.constraints.push_back(std::move(c));
    }
}

void read_requirements(Reader& r) {
    if (!has(r.root, "requirement")) return;
    if (!r.declares_features) fail("requirements require explicit [[feature]] ownership");
    r.gate(7, "requirements require format_version 7");
    ModPackage& p = r.package;
    for (const TomlValue& entry : tables(r.root, "requirement")) {
        // The allowed keys are checked before any is read. check_unread_keys expects this and has
        // no list of its own for the table.
        only_keys(entry, {"feature", "package", "version", "requires_feature", "when", "when_option", "when_value"},
                  "requirement has unknown field: ");
        ModFeatureRequirement q;
        q.feature = required<std::string>(entry, "feature");
        if (!find_feature(p.features, q.feature)) fail("requirement references unknown feature");
        q.package = required<std::string>(entry, "package");
        q.requires_feature = required<std::string>(entry, "requires_feature");
        q.version = lenient<std::string>(entry, "version", "*");
        // The ids are checked for form and not looked up, because the other package may not be
        // installed while this manifest is read.
        if (!valid_mod_id(q.package) || !valid_mod_id(q.requires_feature))
            fail("requirement references an invalid id");
        // A demand on the package's own features has its own form, the requires_feature
        // constraint, which can be checked in full while the manifest is read.
        if (q.package == p.id)
            fail("requirement names its own package; use a requires_feature [[constraint]] instead");
        // Leaving the version out means "*", but an empty string written down is refused instead
        // of being taken to mean the same.
        if (q.version.empty()) fail("requirement version is empty");
        q.conditions = read_conditions(entry, p.options, q.feature, "requirement");
        p.requirements.push_back(std::move(q));
    }
}

}  // namespace manifest

bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint,
                          const std::function<std::string(const std::string&)>& value_of, std::string* reason) {
    // Other kinds yield false with reason left untouched, so a caller has to sort out
    // requires_feature constraints before asking here. Values come through value_of, which lets
    // the same test run on defaults, as read_ordered_integer does, or on any other source.
    if (constraint.kind != ModConstraintKind::ordered_integer) return false;
    // Messages show the option's label and fall back to the id when the option is not found.
    const auto label = [&](const std::string& id) {
        const ModOption* o = find_option(package.options, constraint.feature, id);
        return o ? o->label : id;
    };
    // Comparing neighbours is enough, because the order carries over from pair to pair: four
    // options take three comparisons. Writing i + 1 < size avoids the wrap-around that size - 1
    // would give on an empty list, and a list of fewer than two options counts as satisfied.
    for (size_t i = 0; i + 1 < constraint.options.size(); ++i) {
        const std::string& a = constraint.options[i];
        const std::string& b = constraint.options[i + 1];
        int64_t va = 0, vb = 0;
        if (!parse_canonical_int64(value_of(a), va) || !parse_canonical_int64(value_of(b), vb)) {
            if (reason) *reason = "constraint references a non-integer value";
            return false;
        }
        const bool nondecreasing = constraint.direction == ModOrderDirection::nondecreasing;
        // Equal values pass in both directions. With nondecreasing and the values 2, 5, 4, the
        // first pair holds and the second fails since 5 > 4, so the reason names the second and
        // third option.
        if (nondecreasing ? va > vb : va < vb) {
            if (reason)
                *reason = label(a) + (nondecreasing ? " must be less than or equal to " : " must be greater than or equal to ") +
                          label(b);
            return false;
        }
    }
    return true;
}

}  // namespace Kelvane
