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

// Bit numbers of the standard builder's flags word; bit 19 yields two items
// and bits 22 to 63 none.
enum : uint32_t {
    VIVOVA_UI_STD_FULLSCREEN = 0,
    VIVOVA_UI_STD_WINDOW_SCALE = 1,
    VIVOVA_UI_STD_VIEW_MODE = 2,
    VIVOVA_UI_STD_WIDESCREEN_HUD = 3,
    VIVOVA_UI_STD_INTEGER_SCALE = 4,
    VIVOVA_UI_STD_LINEAR_FILTER = 5,
    VIVOVA_UI_STD_TEXTURE_FILTER = 6,
    VIVOVA_UI_STD_RESOLUTION_SCALE = 7,
    VIVOVA_UI_STD_COLOR_CORRECTION = 8,
    VIVOVA_UI_STD_LCD_GHOSTING = 9,
    VIVOVA_UI_STD_AUDIO_ENABLED = 10,
    VIVOVA_UI_STD_VOLUME = 11,
    VIVOVA_UI_STD_RESUME = 12,
    VIVOVA_UI_STD_SAVE_STATE = 13,
    VIVOVA_UI_STD_LOAD_STATE = 14,
    VIVOVA_UI_STD_RESET = 15,
    VIVOVA_UI_STD_FMV_FILTER = 16,
    VIVOVA_UI_STD_RETURN_TO_LAUNCHER = 17,
    VIVOVA_UI_STD_QUIT = 18,
    VIVOVA_UI_STD_MENU_BACKDROP = 19,
    VIVOVA_UI_STD_PAUSE_IN_MENU = 20,
    VIVOVA_UI_STD_STATE_SLOT = 21,
};

// The standard builder's argument: one flags bit per built-in item, the
// view-mode names and three caps; zero or less takes a cap's default.
struct VivovaRuntimeUiStandardDesc {
    VivovaRuntimeUiDesc base;  // its items and item count are ignored
    uint64_t flags;
    uint32_t view_mode_flags;                // bit 1 offers "16:9 fixed", bit 2 "Adaptive"
    const char* view_mode_label0;            // null: "Native"
    const char* view_mode_label1;            // null: "16:9 fixed"
    const char* view_mode_label2;            // null: "Adaptive"
    int32_t window_scale_max;                // default 8
    int32_t resolution_scale_max;            // default 8
    const VivovaRuntimeUiItem* extra_items;  // copied; their texts stay the host's
    uint64_t extra_item_count;
    int32_t state_slot_count;  // default 10
};

struct VivovaRuntimeUi;

// One row of the current view as a renderer shows it; item is null for a
// page or folder row.
struct VivovaRuntimeUiRow {
    const VivovaRuntimeUiItem* item;
    char label[96];
    char value[96];
    int32_t enabled;
};

// Null when the descriptor is null or has no items. The items and texts stay
// the host's and must outlive the model.
VivovaRuntimeUi* vivova_runtime_ui_create(const VivovaRuntimeUiDesc* desc);
// The built-in items the flags ask for, in the catalogue's fixed order, then
// the extra items. Null for a null descriptor, no items or exhausted memory.
VivovaRuntimeUi* vivova_runtime_ui_create_standard(const VivovaRuntimeUiStandardDesc* desc);
// Tells visibility(0) first when the menu is open.
void vivova_runtime_ui_destroy(VivovaRuntimeUi* ui);
// Lands on the page list with the last current page.
void vivova_runtime_ui_open(VivovaRuntimeUi* ui);
// Ends text entry and drops a pending press-twice action with the status line.
void vivova_runtime_ui_close(VivovaRuntimeUi* ui);
int vivova_runtime_ui_is_open(const VivovaRuntimeUi* ui);
// 1 when the input was consumed.
int vivova_runtime_ui_handle_input(VivovaRuntimeUi* ui, int action, int pressed, int repeat);
// Acts on the selected row: delta -1 or +1, activate 1 for a confirm press.
void vivova_runtime_ui_adjust_current(VivovaRuntimeUi* ui, int delta, int activate, int repeat);
void vivova_runtime_ui_enter_section(VivovaRuntimeUi* ui, uint64_t page);
// 0 when no page has exactly that name.
int vivova_runtime_ui_open_section(VivovaRuntimeUi* ui, const char* name);
void vivova_runtime_ui_leave_section(VivovaRuntimeUi* ui);
// 0 when the row is no folder, eight folders are entered or the path would
// pass 191 characters.
int vivova_runtime_ui_enter_folder(VivovaRuntimeUi* ui, uint64_t row);
int vivova_runtime_ui_leave_folder(VivovaRuntimeUi* ui);

// Views for renderers. Rows are derived afresh on every call.
uint64_t vivova_runtime_ui_page_entry_count(const VivovaRuntimeUi* ui);
// The row's item, or null for a folder row (its name goes to the buffer) or
// a row out of range (empty name).
const VivovaRuntimeUiItem* vivova_runtime_ui_page_entry(const VivovaRuntimeUi* ui, uint64_t row, char* name,
                                                        uint64_t size);
// "Page > Folder > Folder"; stops while fewer than 5 bytes would remain.
void vivova_runtime_ui_page_title(const VivovaRuntimeUi* ui, char* text, uint64_t size);
uint64_t vivova_runtime_ui_view_row_count(const VivovaRuntimeUi* ui);
uint64_t vivova_runtime_ui_view_selected_row(const VivovaRuntimeUi* ui);
int vivova_runtime_ui_view_row(const VivovaRuntimeUi* ui, uint64_t index, VivovaRuntimeUiRow* row);
uint64_t vivova_runtime_ui_section_item_count(const VivovaRuntimeUi* ui, uint64_t page);
const VivovaRuntimeUiItem* vivova_runtime_ui_section_item(const VivovaRuntimeUi* ui, uint64_t page, uint64_t n);
int vivova_runtime_ui_item_enabled(const VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item);
int vivova_runtime_ui_current_value(const VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, int32_t* out);
void vivova_runtime_ui_current_text(const VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, char* text,
                                    uint64_t size);

// Values, status, toast and text entry.
int vivova_runtime_ui_commit_text(VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, const char* text);
int vivova_runtime_ui_wants_text_input(const VivovaRuntimeUi* ui);
// 1 on the second press for the same key while its prompt shows; else shows
// the prompt ("Press again to confirm" for null) and answers 0.
int vivova_runtime_ui_confirm(VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, const char* text);
// Null or empty clears the status line. The model keeps at most
// VIVOVA_UI_STATUS_CHARS characters of it.
enum : uint32_t { VIVOVA_UI_STATUS_CHARS = 47 };
void vivova_runtime_ui_set_status(VivovaRuntimeUi* ui, const char* text);
// Stays until the host sets empty texts.
void vivova_runtime_ui_set_toast(VivovaRuntimeUi* ui, const char* title, const char* body);
int vivova_runtime_ui_toast_visible(const VivovaRuntimeUi* ui);
void vivova_runtime_ui_set_backdrop(VivovaRuntimeUi* ui, float dim, float opacity);

// Draws the menu (or only the toast while closed) over a 0xAARRGGBB image;
// pitch in bytes, at least 4 * width. Counts the status line down one frame.
void vivova_runtime_ui_render_argb8888(VivovaRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch);
// Draws the menu (or only the toast while closed) into the current Dear ImGui
// frame; the caller owns the context, the frame and the font. Clicks and
// hovering change the model; counts the status line down by the frame time.
void vivova_runtime_ui_render_imgui(VivovaRuntimeUi* ui);
}
