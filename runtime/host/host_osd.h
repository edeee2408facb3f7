// On-screen toasts.
#pragma once

extern "C" {
// Shows `text` for `seconds` during play.
void host_osd_push(const char* text, float seconds);
// Host output volume in percent (0..100); the audio output scales by it.
int host_volume_get(void);
}
