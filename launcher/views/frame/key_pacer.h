// Key events on their way to Dear ImGui, at most one down or up change per
// key per frame. Dear ImGui 1.86 keeps key state, not events: a tap whose
// press and release arrive in one frame would never be seen as pressed.
#pragma once
#include <SDL.h>

using KeyPacerFeed = void (*)(const SDL_Event* e);

// A key event (SDL_KEYDOWN or SDL_KEYUP) goes to `feed` now, or waits for a
// later frame when its key changed in this one or has events waiting.
// Other events go to `feed` at once.
void key_pacer_offer(const SDL_Event* e, KeyPacerFeed feed);
// Starts a frame: waiting events go to `feed` in order, one change per key.
void key_pacer_begin_frame(KeyPacerFeed feed);
// Tests: nothing waiting, every key up.
void key_pacer_reset(void);
