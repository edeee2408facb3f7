// Launcher and menu palettes. Colours 13 to 16, the metrics and the layout are
// shared; each platform has its own colours 0 to 12.
#include "ui/launcher_theme.h"

#include "runtime/host/text_util.h"

namespace {

// Builds a complete LauncherTheme by value from constant tables. A name passes through platform_of
// to an enumerator, and make uses that as the row index into k_own before adding the shared
// colours, the metrics and the scanline flag. The enumerators must therefore stay in the row order
// of k_own, and k_platform_count must stay last because it sizes that table. The extern "C"
// functions only choose the enumerator.
enum Platform { k_psx, k_gba, k_nds, k_n64, k_nes, k_gbc, k_gb, k_genesis, k_default, k_platform_count };

// Each row lists colours 0 to 12 in the order of the LAUNCHER_COLOUR_ numbers, so k_own[k_nds][10]
// is the DS highlight, {0.329, 0.573, 0.929}. An enumerator added without a row would still
// compile, but its palette would be all zeros, which is black.
constexpr float k_own[k_platform_count][13][3] = {
    // PlayStation
    {{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f}, {0.110f, 0.153f, 0.251f},
     {0.086f, 0.114f, 0.180f}, {0.129f, 0.176f, 0.271f}, {0.157f, 0.196f, 0.282f}, {0.180f, 0.490f, 1.000f},
     {0.102f, 0.353f, 0.839f}, {1.000f, 1.000f, 1.000f}, {0.180f, 0.490f, 1.000f}, {0.910f, 0.925f, 0.961f},
     {0.494f, 0.541f, 0.639f}},
    // Game Boy Advance
    {{0.047f, 0.043f, 0.090f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f}, {0.145f, 0.133f, 0.247f},
     {0.118f, 0.110f, 0.200f}, {0.161f, 0.149f, 0.271f}, {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f},
     {0.325f, 0.290f, 0.741f}, {1.000f, 1.000f, 1.000f}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f},
     {0.525f, 0.510f, 0.647f}},
    // Nintendo DS
    {{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f}, {0.114f, 0.133f, 0.157f},
     {0.094f, 0.110f, 0.129f}, {0.133f, 0.165f, 0.192f}, {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f},
     {0.047f, 0.553f, 0.667f}, {0.020f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
     {0.557f, 0.596f, 0.639f}},
    // Nintendo 64
    {{0.075f, 0.078f, 0.086f}, {0.106f, 0.110f, 0.122f}, {0.098f, 0.102f, 0.114f}, {0.145f, 0.153f, 0.169f},
     {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f}, {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f},
     {0.686f, 0.145f, 0.114f}, {1.000f, 1.000f, 1.000f}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f},
     {0.541f, 0.557f, 0.596f}},
    // NES
    {{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f}, {0.149f, 0.161f, 0.180f},
     {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f}, {0.200f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f},
     {0.659f, 0.118f, 0.090f}, {1.000f, 1.000f, 1.000f}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f},
     {0.541f, 0.557f, 0.588f}},
    // Game Boy Color
    {{0.055f, 0.039f, 0.063f}, {0.090f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f}, {0.157f, 0.106f, 0.176f},
     {0.129f, 0.090f, 0.145f}, {0.180f, 0.125f, 0.204f}, {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f},
     {0.643f, 0.157f, 0.451f}, {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f}, {0.937f, 0.918f, 0.945f},
     {0.596f, 0.541f, 0.620f}},
    // Game Boy
    {{0.043f, 0.055f, 0.031f}, {0.071f, 0.090f, 0.051f}, {0.082f, 0.102f, 0.059f}, {0.122f, 0.153f, 0.086f},
     {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f}, {0.180f, 0.220f, 0.125f}, {0.545f, 0.675f, 0.059f},
     {0.376f, 0.510f, 0.098f}, {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.000f}, {0.914f, 0.929f, 0.878f},
     {0.545f, 0.573f, 0.475f}},
    // Genesis
    {{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f}, {0.106f, 0.153f, 0.235f},
     {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f}, {0.149f, 0.204f, 0.298f}, {0.090f, 0.635f, 0.902f},
     {0.055f, 0.451f, 0.702f}, {1.000f, 1.000f, 1.000f}, {0.090f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f},
     {0.498f, 0.545f, 0.643f}},
    // default
    {{0.039f, 0.051f, 0.086f}, {0.071f, 0.090f, 0.145f}, {0.078f, 0.102f, 0.157f}, {0.125f, 0.165f, 0.243f},
     {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f}, {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.000f},
     {0.431f, 0.247f, 0.812f}, {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f}, {0.925f, 0.933f, 0.965f},
     {0.529f, 0.565f, 0.659f}},
};

// Unlike the platform rows, these carry their own alpha. The last one lands in colour 16, the
// scanline colour: black at 0.18.
constexpr float k_shared[4][4] = {
    {0.275f, 0.890f, 0.608f, 1.0f},
    {0.961f, 0.698f, 0.235f, 1.0f},
    {0.220f, 0.882f, 0.902f, 1.0f},
    {0.0f, 0.0f, 0.0f, 0.18f},
};
// A value too many fails to compile, but a value too few silently leaves a zero at the end.
constexpr float k_metrics[LAUNCHER_METRIC_COUNT] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};

// p must be a real platform: k_platform_count would index past the end of k_own.
LauncherTheme make(Platform p) {
    LauncherTheme t{};
    for (int i = 0; i < 13; ++i) {
        for (int c = 0; c < 3; ++c) t.colours[i][c] = k_own[p][i][c];
        // The platform rows hold only red, green and blue, so their colours are made opaque here.
        t.colours[i][3] = 1.0f;
    }
    // Slots 13 to 16 follow the platform's own, and 13 + 4 equals LAUNCHER_COLOUR_COUNT, so no
    // slot stays unset. Resizing either table means changing these loops and that count together.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) t.colours[13 + i][c] = k_shared[i][c];
    for (int i = 0; i < LAUNCHER_METRIC_COUNT; ++i) t.metrics[i] = k_metrics[i];
    // The default theme has scanlines too, so an unrecognised name turns them on.
    t.scanlines = (p == k_nes || p == k_genesis || p == k_default) ? 1 : 0;
    return t;
}

using Kelvane::lower;

Platform platform_of(const char* name) {
    if (!name || !name[0]) return k_default;
    // name[2] is read only when there is a second character, so "g" is not read past its
    // terminator. This relies on lower leaving '\0' as it is.
    const char a = lower(name[0]), b = lower(name[1]), c = b ? lower(name[2]) : '\0';
    if (a == 'p') return b == 's' ? k_psx : k_default;
    if (a == 'g') {
        // The three-letter names are tested before plain "gb", which takes whatever third
        // character remains: "gbc" gives k_gbc, while "gb" and "gbx" give k_gb.
        if (b == 'b' && c == 'a') return k_gba;
        if (b == 'b' && c == 'c') return k_gbc;
        if (b == 'b') return k_gb;
        if (b == 'e') return k_genesis;
        return k_default;
    }
    // All three characters must match here, so "ne" falls through to the default at the end.
    if (a == 'n') {
        if (b == 'd' && c == 's') return k_nds;
        if (b == '6' && c == '4') return k_n64;
        if (b == 'e' && c == 's') return k_nes;
    }
    return k_default;
}

}  // namespace

extern "C" {
LauncherTheme launcher_theme_by_name(const char* name) { return make(platform_of(name)); }
LauncherTheme launcher_theme_n64(void) { return make(k_n64); }
LauncherTheme launcher_theme_nes(void) { return make(k_nes); }
LauncherTheme launcher_theme_gbc(void) { return make(k_gbc); }
LauncherTheme launcher_theme_gb(void) { return make(k_gb); }
LauncherTheme launcher_theme_genesis(void) { return make(k_genesis); }
}
