// A mods folder of small manifests under an initialised mod runtime, with a
// committed plan put together by hand, for the live services and the
// built-in plug-ins. The power-on list resets the runtime before each test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/plugins/mod_host_enh.h"
#include "mods/session/mod_live.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "tests/mods/mod_test_dir.h"

namespace kelvane_test {

class LiveModsTest : public ::testing::Test {
protected:
    Kelvane::RuntimeMods& s() { return Kelvane::mod_runtime_state(); }

    // A feature-style package: `body` holds its [[feature]], [[option]],
    // [[plugin]] and [[resource]] tables.
    void package(const std::string& id, const std::string& body) {
        dir.write("mods/installed/" + id + "/1.0.0/manifest.toml", "format_version = 11\nid = \"" + id +
                                                                       "\"\nversion = \"1.0.0\"\nname = \"" + id +
                                                                       "\"\n[[target]]\ngame_id = \"*\"\n" + body);
    }
    static std::string feature(const std::string& id, const std::string& extra = "") {
        return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + "\"\n" + extra;
    }
    static std::string plugin(const std::string& feature, const std::string& id, const std::string& extra = "") {
        return "[[plugin]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\n" + extra;
    }
    void start() {
        std::string error;
        ASSERT_TRUE(Kelvane::mod_runtime_initialize(dir.dir() / "mods", "GAME", 0, "", error)) << error;
    }
    // A usable plan of these plug-ins (id, package, feature).
    void plan(const std::vector<Kelvane::ModResolution::Plugin>& plugins) {
        s().plan = Kelvane::ModResolution();
        s().plan.ok = true;
        s().plan.plugins = plugins;
    }
    static Kelvane::ModResolution::Plugin entry(const std::string& id, const std::string& package,
                                                  const std::string& feature) {
        Kelvane::ModResolution::Plugin p;
        p.id = id;
        p.package = package;
        p.feature = feature;
        return p;
    }
    // The committed value of an option, as the plan's selections hold it.
    void choose(const std::string& package, const std::string& feature, const std::string& option,
                const std::string& value) {
        s().plan.selections[package].features[feature].values[option] = value;
    }
    std::string value(const char* package, const char* feature, const char* option, size_t capacity = 64) {
        std::vector<char> out(capacity + 1, 'x');
        const int got = psx_mod_option_value(package, feature, option, out.data(), capacity);
        const std::string text = capacity ? std::string(out.data()) : std::string();
        EXPECT_EQ(got != 0, !text.empty()) << option;
        return got ? text : "<absent>";
    }

    ModTestDir dir;
};

}  // namespace kelvane_test
