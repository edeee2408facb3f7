// A mod provider with a list of features for the panels' tests: reads,
// switches (recorded as "package/feature=0|1") and an error text.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mods/mod_launcher_provider.h"

namespace panel_test {

// Stands in for a mod provider by filling its table of callbacks with captureless lambdas, which
// get back to this object through the user data pointer. A test adds features first and then
// passes the provider to the code under test. Reads and switches both work on the same feature
// list, so a switch shows up in later reads.
struct FakeFeatures {
    std::vector<VivovaLauncherCModFeature> features;
    std::vector<std::string> calls;
    bool fail_enable = false;
    const char* error = nullptr;
    VivovaLauncherCModProvider provider{};

    FakeFeatures() {
        provider.user_data = this;
        provider.feature_count = [](void* u) { return int(self(u)->features.size()); };
        provider.feature_get = [](void* u, int i, VivovaLauncherCModFeature* out) {
            FakeFeatures* f = self(u);
            // An index outside the list returns 0 and leaves the output as it was.
            if (i < 0 || i >= int(f->features.size())) return 0;
            *out = f->features[size_t(i)];
            return 1;
        };
        provider.feature_enable = [](void* u, const char* package, const char* id, int on) {
            FakeFeatures* f = self(u);
            // Recorded before the failure check, so a refused switch still appears in the calls
            // while the feature keeps its state.
            f->calls.push_back(std::string(package) + "/" + id + "=" + std::to_string(on));
            if (f->fail_enable) return 0;
            for (auto& x : f->features)
                if (!std::strcmp(x.package_id, package) && !std::strcmp(x.id, id)) x.enabled = on;
            return 1;
        };
        provider.error = [](void* u) { return self(u)->error; };
    }
    // The provider holds this object's address, so a copy would still call back into the original.
    FakeFeatures(const FakeFeatures&) = delete;
    FakeFeatures& operator=(const FakeFeatures&) = delete;

    // The returned reference holds only until the next add, which may move the list's storage.
    VivovaLauncherCModFeature& add(const char* package, const char* id, const char* name, bool quick,
                                   const char* group = "") {
        VivovaLauncherCModFeature f{};
        std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
        std::snprintf(f.id, sizeof f.id, "%s", id);
        std::snprintf(f.name, sizeof f.name, "%s", name);
        std::snprintf(f.group, sizeof f.group, "%s", group);
        f.enabled = 1;
        f.quick_visible = quick ? 1 : 0;
        features.push_back(f);
        return features.back();
    }

private:
    static FakeFeatures* self(void* u) { return static_cast<FakeFeatures*>(u); }
};

}  // namespace panel_test
