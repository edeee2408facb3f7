// The shard loader prints nothing but its cache inventory: each of its
// messages replaces one last message (at most 255 characters), which the
// debug server reads.
#pragma once

extern "C" {
void overlay_loader_msg(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* overlay_loader_last_msg(void);
void overlay_loader_msg_clear(void);
}
