// The model's record and the helpers its renderers share. Not for hosts: they
// use ui/vivova_runtime_ui.h.
#pragma once
#include <cstdint>

#include "ui/vivova_runtime_ui.h"

enum : uint32_t {
    VIVOVA_UI_MAX_FOLDERS = 8,
    VIVOVA_UI_FOLDER_PATH = 192,
    VIVOVA_UI_STATUS_TEXT = VIVOVA_UI_STATUS_CHARS + 1,
    VIVOVA_UI_TEXT_BUFFER = 128,
    VIVOVA_UI_TOAST_TITLE = 96,
    VIVOVA_UI_TOAST_BODY = 320,
    VIVOVA_UI_STATUS_TICKS = 180,  // sixtieths of a second, or rendered frames
    VIVOVA_UI_SAVED_TICKS = 90,
    VIVOVA_UI_NAV_SKIP_DISABLED = 1,
    VIVOVA_UI_VIEW_LABEL = 96,  // a renamed view mode, as wide as a row's value
};

struct VivovaRuntimeUi {
    VivovaRuntimeUiDesc desc;
    char** page_names;
    uint64_t page_count;
    uint64_t current_page;
    uint64_t selected_row;
    uint32_t open;
    uint32_t in_page;
    char folder_path[VIVOVA_UI_FOLDER_PATH];
    uint64_t folder_depth;
    uint64_t folder_stack[VIVOVA_UI_MAX_FOLDERS];
    uint32_t status_ticks;
    float status_carry;
    char status_text[VIVOVA_UI_STATUS_TEXT];
    // Set by the standard builder, else null; freed with the model.
    VivovaRuntimeUiItem* owned_items;
    const char** owned_view_labels;
    int32_t* owned_view_values;
    const char** press_twice;  // one per item index; non-null asks for a second press
    const VivovaRuntimeUiItem* pending;
    uint32_t text_entry;
    char text_buffer[VIVOVA_UI_TEXT_BUFFER];
    float dim;
    float opacity;
    char toast_title[VIVOVA_UI_TOAST_TITLE];
    char toast_body[VIVOVA_UI_TOAST_BODY];
};

namespace Kelvane {

// Every allocation of a model and of the standard builder goes through these,
// so a test can fail the n-th one and see what is still held.
void* vivova_ui_alloc(uint64_t count, uint64_t size);  // zero-filled; null on overflow
void vivova_ui_free(void* p);
// The n-th allocation from now fails; 0 lets all through.
void vivova_ui_test_fail_allocation(int n);
// Allocations made through vivova_ui_alloc minus those freed.
int64_t vivova_ui_test_live_allocations();

// The immediate-mode renderer's frame layout for a display size.
struct VivovaUiImguiLayout {
    float panel_w, panel_h;
    float section_w;  // width of the section column
    bool two_columns;
    float metrics[11];  // the theme's, scaled in the large layout
    float row_h;
    float scrollbar;  // 0: the context's own sizes stay
};
// False when either side of the display is 0 or less.
bool vivova_ui_imgui_layout(float width, float height, bool large, const float theme_metrics[11],
                            VivovaUiImguiLayout* out);
// Counts a status line down by a frame time in seconds: ticks are sixtieths
// of a second, the fraction carried to the next frame.
void vivova_ui_status_countdown(VivovaRuntimeUi* ui, float seconds);

// Row n of the current view: its item (null for a folder) and the folder's
// name and length. With index UINT64_MAX only counts. Returns the row count.
uint64_t vivova_ui_page_walk(const VivovaRuntimeUi* ui, uint64_t index, const VivovaRuntimeUiItem** item,
                             const char** name, uint64_t* name_len);
// The value column: ">" for actions, "?" without a value, "On"/"Off", the
// choice label, else the number. At most size - 1 characters.
void vivova_ui_item_value(const VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, char* text, uint64_t size);
// Page name and folder path with each "/" shown as " > ", stopping while
// fewer than `reserve` bytes (at least the terminator's) would remain after
// the next character.
void vivova_ui_breadcrumb(const VivovaRuntimeUi* ui, char* text, uint64_t size, uint64_t reserve);

}  // namespace Kelvane
