// What players write and who they are: the chat panel of the lobby room and
// the lobby server, the right-click player menu (ignore, block, report, the
// moderation list) and the country flag beside a name.
#pragma once
#include <cstdint>

#include "launcher/launcher_bridge.h"

struct LauncherModel;
struct LauncherTheme;

// How a chat panel reaches its chat.
struct ChatPanelIo {
    void* user_data;
    int (*send)(void* user, const char* text);  // 0 when sent
    int (*count)(void* user);
    int (*get)(void* user, int index, VivovaLauncherCNetplayChatLine* line);  // non-zero when filled
};

// One chat panel: title, log and input line. `input` is the caller's 256-byte
// edit buffer; `last_serial` and `refocus` are the caller's memory of the panel.
void draw_chat_panel(LauncherModel* model, const LauncherTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_hint, const char* input_hint, const char* failure_text,
                     char* input, uint32_t* last_serial, bool* refocus);
// The right-click menu of the item drawn just before (online mode only).
// `line_id` may be null. Callers that draw several names push an id per name.
void np_player_menu(LauncherModel* model, const LauncherTheme& theme, const char* player_id, const char* name,
                    const char* line_id);
// A flag for a two-letter country code (either case), then the same line.
void np_draw_country_flag(const LauncherTheme& theme, const char* code);
