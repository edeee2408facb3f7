// File dialogs through zenity, spawned in this one place.
#include "launcher/platform/host_dialog.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "frontend/host/host_message_box.h"

namespace {

// Builds one zenity filter, adding an upper-case twin because the patterns match by case: label
// "Disc" with "*.cue" gives "--file-filter=Disc | *.cue *.CUE". Null or empty patterns are
// skipped, and a pattern already in upper case is not doubled.
std::string filter_arg(const HostDialogFilter& f) {
    std::string spec = std::string("--file-filter=") + (f.label ? f.label : "") + " |";
    for (int i = 0; i < f.count; ++i) {
        const char* p = f.patterns[i];
        if (!p || !p[0]) continue;
        std::string upper = p;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        spec += std::string(" ") + p;
        if (upper != p) spec += " " + upper;
    }
    return spec;
}

// When set, it replaces the zenity call completely.
HostDialogRunner s_runner = nullptr;

// Without the dialog program the picker would do nothing and say nothing.
void report_missing_dialog(void) {
    const char* text =
        "Cannot open a file dialog: zenity is not installed (scripts/install-deps.sh installs it). Give the file "
        "on the command line instead (--disc IMAGE, --bios FILE).";
    std::fprintf(stderr, "kelvane: %s\n", text);
    std::fflush(stderr);
    host_show_message_box(HOST_BOX_WARNING, "No File Dialog", text);
}

}  // namespace

// Returns the previous runner so a test can put it back; null restores zenity.
HostDialogRunner host_dialog_set_runner_for_test(HostDialogRunner runner) {
    const HostDialogRunner old = s_runner;
    s_runner = runner;
    return old;
}

// Returns 1 with the chosen path, 0 when cancelled or failed, and -1 when the dialog program is
// missing, which the user has then been told. With zenity, out_path is written only on 1, so a
// cancel keeps the caller's old value.
int host_dialog_run(HostDialogKind kind, const char* title, const char* start, const HostDialogFilter* filters,
                    int filter_count, std::string& out_path) {
    if (s_runner) return s_runner(kind, title, start, filters, filter_count, out_path);
    std::vector<std::string> args = {"zenity", "--file-selection", std::string("--title=") + (title ? title : "")};
    if (kind == HOST_DIALOG_SAVE) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    if (kind == HOST_DIALOG_FOLDER) args.push_back("--directory");
    if (start && start[0]) {
        // A trailing slash makes zenity open the folder rather than preselect a file.
        std::string s = start;
        if (kind == HOST_DIALOG_FOLDER && s.back() != '/') s += '/';
        args.push_back("--filename=" + s);
    }
    // Folder picks take no file filters, and a null filter array counts as empty.
    if (kind != HOST_DIALOG_FOLDER)
        for (int i = 0; filters && i < filter_count; ++i) args.push_back(filter_arg(filters[i]));
    std::string text;
    const int status = host_dialog_program_run(args, &text);
    if (status == -1) {
        report_missing_dialog();
        return -1;
    }
    // Closed by a stop signal: as cancelled.
    if (status == -2 || status != 0) return 0;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The line ending after the printed path is stripped first, so output of nothing but a newline
    // also counts as cancelled.
    if (text.empty()) return 0;
    out_path = text;
    return 1;
}

// The message goes to stderr only if the box could not be shown; null strings are treated as
// empty.
void host_dialog_warning(const char* title, const char* text) {
    if (host_show_message_box(HOST_BOX_WARNING, title ? title : "", text ? text : "")) return;
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
}
