// settings.toml: the lenient reader, the fixed-layout writer, and the one-key
// text edit of game.toml's [controller] table.
#include "runtime/config/user_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "runtime/config/toml_reader.h"

#include "runtime/host/file_write.h"
#include "runtime/config/config_parsers.h"
#include "runtime/config/game_config.h"
#include "runtime/config/runtime_block_values.h"

namespace fs = std::filesystem;

namespace Kelvane {

namespace {

constexpr int64_t k_max_pad_code = 2098151;  // 1000 + a 21-bit button mask
constexpr int k_players = UserSettings::k_players;

// Keeps the low 32 bits through unsigned casts, so a wide TOML integer wraps instead of being
// refused: 4294967297 becomes 1. Callers apply their range test to the wrapped number.
int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// One table of the file; every getter answers "accepted" and leaves the
// output alone otherwise.
struct Table {
    TomlValue t;

    // An absent key comes back as an empty value, which the getters test before asking for its
    // kind.
    TomlValue get(const char* key) const { return t.find(key); }
    // The kind is tested before as_boolean(), because the as_ readers throw on a wrong kind. `has`
    // is raised on success and left as it was on refusal, so an earlier acceptance is not undone.
    bool boolean(const char* key, bool& has, bool& out) const {
        const TomlValue v = get(key);
        if (!v || !v.is_boolean()) return false;
        out = v.as_boolean();
        return has = true;
    }
    // Both bounds are inclusive and are compared as 64-bit numbers before the cast, so a huge
    // value is refused here rather than wrapped into range. The bounds must themselves fit
    // int32_t.
    bool integer(const char* key, int64_t lo, int64_t hi, bool& has, int32_t& out) const {
        const TomlValue v = get(key);
        if (!v || !v.is_integer() || v.as_integer() < lo || v.as_integer() > hi) return false;
        out = static_cast<int32_t>(v.as_integer());
        return has = true;
    }
    // Takes an integer as well as a float, which the writer relies on: number_text prints 1.0 as
    // "1", and that reads back as a TOML integer. TOML's inf and nan pass too, so a caller that
    // needs a finite number tests for it.
    bool number(const char* key, double& out) const {
        const TomlValue v = get(key);
        if (!v) return false;
        if (v.is_integer()) out = static_cast<double>(v.as_integer());
        else if (v.is_floating()) out = v.as_floating();
        else return false;
        return true;
    }
    bool text(const char* key, std::string& out) const {
        const TomlValue v = get(key);
        if (!v || !v.is_string()) return false;
        out = v.as_string();
        return true;
    }
    // An empty string counts as not set; `out` and `has` then stay untouched.
    bool nonempty(const char* key, bool& has, std::string& out) const {
        std::string s;
        if (!text(key, s) || s.empty()) return false;
        out = std::move(s);
        return has = true;
    }
    // The path is kept as written, not resolved against any folder, although Writer::path may have
    // stored it relative to the settings file's folder.
    bool path(const char* key, bool& has, fs::path& out) const {
        std::string s;
        if (!nonempty(key, has, s)) return false;
        out = fs::path(s);
        return true;
    }
};

// Rounds to the nearest tenth, halves upward: 2.34 gives floor(23.9) / 10 = 2.3, and 1.25 gives
// floor(13.0) / 10 = 1.3.
double tenth(double x) { return std::floor(x * 10.0 + 0.5) / 10.0; }

// Each key stands alone: a bad value costs that one setting and the rest of the table is still
// read.
void read_video(const Table& v, UserSettings& s) {
    std::string w;
    if (v.text("renderer", w)) {
        // -1 marks an unknown name, which leaves the renderer and its flag alone. write_video maps
        // the same numbers back to names, so the two must change together.
        const int r = w == "software" ? 0 : w == "opengl" ? 1 : w == "vulkan" ? 2 : -1;
        if (r >= 0) s.renderer = r, s.has_renderer = true;
    }
    v.integer("window_width", 640, 7680, s.has_window_width, s.window_width);
    if (v.number("fov_scale", s.fov_scale)) s.has_fov_scale = true;
    v.boolean("auto_skip_fmv", s.has_auto_skip_fmv, s.auto_skip_fmv);
    v.boolean("turbo_loads", s.has_turbo_loads, s.turbo_loads);
    v.boolean("fast_boot", s.has_fast_boot, s.fast_boot);
    v.boolean("bios_hle", s.has_bios_hle, s.bios_hle);
    // Accepts a mode number or a plain boolean. An integer outside 0 to 2 is not ignored: 7 is
    // stored as 0 and still marked as set. A value of another kind is skipped.
    if (const TomlValue f = v.get("fullscreen")) {
        if (f.is_integer()) {
            const int32_t n = low32(f.as_integer());
            s.fullscreen = n >= 0 && n <= 2 ? n : 0;
            s.has_fullscreen = true;
        } else if (f.is_boolean()) {
            s.fullscreen = f.as_boolean() ? 1 : 0;
            s.has_fullscreen = true;
        }
    }
    if (const TomlValue f = v.get("internal_scale"); f && f.is_integer()) {
        // The range is tested on the 64-bit value, so the narrowing that follows cannot change it.
        const int64_t n = f.as_integer();
        if (n >= 1 && n <= 32) s.internal_scale = int32_t(n), s.has_internal_scale = true;
    }
    v.boolean("low_latency_input", s.has_low_latency_input, s.low_latency_input);
    v.boolean("render_thread", s.has_render_thread, s.render_thread);
    v.boolean("present_thread", s.has_present_thread, s.present_thread);
    v.boolean("frame_generation", s.has_frame_generation, s.frame_generation);
    if (v.text("vsync", w)) {
        // 99 stands for an unknown word, since -1 is already taken by "adaptive". The synonyms
        // fold together: "vsync" is stored like "on", and write_video later writes "on".
        const int m = w == "on" || w == "vsync" ? 1 : w == "off" || w == "immediate" ? 0 : w == "vrr" ? 2
                    : w == "adaptive" ? -1 : 99;
        if (m != 99) s.vsync = m, s.has_vsync = true;
    }
    v.boolean("frame_interpolation", s.has_frame_interpolation, s.frame_interpolation);
    if (const TomlValue f = v.get("frame_interpolation_fps"); f && f.is_integer()) {
        const int32_t n = low32(f.as_integer());
        // Zero is let through as a special value; 1 to 89 and negative numbers are ignored.
        if (n == 0 || n >= 90) s.frame_interpolation_fps = n, s.has_frame_interpolation_fps = true;
    }
    if (v.text("aspect_ratio", w) && parse_aspect_ratio(w, s.aspect_w, s.aspect_h)) s.has_aspect_ratio = true;
    v.boolean("adaptive_view", s.has_adaptive_view, s.adaptive_view);
}

void read_hotkeys(const Table& h, UserSettings& s) {
    h.integer("rewind_pad", 0, k_max_pad_code, s.has_rewind_pad, s.rewind_pad);
    h.integer("save_state_menu_pad", 0, k_max_pad_code, s.has_save_state_menu_pad, s.save_state_menu_pad);
    h.integer("fast_forward_pad", 0, k_max_pad_code, s.has_fast_forward_pad, s.fast_forward_pad);
    h.integer("fast_forward_toggle_pad", 0, k_max_pad_code, s.has_fast_forward_toggle_pad, s.fast_forward_toggle_pad);
    double x = 0;
    // The range is tested before rounding, and rounding cannot leave it: 4.96 becomes 5.0, while
    // 5.04 is refused outright. The finite test keeps TOML's inf and nan out.
    if (h.number("fast_forward_speed", x) && std::isfinite(x) && x >= 1.0 && x <= 5.0)
        s.fast_forward_speed = tenth(x), s.has_fast_forward_speed = true;
    std::string w;
    if (h.text("fast_forward_mode", w) && (w == "hold" || w == "toggle"))
        s.fast_forward_toggle = w == "toggle", s.has_fast_forward_toggle = true;
}

// Players are numbered from 1 in the file and from 0 in the arrays, so p1_device fills
// pad_device[0]. The per-player keys have to be read before the shared deadzone below, which looks
// at their flags.
void read_controller(const Table& c, UserSettings& s) {
    for (int i = 0; i < k_players; ++i) {
        // Appended piece by piece: GCC 12's restrict check misreads "p" + std::to_string(n).
        std::string p = "p";
        p += std::to_string(i + 1);
        // The temporary string behind c_str() lives until the whole call has returned, so the key
        // stays valid during the lookup. Don't store that pointer.
        c.nonempty((p + "_device").c_str(), s.has_pad_device[i], s.pad_device[i]);
        bool analog = false, has_analog = false;
        // The boolean form maps to the mode numbers: true is 1 (analog), false is 2 (digital). It
        // is read before pN_mode, so a file holding both ends up with what pN_mode says.
        if (c.boolean((p + "_analog").c_str(), has_analog, analog)) s.pad_mode[i] = analog ? 1 : 2, s.has_pad_mode[i] = true;
        std::string mode;
        if (c.text((p + "_mode").c_str(), mode))
            s.pad_mode[i] = pad_mode_from_settings_string(mode, 1), s.has_pad_mode[i] = true;
        c.integer((p + "_deadzone").c_str(), 0, 32767, s.has_pad_deadzone[i], s.pad_deadzone[i]);
    }
    c.boolean("multitap", s.has_multitap, s.multitap);
    c.boolean("multitap_analog", s.has_multitap_analog, s.multitap_analog);
    c.boolean("jogcon_force_feedback", s.has_jogcon_force_feedback, s.jogcon_force_feedback);
    // The shared deadzone fills only pads without one of their own. With p1_deadzone = 4000 and
    // deadzone = 8000, player 1 keeps 4000 and the other pads get 8000, marked as set as if each
    // had its own key.
    if (c.integer("deadzone", 0, 32767, s.has_deadzone, s.deadzone)) {
        for (int i = 0; i < k_players; ++i)
            if (!s.has_pad_deadzone[i]) s.pad_deadzone[i] = s.deadzone, s.has_pad_deadzone[i] = true;
    }
}

void read_tables(const TomlValue& root, UserSettings& s) {
    // Runs the reader only when the name holds a table. An absent name gives an empty value, for
    // which is_table() is false, so missing tables and names holding another kind are passed over
    // in silence.
    auto table = [&](const char* name, auto read) {
        const TomlValue t = root.find(name);
        if (t.is_table()) read(Table{t});
    };
    table("video", [&](const Table& t) { read_video(t, s); });
    table("hotkeys", [&](const Table& t) { read_hotkeys(t, s); });
    table("launcher", [&](const Table& t) {
        t.boolean("skip_launcher", s.has_skip_launcher, s.skip_launcher);
        t.boolean("freeze_heartbeat", s.has_freeze_heartbeat, s.freeze_heartbeat);
    });
    table("netplay", [&](const Table& t) {
        t.nonempty("player_name", s.has_player_name, s.player_name);
        t.nonempty("lobby_url", s.has_lobby_url, s.lobby_url);
    });
    table("bios", [&](const Table& t) { t.path("path", s.has_bios_path, s.bios_path); });
    table("disc", [&](const Table& t) {
        t.path("path", s.has_disc_path, s.disc_path);
        if (const TomlValue v = t.get("selected"); v && v.is_integer()) {
            // Disc numbers start at 1: zero and negative values become 1 and still count as set.
            // No upper limit is applied here.
            const int32_t n = low32(v.as_integer());
            s.disc_selected = n < 2 ? 1 : n;
            s.has_disc_selected = true;
        }
        t.nonempty("game", s.has_disc_game, s.disc_game);
    });
    table("memcard", [&](const Table& t) {
        t.path("dir", s.has_memcard_dir, s.memcard_dir);
        t.path("card1", s.has_memcard_card1, s.memcard_card1);
        t.path("card2", s.has_memcard_card2, s.memcard_card2);
        t.boolean("enable1", s.has_memcard_enable1, s.memcard_enable1);
        t.boolean("enable2", s.has_memcard_enable2, s.memcard_enable2);
    });
    table("localization", [&](const Table& t) { t.nonempty("language", s.has_language, s.language); });
    table("mirradel_timing", [&](const Table& t) {
        std::string mode;
        if (t.text("mode", mode)) {
            // Folds ASCII letters only, so the result does not depend on the locale. The
            // lower-case form is what gets stored and saved: "Easy" becomes "easy".
            for (char& ch : mode)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            for (const char* ok : {"off", "easy", "stock", "medium", "custom", "permissive"})
                if (mode == ok) s.mirradel_mode = mode, s.has_mirradel_mode = true;
        }
        t.integer("extra_early", 0, 60, s.has_mirradel_extra_early, s.mirradel_extra_early);
        t.integer("extra_late", 0, 60, s.has_mirradel_extra_late, s.mirradel_extra_late);
    });
    table("controller", [&](const Table& t) { read_controller(t, s); });
}

// ---- writing ----

// A TOML basic string: what is read back equals what was written.
std::string toml_string(const std::string& s) {
    // Bytes of 0x80 and above go out unchanged, so UTF-8 text stays readable in the file. A path
    // such as C:\a is written as "C:\\a".
    std::string out = "\"";
    for (const char ch : s) {
        // Without the unsigned cast, UTF-8 bytes would be negative where char is signed and would
        // fall into the control-character test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += fmt::format("\\u{:04X}", c);
            else
                out += ch;
        }
    }
    return out + "\"";
}

// Uses the stream's default six significant digits and drops trailing zeros, so 1.0 is written as
// "1" and 1.2345678 as "1.23457".
std::string number_text(double x) {
    std::ostringstream o;
    o << x;
    return o.str();
}

// Gathers the output in `text`; nothing reaches the disk until the finished string is handed to
// replace_file. The prefixes carry the key, its padding and the equals sign, so a key is spelled
// here and in the readers and both must match.
class Writer {
public:
    explicit Writer(fs::path folder) : folder_(std::move(folder)) {}
    std::string text;

    void line(const char* prefix, const std::string& value) { text += prefix + value + "\n"; }
    void flag(const char* prefix, bool v) { line(prefix, v ? "true" : "false"); }
    void integer(const char* prefix, int32_t v) { line(prefix, std::to_string(v)); }
    void string(const char* prefix, const std::string& v) { line(prefix, toml_string(v)); }
    // A file inside the settings folder is stored relative to it, so the folder can be moved along
    // with its contents. Separators are written as forward slashes.
    void path(const char* prefix, const fs::path& p) {
        std::string t = relative_to_folder(p, folder_).string();
        for (char& c : t)
            if (c == '\\') c = '/';
        line(prefix, toml_string(t));
    }
    // The leading line feed puts a blank line between tables. Keys written afterwards belong to
    // this table until the next call, so the order of calls matters.
    void table(const char* name) { text += std::string("\n[") + name + "]\n"; }

private:
    fs::path folder_;
};

// The [video] header is written even when no key follows, unlike the other tables. A setting whose
// flag is down gets no line, so saving does not pin a default the user never chose.
void write_video(Writer& w, const UserSettings& s) {
    w.text += "[video]\n";
    if (s.has_renderer)
        w.line("renderer          = ", toml_string(s.renderer == 2 ? "vulkan" : s.renderer == 1 ? "opengl" : "software"));
    if (s.has_window_width) w.integer("window_width      = ", s.window_width);
    if (s.has_fov_scale) w.line("fov_scale         = ", number_text(s.fov_scale));
    if (s.has_auto_skip_fmv) w.flag("auto_skip_fmv     = ", s.auto_skip_fmv);
    if (s.has_fast_boot) w.flag("fast_boot         = ", s.fast_boot);
    if (s.has_bios_hle) w.flag("bios_hle          = ", s.bios_hle);
    if (s.has_fullscreen) w.integer("fullscreen        = ", s.fullscreen);
    if (s.has_internal_scale) w.integer("internal_scale    = ", s.internal_scale);
    if (s.has_low_latency_input) w.flag("low_latency_input = ", s.low_latency_input);
    if (s.has_render_thread) w.flag("render_thread = ", s.render_thread);
    if (s.has_present_thread) w.flag("present_thread = ", s.present_thread);
    if (s.has_frame_generation) w.flag("frame_generation = ", s.frame_generation);
    // The inverse of the mapping in read_video, using one word per mode: 0 is written as
    // "immediate", negative as "adaptive", 2 as "vrr", and anything else as "on".
    if (s.has_vsync)
        w.line("vsync             = ", toml_string(s.vsync == 0  ? "immediate"
                                              : s.vsync < 0 ? "adaptive"
                                              : s.vsync == 2 ? "vrr"
                                                             : "on"));
    if (s.has_frame_interpolation) w.flag("frame_interpolation = ", s.frame_interpolation);
    if (s.has_frame_interpolation_fps) w.integer("frame_interpolation_fps = ", s.frame_interpolation_fps);
    if (s.has_aspect_ratio) w.string("aspect_ratio      = ", fmt::format("{}:{}", s.aspect_w, s.aspect_h));
    if (s.has_adaptive_view) w.flag("adaptive_view     = ", s.adaptive_view);
}

void write_controller(Writer& w, const UserSettings& s) {
    // The header must not appear over an empty table, so every flag that can produce a line below
    // has to be part of this test, and a new key must be added to it.
    bool any = s.has_multitap || s.has_multitap_analog || s.has_jogcon_force_feedback || s.has_deadzone;
    for (int i = 0; i < k_players; ++i) any = any || s.has_pad_device[i] || s.has_pad_mode[i] || s.has_pad_deadzone[i];
    if (!any) return;
    w.table("controller");
    for (int i = 0; i < k_players; ++i) {
        std::string p = "p";
        p += std::to_string(i + 1);
        if (s.has_pad_device[i]) w.string((p + "_device = ").c_str(), s.pad_device[i]);
        // Only the pN_mode form is written; a file that used pN_analog gets its value back under
        // this key.
        if (s.has_pad_mode[i]) w.string((p + "_mode   = ").c_str(), s.pad_mode[i] == 2 ? "digital" : "analog");
        if (s.has_pad_deadzone[i]) w.integer((p + "_deadzone = ").c_str(), s.pad_deadzone[i]);
    }
    if (s.has_multitap) w.flag("multitap  = ", s.multitap);
    if (s.has_multitap_analog) w.flag("multitap_analog = ", s.multitap_analog);
    if (s.has_jogcon_force_feedback) w.flag("jogcon_force_feedback = ", s.jogcon_force_feedback);
    // Player 1's deadzone takes precedence over the shared one. On loading, pads that have their
    // own pN_deadzone are not affected by this key.
    if (s.has_deadzone || s.has_pad_deadzone[0])
        w.integer("deadzone  = ", s.has_pad_deadzone[0] ? s.pad_deadzone[0] : s.deadzone);
}

// Tables come out in a fixed order whatever the order in the file that was loaded. Paths are made
// relative to the folder holding `path`; for a bare file name that folder is empty and
// relative_to_folder then leaves them as they are.
std::string settings_text(const fs::path& path, const UserSettings& s) {
    Writer w(path.parent_path());
    w.text = "# kelvane user settings - written by the launcher. Safe to hand-edit.\n"
             "# Overrides the bundled game.toml; the command line overrides this file.\n\n";
    write_video(w, s);
    if (s.has_rewind_pad || s.has_save_state_menu_pad || s.has_fast_forward_speed || s.has_fast_forward_toggle ||
        s.has_fast_forward_pad || s.has_fast_forward_toggle_pad) {
        w.table("hotkeys");
        if (s.has_rewind_pad) w.integer("rewind_pad = ", s.rewind_pad);
        if (s.has_save_state_menu_pad) w.integer("save_state_menu_pad = ", s.save_state_menu_pad);
        if (s.has_fast_forward_speed) {
            const double x = s.fast_forward_speed;
            // Brings a value set in memory back into what read_hotkeys accepts: 9.0 is written as
            // 5, 0.5 as 1. The finite test comes first because clamp would hand a NaN straight
            // through.
            w.line("fast_forward_speed = ", number_text(std::isfinite(x) ? tenth(std::clamp(x, 1.0, 5.0)) : 4.0));
        }
        if (s.has_fast_forward_toggle) w.string("fast_forward_mode = ", s.fast_forward_toggle ? "toggle" : "hold");
        if (s.has_fast_forward_pad) w.integer("fast_forward_pad = ", s.fast_forward_pad);
        if (s.has_fast_forward_toggle_pad) w.integer("fast_forward_toggle_pad = ", s.fast_forward_toggle_pad);
    }
    if (s.has_skip_launcher || s.has_freeze_heartbeat) {
        w.table("launcher");
        if (s.has_skip_launcher) w.flag("skip_launcher = ", s.skip_launcher);
        if (s.has_freeze_heartbeat) w.flag("freeze_heartbeat = ", s.freeze_heartbeat);
    }
    // Empty strings are left out because the reader ignores them, and the [netplay] header appears
    // only when at least one of the two keys will follow.
    const bool name = s.has_player_name && !s.player_name.empty();
    const bool lobby = s.has_lobby_url && !s.lobby_url.empty();
    if (name || lobby) {
        w.table("netplay");
        if (name) w.string("player_name = ", s.player_name);
        if (lobby) w.string("lobby_url = ", s.lobby_url);
    }
    if (s.has_bios_path) {
        w.table("bios");
        w.path("path = ", s.bios_path);
    }
    if (s.has_disc_path || s.has_disc_selected) {
        w.table("disc");
        if (s.has_disc_path) w.path("path = ", s.disc_path);
        if (s.has_disc_selected) w.integer("selected = ", s.disc_selected);
        if (s.has_disc_game && !s.disc_game.empty()) w.string("game = ", s.disc_game);
    }
    if (s.has_memcard_dir || s.has_memcard_card1 || s.has_memcard_card2 || s.has_memcard_enable1 ||
        s.has_memcard_enable2) {
        w.table("memcard");
        if (s.has_memcard_dir) w.path("dir     = ", s.memcard_dir);
        if (s.has_memcard_card1) w.path("card1   = ", s.memcard_card1);
        if (s.has_memcard_card2) w.path("card2   = ", s.memcard_card2);
        if (s.has_memcard_enable1) w.flag("enable1 = ", s.memcard_enable1);
        if (s.has_memcard_enable2) w.flag("enable2 = ", s.memcard_enable2);
    }
    write_controller(w, s);
    if (s.has_language) {
        w.table("localization");
        w.string("language = ", s.language);
    }
    if (s.has_mirradel_mode || s.has_mirradel_extra_early || s.has_mirradel_extra_late) {
        w.table("mirradel_timing");
        if (s.has_mirradel_mode) w.string("mode = ", s.mirradel_mode);
        if (s.has_mirradel_extra_early) w.integer("extra_early = ", s.mirradel_extra_early);
        if (s.has_mirradel_extra_late) w.integer("extra_late = ", s.mirradel_extra_late);
    }
    return w.text;
}

// `what` only names the file's role in the message. A failure is reported on stderr and returned
// as false; callers pass the result on.
bool replace_file(const fs::path& path, const std::string& text, const char* what) {
    std::string error;
    if (psx::atomic_write_file(path, text.data(), text.size(), &error)) return true;
    std::fprintf(stderr, "kelvane: could not write %s %s: %s\n", what, path.string().c_str(), error.c_str());
    return false;
}

// Carriage returns and line feeds do not count as blank. The line editing below strips both before
// it uses these helpers.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Returns the line's length when it is empty or all blank, so a caller has to compare before
// indexing.
size_t first_nonblank(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    return i;
}

// A table header: the first non-blank character is '['.
bool is_header(const std::string& line) {
    const size_t i = first_nonblank(line);
    return i < line.size() && line[i] == '[';
}
// The text between the first '[' and the first ']', blanks trimmed.
std::string header_name(const std::string& line) {
    // The first ']' ends the name, so a comment after the header does no harm: "[ controller ] #
    // pads" gives "controller". "[[controller]]" gives "[controller", which keeps an array of
    // tables from matching.
    const size_t open = line.find('['), close = line.find(']');
    // Also covers a line without '[': `open` is then npos, and any found ']' lies before it.
    if (close == std::string::npos || close < open) return {};
    std::string name = line.substr(open + 1, close - open - 1);
    const size_t b = first_nonblank(name);
    size_t e = name.size();
    while (e > b && is_blank(name[e - 1])) --e;
    return name.substr(b, e - b);
}

}  // namespace

// Problems with the file do not reach the caller as exceptions but as defaults, with not_a_file or
// syntax_error raised where the cause matters.
UserSettings load_user_settings(const fs::path& path) {
    UserSettings s;
    if (path.empty()) return s;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing file is the normal first run, so it gives defaults without a message; so does a
    // status that cannot be read.
    if (ec || !fs::exists(status)) return s;
    if (!fs::is_regular_file(status)) {
        std::fprintf(stderr, "kelvane: settings file %s is not a regular file, using defaults; it is left as it is\n",
                     path.string().c_str());
        s.not_a_file = true;
        return s;
    }
    TomlValue root;
    try {
        root = parse_config_toml(path);
        // Thrown into the handler just below, so a root that is not a table takes the same way out
        // as a syntax error. read_tables needs this check, since find() refuses a value that is
        // not a table.
        if (!root.is_table()) throw std::runtime_error("not a table");
    } catch (const std::exception& e) {
        // Parser messages can quote the file's own text, so they are escaped before they reach the
        // terminal; line feeds are kept because the message has several lines.
        std::fprintf(stderr, "kelvane: settings file %s is not valid TOML, using defaults: %s\n", path.string().c_str(),
                     toml_printable(e.what(), true).c_str());
        UserSettings broken;
        broken.syntax_error = true;
        return broken;
    }
    // This runs outside the try block, so a reader has to check a value's kind before calling an
    // as_ function; a TomlError from here would leave load_user_settings.
    read_tables(root, s);
    return s;
}

// Rewrites the whole file from `settings`: hand-written comments and unknown keys in the old file
// are not kept.
bool save_user_settings(const fs::path& path, const UserSettings& settings) {
    std::error_code status_ec;
    const fs::file_status status = fs::status(path, status_ec);
    // Refuses to replace a directory or a device. A missing file passes, and so does a failed
    // status query, where the write itself decides the outcome.
    if (!status_ec && fs::exists(status) && !fs::is_regular_file(status)) {
        std::fprintf(stderr, "kelvane: settings file %s not written: it is not a regular file\n", path.string().c_str());
        return false;
    }
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);  // a failure shows in the write
    }
    return replace_file(path, settings_text(path, settings), "settings file");
}

// Returns `path` unchanged whenever no relative form inside `folder` can be found, so the result
// is usable either way. With folder /opt/game, /opt/game/cards/a.mcd becomes cards/a.mcd, while
// /opt/other/a.mcd stays as it is.
fs::path relative_to_folder(const fs::path& path, const fs::path& folder) {
    if (path.empty() || folder.empty()) return path;
    // The host's own absolute form; drive and network paths of another host
    // can never lie inside a folder here.
    if (!path.is_absolute()) return path;
    std::error_code ec;
    // Both sides are brought to canonical form, with links and ".." resolved, or the same folder
    // reached by two spellings would not compare as a prefix. The weak form allows for a tail that
    // does not exist yet, such as a card file still to be created.
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return path;
    const fs::path full = fs::weakly_canonical(path, ec);
    if (ec) return path;
    const fs::path rel = full.lexically_relative(base);
    // An empty result means there is no relative form, as between two drives. Comparing the whole
    // first component with ".." rejects paths outside the folder but keeps a name that merely
    // starts with two dots, like "..cards".
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return path;
    return rel;
}

// Edits text rather than parsing and rewriting the tree, which would lose comments and layout.
// `key` goes into the file unquoted and is compared as raw text, so it must be a bare TOML key. A
// missing file yields a new one holding just the [controller] table.
bool upsert_game_toml_controller_bool(const fs::path& path, const char* key, bool value) {
    if (!key || !*key) return false;
    std::string text;
    {
        // Binary mode keeps line endings as they are on disk, and the enclosing braces close the
        // stream before replace_file writes to the same path.
        std::ifstream in(path, std::ios::binary);
        if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string k = key;
    const std::string new_line = k + " = " + (value ? "true" : "false");
    std::vector<std::string> lines;
    // Splits at line feeds and drops a carriage return before them, so the helpers see bare text.
    // The test is <=, so a final piece is pushed even when it is empty: "a\nb\n" gives "a", "b"
    // and "".
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // A text ending in a line feed splits into a last empty piece.
    const bool ends_with_newline = !text.empty() && text.back() == '\n';
    // Empty text also yields one empty piece, which has to go as well. The list is never empty
    // here, because the loop runs at least once.
    if (ends_with_newline || text.empty()) lines.pop_back();

    // The line count serves as "not found". The first matching header wins.
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (is_header(lines[i]) && header_name(lines[i]) == "controller") {
            header = i;
            break;
        }
    std::string out;
    if (header < lines.size()) {
        // The table ends at the next header of any name, including a subtable such as
        // [controller.x], so keys beyond it are not touched.
        size_t end = header + 1;
        while (end < lines.size() && !is_header(lines[end])) ++end;
        bool replaced = false;
        // Starts at the header, so in an empty table a new key goes directly below it. Comments
        // count as non-blank and move the mark, while trailing blank lines do not.
        size_t last_nonblank = header;
        for (size_t i = header + 1; i < end; ++i) {
            const std::string& l = lines[i];
            const size_t b = first_nonblank(l);
            if (b == l.size()) continue;
            last_nonblank = i;
            // A commented-out key is not a match. Once a line has been replaced the loop goes on
            // only to track last_nonblank.
            if (l[b] == '#' || replaced) continue;
            // A matching prefix is not enough: for the key "multitap", the line "multitap_analog =
            // true" matches eight characters, but the next one is '_' and not '=', so it is left
            // alone.
            if (l.compare(b, k.size(), k) == 0) {
                size_t j = b + k.size();
                while (j < l.size() && is_blank(l[j])) ++j;
                if (j < l.size() && l[j] == '=') {
                    // The whole line is replaced, with its indentation and any comment after the
                    // value.
                    lines[i] = new_line;
                    replaced = true;
                }
            }
        }
        // Inserting after the last non-blank line keeps the blank lines before the next table in
        // place. With the header at index 4, a key at 5 and a blank at 6, the new line goes in at
        // 6.
        if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last_nonblank + 1), new_line);
        // Joined with plain line feeds, so a file that used CRLF comes out with LF. A missing
        // final line feed stays missing.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) out += '\n';
            out += lines[i];
        }
        if (ends_with_newline) out += '\n';
    } else {
        out = text;
        // An unfinished last line is closed first, or the text that follows would run into it. In
        // this branch the existing text is kept byte for byte.
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += "\n[controller]\n" + new_line + "\n";
    }
    return replace_file(path, out, "game configuration");
}

}  // namespace Kelvane
