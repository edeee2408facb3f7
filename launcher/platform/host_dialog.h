// The system's file dialogs: open, save and folder, through zenity when it is
// on PATH. zenity is started with an argument vector, never through a shell,
// so a title or a start folder holding quotes or "$(...)" stays one argument.
// The launcher's pickers ask for them; the program implements them
// (frontend/host/host_dialog.cpp).
#pragma once
#include <string>

struct HostDialogFilter {
    const char* label;            // "PS1 Disc Images (*.cue;...)"
    const char* const* patterns;  // "*.cue", "*"
    int count;
};

enum HostDialogKind { HOST_DIALOG_OPEN = 0, HOST_DIALOG_SAVE = 1, HOST_DIALOG_FOLDER = 2 };

// 1 with a path in out_path, 0 when cancelled, -1 when no dialog program could
// run (out_path untouched then). start may be null or empty; filters are
// ignored for folders. zenity matches patterns case-sensitively, so each one is
// offered in its own and its upper-case spelling.
int host_dialog_run(HostDialogKind kind, const char* title, const char* start, const HostDialogFilter* filters,
                    int filter_count, std::string& out_path);
// Tests stand in for the dialog program so that none opens on a real desktop;
// null puts zenity back. Answers the runner it replaces.
using HostDialogRunner = int (*)(HostDialogKind kind, const char* title, const char* start,
                                 const HostDialogFilter* filters, int filter_count, std::string& out_path);
HostDialogRunner host_dialog_set_runner_for_test(HostDialogRunner runner);
// A warning box (host_show_message_box), or "title: text" on stderr when no box
// can be shown.
void host_dialog_warning(const char* title, const char* text);
