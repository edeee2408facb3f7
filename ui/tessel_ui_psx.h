// The built-in in-game menu provider: the standard menu model with the game's
// own items, gamepad and keyboard mapping, and ImGui drawing in a private
// context over the game's GL frame. One mutex guards the model and the state.
#pragma once
#include <mutex>

#include "ui/psx_menu_provider.h"

struct VivovaRuntimeUi;

extern "C" {
// The static instance; vivova_ui_psx_menu_provider returns the same one.
const PsxMenuProvider* tessel_ui_psx_menu_provider(void);
// tui_psx::input under the mutex.
void tessel_ui_psx_menu_input(int code);
// Detached without calling the old host; the private ImGui context goes when
// its GL backend was never started.
void tessel_ui_psx_power_on_reset(void);
}

namespace tui_psx {

std::mutex& lock();
// Null while detached. Read under lock().
VivovaRuntimeUi* model();
// Code 0 toggles the menu, others are model input codes. The mutex is held.
void input(int code);
// 1 when the menu consumed the SDL event.
int sdl_event(const void* event);
void draw(int width, int height);
void release_gl();

}  // namespace tui_psx
