// The one host file that shows message boxes.
#pragma once

enum HostBoxKind { HOST_BOX_INFORMATION = 0, HOST_BOX_WARNING = 1 };

// A modal box with one button and no parent window; 0 when it could not be
// shown (no display, no video driver).
int host_show_message_box(HostBoxKind kind, const char* title, const char* message);
