// Storage media and accessory options of the model.
#include "launcher/model/model_media.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/model_binds.h"
#include "launcher/model/model_internal.h"
#include "launcher/services/memcard_format.h"
#include "runtime/host/file_write.h"

namespace {

// Compares the profile's id exactly; a missing model, profile or id gives false.
bool is_console(const LauncherModel* m, const char* id) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Guards the per-port arrays below; a port equal to the count is already out of range.
bool good_port(const LauncherModel* m, int port) { return m && port >= 0 && port < launcher_model_pak_ports(m); }

void clear_tpak_info(LauncherModel* m, int port) {
    m->tpak_info[port] = LauncherTpakInfo{};
    m->tpak_info_valid[port] = false;
}

// Expects the caller to have cleared the port's info first. When there is no inspector, no ROM, or
// the inspector refuses, it returns without writing, and old details would otherwise stay on show.
void refresh_tpak_info(LauncherModel* m, int port) {
    const char* rom = m->settings.tpak_rom_path[port];
    if (!m->tpak_inspect || !rom[0]) return;
    // An unset save goes to the inspector as null, not as an empty path.
    const char* save = m->settings.tpak_save_path[port][0] ? m->settings.tpak_save_path[port] : nullptr;
    LauncherTpakInfo info{};
    if (m->tpak_inspect(rom, save, &info)) {
        m->tpak_info[port] = info;
        m->tpak_info_valid[port] = true;
    }
}

// True for regular files only, so a folder of that name is neither backed up nor removed.
bool file_exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// "<save>.bak", or false when the game names no battery save.
bool battery_paths(const LauncherModel* m, char (&bak)[600]) {
    if (!m || lm::empty(m->battery_save_path)) return false;
    std::snprintf(bak, sizeof bak, "%s.bak", m->battery_save_path);
    return true;
}

// Blanks and tabs off both ends, then cut to the field.
void store_trimmed(char* dst, size_t n, const char* src) {
    const char* s = lm::text(src);
    while (*s == ' ' || *s == '\t') ++s;
    size_t len = std::strlen(s);
    while (len && (s[len - 1] == ' ' || s[len - 1] == '\t')) --len;
    // Leaves one byte for the terminator; n must be at least 1, since n - 1 would wrap round at 0.
    if (len > n - 1) len = n - 1;
    std::memcpy(dst, s, len);
    dst[len] = '\0';
}

// The twelve digit values of an entered password, or false.
bool password_digits(const char* text, uint8_t (&digits)[12]) {
    int count = 0;
    for (const char* c = lm::text(text); *c; ++c) {
        if (*c == '\t' || *c == '\n' || *c == '\r' || *c == ' ' || *c == '-') continue;
        if (*c < '1' || *c > '8' || count == 12) return false;
        digits[count++] = uint8_t(*c - '0');
    }
    return count == 12;
}

// Puts the record into the battery save at its offset and keeps the other bytes of the file.
void commit_password_record(LauncherModel* m, const uint8_t (&digits)[12]) {
    const long offset = m->password_save_offset < 0 ? 0 : m->password_save_offset;
    long size = m->password_save_size > 0 ? m->password_save_size : 2048;
    // The save must hold the whole record: offset 2040 with the default size 2048 is raised to
    // 2062, as the record takes 22 bytes. Without this the copy below could run past the buffer.
    if (size < offset + long(lm::k_password_record)) size = offset + long(lm::k_password_record);
    // The battery save is read whole and replaced whole: a stop or a full
    // disk mid-write leaves the old save, never a part of the new one.
    std::string bytes;
    if (FILE* f = lm::open_file(m->password_save_path)) {
        char buf[8192];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) return;
    } else if (errno != ENOENT) {
        return;  // there but unreadable: the user's file stays as it is
    }
    // Only grows the data, with zeros. A file that is already longer keeps its length and its
    // tail.
    if (bytes.size() < size_t(size)) bytes.resize(size_t(size), '\0');
    // Seven letters, a zero and the version fill bytes 0 to 8, the digits bytes 9 to 20, and the
    // check byte is 21.
    uint8_t rec[lm::k_password_record] = {'V', 'L', 'K', 'P', 'A', 'S', 'S', 0, 1};
    std::memcpy(rec + 9, digits, 12);
    rec[21] = lm::password_check(digits);
    std::memcpy(bytes.data() + offset, rec, sizeof rec);
    // The model is reloaded only after the write succeeded, so a failed one leaves it as it was.
    if (!psx::atomic_write_file(m->password_save_path, bytes.data(), bytes.size())) return;
    launcher_model_password_reload(m);
}

}  // namespace

extern "C" {

// ---- memory cards ----

void launcher_model_set_memcard_path(LauncherModel* m, int slot, const char* path) {
    if (!m || slot < 0 || slot > 1) return;
    // The helper returns a bare pointer, so the field's size is given by hand and has to follow
    // the field if that changes.
    lm::copy(lm_settings_memcard_path(&m->settings, slot), 512, path);
    // The mark belongs to the previous card; the inspection below describes the new one.
    m->memcard_created[slot] = false;
    lm_inspect_memcard(m, slot);
}

// Formats the file first and changes the setting only if that worked, so a failure returns -1 and
// leaves the old card selected.
int launcher_model_new_memcard(LauncherModel* m, int slot, const char* path) {
    if (!m || lm::empty(path)) return 0;
    if (slot < 0 || slot > 1) return 1;
    if (tesselui_memcard_format_file(path) != 0) return -1;
    lm::copy(lm_settings_memcard_path(&m->settings, slot), 512, path);
    const int r = lm_inspect_memcard(m, slot);
    m->memcard_created[slot] = true;
    return r;
}

void launcher_model_toggle_memcard(LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 1) return;
    // The setting is written as 1 or -1. An unset 0 counts as off in
    // launcher_model_memcard_enabled, so the first toggle turns the card on.
    int32_t* on = lm_settings_memcard_enabled(&m->settings, slot);
    *on = *on > 0 ? -1 : 1;
}

int launcher_model_memcard_enabled(const LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 1) return 0;
    return (slot == 0 ? m->settings.card1_enabled : m->settings.card2_enabled) > 0;
}

// Returns one bit per used block: 0x25 is binary 100101, blocks 0, 2 and 5. Inspected data comes
// first. A newly created card, or a host that has an inspector but no result yet, shows no used
// blocks, and the sample picture is left for hosts without an inspector.
uint16_t launcher_model_memcard_blocks_used(const LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 1) return 0;
    if (m->memcard_inspected[slot]) return m->memcard_used_blocks[slot];
    if (m->memcard_created[slot] || m->memcard_inspect) return 0;
    // No console profile here carries a card reader of its own: the panel's
    // sample picture (three blocks, then two).
    return slot == 0 ? 0x25 : 0x09;
}

// ---- multitap ----

int launcher_model_multitap_available(const LauncherModel* m) {
    return m && m->player_count >= 3 && is_console(m, "psx");
}

int launcher_model_multitap_enabled(const LauncherModel* m) {
    return launcher_model_multitap_available(m) && m->settings.multitap;
}

void launcher_model_toggle_multitap(LauncherModel* m) {
    if (!launcher_model_multitap_available(m)) return;
    m->settings.multitap = m->settings.multitap ? 0 : 1;
    // The number of visible players depends on the setting just changed. If player index 3 was
    // being configured and two players remain, the index drops to 1.
    const int visible = launcher_model_visible_player_count(m);
    if (m->config_player > visible - 1) m->config_player = visible - 1;
}

int launcher_model_multitap_analog_available(const LauncherModel* m) {
    // Also withheld when the pad mode is not set per player and the default mode is 2.
    return m && m->player_count >= 3 && is_console(m, "psx") && !(!m->pad_mode_per_player && m->default_pad_mode == 2);
}

int launcher_model_multitap_analog_enabled(const LauncherModel* m) {
    return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel* m) {
    if (launcher_model_multitap_analog_available(m)) m->settings.multitap_analog = m->settings.multitap_analog ? 0 : 1;
}

// ---- stylus ----

int launcher_model_virtual_stylus_available(const LauncherModel* m) { return m && m->stylus_offered; }

int launcher_model_virtual_stylus_enabled(const LauncherModel* m) {
    // An unset 0 counts as on here, unlike the memory cards, so the first toggle stores -1.
    return m && m->stylus_offered && m->settings.stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel* m) {
    if (m && m->stylus_offered) m->settings.stylus = m->settings.stylus >= 0 ? -1 : 1;
}

// ---- transfer pak ----

void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path) {
    if (!good_port(m, port)) return;
    lm::copy(m->settings.tpak_rom_path[port], path);
    if (!lm::empty(path)) m->settings.tpak_choice[port] = 1;
    // Cleared before the new inspection, so details of the previous ROM do not survive if it
    // fails.
    clear_tpak_info(m, port);
    refresh_tpak_info(m, port);
}

void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path) {
    if (!good_port(m, port)) return;
    lm::copy(m->settings.tpak_save_path[port], path);
    clear_tpak_info(m, port);
    refresh_tpak_info(m, port);
}

void launcher_model_clear_tpak(LauncherModel* m, int port) {
    if (!good_port(m, port)) return;
    m->settings.tpak_rom_path[port][0] = '\0';
    m->settings.tpak_save_path[port][0] = '\0';
    // Back to "no choice made", which reads as off while no ROM is set.
    m->settings.tpak_choice[port] = 0;
    clear_tpak_info(m, port);
}

int launcher_model_tpak_enabled(const LauncherModel* m, int port) {
    if (!good_port(m, port)) return 0;
    const int32_t c = m->settings.tpak_choice[port];
    // 1 is on and -1 off by the user's choice; 0 follows whether a ROM is set.
    return c == 1 || (c == 0 && m->settings.tpak_rom_path[port][0]);
}

void launcher_model_toggle_tpak(LauncherModel* m, int port) {
    if (!good_port(m, port)) return;
    int32_t& c = m->settings.tpak_choice[port];
    // From 0 the new value is the opposite of what launcher_model_tpak_enabled reports: with a ROM
    // the pak shows as on, so it becomes -1, and without one it becomes 1.
    if (c == 1) c = -1;
    else if (c == -1) c = 1;
    else c = m->settings.tpak_rom_path[port][0] ? -1 : 1;
}

// ---- audio device ----

void launcher_model_set_audio_device(LauncherModel* m, const char* name) {
    if (m) lm::copy(m->settings.audio_device, name);
}

// An empty name stands for the system's default device.
const char* launcher_model_audio_device_label(const LauncherModel* m) {
    if (!m || !m->settings.audio_device[0]) return "(system default)";
    return m->settings.audio_device;
}

// ---- battery saves ----

int lm_copy_file(const char* from, const char* to) {
    if (lm::empty(from) || lm::empty(to)) return 0;
    FILE* in = lm::open_file(from);
    if (!in) return 0;
    std::string bytes;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
    bool ok = !std::ferror(in);
    std::fclose(in);
    // A short read never replaces the target or licenses a delete, and the
    // copy is on disk before a caller removes the original.
    struct stat src;
    // Compares the bytes read with the size on disk, which catches a read that ended early without
    // an error mark.
    ok = ok && ::stat(from, &src) == 0 && src.st_size == off_t(bytes.size());
    return ok && psx::atomic_write_file(to, bytes.data(), bytes.size()) ? 1 : 0;
}

void launcher_model_import_sram(LauncherModel* m, const char* source) {
    char bak[600];
    if (!battery_paths(m, bak) || lm::empty(source)) return;
    // An existing save must be backed up before it is replaced; if the backup fails the import is
    // dropped. With no save yet there is nothing to back up.
    if (file_exists(m->battery_save_path) && !lm_copy_file(m->battery_save_path, bak)) return;
    lm_copy_file(source, m->battery_save_path);
}

void launcher_model_clear_sram(LauncherModel* m) {
    char bak[600];
    if (!battery_paths(m, bak) || !file_exists(m->battery_save_path)) return;
    // The save is removed only once its backup is written. The one ".bak" name is reused, so an
    // earlier backup is replaced.
    if (lm_copy_file(m->battery_save_path, bak)) std::remove(m->battery_save_path);
}

// ---- MSU-1, solar sensor, display ----

void launcher_model_toggle_msu1(LauncherModel* m) {
    if (m && m->msu1_offered) m->settings.Msu1Enabled = m->settings.Msu1Enabled ? 0 : 1;
}

void launcher_model_set_msu1_dir(LauncherModel* m, const char* path) {
    if (m) lm::copy(m->settings.Msu1Dir, path);
}

void launcher_model_set_solar_zip(LauncherModel* m, const char* text) {
    if (m && m->solar_offered) store_trimmed(m->settings.solar_zip, sizeof m->settings.solar_zip, text);
}

void launcher_model_set_solar_country(LauncherModel* m, const char* text) {
    if (m && m->solar_offered) store_trimmed(m->settings.solar_country, sizeof m->settings.solar_country, text);
}

void launcher_model_set_solar_source(LauncherModel* m, int source) {
    // Any nonzero source is stored as 1.
    if (m && m->solar_offered) m->settings.solar_source = source ? 1 : 0;
}

void launcher_model_set_solar_manual_step(LauncherModel* m, int step) {
    // Held to steps 0 to 8, so 12 becomes 8.
    if (m && m->solar_offered) m->settings.solar_level = lm::clamp(step, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel* m, int watts) {
    // Held to 300 to 1200, so 100 becomes 300 and 5000 becomes 1200.
    if (m && m->solar_offered) m->settings.solar_full_sun = lm::clamp(watts, 300, 1200);
}

void launcher_model_toggle_integer_scale(LauncherModel* m) {
    if (m && m->integer_scale_offered) m->settings.integer_scale = m->settings.integer_scale ? 0 : 1;
}

void launcher_model_toggle_hdpack(LauncherModel* m) {
    if (m && m->hdpack_offered) m->settings.hdpack_enabled = m->settings.hdpack_enabled ? 0 : 1;
}

void launcher_model_set_hdpack_dir(LauncherModel* m, const char* path) {
    if (m) lm::copy(m->settings.hdpack_dir, path);
}

// ---- zapper ----

static void zapper_changed(LauncherModel* m) {
    if (!m->bindings_in_settings) {
        launcher_binds_set_zapper(m->zapper_mouse ? 1 : 0, m->zapper_crosshair ? 1 : 0);
        return;
    }
    m->settings.zapper_mouse = m->zapper_mouse ? 1 : -1;
    m->settings.zapper_crosshair = m->zapper_crosshair ? 1 : -1;
}

void launcher_model_toggle_zapper_mouse(LauncherModel* m) {
    if (!m || !m->zapper_offered) return;
    m->zapper_mouse = !m->zapper_mouse;
    zapper_changed(m);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel* m) {
    if (!m || !m->zapper_offered) return;
    m->zapper_crosshair = !m->zapper_crosshair;
    zapper_changed(m);
}

// ---- password ----

void launcher_model_password_commit(LauncherModel* m, const char* text) {
    if (!m) return;
    if (!lm::empty(m->password_save_path)) {
        uint8_t digits[12];
        if (password_digits(text, digits)) commit_password_record(m, digits);
        return;
    }
    if (lm::empty(m->password_text_path)) return;
    FILE* f = std::fopen(m->password_text_path, "w");
    if (!f) return;
    // The text route stores the entry as typed, without the digit check; null gives an empty line.
    std::fprintf(f, "%s\n", lm::text(text));
    std::fclose(f);
    // Reloaded after the file is closed, since the line may sit in the stream's buffer until then.
    launcher_model_password_reload(m);
}

}  // extern "C"
