// The loader's last message.
#include "runtime/overlay/overlay_msg.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Zero-filled at start, so a read before the first message gives an empty string.
char s_last_msg[256];
}

extern "C" void overlay_loader_msg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_last_msg, sizeof s_last_msg, format, args);
    va_end(args);
}

// Points into the shared buffer, whose text the next message replaces.
extern "C" const char* overlay_loader_last_msg(void) { return s_last_msg; }

extern "C" void overlay_loader_msg_clear(void) { s_last_msg[0] = 0; }
