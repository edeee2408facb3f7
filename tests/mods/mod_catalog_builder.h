// In-memory packages for selection tests: a feature-style or legacy package
// built up table by table, the way a manifest would declare it.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>

#include "mods/packages/mod_package.h"
#include "mods/packages/mod_package_manager.h"

namespace kelvane_test {

// One option record; the label is the id unless given (the manifest requires one).
inline Kelvane::ModOption make_option(const std::string& feature, const std::string& id,
                                        Kelvane::ModOptionType type, const std::string& def,
                                        const std::string& label = "") {
    // Fields not set here, such as the range and the choices, keep the defaults of ModOption;
    // integer_option fills in its range afterwards.
    Kelvane::ModOption o;
    o.feature = feature;
    o.id = id;
    o.label = label.empty() ? id : label;
    o.type = type;
    o.default_value = def;
    return o;
}

// Every table method appends one record and returns the builder, so calls can be chained and
// records keep the order of the calls. Nothing is checked: a test can name features or options
// that do not exist and so build a package that no valid manifest would give.
class PackageBuilder {
public:
    PackageBuilder(const std::string& id, const std::string& version) {
        p_.id = id;
        p_.version = version;
    }
    // A feature is off by default unless the test says otherwise, and its name stays empty unless
    // given.
    PackageBuilder& feature(const std::string& id, bool default_enabled = false, const std::string& name = "") {
        Kelvane::ModFeature f;
        f.id = id;
        f.name = name;
        f.default_enabled = default_enabled;
        p_.features.push_back(f);
        return *this;
    }
    // The synthetic feature of a package without [[feature]] tables.
    PackageBuilder& legacy() {
        Kelvane::ModFeature f;
        f.id = "legacy";
        f.legacy = true;
        p_.features.push_back(f);
        return *this;
    }
    // The default is passed as text for integers too, for example "3", and is not compared with
    // min and max here.
    PackageBuilder& integer_option(const std::string& feature, const std::string& id, const std::string& def,
                                   int64_t min = 0, int64_t max = 100, const std::string& label = "") {
        Kelvane::ModOption o = make_option(feature, id, Kelvane::ModOptionType::integer, def, label);
        o.min = min;
        o.max = max;
        p_.options.push_back(o);
        return *this;
    }
    PackageBuilder& bool_option(const std::string& feature, const std::string& id, const std::string& def = "false",
                                const std::string& label = "") {
        p_.options.push_back(make_option(feature, id, Kelvane::ModOptionType::boolean, def, label));
        return *this;
    }
    // With option and value left empty, the constraint names just the required feature; giving
    // both ties it to a value of one of its options.
    PackageBuilder& requires_feature(const std::string& feature, const std::string& required,
                                     const std::string& option = "", const std::string& value = "") {
        Kelvane::ModConstraint c;
        c.feature = feature;
        c.kind = Kelvane::ModConstraintKind::requires_feature;
        c.requires_feature = required;
        c.requires_option = option;
        c.requires_value = value;
        p_.constraints.push_back(c);
        return *this;
    }
    // The order of the list matters, since the direction applies along it: {"low", "high"} with
    // nondecreasing asks for low <= high.
    PackageBuilder& ordered(const std::string& feature, std::initializer_list<std::string> options,
                            Kelvane::ModOrderDirection direction = Kelvane::ModOrderDirection::nondecreasing) {
        Kelvane::ModConstraint c;
        c.feature = feature;
        c.kind = Kelvane::ModConstraintKind::ordered_integer;
        c.direction = direction;
        c.options = options;
        p_.constraints.push_back(c);
        return *this;
    }
    // Unlike requires_feature, this names a package as well, so it can point outside the package
    // being built. The version defaults to "*" and the conditions to none.
    PackageBuilder& requirement(const std::string& feature, const std::string& package, const std::string& required,
                                const std::string& version = "*", Kelvane::ModConditionMap conditions = {}) {
        Kelvane::ModFeatureRequirement r;
        r.feature = feature;
        r.package = package;
        r.requires_feature = required;
        r.version = version;
        r.conditions = std::move(conditions);
        p_.requirements.push_back(r);
        return *this;
    }
    PackageBuilder& resource(const std::string& feature, const std::string& id, const std::string& format = "file",
                             const std::string& default_path = "", const std::string& shared_source = "") {
        Kelvane::ModResource r;
        r.feature = feature;
        r.id = id;
        r.format = format;
        r.default_path = default_path;
        r.shared_source = shared_source;
        p_.resources.push_back(r);
        return *this;
    }
    PackageBuilder& directory(const std::string& dir) {
        p_.directory = dir;
        return *this;
    }
    // The reference points into the builder. A chain on a temporary builder must be used within
    // the same expression, as when it is passed straight to add(), or be copied.
    const Kelvane::ModPackage& get() const { return p_; }

private:
    Kelvane::ModPackage p_;
};

// Stores a copy under id and version. Another version of the same id goes beside the first, while
// the same id and version replaces the earlier package.
inline void add(Kelvane::ModPackageManager& m, const Kelvane::ModPackage& p) { m.catalog[p.id][p.version] = p; }

}  // namespace kelvane_test
