// On-screen toasts.
#pragma once

extern "C" {
// Shows `text` for `seconds` during play.
void host_osd_push(const char* text, float seconds);
}
