// Everything the launcher shows about a game's saves and controller paks: the
// save panel with its memory-card tiles and Quick Mods tile, the password and
// battery-save rows the game card shares, and the transfer-pak panel, card,
// body and kind selector the controller views reuse.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct LauncherModel;
struct LauncherTheme;

void panel_save_draw(LauncherModel* m, const LauncherTheme& th);
void panel_tpak_draw(LauncherModel* m, const LauncherTheme& th);
void draw_save_row(LauncherModel* m, const LauncherTheme& th);
void draw_pak_card(LauncherModel* m, const LauncherTheme& th, int port, float width);
void pak_body_transfer(LauncherModel* m, const LauncherTheme& th, int port);
void pak_kind_picker(LauncherModel* m, int port, float width);

// The host gave a battery-save file; a password store is present.
bool save_row_sram_offered(const LauncherModel* m);
bool save_row_password_present(const LauncherModel* m);

// The cartridge information the host's pak inspector writes.
struct TpakCartInfo {
    char title[64];
    char code[40];
    char id[44];
    int32_t colour;  // 1..4; anything else: the empty cartridge
};
TpakCartInfo tpak_cart_info(const LauncherModel* m, int port);

// `text` cut from the right to the longest prefix that fits `room` with "…"
// after it (whole UTF-8 characters), or "…" alone; `width` measures a text.
std::string elide_right(const char* text, float room, const std::function<float(const char*)>& width);
// What the last "New" of a memory-card slot could not do ("" when it worked).
const char* memcard_new_error(int slot);
// "New" onto `path` for a slot: the card is created only where no file is;
// a failure is kept for the tile and never touches an existing file.
void memcard_new_at(LauncherModel* m, int slot, const char* path);
// Power-on state of the panel: no edit, no failure, fill mode off.
void panel_save_reset(void);
