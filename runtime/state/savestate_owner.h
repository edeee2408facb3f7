// The program a run's save-state slots belong to. Homebrew programs nearly all
// load at one address, so the slot names alone do not tell two apart.
#pragma once

extern "C" {
// "disc:<hex>", "exe:<hex>"; empty: none. A save records it beside the slot,
// and a load of a slot another program saved is refused.
void savestate_set_owner(const char* identity);
}
