// File pickers: the host dialog layer plus the type check of a picker's filter.
#include "launcher/platform/launcher_pickers.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/platform/host_dialog.h"
#include "runtime/host/env.h"

namespace {

// Wraps host_dialog_run in C-callable pickers that write the chosen path into the caller's buffer.
// They all go through run, which builds the filter and copies the result. The try forms pass on 1,
// 0 or -1, while the plain forms answer 1 only for a pick, so a cancel and a missing dialog
// program look alike there. Opening a file with patterns adds a check of the name afterwards.
constexpr const char* k_type_refused =
    "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for PlayStation "
    "discs, select the .cue sheet).";

// Needs size of at least 1, which run ensures. A longer path is cut: with size 8, "/disc/a.cue"
// becomes "/disc/a".
void copy_out(const std::string& path, char* out, size_t size) {
    const size_t n = path.size() < size - 1 ? path.size() : size - 1;
    std::memcpy(out, path.data(), n);
    out[n] = '\0';
}

int run(HostDialogKind kind, const char* title, const char* start, const char* const* patterns, int count,
        const char* description, char* out, size_t size) {
    // An unusable buffer is refused before a dialog opens, with the same -1 as a dialog that could
    // not run.
    if (!out || size == 0) return -1;
    HostDialogFilter filter = {description ? description : "", patterns, count};
    std::string path;
    // Without patterns the filter pointer and its count become null and 0 together.
    const int r = host_dialog_run(kind, title, start, patterns && count > 0 ? &filter : nullptr,
                                  patterns && count > 0 ? 1 : 0, path);
    // On a cancel or failure the caller's buffer keeps its old contents.
    if (r == 1) copy_out(path, out, size);
    return r;
}

}  // namespace

extern "C" {

int launcher_native_file_picker_available(void) { return 1; }

// Compares the text after the last dot of the file name, ignoring case, so "*.cue" accepts
// "/games/Disc.CUE". Dots in folder names do not count, because the name starts after the last
// slash or backslash. Without patterns any name passes; null or empty entries are skipped, and a
// list of nothing else refuses the name.
int launcher_picker_name_allowed(const char* path, const char* const* patterns, int count) {
    if (!patterns || count <= 0) return 1;
    const char* name = path ? path : "";
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    const char* dot = std::strrchr(name, '.');
    for (int i = 0; i < count; ++i) {
        const char* p = patterns[i];
        if (!p || !p[0]) continue;
        if (std::strcmp(p, "*") == 0 || std::strcmp(p, "*.*") == 0) return 1;
        if (dot && p[0] == '*' && p[1] == '.' && strcasecmp(p + 2, dot + 1) == 0) return 1;
    }
    return 0;
}

int launcher_pick_rom(char* out, size_t size) {
    if (!out || size == 0) return 0;
    return run(HOST_DIALOG_OPEN, "Select game file", nullptr, nullptr, 0, nullptr, out, size) == 1;
}

int launcher_try_pick_folder_in(const char* title, const char* start, char* out, size_t size) {
    return run(HOST_DIALOG_FOLDER, title ? title : "Select folder", start, nullptr, 0, nullptr, out, size);
}

int launcher_try_pick_folder(const char* title, char* out, size_t size) {
    return launcher_try_pick_folder_in(title, nullptr, out, size);
}

int launcher_pick_folder(const char* title, char* out, size_t size) {
    return launcher_try_pick_folder(title, out, size) == 1;
}

int launcher_try_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                           char* out, size_t size) {
    const int r = run(HOST_DIALOG_OPEN, title ? title : "Select file", nullptr, patterns, count, description, out,
                      size);
    // The check reads the copy in out, so a path cut to fit is judged by what is left of it.
    if (r != 1 || launcher_picker_name_allowed(out, patterns, count)) return r;
    host_dialog_warning(title && title[0] ? title : "Select file", k_type_refused);
    // A refused file looks like a cancel to the caller: an empty buffer and 0.
    out[0] = '\0';
    return 0;
}

int launcher_pick_file(const char* title, const char* const* patterns, int count, const char* description, char* out,
                       size_t size) {
    return launcher_try_pick_file(title, patterns, count, description, out, size) == 1;
}

int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count, const char* description,
                                char* out, size_t size) {
    return run(HOST_DIALOG_SAVE, title ? title : "Save file", nullptr, patterns, count, description, out, size);
}

int launcher_pick_save_file(const char* title, const char* const* patterns, int count, const char* description,
                            char* out, size_t size) {
    return launcher_try_pick_save_file(title, patterns, count, description, out, size) == 1;
}

int launcher_file_picker_selftest(void) {
    const char* v = env_text("TESSEL_UI_PICKER_SELFTEST");
    // Unset, empty, "0" and lower-case "false" leave the test off; other values open a dialog.
    if (!v || !v[0] || std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0) return 0;
    std::printf("[picker-selftest] native_available=%d\n", launcher_native_file_picker_available());
    char path[1024] = {};
    const int r = launcher_pick_rom(path, sizeof path);
    std::printf("[picker-selftest] result=%d path=[%s]\n", r, r ? path : "");
    std::printf("[picker-selftest] builtin_fallback=%s\n", "no");
    std::fflush(stdout);
    // Tells that the test ran, whether or not a file was picked.
    return 1;
}

}  // extern "C"
