// The in-game menu model: pages and folders from the items' paths, the
// navigation state, and values changed through the host's callbacks.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/vivova_runtime_ui.h"
#include "ui/vivova_runtime_ui_model.h"

namespace {

// Countdown to a forced allocation failure; 0 means none is due. With 2, the next vivova_ui_alloc
// call proceeds and the one after it returns null, then the counter is back at 0.
std::atomic<int> s_fail_alloc_in{0};
std::atomic<int64_t> s_live_allocations{0};

// A row index that no page reaches, so the walk counts the rows and never fills an output.
constexpr uint64_t k_count_only = UINT64_MAX;
constexpr const char* k_default_page = "Settings";

// Items with a null or empty path go to the default page. Page building and the page walk both go
// through here, so they agree on where such an item belongs.
const char* effective_path(const VivovaRuntimeUiItem* item) {
    return item->path && item->path[0] ? item->path : k_default_page;
}

// No leading "/", no empty component, no trailing "/".
bool path_valid(const char* path) {
    if (path[0] == '/') return false;
    const size_t n = std::strlen(path);
    if (n && path[n - 1] == '/') return false;
    return std::strstr(path, "//") == nullptr;
}

const char* key_of(const VivovaRuntimeUiItem* item) { return item && item->key ? item->key : ""; }

// Cuts src to fit and always terminates dst. A null src gives an empty string; a null dst or zero
// size does nothing.
void copy_cut(char* dst, uint64_t size, const char* src) {
    if (!dst || !size) return;
    std::snprintf(dst, size_t(size), "%s", src ? src : "");
}

// Empty or null text leaves the ticks at 0. Since a pending second press counts only while
// status_ticks is nonzero, clearing the status also ends that wait.
void status_for(VivovaRuntimeUi* ui, const char* text, uint32_t ticks) {
    copy_cut(ui->status_text, sizeof ui->status_text, text);
    ui->status_ticks = ui->status_text[0] ? ticks : 0;
    ui->status_carry = 0.0f;
}

void drop_pending_with_status(VivovaRuntimeUi* ui) {
    ui->pending = nullptr;
    status_for(ui, "", 0);
}

// Path and depth are reset together because folder_stack holds one return row for each component
// of folder_path.
void clear_folder(VivovaRuntimeUi* ui) {
    ui->folder_path[0] = '\0';
    ui->folder_depth = 0;
}

bool page_valid(const VivovaRuntimeUi* ui) { return ui->current_page < ui->page_count; }

// Whether the selection may rest on a row when disabled rows are skipped. Folder rows have no item
// and always qualify; a row past the end never does.
bool row_is_stop(const VivovaRuntimeUi* ui, uint64_t row) {
    const VivovaRuntimeUiItem* item = nullptr;
    const char* name = nullptr;
    uint64_t len = 0;
    if (row >= Kelvane::vivova_ui_page_walk(ui, row, &item, &name, &len)) return false;
    return !item || vivova_runtime_ui_item_enabled(ui, item);
}

// Page and folder must be set before this call, since the rows come from them. Row 0 stays
// selected when every row is disabled or the page is empty.
void select_first_row(VivovaRuntimeUi* ui) {
    ui->selected_row = 0;
    if (!(ui->desc.navigation_flags & VIVOVA_UI_NAV_SKIP_DISABLED)) return;
    const uint64_t n = vivova_runtime_ui_page_entry_count(ui);
    for (uint64_t r = 0; r < n; ++r) {
        if (row_is_stop(ui, r)) {
            ui->selected_row = r;
            return;
        }
    }
}

// Text entry and any pending confirmation are dropped even when the menu is already closed, but
// the host hears of it only on a real change. current_page is kept, so the next opening starts at
// the same page in the list.
void close_menu(VivovaRuntimeUi* ui) {
    ui->text_entry = 0;
    drop_pending_with_status(ui);
    if (!ui->open) return;
    clear_folder(ui);
    ui->open = 0;
    ui->in_page = 0;
    // Called last, so a host that looks at the model from the callback already finds it closed.
    if (ui->desc.visibility) ui->desc.visibility(ui->desc.user, 0);
}

void step_rows(VivovaRuntimeUi* ui, bool up) {
    const uint64_t n = vivova_runtime_ui_page_entry_count(ui);
    if (!n) return;
    const bool skip = ui->desc.navigation_flags & VIVOVA_UI_NAV_SKIP_DISABLED;
    uint64_t r = ui->selected_row;
    // At most n steps, so a page with only disabled rows ends the loop and keeps the selection
    // where it was.
    for (uint64_t i = 0; i < n; ++i) {
        // Wraps at both ends and also recovers from a stale row past the end: with 4 rows, up from
        // 0 or from 9 gives 3, and down from 3 or from 9 gives 0.
        if (up) r = (r == 0 || r > n) ? n - 1 : r - 1;
        else r = (r + 1 >= n) ? 0 : r + 1;
        if (!skip || row_is_stop(ui, r)) {
            ui->selected_row = r;
            return;
        }
    }
}

void step_pages(VivovaRuntimeUi* ui, bool up) {
    const uint64_t n = ui->page_count;
    // No page exists when every item path was invalid; the index then stays at 0, which page_valid
    // still rejects.
    if (!n) {
        ui->current_page = 0;
        return;
    }
    const uint64_t p = ui->current_page;
    if (up) ui->current_page = (p == 0 || p > n) ? n - 1 : p - 1;
    else ui->current_page = (p + 1 >= n) ? 0 : p + 1;
}

int32_t clamp_to_i32(int64_t v) {
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return int32_t(v);
}

// The value a left, right or confirm gives; false when nothing changes.
bool next_value(const VivovaRuntimeUiItem* item, int32_t v, int delta, int repeat, int32_t* out) {
    if (item->kind == VIVOVA_UI_TOGGLE) {
        // A held button must not flip a toggle back and forth, so only the first press counts.
        if (repeat) return false;
        *out = v == 0 ? 1 : 0;
        return true;
    }
    if (item->kind == VIVOVA_UI_CHOICE) {
        // An explicit choice_count wins; otherwise the choices are the whole numbers from min to
        // max. The 64-bit arithmetic keeps a full 32-bit range from overflowing, and max below min
        // leaves no choices.
        const int64_t n =
            item->choice_count ? int64_t(item->choice_count) : int64_t(item->max) - int64_t(item->min) + 1;
        if (n <= 0) return false;
        const int64_t d = delta < 0 ? -1 : 1;
        if (item->choice_values) {
            // A value missing from the list counts as position 0. With values 10, 20, 40, right
            // from 40 computes (2 + 1 + 3) % 3 = 0 and wraps to 10, while right from an unlisted
            // 15 gives 20.
            int64_t at = 0;
            for (int64_t i = 0; i < n; ++i) {
                if (item->choice_values[i] == v) {
                    at = i;
                    break;
                }
            }
            *out = item->choice_values[(at + d + n) % n];
            return true;
        }
        // A value below min still lands inside the choices.
        int64_t k = (int64_t(v) - item->min + n + d) % n;
        // The remainder in C++ keeps the sign of the dividend. With min 0 and 3 choices, right
        // from -5 gives (-5 + 3 + 1) % 3 = -1, which becomes 2.
        if (k < 0) k += n;
        *out = clamp_to_i32(item->min + k);
        return true;
    }
    // Steps of 1 or less count as 1. The sum is done in 64 bits and then held within min and max,
    // without wrapping: step 5 from 98 with max 100 gives 103, then 100.
    const int64_t step = item->step > 1 ? item->step : 1;
    int64_t nv = int64_t(v) + (delta < 0 ? -step : step);
    if (nv < item->min) nv = item->min;
    if (nv > item->max) nv = item->max;
    *out = int32_t(nv);
    // Also true when the limit left the value as it was; vivova_runtime_ui_adjust_current compares
    // the two and skips the host's set.
    return true;
}

// Runs the host's action, at once or after a second press. press_twice runs parallel to
// desc.items, one text or null for each item, so the item's position in that array is the index
// and an item from elsewhere has no text.
void run_action(VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item) {
    const char* twice = nullptr;
    if (ui->press_twice && ui->desc.items && item >= ui->desc.items && item < ui->desc.items + ui->desc.item_count)
        twice = ui->press_twice[item - ui->desc.items];
    if (twice) {
        // The second press counts only while the first one's message still shows and the keys are
        // equal. Otherwise the message is shown and this item becomes the pending one, replacing
        // any other.
        if (ui->pending && ui->status_ticks && !std::strcmp(key_of(ui->pending), key_of(item))) {
            ui->pending = nullptr;
        } else {
            status_for(ui, twice, VIVOVA_UI_STATUS_TICKS);
            ui->pending = item;
            return;
        }
    }
    if (ui->desc.action(ui->desc.user, item)) {
        status_for(ui, "Done", VIVOVA_UI_SAVED_TICKS);
        ui->pending = nullptr;
    }
}

// Common end of every successful value or text change: shows the status, drops a pending
// confirmation, and only then tells the host, so a status set from the changed callback is not
// overwritten.
void saved(VivovaRuntimeUi* ui) {
    status_for(ui, "Saved", VIVOVA_UI_SAVED_TICKS);
    ui->pending = nullptr;
    if (ui->desc.changed) ui->desc.changed(ui->desc.user);
}

}  // namespace

namespace Kelvane {

// Zeroed memory, or null for an empty request, an overflowing product or a forced failure.
// vivova_runtime_ui_create relies on the zeroes for its closed state, page count and null
// pointers.
void* vivova_ui_alloc(uint64_t count, uint64_t size) {
    const int fail = s_fail_alloc_in.load(std::memory_order_relaxed);
    // The old value 1 marks the call that must fail. The load before it keeps the counter from
    // going below 0 in normal use, when no failure is armed.
    if (fail > 0 && s_fail_alloc_in.fetch_sub(1, std::memory_order_relaxed) == 1) return nullptr;
    // Dividing avoids the overflow that count * size could have.
    if (!count || !size || count > SIZE_MAX / size) return nullptr;
    void* p = std::calloc(size_t(count), size_t(size));
    if (p) s_live_allocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}

// Takes only pointers from vivova_ui_alloc, or null; anything else would upset the live count.
void vivova_ui_free(void* p) {
    if (!p) return;
    s_live_allocations.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

void vivova_ui_test_fail_allocation(int n) { s_fail_alloc_in.store(n > 0 ? n : 0, std::memory_order_relaxed); }

int64_t vivova_ui_test_live_allocations() { return s_live_allocations.load(std::memory_order_relaxed); }

// Lists the rows of the current page and folder in item order and returns how many there are. Rows
// are not stored: each call scans the items again, so a row number holds only while page, folder
// and items stay the same. For row index, an item row fills item, and a folder row leaves item
// null and fills name. The name points into the item's path and is not terminated, so name_len
// must be used.
uint64_t vivova_ui_page_walk(const VivovaRuntimeUi* ui, uint64_t index, const VivovaRuntimeUiItem** item,
                             const char** name, uint64_t* name_len) {
    if (item) *item = nullptr;
    if (name) *name = nullptr;
    if (name_len) *name_len = 0;
    if (!ui || !page_valid(ui)) return 0;
    const char* page = ui->page_names[ui->current_page];
    const char* folders = ui->folder_path;
    const size_t page_len = std::strlen(page), folders_len = std::strlen(folders);
    // Length of the prefix that rows of this view share. Page "Video" in folder "Shaders" gives 5
    // + 1 + 7 = 13; "Video/Shaders" then ends at 13 and is an item row, while
    // "Video/Shaders/CRT/Mask" has a "/" there and yields folder "CRT".
    const size_t plen = folders_len ? page_len + 1 + folders_len : page_len;
    // Whether a path begins with page, or page "/" folders.
    auto has_prefix = [&](const char* path) {
        if (std::strncmp(path, page, page_len) != 0) return false;
        if (!folders_len) return true;
        return path[page_len] == '/' && !std::strncmp(path + page_len + 1, folders, folders_len);
    };
    uint64_t rows = 0;
    for (uint64_t i = 0; i < ui->desc.item_count; ++i) {
        const VivovaRuntimeUiItem* it = &ui->desc.items[i];
        const char* path = effective_path(it);
        // has_prefix must pass before path[plen] is read, since it proves that the path is at
        // least plen characters long.
        if (!path_valid(path) || !has_prefix(path)) continue;
        const char* folder = nullptr;
        size_t flen = 0;
        if (path[plen] == '\0') {
            // an item row
        } else if (path[plen] == '/' && path[plen + 1]) {
            folder = path + plen + 1;
            const char* end = std::strchr(folder, '/');
            flen = end ? size_t(end - folder) : std::strlen(folder);
            // Only the first item naming this folder makes its row.
            bool seen = false;
            for (uint64_t j = 0; j < i && !seen; ++j) {
                const char* other = effective_path(&ui->desc.items[j]);
                if (!path_valid(other) || !has_prefix(other) || other[plen] != '/') continue;
                const char* f = other + plen + 1;
                // The character after the match must end the component, or an earlier "CRT2" would
                // hide the folder "CRT".
                seen = !std::strncmp(f, folder, flen) && (f[flen] == '/' || f[flen] == '\0');
            }
            if (seen) continue;
        } else {
            // For example, page "Video" also matches the start of "VideoExtra", where the
            // character at 5 is "E".
            continue;  // the prefix matched only part of a component
        }
        if (rows == index) {
            if (item) *item = folder ? nullptr : it;
            if (name) *name = folder;
            if (name_len) *name_len = flen;
        }
        ++rows;
    }
    return rows;
}

// The value as the menu shows it; text is always terminated when it has room. A value the host
// cannot give shows as "?".
void vivova_ui_item_value(const VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, char* text, uint64_t size) {
    if (!text || !size) return;
    text[0] = '\0';
    if (!ui || !item) return;
    if (item->kind == VIVOVA_UI_ACTION) {
        copy_cut(text, size, ">");
        return;
    }
    int32_t v = 0;
    if (!vivova_runtime_ui_current_value(ui, item, &v)) {
        copy_cut(text, size, "?");
        return;
    }
    if (item->kind == VIVOVA_UI_TOGGLE) {
        copy_cut(text, size, v ? "On" : "Off");
        return;
    }
    if (item->kind == VIVOVA_UI_CHOICE && item->choice_labels) {
        // Stays -1 when the value fits no choice, which shows as "?". With choice_values the label
        // has the position of the matching value; without them it is the distance from min, so min
        // 1 and value 3 pick label 2, provided choice_count is at least 3.
        int64_t at = -1;
        if (item->choice_values) {
            for (uint64_t i = 0; i < item->choice_count; ++i) {
                if (item->choice_values[i] == v) {
                    at = int64_t(i);
                    break;
                }
            }
        } else if (v >= item->min && uint64_t(int64_t(v) - item->min) < item->choice_count) {
            at = int64_t(v) - item->min;
        }
        copy_cut(text, size, at < 0 ? "?" : item->choice_labels[at]);
        return;
    }
    // Plain numbers, and also choices that have no labels.
    std::snprintf(text, size_t(size), "%d", int(v));
}

// Writes the page and its folders as "Video > Shaders > CRT". At least reserve bytes of the buffer
// stay free, the terminator included: size 16 with reserve 5 holds at most 11 characters.
void vivova_ui_breadcrumb(const VivovaRuntimeUi* ui, char* text, uint64_t size, uint64_t reserve) {
    if (!text || !size) return;
    text[0] = '\0';
    if (!ui || !page_valid(ui)) return;
    uint64_t pos = 0;
    if (reserve < 1) reserve = 1;  // the terminator
    auto put = [&](char c) {
        // pos never passes size - 1, so this subtraction cannot wrap below zero.
        if (size - pos - 1 < reserve) return false;
        text[pos++] = c;
        text[pos] = '\0';
        return true;
    };
    auto put_text = [&](const char* s) {
        for (; *s; ++s) {
            if (*s == '/') {
                // The separator goes in character by character, so a full buffer can end in the
                // middle of it.
                if (!put(' ') || !put('>') || !put(' ')) return false;
            } else if (!put(*s)) {
                return false;
            }
        }
        return true;
    };
    if (!put_text(ui->page_names[ui->current_page])) return;
    // A "/" is put only to get the separator. Once any part fails to fit, nothing more is added,
    // so a cut title is always a true beginning of the full one.
    if (ui->folder_path[0] && put_text("/")) put_text(ui->folder_path);
}

}  // namespace Kelvane

extern "C" {

// Copies the descriptor but not what it points to: the items and their strings must outlive the
// model. Null is returned for no items or when the model or its page table cannot be allocated.
VivovaRuntimeUi* vivova_runtime_ui_create(const VivovaRuntimeUiDesc* desc) {
    if (!desc || !desc->items || desc->item_count == 0) return nullptr;
    auto* ui = static_cast<VivovaRuntimeUi*>(Kelvane::vivova_ui_alloc(1, sizeof(VivovaRuntimeUi)));
    if (!ui) return nullptr;
    ui->desc = *desc;
    ui->dim = 150.0f / 255.0f;
    ui->opacity = 1.0f;
    // One slot for each item is enough, as an item adds at most one page.
    ui->page_names = static_cast<char**>(Kelvane::vivova_ui_alloc(desc->item_count, sizeof(char*)));
    if (!ui->page_names) {
        Kelvane::vivova_ui_free(ui);
        return nullptr;
    }
    for (uint64_t i = 0; i < desc->item_count; ++i) {
        const char* path = effective_path(&desc->items[i]);
        // The page walk skips the same paths, so an item with an invalid path appears nowhere.
        if (!path_valid(path)) continue;
        const char* end = std::strchr(path, '/');
        // The page is the first path component, "Video" for "Video/Shaders/CRT". Pages are listed
        // in the order in which items first name them.
        const size_t len = end ? size_t(end - path) : std::strlen(path);
        bool known = false;
        for (uint64_t p = 0; p < ui->page_count && !known; ++p)
            known = std::strlen(ui->page_names[p]) == len && !std::strncmp(ui->page_names[p], path, len);
        if (known) continue;
        char* name = static_cast<char*>(Kelvane::vivova_ui_alloc(len + 1, 1));
        if (!name) continue;  // left out, as a page nobody can reach
        std::memcpy(name, path, len);
        name[len] = '\0';
        ui->page_names[ui->page_count++] = name;
    }
    return ui;
}

void vivova_runtime_ui_destroy(VivovaRuntimeUi* ui) {
    if (!ui) return;
    // The host is told before anything is freed, while the model can still be read.
    if (ui->open && ui->desc.visibility) ui->desc.visibility(ui->desc.user, 0);
    for (uint64_t p = 0; p < ui->page_count; ++p) Kelvane::vivova_ui_free(ui->page_names[p]);
    Kelvane::vivova_ui_free(ui->page_names);
    // These arrays may be null, which vivova_ui_free accepts; when set they must come from
    // vivova_ui_alloc.
    Kelvane::vivova_ui_free(ui->owned_items);
    Kelvane::vivova_ui_free(ui->owned_view_labels);
    Kelvane::vivova_ui_free(ui->owned_view_values);
    Kelvane::vivova_ui_free(ui->press_twice);
    Kelvane::vivova_ui_free(ui);
}

int vivova_runtime_ui_is_open(const VivovaRuntimeUi* ui) { return ui && ui->open ? 1 : 0; }

// On an open menu this goes back to the page list without calling the host again.
void vivova_runtime_ui_open(VivovaRuntimeUi* ui) {
    if (!ui) return;
    ui->in_page = 0;
    ui->selected_row = 0;
    clear_folder(ui);
    if (ui->open) return;
    ui->open = 1;
    if (ui->desc.visibility) ui->desc.visibility(ui->desc.user, 1);
}

void vivova_runtime_ui_close(VivovaRuntimeUi* ui) {
    if (ui) close_menu(ui);
}

// Returns 1 when the menu takes the input. A closed menu reacts only to a fresh press of the menu
// button; an open one takes everything, releases and unknown codes included, so nothing passes
// through to the game.
int vivova_runtime_ui_handle_input(VivovaRuntimeUi* ui, int action, int pressed, int repeat) {
    if (!ui) return 0;
    if (!ui->open) {
        if (action != VIVOVA_UI_IN_MENU || !pressed || repeat) return 0;
        vivova_runtime_ui_open(ui);
        return 1;
    }
    if (!pressed) return 1;
    switch (action) {
    case VIVOVA_UI_IN_MENU:
        // Without the repeat check, holding the button that opened the menu would close it again.
        if (!repeat) close_menu(ui);
        break;
    case VIVOVA_UI_IN_BACK:
        if (repeat) break;
        // Back goes up one level at a time: folder to parent, page to page list, page list to
        // closed.
        if (!ui->in_page) close_menu(ui);
        else if (ui->folder_path[0]) vivova_runtime_ui_leave_folder(ui);
        else vivova_runtime_ui_leave_section(ui);
        break;
    case VIVOVA_UI_IN_UP:
    case VIVOVA_UI_IN_DOWN:
        if (ui->in_page) step_rows(ui, action == VIVOVA_UI_IN_UP);
        else step_pages(ui, action == VIVOVA_UI_IN_UP);
        break;
    case VIVOVA_UI_IN_LEFT:
    case VIVOVA_UI_IN_RIGHT:
        if (ui->in_page) vivova_runtime_ui_adjust_current(ui, action == VIVOVA_UI_IN_LEFT ? -1 : 1, 0, repeat);
        break;
    case VIVOVA_UI_IN_CONFIRM:
        // Confirm acts as a step to the right that may also activate, so it flips toggles and
        // advances choices and numbers besides entering folders, running actions and starting text
        // entry.
        if (ui->in_page) vivova_runtime_ui_adjust_current(ui, 1, 1, repeat);
        else if (!repeat && page_valid(ui)) vivova_runtime_ui_enter_section(ui, ui->current_page);
        break;
    default: break;
    }
    return 1;
}

// Applies one press to the selected row. delta gives the direction; activate marks a confirm,
// without which folders, text items and actions ignore the press. Held presses go on stepping
// choices and numbers only.
void vivova_runtime_ui_adjust_current(VivovaRuntimeUi* ui, int delta, int activate, int repeat) {
    if (!ui) return;
    const VivovaRuntimeUiItem* item = nullptr;
    const char* name = nullptr;
    uint64_t len = 0;
    if (ui->selected_row >= Kelvane::vivova_ui_page_walk(ui, ui->selected_row, &item, &name, &len)) return;
    if (!item) {
        if (activate && !repeat) vivova_runtime_ui_enter_folder(ui, ui->selected_row);
        return;
    }
    if (!vivova_runtime_ui_item_enabled(ui, item)) return;
    if (item->kind == VIVOVA_UI_TEXT) {
        if (!activate || repeat) return;
        // The buffer is filled before text_entry is set, so entry begins with the current text.
        vivova_runtime_ui_current_text(ui, item, ui->text_buffer, sizeof ui->text_buffer);
        ui->text_entry = 1;
        return;
    }
    if (item->kind == VIVOVA_UI_ACTION) {
        if (activate && !repeat && ui->desc.action) run_action(ui, item);
        return;
    }
    if (!ui->desc.set || !ui->desc.get) return;
    int32_t v = 0;
    if (!ui->desc.get(ui->desc.user, item, &v)) return;
    int32_t nv = v;
    // An unchanged value, such as a number already at its limit, is not sent to the host and shows
    // no "Saved".
    if (!next_value(item, v, delta, repeat, &nv) || nv == v) return;
    if (ui->desc.set(ui->desc.user, item, nv)) saved(ui);
}

void vivova_runtime_ui_enter_section(VivovaRuntimeUi* ui, uint64_t page) {
    if (!ui || page >= ui->page_count) return;
    ui->current_page = page;
    ui->in_page = 1;
    clear_folder(ui);
    select_first_row(ui);
}

int vivova_runtime_ui_open_section(VivovaRuntimeUi* ui, const char* name) {
    if (!ui || !name) return 0;
    for (uint64_t p = 0; p < ui->page_count; ++p) {
        if (std::strcmp(ui->page_names[p], name) != 0) continue;
        // Opening must come first, because it clears in_page and the folder, which would undo the
        // entry into the page.
        vivova_runtime_ui_open(ui);
        vivova_runtime_ui_enter_section(ui, p);
        return 1;
    }
    return 0;
}

// current_page stays, so the cursor in the page list rests on the page just left.
void vivova_runtime_ui_leave_section(VivovaRuntimeUi* ui) {
    if (!ui) return;
    ui->in_page = 0;
    ui->selected_row = 0;
    clear_folder(ui);
}

// Appends the folder at this row to folder_path. Returns 0 with the state unchanged when the row
// is not a folder, the nesting limit is reached or the path would not fit; all checks come before
// the first write.
int vivova_runtime_ui_enter_folder(VivovaRuntimeUi* ui, uint64_t row) {
    if (!ui || ui->folder_depth >= VIVOVA_UI_MAX_FOLDERS) return 0;
    const VivovaRuntimeUiItem* item = nullptr;
    const char* name = nullptr;
    uint64_t len = 0;
    if (row >= Kelvane::vivova_ui_page_walk(ui, row, &item, &name, &len) || !name) return 0;
    const size_t have = std::strlen(ui->folder_path);
    const size_t want = have + (have ? 1 : 0) + size_t(len);
    if (want > VIVOVA_UI_FOLDER_PATH - 1) return 0;
    // Remembers the row, so that leaving the folder selects it again.
    ui->folder_stack[ui->folder_depth++] = row;
    char* at = ui->folder_path + have;
    if (have) *at++ = '/';
    std::memcpy(at, name, size_t(len));
    at[len] = '\0';
    select_first_row(ui);
    return 1;
}

int vivova_runtime_ui_leave_folder(VivovaRuntimeUi* ui) {
    if (!ui || !ui->folder_path[0]) return 0;
    // Cuts the last component: "Shaders/CRT" becomes "Shaders", and a single name becomes the page
    // itself.
    char* slash = std::strrchr(ui->folder_path, '/');
    if (slash) *slash = '\0';
    else ui->folder_path[0] = '\0';
    ui->selected_row = ui->folder_depth ? ui->folder_stack[--ui->folder_depth] : 0;
    return 1;
}

uint64_t vivova_runtime_ui_page_entry_count(const VivovaRuntimeUi* ui) {
    return Kelvane::vivova_ui_page_walk(ui, k_count_only, nullptr, nullptr, nullptr);
}

// Null stands for both a folder row and a row past the end; only a folder row fills name, cut to
// size. An item row leaves name empty.
const VivovaRuntimeUiItem* vivova_runtime_ui_page_entry(const VivovaRuntimeUi* ui, uint64_t row, char* name,
                                                        uint64_t size) {
    if (name && size) name[0] = '\0';
    const VivovaRuntimeUiItem* item = nullptr;
    const char* folder = nullptr;
    uint64_t len = 0;
    if (row >= Kelvane::vivova_ui_page_walk(ui, row, &item, &folder, &len)) return nullptr;
    if (folder && name && size) {
        const uint64_t n = len < size - 1 ? len : size - 1;
        std::memcpy(name, folder, size_t(n));
        name[n] = '\0';
    }
    return item;
}

void vivova_runtime_ui_page_title(const VivovaRuntimeUi* ui, char* text, uint64_t size) {
    Kelvane::vivova_ui_breadcrumb(ui, text, size, 5);
}

// The view is either the rows of the open page or the list of pages, chosen by in_page. The three
// view functions must switch alike, or the selection would point into the wrong list.
uint64_t vivova_runtime_ui_view_row_count(const VivovaRuntimeUi* ui) {
    if (!ui) return 0;
    return ui->in_page ? vivova_runtime_ui_page_entry_count(ui) : ui->page_count;
}

uint64_t vivova_runtime_ui_view_selected_row(const VivovaRuntimeUi* ui) {
    if (!ui) return 0;
    return ui->in_page ? ui->selected_row : ui->current_page;
}

int vivova_runtime_ui_view_row(const VivovaRuntimeUi* ui, uint64_t index, VivovaRuntimeUiRow* row) {
    if (!ui || !row || index >= vivova_runtime_ui_view_row_count(ui)) return 0;
    *row = {};
    row->enabled = 1;
    if (!ui->in_page) {
        copy_cut(row->label, sizeof row->label, ui->page_names[index]);
        return 1;
    }
    const VivovaRuntimeUiItem* item = nullptr;
    const char* folder = nullptr;
    uint64_t len = 0;
    // The result needs no check, since index was compared with the same count above.
    Kelvane::vivova_ui_page_walk(ui, index, &item, &folder, &len);
    if (!item) {
        // The folder name is not terminated at its end, so it is copied by length and cut to leave
        // room for the terminator.
        const uint64_t n = len < sizeof row->label - 1 ? len : sizeof row->label - 1;
        if (folder) std::memcpy(row->label, folder, size_t(n));
        row->label[n] = '\0';
        return 1;
    }
    row->item = item;
    copy_cut(row->label, sizeof row->label, item->label);
    row->enabled = vivova_runtime_ui_item_enabled(ui, item);
    if (item->kind == VIVOVA_UI_TEXT) vivova_runtime_ui_current_text(ui, item, row->value, sizeof row->value);
    else Kelvane::vivova_ui_item_value(ui, item, row->value, sizeof row->value);
    return 1;
}

uint64_t vivova_runtime_ui_section_item_count(const VivovaRuntimeUi* ui, uint64_t page) {
    if (!ui || page >= ui->page_count) return 0;
    uint64_t n = 0;
    for (uint64_t i = 0; i < ui->desc.item_count; ++i) {
        const char* path = ui->desc.items[i].path ? ui->desc.items[i].path : "";
        if (!std::strcmp(path, ui->page_names[page])) ++n;
    }
    return n;
}

const VivovaRuntimeUiItem* vivova_runtime_ui_section_item(const VivovaRuntimeUi* ui, uint64_t page, uint64_t n) {
    if (!ui || page >= ui->page_count) return nullptr;
    for (uint64_t i = 0; i < ui->desc.item_count; ++i) {
        const char* path = ui->desc.items[i].path ? ui->desc.items[i].path : "";
        if (std::strcmp(path, ui->page_names[page]) != 0) continue;
        // Counts down over the matches, so n = 2 returns the third one.
        if (n-- == 0) return &ui->desc.items[i];
    }
    return nullptr;
}

int vivova_runtime_ui_item_enabled(const VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item) {
    if (!ui || !item) return 0;
    // A host without this callback has every item enabled.
    if (!ui->desc.enabled) return 1;
    return ui->desc.enabled(ui->desc.user, item) ? 1 : 0;
}

int vivova_runtime_ui_current_value(const VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, int32_t* out) {
    if (!ui || !item || !out || !ui->desc.get) return 0;
    return ui->desc.get(ui->desc.user, item, out) ? 1 : 0;
}

void vivova_runtime_ui_current_text(const VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, char* text,
                                    uint64_t size) {
    if (!text || !size) return;
    text[0] = '\0';
    // A failed read may leave part of a text behind, so it is emptied again. The last byte is then
    // set in case the callback filled the whole buffer.
    if (ui && item && ui->desc.get_text && !ui->desc.get_text(ui->desc.user, item, text, size)) text[0] = '\0';
    text[size - 1] = '\0';
}

int vivova_runtime_ui_commit_text(VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, const char* text) {
    if (!ui || !item || !ui->desc.commit_text) return 0;
    if (!ui->desc.commit_text(ui->desc.user, item, text ? text : "")) return 0;
    saved(ui);
    return 1;
}

int vivova_runtime_ui_wants_text_input(const VivovaRuntimeUi* ui) { return ui && ui->open && ui->text_entry ? 1 : 0; }

// Two-step confirmation for callers: the first call shows the text and returns 0, and a second
// call for the same key while that text still shows returns 1. Asking about another item starts
// over with that item.
int vivova_runtime_ui_confirm(VivovaRuntimeUi* ui, const VivovaRuntimeUiItem* item, const char* text) {
    if (!ui || !item) return 0;
    if (ui->pending && ui->status_ticks && !std::strcmp(key_of(ui->pending), key_of(item))) {
        ui->pending = nullptr;
        return 1;
    }
    status_for(ui, text ? text : "Press again to confirm", VIVOVA_UI_STATUS_TICKS);
    ui->pending = item;
    return 0;
}

void vivova_runtime_ui_set_status(VivovaRuntimeUi* ui, const char* text) {
    if (!ui) return;
    status_for(ui, text, VIVOVA_UI_STATUS_TICKS);
    // The confirmation prompt is no longer on screen, so a later press must ask again.
    ui->pending = nullptr;
}

// Both parts are replaced each time; passing null or empty strings for both hides the toast.
void vivova_runtime_ui_set_toast(VivovaRuntimeUi* ui, const char* title, const char* body) {
    if (!ui) return;
    copy_cut(ui->toast_title, sizeof ui->toast_title, title);
    copy_cut(ui->toast_body, sizeof ui->toast_body, body);
}

int vivova_runtime_ui_toast_visible(const VivovaRuntimeUi* ui) {
    return ui && (ui->toast_title[0] || ui->toast_body[0]) ? 1 : 0;
}

void vivova_runtime_ui_set_backdrop(VivovaRuntimeUi* ui, float dim, float opacity) {
    if (!ui) return;
    // Written so that a NaN fails the first comparison and becomes 0.
    auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    ui->dim = clamp01(dim);
    ui->opacity = clamp01(opacity);
}

}  // extern "C"
