// Which mod features and packages the launcher lists, and the display-text
// hook.
#include "launcher/services/mod_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// hidden and enabled are copied unchanged into the feature record the launcher reads.
struct Feat {
    const char* package;
    int hidden, enabled;
};

// A provider over a list of features; `unreadable` fails that index's read.
struct Catalog {
    std::vector<Feat> features;
    int unreadable = -1;
    VivovaLauncherCModProvider table{};

    // user_data points at this object, so a copied or moved Catalog would still have its table
    // reading the old one. The slots are lambdas without captures, since the table takes plain
    // function pointers, and they find the features through that pointer.
    explicit Catalog(std::vector<Feat> f, int conceal) : features(std::move(f)) {
        table.user_data = this;
        table.hide_hidden_features = conceal;
        table.feature_count = [](void* u) { return static_cast<int>(static_cast<Catalog*>(u)->features.size()); };
        table.feature_get = [](void* u, int i, VivovaLauncherCModFeature* out) {
            const Catalog& c = *static_cast<Catalog*>(u);
            // An index out of range fails like the unreadable one: it returns 0 and leaves the
            // output as it was.
            if (i == c.unreadable || i < 0 || i >= static_cast<int>(c.features.size())) return 0;
            std::snprintf(out->package_id, sizeof out->package_id, "%s", c.features[i].package);
            out->hidden = c.features[i].hidden;
            out->enabled = c.features[i].enabled;
            return 1;
        };
    }
};

VivovaLauncherCModFeature feature(int hidden, int enabled) {
    VivovaLauncherCModFeature f{};
    f.hidden = hidden;
    f.enabled = enabled;
    return f;
}

TEST(ModListVisibility, FeatureRules) {
    struct Case {
        int hidden, enabled;
        int provider;  // -1 none, else its hide_hidden_features
        int concealed, listed;
    };
    // A feature is concealed when it is hidden and its provider hides such features. A visible
    // feature is listed even when disabled. A hidden one is listed only while enabled and not
    // concealed, so {1, 1} is listed with provider 0 or none but not with 1.
    const Case cases[] = {
        {0, 0, 1, 0, 1},  {0, 1, 0, 0, 1},   {1, 1, 0, 0, 1},  {1, 1, 1, 1, 0},  {1, 0, 0, 0, 0},
        {1, 0, 1, 1, 0},  {1, 1, -1, 0, 1},  {1, 0, -1, 0, 0}, {0, 0, -1, 0, 1},
    };
    for (const Case& c : cases) {
        VivovaLauncherCModProvider p{};
        // -1 gives 0 here as well, but that row passes a null provider instead of p.
        p.hide_hidden_features = c.provider > 0;
        const VivovaLauncherCModProvider* pp = c.provider < 0 ? nullptr : &p;
        const VivovaLauncherCModFeature f = feature(c.hidden, c.enabled);
        SCOPED_TRACE(testing::Message() << c.hidden << c.enabled << c.provider);
        EXPECT_EQ(launcher_mod_feature_concealed(pp, &f), c.concealed);
        EXPECT_EQ(launcher_mod_feature_listed(pp, &f), c.listed);
    }
    VivovaLauncherCModProvider p{};
    EXPECT_EQ(launcher_mod_feature_concealed(&p, nullptr), 0);
    EXPECT_EQ(launcher_mod_feature_listed(&p, nullptr), 0);
}

TEST(ModListVisibility, PackagesAndCounts) {
    struct Case {
        std::vector<Feat> features;
        int conceal;
        const char* package;
        int listed, count;
    };
    // listed looks only at the features of the named package, while count runs over all packages.
    // In the row with "A" and "a", package "a" has just a concealed feature and is left out, yet
    // the count is 1 because of "A".
    const Case cases[] = {
        // Only hidden features, concealed: the package is left out.
        {{{"a", 1, 1}, {"a", 1, 0}}, 1, "a", 0, 0},
        // One visible feature is enough.
        {{{"a", 1, 1}, {"a", 0, 0}}, 1, "a", 1, 1},
        // Not concealing: listed, and hidden ones count while enabled.
        {{{"a", 1, 1}, {"a", 1, 0}}, 0, "a", 1, 1},
        // A package without features is listed.
        {{{"b", 1, 1}}, 1, "a", 1, 0},
        // Ids are compared exactly.
        {{{"A", 0, 0}, {"a", 1, 0}}, 1, "a", 0, 1},
        {{}, 1, "a", 1, 0},
    };
    for (const Case& c : cases) {
        Catalog cat(c.features, c.conceal);
        SCOPED_TRACE(testing::Message() << c.package << " " << c.features.size() << " " << c.conceal);
        EXPECT_EQ(launcher_mod_package_listed(&cat.table, c.package), c.listed);
        EXPECT_EQ(launcher_mod_listed_feature_count(&cat.table), c.count);
    }
}

TEST(ModListVisibility, UnreadableFeaturesAndMissingSlotsAreSkipped) {
    Catalog cat({{"a", 0, 0}, {"a", 1, 0}, {"a", 0, 1}}, 1);
    // Without index 0 there remain a concealed feature and a visible one, so the count is 1.
    cat.unreadable = 0;
    EXPECT_EQ(launcher_mod_listed_feature_count(&cat.table), 1);
    cat.unreadable = 2;
    EXPECT_EQ(launcher_mod_package_listed(&cat.table, "a"), 1);
    // Index 2 is still unreadable, so its visible feature cannot keep the package listed. The two
    // readable ones are now both hidden, and the result turns to 0.
    cat.features[0].hidden = 1;
    EXPECT_EQ(launcher_mod_package_listed(&cat.table, "a"), 0);

    // When the features cannot be asked for, the package stays listed, but the count is 0.
    EXPECT_EQ(launcher_mod_package_listed(nullptr, "a"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&cat.table, nullptr), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
    cat.table.feature_get = nullptr;
    EXPECT_EQ(launcher_mod_package_listed(&cat.table, "a"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&cat.table), 0);
}

TEST(LauncherI18n, TextsPassThroughUnchanged) {
    const char* caption = "Preparing your game...";
    // Compares the pointers, not the characters: the caller gets its own string back and no copy.
    EXPECT_EQ(launcher_i18n_text(caption), caption);
    ASSERT_NE(launcher_i18n_text(nullptr), nullptr);
    EXPECT_STREQ(launcher_i18n_text(nullptr), "");
    EXPECT_STREQ(launcher_i18n_language(), "en");
}

}  // namespace
