// Provisional declarations of the file pick requests and the one link opener
// (their owner is not built yet), with the names and forms the owner's
// headers use.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;

using PickCallback = std::function<void(const char* path)>;

void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                  const char* filter_label, PickCallback on_pick);
void ui_pick_folder(LauncherModel* model, const char* title, PickCallback on_pick);
void request_bios_picker(LauncherModel* model, const char* title, bool wizard_inline);

enum LauncherLinkKind {
    LAUNCHER_LINK_WEB = 0,
    LAUNCHER_LINK_FOLDER = 1,
};
bool launcher_open_link(const char* url, LauncherLinkKind kind, const char* refusal, std::string& error_out);
bool launcher_directory_url(const char* folder, std::string& url_out, std::string& error_out);
