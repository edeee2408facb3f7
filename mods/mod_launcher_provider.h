// The flat table through which a launcher lists and edits the running game's
// mod packages, and the fixed-size records its slots fill. Integers and
// NUL-terminated text arrays only, so a launcher can copy, keep and compare a
// record after the call. A null slot (or 0 flag) is something this provider
// does not offer; a launcher tests a slot before calling it.
#pragma once
#include <cstdint>

extern "C" {

struct VivovaLauncherCModAuthorLink {
    char name[64];
    char url[256];
};

struct VivovaLauncherCModPackage {
    char id[96];
    char version[32];  // the selected one
    char name[128];
    char author[96];
    VivovaLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;  // at most 8
    char description[512];
    char license[64];
    char source_name[128];
    char source_url[256];
    char problem[256];
    int32_t has_enabled_feature;
    int32_t option_count;  // over all its features
    int32_t removable;
    int32_t has_problem;
};

struct VivovaLauncherCModFeature {
    char id[96];
    char package_id[96];
    char version[32];
    char package_name[128];
    char name[128];
    char author[96];  // the package's when the feature names none
    VivovaLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;
    char description[512];
    char source_name[128];
    char source_url[256];
    char group[96];
    char diagnostic[256];  // the first preview diagnostic naming it
    int32_t enabled;
    int32_t option_count;
    int32_t has_diagnostics;
    int32_t camera_controls;  // the feature adds live camera input
    int32_t hidden;
    int32_t channel;  // 0 stable, 1 experimental, 2 developer
    int32_t quick_visible;
    int32_t vsync_off;  // declared, or forced off by one of its plug-ins this run
};

struct VivovaLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128];
    char default_value[128];
    int32_t type;  // 0 boolean, 1 choice, 2 integer (3 free text is understood, never reported)
    int64_t min;
    int64_t max;
    int64_t step;
    int32_t choice_count;
    int32_t disabled;
};

struct VivovaLauncherCModChoice {
    char value[128];
    char label[128];
};

struct VivovaLauncherCModVersion {
    char version[32];
    int32_t selected;
    int32_t removable;
};

struct VivovaLauncherCModDiagnostic {
    int32_t severity;
    char resource[192];
    char message[512];
    char package_id[96];
    char feature_id[96];
};

struct VivovaLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char path[1024];
    char status[256];
    char file_patterns[128];
    char file_description[128];
    int32_t required;
    int32_t selected;
    char format[64];  // "folder" and "directory" ask for a folder picker
};

// Every slot receives `user_data` first.
struct VivovaLauncherCModProvider {
    void* user_data;
    int (*package_count)(void* user);
    int (*package_get)(void* user, int index, VivovaLauncherCModPackage* out);
    int (*option_get)(void* user, const char* package_id, int index, VivovaLauncherCModOption* out);
    int (*choice_get)(void* user, const char* package_id, const char* option_id, int index,
                      VivovaLauncherCModChoice* out);
    int (*version_count)(void* user, const char* package_id);
    int (*version_get)(void* user, const char* package_id, int index, VivovaLauncherCModVersion* out);
    int (*install)(void* user, const char* archive_path);
    int (*remove)(void* user, const char* package_id, const char* version);
    int (*enable)(void* user, const char* package_id, int enabled);
    int (*select)(void* user, const char* package_id, const char* version);
    int (*set_option)(void* user, const char* package_id, const char* option_id, const char* value);
    int (*commit)(void* user, const char* disc_path);
    const char* (*error)(void* user);
    int (*feature_count)(void* user);
    int (*feature_get)(void* user, int index, VivovaLauncherCModFeature* out);
    int (*feature_option_get)(void* user, const char* package_id, const char* feature_id, int index,
                              VivovaLauncherCModOption* out);
    int (*feature_choice_get)(void* user, const char* package_id, const char* feature_id, const char* option_id,
                              int index, VivovaLauncherCModChoice* out);
    int (*feature_enable)(void* user, const char* package_id, const char* feature_id, int enabled);
    int (*feature_set_option)(void* user, const char* package_id, const char* feature_id, const char* option_id,
                              const char* value);
    int (*diagnostic_count)(void* user, const char* package_id, const char* feature_id);
    int (*diagnostic_get)(void* user, const char* package_id, const char* feature_id, int index,
                          VivovaLauncherCModDiagnostic* out);
    const char* package_extension;         // null: ".psxmod"
    const char* package_file_description;  // null: "Kelvane mod package (.psxmod)"
    int (*commit_netplay)(void* user, const char* disc_path);
    int (*feature_resource_count)(void* user, const char* package_id, const char* feature_id);
    int (*feature_resource_get)(void* user, const char* package_id, const char* feature_id, int index,
                                VivovaLauncherCModResource* out);
    int (*feature_resource_set_path)(void* user, const char* package_id, const char* feature_id,
                                     const char* resource_id, const char* path);
    // Packages that failed to load; `load_error_get` fills a diagnostic for one.
    int (*load_error_count)(void* user);
    int (*load_error_get)(void* user, int index, VivovaLauncherCModDiagnostic* out);
    int32_t hide_hidden_features;
    int32_t supports_preparation;
    int (*prepare)(void* user, const char* selection_key, const char* selection_key2, int flag);
    intptr_t (*preparation_token)(void* user, const VivovaLauncherCModProvider* provider);
    int (*feature_set_quick)(void* user, const char* package_id, const char* feature_id, int visible);
};

// The process's one provider table (the mod runtime's; its `hide_hidden_features`
// follows mod_runtime_set_hide_hidden_features in mods/session/mod_runtime.h).
const VivovaLauncherCModProvider* mod_runtime_launcher_provider(void);

}  // extern "C"
