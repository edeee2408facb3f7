// The eleven console profiles and the name rule that picks one.
#include "launcher/model/system_profiles.h"

#include <initializer_list>

#include "launcher/launcher_bridge.h"

namespace {

// Builds one constant launcher record per console and picks the record that fits the host's game
// info. The static tables below hold buttons, file patterns and panel ids. Each console's builder
// passes its tables and numbers to make(), which fills the common fields, then sets what is
// particular to that console. The results are stored in the exported kSystemProfile objects, which
// point into the tables rather than copying them. launcher_system_profile_for() compares the
// host's console name with a rule list and, when nothing matches, decides from the options the
// host offers.
constexpr LauncherButton k_psx_buttons[] = {
    {"Up", 0},           {"Down", 1},           {"Left", 2},           {"Right", 3},          {"Triangle", 4},
    {"Circle", 5},       {"Cross", 6},          {"Square", 7},         {"L1", 8},             {"L2", 9},
    {"R1", 10},          {"R2", 11},            {"L3", 12},            {"R3", 13},            {"Start", 14},
    {"Select", 15},      {"L-Stick Up", 16},    {"L-Stick Down", 17},  {"L-Stick Left", 18},  {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21},  {"R-Stick Left", 22},  {"R-Stick Right", 23},
};
// SNES, Master System and Nintendo DS share one layout.
constexpr LauncherButton k_snes_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
// As in the other button tables, an entry's id equals its position, so an insertion in the middle
// means renumbering everything after it.
constexpr LauncherButton k_n64_buttons[] = {
    {"A", 0},           {"B", 1},           {"Z", 2},            {"Start", 3},       {"D-Pad Up", 4},
    {"D-Pad Down", 5},  {"D-Pad Left", 6},  {"D-Pad Right", 7},  {"L", 8},           {"R", 9},
    {"C-Up", 10},       {"C-Down", 11},     {"C-Left", 12},      {"C-Right", 13},    {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17},
};
// Up to Start fill ids 0 to 7, and X, Y, Z and Mode come last. The order matters to
// k_genesis_pad_modes, whose smaller mode is a prefix of this table.
constexpr LauncherButton k_genesis_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10}, {"Mode", 11},
};
constexpr LauncherButton k_gba_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
    {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9},
};
// NES, Game Boy Color and Game Boy.
constexpr LauncherButton k_nes_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};
constexpr LauncherButton k_vb_buttons[] = {
    {"Left Up", 0},  {"Left Down", 1},  {"Left Left", 2},  {"Left Right", 3},  {"Right Up", 4},
    {"Right Down", 5}, {"Right Left", 6}, {"Right Right", 7}, {"A", 8},          {"B", 9},
    {"L", 10},       {"R", 11},         {"Start", 12},     {"Select", 13},
};

// The last number is how many entries of k_genesis_buttons belong to the mode: 8 stops after
// Start, 12 takes the whole table.
constexpr LauncherPadMode k_genesis_pad_modes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

// The binding Parts give no other order: the pad binds in display order.
constexpr int32_t k_snes_bind_order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The profile stores no length for a bind order, so this needs exactly one entry per button of
// k_n64_buttons, here 18.
constexpr int32_t k_n64_bind_order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

constexpr const char* k_gba_screens[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
constexpr const char* k_gb_screens[] = {"DMG",          "Game Boy Pocket", "Game Boy Light", "Black & White",
                                        "Amber (Phosphor)", "Super Game Boy", "Super Game Boy (No Border)"};

// Pattern tables have no null at the end; their length travels in image_pattern_count. "*.bin" is
// also listed for Genesis, Game Boy Advance and Virtual Boy, so an extension alone does not
// identify a console.
constexpr const char* k_psx_patterns[] = {"*.cue", "*.bin", "*.car", "*.chd"};
constexpr const char* k_snes_patterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
constexpr const char* k_n64_patterns[] = {"*.z64", "*.n64", "*.v64"};
constexpr const char* k_genesis_patterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
constexpr const char* k_gba_patterns[] = {"*.gba", "*.agb", "*.bin"};
constexpr const char* k_nes_patterns[] = {"*.nes"};
constexpr const char* k_gb_patterns[] = {"*.gb", "*.gbc", "*.sgb"};
constexpr const char* k_nds_patterns[] = {"*.nds", "*.srl"};
constexpr const char* k_vb_patterns[] = {"*.vb", "*.vboy", "*.bin"};

// Panel lists carry no count in the profile, so the closing nullptr is the only end mark. Without
// it a reader would walk past the array.
constexpr const char* k_dash_gcs[] = {"game", "controller", "save", nullptr};
constexpr const char* k_dash_gc[] = {"game", "controller", nullptr};
constexpr const char* k_dash_gct[] = {"game", "controller", "tpak", nullptr};
constexpr const char* k_dash_gci[] = {"game", "controller", "identity", nullptr};
constexpr const char* k_set_psx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
constexpr const char* k_set_vah[] = {"video", "audio", "hotkeys", nullptr};
constexpr const char* k_set_va[] = {"video", "audio", nullptr};
constexpr const char* k_set_gba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
constexpr const char* k_set_vas[] = {"video", "audio", "system", nullptr};
constexpr const char* k_set_vai[] = {"video", "audio", "input", nullptr};
constexpr const char* k_ctl[] = {"controller_config", nullptr};

// The compiler deduces N from the array's type, so a stored count follows the table when entries
// are added: k_nes_buttons gives 8. A plain pointer does not compile here, which rules out a wrong
// count from a decayed array.
template <int N>
constexpr int32_t count_of(const LauncherButton (&)[N]) {
    return N;
}
// The same for text tables, such as 3 for k_gb_patterns. It counts every element, so on a panel
// list it would include the closing nullptr.
template <int N>
constexpr int32_t count_of(const char* const (&)[N]) {
    return N;
}

// Feature words are listed by their 1-based numbers.
struct Features {
    int32_t w[17] = {};
    constexpr Features(std::initializer_list<int> set) {
        // The list is 1-based and the array 0-based: {2, 4} sets w[1] and w[3] and leaves the
        // other words 0. Numbers must lie in 1 to 17, since anything else indexes outside w. A
        // repeated number changes nothing.
        for (int n : set) w[n - 1] = 1;
    }
};

// Fills the fields that every console supplies and returns the record by value. Only pointers are
// stored, so each text and table passed in must live as long as the profile; the callers pass
// literals and file-level arrays.
constexpr LauncherSystemProfile make(const char* id, const char* name, const char* secondary, const char* noun,
                                     const LauncherButton* buttons, int32_t button_count, const char* pad_image,
                                     int32_t max_players, int32_t v0, int32_t v1, int32_t pad_view_word,
                                     int32_t save_slots, Features features, uint32_t hotkey_mask,
                                     const char* const* dash, const char* const* settings) {
    // The empty braces zero the whole record. Whatever neither make() nor a builder sets therefore
    // reads as 0 or null, for example verify_disc, which stays null in every profile here.
    LauncherSystemProfile p{};
    p.id = id;
    p.display_name = name;
    p.secondary_id = secondary;
    p.media_noun = noun;
    p.buttons = buttons;
    p.button_count = button_count;
    p.pad_image = pad_image;
    p.max_players = max_players;
    // Only the first two view words are parameters; view_words[2] stays 0 for every console.
    p.view_words[0] = v0;
    p.view_words[1] = v1;
    p.pad_view_word = pad_view_word;
    p.save_slots = save_slots;
    p.save_slots_shown = save_slots;
    // The bound 17 has to match both Features::w and feature_words; all three sizes change
    // together.
    for (int i = 0; i < 17; ++i) p.feature_words[i] = features.w[i];
    p.hotkey_mask = hotkey_mask;
    p.dashboard_panels = dash;
    p.settings_panels = settings;
    p.controller_panels = k_ctl;
    // Two slots where the console's key store keeps an alternate key (PSX,
    // N64, Game Boy); chosen from the stores, the profile list names none.
    p.key_slots = 1;
    return p;
}

// The only profile that is disc based and has separate analog and digital pad pictures. Its
// pad_image is still set as the general one.
constexpr LauncherSystemProfile psx() {
    LauncherSystemProfile p = make("psx", "PLAYSTATION", "psx", "Disc", k_psx_buttons, count_of(k_psx_buttons),
                                   "pad.tga", 8, 1, 2, 0, 2, {3, 6, 9, 10, 14, 15, 16, 17}, 0x2C391, k_dash_gcs,
                                   k_set_psx);
    p.pad_image_analog = "pad_analog.tga";
    p.pad_image_digital = "pad_digital.tga";
    p.disc_based = 1;
    p.image_patterns = k_psx_patterns;
    p.image_pattern_count = count_of(k_psx_patterns);
    p.image_filter_label = "PlayStation disc image (.cue .bin .car .chd)";
    p.fixed_audio_rate = 1;
    p.brand_image = "brand_psx.tga";
    // Replaces the single key slot that make() set, so it has to come after that call.
    p.key_slots = 2;
    return p;
}
constexpr LauncherSystemProfile snes() {
    LauncherSystemProfile p = make("snes", "SUPER NINTENDO", nullptr, "ROM", k_snes_buttons, count_of(k_snes_buttons),
                                   "pad.tga", 2, 0, 1, 1, 1, {2, 3, 4, 5}, 0xC7FF, k_dash_gc, k_set_vah);
    p.gamepad_bind_order = k_snes_bind_order;
    p.bind_order_words[0] = 3;
    p.bind_order_words[1] = 4;
    p.image_patterns = k_snes_patterns;
    p.image_pattern_count = count_of(k_snes_patterns);
    p.image_filter_label = "SNES ROM (.sfc .smc .fig .swc)";
    return p;
}
// The only profile with pak_capable set, and the only one with a wordmark image; brand_image stays
// null here.
constexpr LauncherSystemProfile n64() {
    LauncherSystemProfile p = make("n64", "NINTENDO 64", "n64", "ROM", k_n64_buttons, count_of(k_n64_buttons),
                                   "pad_n64.tga", 4, 0, 1, 1, 1, {3, 5, 6, 7, 12}, 0, k_dash_gct, k_set_va);
    p.gamepad_bind_order = k_n64_bind_order;
    p.bind_order_words[0] = 3;
    p.bind_order_words[1] = 6;
    p.pak_capable = 1;
    p.image_patterns = k_n64_patterns;
    p.image_pattern_count = count_of(k_n64_patterns);
    p.image_filter_label = "N64 ROM (.z64 .n64 .v64)";
    p.wordmark_image = "wordmark_n64.tga";
    p.key_slots = 2;
    return p;
}
constexpr LauncherSystemProfile genesis() {
    LauncherSystemProfile p =
        make("genesis", "SEGA GENESIS", "genesis", "ROM", k_genesis_buttons, count_of(k_genesis_buttons),
             "pad_genesis.tga", 4, 1, 1, 1, 1, {2, 3, 4, 5}, 0, k_dash_gc, k_set_va);
    p.pad_modes = k_genesis_pad_modes;
    // Written by hand because count_of() has no overload for LauncherPadMode. Keep it equal to the
    // number of entries in k_genesis_pad_modes.
    p.pad_mode_count = 2;
    p.has_widescreen_cells = 1;
    p.image_patterns = k_genesis_patterns;
    p.image_pattern_count = count_of(k_genesis_patterns);
    p.image_filter_label = "Sega Genesis ROM (.bin/.md/.gen/.smd)";
    p.brand_image = "brand_genesis.tga";
    return p;
}
constexpr LauncherSystemProfile gba() {
    LauncherSystemProfile p = make("gba", "GAME BOY ADVANCE", "gba", "ROM", k_gba_buttons, count_of(k_gba_buttons),
                                   "pad_gba.tga", 1, 0, 0, 0, 1, {2, 3, 4, 5, 8, 16}, 0x3F5, k_dash_gc, k_set_gba);
    p.screen_kinds = k_gba_screens;
    p.screen_kind_count = count_of(k_gba_screens);
    p.image_patterns = k_gba_patterns;
    p.image_pattern_count = count_of(k_gba_patterns);
    // The label is text separate from the patterns, which also list *.agb and *.bin; editing one
    // does not update the other.
    p.image_filter_label = "Game Boy Advance ROM (.gba)";
    return p;
}
constexpr LauncherSystemProfile nes() {
    LauncherSystemProfile p =
        make("nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM", k_nes_buttons, count_of(k_nes_buttons),
             "pad_nes.tga", 4, 0, 0, 0, 1, {2, 3, 4, 5}, 0, k_dash_gc, k_set_vas);
    p.image_patterns = k_nes_patterns;
    p.image_pattern_count = count_of(k_nes_patterns);
    p.image_filter_label = "NES ROM (.nes)";
    // No other builder sets renderer labels, so both pointers are null in the remaining profiles.
    p.renderer_labels[0] = "Accelerated";
    p.renderer_labels[1] = "Software";
    p.fixed_audio_rate = 1;
    p.brand_image = "brand_nes.tga";
    return p;
}
// Shared by Game Boy and Game Boy Color, which differ only in the five arguments. The id is used
// for secondary_id as well, and the buttons are the NES table. A change here affects both
// consoles.
constexpr LauncherSystemProfile game_boy(const char* id, const char* name, const char* pad, const char* label,
                                         const char* brand) {
    LauncherSystemProfile p = make(id, name, id, "ROM", k_nes_buttons, count_of(k_nes_buttons), pad, 1, 0, 2, 0, 1,
                                   {2, 3, 4, 16}, 0, k_dash_gc, k_set_vas);
    p.screen_kinds = k_gb_screens;
    p.screen_kind_count = count_of(k_gb_screens);
    p.image_patterns = k_gb_patterns;
    p.image_pattern_count = count_of(k_gb_patterns);
    p.image_filter_label = label;
    p.brand_image = brand;
    p.key_slots = 2;
    return p;
}
// Has no save slots: the 0 passed to make() also becomes save_slots_shown. Its dashboard list
// names "identity" where some others name "save" or "tpak".
constexpr LauncherSystemProfile nds() {
    LauncherSystemProfile p = make("nds", "NINTENDO DS", "nds", "ROM", k_snes_buttons, count_of(k_snes_buttons),
                                   "pad_nds.tga", 1, 0, 0, 0, 0, {2, 3, 7, 12, 16}, 0, k_dash_gci, k_set_vai);
    p.image_patterns = k_nds_patterns;
    p.image_pattern_count = count_of(k_nds_patterns);
    p.image_filter_label = "Nintendo DS ROM (.nds .srl)";
    p.fixed_audio_rate = 1;
    p.brand_image = "brand_nds.tga";
    return p;
}
// Returns the common record unchanged, so image_patterns and image_filter_label are null and
// image_pattern_count is 0. Code that reads those fields has to cope with a profile that has none.
constexpr LauncherSystemProfile smsgg() {
    return make("smsgg", "MASTER SYSTEM", nullptr, "ROM", k_snes_buttons, count_of(k_snes_buttons), "pad.tga", 2, 0,
                0, 0, 0, {2, 4}, 0x7FF, k_dash_gc, k_set_vah);
}
constexpr LauncherSystemProfile vb() {
    LauncherSystemProfile p = make("vb", "VIRTUAL BOY", nullptr, "ROM", k_vb_buttons, count_of(k_vb_buttons),
                                   "pad.tga", 4, 0, 1, 1, 1, {2, 3, 4}, 0x7FF, k_dash_gc, k_set_vah);
    p.image_patterns = k_vb_patterns;
    p.image_pattern_count = count_of(k_vb_patterns);
    p.image_filter_label = "Virtual Boy ROM (.vb .vboy .bin)";
    return p;
}

// Several names may lead to the same profile. The pointer refers to the exported object itself, so
// callers can compare the result by address.
struct NameRule {
    const char* name;
    const LauncherSystemProfile* profile;
};

}  // namespace

extern "C" {
// A const object at namespace scope is normally private to its source file. The extern
// declarations in the header are what make these visible elsewhere, so a new profile needs one
// there too.
const LauncherSystemProfile kSystemProfilePsx = psx();
const LauncherSystemProfile kSystemProfileSnes = snes();
const LauncherSystemProfile kSystemProfileN64 = n64();
const LauncherSystemProfile kSystemProfileGenesis = genesis();
const LauncherSystemProfile kSystemProfileGba = gba();
const LauncherSystemProfile kSystemProfileNes = nes();
// Both calls share game_boy(), so the Color and plain records get the same screen kinds, patterns
// and two key slots.
const LauncherSystemProfile kSystemProfileGbc =
    game_boy("gbc", "GAME BOY COLOR", "pad_gbc.tga", "Game Boy Color ROM (.gbc/.gb)", "brand_gbc.tga");
const LauncherSystemProfile kSystemProfileGb =
    game_boy("gb", "GAME BOY", "pad_gb.tga", "Game Boy ROM (.gb/.gbc)", "brand_gb.tga");
const LauncherSystemProfile kSystemProfileNds = nds();
const LauncherSystemProfile kSystemProfile_smsgg = smsgg();
const LauncherSystemProfile kSystemProfile_vb = vb();

int lps_streq_ci(const char* a, const char* b) {
    // A null on either side counts as unequal, even when both are null.
    if (!a || !b) return 0;
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        // Folds A to Z by arithmetic, so the result does not depend on the locale: 'G' is 71 - 65
        // + 97 = 103, which is 'g'. Bytes outside that range are compared as they are.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return 0;
        // Reached only when both characters agree, so a zero here means both texts end together.
        // "Game Boy" against "GAME BOY COLOR" has already returned 0 at index 8, where the end
        // mark meets a space. That check also keeps the loop from running past the shorter text.
        if (!x) return 1;
    }
}

const LauncherSystemProfile* launcher_system_profile_for(const VivovaLauncherCGameInfo* info) {
    if (!info) return &kSystemProfileSnes;
    // Names must match in full and none is listed twice, so the order of the rules does not affect
    // the result: "NINTENDO DS" is not caught by the earlier "NINTENDO". A new alias needs just
    // another row.
    static const NameRule rules[] = {
        {"PLAYSTATION", &kSystemProfilePsx},
        {"SUPER NINTENDO", &kSystemProfileSnes},
        {"NINTENDO 64", &kSystemProfileN64},
        {"SEGA GENESIS", &kSystemProfileGenesis},
        {"GENESIS", &kSystemProfileGenesis},
        {"GAME BOY ADVANCE", &kSystemProfileGba},
        {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes},
        {"NINTENDO", &kSystemProfileNes},
        {"FAMICOM", &kSystemProfileNes},
        {"FAMICOM DISK SYSTEM", &kSystemProfileNes},
        {"GAME BOY COLOR", &kSystemProfileGbc},
        {"GAME BOY", &kSystemProfileGb},
        {"NINTENDO DS", &kSystemProfileNds},
        {"MASTER SYSTEM", &kSystemProfile_smsgg},
        {"VIRTUAL BOY", &kSystemProfile_vb},
    };
    // A null or empty name skips the rules; a name that matches none, such as "PlayStation 2",
    // leaves the loop and reaches the same fallback below.
    if (info->system_name && info->system_name[0]) {
        for (const NameRule& r : rules)
            if (lps_streq_ci(info->system_name, r.name)) return r.profile;
    }
    // One offered option out of the five is enough to choose the PlayStation profile. These fields
    // are consulted only after the name has failed, so they never override a known console.
    const bool psx_like = info->pad_mode_selectable || info->window_size_offered || info->option_words[2] ||
                          info->bios_offered || info->internal_resolution_offered;
    // Every path returns the address of a static record, so the result is never null and must not
    // be freed.
    return psx_like ? &kSystemProfilePsx : &kSystemProfileSnes;
}
}
