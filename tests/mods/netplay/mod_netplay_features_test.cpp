// Feature lists of a host's offer: token splitting, which features a list
// wants, the options it sets, and the bounds kept on the lobby's record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mods/netplay/mod_netplay.h"
#include "tests/mods/netplay/mod_netplay_fixture.h"

using namespace Kelvane;

namespace {

// Package "p": feature "a" with choice options x and y (both "d" by default),
// feature "b" without options.
ModPackageManager fixture() {
    // This manager is returned by value, so a caller that changes options works on its own copy of
    // package "p".
    ModPackageManager m{std::filesystem::path()};
    ModPackage p = kelvane_test::PackageBuilder("p", "1.0.0").feature("a").feature("b").get();
    // The empty string and "1~2" are listed so that the items "x~" and "x~1~2" in the apply test
    // name accepted values. Without them those rows would fail as invalid values, the way "x~9"
    // does.
    p.options.push_back(kelvane_test::choice_option("a", "x", "d", {"d", "", "1", "2", "1~2"}));
    p.options.push_back(kelvane_test::choice_option("a", "y", "d", {"d", "2"}));
    kelvane_test::add(m, p);
    return m;
}

}  // namespace

// Only the first '=' separates name from options, so "a=b=c" gives name "a" and options "b=c". A
// token without '=' is all name, and one that starts with '=' has an empty name.
TEST(NetplayFeatureList, TokensSplitAtTheirFirstEquals) {
    const struct {
        const char* token;
        const char* name;
        const char* options;
    } cases[] = {
        {"a", "a", ""}, {"a=", "a", ""}, {"a=x~1", "a", "x~1"}, {"a=b=c", "a", "b=c"}, {"", "", ""}, {"=x~1", "", "x~1"},
    };
    for (const auto& c : cases) {
        // Starting both strings as "stale" makes a row pass only if the split overwrites both,
        // including clearing the options of a bare "a".
        std::string name = "stale", options = "stale";
        feat_token_split(c.token, name, options);
        EXPECT_EQ(name, c.name) << c.token;
        EXPECT_EQ(options, c.options) << c.token;
    }
}

// An empty list wants whatever is asked for. Otherwise a whole token name has to match, case
// included, and the text after '=' does not count: "x=a" does not want "a".
TEST(NetplayFeatureList, WantsByTokenName) {
    const struct {
        const char* list;
        const char* feature;
        bool wanted;
    } cases[] = {
        {"", "a", true},          {"", "anything", true},   {"a", "a", true},        {"a=", "a", true},
        {"a=x~1", "a", true},     {"b=x~1", "a", false},    {"a,,b", "a", true},     {"a,,b", "b", true},
        {"a,,b", "", true},       {"a,", "", false},        {",a", "", true},        {"ab", "a", false},
        {"A", "a", false},        {"x=a", "a", false},      {"hud=scale~2+style~classic,music", "music", true},
    };
    for (const auto& c : cases) EXPECT_EQ(feat_csv_wants(c.list, c.feature), c.wanted) << c.list << " / " << c.feature;
    // An empty token in the middle is kept as a name, while a trailing comma adds none. That is
    // why "a,,b" wants the feature "" and "a," does not.
    EXPECT_EQ(feat_csv_names("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(feat_csv_names("a=x~1,"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(feat_csv_names("").empty());
}

// Tokens with another name or without options are passed over, and the first one left is the only
// one applied: "a=x~1,a=y~2" sets x to 1 and leaves y at "d". Within a token '+' separates items
// and the first '~' separates id from value, so "x~1~2" sets x to "1~2". One trailing '+' is
// tolerated, but an empty item before another is malformed.
TEST(NetplayFeatureList, AppliesTheFirstTokenThatCarriesOptions) {
    const std::string malformed = "p/a: malformed option in netplay mod plan";
    const struct {
        const char* list;  // null: no list
        bool ok;
        std::string error;
        std::string x, y;
    } cases[] = {
        {nullptr, true, "", "d", "d"},
        {"", true, "", "d", "d"},
        {"a", true, "", "d", "d"},
        {"a=", true, "", "d", "d"},
        {"a=x~1+", true, "", "1", "d"},
        {"a=+x~1", false, malformed, "d", "d"},
        {"a=x~1++y~2", false, malformed, "1", "d"},  // what came before the bad item stays set
        {"a=~1", false, malformed, "d", "d"},
        {"a=x", false, malformed, "d", "d"},
        {"a=x~", true, "", "", "d"},
        {"a=x~1~2", true, "", "1~2", "d"},
        {"a=x~1+y~2", true, "", "1", "2"},
        {"a=x~1,a=y~2", true, "", "1", "d"},
        {"a,a=y~2", true, "", "d", "2"},
        {"b=x~1", true, "", "d", "d"},
        {"b,a=x~2", true, "", "2", "d"},
        {"a=z~1", false, "unknown feature option", "d", "d"},
        {"a=x~9", false, "invalid feature option value", "d", "d"},
    };
    for (const auto& c : cases) {
        // Applied options stay in the manager, even those set before a failure, so a shared one
        // would carry values from row to row.
        ModPackageManager m = fixture();
        std::string error;
        EXPECT_EQ(feat_csv_apply_options(m, "p", "a", c.list, &error), c.ok) << (c.list ? c.list : "(null)");
        EXPECT_EQ(error, c.error) << (c.list ? c.list : "(null)");
        EXPECT_EQ(m.feature_option_value("p", "a", "x"), c.x) << (c.list ? c.list : "(null)");
        EXPECT_EQ(m.feature_option_value("p", "a", "y"), c.y) << (c.list ? c.list : "(null)");
    }
    // Without an error argument the result alone reports the failure.
    ModPackageManager m = fixture();
    EXPECT_FALSE(feat_csv_apply_options(m, "p", "a", "a=~1", nullptr));
}

// The claimed count comes from the peer and is clamped to 0..12: -5 reads as 0 and 13 as 12.
TEST(NetplayFeatureList, LobbyRecordsAreReadWithinTheirFields) {
    const struct {
        int32_t claimed;
        int readable;
    } counts[] = {{-5, 0}, {0, 0}, {1, 1}, {12, 12}, {13, 12}, {255, 12}};
    PsxLobbyMatchCaps caps{};
    for (const auto& c : counts) {
        caps.package_count = c.claimed;
        EXPECT_EQ(lobby_offered_count(caps), c.readable) << c.claimed;
    }
    // A peer that fills a field to its end leaves no terminator.
    auto heap = std::make_unique<PsxLobbyOfferedPackage>();
    std::memset(heap->features, 'q', sizeof heap->features);
    // Six bytes are the five letters and their terminator, so this field ends early while the
    // features field is read up to its full 392 bytes.
    std::memcpy(heap->package_id, "alpha", 6);
    EXPECT_EQ(lobby_text(heap->features), std::string(392, 'q'));
    EXPECT_EQ(lobby_text(heap->package_id), "alpha");
}
