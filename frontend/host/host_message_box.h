// The one host file that shows message boxes.
#pragma once
#include <string>

enum HostBoxKind { HOST_BOX_INFORMATION = 0, HOST_BOX_WARNING = 1 };

// A modal box with one button and no parent window; 0 when it could not be
// shown (no display, no video driver).
int host_show_message_box(HostBoxKind kind, const char* title, const char* message);

// The message with every line longer than `columns` characters broken at its
// last blank before the limit (a word longer than the line stays whole): the
// box grows with its longest line and would leave the screen.
std::string host_message_box_wrap(const char* message, int columns);
