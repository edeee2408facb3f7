// The built-in browser's state, listing, filters, navigation and confirm.
#include "launcher/views/files/builtin_picker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "launcher/views/files/ascii_fold.h"
#include "runtime/config/host_paths.h"

namespace fs = std::filesystem;

// Holds the browser's state and carries out what each control does to it, without drawing
// anything. Listing reads the shown folder from disk and applies the filters; navigation and
// clicks rewrite the folder and name fields in place; confirm turns those fields into a path or
// leaves a message saying why it could not. The functions share g_picker without locking, so they
// belong on one thread. A pick ends in builtin_picker_finish, which takes the callback out of the
// state, resets the state and then makes the call.
BuiltinPickerState g_picker;

namespace {

// Compares the folded bytes as unsigned, so the bytes of a non-ASCII UTF-8 character sort after
// plain letters even where char is signed.
bool folded_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(ascii_fold(x)) < static_cast<unsigned char>(ascii_fold(y));
    });
}

void set_message(const char* text) { std::snprintf(g_picker.message, sizeof g_picker.message, "%s", text); }

// The error_code overload keeps denied access or a bad path from throwing; such a path counts as
// not a folder.
bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec) && !ec;
}

bool path_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

// Expects pattern and name already case-folded. Apart from "*.*", a star has meaning at the front
// only: "*.bin" leaves ".bin", which for "game.bin" is compared from position 4. The size test
// comes first because the subtraction would wrap for a name shorter than the ending.
bool pattern_matches(const std::string& pattern, const std::string& name) {
    if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
    if (pattern[0] == '*') {
        const std::string rest = pattern.substr(1);
        return name.size() >= rest.size() && name.compare(name.size() - rest.size(), rest.size(), rest) == 0;
    }
    return pattern == name;
}

}  // namespace

void builtin_picker_reset(void) { g_picker = BuiltinPickerState(); }

bool builtin_picker_matches(const char* path) {
    if (g_picker.filters.empty()) return true;
    const std::string name = ascii_folded(fs::path(path ? path : "").filename().string());
    for (const std::string& f : g_picker.filters)
        if (pattern_matches(ascii_folded(f), name)) return true;
    return false;
}

std::vector<PickerEntry> builtin_picker_entries(void) {
    std::vector<PickerEntry> out;
    std::error_code ec;
    fs::directory_iterator it(fs::path(g_picker.dir), ec);
    if (ec) {
        if (ec != std::errc::permission_denied && !g_picker.message[0]) set_message("Unable to open this folder.");
        return out;
    }
    // A step that fails part-way ends the listing with what was read.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code q;
        // status() follows symbolic links, so a link to a folder lists as a folder, while a
        // dangling link comes back as not_found and is skipped.
        const fs::file_status st = it->status(q);
        if (q || st.type() == fs::file_type::none || st.type() == fs::file_type::not_found) continue;
        const bool dir = fs::is_directory(st);
        // Folders bypass the filters, or the user could not walk through them to a matching file.
        if (!dir && (g_picker.kind == PICK_FOLDER || !builtin_picker_matches(it->path().c_str()))) continue;
        out.push_back({it->path().string(), dir});
    }
    std::sort(out.begin(), out.end(), [](const PickerEntry& a, const PickerEntry& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return folded_less(fs::path(a.path).filename().string(), fs::path(b.path).filename().string());
    });
    return out;
}

void builtin_picker_folder_entered(void) {
    if (is_folder(g_picker.dir))
        g_picker.message[0] = '\0';
    else
        set_message("That folder does not exist or cannot be opened.");
}

void builtin_picker_up(void) {
    // The parent is a copy of its own, so writing it back into dir does not overlap its source.
    // The parent of "/" is "/" again; a bare relative name such as "roms" has none and stays.
    const fs::path parent = fs::path(g_picker.dir).parent_path();
    if (parent.empty()) return;
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", parent.c_str());
    g_picker.name[0] = '\0';
    g_picker.message[0] = '\0';
}

void builtin_picker_home(void) {
    const char* home = std::getenv("HOME");
    if (!home) return;
    std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", home);
    g_picker.name[0] = '\0';
    g_picker.message[0] = '\0';
}

void builtin_picker_click(const PickerEntry& entry) {
    if (entry.is_dir) {
        std::snprintf(g_picker.dir, sizeof g_picker.dir, "%s", entry.path.c_str());
        g_picker.name[0] = '\0';
    } else {
        // An open pick's confirm reads name by itself, without dir, so the whole path is stored
        // and not just the file name.
        std::snprintf(g_picker.name, sizeof g_picker.name, "%s", entry.path.c_str());
    }
    g_picker.message[0] = '\0';
}

// The warning was given for the earlier text; a new name may hit another existing file, so the
// next confirm has to ask again.
void builtin_picker_name_edited(void) { g_picker.overwrite_armed = false; }

const char* builtin_picker_confirm_label(void) {
    if (g_picker.kind == PICK_FOLDER) return "Use this folder";
    if (g_picker.kind == PICK_SAVE) return g_picker.overwrite_armed ? "Overwrite" : "Save here";
    return "Use selected file";
}

bool builtin_picker_confirm(std::string& path_out) {
    BuiltinPickerState& p = g_picker;
    if (p.kind == PICK_FOLDER) {
        if (is_folder(p.dir)) {
            path_out = p.dir;
            return true;
        }
        set_message("Open an existing folder first.");
        return false;
    }
    if (p.kind == PICK_SAVE) {
        const fs::path typed(p.name);
        // A name such as "saves/" ends in a separator and has no file part, so it is refused like
        // an empty field.
        if (!p.name[0] || typed.filename().empty()) {
            set_message("Type a file name to save as.");
            return false;
        }
        // With dir "/home/u", "a.sav" becomes "/home/u/a.sav"; an absolute name ignores dir.
        const fs::path target = Kelvane::host_path_is_absolute(typed) ? typed : fs::path(p.dir) / typed;
        const fs::path folder = target.parent_path().empty() ? fs::path(p.dir) : target.parent_path();
        if (!is_folder(folder)) {
            set_message("That folder does not exist.");
            return false;
        }
        // Replacing a file takes two presses: the first finds it, arms the flag and returns false,
        // the second passes here. A free name passes at the first press.
        if (!path_exists(target) || p.overwrite_armed) {
            path_out = target.string();
            return true;
        }
        p.overwrite_armed = true;
        set_message("That file already exists. Press Overwrite to replace it.");
        return false;
    }
    // An open pick takes the name as typed: a relative one is read from the
    // working folder, whatever folder is shown.
    std::error_code ec;
    // The filters are checked again because a typed name never went through the listing.
    if (p.name[0] && fs::is_regular_file(p.name, ec) && !ec && builtin_picker_matches(p.name)) {
        path_out = p.name;
        return true;
    }
    if (!p.filter_label.empty())
        std::snprintf(p.message, sizeof p.message, "Select an existing file matching: %s", p.filter_label.c_str());
    else
        set_message("Select an existing file of the right type.");
    return false;
}

void builtin_picker_finish(const char* path) {
    // The path may point into g_picker itself (its name or folder field).
    const std::string text = path ? path : "";
    // Taken out before the reset, which would destroy it. After the reset, path may point at
    // cleared text, so it is only tested for null and the copy is passed on.
    PickCallback cb = std::move(g_picker.on_pick);
    builtin_picker_reset();
    if (cb) cb(path ? text.c_str() : nullptr);
}
