// The one host file that shows message boxes.
#pragma once
#include <string>
#include <vector>

enum HostBoxKind { HOST_BOX_INFORMATION = 0, HOST_BOX_WARNING = 1 };

// A modal box with one button and no parent window; 0 when it could not be
// shown (no display, no video driver) or a stop signal closed it. The box is
// the desktop's dialog program (zenity, as the file dialogs), and SDL's own
// box only where that program is missing; tests put a stand-in first on PATH.
int host_show_message_box(HostBoxKind kind, const char* title, const char* message);

// Runs the dialog program: args[0] is its name, looked up on PATH, its
// standard output lands in *out when given. Its exit status; -1 when it is not
// installed (or could not start); -2 when a stop signal came while it was up,
// which closes it.
int host_dialog_program_run(const std::vector<std::string>& args, std::string* out);

// Whether SDL's own box is up in this process: a stop signal cannot close it,
// so the stop handler ends the program at once then.
int host_message_box_in_process(void);

// The message with every line longer than `columns` characters broken at its
// last blank before the limit (a word longer than the line stays whole): the
// box grows with its longest line and would leave the screen.
std::string host_message_box_wrap(const char* message, int columns);
