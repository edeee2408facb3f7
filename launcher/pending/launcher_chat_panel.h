// What the lobby room needs of the room chat, the player menu and the country
// flags, whose owner is not built yet (launcher_chat_panel.cpp answers for
// them).
#pragma once
#include <cstdint>

#include "frontend/launcher_bridge.h"

struct LauncherModel;
struct LauncherTheme;

struct ChatPanelIo {
    void* user_data;
    int (*send)(void* user, const char* text);  // 0 when sent
    int (*count)(void* user);
    int (*get)(void* user, int index, VivovaLauncherCNetplayChatLine* line);  // non-zero when filled
};

void draw_chat_panel(LauncherModel* model, const LauncherTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_hint, const char* input_hint, const char* failure_text,
                     char* input, uint32_t* last_serial, bool* refocus);
void np_player_menu(LauncherModel* model, const LauncherTheme& theme, const char* player_id, const char* name,
                    const char* line_id);
void np_draw_country_flag(const LauncherTheme& theme, const char* code);
