// The in-game menu model: a renderer-independent state machine for a paged
// menu described by a flat item list and a table of host callbacks. Every
// function accepts a null model and then does nothing and returns 0 or null.
#pragma once
#include <cstdint>

extern "C" {

enum : uint32_t {
    VIVOVA_UI_TOGGLE = 0,
    VIVOVA_UI_RANGE = 1,
    VIVOVA_UI_CHOICE = 2,
    VIVOVA_UI_ACTION = 3,
    VIVOVA_UI_TEXT = 4,
};

// Input codes of vivova_runtime_ui_handle_input.
enum : int {
    VIVOVA_UI_IN_MENU = 0,
    VIVOVA_UI_IN_BACK = 1,
    VIVOVA_UI_IN_UP = 2,
    VIVOVA_UI_IN_DOWN = 3,
    VIVOVA_UI_IN_LEFT = 4,
    VIVOVA_UI_IN_RIGHT = 5,
    VIVOVA_UI_IN_CONFIRM = 6,
};

struct VivovaRuntimeUiItem {
    const char* key;
    const char* path;
    const char* label;
    const char* help;
    uint32_t kind;
    int32_t min;
    int32_t max;
    int32_t step;
    const char* const* choice_labels;
    uint64_t choice_count;
    const int32_t* choice_values;
};

struct VivovaRuntimeUiDesc {
    const char* title;
    const char* subtitle;
    const VivovaRuntimeUiItem* items;
    uint64_t item_count;
    void* user;
    int (*get)(void* user, const VivovaRuntimeUiItem* item, int32_t* out);
    int (*set)(void* user, const VivovaRuntimeUiItem* item, int32_t value);
    int (*action)(void* user, const VivovaRuntimeUiItem* item);
    int (*enabled)(void* user, const VivovaRuntimeUiItem* item);
    void (*changed)(void* user);
    void (*visibility)(void* user, int open);
    int (*get_text)(void* user, const VivovaRuntimeUiItem* item, char* text, uint64_t size);
    int (*commit_text)(void* user, const VivovaRuntimeUiItem* item, const char* text);
    const char* platform;
    const char* confirm_hint;
    const char* back_hint;
    uint32_t layout_flags;
    uint32_t navigation_flags;
};

struct VivovaRuntimeUi;

// Null when the descriptor is null or has no items. The items and texts stay
// the host's and must outlive the model.
VivovaRuntimeUi* vivova_runtime_ui_create(const VivovaRuntimeUiDesc* desc);
void vivova_runtime_ui_destroy(VivovaRuntimeUi* ui);
void vivova_runtime_ui_open(VivovaRuntimeUi* ui);
void vivova_runtime_ui_close(VivovaRuntimeUi* ui);
int vivova_runtime_ui_is_open(const VivovaRuntimeUi* ui);
// 1 when the input was consumed.
int vivova_runtime_ui_handle_input(VivovaRuntimeUi* ui, int action, int pressed, int repeat);
// Null or empty clears the status line.
void vivova_runtime_ui_set_status(VivovaRuntimeUi* ui, const char* text);
void vivova_runtime_ui_render_argb8888(VivovaRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch);

}
