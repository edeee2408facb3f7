// Theme lookup by platform name: which names pick which palette, and what all
// palettes share.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/launcher_theme.h"

namespace {

// The comparison is bytewise, with no tolerance: two palettes count as equal only if their floats
// have the same bit patterns and any padding matches too.
bool same(const LauncherTheme& a, const LauncherTheme& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LauncherTheme, NamesPickTheirPlatform) {
    const LauncherTheme psx = launcher_theme_by_name("psx");
    // A null name is accepted and yields the default palette, which names such as "px" and "snes"
    // are compared with below.
    const LauncherTheme def = launcher_theme_by_name(nullptr);
    const LauncherTheme gba = launcher_theme_by_name("gba");
    const LauncherTheme nds = launcher_theme_by_name("nds");
    const struct {
        const char* name;
        LauncherTheme want;
    } cases[] = {
        {"psx", psx},  {"PS1", psx},  {"ps", psx},    {"p", def},
        {"px", def},   {"", def},     {"GBA", gba},   {"gbc", launcher_theme_gbc()},
        {"gb", launcher_theme_gb()},  {"gbx", launcher_theme_gb()},   {"gen", launcher_theme_genesis()},
        {"g", def},    {"n64", launcher_theme_n64()}, {"n6", def},    {"nx64", def},
        {"NES", launcher_theme_nes()}, {"nesx", launcher_theme_nes()}, {"nds", nds}, {"snes", def},
    };
    // Case does not matter, and extra characters may follow a known name: "gbx" gives the gb
    // palette and "nesx" the nes one. Too few characters fall back to the default, as "g" and "n6"
    // do, and so does "snes", where the known name is not at the start.
    for (const auto& c : cases) EXPECT_TRUE(same(launcher_theme_by_name(c.name), c.want)) << c.name;
    EXPECT_FALSE(same(psx, def));
    EXPECT_FALSE(same(gba, nds));
}

TEST(LauncherTheme, ThePlayStationPaletteAndWhatEveryThemeShares) {
    const LauncherTheme psx = launcher_theme_by_name("psx");
    EXPECT_FLOAT_EQ(psx.colours[2][0], 0.071f);
    EXPECT_FLOAT_EQ(psx.colours[10][2], 1.0f);
    EXPECT_FLOAT_EQ(psx.colours[12][1], 0.541f);
    EXPECT_EQ(psx.scanlines, 0);
    const struct {
        const char* name;
        int scanlines;
    } cases[] = {{"psx", 0}, {"gba", 0}, {"nds", 0}, {"n64", 0}, {"nes", 1}, {"gbc", 0}, {"gb", 0}, {"gen", 1}, {"x", 1}};
    for (const auto& c : cases) {
        const LauncherTheme t = launcher_theme_by_name(c.name);
        EXPECT_EQ(t.scanlines, c.scanlines) << c.name;
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(t.colours[i][3], 1.0f) << c.name << " " << i;
        // Entry 16 is the exception to the fourth component of 1.0 that entries 0 to 15 share.
        EXPECT_FLOAT_EQ(t.colours[16][3], 0.18f);
        EXPECT_FLOAT_EQ(t.colours[13][1], 0.890f);
        EXPECT_FLOAT_EQ(t.metrics[6], 44.0f);
        EXPECT_FLOAT_EQ(t.metrics[10], 2.5f);
    }
}

}  // namespace
