// The generic pad-profile store: per console, which gamepad source drives each
// console button, globally and per controller (keyed by its SDL GUID text), in
// an INI file (input.ini by default).
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// What a console front end tells the store about its buttons.
struct VezPadSpec {
    const char* const* keys;      // button keys as written in the file (lower case)
    const char* const* defaults;  // default source per key
    int32_t count;                // keys used, at most 24
    int32_t cardinal_count;       // the d-pad group: this many keys from first_cardinal
    int32_t default_deadzone;     // percent
    int32_t key_width;            // key column when writing; 0 or less: the longest key, at least 11
    const char* seed;             // text at the top of a new file, or null
    const char* const* legacy_probe;  // null-terminated line prefixes of a current file, or null
    int32_t first_cardinal;
};
typedef VezPadSpec PadBindSpec;

enum : int { VEZ_PAD_MAX_STORES = 4, VEZ_PAD_MAX_KEYS = 24, VEZ_PAD_MAX_PROFILES = 16 };

struct PadBindProfile {
    char guid[40];
    char name[64];
    int32_t name_custom;
    int32_t deadzone;  // 0..100
    char mapping[VEZ_PAD_MAX_KEYS][48];  // empty: unbound
    int32_t in_use;
};

struct PadBindStore {
    const VezPadSpec* spec;  // null: free
    char global[VEZ_PAD_MAX_KEYS][48];
    PadBindProfile profiles[VEZ_PAD_MAX_PROFILES];
    int32_t loaded;
    char path[1024];
};

// path null: "input.ini". GUID null or empty: a mutating call does nothing.
void vez_pad_binds_init(const VezPadSpec* spec, const char* path);
void vez_pad_binds_label(const VezPadSpec* spec, const char* path, const char* guid, int key, char* out, size_t size);
// kind 2 axis (direction >= 0: "+", else "-"), 1 button, else unbound.
void vez_pad_binds_set(const VezPadSpec* spec, const char* path, const char* guid, int key, int kind, int control,
                       int direction);
void vez_pad_binds_reset(const VezPadSpec* spec, const char* path, const char* guid);
void vez_pad_binds_remember(const VezPadSpec* spec, const char* path, const char* guid, const char* name, int deadzone);
void vez_pad_binds_save_profile(const VezPadSpec* spec, const char* path, const char* guid, const char* name,
                                int custom, int deadzone);
void vez_pad_binds_rename(const VezPadSpec* spec, const char* path, const char* guid, const char* name);
void vez_pad_binds_delete(const VezPadSpec* spec, const char* path, const char* guid);
int vez_pad_binds_known_count(const VezPadSpec* spec, const char* path);
int vez_pad_binds_known_at(const VezPadSpec* spec, const char* path, int position, char* guid, size_t guid_size,
                           char* name, size_t name_size);
void vez_pad_binds_name(const VezPadSpec* spec, const char* path, const char* guid, char* out, size_t size);
int vez_pad_binds_name_is_custom(const VezPadSpec* spec, const char* path, const char* guid);
int vez_pad_binds_deadzone(const VezPadSpec* spec, const char* path, const char* guid);
void vez_pad_binds_sibling_path(const char* path, const char* file_name, char* out, size_t size);

// Tests: every store back to free.
void vez_pad_binds_reset_stores_for_test(void);
}
