// The pick dispatcher and the common requests.
#include "launcher/views/files/launcher_pick.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_setup.h"
#include "launcher/platform/launcher_pickers.h"
#include "launcher/views/files/builtin_picker.h"
#include "runtime/host/env.h"

namespace fs = std::filesystem;

// Sends each file or folder request to the desktop's dialog and falls back to the built-in browser
// when the dialog is unavailable or fails. The helpers fill a PickRequest and pass it to ui_pick.
// A native result reaches the callback before ui_pick returns, by way of this shared buffer; the
// built-in browser instead takes the callback over into g_picker and answers once the user
// confirms or cancels. Callers have to cope with either timing.
char g_pick_buf[512];
// Set by ui_pick when a native attempt fails and cleared by launcher_pick_reset; a later native
// success leaves it set.
bool g_native_picker_failed = false;

namespace {

bool regular_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec) && !ec;
}

bool folder_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec) && !ec;
}

// The pointer is borrowed from the string, so it is good only while that string lives unchanged.
const char* or_null(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// 1 chosen, 0 cancelled, anything else failed.
int run_native(const PickRequest& r, bool& kind_known) {
    // These pointers borrow from r.filters, so the request must stay whole during the dialog call;
    // ui_pick moves it on only afterwards.
    std::vector<const char*> list;
    for (const std::string& f : r.filters) list.push_back(f.c_str());
    const char* const* patterns = list.empty() ? nullptr : list.data();
    const int count = int(list.size());
    kind_known = true;
    // Emptied first, so that a path left by an earlier pick cannot pass for this one's result.
    g_pick_buf[0] = '\0';
    switch (r.kind) {
        case PICK_FOLDER:
            return launcher_try_pick_folder_in(or_null(r.title), or_null(r.start_path), g_pick_buf,
                                               sizeof g_pick_buf);
        case PICK_SAVE:
            return launcher_try_pick_save_file(or_null(r.title), patterns, count, or_null(r.filter_label),
                                               g_pick_buf, sizeof g_pick_buf);
        case PICK_OPEN:
            return launcher_try_pick_file(or_null(r.title), patterns, count, or_null(r.filter_label), g_pick_buf,
                                          sizeof g_pick_buf);
    }
    // Reached when kind is none of the three values. The flag makes ui_pick disregard the return
    // value and go on to the built-in browser.
    kind_known = false;
    return -1;
}

}  // namespace

void ui_pick(LauncherModel* model, PickRequest request) {
    if (launcher_native_file_picker_available()) {
        bool kind_known = true;
        const int r = run_native(request, kind_known);
        // A cancel is an answer: it ends the pick with null and must not bring up a second
        // browser.
        if (kind_known && r == 0) {
            if (request.on_pick) request.on_pick(nullptr);
            return;
        }
        if (kind_known && r == 1) {
            // The callback gets the shared buffer itself, which the next native pick overwrites,
            // so it must copy the path to keep it.
            if (request.on_pick) request.on_pick(g_pick_buf);
            return;
        }
        g_native_picker_failed = true;
    }
    open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                  const char* filter_label, PickCallback on_pick) {
    PickRequest r;
    r.kind = PICK_OPEN;
    if (title) r.title = title;
    r.filters = std::move(patterns);
    if (filter_label) r.filter_label = filter_label;
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

void ui_pick_folder(LauncherModel* model, const char* title, PickCallback on_pick) {
    PickRequest r;
    r.kind = PICK_FOLDER;
    if (title) r.title = title;
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

// Leaves on_pick for the caller to set. The start is the current game if its file still exists,
// then the environment hint; with neither, start_path is left alone and open_builtin_picker looks
// for a place.
PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns, int count,
                             const char* filter_label, bool wizard_inline) {
    PickRequest r;
    r.kind = PICK_OPEN;
    r.title = title && title[0] ? title : "Select game file";
    // A null table gives no filters, which the built-in browser treats as matching every file;
    // null entries are skipped.
    for (int i = 0; patterns && i < count; ++i)
        if (patterns[i]) r.filters.emplace_back(patterns[i]);
    if (filter_label) r.filter_label = filter_label;
    const std::string current = model ? launcher_model_rom_path(model) : "";
    const char* hint = env_text("VIVOVA_DISC_HINT");
    if (regular_file(current))
        r.start_path = current;
    else if (hint && regular_file(hint))
        r.start_path = hint;
    r.wizard_inline = wizard_inline;
    return r;
}

void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int count,
                        const char* filter_label, bool wizard_inline) {
    PickRequest r = rom_pick_request(model, title ? title : "", patterns, count, filter_label, wizard_inline);
    // Captures the bare model pointer, so the model must outlive the pick, which can stay open
    // over many frames. A cancel leaves the current game as it is.
    r.on_pick = [model](const char* path) {
        if (path) launcher_model_set_rom(model, path);
    };
    ui_pick(model, std::move(r));
}

void request_bios_picker(LauncherModel* model, const char* title, bool wizard_inline) {
    PickRequest r;
    r.kind = PICK_OPEN;
    r.title = title && title[0] ? title : "Select BIOS file";
    // The model's own patterns replace the default pair instead of adding to it.
    if (model && model->bios_patterns && model->bios_pattern_count > 0) {
        for (int i = 0; i < model->bios_pattern_count; ++i)
            if (model->bios_patterns[i]) r.filters.emplace_back(model->bios_patterns[i]);
        r.filter_label = model->bios_filter_text ? model->bios_filter_text : "BIOS image";
    } else {
        r.filters = {"*.bin", "*.rom"};
        r.filter_label = "BIOS image (.bin .rom)";
    }
    // Not checked here: open_builtin_picker passes over a start path that is neither a file nor a
    // folder.
    if (model && model->settings.bios_path[0]) r.start_path = model->settings.bios_path;
    r.wizard_inline = wizard_inline;
    r.on_pick = [model](const char* path) {
        if (path) launcher_model_request_bios_path(model, path);
    };
    ui_pick(model, std::move(r));
}

void open_builtin_picker(LauncherModel* model, PickRequest request) {
    // Must come before the fields are filled. A pick still open is dropped here, and its callback
    // hears of no cancel.
    builtin_picker_reset();
    BuiltinPickerState& p = g_picker;
    p.open = true;
    p.kind = request.kind;
    p.wizard_inline = request.wizard_inline;
    p.filters = std::move(request.filters);
    p.filter_label = std::move(request.filter_label);
    p.on_pick = std::move(request.on_pick);
    const char* fallback = request.kind == PICK_FOLDER ? "Select folder"
                           : request.kind == PICK_SAVE ? "Save file"
                                                       : "Select file";
    std::snprintf(p.title, sizeof p.title, "%s", request.title.empty() ? fallback : request.title.c_str());

    std::string start;
    const std::string current = model ? launcher_model_rom_path(model) : "";
    const char* appimage = env_text("VIVOVA_APPIMAGE_PATH");
    const char* home = std::getenv("HOME");
    // The first usable place wins: the requested path, the current game, the AppImage's folder,
    // HOME, then the working folder. HOME is taken unchecked, and the folder test below catches a
    // bad one.
    if (regular_file(request.start_path) || folder_exists(request.start_path)) {
        start = request.start_path;
    } else if (regular_file(current)) {
        start = current;
    } else if (appimage && folder_exists(fs::path(appimage).parent_path().string())) {
        start = fs::path(appimage).parent_path().string();
    } else if (home) {
        start = home;
    } else {
        std::error_code ec;
        start = fs::current_path(ec).string();
    }
    // A start of "/roms/a.bin" puts the full path in name and "/roms" in dir, so the file is
    // already selected. A folder pick uses just the folder.
    if (regular_file(start)) {
        if (p.kind == PICK_OPEN || p.kind == PICK_SAVE) std::snprintf(p.name, sizeof p.name, "%s", start.c_str());
        start = fs::path(start).parent_path().string();
    }
    // If the working folder cannot be read either, start is empty and the browser opens with a
    // blank folder field.
    if (!folder_exists(start)) {
        std::error_code ec;
        start = fs::current_path(ec).string();
    }
    std::snprintf(p.dir, sizeof p.dir, "%s", start.c_str());
    p.focus_name = true;
}

void launcher_pick_reset(void) {
    g_native_picker_failed = false;
    g_pick_buf[0] = '\0';
    builtin_picker_reset();
}
