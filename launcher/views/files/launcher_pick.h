// Every file or folder the launcher asks for: one request record and one
// dispatcher. The platform's dialog serves a request when it can (blocking
// the frame until it closes, the answer arrives before ui_pick returns);
// otherwise the built-in browser does, and the answer comes in a later frame.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;

// Receives the chosen path, or null for cancel; the text lives only for the
// call.
using PickCallback = std::function<void(const char* path)>;

enum PickKind { PICK_OPEN = 0, PICK_SAVE = 1, PICK_FOLDER = 2 };

struct PickRequest {
    int kind = PICK_OPEN;
    std::string title;                 // empty: the dialog's default
    std::vector<std::string> filters;  // "*.cue"; empty: every file
    std::string filter_label;          // "BIOS image (.bin .rom)"; may be empty
    std::string start_path;            // file or folder to start from; may be empty
    bool wizard_inline = false;        // the built-in browser draws inside the setup wizard
    PickCallback on_pick;              // may be empty

    PickRequest() = default;
    PickRequest(PickRequest&&) = default;
    PickRequest& operator=(PickRequest&&) = default;
    // Moved, never copied: the callable runs at most once.
    PickRequest(const PickRequest&) = delete;
    PickRequest& operator=(const PickRequest&) = delete;
};

// Where a native dialog's path lands; callbacks get a pointer into it.
extern char g_pick_buf[512];
// Set once a native dialog failed (or a request's kind was unknown) and the
// built-in browser served instead; never cleared during a run.
extern bool g_native_picker_failed;

void ui_pick(LauncherModel* model, PickRequest request);
// An open-file request; null title or label stay empty.
void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                  const char* filter_label, PickCallback on_pick);
void ui_pick_folder(LauncherModel* model, const char* title, PickCallback on_pick);
// A game-image request without a callback. Null entries among the first
// `count` patterns are skipped; the start is the current image, else the
// VIVOVA_DISC_HINT file, when either is an existing regular file. `title`
// must not be null; an empty one gives "Select game file".
PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns, int count,
                             const char* filter_label, bool wizard_inline);
// The same request, whose answer becomes the selected image.
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int count,
                        const char* filter_label, bool wizard_inline);
// A BIOS file, handed to the model's BIOS request.
void request_bios_picker(LauncherModel* model, const char* title, bool wizard_inline);
// Places the request in the built-in browser and opens it; a request still
// showing there is dropped without hearing back.
void open_builtin_picker(LauncherModel* model, PickRequest request);

// Power-on state: no failure seen, the browser closed with no callable.
void launcher_pick_reset(void);
