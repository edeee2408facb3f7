// Stand-ins until the small widgets and the Settings frame are built: titles
// are plain text, texts are copied unshortened, and the Settings view is in
// one column with full panels.
#include "launcher/pending/launcher_widgets.h"

#include <imgui.h>

#include <cstring>

bool g_settings_two_col = false;

void eyebrow_tracked(const char* text) { ImGui::TextUnformatted(text ? text : ""); }

char* elide_left(const char* text, float, char* out, size_t out_size) {
    if (!out || out_size == 0) return out;
    const size_t n = text ? strnlen(text, out_size - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
    return out;
}

bool launcher_video_panel_basic(const LauncherModel*) { return false; }
bool launcher_audio_panel_basic(const LauncherModel*) { return false; }
