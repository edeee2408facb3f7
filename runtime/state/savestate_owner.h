// The program a run's save-state slots belong to. Homebrew programs nearly all
// load at one address, so the entry address alone does not tell two apart.
#pragma once

extern "C" {
// "game:<id>", "disc:<hex>", "exe:<hex>"; empty: none (the names of earlier
// builds). Slot file names carry it ("game-", "disc-" or "exe-" and 16 hex
// digits), so each program has slots of its own; a save records it beside the
// slot, and a slot that records another program is neither loaded nor replaced.
void savestate_set_owner(const char* identity);
}
