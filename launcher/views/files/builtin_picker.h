// The launcher's own file and folder browser, for whenever no desktop dialog
// serves a pick. One browser exists at a time: its whole state is g_picker.
// A request opens it (open_builtin_picker), the main frame or the setup
// wizard draws it each frame while it is open, and confirm or cancel ends it
// through builtin_picker_finish. The drawing calls the steps below, one per
// control, so each can also be driven on its own.
#pragma once
#include <string>
#include <vector>

#include "launcher/views/files/launcher_pick.h"

struct LauncherModel;
struct LauncherTheme;

struct BuiltinPickerState {
    bool open = false;
    bool wizard_inline = false;  // drawn inside the setup wizard, not in its own modal
    bool focus_name = false;     // the name field takes the keyboard on its next frame
    int kind = PICK_OPEN;
    char title[96] = "Select file";
    char dir[1024] = {};   // the folder shown, also the folder field's text
    char name[1024] = {};  // a full path after a click, or what the user typed
    char message[256] = {};
    bool overwrite_armed = false;  // save: the target exists and the user was warned once
    std::vector<std::string> filters;
    std::string filter_label;
    PickCallback on_pick;

    BuiltinPickerState() = default;
    BuiltinPickerState(BuiltinPickerState&&) = default;
    // Moves the list, the label and the callable; a callable held before is
    // destroyed without a call.
    BuiltinPickerState& operator=(BuiltinPickerState&&) = default;
    BuiltinPickerState(const BuiltinPickerState&) = delete;
    BuiltinPickerState& operator=(const BuiltinPickerState&) = delete;
};

struct PickerEntry {
    std::string path;
    bool is_dir = false;
};

extern BuiltinPickerState g_picker;

// One frame of the browser into the current ImGui window. The model is not
// read; the theme gives the colours. `in_popup`: the browser has a popup of
// its own, closed just before a result is delivered.
void draw_builtin_rom_picker_contents(LauncherModel* model, const LauncherTheme& theme, bool in_popup);
// Ends browsing: the state is reset first (so the callable may open a new
// pick), then the callable, if any, gets `path` (null for cancel) once.
void builtin_picker_finish(const char* path);
// Whether the path's file name passes g_picker's filters (ASCII case folded;
// "", "*", "*.*" match all; "*rest" matches a name ending in rest; otherwise
// the whole name).
bool builtin_picker_matches(const char* path);

// The rows of g_picker.dir: folders first, then files that match (none in a
// folder pick), each group in case-folded byte order. A folder that denies
// reading lists nothing quietly; one that cannot be opened otherwise sets
// "Unable to open this folder." unless a message is showing.
std::vector<PickerEntry> builtin_picker_entries(void);
// Enter in the folder field.
void builtin_picker_folder_entered(void);
// Up: the parent of dir when it has one (a root stays).
void builtin_picker_up(void);
// Home: HOME's value when set; nothing otherwise.
void builtin_picker_home(void);
// A click (or double-click) on a row.
void builtin_picker_click(const PickerEntry& entry);
// Any edit of the name field.
void builtin_picker_name_edited(void);
// The confirm button's label for g_picker's kind and arming.
const char* builtin_picker_confirm_label(void);
// The confirm button: true with the path to finish with; false when the
// browser stays open (with its message set).
bool builtin_picker_confirm(std::string& path_out);

// Closed, default state; a held callable is destroyed without a call.
void builtin_picker_reset(void);
