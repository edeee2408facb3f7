// The consoles the launcher serves: one constant record each, chosen by the
// host's console name.
#pragma once
#include <cstdint>

struct LauncherModel;
struct VivovaLauncherCDiscVerify;
struct VivovaLauncherCGameInfo;

struct LauncherButton {
    const char* name;
    int32_t id;
};

struct LauncherPadMode {
    int32_t id;
    const char* label;
    int32_t button_count;
};

struct LauncherSystemProfile {
    const char* id;
    const char* display_name;
    const char* secondary_id;
    const char* media_noun;
    const LauncherButton* buttons;
    int32_t button_count;
    const char* pad_image;
    const char* pad_image_analog;
    const char* pad_image_digital;
    int32_t max_players;  // 0: no limit
    int32_t view_words[3];
    const LauncherPadMode* pad_modes;
    int32_t pad_mode_count;
    int32_t pad_view_word;
    const int32_t* gamepad_bind_order;
    int32_t bind_order_words[2];
    int32_t pak_capable;
    int32_t reserved0;
    int32_t save_slots, save_slots_shown;
    int32_t memcard_flag;
    int32_t feature_words[17];
    int32_t has_widescreen_cells;
    int32_t reserved1;
    int32_t disc_based;
    int32_t reserved2;
    bool (*verify_disc)(LauncherModel* model, VivovaLauncherCDiscVerify* identity);
    uint32_t hotkey_mask;
    const char* const* dashboard_panels;  // null-terminated
    const char* const* settings_panels;
    const char* const* controller_panels;
    const char* const* screen_kinds;
    int32_t screen_kind_count;
    const char* const* image_patterns;
    int32_t image_pattern_count;
    const char* image_filter_label;
    const char* renderer_labels[2];
    int32_t fixed_audio_rate;
    const char* brand_image;
    const char* wordmark_image;
    int32_t key_slots;  // keyboard slots per button; 2: a primary and an alternate key
};

extern "C" {
extern const LauncherSystemProfile kSystemProfilePsx;
extern const LauncherSystemProfile kSystemProfileSnes;
extern const LauncherSystemProfile kSystemProfileN64;
extern const LauncherSystemProfile kSystemProfileGenesis;
extern const LauncherSystemProfile kSystemProfileGba;
extern const LauncherSystemProfile kSystemProfileNes;
extern const LauncherSystemProfile kSystemProfileGbc;
extern const LauncherSystemProfile kSystemProfileGb;
extern const LauncherSystemProfile kSystemProfileNds;
extern const LauncherSystemProfile kSystemProfile_smsgg;
extern const LauncherSystemProfile kSystemProfile_vb;

// 1 when both texts are given and equal ignoring ASCII letter case.
int lps_streq_ci(const char* a, const char* b);
// The profile for the host's console name; an unknown or missing name falls
// back by the options offered (PlayStation-like hosts) else to the SNES one,
// which is also the choice without a record.
const LauncherSystemProfile* launcher_system_profile_for(const VivovaLauncherCGameInfo* info);
}
