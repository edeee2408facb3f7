// The model's fixed tables (views, buttons, hot keys, relay errors), the game
// password reload and the per-player views of the settings record.
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/model_internal.h"

namespace {

// The position in each table is the number callers pass, so reordering or inserting an entry
// renames the ones after it.
constexpr const char* k_views[] = {"Dashboard", "Settings", "Controller", "Netplay",
                                   "Mods",      "Assist Tools", "Credits", "Lobby"};
constexpr const char* k_buttons[] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
constexpr const char* k_hotkeys[] = {"Fullscreen",      "Reset",           "Pause",          "Pause (dimmed)",
                                     "Fast-forward",    "Window bigger",   "Window smaller", "Volume up",
                                     "Volume down",     "FPS readout",     "Toggle renderer", "Solar level up",
                                     "Solar level down", "Resume live solar", "Rewind",       "Save states menu",
                                     "Open launcher",   "Fast-forward toggle"};

// The index is unsigned, so a negative number converted by a caller becomes huge and also falls to
// the empty text instead of reading outside the table.
template <unsigned N>
const char* pick(const char* const (&table)[N], unsigned i) {
    return i < N ? table[i] : "";
}

using lm::k_password_record;
using lm::password_check;

// Fills password_text from a binary record: an 8-byte tag, a byte that must be 1, twelve digits at
// 9 to 20 and a check byte at 21. The text is written only after every test has passed, so a bad
// record leaves it as the caller cleared it.
bool password_from_save(LauncherModel* m) {
    FILE* f = lm::open_file(m->password_save_path);
    if (!f) return false;
    uint8_t rec[k_password_record];
    // An offset of zero or less reads from the start of the file. A failed seek or a short read
    // fails the whole record.
    bool ok = m->password_save_offset <= 0 || std::fseek(f, m->password_save_offset, SEEK_SET) == 0;
    ok = ok && std::fread(rec, 1, sizeof rec, f) == sizeof rec;
    std::fclose(f);
    if (!ok || std::memcmp(rec, "VLKPASS\0", 8) != 0 || rec[8] != 1) return false;
    // Each digit is a value from 1 to 8, not a character, so each one prints as a single place in
    // the text below.
    for (int i = 0; i < 12; ++i)
        if (rec[9 + i] < 1 || rec[9 + i] > 8) return false;
    if (password_check(rec + 9) != rec[21]) return false;
    const uint8_t* d = rec + 9;
    // The digits 1 to 8 followed by 1 to 4 become "1234-5678-1234", which is 14 characters and the
    // terminator.
    std::snprintf(m->password_text, sizeof m->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3],
                  d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    return true;
}

void strip_line_end(char* s) {
    size_t n = std::strlen(s);
    while (n && (s[n - 1] == '\n' || s[n - 1] == '\r')) s[--n] = '\0';
}

}  // namespace

// A rolling 8-bit check over exactly twelve digits; the casts keep each step modulo 256. With
// first digits 1 and 2, h starts at 1 ^ 0x9A = 155, then 155 * 33 = 5115 wraps to 251, and 251 ^ 2
// = 249. Position matters, so this is more than a sum of the digits.
uint8_t lm::password_check(const uint8_t* digits) {
    uint8_t h = static_cast<uint8_t>(digits[0] ^ 0x9A);
    for (int i = 1; i < 12; ++i) h = static_cast<uint8_t>(static_cast<uint8_t>(h * 33) ^ digits[i]);
    return h;
}

extern "C" const char* launcher_view_name(unsigned view) { return pick(k_views, view); }
extern "C" const char* launcher_button_name(unsigned index) { return pick(k_buttons, index); }
extern "C" const char* launcher_hotkey_name(unsigned index) { return pick(k_hotkeys, index); }

// Null means there is no text for this code, which covers an empty code as well as an unknown one.
// The flag matters only for relay_unavailable, where it picks between two explanations. The texts
// are literals and must not be freed.
extern "C" const char* launcher_model_relay_error_text(const char* code, int flag) {
    if (lm::empty(code)) return nullptr;
    if (!std::strcmp(code, "ice_not_connected"))
        return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
               "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the "
               "host.";
    if (!std::strcmp(code, "host_relay_unproven"))
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
               "connected, then press Play again.";
    if (!std::strcmp(code, "host_relay_spectators"))
        return "A match carried by the host can't include spectators. Remove them and press Play again.";
    if (!std::strcmp(code, "relay_unavailable"))
        return flag ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to "
                      "show connected and remove any spectators."
                    : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was "
                      "found. Check port forwarding/UPnP and remove any spectators.";
    return nullptr;
}

// The text is cleared first, so a failed read shows no password instead of the previous one. A
// save path takes precedence: when its record is bad, the text file is not tried in its place.
extern "C" void launcher_model_password_reload(LauncherModel* m) {
    if (!m) return;
    m->password_text[0] = '\0';
    if (!lm::empty(m->password_save_path)) {
        password_from_save(m);
        return;
    }
    if (lm::empty(m->password_text_path)) return;
    FILE* f = lm::open_file(m->password_text_path);
    if (!f) return;
    // A line longer than password_text is cut to fit. The contents are reset on failure because
    // fgets may leave the buffer undefined after a read error.
    if (!std::fgets(m->password_text, sizeof m->password_text, f)) m->password_text[0] = '\0';
    std::fclose(f);
    strip_line_end(m->password_text);
}

// Players 0 and 1 have fields of their own and 2 to 7 share an array that starts at player 2, so
// player 3 is source_more[1]. The pointer leads into the caller's record and lives as long as that
// does; null answers a missing record or a player outside 0 to 7.
int32_t* lm_settings_source(VivovaLauncherCSettings* s, int player) {
    if (!s || player < 0 || player > 7) return nullptr;
    return player == 0 ? &s->SourceP1 : player == 1 ? &s->SourceP2 : &s->source_more[player - 2];
}
int32_t* lm_settings_deadzone(VivovaLauncherCSettings* s, int player) {
    if (!s || player < 0 || player > 7) return nullptr;
    return player == 0 ? &s->Deadzone : player == 1 ? &s->DeadzoneP2 : &s->deadzone_more[player - 2];
}
// Only player 0 has a field of its own here, so the array starts at player 1: player 3 is
// pad_mode_more[2], one place further than in the source and deadzone arrays.
int32_t* lm_settings_pad_mode(VivovaLauncherCSettings* s, int player) {
    if (!s || player < 0 || player > 7) return nullptr;
    return player == 0 ? &s->pad_mode : &s->pad_mode_more[player - 1];
}
// Indices 0 to 3 map to named fields and 4 to 7 to assist_pad_more[0] to [3]. The range test above
// the switch is what keeps the default case inside the array.
int32_t* lm_settings_assist_pad(VivovaLauncherCSettings* s, int index) {
    if (!s || index < 0 || index > 7) return nullptr;
    switch (index) {
        case 0: return &s->hotkey_pad_rewind;
        case 1: return &s->hotkey_pad_save_state_menu;
        case 2: return &s->hotkey_pad_fast_forward;
        case 3: return &s->hotkey_pad_fast_forward_toggle;
        default: return &s->assist_pad_more[index - 4];
    }
}
// Returns the GUID buffer itself, so writes through it change the settings and must respect that
// field's size.
char* lm_settings_guid(VivovaLauncherCSettings* s, int player) {
    if (!s || player < 0 || player > 7) return nullptr;
    return player == 0 ? s->GuidP1 : player == 1 ? s->GuidP2 : s->guid_more[player - 2];
}
// There are two card slots, 0 and 1. The enabled flag below uses the same numbering, so one slot
// number addresses both halves of a card's settings.
char* lm_settings_memcard_path(VivovaLauncherCSettings* s, int slot) {
    if (!s || slot < 0 || slot > 1) return nullptr;
    return slot == 0 ? s->card1_path : s->card2_path;
}
int32_t* lm_settings_memcard_enabled(VivovaLauncherCSettings* s, int slot) {
    if (!s || slot < 0 || slot > 1) return nullptr;
    return slot == 0 ? &s->card1_enabled : &s->card2_enabled;
}
