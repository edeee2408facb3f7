// The shader presets the display settings offer: every GLSL preset under the
// shipped "assets/shaders" folder, listed by a readable name, matched to the
// stored Shader setting by file identity, and the shader row of the display
// view that picks one, browses for any GLSL file, opens the folder or clears
// the choice.
#pragma once
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

struct ShaderPresetEntry {
    std::string name;  // "Crt Crt Royale"
    std::string path;  // the file's full path, "/" as separator
    // The file's identity when the walk saw it (the link's target for a link),
    // so the row matches the stored path without looking at every file again.
    unsigned long long dev = 0, ino = 0;
};

// Sorted by name in byte order; refilled by refresh_shader_presets.
extern std::vector<ShaderPresetEntry> g_shader_presets;

// The search root, asset("assets/shaders"), taken on first use and kept.
const std::string& shader_presets_root(void);
// Rebuilds g_shader_presets from the root: regular files (links followed)
// ending in .glsl or .glslp in any case; nothing under a name that starts
// with "." or "_"; folder links are not entered. A missing root gives an empty
// list, an unreadable folder is passed over, and any other error while
// walking keeps what was found until then. It runs on every frame the shader
// row shows, so it reads the folders directly and looks only at links.
void refresh_shader_presets(void);
// The listed name of a preset from its path relative to the root:
// extension dropped, "_", "-" and "/" (and "\") as blanks, each word's first
// letter upper-cased.
std::string shader_preset_name(const std::string& relative);
// True when `current` names the preset's file, as given or taken relative to
// the shipped files; an empty text or any file-system error is no match.
bool shader_path_matches(const std::string& preset_path, const char* current);
// The same test against many presets: the stored text is looked up once.
class ShaderCurrent {
public:
    explicit ShaderCurrent(const char* current);
    bool matches(const std::string& preset_path) const;
    // By the identity the walk took.
    bool matches(const ShaderPresetEntry& preset) const;

private:
    bool direct_ = false, shipped_ = false;
    unsigned long long dev_[2] = {0, 0}, ino_[2] = {0, 0};
};
// What the Shader setting stores for a picked preset: on "SUPER NINTENDO"
// (the system's display name) the path under "assets/shaders", elsewhere the
// path relative to the working folder; the full path when no relative one can
// be made. "/" as separator.
std::string shader_stored_path(const std::string& preset_path, const char* system_name);
// Creates the root with its missing parents and asks the desktop to open it;
// false when either fails (nothing is reported to the user).
bool shader_open_presets_folder(void);

// The "Shader" row (only while the host offers shaders); `width` is not read.
void draw_shader_row(LauncherModel* model, const LauncherTheme& theme, float width);

// Tests: forget the root so the next use takes it again, and empty the list.
void shader_presets_reset_for_test(void);
